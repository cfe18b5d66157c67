// A scripted HTTPS/1.1 server on loopback for wire tests.
//
// Each instance listens on 127.0.0.1 on an ephemeral port with a throwaway
// test CA made at construction (CaFile() names its PEM file, which a client
// passes to SetCaFile to trust the server). The certificate names
// "localhost" and "127.0.0.1".
//
// It records every request exactly as received and answers from a script:
//
//   QD::Test::TScriptedServer server;
//   server.Enqueue({.Status = 400, .Body = R"({"errors":[]})"});
//   cloud.SetCaFile(server.CaFile());
//   cloud.Get(server.Url("/v3/customers?cpfCnpj=1"), nullptr, headers);
//   server.Requests()[0].Header("access_token");
//
// Replies come from the handler when one is set, otherwise from the queue in
// order; with neither, the server answers 500 "no scripted reply". A reply can
// misbehave on demand (see TBehaviour), and the whole server can present a
// bad certificate or old TLS versions (see TTlsMode). Connections are kept
// alive, several requests may travel on one, and each connection has its own
// thread. The destructor stops everything promptly, also while a client is
// connected or a reply is being held back.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace QD::Test {

using THeaderFields = std::vector<std::pair<std::string, std::string>>;

// One request as it arrived on the wire.
struct TRecordedRequest {
  std::string Method;
  std::string Target;     // path with query, raw
  THeaderFields Headers;  // in order, names in their original case, values trimmed
  std::string Body;       // raw bytes (Content-Length framed)

  // First value of the header (name compared without regard to case); "" if absent.
  std::string Header(std::string_view name) const;
  // How many times the header occurs.
  std::size_t CountHeader(std::string_view name) const;
  bool HasHeader(std::string_view name) const { return CountHeader(name) > 0; }
};

enum class TBehaviour {
  Normal,        // send the reply
  NeverAnswer,   // read the request, then hold the connection open without answering
  CloseMidBody,  // send the headers (full Content-Length) and half the body, then close
  CloseMidHead,  // send the status line and part of the header fields, then close
  Trickle,       // send the whole reply in chunks of TrickleChunk bytes, TrickleInterval apart
};

struct TCannedReply {
  int Status = 200;
  // Sent in order. Content-Length is added when absent.
  THeaderFields Headers{};
  std::string Body{};
  TBehaviour Behaviour = TBehaviour::Normal;
  std::size_t TrickleChunk = 4;
  std::chrono::milliseconds TrickleInterval{50};
  bool CloseAfter = false;  // close the connection after this reply
};

enum class TTlsMode {
  Normal,      // certificate from CaFile()'s CA, TLS 1.2 and 1.3
  Tls12Only,   // as Normal, but only TLS 1.2
  OldTlsOnly,  // only TLS 1.0 and 1.1 (security level 0, so the server really offers them)
  UnknownCa,   // certificate issued by another CA than CaFile()'s
  WrongHost,   // certificate from CaFile()'s CA for another host name only
};

class TScriptedServer {
 public:
  using THandler = std::function<TCannedReply(const TRecordedRequest&)>;

  explicit TScriptedServer(TTlsMode mode = TTlsMode::Normal);
  ~TScriptedServer();
  TScriptedServer(const TScriptedServer&) = delete;
  TScriptedServer& operator=(const TScriptedServer&) = delete;

  // Every later request is answered by the handler (called on a server thread).
  void SetHandler(THandler handler);
  // Adds a reply to the queue used when no handler is set.
  void Enqueue(TCannedReply reply);

  int Port() const;
  // "https://127.0.0.1:<port>" followed by pathAndQuery.
  std::string Url(std::string_view pathAndQuery = "/") const;
  // PEM file of the CA that issued the server certificate (except UnknownCa).
  const std::string& CaFile() const;

  // Copies of what has been recorded so far; a request is recorded before it is answered.
  std::vector<TRecordedRequest> Requests() const;
  int ConnectionCount() const;       // TCP connections accepted
  int HandshakeCount() const;        // TLS handshakes completed
  int FailedHandshakeCount() const;  // TLS handshakes refused or broken

 private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

}  // namespace QD::Test
