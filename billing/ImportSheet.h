// A charges spreadsheet saved as CSV: its header and its rows, numbered as
// the spreadsheet shows them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "ImportText.h"

namespace QD::Billing {

// The columns the import knows, in the order the preview shows them.
enum class TColumn {
  CpfCnpj,
  Name,
  Email,
  Value,
  DueDate,
  BillingType,
  Description,
  ExternalReference,
};
inline constexpr std::size_t kColumnCount = 8;

// The column's name as the operator reads it ("CPF/CNPJ", "vencimento", ...).
std::string_view ColumnTitle(TColumn column);

// The column a header cell names, Portuguese or the service's field name,
// letter case, accents, blanks and punctuation ignored; false when none.
bool ColumnOfHeader(std::string_view header, TColumn& column);

struct TSheetRow {
  int Line = 0;  // the spreadsheet's row number; the header is usually 1
  std::array<std::string, kColumnCount> Fields;
  // Non-empty cells beyond the header's last column.
  bool ExtraCells = false;
};

struct TSheet {
  char Delimiter = ';';
  TSourceEncoding Encoding = TSourceEncoding::Utf8;
  std::array<bool, kColumnCount> HasColumn{};
  // Data rows only: blank rows are left out (their numbers are still counted).
  std::vector<TSheetRow> Rows;
};

// Reads the file's text (any of DecodeSheetText's encodings): the delimiter
// (';', ',' or a tab) is the one the header uses most, quoted fields may hold
// delimiters, quotes and line breaks, lines end in CRLF, LF or CR. Raises
// EImportFile when there is no header or it lacks CPF/CNPJ, valor,
// vencimento or forma de pagamento, or names one column twice.
TSheet ReadSheet(std::string_view bytes);

// ReadSheet of a file's contents; EImportFile when it cannot be read.
TSheet ReadSheetFile(const std::string& path);

}  // namespace QD::Billing
