/*
 * Turns the rows of a parsed sheet into charge rows with typed values, a list of problems and an
 * external reference. CheckRows trims the cells, lets CheckRow parse and validate them, then
 * settles the reference, which comes from the file or is derived from the parsed values. The order
 * matters: the checks expect trimmed cells, and the derived reference needs the parsed fields. The
 * parsers answer bad text with nullopt, so one bad cell neither stops the run nor hides the other
 * problems of its row.
 */
#include "ImportRows.h"

#include <openssl/evp.h>

#include <ctime>
#include <map>
#include <stdexcept>

#include "CpfCnpj.h"
#include "QDDateTime.h"

namespace QD::Billing {

namespace {

bool AllDigits(std::string_view s) {
  // An empty string is not a number; ParseCents relies on this to refuse "1..234" and ",50".
  if (s.empty()) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string TwoDigits(int n) { return (n < 10 ? "0" : "") + std::to_string(n); }

// Part of the content hashed by DerivedReference, so another format here would change the derived
// references.
std::string IsoDay(const TDay& d) {
  return std::to_string(d.Year) + "-" + TwoDigits(d.Month) + "-" + TwoDigits(d.Day);
}

std::string BrDay(const TDay& d) {
  return TwoDigits(d.Day) + "/" + TwoDigits(d.Month) + "/" + std::to_string(d.Year);
}

std::string Sha256Hex(std::string_view data) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest, &size, EVP_sha256(), nullptr) != 1)
    throw std::runtime_error("SHA-256 indisponível");
  static const char* hex = "0123456789abcdef";
  std::string out;
  // High half first, so byte 0x0a gives "0a"; the 32 bytes of SHA-256 become 64 characters.
  for (unsigned int i = 0; i < size; ++i) {
    out += hex[digest[i] >> 4];
    out += hex[digest[i] & 15];
  }
  return out;
}

void CheckRow(TChargeRow& row, TDay today) {
  // Problems add up instead of ending the check, so a row can report a wrong CPF and a missing
  // value together.
  auto problem = [&](std::string text) { row.Problems.push_back(std::move(text)); };

  const std::string& taxId = row.Cell(TColumn::CpfCnpj);
  if (taxId.empty()) {
    problem("CPF/CNPJ ausente");
  } else {
    // row.CpfCnpj receives the bare digits only when the result is Valid.
    switch (CheckCpfCnpj(taxId, row.CpfCnpj)) {
      case TCpfCnpjCheck::Valid:
        break;
      case TCpfCnpjCheck::InvalidCpf:
        problem("CPF inválido");
        break;
      case TCpfCnpjCheck::InvalidCnpj:
        problem("CNPJ inválido");
        break;
      case TCpfCnpjCheck::Malformed:
        problem("CPF/CNPJ inválido: " + Quoted(taxId));
        break;
    }
  }

  const std::string& value = row.Cell(TColumn::Value);
  if (value.empty()) {
    problem("valor ausente");
  } else if (auto cents = ParseCents(value)) {
    row.Cents = *cents;
    // ParseCents refuses a minus sign, so what arrives here is zero, as in "0,00".
    if (*cents <= 0) problem("valor deve ser maior que zero");
  } else {
    problem("valor inválido: " + Quoted(value));
  }

  const std::string& due = row.Cell(TColumn::DueDate);
  if (due.empty()) {
    problem("vencimento ausente");
  } else if (auto day = ParseDay(due)) {
    row.DueDate = *day;
    // A charge due today passes; only earlier days are refused.
    if (*day < today) problem("vencimento no passado: " + BrDay(*day));
  } else {
    problem("vencimento inválido: " + Quoted(due));
  }

  const std::string& form = row.Cell(TColumn::BillingType);
  // ParseBillingType returns nullopt for cards as well as for unknown words; the folded name tells
  // the two apart below.
  const std::string folded = FoldName(form);
  if (form.empty()) {
    problem("forma de pagamento ausente");
  } else if (auto type = ParseBillingType(form)) {
    row.BillingType = *type;
  } else if (folded == "creditcard" || folded.starts_with("cartao")) {
    problem("cartão de crédito não pode ser importado (exige os dados do cartão)");
  } else {
    problem("forma de pagamento desconhecida: " + Quoted(form));
  }

  if (Utf8Length(row.Cell(TColumn::Description)) > kMaxDescription)
    problem("descrição com mais de " + std::to_string(kMaxDescription) + " caracteres");
  if (Utf8Length(row.Cell(TColumn::ExternalReference)) > kMaxExternalReference)
    problem("referência externa com mais de " + std::to_string(kMaxExternalReference) +
            " caracteres");
}

}  // namespace

TDay LocalToday() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) throw std::runtime_error("relógio do sistema ilegível");
  // tm counts years from 1900 and months from 0: 125 and 0 stand for January 2025.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

std::string TChargeRow::Problem() const {
  std::string text;
  for (std::size_t i = 0; i < Problems.size(); ++i) text += (i ? "; " : "") + Problems[i];
  return text;
}

std::string TChargeRow::ProblemText() const {
  return Problems.empty() ? std::string() : "linha " + std::to_string(Line) + ": " + Problem();
}

// Splits the text into whole part and decimals without going through floating point, so no cent is
// lost to rounding. "R$ 1.234,5" loses its space and prefix, gives whole "1234" and decimals "5",
// padded to "50", and returns 123450.
std::optional<std::int64_t> ParseCents(std::string_view text) {
  std::string s;
  for (char c : text)
    if (c != ' ') s += c;
  if (s.starts_with("R$")) s.erase(0, 2);
  if (s.empty()) return std::nullopt;

  std::string whole, decimals;
  const auto comma = s.find(',');
  if (comma != std::string::npos) {
    // Brazilian: ',' before the decimals, '.' between thousands.
    whole = s.substr(0, comma);
    // A second comma stays in the decimals and fails the digit check further down.
    decimals = s.substr(comma + 1);
    if (whole.find('.') != std::string::npos) {
      std::string plain;
      std::size_t start = 0;
      for (std::size_t dot; (dot = whole.find('.', start)) != std::string::npos; start = dot + 1) {
        const std::string group = whole.substr(start, dot - start);
        // The first group may have one to three digits, the later ones exactly three: "12.345,00"
        // passes, "1234.567,00" and "1.23.456,00" do not.
        if (!AllDigits(group) || (start > 0 && group.size() != 3) || group.size() > 3)
          return std::nullopt;
        plain += group;
      }
      const std::string last = whole.substr(start);
      if (last.size() != 3 || !AllDigits(last)) return std::nullopt;
      whole = plain + last;
    }
  } else {
    // Only dots: "1234.56" has a decimal point, "1.234" and "1.234.567" group thousands.
    std::size_t dots = 0;
    for (char c : s) dots += c == '.';
    const auto lastDot = s.rfind('.');
    if (dots == 0) {
      whole = s;
    } else if (dots == 1 && s.size() - lastDot - 1 <= 2) {
      // With a single dot, the digits after it decide: "1234.5" has two or fewer, so they are
      // decimals, while the three of "1.234" make it 1234 whole.
      whole = s.substr(0, lastDot);
      decimals = s.substr(lastDot + 1);
    } else {
      std::size_t start = 0;
      for (std::size_t dot; (dot = s.find('.', start)) != std::string::npos; start = dot + 1) {
        const std::string group = s.substr(start, dot - start);
        if (!AllDigits(group) || (start > 0 && group.size() != 3) || group.size() > 3)
          return std::nullopt;
        whole += group;
      }
      const std::string last = s.substr(start);
      if (last.size() != 3 || !AllDigits(last)) return std::nullopt;
      whole += last;
    }
  }
  if (!AllDigits(whole) || decimals.size() > 2 || (!decimals.empty() && !AllDigits(decimals)))
    return std::nullopt;
  if (comma != std::string::npos && decimals.empty()) return std::nullopt;  // "12,"
  // Thirteen digits times 100 stay well inside 64 bits, so neither stoll nor the multiplication
  // below can overflow.
  if (whole.size() > 13) return std::nullopt;
  while (decimals.size() < 2) decimals += '0';
  return std::stoll(whole) * 100 + std::stoll(decimals);
}

std::optional<TDay> ParseDay(std::string_view text) {
  TDay d;
  // The length limit, at most four digits for the callers here, also keeps stoi from overflowing.
  auto number = [](std::string_view part, std::size_t minDigits, std::size_t maxDigits, int& out) {
    if (part.size() < minDigits || part.size() > maxDigits || !AllDigits(part)) return false;
    out = std::stoi(std::string(part));
    return true;
  };
  const auto slash1 = text.find('/');
  if (slash1 != std::string_view::npos) {
    // Day first, and one digit is enough for day and month: "5/3/2025" is 5 March. A third slash
    // would end up in the year part and fail its length.
    const auto slash2 = text.find('/', slash1 + 1);
    if (slash2 == std::string_view::npos) return std::nullopt;
    if (!number(text.substr(0, slash1), 1, 2, d.Day) ||
        !number(text.substr(slash1 + 1, slash2 - slash1 - 1), 1, 2, d.Month) ||
        !number(text.substr(slash2 + 1), 4, 4, d.Year))
      return std::nullopt;
  } else {
    // The length is tested first, so the fixed positions 4 and 7 exist when they are read.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-' ||
        !number(text.substr(0, 4), 4, 4, d.Year) || !number(text.substr(5, 2), 2, 2, d.Month) ||
        !number(text.substr(8, 2), 2, 2, d.Day))
      return std::nullopt;
  }
  // The patterns alone would let "99/99/2025" through.
  if (!IsValidDate(d.Year, d.Month, d.Day)) return std::nullopt;
  return d;
}

std::optional<TBillingType> ParseBillingType(std::string_view text) {
  const std::string folded = FoldName(text);
  if (folded == "boleto") return TBillingType::BOLETO;
  if (folded == "pix") return TBillingType::PIX;
  if (folded == "undefined" || folded == "adefinir") return TBillingType::UNDEFINED;
  return std::nullopt;
}

// The same parsed values and ordinal always give the same reference. Changing the fields, their
// order or their format gives already imported rows a new one.
std::string DerivedReference(const TChargeRow& row, int ordinal) {
  // Unit separators keep "1|23" and "12|3" apart.
  std::string content = row.CpfCnpj;
  content += '\x1f' + std::to_string(row.Cents);
  content += '\x1f' + IsoDay(row.DueDate);
  content += '\x1f' + std::string(EnumToIdentifier(row.BillingType));
  content += '\x1f' + row.Cell(TColumn::Description);
  // 96 bits of the digest: no two different charges of one account meet.
  return "imp-" + Sha256Hex(content).substr(0, 24) + "-" + std::to_string(ordinal);
}

std::vector<TChargeRow> CheckRows(const TSheet& sheet, TDay today) {
  std::vector<TChargeRow> rows;
  rows.reserve(sheet.Rows.size());
  std::map<std::string, int> explicitAt;     // file reference -> first line
  std::map<std::string, int> identicalSeen;  // content digest -> rows so far
  for (const TSheetRow& source : sheet.Rows) {
    TChargeRow& row = rows.emplace_back();
    row.Line = source.Line;
    row.Cells = source.Fields;
    for (std::string& cell : row.Cells) {
      const auto first = cell.find_first_not_of(" \t");
      // A blank cell must become empty here: substr would throw on npos, and CheckRow tells a
      // missing value from an invalid one by emptiness.
      cell = first == std::string::npos
                 ? std::string()
                 : cell.substr(first, cell.find_last_not_of(" \t") - first + 1);
    }
    CheckRow(row, today);
    if (source.ExtraCells) row.Problems.push_back("há células além das colunas do cabeçalho");

    const std::string& own = row.Cell(TColumn::ExternalReference);
    if (!own.empty()) {
      row.ExternalReference = own;
      // emplace keeps the existing entry, so a third use also names the first line. Rows with
      // other problems claim their reference too, and only the later rows are marked as repeated.
      const auto [at, fresh] = explicitAt.emplace(own, row.Line);
      if (!fresh)
        row.Problems.push_back("referência externa repetida (já usada na linha " +
                               std::to_string(at->second) + ")");
    } else if (row.Ok()) {
      row.DerivedReference = true;
      // The reference with ordinal 1 serves as the key for identical content. The counter starts
      // at 0, so two equal rows get the endings "-1" and "-2", and unrelated rows between them
      // change nothing.
      const std::string first = DerivedReference(row, 1);
      row.ExternalReference = DerivedReference(row, ++identicalSeen[first]);
    }
  }
  return rows;
}

}  // namespace QD::Billing
