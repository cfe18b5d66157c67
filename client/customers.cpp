// Customer operations: create, update, fetch by id or taxpayer number, list.
#include "AsaasActions.h"
#include "AsaasFieldJson.h"
#include "AsaasFrame.h"
#include "AsaasRecords.h"

namespace QD {

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

TJson CustomerBody(const TCustomer& c) {
  TJson body = TJson::object();
  detail::PutFields(
      body, CustomerFields(), c,
      {"name", "cpfCnpj", "email", "phone", "mobilePhone", "address", "addressNumber", "complement",
       "province", "postalCode", "externalReference", "notificationDisabled", "observations"});
  return body;
}

void ReadCustomer(const TJsonReader& r, TCustomer& c) {
  detail::ReadFields(r, CustomerFields(), c);
}

// Create and update differ only in the address. On failure the record keeps
// whatever of Id, DateCreated and PersonType was already written, in that order.
void SaveCustomer(TQDAsaas& client, TCustomer& customer, bool create) {
  detail::TAsaasFrame frame(client, TOperation::Write);
  if (!create) detail::RequireId(customer.Id);
  const std::string path =
      create ? std::string("customers/") : "customers/" + detail::PathSegment(customer.Id);
  detail::CatchAll([&] {
    if (auto reply = frame.Send(path, CustomerBody(customer))) {
      detail::ReadFields(reply->Reader(), CustomerFields(), customer,
                         {"id", "dateCreated", "personType"});
    }
  });
}

}  // namespace

void TQDAsaas::CreateCustomer(TCustomer& Customer) { SaveCustomer(*this, Customer, true); }

void TQDAsaas::UpdateCustomer(TCustomer& Customer) { SaveCustomer(*this, Customer, false); }

TCustomer TQDAsaas::GetCustomer(const std::string& Id) {
  return detail::GetRecord<TCustomer>(*this, "customers", Id, ReadCustomer);
}

TCustomer TQDAsaas::GetCustomerCpf(const std::string& Cpf) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  // An empty filter is no filter: the list's first customer would come back.
  if (Cpf.find_first_not_of(" \t") == std::string::npos)
    detail::RefuseUsage("Error API Asaas | CPF/CNPJ não informado!");
  return detail::CatchAll([&] {
    TCustomer customer;
    auto reply = frame.Send("customers/?cpfCnpj=" + detail::QueryValue(Cpf) + "&limit=1");
    if (!reply) return customer;
    // Elements after the first live customer are never looked at.
    for (const TJson& element : reply->Reader().Array("data")) {
      const TJsonReader r(element, reply->NullRule);
      if (r.Boolean("deleted")) continue;
      ReadCustomer(r, customer);
      break;
    }
    return customer;
  });
}

TPage<TCustomer> TQDAsaas::GetPageCustomers(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    auto reply = frame.Send("customers/?" + detail::QueryText(Filters));
    return reply ? detail::ReadPage(reply->Reader(), ReadCustomer) : TPage<TCustomer>();
  });
}

std::vector<TCustomer> TQDAsaas::GetListCustomers(const std::string& Filters) {
  return GetPageCustomers(Filters).Records;
}

TCustomer TQDAsaas::RestoreCustomer(const std::string& Id) {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    TCustomer customer;
    if (auto reply =
            frame.Send("customers/" + detail::PathSegment(Id) + "/restore", TJson::object()))
      ReadCustomer(reply->Reader(), customer);
    return customer;
  });
}

}  // namespace QD
