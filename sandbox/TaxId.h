// Brazilian taxpayer numbers: CPF (people, 11 digits) and CNPJ (companies, 14).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace QD::Sandbox {

// The digits of a CPF or CNPJ written bare or with the usual punctuation
// ("123.456.789-09", "11.222.333/0001-81"); nothing when other characters
// appear, the length fits neither kind or a check digit is wrong.
std::optional<std::string> NormaliseCpfCnpj(std::string_view text);

// Appends the two check digits to the first 9 (CPF) or 12 (CNPJ) digits.
std::string CompleteCpfCnpj(std::string_view base);

}  // namespace QD::Sandbox
