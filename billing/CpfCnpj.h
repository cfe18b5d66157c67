// Brazilian taxpayer numbers: CPF (people, 11 digits) and CNPJ (companies, 14).
#pragma once

#include <string>
#include <string_view>

namespace QD::Billing {

enum class TCpfCnpjCheck {
  Valid,
  Malformed,  // other characters than digits and the usual punctuation, or a length of neither kind
  InvalidCpf,   // 11 digits whose check digits are wrong (or all the same digit)
  InvalidCnpj,  // 14 digits, the same
};

// Checks a CPF or CNPJ written bare or with its punctuation ("529.982.247-25",
// "11.222.333/0001-81"); `digits` receives the bare digits when Valid.
TCpfCnpjCheck CheckCpfCnpj(std::string_view text, std::string& digits);

}  // namespace QD::Billing
