#include "AsaasFrame.h"

#include <stdexcept>

#include "QDCloud.h"

namespace QD::detail {

namespace {

constexpr std::string_view kContentType = "application/json; charset=UTF-8";
constexpr std::string_view kEnvelopeMark = R"({"errors":)";

bool IsWrite(TOperation op) { return op == TOperation::Write; }
bool NullRuleOf(TOperation op) { return op == TOperation::Write || op == TOperation::Read; }

[[noreturn]] void RaiseEnvelope(const TReply& reply, TOperation op) {
  const TJson& errors = reply.Reader().Array("errors");
  const TJsonReader first(errors.at(0), reply.NullRule);
  const std::string code = first.Text("code");
  const std::string description = first.Text("description");
  if (IsWrite(op))
    throw EAsaasException("Error API Asaas | code: " + code + " | description: " + description);
  throw EAsaasException("Error API Asaas ->  code: " + code + ", description: " + description);
}

}  // namespace

TAsaasFrame::TAsaasFrame(TQDAsaas& client, TOperation operation)
    : FClient(client), FOperation(operation) {
  client.CheckApiKey();
  // A line break would end the header early and let the rest of the key
  // smuggle headers in; the key itself is never repeated in the message.
  if (client.ApiKey().find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
    throw EAsaasException("Error API Asaas | ApiKey contém quebra de linha ou caractere nulo");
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
  return ReadReply(text, FOperation);
}

std::optional<TReply> ReadReply(const std::string& text, TOperation operation) {
  if (text.empty()) return std::nullopt;

  TReply reply{TJson::parse(text), NullRuleOf(operation)};
  if (!reply.Json.is_object())
    throw EJsonConversion(std::string("The reply is not a JSON object but a JSON ") +
                          reply.Json.type_name());
  if (text.find(kEnvelopeMark) != std::string::npos) RaiseEnvelope(reply, operation);
  return reply;
}

}  // namespace QD::detail
