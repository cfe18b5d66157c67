/*
 * Builds the escaped pieces of a request address out of plain text. PathSegment and QueryValue
 * share one strict encoder that escapes each byte outside the unreserved set, while QueryText also
 * lets query punctuation and ready-made escapes through. WithQuery joins a path to the filters by
 * way of QueryText.
 */
#include "AsaasUrl.h"

namespace QD::detail {

namespace {

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

bool IsHex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// The byte comes in unsigned so that the shift yields an index from 0 to 15: 0xE7 gives "%E7".
void AppendEscaped(std::string& out, unsigned char c) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

std::string EncodeUnreservedOnly(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c))
      out += ch;
    else
      AppendEscaped(out, c);
  }
  return out;
}

}  // namespace

std::string PathSegment(std::string_view id) {
  // Dots are unreserved, so the encoder would pass these two through; a longer text such as "a..b"
  // needs no such care.
  if (id == "." || id == "..") return id == "." ? "%2E" : "%2E%2E";
  return EncodeUnreservedOnly(id);
}

std::string QueryValue(std::string_view value) { return EncodeUnreservedOnly(value); }

std::string QueryText(std::string_view filters) {
  // RFC 3986 query characters besides unreserved and a valid escape.
  constexpr std::string_view kKept = "!$&'()*+,;=:@/?";
  std::string out;
  out.reserve(filters.size());
  for (std::size_t i = 0; i < filters.size(); ++i) {
    const auto c = static_cast<unsigned char>(filters[i]);
    // A "%" passes only with two hex digits after it, which the next two rounds then copy as
    // unreserved: "%2F" stays, "50%" becomes "50%25".
    if (IsUnreserved(c) || kKept.find(static_cast<char>(c)) != std::string_view::npos)
      out += filters[i];
    else if (c == '%' && i + 2 < filters.size() && IsHex(filters[i + 1]) && IsHex(filters[i + 2]))
      out += '%';
    else
      AppendEscaped(out, c);
  }
  return out;
}

std::string WithQuery(std::string path, std::string_view filters) {
  if (!filters.empty()) path += "?" + QueryText(filters);
  return path;
}

}  // namespace QD::detail
