// Checking the rows before anything is sent, and the external reference
// that keeps each charge from being created twice.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CpfCnpj.h"
#include "ImportRows.h"

namespace QD::Billing {
namespace {

// Spreadsheet text is checked here in two stages: single cells through the parsers for money, days
// and CPF/CNPJ, then whole sheets built in memory by SheetOf and passed to CheckRows. CheckRows
// turns cells into typed values, collects the problems of each row and fills in a reference where
// the sheet gives none. The day passed as today is fixed, so the results for past due dates do not
// depend on the clock.
const TDay kToday{2030, 6, 15};

TEST(ImportRows, MoneyAsSpreadsheetsWriteIt) {
  // Results are whole cents. A point followed by three digits groups thousands, so "1.234" is
  // 123400, while "12.5" has a decimal point and is 1250. Zero parses here; CheckRows is what
  // refuses it as a charge.
  const std::pair<const char*, std::int64_t> good[] = {
      {"1.234,56", 123456},
      {"1234,56", 123456},
      {"1234.56", 123456},
      {"1.234", 123400},
      {"1.234.567", 123456700},
      {"150", 15000},
      {"150,5", 15050},
      {"R$ 1.234,56", 123456},
      {"0,01", 1},
      {"12.5", 1250},
      {"0", 0},
  };
  for (const auto& [text, cents] : good) EXPECT_EQ(ParseCents(text), cents) << text;
  // A comma is only ever the decimal mark, with one or two digits after it, so "12,345" is refused
  // and not guessed to be thousands. Signs and trailing words are refused as well.
  for (const char* bad : {"", "abc", "1,234,56", "12,", "1.23,45", "12,345", "1.2345", "-5",
                          "1.234.56", ",5", "10 reais"})
    EXPECT_FALSE(ParseCents(bad).has_value()) << bad;
}

TEST(ImportRows, DaysInBrazilianOrIsoForm) {
  EXPECT_EQ(ParseDay("05/03/2031"), (TDay{2031, 3, 5}));
  // The day comes first: 5 March, not 3 May. Single digits are allowed in this form but not in the
  // ISO one.
  EXPECT_EQ(ParseDay("5/3/2031"), (TDay{2031, 3, 5}));
  EXPECT_EQ(ParseDay("2031-03-05"), (TDay{2031, 3, 5}));
  // An impossible day such as 31 February is refused, not rolled over into March.
  for (const char* bad :
       {"31/02/2031", "2031-3-5", "05-03-2031", "05/03/31", "ontem", "2031/03/05"})
    EXPECT_FALSE(ParseDay(bad).has_value()) << bad;
}

TEST(ImportRows, CpfAndCnpjCheckDigits) {
  // Eleven digits are checked as a CPF and fourteen as a CNPJ; ten are malformed. 111.111.111-11
  // satisfies the check digit arithmetic, so repeated digits need a rule of their own.
  const std::pair<const char*, TCpfCnpjCheck> cases[] = {
      {"529.982.247-25", TCpfCnpjCheck::Valid},
      {"52998224725", TCpfCnpjCheck::Valid},
      {"11.222.333/0001-81", TCpfCnpjCheck::Valid},
      {"529.982.247-24", TCpfCnpjCheck::InvalidCpf},
      {"111.111.111-11", TCpfCnpjCheck::InvalidCpf},
      {"11.222.333/0001-82", TCpfCnpjCheck::InvalidCnpj},
      {"5299822472", TCpfCnpjCheck::Malformed},
      {"529x982x247x25", TCpfCnpjCheck::Malformed},
  };
  for (const auto& [text, expected] : cases) {
    std::string digits;
    EXPECT_EQ(CheckCpfCnpj(text, digits), expected) << text;
    // The digits are examined only for valid input; what the other results leave in the string is
    // not relied on.
    if (expected == TCpfCnpjCheck::Valid) {
      EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
    }
  }
}

TSheet SheetOf(std::initializer_list<std::array<std::string, kColumnCount>> rows) {
  TSheet sheet;
  // Marks every column as present, so an empty cell counts as a missing value and not as a missing
  // column.
  sheet.HasColumn.fill(true);
  int line = 1;
  for (const auto& fields : rows) {
    TSheetRow& row = sheet.Rows.emplace_back();
    row.Line = ++line;
    row.Fields = fields;
  }
  return sheet;
}

// cpf, name, email, value, due date, form, description, reference
TEST(ImportRows, EachProblemNamedWithItsSpreadsheetLine) {
  const TSheet sheet = SheetOf({
      {"529.982.247-25", "Ana", "", "10,00", "15/06/2030", "boleto", "", ""},
      {"529.982.247-24", "Bia", "", "10,00", "15/06/2030", "pix", "", ""},
      {"11.222.333/0001-82", "Loja", "", "10,00", "15/06/2030", "PIX", "", ""},
      {"52998224725", "Caio", "", "0,00", "14/06/2030", "cheque", "", ""},
      {"", "Duda", "", "", "", "", "", ""},
      {"52998224725", "Eva", "", "abc", "30/02/2030", "cartão de crédito", "", ""},
      {"52998224725", "Fê", "", "5", "2030-07-01", "A definir", "", "REF-1"},
      {"52998224725", "Gil", "", "6", "2030-07-01", "undefined", "", "REF-1"},
  });
  const std::vector<TChargeRow> rows = CheckRows(sheet, kToday);
  const char* expected[] = {
      "",
      "linha 3: CPF inválido",
      "linha 4: CNPJ inválido",
      "linha 5: valor deve ser maior que zero; vencimento no passado: 14/06/2030; forma de "
      "pagamento desconhecida: \"cheque\"",
      "linha 6: CPF/CNPJ ausente; valor ausente; vencimento ausente; forma de pagamento ausente",
      "linha 7: valor inválido: \"abc\"; vencimento inválido: \"30/02/2030\"; cartão de crédito "
      "não pode ser importado (exige os dados do cartão)",
      "",
      "linha 9: referência externa repetida (já usada na linha 8)",
  };
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i].ProblemText(), expected[i]);
  EXPECT_EQ(rows[0].CpfCnpj, "52998224725");
  EXPECT_EQ(rows[0].Cents, 1000);
  EXPECT_EQ(rows[0].BillingType, TBillingType::BOLETO);
  EXPECT_EQ(rows[6].BillingType, TBillingType::UNDEFINED);
  EXPECT_EQ(rows[6].ExternalReference, "REF-1");
  EXPECT_FALSE(rows[6].DerivedReference);
}

// The reference depends on what is charged, written in any form, and on the
// order among identical rows; names and e-mails do not change it.
TEST(ImportRows, DerivedReferenceFollowsTheContent) {
  // The first three rows are the same charge: "1.234,50", "1234.5" and "1234,50" are all 123450
  // cents. Each later row changes one thing: value, due date, form, description or CPF/CNPJ.
  const TSheet sheet = SheetOf({
      {"529.982.247-25", "Ana", "a@x.com", "1.234,50", "05/07/2030", "boleto", "Aula", ""},
      {"52998224725", "Ana Souza", "", "1234.5", "2030-07-05", "BOLETO", "Aula", ""},
      {"52998224725", "Ana", "", "1234,50", "05/07/2030", "boleto", "Aula", ""},
      {"52998224725", "Ana", "", "1234,51", "05/07/2030", "boleto", "Aula", ""},
      {"52998224725", "Ana", "", "1234,50", "06/07/2030", "boleto", "Aula", ""},
      {"52998224725", "Ana", "", "1234,50", "05/07/2030", "pix", "Aula", ""},
      {"52998224725", "Ana", "", "1234,50", "05/07/2030", "boleto", "Aula 2", ""},
      {"11.222.333/0001-81", "Ana", "", "1234,50", "05/07/2030", "boleto", "Aula", ""},
  });
  const std::vector<TChargeRow> rows = CheckRows(sheet, kToday);
  ASSERT_EQ(rows.size(), 8u);
  for (const TChargeRow& row : rows) {
    ASSERT_TRUE(row.Ok()) << row.ProblemText();
    EXPECT_TRUE(row.DerivedReference);
    EXPECT_LE(row.ExternalReference.size(), kMaxExternalReference);
  }
  // The three identical rows: the same base, ordinals 1, 2, 3.
  const std::string base =
      rows[0].ExternalReference.substr(0, rows[0].ExternalReference.size() - 1);
  // The base is the reference without its last character, which works because the ordinals here
  // have one digit.
  EXPECT_EQ(rows[0].ExternalReference, base + "1");
  EXPECT_EQ(rows[1].ExternalReference, base + "2");
  EXPECT_EQ(rows[2].ExternalReference, base + "3");
  std::set<std::string> all;
  for (const TChargeRow& row : rows) all.insert(row.ExternalReference);
  // The set drops duplicates, so equal sizes prove that all eight references differ.
  EXPECT_EQ(all.size(), rows.size());

  // Read again, or from the same rows in another file, the references are the same.
  const std::vector<TChargeRow> again = CheckRows(sheet, kToday);
  for (std::size_t i = 0; i < rows.size(); ++i)
    EXPECT_EQ(again[i].ExternalReference, rows[i].ExternalReference);
}

}  // namespace
}  // namespace QD::Billing
