#include "QDCloudHeaders.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace QD::cloud {

namespace {

bool IsTokenChar(unsigned char c) {
  if (std::isalnum(c)) return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Header values are never put into messages: one of them carries the API key.
void ValidateHeader(std::string_view name, std::string_view value) {
  if (name.empty() || !std::all_of(name.begin(), name.end(), [](char c) { return IsTokenChar(c); }))
    throw EQDCloudException("Invalid HTTP header name");
  if (HasLineBreak(value))
    throw EQDCloudException("Invalid value for HTTP header \"" + std::string(name) +
                            "\": line breaks are not allowed");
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

void Append(TSlist& list, const std::string& line) {
  curl_slist* grown = curl_slist_append(list.get(), line.c_str());
  if (!grown) throw EQDCloudException("Out of memory while building the request headers");
  list.release();
  list.reset(grown);
}

}  // namespace

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

bool HasLineBreak(std::string_view s) {
  return s.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int SecondsOf(std::string_view value) {
  int seconds = -1;
  const char* end = value.data() + value.size();
  auto [ptr, ec] = std::from_chars(value.data(), end, seconds);
  if (value.empty() || ec != std::errc() || ptr != end || seconds < 0) return -1;
  return seconds;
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

TSlist BuildHeaders(const std::vector<std::pair<std::string, std::string>>& clientHeaders,
                    const TQDHeaderList* perRequest) {
  TSlist list;
  auto overridden = [&](const std::string& name) {
    return perRequest &&
           std::any_of(perRequest->begin(), perRequest->end(),
                       [&](const TQDHeader& h) { return EqualsNoCase(h.Key(), name); });
  };
  for (const auto& [name, value] : clientHeaders) {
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

}  // namespace QD::cloud
