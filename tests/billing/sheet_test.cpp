// Reading a spreadsheet saved as CSV: encodings, delimiters, quoting, line
// numbers and header names.
#include <gtest/gtest.h>

#include <string>

#include "ImportSheet.h"

namespace QD::Billing {
namespace {

using C = TColumn;

// Fields is indexed by TColumn, not by position in the sheet, so a cell is found the same way
// whatever the order of the columns.
std::string Cell(const TSheetRow& row, TColumn c) { return row.Fields[static_cast<int>(c)]; }

// One content written the ways spreadsheets save it: the rows must read the same.
TEST(ImportSheet, SameContentInEveryEncodingAndDelimiter) {
  struct TCase {
    const char* Name;
    std::string Bytes;
    char Delimiter;
    TSourceEncoding Encoding;
  };
  // Literals are split after a hex escape where the next letter would be read as part of it, as
  // with \xBF before C. Amount and date are written differently from case to case (1.234,56 and
  // 1234.56), so the loop compares just cells whose text is the same in each.
  const TCase cases[] = {
      {"UTF-8 with BOM, ';', CRLF",
       "\xEF\xBB\xBF"
       "CPF/CNPJ;Nome;Valor;Vencimento;Forma de Pagamento;Descrição\r\n"
       "529.982.247-25;João Conceição;1.234,56;05/03/2031;boleto;\"Aula; março\"\r\n",
       ';', TSourceEncoding::Utf8Bom},
      {"UTF-8, ',', LF, API names",
       "cpfCnpj,name,value,dueDate,billingType,description\n"
       "529.982.247-25,João Conceição,1234.56,2031-03-05,BOLETO,\"Aula; março\"\n",
       ',', TSourceEncoding::Utf8},
      {"Windows-1252, ';', CRLF, capitals",
       "CPF/CNPJ;NOME;VALOR;VENCIMENTO;FORMA DE PAGAMENTO;DESCRI\xC7\xC3O\r\n"
       "529.982.247-25;Jo\xE3o Concei\xE7\xE3o;1.234,56;05/03/2031;boleto;\"Aula; mar\xE7o\"\r\n",
       ';', TSourceEncoding::Windows1252},
      {"tabs, CR only",
       "CPF/CNPJ\tnome\tvalor\tvencimento\tforma de pagamento\tdescricao\r"
       "529.982.247-25\tJoão Conceição\t1.234,56\t05/03/2031\tboleto\tAula; março\r",
       '\t', TSourceEncoding::Utf8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const TSheet sheet = ReadSheet(c.Bytes);
    EXPECT_EQ(sheet.Delimiter, c.Delimiter);
    EXPECT_EQ(sheet.Encoding, c.Encoding);
    ASSERT_EQ(sheet.Rows.size(), 1u);
    const TSheetRow& row = sheet.Rows[0];
    EXPECT_EQ(row.Line, 2);
    EXPECT_EQ(Cell(row, C::CpfCnpj), "529.982.247-25");
    EXPECT_EQ(Cell(row, C::Name), "João Conceição");
    EXPECT_EQ(Cell(row, C::Description), "Aula; março");
    // None of the headers above names an e-mail column.
    EXPECT_FALSE(sheet.HasColumn[static_cast<int>(C::Email)]);
  }
}

// Line numbers are the spreadsheet's rows: a quoted line break stays in its
// row, blank rows count but are not read, the header is line 1.
TEST(ImportSheet, RowsNumberedAsTheSpreadsheetShowsThem) {
  // Traced by line: 1 is the header, 2 the row with the quoted break, 3 is blank, 4 has nothing
  // but delimiters, then come 5 and 6. Three rows are left, at 2, 5 and 6.
  const TSheet sheet = ReadSheet(
      "cpf;valor;vencimento;forma;descrição;e-mail\r\n"
      "1;2;3;4;\"duas\r\nlinhas\";a@b.c\r\n"
      "\r\n"
      ";;;;;\r\n"
      "5;6;7;8;\"com \"\"aspas\"\"\";\r\n"
      "9;10;11;12;;;extra\r\n");
  ASSERT_EQ(sheet.Rows.size(), 3u);
  EXPECT_EQ(sheet.Rows[0].Line, 2);
  EXPECT_EQ(Cell(sheet.Rows[0], C::Description), "duas\r\nlinhas");
  EXPECT_EQ(Cell(sheet.Rows[0], C::Email), "a@b.c");
  EXPECT_EQ(sheet.Rows[1].Line, 5);
  EXPECT_EQ(Cell(sheet.Rows[1], C::Description), "com \"aspas\"");
  EXPECT_FALSE(sheet.Rows[1].ExtraCells);
  EXPECT_EQ(sheet.Rows[2].Line, 6);
  EXPECT_TRUE(sheet.Rows[2].ExtraCells);
}

TEST(ImportSheet, FilesThatCannotBeImported) {
  struct TCase {
    std::string Bytes;
    const char* Message;
  };
  const TCase cases[] = {
      {"", "o arquivo está vazio"},
      {"nome;valor;vencimento;forma\n", "faltam colunas no cabeçalho (linha 1): CPF/CNPJ"},
      {"\ncpf;nome\n",
       "faltam colunas no cabeçalho (linha 2): valor, vencimento, forma de pagamento"},
      {"cpf;cnpj;valor;vencimento;forma\n", "o cabeçalho (linha 1) tem duas colunas de CPF/CNPJ"},
      {std::string("\xFF\xFE"
                   "c\0p\0f\0",
                   8),
       "o arquivo está em UTF-16"},
      {"\xEF\xBB\xBF"
       "cpf;valor\xE7\n",
       "o arquivo começa como UTF-8, mas tem caracteres"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    try {
      ReadSheet(c.Bytes);
      ADD_FAILURE() << "read without complaint";
    } catch (const EImportFile& e) {
      // rfind with position 0 tests for a prefix, so each Message needs to give just the start of
      // the text.
      EXPECT_EQ(std::string(e.what()).rfind(c.Message, 0), 0u) << e.what();
    }
  }
}

TEST(ImportSheet, HeaderNamesWithoutRegardToCaseAccentsOrPunctuation) {
  const std::pair<const char*, TColumn> names[] = {
      {"CPF/CNPJ", C::CpfCnpj},
      {"cpf_cnpj", C::CpfCnpj},
      {"E-mail", C::Email},
      {"EMAIL", C::Email},
      {"Referência Externa", C::ExternalReference},
      {"externalReference", C::ExternalReference},
      {"Descrição", C::Description},
      {"DESCRICAO", C::Description},
      {"Forma de pagamento", C::BillingType},
      {"billingType", C::BillingType},
      {"Vencimento", C::DueDate},
      {"dueDate", C::DueDate},
      {"Valor", C::Value},
      {"Nome", C::Name},
  };
  for (const auto& [name, expected] : names) {
    // Value-initialised on each pass, so a match from an earlier name cannot carry over.
    TColumn column{};
    EXPECT_TRUE(ColumnOfHeader(name, column)) << name;
    EXPECT_EQ(column, expected) << name;
  }
  TColumn column{};
  // An unknown header is reported by the return value, not by an exception.
  EXPECT_FALSE(ColumnOfHeader("observações", column));
}

}  // namespace
}  // namespace QD::Billing
