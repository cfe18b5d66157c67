/*
 * Sends the checked rows one after another, on the calling thread, and reports what became of
 * them. Run passes each row without problems to SendRow, which looks up the reference, finds or
 * registers the customer and then creates the charge. Their requests go through Call, which paces
 * them by the last known rate limit and repeats those refused with 429. Outcomes come back in the
 * TRowResult passed by reference, while failures travel as exceptions that Run turns into row
 * messages or a reason to send nothing more.
 */
#include "ImportRun.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>

#include "AsaasUrl.h"
#include "QDDateTime.h"

namespace QD::Billing {

namespace {

const char* const kNotSentStopped = "não enviada: importação interrompida";
const char* const kNotSentOffline = "não enviada: sem comunicação com o Asaas";

}  // namespace

std::string_view StatusText(TRowStatus status) {
  switch (status) {
    case TRowStatus::Created:
      return "criada";
    case TRowStatus::AlreadyImported:
      return "já importada";
    case TRowStatus::WouldCreate:
      return "será criada";
    // Failed shares the return after the switch, which also gives a text to a value outside the
    // enum.
    case TRowStatus::Failed:
      break;
  }
  return "erro";
}

TRunCounts CountResults(const std::vector<TRowResult>& results) {
  TRunCounts counts;
  for (const TRowResult& r : results) {
    switch (r.Status) {
      case TRowStatus::Created:
        ++counts.Created;
        break;
      case TRowStatus::AlreadyImported:
        ++counts.AlreadyImported;
        break;
      case TRowStatus::WouldCreate:
        ++counts.WouldCreate;
        break;
      case TRowStatus::Failed:
        ++counts.Failed;
        break;
    }
  }
  return counts;
}

TImportRun::TImportRun(TQDAsaas& asaas, TRunOptions options, TRunHooks hooks, std::stop_token stop)
    : FAsaas(asaas), FOptions(options), FHooks(std::move(hooks)), FStop(std::move(stop)) {}

void TImportRun::Wait(int seconds, TWaitReason reason) {
  if (FHooks.Waiting) FHooks.Waiting(seconds, reason);
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // The predicate is constantly false, so a spurious wake does not shorten the wait: it ends on
  // the time-out or on a stop request, which the stop_token overload listens for. Nothing else
  // notifies this local condition variable.
  wake.wait_for(lock, FStop, std::chrono::seconds(seconds), [] { return false; });
  if (FStop.stop_requested()) throw TStopped{};
  // After a refusal the stored limits still say the quota is spent; without this flag Pace would
  // wait a second time before the request is repeated.
  FSkipPacing = true;
}

// When few requests are left in the window, the rest are spread over the
// time until it renews, instead of spending them and meeting a 429.
void TImportRun::Pace() {
  if (FSkipPacing) return;
  const TRateLimit limit = FAsaas.LastRateLimit();
  if (!limit.Known || limit.Limit <= 0) return;
  // A tenth of the window is held back, between 1 and 50 requests: a limit of 100 gives 10, a
  // limit of 5 gives 1, a limit of 1000 gives 50.
  const int reserve = std::clamp(limit.Limit / 10, 1, 50);
  if (limit.Remaining > reserve) return;
  // The division rounds up, spreading Remaining + 1 gaps over the time left: with Reset 30 and
  // Remaining 4 it gives 34 / 5 = 6 seconds. With nothing remaining, the whole reset time is
  // waited, at least one second.
  const int seconds = limit.Remaining <= 0
                          ? std::max(limit.Reset, 1)
                          : (limit.Reset + limit.Remaining) / (limit.Remaining + 1);
  if (seconds > 0) Wait(seconds, TWaitReason::QuotaLow);
}

// A 429 means the service did nothing: the same request is made again once
// the window allows it, so a busy account slows the run but fails no row.
template <class F>
auto TImportRun::Call(F&& request) -> decltype(request()) {
  // The attempts have no upper limit: the loop ends with a reply, an error other than 429, or a
  // stop.
  for (int attempt = 0;; ++attempt) {
    if (FStop.stop_requested()) throw TStopped{};
    Pace();
    // Cleared before the request, so that the limits its reply brings are heeded by the next Pace.
    FSkipPacing = false;
    try {
      return request();
    } catch (const EAsaasException& e) {
      if (e.HttpStatus() != 429) throw;
      const TRateLimit limit = FAsaas.LastRateLimit();
      // Without a usable reset time the wait doubles with each attempt: 1, 2, 4, up to 32 seconds,
      // then 60. Capping the exponent at 6 keeps the shift in range however long the refusals
      // last.
      const int seconds =
          limit.Known && limit.Reset > 0 ? limit.Reset : std::min(60, 1 << std::min(attempt, 6));
      Wait(seconds, TWaitReason::Refused);
    }
  }
}

bool TImportRun::FindCharge(const std::string& reference, TRowResult& result) {
  const TPage<TPayment> page = Call([&] {
    return FAsaas.GetPagePayments("externalReference=" + detail::QueryValue(reference) + "&limit=10");
  });
  for (const TPayment& p : page.Records) {
    // A deleted charge does not count as imported, so its row can be created again. The reference
    // is compared in full, whatever the service's filter matched.
    if (p.Deleted || p.ExternalReference != reference) continue;
    result.ChargeId = p.Id;
    result.InvoiceUrl = p.InvoiceUrl;
    return true;
  }
  return false;
}

std::string TImportRun::CustomerOf(const TChargeRow& row, TRowResult& result) {
  if (auto known = FCustomers.find(row.CpfCnpj); known != FCustomers.end()) return known->second;
  TCustomer customer = Call([&] { return FAsaas.GetCustomerCpf(row.CpfCnpj); });
  if (customer.Id.empty()) {
    // Not an EAsaasException, so Run fails this row alone and leaves its count of connection
    // failures as it was.
    if (row.Cell(TColumn::Name).empty())
      throw std::runtime_error(
          "cliente não cadastrado no Asaas e a linha não tem nome para cadastrá-lo");
    if (FOptions.DryRun) {
      result.Message = "cliente novo: será cadastrado";
      // Returned without being remembered, so later rows of the same new customer get the message
      // too.
      return {};
    }
    customer.Name = row.Cell(TColumn::Name);
    customer.CpfCnpj = row.CpfCnpj;
    customer.Email = row.Cell(TColumn::Email);
    try {
      Call([&] { FAsaas.CreateCustomer(customer); });
    } catch (const EAsaasException& e) {
      // Other failures are final answers and go up at once; only a transport failure leaves open
      // whether the customer now exists.
      if (e.Failure() != TAsaasFailure::Transport) throw;
      // The service may have registered the customer before the connection broke.
      const TCustomer again = Call([&] { return FAsaas.GetCustomerCpf(row.CpfCnpj); });
      if (again.Id.empty()) throw;
      customer = again;
    }
  }
  // Later rows with the same CPF/CNPJ take the Id from here and make no customer request.
  FCustomers[row.CpfCnpj] = customer.Id;
  return customer.Id;
}

void TImportRun::SendRow(const TChargeRow& row, TRowResult& result) {
  // The lookup comes before CustomerOf, so a row already imported never registers a customer.
  if (FindCharge(row.ExternalReference, result)) {
    result.Status = TRowStatus::AlreadyImported;
    return;
  }
  const std::string customer = CustomerOf(row, result);
  // The customer may be an empty Id here, which is why a dry run must leave before the payment is
  // filled in.
  if (FOptions.DryRun) {
    result.Status = TRowStatus::WouldCreate;
    return;
  }
  TPayment payment;
  payment.Customer = customer;
  payment.BillingType = row.BillingType;
  payment.Value = row.Value();
  payment.DueDate = EncodeDate(row.DueDate.Year, row.DueDate.Month, row.DueDate.Day);
  payment.Description = row.Cell(TColumn::Description);
  payment.ExternalReference = row.ExternalReference;
  try {
    Call([&] { FAsaas.CreatePayment(payment); });
  } catch (const EAsaasException& e) {
    if (e.Failure() != TAsaasFailure::Transport) throw;
    // A time-out or a broken connection says nothing about whether the
    // service created the charge: its reference does.
    bool found = false;
    try {
      found = FindCharge(row.ExternalReference, result);
    } catch (const EAsaasException& lookup) {
      // The lookup's failure kind is kept, not the first error's, because Run decides by it
      // whether to count a lost connection or to stop.
      throw EAsaasException(std::string(e.what()) +
                                "; não foi possível conferir se a cobrança foi criada (" +
                                lookup.what() + "): importe o arquivo de novo para conferir",
                            lookup.Failure(), lookup.TransportFailure(), lookup.HttpStatus());
    }
    if (!found) throw;
    result.Status = TRowStatus::Created;
    result.Message = "confirmada pela referência externa após falha de comunicação";
    return;
  }
  result.Status = TRowStatus::Created;
  result.ChargeId = payment.Id;
  result.InvoiceUrl = payment.InvoiceUrl;
}

std::vector<TRowResult> TImportRun::Run(const std::vector<TChargeRow>& rows) {
  std::vector<TRowResult> results;
  results.reserve(rows.size());
  // Only rows that can be sent are counted, matching the rows for which Progress is called.
  const int total = static_cast<int>(
      std::count_if(rows.begin(), rows.end(), [](const TChargeRow& r) { return r.Ok(); }));
  int current = 0;
  int connectionFailures = 0;
  const char* notSent = nullptr;  // why the rows left are not sent
  for (const TChargeRow& row : rows) {
    // A new result starts as Failed, so rows with problems and rows not sent need only their
    // message.
    TRowResult& result = results.emplace_back();
    result.Line = row.Line;
    if (!row.Ok()) {
      result.Message = row.Problem();
    } else if (notSent) {
      result.Message = notSent;
    } else {
      if (FHooks.Progress) FHooks.Progress(++current, total);
      try {
        SendRow(row, result);
        connectionFailures = 0;
      } catch (const TStopped&) {
        // SendRow may have filled part of the result before the stop; starting afresh drops it.
        result = TRowResult();
        result.Line = row.Line;
        result.Message = kNotSentStopped;
        notSent = kNotSentStopped;
      } catch (const EAsaasException& e) {
        // A Usage failure ends the whole run by exception, so no results are returned; RowDone has
        // already reported the earlier rows.
        if (e.Failure() == TAsaasFailure::Usage) throw;
        result.Status = TRowStatus::Failed;
        result.Message = e.what();
        if (e.Failure() == TAsaasFailure::Cancelled || FStop.stop_requested()) {
          notSent = kNotSentStopped;
        } else if (e.Failure() == TAsaasFailure::Transport &&
                   ++connectionFailures >= kMaxConnectionFailures) {
          notSent = kNotSentOffline;
        } else if (e.Failure() != TAsaasFailure::Transport) {
          connectionFailures = 0;
        }
      } catch (const std::exception& e) {
        result.Status = TRowStatus::Failed;
        result.Message = e.what();
      }
    }
    if (FHooks.RowDone) FHooks.RowDone(result);
  }
  return results;
}

}  // namespace QD::Billing
