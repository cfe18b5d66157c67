// The request frame every TQDAsaas operation runs in. Internal to the client
// library; operations use it so:
//
//   TCustomer TQDAsaas::GetCustomer(const std::string& Id) {
//     detail::TAsaasFrame frame(*this, detail::TOperation::Read);  // key check
//     return detail::CatchAll([&] {
//       TCustomer customer;
//       if (auto reply = frame.Send("customers/" + detail::PathSegment(Id)))
//         ReadCustomer(reply->Reader(), customer);
//       return customer;
//     });
//   }
#pragma once

#include <cstddef>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AsaasJson.h"
#include "AsaasUrl.h"
#include "QDAsaas.h"

namespace QD::detail {

// What kind of request an operation makes. It fixes the verb, the error
// message form and whether nulls in the reply read as empty values.
enum class TOperation {
  Write,       // POST with a body; "Error API Asaas | code: ..." form; null rule on
  Read,        // GET; "Error API Asaas ->  code: ..." form; null rule on
  ReadStrict,  // GET of a single value; arrow form; null rule off
  Delete,      // DELETE; arrow form; null rule off
};

// A reply that was not empty: a JSON object without the error envelope.
struct TReply {
  TJson Json;
  bool NullRule = false;
  TJsonReader Reader() const { return TJsonReader(Json, NullRule); }
};

class TAsaasFrame {
 public:
  // The API-key check: raises EAsaasException "Error API Asaas | ApiKey não
  // informada!" for an empty key, and refuses a key holding CR, LF or NUL.
  // Nothing is sent when it raises.
  TAsaasFrame(TQDAsaas& client, TOperation operation);

  // Resets the header list to the one access_token entry, sets the JSON
  // content type and sends to the environment's API root followed by path
  // (already encoded: see PathSegment, QueryValue, QueryText). The body is
  // sent, indented, by Write operations only. Returns nothing for an empty
  // reply; raises for a reply that is not a JSON object and, with the
  // operation's message form, for the error envelope (an object whose
  // top-level "errors" is an array). Run it inside CatchAll.
  std::optional<TReply> Send(const std::string& path);
  std::optional<TReply> Send(const std::string& path, const TJson& body);

 private:
  std::optional<TReply> Exchange(const std::string& path, const TJson* body);

  TQDAsaas& FClient;
  TOperation FOperation;
};

// The longest exception message an operation raises, in bytes.
constexpr std::size_t kMaxMessageBytes = 512;

// text cut to at most kMaxMessageBytes on a character boundary, "..." marking the cut.
std::string CutMessage(std::string_view text);

// Raises the exception in flight as EAsaasException: one already of that
// class keeps its kind, anything else becomes TAsaasFailure::Other; the
// message is cut by CutMessage. Call only inside a catch block.
[[noreturn]] void RethrowAsAsaas();

// The catch-all: runs the body of an operation and turns any failure into
// EAsaasException carrying the caught message (cut to a readable length).
template <class F>
auto CatchAll(F&& body) -> decltype(body()) {
  try {
    return std::forward<F>(body)();
  } catch (...) {
    RethrowAsAsaas();
  }
}

}  // namespace QD::detail
