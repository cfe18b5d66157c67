#include "SandboxServer.h"

#include <httplib.h>

#include <stdexcept>

namespace QD::Sandbox {

namespace {

const char* kJson = "application/json;charset=UTF-8";

std::string StatusEnvelope(int status) {
  std::string code = "http_" + std::to_string(status);
  std::string description =
      "A requisição não pôde ser atendida (HTTP " + std::to_string(status) + ").";
  switch (status) {
    case 400:
      code = "invalid_request";
      description = "A requisição HTTP está malformada.";
      break;
    case 404:
      code = "not_found";
      description = "O endpoint solicitado não existe.";
      break;
    case 413:
      code = "payload_too_large";
      description = "O corpo da requisição passa do limite de " +
                    std::to_string(TSandboxServer::kMaxBodyBytes) + " bytes.";
      break;
    case 414:
      code = "uri_too_long";
      description = "O endereço da requisição é longo demais.";
      break;
  }
  TJson item = TJson::object();
  item["code"] = code;
  item["description"] = description;
  TJson envelope = TJson::object();
  envelope["errors"] = TJson::array({item});
  return envelope.dump();
}

}  // namespace

TSandboxServer::TSandboxServer(TSandboxService& service, const TTlsFiles& tls)
    : FService(service),
      FServer(std::make_unique<httplib::SSLServer>(tls.CertFile.c_str(), tls.KeyFile.c_str())) {
  if (!FServer->is_valid()) {
    throw std::runtime_error("the server certificate or key in " + tls.CertFile +
                             " cannot be used");
  }
  FServer->set_payload_max_length(kMaxBodyBytes);

  auto handler = [this](const httplib::Request& req, httplib::Response& res) {
    try {
      if (req.method == "GET") {
        if (auto page = FService.PayerPage(req.path)) {
          res.set_content(*page, "text/html;charset=UTF-8");
          return;
        }
      }
      TApiRequest request;
      request.Method = req.method;
      request.Path = req.path;
      for (const auto& [key, value] : req.params) request.Query.emplace_back(key, value);
      if (req.has_header("access_token"))
        request.AccessToken = req.get_header_value("access_token");
      request.Body = req.body;
      const std::string length = req.get_header_value("Content-Length");
      request.HasBody = (!length.empty() && length != "0") || req.has_header("Transfer-Encoding");
      const TApiResponse response = FService.Handle(request);
      res.status = response.Status;
      res.set_content(response.Body, kJson);
      // A GET body is never read, so the connection cannot carry another request.
      if (req.method == "GET" && request.HasBody) res.set_header("Connection", "close");
    } catch (const std::exception& error) {
      res.status = 500;
      TJson item = {{"code", "internal_error"},
                    {"description", std::string("Erro interno do sandbox: ") + error.what()}};
      res.set_content(TJson{{"errors", TJson::array({item})}}.dump(), kJson);
    }
  };
  FServer->Get(".*", handler);
  FServer->Post(".*", handler);
  FServer->Put(".*", handler);
  FServer->Delete(".*", handler);
  FServer->Patch(".*", handler);
  // Statuses the library answers on its own (413, 414, unknown verbs) get the envelope too.
  httplib::Server::HandlerWithResponse onError = [](const httplib::Request&,
                                                    httplib::Response& res) {
    if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
    res.set_content(StatusEnvelope(res.status), kJson);
    if (res.status == 413) res.set_header("Connection", "close");
    return httplib::Server::HandlerResponse::Handled;
  };
  FServer->set_error_handler(onError);
  FServer->set_logger([this](const httplib::Request& req, const httplib::Response& res) {
    if (FLogger) FLogger(req.method + " " + req.path + " " + std::to_string(res.status));
  });
}

TSandboxServer::~TSandboxServer() = default;

void TSandboxServer::SetLogger(std::function<void(const std::string&)> logger) {
  FLogger = std::move(logger);
}

int TSandboxServer::Bind(int port) {
  const int bound = port == 0 ? FServer->bind_to_any_port("127.0.0.1")
                              : (FServer->bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) {
    throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  }
  return bound;
}

bool TSandboxServer::Run() { return FServer->listen_after_bind(); }

void TSandboxServer::Stop() { FServer->stop(); }

}  // namespace QD::Sandbox
