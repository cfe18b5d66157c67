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
  // operation's message form, for the error envelope. Every failure is a
  // plain exception here: run it inside CatchAll.
  std::optional<TReply> Send(const std::string& path);
  std::optional<TReply> Send(const std::string& path, const TJson& body);

 private:
  std::optional<TReply> Exchange(const std::string& path, const TJson* body);

  TQDAsaas& FClient;
  TOperation FOperation;
};

// The reply text of an operation read as Send reads it: nothing for an empty
// text, the object otherwise; raises as Send does.
std::optional<TReply> ReadReply(const std::string& text, TOperation operation);

// The catch-all: runs the body of an operation and turns any failure into
// EAsaasException carrying the caught message unchanged.
template <class F>
auto CatchAll(F&& body) -> decltype(body()) {
  try {
    return std::forward<F>(body)();
  } catch (const std::exception& e) {
    throw EAsaasException(e.what());
  } catch (...) {
    throw EAsaasException("Error API Asaas | unknown failure");
  }
}

}  // namespace QD::detail
