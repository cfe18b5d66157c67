/*
 * Gives each record type a fixed table of columns, each pairing a service field name with a getter
 * that turns one member into a typed TValue. The templates in CliOutput.h walk a table once for
 * the names and once per record for the values, so the order here is the order of the output and a
 * value lines up with its name by position alone. The tables hold no records; a getter reads the
 * one passed to it. A new column needs one more entry, but anywhere except at the end it shifts
 * the CSV columns after it.
 */
#include "CliRecords.h"

namespace QD::Cli {

namespace {

TValue Text(std::string s) { return {TValueKind::Text, std::move(s), 0, false}; }
TValue Integer(int n) { return {TValueKind::Integer, {}, static_cast<double>(n), false}; }
TValue Money(double v) { return {TValueKind::Money, {}, v, false}; }
TValue Flag(bool b) { return {TValueKind::Boolean, {}, 0, b}; }
TValue Date(TDate d) { return {TValueKind::Date, {}, d, false}; }
// Turns an enumerated member into its identifier, the same kind of name the filters in
// CmdFinance.cpp pass to FromIdentifier. The result is of the Text kind, so the output formats
// need no case of their own for enumerations.
template <class E>
TValue Enum(const TEnumValue<E>& e) {
  return Text(e.Identifier());
}

// Shorthand for a column whose getter reads one member.
#define QD_COL(R, name, table, expr)             \
  TField<R> {                                    \
    name, table, [](const R& r) { return expr; } \
  }

}  // namespace

// The table shows 5 of these 22 columns: id, name, email, cpfCnpj and deleted. The other record
// types keep deleted out of the table; here it is shown, so a customer with the flag set stands
// out without switching to JSON or CSV. The city is a number while state and country are text,
// hence its integer kind.
const std::vector<TField<TCustomer>>& CustomerFields() {
  using R = TCustomer;
  // Built on the first call and kept until the program ends, so callers may hold on to the
  // reference. The language runs this initialisation once even when several threads arrive
  // together.
  static const std::vector<TField<R>> fields{
      QD_COL(R, "id", true, Text(r.Id)),
      QD_COL(R, "dateCreated", false, Date(r.DateCreated)),
      QD_COL(R, "name", true, Text(r.Name)),
      QD_COL(R, "email", true, Text(r.Email)),
      QD_COL(R, "phone", false, Text(r.Phone)),
      QD_COL(R, "mobilePhone", false, Text(r.MobilePhone)),
      QD_COL(R, "address", false, Text(r.Address)),
      QD_COL(R, "addressNumber", false, Text(r.AddressNumber)),
      QD_COL(R, "complement", false, Text(r.Complement)),
      QD_COL(R, "province", false, Text(r.Province)),
      QD_COL(R, "postalCode", false, Text(r.PostalCode)),
      QD_COL(R, "cpfCnpj", true, Text(r.CpfCnpj)),
      QD_COL(R, "personType", false, Text(r.PersonType)),
      QD_COL(R, "deleted", true, Flag(r.Deleted)),
      QD_COL(R, "additionalEmails", false, Text(r.AdditionalEmails)),
      QD_COL(R, "externalReference", false, Text(r.ExternalReference)),
      QD_COL(R, "observations", false, Text(r.Observations)),
      QD_COL(R, "municipalInscription", false, Text(r.MunicipalInscription)),
      QD_COL(R, "stateInscription", false, Text(r.StateInscription)),
      QD_COL(R, "city", false, Integer(r.City)),
      QD_COL(R, "state", false, Text(r.State)),
      QD_COL(R, "country", false, Text(r.Country)),
  };
  return fields;
}

// The table shows 6 of these 28 columns: id, customer, value, billingType, status and dueDate. Of
// the four amounts only value is among them, so netValue, originalValue and interestValue have to
// be read from another format. The installment number is text, not an integer, because the member
// itself is text.
const std::vector<TField<TPayment>>& PaymentFields() {
  using R = TPayment;
  // The macro pastes its last argument into a lambda whose parameter is called r, so an expression
  // has to use that name. A comma outside parentheses would be taken as the start of another macro
  // argument.
  static const std::vector<TField<R>> fields{
      QD_COL(R, "id", true, Text(r.Id)),
      QD_COL(R, "dateCreated", false, Date(r.DateCreated)),
      QD_COL(R, "customer", true, Text(r.Customer)),
      QD_COL(R, "paymentLink", false, Text(r.PaymentLink)),
      QD_COL(R, "value", true, Money(r.Value)),
      QD_COL(R, "netValue", false, Money(r.NetValue)),
      QD_COL(R, "originalValue", false, Money(r.OriginalValue)),
      QD_COL(R, "interestValue", false, Money(r.InterestValue)),
      QD_COL(R, "description", false, Text(r.Description)),
      QD_COL(R, "billingType", true, Enum(r.BillingType)),
      QD_COL(R, "pixTransaction", false, Text(r.PixTransaction)),
      QD_COL(R, "status", true, Enum(r.Status)),
      QD_COL(R, "dueDate", true, Date(r.DueDate)),
      QD_COL(R, "originalDueDate", false, Date(r.OriginalDueDate)),
      QD_COL(R, "clientPaymentDate", false, Date(r.ClientPaymentDate)),
      QD_COL(R, "confirmedDate", false, Date(r.ConfirmedDate)),
      QD_COL(R, "installment", false, Text(r.Installment)),
      QD_COL(R, "installmentNumber", false, Text(r.InstallmentNumber)),
      QD_COL(R, "invoiceUrl", false, Text(r.InvoiceUrl)),
      QD_COL(R, "invoiceNumber", false, Text(r.InvoiceNumber)),
      QD_COL(R, "externalReference", false, Text(r.ExternalReference)),
      QD_COL(R, "deleted", false, Flag(r.Deleted)),
      QD_COL(R, "anticipated", false, Flag(r.Anticipated)),
      QD_COL(R, "postalService", false, Flag(r.PostalService)),
      QD_COL(R, "canBePaidAfterDueDate", false, Flag(r.CanBePaidAfterDueDate)),
      QD_COL(R, "bankSlipUrl", false, Text(r.BankSlipUrl)),
      QD_COL(R, "transactionReceiptUrl", false, Text(r.TransactionReceiptUrl)),
      QD_COL(R, "nossoNumero", false, Text(r.NossoNumero)),
  };
  return fields;
}

// The table shows 7 of these 14 columns, among them cycle and nextDueDate, which the payment lists
// do not have. maxPayments is written as an integer whatever its value, so a zero is printed as a
// number, not as an empty field.
const std::vector<TField<TSubscription>>& SubscriptionFields() {
  using R = TSubscription;
  // TField keeps the name as a bare pointer, so it has to be a string literal or something else
  // that lives as long as this list.
  static const std::vector<TField<R>> fields{
      QD_COL(R, "id", true, Text(r.Id)),
      QD_COL(R, "dateCreated", false, Date(r.DateCreated)),
      QD_COL(R, "customer", true, Text(r.Customer)),
      QD_COL(R, "paymentLink", false, Text(r.PaymentLink)),
      QD_COL(R, "billingType", true, Enum(r.BillingType)),
      QD_COL(R, "cycle", true, Enum(r.Cycle)),
      QD_COL(R, "value", true, Money(r.Value)),
      QD_COL(R, "nextDueDate", true, Date(r.NextDueDate)),
      QD_COL(R, "endDate", false, Date(r.EndDate)),
      QD_COL(R, "description", false, Text(r.Description)),
      QD_COL(R, "status", true, Enum(r.Status)),
      QD_COL(R, "deleted", false, Flag(r.Deleted)),
      QD_COL(R, "maxPayments", false, Integer(r.MaxPayments)),
      QD_COL(R, "externalReference", false, Text(r.ExternalReference)),
  };
  return fields;
}

// The columns of PaymentFields without pixTransaction, installment, transactionReceiptUrl and
// nossoNumero, in the same order and with the same 6 shown in the table. The record is a separate
// type, so its getters cannot be shared: a column added to one list has to be added to the other
// by hand.
const std::vector<TField<TSubscriptionPayment>>& SubscriptionPaymentFields() {
  using R = TSubscriptionPayment;
  static const std::vector<TField<R>> fields{
      QD_COL(R, "id", true, Text(r.Id)),
      QD_COL(R, "dateCreated", false, Date(r.DateCreated)),
      QD_COL(R, "customer", true, Text(r.Customer)),
      QD_COL(R, "paymentLink", false, Text(r.PaymentLink)),
      QD_COL(R, "value", true, Money(r.Value)),
      QD_COL(R, "netValue", false, Money(r.NetValue)),
      QD_COL(R, "originalValue", false, Money(r.OriginalValue)),
      QD_COL(R, "interestValue", false, Money(r.InterestValue)),
      QD_COL(R, "description", false, Text(r.Description)),
      QD_COL(R, "billingType", true, Enum(r.BillingType)),
      QD_COL(R, "status", true, Enum(r.Status)),
      QD_COL(R, "dueDate", true, Date(r.DueDate)),
      QD_COL(R, "originalDueDate", false, Date(r.OriginalDueDate)),
      QD_COL(R, "clientPaymentDate", false, Date(r.ClientPaymentDate)),
      QD_COL(R, "confirmedDate", false, Date(r.ConfirmedDate)),
      QD_COL(R, "installmentNumber", false, Text(r.InstallmentNumber)),
      QD_COL(R, "invoiceUrl", false, Text(r.InvoiceUrl)),
      QD_COL(R, "invoiceNumber", false, Text(r.InvoiceNumber)),
      QD_COL(R, "externalReference", false, Text(r.ExternalReference)),
      QD_COL(R, "deleted", false, Flag(r.Deleted)),
      QD_COL(R, "anticipated", false, Flag(r.Anticipated)),
      QD_COL(R, "postalService", false, Flag(r.PostalService)),
      QD_COL(R, "canBePaidAfterDueDate", false, Flag(r.CanBePaidAfterDueDate)),
      QD_COL(R, "bankSlipUrl", false, Text(r.BankSlipUrl)),
  };
  return fields;
}

// The table shows 6 of these 13 columns: id, enabled, the e-mail and SMS switches for the
// customer, event and scheduleOffset. The switches for the provider, phone calls and WhatsApp are
// left to the other formats.
const std::vector<TField<TNotificationCustomer>>& NotificationFields() {
  using R = TNotificationCustomer;
  static const std::vector<TField<R>> fields{
      QD_COL(R, "object", false, Text(r.Object_)),
      QD_COL(R, "id", true, Text(r.Id)),
      QD_COL(R, "customer", false, Text(r.Customer)),
      QD_COL(R, "enabled", true, Flag(r.Enabled)),
      QD_COL(R, "emailEnabledForProvider", false, Flag(r.EmailEnabledForProvider)),
      QD_COL(R, "smsEnabledForProvider", false, Flag(r.SmsEnabledForProvider)),
      QD_COL(R, "emailEnabledForCustomer", true, Flag(r.EmailEnabledForCustomer)),
      QD_COL(R, "smsEnabledForCustomer", true, Flag(r.SmsEnabledForCustomer)),
      QD_COL(R, "phoneCallEnabledForCustomer", false, Flag(r.PhoneCallEnabledForCustomer)),
      QD_COL(R, "whatsappEnabledForCustomer", false, Flag(r.WhatsappEnabledForCustomer)),
      QD_COL(R, "event", true, Enum(r.Event)),
      QD_COL(R, "scheduleOffset", true, Integer(r.ScheduleOffset)),
      QD_COL(R, "deleted", false, Flag(r.Deleted)),
  };
  return fields;
}

#undef QD_COL

}  // namespace QD::Cli
