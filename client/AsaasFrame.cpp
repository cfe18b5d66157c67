#include "AsaasFrame.h"

#include <stdexcept>

#include "QDCloud.h"

namespace QD::detail {

namespace {

constexpr std::string_view kContentType = "application/json; charset=UTF-8";

bool IsWrite(TOperation op) { return op == TOperation::Write; }
bool NullRuleOf(TOperation op) { return op == TOperation::Write || op == TOperation::Read; }

// The operation's message form around a detail of the service's refusal.
std::string ServiceMessage(TOperation op, const std::string& detail) {
  return (IsWrite(op) ? "Error API Asaas | " : "Error API Asaas ->  ") + detail;
}

// The error envelope: a top-level "errors" array. A nested "errors", or one
// holding null, is an ordinary field.
bool IsEnvelope(const TJson& json) {
  const auto it = json.find("errors");
  return it != json.end() && it->is_array();
}

// Only the first error is reported, in the operation's form; its code and
// description are read under the operation's null rule.
[[noreturn]] void RaiseEnvelope(const TJson& json, TOperation op, int status) {
  const TJson& errors = json.at("errors");
  if (errors.empty())
    throw EAsaasException(ServiceMessage(op,
                                         "the service refused the request with an empty "
                                         "error list"),
                          TAsaasFailure::Service, TQDCloudFailure{}, status);
  std::string code, description;
  if (errors.front().is_object()) {
    const TJsonReader first(errors.front(), NullRuleOf(op));
    code = first.Text("code");
    description = first.Text("description");
  } else if (!errors.front().is_null()) {
    description = ValueAsText(errors.front(), "errors");
  }
  if (IsWrite(op))
    throw EAsaasException("Error API Asaas | code: " + code + " | description: " + description,
                          TAsaasFailure::Service, TQDCloudFailure{}, status);
  throw EAsaasException("Error API Asaas ->  code: " + code + ", description: " + description,
                        TAsaasFailure::Service, TQDCloudFailure{}, status);
}

}  // namespace

TAsaasFrame::TAsaasFrame(TQDAsaas& client, TOperation operation)
    : FClient(client), FOperation(operation) {
  client.CheckApiKey();
  // A line break would end the header early and let the rest of the key
  // smuggle headers in; the key itself is never repeated in the message.
  if (client.ApiKey().find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw EAsaasException("Error API Asaas | ApiKey contém quebra de linha ou caractere nulo",
                          TAsaasFailure::Usage);
}

std::optional<TReply> TAsaasFrame::Send(const std::string& path) { return Exchange(path, nullptr); }

std::optional<TReply> TAsaasFrame::Send(const std::string& path, const TJson& body) {
  return Exchange(path, &body);
}

std::optional<TReply> TAsaasFrame::Exchange(const std::string& path, const TJson* body) {
  TQDCloud& cloud = *FClient.FQDCloud;
  cloud.Headers().clear();
  cloud.SetContentType(std::string(kContentType));
  cloud.Headers().emplace_back("access_token", FClient.ApiKey());
  const std::string url = FClient.ApiRoot(FClient.Ambiente()) + path;

  std::string text;
  switch (FOperation) {
    case TOperation::Write:
      if (!body) throw std::logic_error("A write operation must send a body");
      text = cloud.Post(url, SerializeBody(*body), cloud.Headers());
      break;
    case TOperation::Read:
    case TOperation::ReadStrict:
      text = cloud.Get(url, nullptr, cloud.Headers());
      break;
    case TOperation::Delete:
      text = cloud.Delete(url, nullptr, cloud.Headers());
      break;
  }
  if (text.empty()) return std::nullopt;

  TReply reply{TJson::parse(text), NullRuleOf(FOperation)};
  if (!reply.Json.is_object())
    throw EJsonConversion(std::string("The reply is not a JSON object but a JSON ") +
                          reply.Json.type_name());
  if (IsEnvelope(reply.Json)) RaiseEnvelope(reply.Json, FOperation, 0);
  return reply;
}

std::string CutMessage(std::string_view text) {
  constexpr std::string_view kMark = "...";
  if (text.size() <= kMaxMessageBytes) return std::string(text);
  std::size_t cut = kMaxMessageBytes - kMark.size();
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return std::string(text.substr(0, cut)) + std::string(kMark);
}

void RethrowAsAsaas() {
  try {
    throw;
  } catch (const EAsaasException& e) {
    throw EAsaasException(CutMessage(e.what()), e.Failure(), e.TransportFailure(), e.HttpStatus());
  } catch (const std::exception& e) {
    throw EAsaasException(CutMessage(e.what()));
  } catch (...) {
    throw EAsaasException("Error API Asaas | unknown failure");
  }
}

}  // namespace QD::detail
