// Records and enumerations of the payment service's API v3.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace QD {

// Days since 1899-12-30, local time, fraction = time of day; 0 = not set.
using TDateTime = double;
using TDate = double;

// One page of a list: its records and the list envelope's counters (absent
// or null read as 0 / false).
template <class T>
struct TPage {
  std::vector<T> Records;
  int TotalCount = 0;
  bool HasMore = false;
  int Limit = 0;
  int Offset = 0;
};

// The RateLimit-* headers of the last reply; Known is false when the last
// reply carried none of them (or no reply came).
struct TRateLimit {
  bool Known = false;
  int Limit = 0;
  int Remaining = 0;
  int Reset = 0;  // seconds until the quota is renewed
};

enum class TAmbiente { Producao, Sandbox };
enum class TCicle { WEEKLY, BIWEEKLY, MONTHLY, BIMONTHLY, QUARTERLY, SEMIANNUALLY, YEARLY };
enum class TBillingType { BOLETO, CREDIT_CARD, PIX, UNDEFINED };
enum class TStatusPayment {
  PENDING,
  CONFIRMED,
  RECEIVED,
  RECEIVED_IN_CASH,
  OVERDUE,
  REFUNDED,
  CHARGEBACK_REQUESTED,
  CHARGEBACK_DISPUTE,
  AWAITING_CHARGEBACK_REVERSAL,
  DUNNING_REQUESTED,
  DUNNING_RECEIVED,
  AWAITING_RISK_ANALYSIS
};
enum class TStatusSubscriptions { ACTIVE, EXPIRED };
enum class TNotificationEvent {
  PAYMENT_RECEIVED,
  PAYMENT_OVERDUE,
  PAYMENT_DUEDATE_WARNING,
  PAYMENT_CREATED,
  PAYMENT_UPDATED,
  SEND_LINHA_DIGITAVEL
};

// Identifiers of each enumeration, in ordinal order.
template <class E>
struct TEnumIdentifiers;

#define QD_ENUM_IDENTIFIERS(E, ...)                                               \
  template <>                                                                     \
  struct TEnumIdentifiers<E> {                                                    \
    static constexpr auto Names = std::to_array<std::string_view>({__VA_ARGS__}); \
  }

QD_ENUM_IDENTIFIERS(TAmbiente, "Producao", "Sandbox");
QD_ENUM_IDENTIFIERS(TCicle, "WEEKLY", "BIWEEKLY", "MONTHLY", "BIMONTHLY", "QUARTERLY",
                    "SEMIANNUALLY", "YEARLY");
QD_ENUM_IDENTIFIERS(TBillingType, "BOLETO", "CREDIT_CARD", "PIX", "UNDEFINED");
QD_ENUM_IDENTIFIERS(TStatusPayment, "PENDING", "CONFIRMED", "RECEIVED", "RECEIVED_IN_CASH",
                    "OVERDUE", "REFUNDED", "CHARGEBACK_REQUESTED", "CHARGEBACK_DISPUTE",
                    "AWAITING_CHARGEBACK_REVERSAL", "DUNNING_REQUESTED", "DUNNING_RECEIVED",
                    "AWAITING_RISK_ANALYSIS");
QD_ENUM_IDENTIFIERS(TStatusSubscriptions, "ACTIVE", "EXPIRED");
QD_ENUM_IDENTIFIERS(TNotificationEvent, "PAYMENT_RECEIVED", "PAYMENT_OVERDUE",
                    "PAYMENT_DUEDATE_WARNING", "PAYMENT_CREATED", "PAYMENT_UPDATED",
                    "SEND_LINHA_DIGITAVEL");
#undef QD_ENUM_IDENTIFIERS

template <class E>
constexpr std::size_t EnumCount() {
  return TEnumIdentifiers<E>::Names.size();
}

// The member's identifier; empty for a value outside the members.
template <class E>
constexpr std::string_view EnumToIdentifier(E value) {
  const auto i = static_cast<std::size_t>(value);
  return i < EnumCount<E>() ? TEnumIdentifiers<E>::Names[i] : std::string_view{};
}

namespace detail {
constexpr bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}
}  // namespace detail

// First member whose identifier equals the text without regard to letter case.
template <class E>
constexpr std::optional<E> EnumFromIdentifier(std::string_view text) {
  for (std::size_t i = 0; i < EnumCount<E>(); ++i)
    if (detail::EqualsNoCase(TEnumIdentifiers<E>::Names[i], text)) return static_cast<E>(i);
  return std::nullopt;
}

// An enumeration field as read from or written to the wire. It holds a member,
// or, when a reply carried a value that matches no member (the service does
// send such values), that value's own identifier, so it can still be shown and
// sent back unchanged. Assigning a member forgets any such identifier.
template <class E>
class TEnumValue {
 public:
  constexpr TEnumValue() = default;
  constexpr TEnumValue(E value) : FValue(value) {}

  // Reads a wire identifier (letter case ignored); an unknown text is kept.
  static TEnumValue FromIdentifier(std::string_view text) {
    TEnumValue v;
    if (auto e = EnumFromIdentifier<E>(text)) {
      v.FValue = *e;
    } else {
      v.FValue = static_cast<E>(-1);
      v.FUnknown = std::string(text);
    }
    return v;
  }

  // True when the value is one of the members.
  constexpr bool Known() const { return static_cast<std::size_t>(FValue) < EnumCount<E>(); }
  // The member, or an out-of-range value (ordinal -1) when not Known().
  constexpr E Value() const { return FValue; }
  constexpr operator E() const { return FValue; }
  // What goes on the wire and what a screen shows: the member's identifier,
  // or the reply's own text for an unknown value.
  std::string Identifier() const {
    return Known() ? std::string(EnumToIdentifier(FValue)) : FUnknown;
  }

  friend constexpr bool operator==(const TEnumValue& a, E b) { return a.FValue == b; }
  friend bool operator==(const TEnumValue& a, const TEnumValue& b) {
    return a.FValue == b.FValue && a.FUnknown == b.FUnknown;
  }

 private:
  E FValue{};
  std::string FUnknown;
};

struct TCustomer {
  std::string Id;
  std::string AdditionalEmails;
  std::string Address;
  std::string AddressNumber;
  std::string Complement;
  std::string CpfCnpj;
  std::string PersonType;
  std::string Email;
  std::string ExternalReference;
  std::string MobilePhone;
  std::string MunicipalInscription;
  std::string Name;
  bool NotificationDisabled = false;
  std::string Observations;
  std::string Phone;
  std::string PostalCode;
  std::string Province;
  std::string StateInscription;
  bool Deleted = false;
  int City = 0;
  std::string State;
  std::string Country;
  TDateTime DateCreated = 0;
};

struct TCreditCard {
  // The security code exactly as printed (3 or 4 digits, leading zeros kept).
  std::string Ccv;
  int ExpiryMonth = 0;
  int ExpiryYear = 0;
  std::string HolderName;
  std::string Number;
  std::string CreditCardToken;
};

struct TCreditCardHolderInfo {
  std::string AddressNumber;
  std::string CpfCnpj;
  std::string Email;
  std::string MobilePhone;
  std::string Name;
  std::string Phone;
  std::string PostalCode;
};

struct TInterest {
  double Value = 0;
};

struct TFine {
  double Value = 0;
};

struct TDiscont {
  int DueDateLimitDays = 0;
  double Value = 0;
};

struct TPayment {
  std::string Id;
  TEnumValue<TBillingType> BillingType;
  TCreditCard CreditCard;
  TCreditCardHolderInfo CreditCardHolderInfo;
  std::string CreditCardToken;
  std::string Customer;  // the customer's Id
  std::string Description;
  TDiscont Discount;
  TDate DueDate = 0;
  std::string ExternalReference;
  TFine Fine;
  TInterest Interest;
  bool PostalService = false;
  std::string RemoteIp;
  double Value = 0;
  double TotalValue = 0;
  int InstallmentCount = 0;
  std::string PaymentLink;
  TEnumValue<TStatusPayment> Status;
  std::string InvoiceUrl;
  std::string BankSlipUrl;
  std::string TransactionReceiptUrl;
  std::string InvoiceNumber;
  TDateTime DateCreated = 0;
  std::string PixTransaction;
  double InterestValue = 0;
  double NetValue = 0;
  bool Deleted = false;
  TDateTime ClientPaymentDate = 0;
  std::string NossoNumero;
  bool Anticipated = false;
  double OriginalValue = 0;
  std::string InstallmentNumber;
  TDateTime ConfirmedDate = 0;
  TDateTime OriginalDueDate = 0;
  bool CanBePaidAfterDueDate = false;
  std::string PreviewUrlBoleto;
  // Card only: authorise now, capture later (CapturePayment); sent only when true.
  bool AuthorizeOnly = false;
  TDate PaymentDate = 0;  // when the money was received; 0 while not paid
  // The instalment plan the charge belongs to; empty for a charge on its own.
  std::string Installment;
};

// One refund of a charge, as the charge's refund list gives it.
struct TPaymentRefund {
  TDateTime DateCreated = 0;
  std::string Status;  // the service's own identifier (PENDING, DONE, CANCELLED, ...)
  double Value = 0;
  std::string Description;
  TDateTime EffectiveDate = 0;
  std::string TransactionReceiptUrl;
};

// One refund of an instalment plan, as the plan's refunds list gives it.
struct TInstallmentRefund {
  TDateTime DateCreated = 0;
  std::string Status;  // the service's own identifier (PENDING, DONE, CANCELLED, ...)
  double Value = 0;
  std::string Description;
  TDateTime EffectiveDate = 0;
  std::string TransactionReceiptUrl;
  std::string PaymentId;  // the charge of the plan it was taken from
};

// An instalment plan (parcelamento): one charge per instalment, managed as one.
struct TInstallment {
  std::string Id;
  std::string Customer;  // the customer's Id
  TEnumValue<TBillingType> BillingType;
  // Sent on create: Value (each instalment) or TotalValue (the plan's total,
  // the rounding remainder on the last instalment), whichever is not 0.
  // Read back: Value is the plan's total, PaymentValue each instalment's.
  double Value = 0;
  double TotalValue = 0;
  double PaymentValue = 0;
  double NetValue = 0;
  int InstallmentCount = 0;
  TDate DueDate = 0;  // the first instalment's; sent only
  std::string Description;
  std::string ExternalReference;  // copied to every charge (paymentExternalReference)
  bool PostalService = false;
  TDiscont Discount;
  TInterest Interest;
  TFine Fine;
  // Card plans: the card (or a token in CreditCardToken) and the buyer's IP.
  TCreditCard CreditCard;
  TCreditCardHolderInfo CreditCardHolderInfo;
  std::string CreditCardToken;
  std::string RemoteIp;
  // What the service reports.
  TDate PaymentDate = 0;
  int ExpirationDay = 0;  // day of the month the instalments fall due
  TDateTime DateCreated = 0;
  std::string PaymentLink;
  std::string TransactionReceiptUrl;
  std::string CreditCardNumber;  // the card's last digits
  std::string CreditCardBrand;
  bool Deleted = false;
  std::vector<TInstallmentRefund> Refunds;
};

// A charge removed by cancelling a plan's pending instalments.
struct TInstallmentDeletedPayment {
  std::string Id;
  int InstallmentNumber = 0;
  bool Deleted = false;
};

struct TSubscription {
  std::string Id;
  TEnumValue<TBillingType> BillingType;
  TCreditCard CreditCard;
  TCreditCardHolderInfo CreditCardHolderInfo;
  std::string CreditCardToken;
  std::string Customer;
  TEnumValue<TCicle> Cycle;
  std::string Description;
  TDateTime NextDueDate = 0;
  double Value = 0;
  std::string ExternalReference;
  TEnumValue<TStatusSubscriptions> Status;
  TDateTime EndDate = 0;
  int MaxPayments = 0;
  std::string PaymentLink;
  TDateTime DateCreated = 0;
  bool Deleted = false;
  bool UpdatePendingPayments = false;
};

struct TSubscriptionPayment {
  double InterestValue = 0;
  double NetValue = 0;
  std::string BankSlipUrl;
  bool Deleted = false;
  TDateTime ClientPaymentDate = 0;
  std::string Customer;
  TDateTime ConfirmedDate = 0;
  std::string ExternalReference;
  std::string InvoiceNumber;
  std::string Id;
  bool Anticipated = false;
  bool PostalService = false;
  TDateTime DateCreated = 0;
  TEnumValue<TStatusPayment> Status;
  std::string Description;
  double OriginalValue = 0;
  std::string PaymentLink;
  std::string InstallmentNumber;
  std::string InvoiceUrl;
  double Value = 0;
  TDateTime OriginalDueDate = 0;
  TEnumValue<TBillingType> BillingType;
  bool CanBePaidAfterDueDate = false;
  TDateTime DueDate = 0;
};

struct TNotificationCustomer {
  std::string Object_;
  std::string Id;
  std::string Customer;
  bool Enabled = false;
  bool EmailEnabledForProvider = false;
  bool SmsEnabledForProvider = false;
  bool EmailEnabledForCustomer = false;
  bool SmsEnabledForCustomer = false;
  bool PhoneCallEnabledForCustomer = false;
  bool WhatsappEnabledForCustomer = false;
  TEnumValue<TNotificationEvent> Event;
  int ScheduleOffset = 0;
  bool Deleted = false;
};


// ---- payment links and the account's PIX keys ---------------------------------

// What a payment link creates for each payer: one charge, a subscription, or
// an instalment plan of up to MaxInstallmentCount charges.
enum class TPaymentLinkChargeType { DETACHED, RECURRENT, INSTALLMENT };
enum class TPixKeyType { CPF, CNPJ, EMAIL, PHONE, EVP };
enum class TPixKeyStatus {
  AWAITING_ACTIVATION,
  ACTIVE,
  AWAITING_DELETION,
  AWAITING_ACCOUNT_DELETION,
  DELETED,
  ERROR
};
// What a static QR Code reply carries: both, only the picture, only the code.
enum class TPixQrCodeFormat { ALL, IMAGE, PAYLOAD };

template <>
struct TEnumIdentifiers<TPaymentLinkChargeType> {
  static constexpr auto Names =
      std::to_array<std::string_view>({"DETACHED", "RECURRENT", "INSTALLMENT"});
};
template <>
struct TEnumIdentifiers<TPixKeyType> {
  static constexpr auto Names =
      std::to_array<std::string_view>({"CPF", "CNPJ", "EMAIL", "PHONE", "EVP"});
};
template <>
struct TEnumIdentifiers<TPixKeyStatus> {
  static constexpr auto Names = std::to_array<std::string_view>(
      {"AWAITING_ACTIVATION", "ACTIVE", "AWAITING_DELETION", "AWAITING_ACCOUNT_DELETION",
       "DELETED", "ERROR"});
};
template <>
struct TEnumIdentifiers<TPixQrCodeFormat> {
  static constexpr auto Names = std::to_array<std::string_view>({"ALL", "IMAGE", "PAYLOAD"});
};

// A payment link. Value 0 lets the payer type the amount; EndDate 0 means
// the link never closes by itself.
struct TPaymentLink {
  std::string Id;
  std::string Name;
  std::string Description;
  double Value = 0;
  TEnumValue<TBillingType> BillingType;
  TEnumValue<TPaymentLinkChargeType> ChargeType;
  // Sent only for RECURRENT links.
  TEnumValue<TCicle> SubscriptionCycle;
  TDate EndDate = 0;
  // Business days the payer has to pay a boleto; 0 is not sent.
  int DueDateLimitDays = 0;
  // Sent only for INSTALLMENT links; 0 is not sent.
  int MaxInstallmentCount = 0;
  std::string ExternalReference;
  // The service's own default is true: false stops the notifications of the
  // customers the link creates.
  bool NotificationEnabled = true;
  bool IsAddressRequired = false;  // sent on create only, and only when true
  bool Active = true;              // sent on update only
  bool Deleted = false;
  int ViewCount = 0;
  std::string Url;  // the checkout page the payer opens
};

// One of the account's PIX keys.
struct TPixAddressKey {
  std::string Id;
  std::string Key;
  TEnumValue<TPixKeyType> Type;
  TEnumValue<TPixKeyStatus> Status;
  TDateTime DateCreated = 0;
  bool CanBeDeleted = false;
  std::string CannotBeDeletedReason;
  std::string QrCodeEncodedImage;  // base64 PNG
  std::string QrCodePayload;       // the copy-and-paste code
};

// A static PIX QR Code: the request fields, then what the reply fills.
struct TPixStaticQrCode {
  std::string AddressKey;
  std::string Description;
  double Value = 0;  // 0: the payer chooses the amount, and it is not sent
  TEnumValue<TPixQrCodeFormat> Format;
  int ExpirationSeconds = 0;  // 0 is not sent
  bool AllowsMultiplePayments = true;
  std::string ExternalReference;
  std::string Id;
  std::string EncodedImage;  // base64 PNG
  std::string Payload;       // the copy-and-paste BR Code
  TDateTime ExpirationDate = 0;
};

}  // namespace QD
