// The sandbox's state and every API operation it serves, without sockets:
// a request goes in as plain data and a status with a JSON body comes out.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CivilDate.h"
#include "Generators.h"
#include "SandboxStore.h"
#include "SandboxTables.h"
#include "SandboxEvents.h"
#include "SandboxLedger.h"
#include "SandboxWebhooks.h"

namespace QD::Sandbox {

class TBodyReader;
class TErrors;
struct TChargeDraft;

using TJson = nlohmann::ordered_json;

struct TApiRequest {
  std::string Method;                                      // upper case
  std::string Path;                                        // percent-decoded, without the query
  std::vector<std::pair<std::string, std::string>> Query;  // decoded, in order
  std::optional<std::string> AccessToken;                  // the access_token header
  std::string Body;
  bool HasBody = false;  // a body was announced, even if it was not read
};

struct TApiResponse {
  int Status = 200;
  std::string Body;
  std::string ContentType = "application/json";
};

// The key a sandbox started without --api-key accepts. It is public on
// purpose: it is printed at start and written in the README.
inline constexpr const char* kDemoApiKey = "$aact_hmlg_000LocalSandboxDemoKey0000000000000000";

// Keys look like "$aact_" + letters, digits and the few symbols of Base64.
bool IsWellFormedApiKey(const std::string& key);
// A key marked for the production environment ("$aact_prod_").
bool IsProductionApiKey(const std::string& key);

using TText = std::optional<std::string>;  // nullopt travels as JSON null

struct TCustomerRecord {
  std::uint64_t Sequence = 0;
  std::string Id;
  TDay DateCreated = 0;
  std::string Name;
  TText Email, Company, Phone, MobilePhone, Address, AddressNumber, Complement, Province,
      PostalCode;
  std::string CpfCnpj;  // digits only
  bool Deleted = false;
  TText AdditionalEmails, ExternalReference;
  bool NotificationDisabled = false;
  TText Observations, MunicipalInscription, StateInscription, GroupName;
  bool ForeignCustomer = false;
};

struct TNotificationRecord {
  std::string Id;
  std::string Customer;
  bool Enabled = true;
  bool EmailEnabledForProvider = false, SmsEnabledForProvider = false;
  bool EmailEnabledForCustomer = true, SmsEnabledForCustomer = true;
  bool PhoneCallEnabledForCustomer = false, WhatsappEnabledForCustomer = false;
  std::string Event;
  int ScheduleOffset = 0;
  bool Deleted = false;
};

struct TCardRecord {
  std::string LastDigits;
  std::string Brand;
  std::string Token;
};

struct TRefundRecord {
  TDay DateCreated = 0;
  std::string TimeOfDay;  // "HH:MM:SS" of the moment it was asked
  std::int64_t ValueCents = 0;
  TText Description;
  std::string ReceiptCode;
};

struct TPaymentRecord {
  std::uint64_t Sequence = 0;
  std::string Id;
  TDay DateCreated = 0;
  std::string Customer;
  TText Subscription, Installment;
  TText PaymentLink;  // the link a payer paid through
  std::int64_t ValueCents = 0;
  TText Description;
  std::string BillingType;
  std::optional<TCardRecord> CreditCard;
  std::string Status;
  TDay DueDate = 0, OriginalDueDate = 0;
  std::optional<TDay> ConfirmedDate, PaymentDate, ClientPaymentDate, CreditDate,
      EstimatedCreditDate;
  std::optional<int> InstallmentNumber;
  std::string InvoiceNumber;
  TText ExternalReference;
  bool Deleted = false;
  TText TransactionReceiptCode, NossoNumero;
  std::string PixLocation;                     // the UUID behind the charge's PIX code
  std::optional<std::int64_t> CashValueCents;  // what was received in cash
  std::vector<TRefundRecord> Refunds;
  std::string User;  // e-mail of whoever created it
};

struct TSubscriptionRecord {
  std::uint64_t Sequence = 0;
  std::string Id;
  TDay DateCreated = 0;
  std::string Customer;
  std::string BillingType;
  std::string Cycle;
  std::int64_t ValueCents = 0;
  TDay NextDueDate = 0;
  std::optional<TDay> EndDate;
  TText Description;
  std::string Status = "ACTIVE";
  bool Deleted = false;
  std::optional<int> MaxPayments;
  TText ExternalReference;
  std::optional<TCardRecord> CreditCard;
  TDay LastChargeDue = 0;  // due date of the latest charge generated
  int ChargesGenerated = 1;
  TText PaymentLink;  // the link a payer subscribed through
};

// An instalment plan; its charges carry its id and hold everything that
// changes (statuses, refunds), so the plan keeps only what it was made with.
struct TInstallmentRecord {
  std::uint64_t Sequence = 0;
  std::string Id;
  TDay DateCreated = 0;
  std::string Customer;
  std::string BillingType;
  int Count = 0;
  std::int64_t TotalCents = 0;    // the plan's total when made
  std::int64_t PaymentCents = 0;  // each instalment but a rounded last one
  TText Description;
  int ExpirationDay = 0;
  std::optional<TCardRecord> CreditCard;
  bool Deleted = false;
};

// A card the sandbox has charged once, reusable through its token.
struct TCardTokenRecord {
  std::string Customer;
  TCardRecord Card;
};

struct TServiceOptions {
  std::string ApiKey = kDemoApiKey;
  // Scheme, host and port of the human-facing pages (invoice, boleto, receipt).
  std::string WebBase = "https://127.0.0.1";
  std::function<TDay()> Today = LocalToday;
  std::uint64_t Seed = 0;
  // The account's user, the creator every charge records (the "user" filter).
  std::string UserEmail = "operador@sandbox.local";
  // The SQLite file that keeps the account; by default it lives in memory only.
  std::string StorePath = TSandboxStore::kInMemory;
  // The sandbox's date at this start, from which days pass as on the machine;
  // without it, the date a store was started with is kept, else `Today`.
  std::optional<TDay> StartDay;
  // How webhooks are delivered (retry time scale, duplicates, time limit).
  TWebhookOptions Webhooks;
};

class TSandboxService {
 public:
  // Opens (or creates) the store; throws EStoreError when it cannot be used.
  explicit TSandboxService(TServiceOptions options);
  // Stops the webhook deliveries first.
  ~TSandboxService();

  // Where the payer's pages are served, once the port is known.
  void SetWebBase(std::string base);

  // Thread-safe: one request at a time sees and changes the state. Never
  // throws: every failure becomes an error envelope.
  TApiResponse Handle(const TApiRequest& request);

  // The payer's pages of a charge (/i/, /b/preview/, /b/pdf/), as HTML;
  // nothing for an unknown code.
  std::optional<std::string> PayerPage(const std::string& path);

  // A few customers, charges of each kind and a subscription, created
  // through the same validation as any request. Only into an account with no
  // customers yet (false otherwise), so a restart keeps what was done since.
  bool SeedDemoData();

  // The sandbox's own date: the clock's day plus the days advanced so far.
  TDay CurrentDay();
  // Moves the sandbox's date forward; what falls due, expires or is generated
  // on the days passed happens at once. Thread-safe.
  void AdvanceDays(int days);

  // Every state change the service announces, as it happens (see TEventHub
  // for what an observer may do). Webhook deliveries are subscribed already.
  void Subscribe(TEventHub::TObserver observer);
  // Ends webhook deliveries; events after it are only stored. Thread-safe.
  void StopDeliveries();

  // Base64 PNG of a payload's QR symbol.
  static std::string QrImageBase64(const std::string& payload);

 private:
  using TCustomer = TCustomerRecord;
  using TNotification = TNotificationRecord;
  using TPayment = TPaymentRecord;
  using TSubscription = TSubscriptionRecord;
  using TCardToken = TCardTokenRecord;

  using TQuery = std::vector<std::pair<std::string, std::string>>;

  TApiResponse Serve(const TApiRequest& request);
  std::string PayerPageOf(const TPaymentRecord& payment, const std::string& kind);
  void SeedInto();
  TApiResponse Route(const TApiRequest& request, const std::vector<std::string>& segments);
  // One transaction per request: what the clock did is kept even when the
  // request itself is refused; the rest only when it succeeds.
  void BeginRequest();
  void MarkClockDone();
  void FinishRequest(bool succeeded);
  void FlushTables();
  // Runs `work` in a transaction of its own, kept only when it returns.
  void InTransaction(const std::function<void()>& work);
  void LoadCounters();
  void SaveCounters();
  // The sandbox's controls the real service does not have (/_sandbox/...).
  TJson Admin(const TApiRequest& request, const std::vector<std::string>& segments);
  TDay Today() const { return FOptions.Today() + FDayOffset; }
  // What the passing of time does, up to today: subscriptions generate their
  // charges, cards on file are charged on the due day, pending charges fall
  // overdue, authorisations not captured in 3 days are reversed.
  void Tick();
  void GenerateSubscriptionCharges(TDay today);

  TJson CreateCustomer(const TJson& body);
  TJson UpdateCustomer(const std::string& id, const TJson& body);
  TJson DeleteCustomer(const std::string& id);
  TJson RestoreCustomer(const std::string& id);
  TJson ListCustomers(const TQuery& query);
  TJson ListNotifications(const std::string& customerId);
  TJson UpdateNotification(const std::string& id, const TJson& body);
  TJson UpdateNotificationBatch(const TJson& body);

  // `paymentLink`: the link the charges are paid through, if any.
  TJson CreatePayment(const TJson& body, const TText& paymentLink = {});
  TJson DeletePayment(const std::string& id);
  TJson UpdatePayment(const std::string& id, const TJson& body);
  TJson ReceiveInCash(const std::string& id, const TJson& body);
  TJson UndoReceivedInCash(const std::string& id);
  TJson RefundPayment(const std::string& id, const TJson& body);
  TJson ListRefunds(const std::string& id);
  TJson RestorePayment(const std::string& id);
  TJson CapturePayment(const std::string& id);
  TJson PayAsPayer(const std::string& id, const TJson& body);
  // The service's own sandbox actions: a payer pays the charge (a card charge
  // already confirmed is settled), or the charge falls overdue now.
  TJson ConfirmAsSandbox(const std::string& id);
  TJson OverdueAsSandbox(const std::string& id);
  // Marks a boleto, PIX or undefined charge paid on `day`, announcing it as
  // the service does (boleto: CONFIRMED then RECEIVED; PIX: RECEIVED).
  void SettleAsPayer(TPaymentRecord& p, TDay day);
  TJson ListPayments(const TQuery& query, const std::string* subscriptionId);
  // The WHERE of the charges a list's filters select; refuses bad filters.
  TSqlFilter PaymentFilter(const TQuery& query, const std::string* subscriptionId);
  // GET finance/payment/statistics: count and sums over the same charges the
  // list gives for the same filters.
  TJson PaymentStatistics(const TQuery& query);
  TJson PixQrCode(const std::string& id);
  TJson IdentificationField(const std::string& id);

  // Instalment plans (SandboxInstallments.cpp): the routes under
  // /installments, nothing for another path.
  std::optional<TApiResponse> RouteInstallments(const TApiRequest& request,
                                                const std::vector<std::string>& segments);
  // Keeps the plan of charges just stored under one installment id.
  void RecordInstallment(const TPaymentRecord& first, int count, std::int64_t totalCents);
  TJson CreateInstallment(const TJson& body);
  TJson ListInstallments(const TQuery& query);
  TJson DeleteInstallment(const std::string& id);
  TJson CancelPendingInstallments(const std::string& id);
  TJson ListInstallmentPayments(const std::string& id, const TQuery& query);
  TJson RefundInstallment(const std::string& id, const TJson& body);
  TApiResponse PaymentBook(const std::string& id, const TQuery& query);
  TInstallmentRecord& FindInstallment(const std::string& id, bool allowDeleted);
  // The plan's charges in instalment order, removed ones too when asked.
  std::vector<TPaymentRecord*> InstallmentCharges(const std::string& id, bool withDeleted);
  TJson ToJson(const TInstallmentRecord& plan);

  TJson CreateSubscription(const TJson& body, const TText& paymentLink = {});
  TJson UpdateSubscription(const std::string& id, const TJson& body);
  TJson DeleteSubscription(const std::string& id);
  TJson ListSubscriptions(const TQuery& query);

  // Payment links (SandboxPaymentLinks.cpp): kept as their wire object
  // without the url, which follows the web base.
  TJson CreatePaymentLink(const TJson& body);
  TJson UpdatePaymentLink(const std::string& id, const TJson& body);
  TJson DeletePaymentLink(const std::string& id, bool restore);
  TJson ListPaymentLinks(const TQuery& query);
  TJson PaymentLinkJson(const std::string& id, bool allowDeleted);
  TJson StoredPaymentLink(const std::string& id, bool allowDeleted);
  void StorePaymentLink(const TJson& link, bool creating);
  // A payer pays through the link: the charge, plan or subscription it
  // describes, carrying the link's id.
  TJson PayThroughLink(const std::string& id, const TJson& body);

  // PIX keys and static QR Codes (SandboxPix.cpp).
  TApiResponse RoutePix(const TApiRequest& request, const std::vector<std::string>& segments);
  TJson CreatePixKey(const TJson& body);
  TJson ListPixKeys(const TQuery& query);
  TJson PixKeyJson(const TJson& stored) const;
  TJson StoredPixKey(const std::string& id);
  TJson CreateStaticQrCode(const TJson& body);

  // One announcement: a new event id and time, the entity as it is now.
  void Emit(const std::string& name, const std::string& entityKey, TJson entity);
  void Emit(const std::string& name, const TPayment& payment);
  void Emit(const std::string& name, const TSubscription& subscription);
  // Announces every charge created after `sequence`, in creation order:
  // PAYMENT_CREATED, then CONFIRMED or AUTHORIZED for a card charged at once.
  void EmitChargesSince(std::uint64_t sequence);

  TCustomer& FindCustomer(const std::string& id, bool allowDeleted);
  TPayment& FindPayment(const std::string& id, bool allowDeleted);
  TSubscription& FindSubscription(const std::string& id, bool allowDeleted);

  TJson ToJson(const TCustomer& c) const;
  TJson ToJson(const TNotification& n) const;
  TJson ToJson(const TPayment& p) const;
  TJson ToJson(const TSubscription& s) const;
  TJson ToJson(const TRefundRecord& r) const;

  // The customer the body's "customer" names, when it exists and is not deleted; otherwise
  // records invalid_customer and returns nullptr.
  const TCustomer* ReadActiveCustomer(TBodyReader& r, TErrors& errors);
  std::string NewPaymentId();
  void IssueBillingArtefacts(TPayment& payment);
  // The end of every new charge or plan: reads the card of a card charge
  // (against the brand's instalment cap), answers the body's errors or a
  // refused card, stores the charges (a plan of several), announces them and
  // returns the first one's id.
  std::string CreateCharges(const TJson& body, TErrors& errors, TChargeDraft& draft,
                            const std::vector<std::int64_t>& values, TDay today);

  TServiceOptions FOptions;
  TIdGenerator FIds;
  std::mutex FMutex;
  std::unique_ptr<TSandboxStore> FStore;
  std::uint64_t FSequence = 0;  // creation order of every record
  int FDayOffset = 0;           // days the clock was advanced
  std::uint64_t FNextCustomer;
  std::uint64_t FNextNotification;
  std::uint64_t FNextInvoice;
  std::uint64_t FNextNossoNumero;
  std::map<std::string, std::int64_t> FSavedCounters;  // as the store last had them
  // The records a request has read or made, kept in the store.
  TTable<TCustomer> FCustomers;
  TTable<TNotification> FNotifications;
  TTable<TPayment> FPayments;
  TTable<TSubscription> FSubscriptions;
  TTable<TCardToken> FCardTokens;
  TTable<TInstallmentRecord> FInstallments;

  TIdGenerator FEventIds;  // apart from FIds, so events never shift other ids
  std::string FAccountId;
  std::uint64_t FNextEvent;
  TEventHub FEvents;
  // What a request announced, published once its changes are committed; the
  // first FEventsBeforeFailure of them survive a failure (the clock's own).
  std::vector<TServiceEvent> FPendingEvents;
  std::size_t FEventsBeforeFailure = 0;
  bool FInRequest = false;
  std::unique_ptr<TWebhookService> FWebhooks;
  std::unique_ptr<TSandboxLedger> FLedger;
};

}  // namespace QD::Sandbox
