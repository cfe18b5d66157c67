// Path and query encoding. An encoded segment or value holds only unreserved characters and
// escapes, decodes back to the input and can never be "." or ".."; a caller's query keeps its
// separators and valid escapes, escapes the rest, means the same after decoding and is left
// alone when encoded again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "AsaasUrl.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "url_encoding_fuzz: %s %.200s\n", what, std::string(detail).c_str());
  std::abort();
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
bool IsUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
int HexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }
bool IsUnreserved(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Decodes every valid escape; other characters (a stray "%" included) stay as they are.
std::string Decode(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && IsHex(s[i + 1]) && IsHex(s[i + 2])) {
      out += static_cast<char>(HexValue(s[i + 1]) * 16 + HexValue(s[i + 2]));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Only unreserved characters and upper-case escapes.
void CheckStrict(std::string_view in, const std::string& out, const char* what) {
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (IsUnreserved(out[i])) continue;
    if (out[i] == '%' && i + 2 < out.size() && IsUpperHex(out[i + 1]) && IsUpperHex(out[i + 2])) {
      i += 2;
      continue;
    }
    Fail(what, out);
  }
  if (Decode(out) != in) Fail("does not decode back:", out);
}

void CheckQueryText(std::string_view in) {
  const std::string out = QD::detail::QueryText(in);
  static constexpr std::string_view kKept = "!$&'()*+,;=:@/?";
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    if (IsUnreserved(c) || kKept.find(c) != std::string_view::npos) continue;
    if (c == '%' && i + 2 < out.size() && IsHex(out[i + 1]) && IsHex(out[i + 2])) {
      i += 2;
      continue;
    }
    Fail("query text left a character that cannot stand in a query:", out);
  }
  // Separators are the caller's: none appears or vanishes.
  for (const char sep : {'&', '='}) {
    std::size_t a = 0, b = 0;
    for (char c : in) a += c == sep;
    for (char c : out) b += c == sep;
    if (a != b) Fail("query separators changed:", out);
  }
  if (Decode(out) != Decode(in)) Fail("query text means something else:", out);
  if (QD::detail::QueryText(out) != out) Fail("query text is not stable:", out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  const std::string segment = QD::detail::PathSegment(in);
  CheckStrict(in, segment, "path segment holds a character outside the unreserved set:");
  if (segment == "." || segment == ".." || segment.find('/') != std::string::npos)
    Fail("a path segment can climb or split:", segment);
  if (in != "." && in != ".." && !in.empty()) {
    bool plain = true;
    for (char c : in) plain = plain && IsUnreserved(c);
    if (plain && segment != in) Fail("an unreserved identifier was changed:", segment);
  }
  CheckStrict(in, QD::detail::QueryValue(in), "query value holds a character outside the set:");
  CheckQueryText(in);
  return 0;
}
