// Receiving the service's webhook deliveries safely: the token checked in
// constant time, the size bounded, the body read by the same rules as the
// REST replies; and remembering which events were already processed, since
// the service delivers at least once.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "QDAsaasFailure.h"
#include "QDAsaasWebhooks.h"

namespace QD {

// Why a delivery was refused.
enum class TWebhookRefusal {
  None,          // accepted
  NoTokenSet,    // the receiver was given an empty expected token
  MissingToken,  // no asaas-access-token header
  WrongToken,    // the header differs from the expected token (or is repeated)
  TooLarge,      // the body is over the size limit
  NotAnEvent,    // not a JSON object with an "event" name, or a value of the wrong type
};

// A delivery's outcome: Event when Accepted, else the refusal and its reason
// (a sentence that never quotes the tokens).
struct TWebhookReceipt {
  bool Accepted = false;                            // the delivery passed every check
  TWebhookRefusal Refusal = TWebhookRefusal::None;  // why not, when refused
  std::string Reason;                               // the refusal in a sentence (Portuguese)
  TWebhookEvent Event;                              // the event read, when accepted
};

// A delivery's headers as name and value pairs, in any letter case.
using TWebhookHeaders = std::vector<std::pair<std::string, std::string>>;

// The largest body ReceiveWebhook takes by default (a charge event is a few KiB).
inline constexpr std::size_t kMaxWebhookBodyBytes = 256 * 1024;

// Checks and reads one delivery. Header names are matched without regard to
// letter case; the asaas-access-token value is compared with expectedToken
// in time that does not depend on where they differ. Never throws for what
// the sender controls: every problem is a refusal.
TWebhookReceipt ReceiveWebhook(const TWebhookHeaders& headers, std::string_view body,
                               std::string_view expectedToken,
                               std::size_t maxBodyBytes = kMaxWebhookBodyBytes);

// Reads an event body without any token check (for a body already verified,
// or stored). Unknown fields are ignored; entity dates may be yyyy-MM-dd or
// dd/MM/yyyy. Refuses with TooLarge or NotAnEvent only.
TWebhookReceipt ReadWebhookEvent(std::string_view body,
                                 std::size_t maxBodyBytes = kMaxWebhookBodyBytes);

// Equal texts, compared in time that depends only on their lengths.
bool ConstantTimeEquals(std::string_view a, std::string_view b);

// The event ids a receiver has processed. Remember is an atomic
// check-and-insert, so two copies of one event arriving at once are not both
// processed. Implementations are safe to share between threads.
class TProcessedEvents {
 public:
  virtual ~TProcessedEvents() = default;
  // True when the id was new and is now remembered; false when it was known.
  virtual bool Remember(const std::string& eventId) = 0;
  // Lets a remembered id be processed again (its processing failed).
  virtual void Forget(const std::string& eventId) = 0;
  // Whether the id is remembered.
  virtual bool Contains(const std::string& eventId) const = 0;
};

// Kept in memory: forgotten when the process ends.
class TMemoryProcessedEvents : public TProcessedEvents {
 public:
  bool Remember(const std::string& eventId) override;
  void Forget(const std::string& eventId) override;
  bool Contains(const std::string& eventId) const override;

 private:
  mutable std::mutex FMutex;
  std::unordered_set<std::string> FIds;
};

// Kept in a file, one id a line, so a restarted receiver still knows them.
// The file is created when missing and appended to (and flushed) on every
// Remember. Raises EAsaasException (Other) when the file cannot be read or
// written, and (Usage) for an id with a line break or over 255 bytes.
class TFileProcessedEvents : public TProcessedEvents {
 public:
  // Reads the ids already in the file at path, creating it when missing.
  explicit TFileProcessedEvents(std::string path);
  bool Remember(const std::string& eventId) override;
  void Forget(const std::string& eventId) override;
  bool Contains(const std::string& eventId) const override;

 private:
  std::string FPath;
  TMemoryProcessedEvents FMemory;
  std::mutex FFileMutex;
};

// Runs process(event) unless the event's id was processed before; returns
// whether it ran. When process throws, the id is forgotten (a redelivery will
// run it again) and the exception passes through. An event without an id
// (older deliveries) cannot be recognised and always runs.
bool ProcessOnce(TProcessedEvents& processed, const TWebhookEvent& event,
                 const std::function<void(const TWebhookEvent&)>& process);

}  // namespace QD
