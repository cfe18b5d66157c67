#include "CpfCnpj.h"

#include <algorithm>

namespace QD::Billing {

namespace {

// Mod-11 check digit: weights from the length + 1 down to 2, CNPJ weights
// wrapping back to 9 after 2.
char CheckDigit(std::string_view digits, bool cnpj) {
  int sum = 0;
  int weight = static_cast<int>(digits.size()) + 1;
  for (char c : digits) {
    int w = weight--;
    if (cnpj && w > 9) w -= 8;
    sum += (c - '0') * w;
  }
  const int rest = sum % 11;
  return static_cast<char>('0' + (rest < 2 ? 0 : 11 - rest));
}

}  // namespace

TCpfCnpjCheck CheckCpfCnpj(std::string_view text, std::string& digits) {
  std::string bare;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      bare += c;
    else if (c != '.' && c != '-' && c != '/' && c != ' ')
      return TCpfCnpjCheck::Malformed;
  }
  if (bare.size() != 11 && bare.size() != 14) return TCpfCnpjCheck::Malformed;
  const bool cnpj = bare.size() == 14;
  const TCpfCnpjCheck invalid = cnpj ? TCpfCnpjCheck::InvalidCnpj : TCpfCnpjCheck::InvalidCpf;
  // Repeated digits pass the arithmetic but are never issued.
  if (std::all_of(bare.begin(), bare.end(), [&](char c) { return c == bare[0]; })) return invalid;
  std::string expected = bare.substr(0, bare.size() - 2);
  expected += CheckDigit(expected, cnpj);
  expected += CheckDigit(expected, cnpj);
  if (expected != bare) return invalid;
  digits = std::move(bare);
  return TCpfCnpjCheck::Valid;
}

}  // namespace QD::Billing
