#include "QDCloud.h"

#include <curl/curl.h>
#include <langinfo.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <stop_token>

#include "QDCloudDecode.h"
#include "QDCloudHeaders.h"
#include "QDCloudTrust.h"

namespace QD {

namespace {

using cloud::EncodeForm;
using cloud::EqualsNoCase;
using cloud::HasLineBreak;
using cloud::SecondsOf;
using cloud::SharedStore;
using cloud::TSlist;
using cloud::TStore;
using cloud::Trim;

using TClock = std::chrono::steady_clock;

constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:103.0) Gecko/20100101 Firefox/103.0";
constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded; charset=ISO-8859-1";
constexpr int kDefaultConnectMs = 10000;
constexpr int kDefaultIdleMs = 60000;
constexpr int kDefaultTotalMs = 60000;
constexpr std::size_t kDefaultMaxReplyBytes = std::size_t{32} << 20;
constexpr const char* kFallbackCaBundle = "/etc/ssl/certs/ca-certificates.crt";
// A retried GET waits at most this long for the service's stated reset.
constexpr int kMaxRetryWaitSeconds = 5;
// Messages may quote what a server sent (a charset name, a parser's excerpt).
constexpr std::size_t kMaxMessageBytes = 300;
constexpr const char* kCancelledMessage = "Operação cancelada";

// Cut on a UTF-8 character boundary, with an ellipsis to show it.
std::string Readable(const std::string& text) {
  if (text.size() <= kMaxMessageBytes) return text;
  std::size_t end = kMaxMessageBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end) + "…";
}

TQDCloudFailure FailureOf(CURLcode rc) {
  switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return TQDCloudFailure::Resolve;
    case CURLE_COULDNT_CONNECT:
      return TQDCloudFailure::Connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_SHUTDOWN_FAILED:
      return TQDCloudFailure::Tls;
    case CURLE_OPERATION_TIMEDOUT:
      return TQDCloudFailure::Timeout;
    case CURLE_FILESIZE_EXCEEDED:
      return TQDCloudFailure::TooLarge;
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return TQDCloudFailure::Broken;
    case CURLE_BAD_CONTENT_ENCODING:
      return TQDCloudFailure::Decode;
    default:
      return TQDCloudFailure::Other;
  }
}

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) throw EQDCloudException(curl_easy_strerror(result));
}

bool IsUtf8Name(std::string_view charset) {
  return charset.empty() || EqualsNoCase(charset, "utf-8");
}

}  // namespace

struct TQDCloud::TImpl {
  // How the reply body becomes text.
  enum class TDecode { Charset, Utf8, Ansi, Named, None };

  struct TRequest {
    const char* Verb;
    const std::string* Body = nullptr;
    const TQDHeaderList* Headers = nullptr;
    std::ostream* Sink = nullptr;
    TDecode Decode = TDecode::Charset;
    std::string Charset{};  // for TDecode::Named
  };

  CURLM* Multi = nullptr;
  CURL* Easy = nullptr;
  char ErrorBuffer[CURL_ERROR_SIZE] = {};

  std::vector<std::pair<std::string, std::string>> ClientHeaders;
  std::string UserAgent = kDefaultUserAgent;
  int ConnectMs = kDefaultConnectMs;
  int IdleMs = kDefaultIdleMs;
  int TotalMs = kDefaultTotalMs;
  std::size_t MaxReplyBytes = kDefaultMaxReplyBytes;

  // Trust store: the system bundle and directory curl would use, plus the
  // optional extra anchor. Parsed once and handed to every new connection,
  // since reading the PEM bundle costs more than all the rest of a request.
  std::string CaFile;
  std::string SystemCaFile;
  std::string SystemCaPath;
  TStore Store;      // for the next request; null until it starts
  TStore UsedStore;  // the one the open connections were verified with

  // Cancel() may come from any thread; the flag is read while waiting and
  // stays up until a request has ended with it.
  std::atomic<bool> CancelFlag{false};
  // The operation's cancellation, if the caller gave one; read-only while a
  // request runs.
  std::stop_token StopToken;
  std::mutex WaitMutex;
  std::condition_variable WaitSignal;

  // Per-transfer state read by the callbacks.
  std::string Received;
  bool TooLarge = false;
  bool Connected = false;
  TClock::time_point LastActivity;
  int Status = 0;
  bool HeadComplete = false;
  // Only the first ReplyHeaderCount entries belong to the last reply; the
  // rest keep their storage for the next one.
  std::vector<std::pair<std::string, std::string>> ReplyHeaders;
  std::size_t ReplyHeaderCount = 0;

  // Options that stay the same from one request to the next are set once per
  // handle; a setter that changes one of them asks for a new set-up.
  bool Configured = false;
  // The header list of the last request, kept while the next one asks for
  // the same headers.
  TSlist SentHeaders;
  std::vector<std::pair<std::string, std::string>> SentFor;
  bool SentValid = false;

  TImpl() {
    EnsureCurlGlobalInit();
    Multi = curl_multi_init();
    Easy = curl_easy_init();
    if (!Multi || !Easy) {
      Release();
      throw EQDCloudException("Cannot create the HTTP client");
    }
    char* path = nullptr;
    if (curl_easy_getinfo(Easy, CURLINFO_CAINFO, &path) == CURLE_OK && path) SystemCaFile = path;
    if (SystemCaFile.empty()) SystemCaFile = kFallbackCaBundle;
    path = nullptr;
    if (curl_easy_getinfo(Easy, CURLINFO_CAPATH, &path) == CURLE_OK && path) SystemCaPath = path;
  }

  ~TImpl() { Release(); }

  void Release() {
    if (Easy) curl_easy_cleanup(Easy);
    if (Multi) curl_multi_cleanup(Multi);
    Easy = nullptr;
    Multi = nullptr;
  }

  void SetClientHeader(const std::string& name, const std::string& value) {
    SentValid = false;
    for (auto& [n, v] : ClientHeaders) {
      if (EqualsNoCase(n, name)) {
        v = value;
        return;
      }
    }
    ClientHeaders.emplace_back(name, value);
  }

  void Cancel() {
    CancelFlag = true;
    Wake();
  }

  bool Stopped() const { return CancelFlag.load() || StopToken.stop_requested(); }

  // Ends a wait in progress so that it looks at Stopped() again.
  void Wake() {
    {
      std::lock_guard lock(WaitMutex);
      if (Multi) curl_multi_wakeup(Multi);
    }
    WaitSignal.notify_all();
  }

  // Drops every open connection and remembered TLS session: both were
  // verified under a trust that is no longer the one asked for.
  void ReplaceHandles() {
    std::lock_guard lock(WaitMutex);
    Release();
    Configured = false;
    Multi = curl_multi_init();
    Easy = curl_easy_init();
    if (!Multi || !Easy) {
      Release();
      throw EQDCloudException("Cannot create the HTTP client");
    }
  }

  static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    // No exception may cross curl's C frames; a short count makes curl fail
    // the transfer with its write error.
    auto* self = static_cast<TImpl*>(user);
    const size_t n = size * count;
    if (n > self->MaxReplyBytes - std::min(self->MaxReplyBytes, self->Received.size())) {
      self->TooLarge = true;
      return 0;
    }
    try {
      if (self->Received.empty()) {
        // One allocation for a body of announced length (up to a modest hint).
        curl_off_t length = -1;
        if (curl_easy_getinfo(self->Easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) ==
                CURLE_OK &&
            length > 0)
          self->Received.reserve(static_cast<std::size_t>(std::min<curl_off_t>(length, 1 << 20)));
      }
      self->Received.append(data, n);
      return n;
    } catch (...) {
      return 0;
    }
  }

  // One line of the reply's head at a time, the blank line that ends it
  // included; an interim (1xx) head is replaced by the one that follows it.
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* self = static_cast<TImpl*>(user);
    const size_t n = size * count;
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    try {
      if (line.substr(0, 5) == "HTTP/") {
        self->ReplyHeaderCount = 0;
        self->HeadComplete = false;
        self->Status = 0;
        size_t sp = line.find(' ');
        if (sp != std::string_view::npos) {
          std::string_view code = line.substr(sp + 1, 3);
          int status = 0;
          if (std::from_chars(code.data(), code.data() + code.size(), status).ec == std::errc())
            self->Status = status;
        }
      } else if (line.empty()) {
        self->HeadComplete = true;
      } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
        self->AddReplyHeader(Trim(line.substr(0, colon)), Trim(line.substr(colon + 1)));
      }
    } catch (...) {
      return 0;
    }
    return n;
  }

  void AddReplyHeader(std::string_view name, std::string_view value) {
    if (ReplyHeaderCount == ReplyHeaders.size()) ReplyHeaders.emplace_back();
    auto& [n, v] = ReplyHeaders[ReplyHeaderCount++];
    n.assign(name);
    v.assign(value);
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<TImpl*>(user)->Stopped() ? 1 : 0;
  }

  // Called once the connection is up (new or reused): the response time-out
  // counts from here, the connect time-out covers what came before.
  static int OnConnected(void* user, char*, char*, int, int) {
    auto* self = static_cast<TImpl*>(user);
    self->Connected = true;
    self->LastActivity = TClock::now();
    return CURL_PREREQFUNC_OK;
  }

  // Each new connection gets a new OpenSSL context; it shares the one store.
  static CURLcode OnSslContext(CURL*, void* context, void* user) {
    auto* self = static_cast<TImpl*>(user);
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(context), self->Store.get());
    return CURLE_OK;
  }

  void LoadTrustStore() {
    if (Store) return;
    TStore store = SharedStore(SystemCaFile, SystemCaPath, CaFile);
    if (UsedStore && UsedStore != store) ReplaceHandles();
    Store = UsedStore = std::move(store);
  }


  template <typename T>
  void Set(CURLoption option, T value) {
    CURLcode rc = curl_easy_setopt(Easy, option, value);
    if (rc != CURLE_OK) throw EQDCloudException(curl_easy_strerror(rc));
  }

  // The options every request shares. Reset keeps the live connections, so
  // the next request to the host still reuses them.
  void ConfigureHandle() {
    curl_easy_reset(Easy);
    Set(CURLOPT_ERRORBUFFER, ErrorBuffer);
    Set(CURLOPT_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Set(CURLOPT_SSL_VERIFYPEER, 1L);
    Set(CURLOPT_SSL_VERIFYHOST, 2L);
    // curl loads no certificates of its own; OnSslContext gives it ours.
    Set(CURLOPT_CAINFO, static_cast<const char*>(nullptr));
    Set(CURLOPT_CAPATH, static_cast<const char*>(nullptr));
    Set(CURLOPT_SSL_CTX_FUNCTION, &TImpl::OnSslContext);
    Set(CURLOPT_SSL_CTX_DATA, this);
    if (ConnectMs > 0) Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(ConnectMs));
    Set(CURLOPT_MAXFILESIZE_LARGE,
        static_cast<curl_off_t>(std::min<std::uint64_t>(MaxReplyBytes, INT64_MAX)));
    Set(CURLOPT_ACCEPT_ENCODING, "");
    Set(CURLOPT_USERAGENT, UserAgent.c_str());
    Set(CURLOPT_WRITEFUNCTION, &TImpl::OnWrite);
    Set(CURLOPT_WRITEDATA, this);
    Set(CURLOPT_HEADERFUNCTION, &TImpl::OnHeader);
    Set(CURLOPT_HEADERDATA, this);
    Set(CURLOPT_NOPROGRESS, 0L);
    Set(CURLOPT_XFERINFOFUNCTION, &TImpl::OnProgress);
    Set(CURLOPT_XFERINFODATA, this);
    Set(CURLOPT_PREREQFUNCTION, &TImpl::OnConnected);
    Set(CURLOPT_PREREQDATA, this);
  }

  // What changes from one request to the next; every option set here is set
  // on every request, so nothing of the previous one is left over.
  void Configure(const std::string& url, const TRequest& request, curl_slist* headers) {
    if (!Configured) {
      ConfigureHandle();
      Configured = true;
    }
    ErrorBuffer[0] = '\0';
    Set(CURLOPT_URL, url.c_str());
    Set(CURLOPT_HTTPHEADER, headers);
    if (request.Body) {
      Set(CURLOPT_POST, 1L);
      Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body->size()));
      Set(CURLOPT_POSTFIELDS, request.Body->data());
    } else {
      // No pointer into an earlier request's body stays behind.
      Set(CURLOPT_POSTFIELDS, static_cast<const char*>(nullptr));
      Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
      Set(CURLOPT_HTTPGET, 1L);
    }
    const std::string_view verb(request.Verb);
    Set(CURLOPT_CUSTOMREQUEST,
        verb != "GET" && verb != "POST" ? request.Verb : static_cast<const char*>(nullptr));
  }

  // The header list for this request: the last one again when nothing in it
  // changed, since building it copies and checks every line.
  curl_slist* HeadersFor(const TQDHeaderList* perRequest) {
    const auto same = [&] {
      if (!SentValid) return false;
      const std::size_t n = perRequest ? perRequest->size() : 0;
      if (n != SentFor.size()) return false;
      for (std::size_t i = 0; i < n; ++i)
        if ((*perRequest)[i].Key() != SentFor[i].first ||
            (*perRequest)[i].Value() != SentFor[i].second)
          return false;
      return true;
    };
    if (same()) return SentHeaders.get();
    SentValid = false;
    SentHeaders = cloud::BuildHeaders(ClientHeaders, perRequest);
    SentFor.clear();
    if (perRequest)
      for (const TQDHeader& h : *perRequest) SentFor.emplace_back(h.Key(), h.Value());
    SentValid = true;
    return SentHeaders.get();
  }

  [[noreturn]] void ThrowCancelled() {
    CancelFlag = false;
    throw EQDCloudException(kCancelledMessage, TQDCloudFailure::Cancelled);
  }

  // Drives the transfer. The response time-out is an idle limit: it fails
  // when the connection has had no traffic at all for IdleMs, so a slow
  // reply that keeps coming lives; the deadline, if any, bounds it all.
  // Socket events count as traffic because curl's own callbacks only see
  // whole header lines.
  void Transfer(std::optional<TClock::time_point> deadline) {
    Received.clear();
    TooLarge = false;
    Connected = false;
    LastActivity = TClock::now();
    Status = 0;
    HeadComplete = false;
    ReplyHeaderCount = 0;

    CURLMcode mc = curl_multi_add_handle(Multi, Easy);
    if (mc != CURLM_OK) throw EQDCloudException(curl_multi_strerror(mc));
    struct TDetach {
      CURLM* multi;
      CURL* easy;
      ~TDetach() { curl_multi_remove_handle(multi, easy); }
    } detach{Multi, Easy};

    const auto idleLimit = std::chrono::milliseconds(IdleMs);
    for (;;) {
      int running = 0;
      mc = curl_multi_perform(Multi, &running);
      if (mc != CURLM_OK) throw EQDCloudException(curl_multi_strerror(mc));
      if (running == 0) break;
      if (Stopped()) ThrowCancelled();

      const auto now = TClock::now();
      auto wait = std::chrono::milliseconds(200);
      if (Connected && IdleMs > 0) {
        auto idle = now - LastActivity;
        if (idle >= idleLimit)
          throw EQDCloudException("Operation timed out: nothing received for " +
                                      std::to_string(IdleMs) + " milliseconds",
                                  TQDCloudFailure::Timeout);
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(idleLimit - idle));
      }
      if (deadline) {
        if (now >= *deadline)
          throw EQDCloudException("Operation timed out: the request took longer than " +
                                      std::to_string(TotalMs) + " milliseconds",
                                  TQDCloudFailure::Deadline);
        wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(*deadline - now));
      }
      int events = 0;
      mc = curl_multi_poll(Multi, nullptr, 0,
                           static_cast<int>(std::max<long long>(wait.count(), 1)), &events);
      if (mc != CURLM_OK) throw EQDCloudException(curl_multi_strerror(mc));
      if (events > 0) LastActivity = TClock::now();
    }

    int pending = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi, &pending)) {
      if (msg->msg != CURLMSG_DONE || msg->easy_handle != Easy) continue;
      CURLcode rc = msg->data.result;
      if (rc == CURLE_ABORTED_BY_CALLBACK && Stopped()) ThrowCancelled();
      if (TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
        throw EQDCloudException(
            "The reply is larger than the limit of " + std::to_string(MaxReplyBytes) + " bytes",
            TQDCloudFailure::TooLarge);
      if (rc != CURLE_OK)
        throw EQDCloudException(
            ErrorBuffer[0] ? std::string(ErrorBuffer) : std::string(curl_easy_strerror(rc)),
            FailureOf(rc));
      if (!HeadComplete)
        throw EQDCloudException("The connection closed before the reply's head was complete",
                                TQDCloudFailure::Broken);
      return;
    }
    throw EQDCloudException("The HTTP transfer ended without a result");
  }

  std::string LastHeader(const std::string& name) const {
    for (std::size_t i = 0; i < ReplyHeaderCount; ++i)
      if (EqualsNoCase(ReplyHeaders[i].first, name)) return ReplyHeaders[i].second;
    return {};
  }

  // Seconds to wait before repeating a GET the service turned away for a
  // moment, or nothing when it is not to be repeated.
  std::optional<int> RetryWait(const TRequest& request) const {
    if (std::string_view(request.Verb) != "GET" || (Status != 429 && Status != 503)) return {};
    int seconds = SecondsOf(LastHeader("Retry-After"));
    if (seconds < 0) seconds = SecondsOf(LastHeader("RateLimit-Reset"));
    if (seconds < 0 || seconds > kMaxRetryWaitSeconds) return {};
    return seconds;
  }

  // Sleeps until `until`; raises the cancellation when Cancel() comes first.
  void WaitCancellable(TClock::time_point until) {
    std::unique_lock lock(WaitMutex);
    if (WaitSignal.wait_until(lock, until, [this] { return Stopped(); })) {
      lock.unlock();
      ThrowCancelled();
    }
  }

  std::string Decode(const TRequest& request) {
    std::string charset;
    switch (request.Decode) {
      case TDecode::None:
        return std::move(Received);
      case TDecode::Utf8:
        charset = "UTF-8";
        break;
      case TDecode::Named:
        charset = request.Charset;
        break;
      case TDecode::Ansi:
        // The "system code page" here is the codeset of the C library's current locale.
        charset = nl_langinfo(CODESET);
        break;
      case TDecode::Charset: {
        char* contentType = nullptr;
        curl_easy_getinfo(Easy, CURLINFO_CONTENT_TYPE, &contentType);
        charset = contentType ? CharsetOf(contentType) : std::string();
        if (IsUtf8Name(charset)) charset = "UTF-8";
        break;
      }
    }
    // The usual case needs no conversion: check the bytes and hand them over.
    if (EqualsNoCase(charset, "UTF-8") || EqualsNoCase(charset, "UTF8")) {
      if (!IsStrictUtf8(Received))
        throw EQDCloudException(
            "Cannot decode the response body as " + charset + ": invalid byte sequence",
            TQDCloudFailure::Decode);
      return std::move(Received);
    }
    return DecodeToUtf8(Received, charset);
  }

  std::string Perform(const std::string& url, const TRequest& request) {
    Status = 0;
    HeadComplete = false;
    ReplyHeaderCount = 0;
    const TClock::time_point start = TClock::now();
    std::optional<TClock::time_point> deadline;
    if (TotalMs > 0) deadline = start + std::chrono::milliseconds(TotalMs);
    const std::stop_callback onStop(StopToken, [this] { Wake(); });
    try {
      // Asked before the request started: it ends before anything is sent.
      if (Stopped()) ThrowCancelled();
      if (HasLineBreak(UserAgent))
        throw EQDCloudException("Invalid user agent: line breaks are not allowed");
      curl_slist* headers = HeadersFor(request.Headers);
      LoadTrustStore();
      if (!Easy) throw EQDCloudException("Cannot create the HTTP client");
      for (int attempt = 0;; ++attempt) {
        Configure(url, request, headers);
        Transfer(deadline);
        std::optional<int> wait = attempt == 0 ? RetryWait(request) : std::nullopt;
        if (!wait) break;
        const auto until = TClock::now() + std::chrono::seconds(*wait);
        // A wait that would outlast the deadline leaves the reply as it is.
        if (deadline && until >= *deadline) break;
        WaitCancellable(until);
      }
      if (request.Sink) {
        request.Sink->write(Received.data(), static_cast<std::streamsize>(Received.size()));
        if (!*request.Sink) throw EQDCloudException("Cannot write the response body to the stream");
      }
      std::string text = Decode(request);
      Received.clear();
      Received.shrink_to_fit();
      return text;
    } catch (const EQDCloudException&) {
      Abandon();
      throw;
    } catch (const std::exception& e) {
      Abandon();
      throw EQDCloudException(e.what());
    } catch (...) {
      Abandon();
      throw EQDCloudException("Unknown failure during the HTTP request");
    }
  }

  // After a failure: no body kept, and no reply unless its head came whole.
  void Abandon() {
    Received.clear();
    Received.shrink_to_fit();
    if (!HeadComplete) {
      Status = 0;
      ReplyHeaderCount = 0;
    }
  }
};

EQDCloudException::EQDCloudException(const std::string& what, TQDCloudFailure f)
    : std::runtime_error(Readable(what)), FFailure(f) {}

TQDCloud::TQDCloud() : FNetHttp(std::make_unique<TImpl>()) {
  SetUserAgent(kDefaultUserAgent);
  SetContentType(kDefaultContentType);
  SetAccept("");
  SetConnectTimeout(kDefaultConnectMs);
  SetIdleTimeout(kDefaultIdleMs);
  SetTotalTimeout(kDefaultTotalMs);
}

// Released in the documented order: Params, Headers, then the HTTP client.
TQDCloud::~TQDCloud() {
  FParams.clear();
  FHeaders.clear();
  FNetHttp.reset();
}

std::string TQDCloud::Get(const std::string& AURL) {
  return FNetHttp->Perform(AURL, {.Verb = "GET", .Decode = TImpl::TDecode::Ansi});
}

std::string TQDCloud::Get(const std::string& AURL, const TEncoding* Encondig) {
  TImpl::TRequest request{.Verb = "GET"};
  if (Encondig && !Encondig->Charset.empty()) {
    request.Decode = TImpl::TDecode::Named;
    request.Charset = Encondig->Charset;
  }
  return FNetHttp->Perform(AURL, request);
}

std::string TQDCloud::Get(const std::string& AURL, std::ostream& AResponseContent) {
  return FNetHttp->Perform(AURL, {.Verb = "GET", .Sink = &AResponseContent});
}

std::string TQDCloud::Get(const std::string& AURL, std::ostream* AResponseContent,
                          const TQDHeaderList& AHeader) {
  return FNetHttp->Perform(AURL, {.Verb = "GET", .Headers = &AHeader, .Sink = AResponseContent});
}

std::string TQDCloud::GetBytes(const std::string& AURL, const TQDHeaderList& AHeader) {
  return FNetHttp->Perform(AURL,
                           {.Verb = "GET", .Headers = &AHeader, .Decode = TImpl::TDecode::None});
}

std::string TQDCloud::Post(const std::string& AURL, const std::vector<std::string>& ASource) {
  const std::string body = EncodeForm(ASource);
  return FNetHttp->Perform(AURL, {.Verb = "POST", .Body = &body, .Decode = TImpl::TDecode::Ansi});
}

std::string TQDCloud::Post(const std::string& AURL, const std::vector<std::string>& ASource,
                           const TEncoding* Encondig) {
  const std::string body = EncodeForm(ASource);
  TImpl::TRequest request{.Verb = "POST", .Body = &body};
  if (Encondig && !Encondig->Charset.empty()) {
    request.Decode = TImpl::TDecode::Named;
    request.Charset = Encondig->Charset;
  }
  return FNetHttp->Perform(AURL, request);
}

std::string TQDCloud::Post(const std::string& AURL, const std::string& ASource,
                           const TQDHeaderList& AHeader) {
  return FNetHttp->Perform(
      AURL,
      {.Verb = "POST", .Body = &ASource, .Headers = &AHeader, .Decode = TImpl::TDecode::Utf8});
}

std::string TQDCloud::Put(const std::string& AURL, const std::string& ASource,
                          const TQDHeaderList& AHeader) {
  return FNetHttp->Perform(
      AURL, {.Verb = "PUT", .Body = &ASource, .Headers = &AHeader, .Decode = TImpl::TDecode::Utf8});
}

std::string TQDCloud::Delete(const std::string& AURL, std::ostream* AResponseContent,
                             const TQDHeaderList& AHeader) {
  return FNetHttp->Perform(AURL, {.Verb = "DELETE", .Headers = &AHeader, .Sink = AResponseContent});
}

int TQDCloud::LastStatus() const { return FNetHttp->Status; }

std::string TQDCloud::LastHeader(const std::string& name) const {
  return FNetHttp->LastHeader(name);
}

void TQDCloud::Cancel() { FNetHttp->Cancel(); }

void TQDCloud::SetStopToken(std::stop_token token) { FNetHttp->StopToken = std::move(token); }

void TQDCloud::SetContentType(const std::string& Content) {
  FNetHttp->SetClientHeader("Content-Type", Content);
}

void TQDCloud::SetAccept(const std::string& Accept) { FNetHttp->SetClientHeader("Accept", Accept); }

void TQDCloud::SetAcceptLanguage(const std::string& AcceptLanguage) {
  FNetHttp->SetClientHeader("Accept-Language", AcceptLanguage);
}

void TQDCloud::SetUserAgent(const std::string& UserAgent) {
  FNetHttp->UserAgent = UserAgent;
  FNetHttp->Configured = false;
}

void TQDCloud::SetTimeout(int TimeoutMs) {
  SetConnectTimeout(TimeoutMs);
  SetIdleTimeout(TimeoutMs);
}

void TQDCloud::SetConnectTimeout(int ms) {
  FNetHttp->ConnectMs = ms;
  FNetHttp->Configured = false;
}
void TQDCloud::SetIdleTimeout(int ms) { FNetHttp->IdleMs = ms; }
void TQDCloud::SetTotalTimeout(int ms) { FNetHttp->TotalMs = ms; }
void TQDCloud::SetMaxReplyBytes(std::size_t bytes) {
  FNetHttp->MaxReplyBytes = bytes;
  FNetHttp->Configured = false;
}

// Part of the interface only: stores nothing and sends no credentials.
void TQDCloud::SetBasicAuthentication(const std::string&, const std::string&) {}

void TQDCloud::SetCaFile(const std::string& Path) {
  FNetHttp->CaFile = Path;
  FNetHttp->Store.reset();
}

}  // namespace QD
