// The payment service's API v3 client: one synchronous request per operation.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "QDAsaasTypes.h"

namespace QD {

class TQDCloud;
namespace detail {
class TAsaasFrame;
}

class TQDAsaas {
 public:
  TQDAsaas();
  ~TQDAsaas();
  TQDAsaas(const TQDAsaas&) = delete;
  TQDAsaas& operator=(const TQDAsaas&) = delete;

  const std::string& ApiKey() const { return FApiKey; }
  void SetApiKey(std::string key) { FApiKey = std::move(key); }
  TAmbiente Ambiente() const { return FAmbiente; }
  void SetAmbiente(TAmbiente ambiente) { FAmbiente = ambiente; }
  std::string About() const;
  std::string Version() const;

  // Where each environment's requests go (scheme, host, path, trailing '/').
  void SetApiRoot(TAmbiente ambiente, std::string root);
  const std::string& ApiRoot(TAmbiente ambiente) const;
  // Extra PEM trust anchor besides the system store; empty = system store only.
  void SetCaFile(const std::string& path);

  // Every operation below raises EAsaasException and nothing else.
  void CreateCustomer(TCustomer& Customer);
  void UpdateCustomer(TCustomer& Customer);
  void DeleteCustomer(const std::string& Id);
  std::vector<TCustomer> GetListCustomers(const std::string& Filters);
  TCustomer GetCustomer(const std::string& Id);
  TCustomer GetCustomerCpf(const std::string& Cpf);
  // POST customers/{id}/restore: a deleted customer back, as now held.
  TCustomer RestoreCustomer(const std::string& Id);

  std::vector<TNotificationCustomer> GetListNotificationCustomer(const std::string& Id);

  void CreatePayment(TPayment& Payment);
  void DeletePayment(const std::string& Id);
  std::vector<TPayment> GetListPayments(const std::string& Filters);
  TPayment GetPayment(const std::string& Id);
  std::string GetPixPayload(const std::string& Id);
  std::string GetPixEncodeImage(const std::string& Id);
  std::string GetBoletoBarCode(const std::string& Id);

  // After the charge. Each raises "Error API Asaas | Id não informado!" for an
  // empty Id before sending; the service's refusals (a paid charge cannot be
  // updated, a pending one cannot be refunded, ...) come back as
  // EAsaasException with its code and description. On success the charge as
  // the service now holds it is returned (UpdatePayment: written into Payment).
  //
  // PUT payments/{id} with billingType, value, dueDate and description; the
  // customer cannot change. Only pending or overdue charges can be updated.
  void UpdatePayment(TPayment& Payment);
  // POST payments/{id}/receiveInCash {paymentDate, value, notifyCustomer}.
  // Raises "Error API Asaas | Data de pagamento não informada!" for date 0.
  TPayment ReceiveInCash(const std::string& Id, TDate PaymentDate, double Value,
                         bool NotifyCustomer);
  // POST payments/{id}/undoReceivedInCash (no body fields): back to pending.
  TPayment UndoReceivedInCash(const std::string& Id);
  // POST payments/{id}/refund; Value 0 refunds what is left, a smaller value
  // refunds that part; an empty Description is not sent.
  TPayment RefundPayment(const std::string& Id, double Value, const std::string& Description);
  // GET payments/{id}/refunds: the charge's refunds, oldest first.
  std::vector<TPaymentRefund> GetListPaymentRefunds(const std::string& Id);
  // POST payments/{id}/restore: a deleted charge back.
  TPayment RestorePayment(const std::string& Id);
  // POST payments/{id}/captureAuthorizedPayment: an AUTHORIZED card charge
  // becomes CONFIRMED.
  TPayment CapturePayment(const std::string& Id);

  void CreateSubscription(TSubscription& Subscription);
  void UpdateSubscription(TSubscription& Subscription);
  void DeleteSubscription(const std::string& Id);
  std::vector<TSubscription> GetListSubscriptions(const std::string& Filters);
  TSubscription GetSubscription(const std::string& Id);
  std::vector<TSubscriptionPayment> GetListSubscriptionsPayment(const std::string& Id);

  // Names the card's brand from its number alone; sends nothing.
  std::string GetCreditCardBrand(const std::string& CardNumber);

  void UpdateNotification(const std::vector<TNotificationCustomer>& ListNotification);
  void UpdateNotification(const TNotificationCustomer& Notification);

 private:
  friend class detail::TAsaasFrame;  // the request frame every operation runs in

  bool CheckApiKey() const;

  std::unique_ptr<TQDCloud> FQDCloud;
  std::string FApiKey;
  TAmbiente FAmbiente = TAmbiente::Producao;
  std::array<std::string, 2> FApiRoots;
};

}  // namespace QD
