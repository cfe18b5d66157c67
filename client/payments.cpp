// Charges: create one, fetch one, list them.
#include "AsaasActions.h"
#include "AsaasFieldJson.h"
#include "AsaasFrame.h"
#include "AsaasRecords.h"

namespace QD {

namespace detail {

// Pads to at least two digits and never cuts: 3 gives "03", 12 gives "12" and 2027 gives "2027".
// The sign is added after padding, so -5 gives "-05".
std::string FormatTwoDigits(int value) {
  const long long v = value;  // no overflow when negating INT_MIN
  std::string digits = std::to_string(v < 0 ? -v : v);
  // The size test also keeps the subtraction from wrapping, since both operands are unsigned.
  if (digits.size() < 2) digits.insert(0, 2 - digits.size(), '0');
  return v < 0 ? "-" + digits : digits;
}

// Accepts three or four characters, each from '0' to '9': "045" and "1234" pass, while "45",
// "12345" and "12a" do not. Comparing characters directly keeps the result independent of the
// locale.
bool IsCardCode(std::string_view ccv) {
  if (ccv.size() < 3 || ccv.size() > 4) return false;
  for (const char c : ccv)
    if (c < '0' || c > '9') return false;
  return true;
}

// Also used for subscriptions. Callers run it while building the argument of Send, so a code that
// fails the check throws before any request goes out.
TJson CreditCardBody(const TCreditCard& card) {
  // A code is text: "045" is not "45", and the service would refuse or
  // misread anything but the digits printed on the card.
  if (!IsCardCode(card.Ccv))
    throw EAsaasException(
        "Error API Asaas | O código de segurança (CVV) do cartão deve ter 3 "
        "ou 4 dígitos.",
        TAsaasFailure::Usage);
  TJson body = TJson::object();
  body["holderName"] = card.HolderName;
  body["number"] = card.Number;
  body["expiryMonth"] = FormatTwoDigits(card.ExpiryMonth);
  // Written as it stands, without padding or a century: 2027 gives "2027" and 27 gives "27".
  body["expiryYear"] = std::to_string(card.ExpiryYear);
  body["ccv"] = card.Ccv;
  return body;
}

// Name, email and cpfCnpj are written even when empty; the address and phone fields appear only
// when they hold text.
TJson CreditCardHolderInfoBody(const TCreditCardHolderInfo& holder) {
  TJson body = TJson::object();
  body["name"] = holder.Name;
  body["email"] = holder.Email;
  body["cpfCnpj"] = holder.CpfCnpj;
  if (!holder.PostalCode.empty()) body["postalCode"] = holder.PostalCode;
  if (!holder.AddressNumber.empty()) body["addressNumber"] = holder.AddressNumber;
  if (!holder.Phone.empty()) body["phone"] = holder.Phone;
  if (!holder.MobilePhone.empty()) body["mobilePhone"] = holder.MobilePhone;
  return body;
}

// Replaces the first "/i/" with "/b/preview/", so a path "x/i/123" becomes "x/b/preview/123". Text
// without "/i/", including an empty string, comes back unchanged.
std::string PreviewUrlBoleto(std::string_view invoiceUrl) {
  constexpr std::string_view kInvoice = "/i/";
  constexpr std::string_view kPreview = "/b/preview/";
  std::string result(invoiceUrl);
  if (const auto at = result.find(kInvoice); at != std::string::npos)
    result.replace(at, kInvoice.size(), kPreview);
  return result;
}

void ReadPayment(const TJsonReader& r, TPayment& p) {
  ReadFields(r, PaymentFields(), p);
  // Derived from InvoiceUrl, so it must follow ReadFields. It is set here for every billing type,
  // whereas CreatePayment sets it for BOLETO alone.
  p.PreviewUrlBoleto = PreviewUrlBoleto(p.InvoiceUrl);
}

std::vector<TPayment> ReadPaymentList(const TJsonReader& reply) {
  const std::vector<TJsonReader> elements = reply.Objects("data");
  // Sized up front so that each element is read straight into its place, in the order of the
  // reply.
  std::vector<TPayment> payments(elements.size());
  for (std::size_t i = 0; i < elements.size(); ++i) ReadPayment(elements[i], payments[i]);
  return payments;
}

}  // namespace detail

namespace {

using detail::TJson;
using detail::TJsonReader;
using detail::TOperation;

TJson PaymentBody(const TPayment& p) {
  const auto& fields = PaymentFields();
  TJson body = TJson::object();
  detail::PutFields(body, fields, p, {"customer", "billingType", "dueDate"});
  // A charge carries either one value or an installment plan. A count of 0 sends value; a count of
  // 3 sends installmentCount 3 with totalValue and no value.
  if (p.InstallmentCount < 1)
    detail::PutFields(body, fields, p, {"value"});
  else
    detail::PutFields(body, fields, p, {"installmentCount", "totalValue"});
  detail::PutFields(body, fields, p, {"description", "externalReference"});
  // Card data left in the record is ignored for other billing types, so it is neither checked nor
  // sent.
  if (p.BillingType == TBillingType::CREDIT_CARD) {
    body["creditCard"] = detail::CreditCardBody(p.CreditCard);
    body["creditCardHolderInfo"] = detail::CreditCardHolderInfoBody(p.CreditCardHolderInfo);
    if (!p.RemoteIp.empty()) detail::PutFields(body, fields, p, {"remoteIp"});
  }
  if (p.AuthorizeOnly) detail::PutFields(body, fields, p, {"authorizeOnly"});
  return body;
}

}  // namespace

// Fields are written one by one, so a failure leaves the ones read before it.
void TQDAsaas::CreatePayment(TPayment& Payment) {
  detail::TAsaasFrame frame(*this, TOperation::Write);
  detail::CatchAll([&] {
    auto reply = frame.Send("payments/", PaymentBody(Payment));
    // Without a reply Payment is left exactly as the caller filled it.
    if (!reply) return;
    const TJsonReader r = reply->Reader();
    // Takes back just the fields named here, so the value, customer, card and other input stay as
    // the caller set them. ReadPayment, by contrast, goes through the whole field table.
    detail::ReadFields(r, PaymentFields(), Payment,
                       {"id", "invoiceNumber", "dateCreated", "pixTransaction", "paymentLink", "installment",
                        "installmentNumber",
                        "invoiceUrl", "transactionReceiptUrl", "bankSlipUrl"});
    // The token sits in a nested object of the reply, so the field list above does not reach it.
    if (Payment.BillingType == TBillingType::CREDIT_CARD)
      Payment.CreditCard.CreditCardToken = r.Object("creditCard").Text("creditCardToken");
    // Must come after ReadFields, which puts the new InvoiceUrl in the record.
    if (Payment.BillingType == TBillingType::BOLETO)
      Payment.PreviewUrlBoleto = detail::PreviewUrlBoleto(Payment.InvoiceUrl);
  });
}

TPayment TQDAsaas::GetPayment(const std::string& Id) {
  return detail::GetRecord<TPayment>(*this, "payments", Id, detail::ReadPayment);
}

std::vector<TPayment> TQDAsaas::GetListPayments(const std::string& Filters) {
  // Returns the records of a single page and drops its counters; callers that need to go on to
  // further pages want GetPagePayments.
  return GetPagePayments(Filters).Records;
}

TPage<TPayment> TQDAsaas::GetPagePayments(const std::string& Filters) {
  detail::TAsaasFrame frame(*this, TOperation::Read);
  return detail::CatchAll([&] {
    TPage<TPayment> page;
    // The question mark is written here, so QueryText supplies just the part after it.
    if (auto reply = frame.Send("payments/?" + detail::QueryText(Filters))) {
      // Records and counters come from the same reply. Both go into a local page, so a failure in
      // either returns nothing half filled.
      page.Records = detail::ReadPaymentList(reply->Reader());
      detail::ReadPageCounters(reply->Reader(), page);
    }
    return page;
  });
}

}  // namespace QD
