// The transport's reply decoding: the charset named by a Content-Type, then the body decoded to
// UTF-8 as a request does it. Whatever the charset, the result is valid UTF-8 or the request
// fails with the transport's exception; UTF-8 passes through unchanged and single-byte charsets
// decode every byte and encode back to the same bytes.
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "QDCloud.h"
#include "QDCloudDecode.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "charset_decode_fuzz: %s %.200s\n", what, detail.c_str());
  std::abort();
}

// Strict UTF-8 (RFC 3629): no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    int n;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      return false;
    }
    if (i + n >= s.size()) return false;
    for (int k = 1; k <= n; ++k) {
      const auto t = static_cast<unsigned char>(s[i + k]);
      if ((t & 0xC0) != 0x80) return false;
      cp = cp << 6 | (t & 0x3F);
    }
    static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::string Encode(const std::string& utf8, const char* charset) {
  iconv_t cd = iconv_open(charset, "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) Fail("iconv cannot encode to", charset);
  std::string out(utf8.size() * 4 + 16, '\0');
  char* in = const_cast<char*>(utf8.data());
  std::size_t inLeft = utf8.size();
  char* o = out.data();
  std::size_t outLeft = out.size();
  const std::size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) Fail("decoded text does not encode back to", charset);
  out.resize(out.size() - outLeft);
  return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if ((a[i] | 0x20) != (b[i] | 0x20)) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static constexpr const char* kCharsets[] = {
      "UTF-8",    "ISO-8859-1", "WINDOWS-1252", "ISO-8859-15", "UTF-16",
      "UTF-16LE", "UTF-32BE",   "ASCII",        "CP850",       "no-such-charset"};
  constexpr std::size_t kCount = sizeof kCharsets / sizeof kCharsets[0];
  const std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string charset;
  std::string body;
  if (data[0] < 0x80) {
    // A fixed charset; the rest is the body.
    charset = kCharsets[data[0] % kCount];
    body = std::string(rest);
  } else {
    // A Content-Type up to the first line break, then the body.
    const std::size_t nl = rest.find('\n');
    const std::string_view contentType = rest.substr(0, nl);
    body = nl == std::string_view::npos ? std::string() : std::string(rest.substr(nl + 1));
    charset = QD::CharsetOf(contentType);
    if (charset.find(';') != std::string::npos)
      Fail("charset runs into the next parameter", charset);
    if (contentType.find(charset) == std::string_view::npos)
      Fail("charset not in the header", charset);
    if (charset.empty() || EqualsNoCase(charset, "utf-8")) charset = "UTF-8";
  }

  std::string text;
  try {
    text = QD::DecodeToUtf8(body, charset);
  } catch (const QD::EQDCloudException&) {
    if (charset == "UTF-8" && IsValidUtf8(body)) Fail("valid UTF-8 refused");
    if (charset == "ISO-8859-1") Fail("Latin-1 refused a byte");
    return 0;
  }
  if (!IsValidUtf8(text)) Fail("decoded text is not valid UTF-8", charset);
  if (charset == "UTF-8" && text != body) Fail("UTF-8 changed on the way");
  if (charset == "ISO-8859-1" && Encode(text, "ISO-8859-1") != body) Fail("Latin-1 round trip");
  if (charset == "WINDOWS-1252" && Encode(text, "WINDOWS-1252") != body) Fail("CP1252 round trip");
  return 0;
}
