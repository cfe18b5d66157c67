// Customer operations: create, update, fetch by id or taxpayer number, list.
#include "AsaasFrame.h"
#include "AsaasRecords.h"

namespace QD {

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

TJson CustomerBody(const TCustomer& c) {
  TJson body = TJson::object();
  body["name"] = c.Name;
  body["cpfCnpj"] = c.CpfCnpj;
  body["email"] = c.Email;
  body["phone"] = c.Phone;
  body["mobilePhone"] = c.MobilePhone;
  body["address"] = c.Address;
  body["addressNumber"] = c.AddressNumber;
  body["complement"] = c.Complement;
  body["province"] = c.Province;
  body["postalCode"] = c.PostalCode;
  body["externalReference"] = c.ExternalReference;
  body["notificationDisabled"] = c.NotificationDisabled;
  body["observations"] = c.Observations;
  return body;
}

// notificationDisabled is deliberately not read back.
void ReadCustomer(const TJsonReader& r, TCustomer& c) {
  c.Id = r.Text("id");
  c.Name = r.Text("name");
  c.Email = r.Text("email");
  c.Phone = r.Text("phone");
  c.MobilePhone = r.Text("mobilePhone");
  c.Address = r.Text("address");
  c.AddressNumber = r.Text("addressNumber");
  c.Complement = r.Text("complement");
  c.Province = r.Text("province");
  c.PostalCode = r.Text("postalCode");
  c.CpfCnpj = r.Text("cpfCnpj");
  c.PersonType = r.Text("personType");
  c.AdditionalEmails = r.Text("additionalEmails");
  c.ExternalReference = r.Text("externalReference");
  c.Observations = r.Text("observations");
  c.MunicipalInscription = r.Text("municipalInscription");
  c.StateInscription = r.Text("stateInscription");
  c.Deleted = r.Boolean("deleted");
  c.City = r.Integer("city");
  c.State = r.Text("state");
  c.Country = r.Text("country");
  c.DateCreated = r.Date("dateCreated");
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
      const TJsonReader r = reply->Reader();
      customer.Id = r.Text("id");
      customer.DateCreated = r.Date("dateCreated");
      customer.PersonType = r.Text("personType");
    }
  });
}

}  // namespace

void TQDAsaas::CreateCustomer(TCustomer& Customer) { SaveCustomer(*this, Customer, true); }

void TQDAsaas::UpdateCustomer(TCustomer& Customer) { SaveCustomer(*this, Customer, false); }

TCustomer TQDAsaas::GetCustomer(const std::string& Id) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  detail::RequireId(Id);
  return detail::CatchAll([&] {
    TCustomer customer;
    if (auto reply = frame.Send("customers/" + detail::PathSegment(Id)))
      ReadCustomer(reply->Reader(), customer);
    return customer;
  });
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
    TPage<TCustomer> page;
    if (auto reply = frame.Send("customers/?" + detail::QueryText(Filters))) {
      const TJsonReader r = reply->Reader();
      for (const TJsonReader& element : r.Objects("data"))
        ReadCustomer(element, page.Records.emplace_back());
      detail::ReadPageCounters(r, page);
    }
    return page;
  });
}

std::vector<TCustomer> TQDAsaas::GetListCustomers(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    std::vector<TCustomer> customers;
    if (auto reply = frame.Send("customers/?" + detail::QueryText(Filters))) {
      for (const TJsonReader& r : reply->Reader().Objects("data"))
        ReadCustomer(r, customers.emplace_back());
    }
    return customers;
  });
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
