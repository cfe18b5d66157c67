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
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "AsaasJson.h"
#include "AsaasPage.h"
#include "AsaasUrl.h"
#include "QDAsaas.h"

namespace QD::detail {

// What kind of request an operation makes. It fixes the verb, the error
// message form and whether nulls in the reply read as empty values.
enum class TOperation {
  Write,       // POST with a body; "Error API Asaas | code: ..." form; null rule on
  Update,      // PUT with a body; otherwise as Write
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
  // informada!" for an empty key, and refuses a key holding CR, LF or NUL and
  // an environment root that IsSafeApiRoot refuses, all as Usage. Nothing is
  // sent when it raises.
  TAsaasFrame(TQDAsaas& client, TOperation operation);

  // Resets the header list to the one access_token entry, sets the JSON
  // content type and sends to the environment's API root followed by path
  // (already encoded: see PathSegment, QueryValue, QueryText). The body is
  // sent, indented, by Write and Update operations only. Returns nothing for an empty
  // reply; raises for a reply that is not a JSON object and, with the
  // operation's message form, for the error envelope. Every failure is a
  // plain exception here: run it inside CatchAll.
  std::optional<TReply> Send(const std::string& path);
  std::optional<TReply> Send(const std::string& path, const TJson& body);
  // A GET whose 2xx reply is a file (a PDF): its bytes as received. A reply
  // outside 2xx, or a JSON object, raises as Send does.
  std::string SendForBytes(const std::string& path);

 private:
  std::optional<TReply> Exchange(const std::string& path, const TJson* body);
  // Sends as Exchange does; the reply's bytes and status, not yet judged.
  std::string Raw(const std::string& path, const TJson* body, bool bytes);
  std::string Transfer(TQDCloud& cloud, const std::string& url, const TJson* body);

  TQDAsaas& FClient;
  TOperation FOperation;
};

// Refusals made before anything is sent, all of kind Usage.
[[noreturn]] void RefuseUsage(const std::string& message);
// Raises "Error API Asaas | Id não informado!" for an empty or blank id: the
// address would lose its last segment and reach another resource ("customers/"
// creates, "payments/" lists).
void RequireId(std::string_view id);
// True for an https root, and for an http root on a loopback host
// (127.0.0.0/8, ::1, localhost): only there may the key travel in clear text.
bool IsSafeApiRoot(std::string_view root);

// The reply text of an operation read as Send reads it, with the reply's
// HTTP status: nothing for an empty body with a 2xx status, the parsed object
// for any other 2xx without the error envelope. Raises EAsaasException for a
// status outside 2xx (the envelope's message when the body holds one, else
// "HTTP <status>"; a 429 says when to try again, after retryWait seconds
// when known) and for the envelope; a body that is not a JSON object raises
// the parser's or EJsonConversion's message. Sends nothing.
std::optional<TReply> ReadReply(const std::string& text, TOperation operation, int status = 200,
                                std::optional<std::int64_t> retryWait = std::nullopt);

// A cancelled write, delete or update: the first line is the cancel's own
// message, the second says the service may already have acted on it.
inline constexpr std::string_view kCancelledWriteMessage =
    "Operação cancelada\nO Asaas pode ter concluído a operação antes do cancelamento: "
    "confira antes de repetir.";

// The longest exception message an operation raises, in bytes.
constexpr std::size_t kMaxMessageBytes = 512;

// text cut to at most maxBytes on a character boundary, "..." marking the cut.
std::string CutMessage(std::string_view text, std::size_t maxBytes = kMaxMessageBytes);

// Raises the exception in flight as EAsaasException: one already of that
// class keeps its kind, a transport failure becomes Transport (Cancelled,
// "Operação cancelada", for a cancel), anything else Other; the message is
// cut by CutMessage. Call only inside a catch block.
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
