#include "QDCloud.h"

#include <curl/curl.h>
#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <mutex>

#include "QDCloudDecode.h"

namespace QD {

namespace {

using TClock = std::chrono::steady_clock;

constexpr const char* kDefaultUserAgent =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:103.0) Gecko/20100101 Firefox/103.0";
constexpr const char* kDefaultContentType = "application/x-www-form-urlencoded; charset=ISO-8859-1";
constexpr int kDefaultTimeoutMs = 60000;
constexpr const char* kFallbackCaBundle = "/etc/ssl/certs/ca-certificates.crt";

void EnsureCurlGlobalInit() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  if (result != CURLE_OK) throw EQDCloudException(curl_easy_strerror(result));
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool IsTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// Header values are never put into messages: one of them carries the API key.
void ValidateHeader(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(c); }))
    throw EQDCloudException("Invalid HTTP header name");
  if (HasLineBreak(value))
    throw EQDCloudException("Invalid value for HTTP header \"" + std::string(name) +
                            "\": line breaks are not allowed");
}

}  // namespace

std::string CharsetOf(std::string_view contentType) {
  size_t pos = contentType.find(';');
  while (pos != std::string_view::npos) {
    contentType.remove_prefix(pos + 1);
    pos = contentType.find(';');
    std::string_view param = Trim(contentType.substr(0, pos));
    size_t eq = param.find('=');
    if (eq == std::string_view::npos || !EqualsNoCase(Trim(param.substr(0, eq)), "charset"))
      continue;
    std::string_view value = Trim(param.substr(eq + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    return std::string(value);
  }
  return {};
}

std::string DecodeToUtf8(const std::string& bytes, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1))
    throw EQDCloudException("Unsupported response charset \"" + charset + "\"");
  struct TCloser {
    iconv_t cd;
    ~TCloser() { iconv_close(cd); }
  } closer{cd};

  std::string out(bytes.size() + bytes.size() / 2 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  size_t inLeft = bytes.size();
  size_t used = 0;
  for (;;) {
    char* outPtr = out.data() + used;
    size_t outLeft = out.size() - used;
    size_t rc = inLeft == 0 ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                            : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
    used = out.size() - outLeft;
    if (rc != static_cast<size_t>(-1)) {
      if (inLeft == 0) break;
      continue;
    }
    if (errno == E2BIG) {
      out.resize(out.size() * 2);
      continue;
    }
    throw EQDCloudException("Cannot decode the response body as " + charset +
                            ": invalid byte sequence");
  }
  out.resize(used);
  if (!IsStrictUtf8(out))
    throw EQDCloudException("Cannot decode the response body as " + charset +
                            ": invalid byte sequence");
  return out;
}

namespace {

bool IsUtf8Name(std::string_view charset) {
  return charset.empty() || EqualsNoCase(charset, "utf-8");
}

// application/x-www-form-urlencoded: UTF-8 bytes, space as '+', the rest
// percent-encoded except the characters HTML forms leave alone.
void AppendFormEncoded(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (std::isalnum(c) || c == '*' || c == '-' || c == '.' || c == '_') {
      out += ch;
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
}

std::string EncodeForm(const std::vector<std::string>& lines) {
  std::string body;
  for (const std::string& line : lines) {
    if (!body.empty()) body += '&';
    size_t eq = line.find('=');
    AppendFormEncoded(body, std::string_view(line).substr(0, eq));
    if (eq != std::string::npos) {
      body += '=';
      AppendFormEncoded(body, std::string_view(line).substr(eq + 1));
    }
  }
  return body;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

struct TSlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using TSlist = std::unique_ptr<curl_slist, TSlistDeleter>;

void Append(TSlist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw EQDCloudException("Out of memory while building the request headers");
  list.release();
  list.reset(grown);
}

}  // namespace

struct TQDCloud::TImpl {
  // How the reply body becomes text.
  enum class TDecode { Charset, Utf8, Ansi, Named };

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
  int TimeoutMs = kDefaultTimeoutMs;
  std::string CaFile;
  std::string CaBlob;  // system bundle + CaFile, built on first use

  // Per-transfer state read by the callbacks.
  std::string Received;
  bool Connected = false;
  TClock::time_point LastActivity;

  TImpl() {
    EnsureCurlGlobalInit();
    Multi = curl_multi_init();
    Easy = curl_easy_init();
    if (!Multi || !Easy) {
      Release();
      throw EQDCloudException("Cannot create the HTTP client");
    }
  }

  ~TImpl() { Release(); }

  void Release() {
    if (Easy) curl_easy_cleanup(Easy);
    if (Multi) curl_multi_cleanup(Multi);
    Easy = nullptr;
    Multi = nullptr;
  }

  void SetClientHeader(const std::string& name, const std::string& value) {
    for (auto& [n, v] : ClientHeaders) {
      if (EqualsNoCase(n, name)) {
        v = value;
        return;
      }
    }
    ClientHeaders.emplace_back(name, value);
  }

  static size_t OnWrite(char* data, size_t size, size_t count, void* user) {
    // No exception may cross curl's C frames; a short count makes curl fail
    // the transfer with its write error.
    try {
      static_cast<TImpl*>(user)->Received.append(data, size * count);
      return size * count;
    } catch (...) {
      return 0;
    }
  }

  // Called once the connection is up (new or reused): the response time-out
  // counts from here, the connect time-out covers what came before.
  static int OnConnected(void* user, char*, char*, int, int) {
    auto* self = static_cast<TImpl*>(user);
    self->Connected = true;
    self->LastActivity = TClock::now();
    return CURL_PREREQFUNC_OK;
  }

  const std::string& CaBundle() {
    if (CaBlob.empty()) {
      std::string extra = ReadWholeFile(CaFile);
      if (extra.empty()) throw EQDCloudException("Cannot read the CA file \"" + CaFile + "\"");
      char* systemPath = nullptr;
      curl_easy_getinfo(Easy, CURLINFO_CAINFO, &systemPath);
      std::string blob = ReadWholeFile(systemPath ? systemPath : kFallbackCaBundle);
      if (!blob.empty() && blob.back() != '\n') blob += '\n';
      CaBlob = blob + extra;
    }
    return CaBlob;
  }

  TSlist BuildHeaders(const TQDHeaderList* perRequest) const {
    TSlist list;
    auto overridden = [&](const std::string& name) {
      return perRequest &&
             std::any_of(perRequest->begin(), perRequest->end(),
                         [&](const TQDHeader& h) { return EqualsNoCase(h.Key(), name); });
    };
    for (const auto& [name, value] : ClientHeaders) {
      ValidateHeader(name, value);
      if (overridden(name)) continue;
      // An empty client-wide value sends no such header at all; "Name:" also
      // stops curl from adding its own default (e.g. "Accept: */*").
      Append(list, value.empty() ? name + ":" : name + ": " + value);
    }
    // No "Expect: 100-continue" round trip before small bodies.
    Append(list, "Expect:");
    if (perRequest) {
      for (const TQDHeader& h : *perRequest) {
        ValidateHeader(h.Key(), h.Value());
        // curl drops "Name:" with nothing but blanks after it; "Name;" is its
        // way to send the header anyway, with the (equivalent) empty value.
        Append(list, Trim(h.Value()).empty() ? h.Key() + ";" : h.Key() + ": " + h.Value());
      }
    }
    return list;
  }

  template <typename T>
  void Set(CURLoption option, T value) {
    CURLcode rc = curl_easy_setopt(Easy, option, value);
    if (rc != CURLE_OK) throw EQDCloudException(curl_easy_strerror(rc));
  }

  void Configure(const std::string& url, const TRequest& request, curl_slist* headers) {
    // Reset drops every per-request option of the previous call but keeps
    // the live connections, so the next request to the host reuses them.
    curl_easy_reset(Easy);
    ErrorBuffer[0] = '\0';
    Set(CURLOPT_ERRORBUFFER, ErrorBuffer);
    Set(CURLOPT_URL, url.c_str());
    Set(CURLOPT_PROTOCOLS_STR, "http,https");
    Set(CURLOPT_NOSIGNAL, 1L);
    Set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    Set(CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    Set(CURLOPT_SSL_VERIFYPEER, 1L);
    Set(CURLOPT_SSL_VERIFYHOST, 2L);
    if (!CaFile.empty()) {
      const std::string& bundle = CaBundle();
      curl_blob blob{const_cast<char*>(bundle.data()), bundle.size(), CURL_BLOB_COPY};
      Set(CURLOPT_CAINFO_BLOB, &blob);
    }
    if (TimeoutMs > 0) Set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(TimeoutMs));
    Set(CURLOPT_USERAGENT, UserAgent.c_str());
    Set(CURLOPT_HTTPHEADER, headers);

    if (request.Body) {
      Set(CURLOPT_POST, 1L);
      Set(CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.Body->size()));
      Set(CURLOPT_POSTFIELDS, request.Body->data());
    } else {
      Set(CURLOPT_HTTPGET, 1L);
    }
    if (std::string_view(request.Verb) != "GET" && std::string_view(request.Verb) != "POST")
      Set(CURLOPT_CUSTOMREQUEST, request.Verb);

    Set(CURLOPT_WRITEFUNCTION, &TImpl::OnWrite);
    Set(CURLOPT_WRITEDATA, this);
    Set(CURLOPT_PREREQFUNCTION, &TImpl::OnConnected);
    Set(CURLOPT_PREREQDATA, this);
  }

  // Drives the transfer. The response time-out is an idle limit: it fails
  // when the connection has had no traffic at all for TimeoutMs, so a slow
  // reply that keeps coming lives. Socket events count as traffic because
  // curl's own callbacks only see whole header lines.
  void Transfer() {
    Received.clear();
    Connected = false;
    LastActivity = TClock::now();

    CURLMcode mc = curl_multi_add_handle(Multi, Easy);
    if (mc != CURLM_OK) throw EQDCloudException(curl_multi_strerror(mc));
    struct TDetach {
      CURLM* multi;
      CURL* easy;
      ~TDetach() { curl_multi_remove_handle(multi, easy); }
    } detach{Multi, Easy};

    const auto limit = std::chrono::milliseconds(TimeoutMs);
    for (;;) {
      int running = 0;
      mc = curl_multi_perform(Multi, &running);
      if (mc != CURLM_OK) throw EQDCloudException(curl_multi_strerror(mc));
      if (running == 0) break;

      int waitMs = 200;
      if (Connected && TimeoutMs > 0) {
        auto idle = TClock::now() - LastActivity;
        if (idle >= limit)
          throw EQDCloudException("Operation timed out: nothing received for " +
                                  std::to_string(TimeoutMs) + " milliseconds");
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit - idle).count();
        waitMs = static_cast<int>(std::clamp<long long>(left, 1, 200));
      }
      int events = 0;
      mc = curl_multi_poll(Multi, nullptr, 0, waitMs, &events);
      if (mc != CURLM_OK) throw EQDCloudException(curl_multi_strerror(mc));
      if (events > 0) LastActivity = TClock::now();
    }

    int pending = 0;
    while (CURLMsg* msg = curl_multi_info_read(Multi, &pending)) {
      if (msg->msg != CURLMSG_DONE || msg->easy_handle != Easy) continue;
      CURLcode rc = msg->data.result;
      if (rc != CURLE_OK)
        throw EQDCloudException(ErrorBuffer[0] ? std::string(ErrorBuffer)
                                               : std::string(curl_easy_strerror(rc)));
      return;
    }
    throw EQDCloudException("The HTTP transfer ended without a result");
  }

  std::string Decode(const TRequest& request) {
    std::string charset;
    switch (request.Decode) {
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
    return DecodeToUtf8(Received, charset);
  }

  std::string Perform(const std::string& url, const TRequest& request) {
    try {
      if (HasLineBreak(UserAgent))
        throw EQDCloudException("Invalid user agent: line breaks are not allowed");
      TSlist headers = BuildHeaders(request.Headers);
      Configure(url, request, headers.get());
      Transfer();
      if (request.Sink) {
        request.Sink->write(Received.data(), static_cast<std::streamsize>(Received.size()));
        if (!*request.Sink) throw EQDCloudException("Cannot write the response body to the stream");
      }
      std::string text = Decode(request);
      Received.clear();
      Received.shrink_to_fit();
      return text;
    } catch (const EQDCloudException&) {
      throw;
    } catch (const std::exception& e) {
      throw EQDCloudException(e.what());
    } catch (...) {
      throw EQDCloudException("Unknown failure during the HTTP request");
    }
  }
};

TQDCloud::TQDCloud() : FNetHttp(std::make_unique<TImpl>()) {
  SetUserAgent(kDefaultUserAgent);
  SetContentType(kDefaultContentType);
  SetAccept("");
  SetTimeout(kDefaultTimeoutMs);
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

std::string TQDCloud::Delete(const std::string& AURL, std::ostream* AResponseContent,
                             const TQDHeaderList& AHeader) {
  return FNetHttp->Perform(AURL, {.Verb = "DELETE", .Headers = &AHeader, .Sink = AResponseContent});
}

void TQDCloud::SetContentType(const std::string& Content) {
  FNetHttp->SetClientHeader("Content-Type", Content);
}

void TQDCloud::SetAccept(const std::string& Accept) { FNetHttp->SetClientHeader("Accept", Accept); }

void TQDCloud::SetAcceptLanguage(const std::string& AcceptLanguage) {
  FNetHttp->SetClientHeader("Accept-Language", AcceptLanguage);
}

void TQDCloud::SetUserAgent(const std::string& UserAgent) { FNetHttp->UserAgent = UserAgent; }

void TQDCloud::SetTimeout(int TimeoutMs) { FNetHttp->TimeoutMs = TimeoutMs; }

// Part of the interface only: stores nothing and sends no credentials.
void TQDCloud::SetBasicAuthentication(const std::string&, const std::string&) {}

void TQDCloud::SetCaFile(const std::string& Path) {
  FNetHttp->CaFile = Path;
  FNetHttp->CaBlob.clear();
}

}  // namespace QD
