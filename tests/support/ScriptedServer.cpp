/*
 * Runs a scripted TLS server on OpenSSL. Construction makes the certificates, the TLS context, the
 * CA file and the listening socket in that order, then starts the accept thread. That thread gives
 * each connection its own thread, which reads a request, records it, picks a reply and sends it,
 * until one side ends the exchange. One mutex guards the script, the recordings, the connection
 * list and the stop flag, while the counters are atomic. Destruction ends the accept thread first,
 * then shuts down open sockets so that the connection threads return and can be joined.
 */
#include "ScriptedServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace QD::Test {

namespace {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The size check comes first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The result is a view into the caller's text and is valid only as long as that text.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

[[noreturn]] void FailSetup(const std::string& what) {
  char text[256] = "";
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  throw std::runtime_error("scripted server: " + what + (text[0] ? std::string(": ") + text : ""));
}

struct TKeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct TCertFree {
  void operator()(X509* c) const { X509_free(c); }
};
struct TCtxFree {
  void operator()(SSL_CTX* c) const { SSL_CTX_free(c); }
};
using TKey = std::unique_ptr<EVP_PKEY, TKeyFree>;
using TCert = std::unique_ptr<X509, TCertFree>;
using TCtx = std::unique_ptr<SSL_CTX, TCtxFree>;

TKey NewKey() {
  TKey key(EVP_EC_gen("P-256"));
  if (!key) FailSetup("key generation failed");
  return key;
}

// X509_add_ext stores a copy, so ext is freed here whether or not adding it worked.
void AddExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
  if (!ext) FailSetup(std::string("bad certificate extension ") + value);
  int ok = X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
  if (!ok) FailSetup("cannot add certificate extension");
}

// A CA certificate when issuer is null (self-signed), else a server
// certificate for the given subjectAltName issued by issuer.
TCert NewCert(const char* commonName, EVP_PKEY* key, X509* issuer, EVP_PKEY* issuerKey,
              const char* altNames) {
  TCert cert(X509_new());
  if (!cert) FailSetup("X509_new failed");
  unsigned char serial[8];
  if (RAND_bytes(serial, sizeof serial) != 1) FailSetup("RAND_bytes failed");
  // Clearing the top bit keeps the DER form of the number free of an extra leading zero byte: a
  // first byte of 0xE3 becomes 0x63.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  bool serialOk = bn && BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  if (!serialOk) FailSetup("cannot set the serial number");

  // The version field counts from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert.get(), 2);
  // Validity starts an hour in the past, so a slightly slow clock does not find the certificate
  // not yet valid.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7 * 24 * 3600);
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("QD wire tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);

  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer ? issuer : cert.get(), cert.get(), nullptr, nullptr, 0);
  // "hash" is computed from the public key, so the key must be set by now. The issuer needs this
  // identifier too: "keyid:always" below copies it and fails without it.
  AddExtension(cert.get(), &ctx, NID_subject_key_identifier, "hash");
  if (!issuer) {
    AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    AddExtension(cert.get(), &ctx, NID_authority_key_identifier, "keyid:always");
    AddExtension(cert.get(), &ctx, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), &ctx, NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), &ctx, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), &ctx, NID_subject_alt_name, altNames);
  }
  // Signing comes last because the signature covers all the fields and extensions set above.
  if (!X509_sign(cert.get(), issuer ? issuerKey : key, EVP_sha256()))
    FailSetup("cannot sign the certificate");
  return cert;
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 404:
      return "Not Found";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    default:
      // Any other status still goes out with its number; only the phrase is generic.
      return "Status";
  }
}

bool WriteAll(SSL* ssl, std::string_view data) {
  while (!data.empty()) {
    // The 1 MiB cap keeps the length within int, and the loop sends the rest.
    int n = SSL_write(ssl, data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 20)));
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

std::string TRecordedRequest::Header(std::string_view name) const {
  for (const auto& [n, v] : Headers)
    if (EqualsNoCase(n, name)) return v;
  return {};
}

std::size_t TRecordedRequest::CountHeader(std::string_view name) const {
  return static_cast<std::size_t>(std::count_if(
      Headers.begin(), Headers.end(), [&](const auto& h) { return EqualsNoCase(h.first, name); }));
}

// The members from TLS context to Port are set before the accept thread starts and do not change
// while threads run, so they are read without the lock.
struct TScriptedServer::TImpl {
  struct TConnection {
    int Fd = -1;  // -1 once closed; guarded by Mutex
    std::thread Thread;
  };

  TTlsMode Mode;
  TKey CaKey, OtherCaKey, ServerKey;
  TCert CaCert, OtherCaCert, ServerCert;
  TCtx Ctx;
  std::string Dir;
  std::string CaPath;
  int ListenFd = -1;
  int WakePipe[2] = {-1, -1};
  int Port = 0;
  std::thread AcceptThread;

  mutable std::mutex Mutex;
  std::condition_variable StopSignal;
  bool Stopping = false;
  THandler Handler;
  std::deque<TCannedReply> Queue;
  std::vector<TRecordedRequest> Recorded;
  // A list, because each connection thread keeps a reference to its entry, which must stay put as
  // others are added. Entries remain after their socket closes, until the destructor joins their
  // threads.
  std::list<TConnection> Connections;
  std::atomic<int> Accepted{0}, Handshakes{0}, FailedHandshakes{0};

  explicit TImpl(TTlsMode mode) : Mode(mode) {
    try {
      MakeCertificates();
      MakeContext();
      WriteCaFile();
      Listen();
    } catch (...) {
      // The destructor does not run when a constructor throws, so whatever was already made is
      // released here.
      Cleanup();
      throw;
    }
    AcceptThread = std::thread([this] { AcceptLoop(); });
  }

  ~TImpl() {
    {
      std::lock_guard lock(Mutex);
      // Set under the lock so that WaitOrStop() cannot miss the notification between testing the
      // flag and going to sleep.
      Stopping = true;
    }
    StopSignal.notify_all();
    // The accept thread sleeps in poll without a timeout; this byte wakes it.
    char wake = 'x';
    if (write(WakePipe[1], &wake, 1) != 1) std::perror("scripted server: wake-up write");
    // Joined without holding Mutex, which the accept thread may need to finish adding a
    // connection.
    AcceptThread.join();
    {
      std::lock_guard lock(Mutex);
      // Shutting the sockets down makes blocked reads and writes return. Only the connection's own
      // thread closes its descriptor.
      for (TConnection& c : Connections)
        if (c.Fd >= 0) shutdown(c.Fd, SHUT_RDWR);
    }
    // The list no longer grows: the accept thread has ended.
    for (TConnection& c : Connections) c.Thread.join();
    Cleanup();
  }

  // Also runs on a half-built object: the initial -1 and empty values show what was never made.
  // The file goes before the directory, since rmdir needs it empty.
  void Cleanup() {
    if (ListenFd >= 0) close(ListenFd);
    for (int fd : WakePipe)
      if (fd >= 0) close(fd);
    if (!CaPath.empty()) std::remove(CaPath.c_str());
    if (!Dir.empty()) rmdir(Dir.c_str());
  }

  void MakeCertificates() {
    CaKey = NewKey();
    CaCert = NewCert("QD wire test CA", CaKey.get(), nullptr, nullptr, nullptr);
    ServerKey = NewKey();
    const char* names =
        Mode == TTlsMode::WrongHost ? "DNS:other-host.invalid" : "DNS:localhost,IP:127.0.0.1";
    // CaFile() still holds CaCert here, so a client that trusts only that file finds no issuer for
    // the server's certificate.
    if (Mode == TTlsMode::UnknownCa) {
      OtherCaKey = NewKey();
      OtherCaCert = NewCert("QD unknown CA", OtherCaKey.get(), nullptr, nullptr, nullptr);
      ServerCert =
          NewCert("localhost", ServerKey.get(), OtherCaCert.get(), OtherCaKey.get(), names);
    } else {
      ServerCert = NewCert("localhost", ServerKey.get(), CaCert.get(), CaKey.get(), names);
    }
  }

  void MakeContext() {
    Ctx.reset(SSL_CTX_new(TLS_server_method()));
    if (!Ctx) FailSetup("SSL_CTX_new failed");
    if (SSL_CTX_use_certificate(Ctx.get(), ServerCert.get()) != 1 ||
        SSL_CTX_use_PrivateKey(Ctx.get(), ServerKey.get()) != 1)
      FailSetup("cannot load the server certificate");
    // A maximum of 0 means the highest version the library supports.
    int minVersion = TLS1_2_VERSION, maxVersion = 0;
    if (Mode == TTlsMode::Tls12Only) maxVersion = TLS1_2_VERSION;
    if (Mode == TTlsMode::OldTlsOnly) {
      // The client, not the server's own policy, must be the one that refuses.
      SSL_CTX_set_security_level(Ctx.get(), 0);
      if (SSL_CTX_set_cipher_list(Ctx.get(), "DEFAULT:@SECLEVEL=0") != 1)
        FailSetup("cannot set the cipher list");
      minVersion = TLS1_VERSION;
      maxVersion = TLS1_1_VERSION;
    }
    if (SSL_CTX_set_min_proto_version(Ctx.get(), minVersion) != 1 ||
        SSL_CTX_set_max_proto_version(Ctx.get(), maxVersion) != 1)
      FailSetup("cannot set the protocol versions");
    // SSL_read then goes on by itself after handshake records instead of asking for a retry, which
    // ReadMore() would take for the end of the stream.
    SSL_CTX_set_mode(Ctx.get(), SSL_MODE_AUTO_RETRY);
  }

  void WriteCaFile() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/qd-scripted-XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("scripted server: mkdtemp failed");
    Dir = pattern;
    std::string path = Dir + "/ca.pem";
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f) throw std::runtime_error("scripted server: cannot create " + path);
    // Noted before writing, so that Cleanup() removes the file even when the write fails.
    CaPath = path;
    bool ok = PEM_write_X509(f, CaCert.get()) == 1;
    // fclose runs even after a failed write, and its own result counts because buffered data may
    // only reach the disk there.
    ok = std::fclose(f) == 0 && ok;
    if (!ok) FailSetup("cannot write " + path);
  }

  void Listen() {
    if (pipe2(WakePipe, O_CLOEXEC) != 0) throw std::runtime_error("scripted server: pipe failed");
    ListenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ListenFd < 0) throw std::runtime_error("scripted server: socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 asks for a free port; getsockname below reads back which one was given.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (bind(ListenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(ListenFd, 16) != 0 ||
        getsockname(ListenFd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("scripted server: cannot listen on loopback");
    Port = ntohs(addr.sin_port);
  }

  static void BlockSigpipe() {
    // A client that hangs up must not kill the test process.
    sigset_t set;
    // The mask applies to the calling thread only, so each server thread sets it for itself. A
    // write to a closed connection then fails with an error, which WriteAll() reports as false.
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
  }

  void AcceptLoop() {
    BlockSigpipe();
    for (;;) {
      pollfd fds[2] = {{ListenFd, POLLIN, 0}, {WakePipe[0], POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        std::perror("scripted server: poll");
        return;
      }
      // Checked before the listener, so a stop wins over a connection that arrives at the same
      // moment.
      if (fds[1].revents) return;
      int fd = accept4(ListenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ++Accepted;
      // Held until the entry is complete; the new thread waits for this lock before it reads Fd.
      std::lock_guard lock(Mutex);
      TConnection& c = Connections.emplace_back();
      c.Fd = fd;
      c.Thread = std::thread([this, &c] { Serve(c); });
    }
  }

  bool IsStopping() {
    std::lock_guard lock(Mutex);
    return Stopping;
  }

  // Sleeps, unless the server is being stopped; true when it is.
  bool WaitOrStop(std::chrono::milliseconds delay) {
    std::unique_lock lock(Mutex);
    // Returns the value of the predicate, so a plain timeout gives false.
    return StopSignal.wait_for(lock, delay, [this] { return Stopping; });
  }

  void Serve(TConnection& c) {
    BlockSigpipe();
    int fd;
    {
      std::lock_guard lock(Mutex);
      fd = c.Fd;
    }
    SSL* ssl = SSL_new(Ctx.get());
    if (ssl && SSL_set_fd(ssl, fd) == 1 && SSL_accept(ssl) == 1) {
      ++Handshakes;
      // Bytes received beyond one request stay here for the next one on the same connection.
      std::string pending;
      TRecordedRequest request;
      while (!IsStopping() && ReadRequest(ssl, pending, request)) {
        {
          // The lock covers only the recording, because Answer() may block for a long time.
          std::lock_guard lock(Mutex);
          Recorded.push_back(request);
        }
        if (!Answer(ssl, request, NextReply(request))) break;
      }
      SSL_shutdown(ssl);
    } else {
      ++FailedHandshakes;
      ERR_clear_error();
    }
    SSL_free(ssl);
    // Closing and marking happen under one lock, so the destructor never shuts down a descriptor
    // number that has since been reused.
    std::lock_guard lock(Mutex);
    close(c.Fd);
    c.Fd = -1;
  }

  // Reads one request (head and Content-Length body); false on end of stream.
  bool ReadRequest(SSL* ssl, std::string& pending, TRecordedRequest& out) {
    size_t headEnd;
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos)
      if (!ReadMore(ssl, pending)) return false;

    // The caller passes the same object for each request, so old headers must go.
    out = {};
    std::string_view head(pending.data(), headEnd);
    size_t lineEnd = head.find("\r\n");
    std::string_view requestLine = head.substr(0, lineEnd);
    // The target lies between the first and the last space. In "GET /v3/x HTTP/1.1" they are at 3
    // and 9, which gives the 5 characters "/v3/x". With a single space both positions are equal
    // and the request is rejected.
    size_t sp1 = requestLine.find(' ');
    size_t sp2 = requestLine.rfind(' ');
    if (sp1 == std::string_view::npos || sp2 <= sp1) return false;
    out.Method = requestLine.substr(0, sp1);
    out.Target = requestLine.substr(sp1 + 1, sp2 - sp1 - 1);
    // Each pass drops the previous line with its CRLF. The head was cut before the blank line, so
    // its last field has no CRLF, and finding none ends the loop.
    while (lineEnd != std::string_view::npos) {
      head.remove_prefix(lineEnd + 2);
      lineEnd = head.find("\r\n");
      std::string_view line = head.substr(0, lineEnd);
      size_t colon = line.find(':');
      if (colon == std::string_view::npos) return false;
      out.Headers.emplace_back(line.substr(0, colon), Trim(line.substr(colon + 1)));
    }
    // The views above point into pending, so it may only be changed once they have been copied.
    // The 4 is the length of the blank-line marker.
    pending.erase(0, headEnd + 4);

    size_t length = 0;
    std::string contentLength = out.Header("Content-Length");
    if (!contentLength.empty()) {
      const char* end = contentLength.data() + contentLength.size();
      // The number must fill the whole value: "12x" stops at the x and ends the connection.
      if (std::from_chars(contentLength.data(), end, length).ptr != end) return false;
    }
    while (pending.size() < length)
      if (!ReadMore(ssl, pending)) return false;
    // Takes exactly the announced length: with 5 announced and "helloGET" pending, the body is
    // "hello" and "GET" stays for the next request.
    out.Body = pending.substr(0, length);
    pending.erase(0, length);
    return true;
  }

  static bool ReadMore(SSL* ssl, std::string& pending) {
    char buffer[16384];
    int n = SSL_read(ssl, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
    return true;
  }

  TCannedReply NextReply(const TRecordedRequest& request) {
    // Comes before the script, so no queued reply is used up. The connection must close because
    // the unread chunks would otherwise be parsed as the next request.
    if (request.HasHeader("Transfer-Encoding"))
      return {.Status = 501, .Body = "chunked requests are not supported", .CloseAfter = true};
    THandler handler;
    {
      std::lock_guard lock(Mutex);
      // Queued replies stay untouched while a handler is set.
      if (!Handler && !Queue.empty()) {
        TCannedReply reply = std::move(Queue.front());
        Queue.pop_front();
        return reply;
      }
      // Copied under the lock but called outside it, so a handler may itself call Enqueue() or
      // Requests() without a deadlock.
      handler = Handler;
    }
    if (handler) {
      try {
        return handler(request);
      } catch (const std::exception& e) {
        // An exception leaving the connection thread would end the whole test process, so it
        // becomes a reply the test can see.
        return {.Status = 500, .Body = std::string("scripted handler failed: ") + e.what()};
      }
    }
    return {.Status = 500, .Body = "no scripted reply"};
  }

  // Sends the reply as scripted; false when the connection is to be closed.
  bool Answer(SSL* ssl, const TRecordedRequest& request, const TCannedReply& reply) {
    bool close = reply.CloseAfter || EqualsNoCase(request.Header("Connection"), "close");
    std::string head =
        "HTTP/1.1 " + std::to_string(reply.Status) + " " + ReasonPhrase(reply.Status) + "\r\n";
    bool hasLength = false;
    for (const auto& [name, value] : reply.Headers) {
      head += name + ": " + value + "\r\n";
      // A scripted Content-Length is sent unchanged, so a test can announce a length that differs
      // from the body.
      hasLength = hasLength || EqualsNoCase(name, "Content-Length");
    }
    if (!hasLength) head += "Content-Length: " + std::to_string(reply.Body.size()) + "\r\n";
    if (reply.CloseAfter) head += "Connection: close\r\n";
    head += "\r\n";

    switch (reply.Behaviour) {
      case TBehaviour::Normal:
        return WriteAll(ssl, head + reply.Body) && !close;
      case TBehaviour::NeverAnswer: {
        // Reading on and discarding the data lets the thread notice when the client hangs up or
        // the destructor shuts the socket down.
        std::string ignored;
        while (!IsStopping() && ReadMore(ssl, ignored)) ignored.clear();
        return false;
      }
      case TBehaviour::CloseMidBody:
        // The header still announces the full length: a 5-byte body sends 2 bytes after
        // "Content-Length: 5".
        WriteAll(ssl, head + reply.Body.substr(0, reply.Body.size() / 2));
        return false;
      case TBehaviour::CloseMidHead:
        // Keeps the status line with its CRLF, then breaks off inside a field name.
        WriteAll(ssl, head.substr(0, head.find("\r\n") + 2) + "Content-Ty");
        return false;
      case TBehaviour::Trickle: {
        std::string all = head + reply.Body;
        // At least 1, since a chunk of 0 would never advance the loop.
        size_t chunk = std::max<size_t>(reply.TrickleChunk, 1);
        for (size_t at = 0; at < all.size(); at += chunk) {
          // No pause before the first chunk: 10 bytes in chunks of 4 go out as 4, 4 and 2 with two
          // pauses. A stop cuts a pause short.
          if (at > 0 && WaitOrStop(reply.TrickleInterval)) return false;
          if (!WriteAll(ssl, std::string_view(all).substr(at, chunk))) return false;
        }
        return !close;
      }
    }
    return false;
  }
};

TScriptedServer::TScriptedServer(TTlsMode mode) : FImpl(std::make_unique<TImpl>(mode)) {}

// Defined here because unique_ptr needs the complete TImpl to delete it.
TScriptedServer::~TScriptedServer() = default;

void TScriptedServer::SetHandler(THandler handler) {
  std::lock_guard lock(FImpl->Mutex);
  // A reply already chosen is not affected; the next request to reach NextReply() sees the change.
  FImpl->Handler = std::move(handler);
}

void TScriptedServer::Enqueue(TCannedReply reply) {
  std::lock_guard lock(FImpl->Mutex);
  FImpl->Queue.push_back(std::move(reply));
}

// Needs no lock, as the port is fixed before the constructor returns.
int TScriptedServer::Port() const { return FImpl->Port; }

std::string TScriptedServer::Url(std::string_view pathAndQuery) const {
  return "https://127.0.0.1:" + std::to_string(FImpl->Port) + std::string(pathAndQuery);
}

const std::string& TScriptedServer::CaFile() const { return FImpl->CaPath; }

std::vector<TRecordedRequest> TScriptedServer::Requests() const {
  std::lock_guard lock(FImpl->Mutex);
  // The copy is made under the lock, so the caller can go through it while more requests arrive.
  return FImpl->Recorded;
}

// Counted before the handshake begins, so it can run ahead of the two handshake counts together.
int TScriptedServer::ConnectionCount() const { return FImpl->Accepted; }
int TScriptedServer::HandshakeCount() const { return FImpl->Handshakes; }
int TScriptedServer::FailedHandshakeCount() const { return FImpl->FailedHandshakes; }

}  // namespace QD::Test
