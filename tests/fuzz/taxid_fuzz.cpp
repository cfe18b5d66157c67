// CPF/CNPJ checks. An accepted text is 11 or 14 digits with their own check digits, written
// with nothing but the usual punctuation; a number completed from any 9 or 12 digits is
// accepted bare and punctuated, and a change of either check digit is always refused.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "TaxId.h"

namespace {

[[noreturn]] void Fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "taxid_fuzz: %s %.100s\n", what, std::string(detail).c_str());
  std::abort();
}

// For an empty string all_of returns true without calling the lambda, so digits[0] is not read.
bool Repeated(const std::string& digits) {
  return std::all_of(digits.begin(), digits.end(), [&](char c) { return c == digits[0]; });
}

void CheckText(std::string_view text) {
  const auto digits = QD::Sandbox::NormaliseCpfCnpj(text);
  // A refusal proves nothing about arbitrary text, so the rules below apply to accepted texts
  // alone.
  if (!digits) return;
  if (digits->size() != 11 && digits->size() != 14) Fail("accepted length", text);
  std::string kept;
  for (char c : text) {
    if (c >= '0' && c <= '9')
      kept += c;
    else if (c != '.' && c != '-' && c != '/' && c != ' ')
      Fail("accepted a foreign character", text);
  }
  if (kept != *digits) Fail("digits differ from the text's", text);
  if (Repeated(kept)) Fail("accepted a repeated digit", text);
  // Drops the last two digits and computes them again: 11 digits go back to a base of 9, 14 to a
  // base of 12.
  if (QD::Sandbox::CompleteCpfCnpj(std::string_view(kept).substr(0, kept.size() - 2)) != kept)
    Fail("accepted wrong check digits", text);
}

// Digits made from the input's bytes.
void CheckCompleted(const uint8_t* data, size_t size) {
  // Reads the first byte unconditionally, so the caller must pass at least one. Its lowest bit
  // picks the 14-digit form over the 11-digit one.
  const bool cnpj = data[0] & 1;
  const std::size_t baseLength = cnpj ? 12 : 9;
  // One selector byte plus the base are needed: 10 bytes for the short form, 13 for the long one.
  if (size < 1 + baseLength) return;
  std::string base;
  // Reduces each byte to a digit; byte 65, for example, becomes '5'.
  for (std::size_t i = 0; i < baseLength; ++i) base += static_cast<char>('0' + data[1 + i] % 10);
  const std::string full = QD::Sandbox::CompleteCpfCnpj(base);
  if (full.size() != baseLength + 2 || full.compare(0, baseLength, base) != 0)
    Fail("completion changed the base", full);
  // A base of equal digits can complete to more of the same: 111111111 gets check digits 11. Such
  // a number must be refused although its check digits are right, so the acceptance tests below do
  // not apply.
  if (Repeated(full)) {
    if (QD::Sandbox::NormaliseCpfCnpj(full)) Fail("accepted a repeated digit", full);
    return;
  }
  // An empty result compares unequal to a string, so this catches a refusal as well as altered
  // digits.
  if (QD::Sandbox::NormaliseCpfCnpj(full) != full) Fail("refused its own completion", full);
  const std::string punctuated = cnpj ? full.substr(0, 2) + "." + full.substr(2, 3) + "." +
                                            full.substr(5, 3) + "/" + full.substr(8, 4) + "-" +
                                            full.substr(12)
                                      : full.substr(0, 3) + "." + full.substr(3, 3) + "." +
                                            full.substr(6, 3) + "-" + full.substr(9);
  if (QD::Sandbox::NormaliseCpfCnpj(punctuated) != full)
    Fail("refused the punctuated form", punctuated);
  // Replaces one check digit at a time with each of the nine other digits, giving 18 variants that
  // must all be refused.
  for (std::size_t at : {full.size() - 2, full.size() - 1}) {
    for (char d = '0'; d <= '9'; ++d) {
      if (d == full[at]) continue;
      std::string changed = full;
      changed[at] = d;
      if (QD::Sandbox::NormaliseCpfCnpj(changed)) Fail("accepted a changed check digit", changed);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckText(std::string_view(reinterpret_cast<const char*>(data), size));
  // The text check accepts empty input; the completion check needs the selector byte.
  if (size > 0) CheckCompleted(data, size);
  return 0;
}
