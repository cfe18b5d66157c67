#include "TaxId.h"

#include <algorithm>

namespace QD::Sandbox {

namespace {

// Mod-11 check digit over `digits`, the weights running from `firstWeight`
// down to 2 and, for CNPJ, wrapping back to 9.
char CheckDigit(std::string_view digits, bool cnpj) {
  int sum = 0;
  int weight = static_cast<int>(digits.size()) + 1;
  for (char c : digits) {
    int w = weight;
    if (cnpj && w > 9) w -= 8;
    sum += (c - '0') * w;
    --weight;
  }
  const int rest = sum % 11;
  return static_cast<char>('0' + (rest < 2 ? 0 : 11 - rest));
}

}  // namespace

std::string CompleteCpfCnpj(std::string_view base) {
  const bool cnpj = base.size() == 12;
  std::string digits(base);
  digits += CheckDigit(digits, cnpj);
  digits += CheckDigit(digits, cnpj);
  return digits;
}

std::optional<std::string> NormaliseCpfCnpj(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digits += c;
    } else if (c != '.' && c != '-' && c != '/' && c != ' ') {
      return std::nullopt;
    }
  }
  if (digits.size() != 11 && digits.size() != 14) return std::nullopt;
  // Repeated digits pass the arithmetic but are never issued.
  if (std::all_of(digits.begin(), digits.end(), [&](char c) { return c == digits[0]; })) {
    return std::nullopt;
  }
  if (CompleteCpfCnpj(std::string_view(digits).substr(0, digits.size() - 2)) != digits) {
    return std::nullopt;
  }
  return digits;
}

}  // namespace QD::Sandbox
