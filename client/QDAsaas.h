// The payment service's API v3 client: one synchronous request per operation.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "QDAsaasFailure.h"
#include "QDAsaasFinance.h"
#include "QDAsaasTypes.h"
#include "QDAsaasWebhooks.h"

namespace QD {

class TQDCloud;
namespace detail {
class TAsaasFrame;
class TPagePool;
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
  // The key travels in a header: a request to a root that is not https
  // raises a Usage failure before sending, unless its host is loopback
  // (127.0.0.0/8, ::1, localhost).
  void SetApiRoot(TAmbiente ambiente, std::string root);
  const std::string& ApiRoot(TAmbiente ambiente) const;
  // Extra PEM trust anchor besides the system store; empty = system store only.
  void SetCaFile(const std::string& path);

  // Request limits, forwarded to the transport for every later request, in
  // milliseconds: connect (TCP + TLS), idle (nothing received for that long),
  // total (the whole request). Zero or less: no limit of ours.
  void SetTimeouts(int connectMs, int idleMs, int totalMs);
  // The limits a new instance starts with.
  static constexpr int kDefaultConnectMs = 10000;
  static constexpr int kDefaultIdleMs = 60000;
  static constexpr int kDefaultTotalMs = 60000;
  // A larger reply fails with a size error instead of being read.
  void SetMaxReplyBytes(std::size_t bytes);
  // Ends the request in flight, from any thread: it raises EAsaasException
  // "Operação cancelada" (TAsaasFailure::Cancelled). With none in flight it
  // ends the next request instead, before anything is sent. The instance
  // stays usable.
  void Cancel();
  // The cancellation of an operation that spans several calls (the pages of
  // FetchAllPages, a retry): once stop is requested on the token, the
  // request in flight ends as Cancel() ends it and every later call raises
  // "Operação cancelada" before sending, until another token is set (an
  // empty one for none). Set it between calls, from the thread that makes them.
  void SetStopToken(std::stop_token token);
  // The RateLimit-Limit / -Remaining / -Reset values of the last reply.
  TRateLimit LastRateLimit() const;

  // The service's largest page.
  static constexpr int kMaxPageSize = 100;
  // Filters with their limit and offset replaced (or added at the end) by the
  // given ones; the limit is kept within 1..kMaxPageSize.
  static std::string PageFilters(const std::string& Filters, int Offset, int Limit = kMaxPageSize);

  // Follows the list from offset 0: page(offset) fetches one page (asking for
  // at most kMaxPageSize records), then onPage(records so far, total count)
  // says whether to go on. Ends when a page has no more, when onPage returns
  // false, or with EAsaasException when the service says there is more but
  // sends no records. Exceptions of page and onPage pass through unchanged.
  template <class T>
  static std::vector<T> FetchAllPages(
      const std::function<TPage<T>(int offset)>& page,
      const std::function<bool(const std::vector<T>& soFar, int total)>& onPage);

  // Connections FetchAllPagesParallel uses at most, kept within
  // 1..kMaxPageConnections (the service serves at most 50 GETs at once).
  static constexpr int kDefaultPageConnections = 8;
  static constexpr int kMaxPageConnections = 50;
  void SetPageConnections(int connections);
  int PageConnections() const { return FPageConnections; }

  // FetchAllPages with the pages after the first fetched at the same time,
  // each of up to PageConnections() workers over a connection of its own.
  // page(offset) runs on those workers: a call it makes on this client goes
  // over the calling worker's connection. onPage runs on the calling thread,
  // once per page, in the list's order, so the records come back in the
  // list's order. The pace drops to one request at a time while
  // RateLimit-Remaining is low; a page refused with 429 is asked once more
  // after the wait the reply names (at most a minute). Cancel(), or a stop of
  // the token given to SetStopToken, ends every request of the batch; so do
  // the first failure and onPage returning false (the records so far are
  // then returned). The list is read at fixed offsets: a list that changes
  // meanwhile can show a record twice or miss one, as page by page does.
  template <class T>
  std::vector<T> FetchAllPagesParallel(
      const std::function<TPage<T>(int offset)>& page,
      const std::function<bool(const std::vector<T>& soFar, int total)>& onPage);

  // Every operation below raises EAsaasException and nothing else. Each one
  // that takes an id (as a parameter or the record's Id) raises "Error API
  // Asaas | Id não informado!" for an empty or blank one; that and every other
  // refusal made before anything is sent (no key, an http root that is not
  // loopback, a missing date, an empty batch) is of kind Usage.
  void CreateCustomer(TCustomer& Customer);
  void UpdateCustomer(TCustomer& Customer);
  void DeleteCustomer(const std::string& Id);
  std::vector<TCustomer> GetListCustomers(const std::string& Filters);
  // The page GetListCustomers reads (same request), with the envelope's counters.
  TPage<TCustomer> GetPageCustomers(const std::string& Filters);
  TCustomer GetCustomer(const std::string& Id);
  TCustomer GetCustomerCpf(const std::string& Cpf);
  // POST customers/{id}/restore: a deleted customer back, as now held.
  TCustomer RestoreCustomer(const std::string& Id);

  std::vector<TNotificationCustomer> GetListNotificationCustomer(const std::string& Id);

  void CreatePayment(TPayment& Payment);
  void DeletePayment(const std::string& Id);
  std::vector<TPayment> GetListPayments(const std::string& Filters);
  TPage<TPayment> GetPagePayments(const std::string& Filters);
  TPayment GetPayment(const std::string& Id);
  std::string GetPixPayload(const std::string& Id);
  std::string GetPixEncodeImage(const std::string& Id);
  std::string GetBoletoBarCode(const std::string& Id);
  // The boleto's digitable line (what a payer types), from the same request as GetBoletoBarCode.
  std::string GetBoletoIdentificationField(const std::string& Id);

  // After the charge. The service's refusals (a paid charge cannot be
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
  TPage<TSubscription> GetPageSubscriptions(const std::string& Filters);
  TSubscription GetSubscription(const std::string& Id);
  std::vector<TSubscriptionPayment> GetListSubscriptionsPayment(const std::string& Id);
  // As GetListSubscriptionsPayment, with Filters (limit, offset, ...) as its query.
  TPage<TSubscriptionPayment> GetPageSubscriptionsPayment(const std::string& Id,
                                                          const std::string& Filters);

  // Names the card's brand from its number alone; sends nothing.
  std::string GetCreditCardBrand(const std::string& CardNumber);

  void UpdateNotification(const std::vector<TNotificationCustomer>& ListNotification);
  void UpdateNotification(const TNotificationCustomer& Notification);

  // Instalment plans (/v3/installments). Create refuses before sending, as
  // Usage: an instalment count below 1, neither Value nor TotalValue above
  // 0, a first due date of 0. A card plan (CREDIT_CARD with a card number or
  // a token) sends the card objects as CreatePayment does. The reply is
  // written into Installment.
  void CreateInstallment(TInstallment& Installment);
  // One page of the account's plans; Filters holds limit and offset.
  TPage<TInstallment> GetPageInstallments(const std::string& Filters);
  TInstallment GetInstallment(const std::string& Id);
  // DELETE installments/{id}: the plan goes, with its charges.
  void DeleteInstallment(const std::string& Id);
  // DELETE installments/{id}/payments: only the PENDING and OVERDUE charges
  // go; returns them.
  std::vector<TInstallmentDeletedPayment> CancelInstallmentPendingPayments(const std::string& Id);
  // The plan's charges, by instalment number; Filters may hold status,
  // limit and offset.
  TPage<TPayment> GetPageInstallmentPayments(const std::string& Id, const std::string& Filters);
  // POST installments/{id}/refund: a card plan received or confirmed is
  // refunded; Value 0 refunds it whole, a smaller value refunds that total
  // across the plan. Returns the plan as it now stands.
  TInstallment RefundInstallment(const std::string& Id, double Value);
  // GET installments/{id}/paymentBook: the boletos of the plan as PDF bytes.
  // Sort names a column to order by and Order is "asc" or "desc"; empty ones
  // are not sent.
  std::string GetInstallmentPaymentBook(const std::string& Id, const std::string& Sort = "",
                                        const std::string& Order = "");

  // Webhooks (/v3/webhooks, at most 10 per account). Create sends every field
  // (AuthToken only when not empty) and writes the reply into Webhook; Update
  // sends all but Email and ApiVersion. Id-taking calls raise "Error API
  // Asaas | Id não informado!" for an empty Id before sending.
  void CreateWebhook(TWebhook& Webhook);
  // PUT webhooks/{id}; the reply is written into Webhook.
  void UpdateWebhook(TWebhook& Webhook);
  // DELETE webhooks/{id}.
  void DeleteWebhook(const std::string& Id);
  // GET webhooks/{id}.
  TWebhook GetWebhook(const std::string& Id);
  // One page of the account's webhooks; Filters holds limit and offset.
  TPage<TWebhook> GetPageWebhooks(const std::string& Filters);
  // A queue the service paused after 15 failures sends again, its backlog
  // first, in order (PUT interrupted: false). Returns the webhook as it now is.
  TWebhook ResumeWebhook(const std::string& Id);
  // Ends the retry penalty: the waiting deliveries are retried at once.
  void RemoveWebhookBackoff(const std::string& Id);

  // Money in the account. GET finance/balance: the balance available now
  // (card money not yet credited is not in it).
  double GetBalance();
  // GET finance/payment/statistics: count and totals of the charges Filter selects.
  TPaymentStatistics GetPaymentStatistics(const TPaymentStatisticsFilter& Filter);
  // The query text of Filter (no limit, offset or "?"), as the statistics
  // send it; the charge list takes the same parameters.
  static std::string PaymentStatisticsFilters(const TPaymentStatisticsFilter& Filter);
  // One page of the statement (GET financialTransactions); Filters is the
  // query text: startDate, finishDate, order, offset, limit.
  TPage<TFinancialTransaction> GetPageFinancialTransactions(const std::string& Filters);
  // The query text of Filter (no limit or offset).
  static std::string FinancialTransactionFilters(const TFinancialTransactionFilter& Filter);
  // Every entry Filter selects, page after page through FetchAllPages;
  // onPage, when given, is called after each page and may stop the reading.
  std::vector<TFinancialTransaction> GetListFinancialTransactions(
      const TFinancialTransactionFilter& Filter,
      const std::function<bool(const std::vector<TFinancialTransaction>& soFar, int total)>&
          onPage = {});

  // Payment links (/v3/paymentLinks). Create and update write the reply
  // into Link; update sends every field but IsAddressRequired, plus Active.
  void CreatePaymentLink(TPaymentLink& Link);
  void UpdatePaymentLink(TPaymentLink& Link);
  // DELETE paymentLinks/{id}: the link stops taking payments until restored.
  void DeletePaymentLink(const std::string& Id);
  TPaymentLink GetPaymentLink(const std::string& Id);
  // POST paymentLinks/{id}/restore: a deleted link back, as now held.
  TPaymentLink RestorePaymentLink(const std::string& Id);
  // One page of links; Filters takes limit, offset, active, includeDeleted,
  // name and externalReference.
  TPage<TPaymentLink> GetPagePaymentLinks(const std::string& Filters);

  // The account's PIX keys; Filters takes limit, offset, status, statusList.
  TPage<TPixAddressKey> GetPagePixAddressKeys(const std::string& Filters);
  // POST pix/addressKeys {type: EVP}: a new random key.
  TPixAddressKey CreatePixAddressKey();
  // POST pix/qrCodes/static; the reply's id, image, payload and expiry are
  // written into QrCode. An empty AddressKey is a Usage failure.
  void CreatePixStaticQrCode(TPixStaticQrCode& QrCode);

 private:
  friend class detail::TAsaasFrame;  // the request frame every operation runs in
  friend class detail::TPagePool;    // the workers of FetchAllPagesParallel

  // One page as the batch's scheduler sees it.
  struct TPageResult {
    std::size_t Count = 0;
    bool HasMore = false;
    int Total = 0;
  };
  // The typed side of FetchAllPagesParallel. Slot 0 is the first page.
  struct TPageBatch {
    std::function<TPageResult()> First;                        // calling thread
    std::function<void(std::size_t count)> Reserve;            // calling thread, workers idle
    std::function<TPageResult(std::size_t slot, int offset)> Fetch;  // any thread
    std::function<bool(std::size_t slot)> Deliver;             // calling thread, slot order
  };
  void RunPagesParallel(const TPageBatch& batch);
  // The connection of the calling thread: a worker's own during a batch.
  TQDCloud& Transport();

  bool CheckApiKey() const;
  void SetLastRateLimit(const TRateLimit& limit);

  std::unique_ptr<TQDCloud> FQDCloud;
  std::string FApiKey;
  TAmbiente FAmbiente = TAmbiente::Producao;
  std::array<std::string, 2> FApiRoots;
  std::stop_token FStopToken;
  // Written by the thread running a request, read from any thread.
  mutable std::mutex FRateLimitLock;
  TRateLimit FRateLimit;
  // What the workers' connections copy from the client's own.
  struct TTransportSettings {
    std::string CaFile;
    int ConnectMs = kDefaultConnectMs, IdleMs = kDefaultIdleMs, TotalMs = kDefaultTotalMs;
    std::size_t MaxReplyBytes = 32u << 20;
  } FSettings;
  int FPageConnections = kDefaultPageConnections;
  std::unique_ptr<detail::TPagePool> FPagePool;
};

template <class T>
std::vector<T> TQDAsaas::FetchAllPages(
    const std::function<TPage<T>(int offset)>& page,
    const std::function<bool(const std::vector<T>& soFar, int total)>& onPage) {
  std::vector<T> all;
  int offset = 0;
  for (;;) {
    TPage<T> current = page(offset);
    // Without records the offset cannot advance: asking again would loop.
    if (current.HasMore && current.Records.empty())
      throw EAsaasException(
          "Error API Asaas | the service announced more records but sent none (offset " +
              std::to_string(offset) + ")",
          TAsaasFailure::Service);
    offset += static_cast<int>(current.Records.size());
    all.insert(all.end(), std::make_move_iterator(current.Records.begin()),
               std::make_move_iterator(current.Records.end()));
    if (onPage && !onPage(all, current.TotalCount)) break;
    if (!current.HasMore) break;
  }
  return all;
}

template <class T>
std::vector<T> TQDAsaas::FetchAllPagesParallel(
    const std::function<TPage<T>(int offset)>& page,
    const std::function<bool(const std::vector<T>& soFar, int total)>& onPage) {
  std::vector<T> all;
  std::vector<std::vector<T>> waiting;  // pages fetched before their turn
  int total = 0;
  const auto fetch = [&](std::size_t slot, int offset) {
    TPage<T> current = page(offset);
    // Without records the offset cannot advance: asking again would loop.
    if (current.HasMore && current.Records.empty())
      throw EAsaasException(
          "Error API Asaas | the service announced more records but sent none (offset " +
              std::to_string(offset) + ")",
          TAsaasFailure::Service);
    const TPageResult result{current.Records.size(), current.HasMore, current.TotalCount};
    waiting[slot] = std::move(current.Records);
    return result;
  };
  TPageBatch batch;
  batch.Reserve = [&](std::size_t n) { waiting.resize(n); };
  batch.First = [&] {
    waiting.resize(1);
    const TPageResult first = fetch(0, 0);
    total = first.Total;
    return first;
  };
  batch.Fetch = fetch;
  batch.Deliver = [&](std::size_t slot) {
    std::vector<T>& records = waiting[slot];
    if (all.empty()) {
      all = std::move(records);
    } else {
      all.insert(all.end(), std::make_move_iterator(records.begin()),
                 std::make_move_iterator(records.end()));
    }
    std::vector<T>().swap(records);
    return !onPage || onPage(all, total);
  };
  RunPagesParallel(batch);
  return all;
}

}  // namespace QD
