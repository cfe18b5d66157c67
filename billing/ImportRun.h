// Sends the checked rows of a spreadsheet as charges, so that no crash,
// cancel, time-out or second run ever creates one twice: each charge is
// looked up by its external reference before it is created, and a write
// that fails on the way is looked up again before it is called failed.
#pragma once

#include <functional>
#include <map>
#include <stop_token>
#include <string>
#include <vector>

#include "ImportRows.h"
#include "QDAsaas.h"

namespace QD::Billing {

enum class TRowStatus {
  Created,          // "criada"
  AlreadyImported,  // "já importada": a charge with its reference was there
  WouldCreate,      // "será criada": a dry run found none
  Failed,           // "erro": a problem in the row, a refusal, or not sent
};

// The status as the report writes it.
std::string_view StatusText(TRowStatus status);

struct TRowResult {
  int Line = 0;
  TRowStatus Status = TRowStatus::Failed;
  std::string ChargeId;
  std::string InvoiceUrl;
  std::string Message;
};

enum class TWaitReason {
  QuotaLow,  // RateLimit-Remaining is low: requests are spread over the rest of the window
  Refused,   // the service answered 429: the request is repeated after the wait
};

// Called on the thread that runs the import.
struct TRunHooks {
  // The current-th of total rows to send is about to be sent.
  std::function<void(int current, int total)> Progress;
  // One row's result, in the rows' order (rows with problems included).
  std::function<void(const TRowResult&)> RowDone;
  // The run is about to wait that long before its next request.
  std::function<void(int seconds, TWaitReason reason)> Waiting;
};

struct TRunOptions {
  // Check the rows and look their references and customers up; send no write.
  bool DryRun = false;
};

struct TRunCounts {
  int Created = 0, AlreadyImported = 0, WouldCreate = 0, Failed = 0;
};
TRunCounts CountResults(const std::vector<TRowResult>& results);

class TImportRun {
 public:
  // `asaas` is ready to send (environment, key); `stop` ends the run between
  // two requests or during a wait (also call asaas.Cancel() to end the
  // request in flight).
  TImportRun(TQDAsaas& asaas, TRunOptions options = {}, TRunHooks hooks = {},
             std::stop_token stop = {});

  // One result per row, in the rows' order. Rows with problems are not sent.
  // A customer not found by CPF/CNPJ is registered with the row's name and
  // e-mail. After a stop, or after kMaxConnectionFailures rows in a row
  // failed to reach the service, the rows left are reported as not sent.
  // Raises EAsaasException only when nothing can be sent (no API key).
  std::vector<TRowResult> Run(const std::vector<TChargeRow>& rows);

  static constexpr int kMaxConnectionFailures = 3;

 private:
  struct TStopped {};

  template <class F>
  auto Call(F&& request) -> decltype(request());
  void Pace();
  void Wait(int seconds, TWaitReason reason);

  void SendRow(const TChargeRow& row, TRowResult& result);
  // The live charge holding `reference`, if any.
  bool FindCharge(const std::string& reference, TRowResult& result);
  // The customer's Id, registering one when the service has none; empty in
  // a dry run for a customer that would be registered.
  std::string CustomerOf(const TChargeRow& row, TRowResult& result);

  TQDAsaas& FAsaas;
  TRunOptions FOptions;
  TRunHooks FHooks;
  std::stop_token FStop;
  std::map<std::string, std::string> FCustomers;  // CPF/CNPJ digits -> customer Id
  bool FSkipPacing = false;                       // the last limits are older than a wait
};

}  // namespace QD::Billing
