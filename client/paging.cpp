// Paging over the service's lists.
#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

#include "QDAsaas.h"

namespace QD {

namespace {

// The parameter's name: the text before "=" (all of it when there is none).
std::string_view KeyOf(std::string_view parameter) {
  return parameter.substr(0, parameter.find('='));
}

}  // namespace

std::string TQDAsaas::PageFilters(const std::string& Filters, int Offset, int Limit) {
  const std::string limit = "limit=" + std::to_string(std::clamp(Limit, 1, kMaxPageSize));
  const std::string offset = "offset=" + std::to_string(std::max(Offset, 0));
  // Replaced where they stand, so that only the numbers change between pages.
  std::string result;
  bool hasLimit = false, hasOffset = false;
  std::string_view rest = Filters;
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string_view parameter = rest.substr(0, amp);
    rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp + 1);
    std::string_view kept = parameter;
    if (KeyOf(parameter) == "limit") {
      if (hasLimit) continue;
      hasLimit = true;
      kept = limit;
    } else if (KeyOf(parameter) == "offset") {
      if (hasOffset) continue;
      hasOffset = true;
      kept = offset;
    } else if (parameter.empty()) {
      continue;
    }
    if (!result.empty()) result += '&';
    result += kept;
  }
  for (const auto& [present, parameter] : {std::pair{hasLimit, &limit}, {hasOffset, &offset}}) {
    if (present) continue;
    if (!result.empty()) result += '&';
    result += *parameter;
  }
  return result;
}

}  // namespace QD
