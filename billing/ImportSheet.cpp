/*
 * Turns the bytes of a CSV file into a TSheet. ReadSheet decodes them to UTF-8, picks the
 * delimiter and feeds the text to libcsv, whose callbacks gather the non-blank records in a
 * TCollector. The first record is matched against the known column names, and the cells of the
 * others are then placed by column, whatever order the file has them in. Whatever prevents a
 * usable sheet is raised as EImportFile.
 */
#include "ImportSheet.h"

#include <csv.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>

namespace QD::Billing {

namespace {

struct TColumnNames {
  TColumn Column;
  const char* Title;
  // Folded names (see FoldName) that mean the column.
  std::array<const char*, 5> Names;
};

// The entries must stay in TColumn's order, because ColumnTitle uses the enum value as the index.
// The names must be written already folded, since they are compared with FoldName's result;
// nullptr fills the unused places.
const TColumnNames kColumns[kColumnCount] = {
    {TColumn::CpfCnpj, "CPF/CNPJ", {"cpfcnpj", "cpf", "cnpj", "documento", nullptr}},
    {TColumn::Name, "nome", {"nome", "name", "cliente", "nomedocliente", nullptr}},
    {TColumn::Email, "e-mail", {"email", nullptr}},
    {TColumn::Value, "valor", {"valor", "value", nullptr}},
    {TColumn::DueDate, "vencimento", {"vencimento", "duedate", "datadevencimento", nullptr}},
    {TColumn::BillingType,
     "forma de pagamento",
     {"formadepagamento", "formapagamento", "billingtype", "forma", nullptr}},
    {TColumn::Description, "descrição", {"descricao", "description", nullptr}},
    {TColumn::ExternalReference,
     "referência externa",
     {"referenciaexterna", "externalreference", "referencia", nullptr}},
};

constexpr TColumn kRequired[] = {TColumn::CpfCnpj, TColumn::Value, TColumn::DueDate,
                                 TColumn::BillingType};

// The delimiter the first line uses most, quoted text left out; ';' on a tie.
char DetectDelimiter(std::string_view text) {
  int semicolons = 0, commas = 0, tabs = 0;
  bool quoted = false;
  for (char c : text) {
    // A doubled quote inside quoted text toggles twice and so leaves the state as it was.
    if (c == '"') quoted = !quoted;
    if (quoted) continue;
    if (c == '\n' || c == '\r') {
      if (semicolons + commas + tabs > 0) break;
      continue;  // leading blank lines
    }
    semicolons += c == ';';
    commas += c == ',';
    tabs += c == '\t';
  }
  // Commas win over an equal number of tabs, but must outnumber the semicolons: "a;b,c;d" counts
  // two to one and gives ';'.
  if (commas > semicolons && commas >= tabs) return ',';
  if (tabs > semicolons && tabs > commas) return '\t';
  return ';';
}

// Collects libcsv's records with the spreadsheet row each starts on.
struct TCollector {
  std::vector<std::string> Fields;
  bool AnyField = false;
  int LastTerminator = 0;
  int Line = 0;  // rows ended so far
  struct TRecord {
    int Line;
    std::vector<std::string> Fields;
  };
  std::vector<TRecord> Records;

  static void OnField(void* data, std::size_t size, void* self) {
    auto& c = *static_cast<TCollector*>(self);
    // A null pointer becomes empty text, so the field still takes its place and the cells after it
    // keep their columns.
    c.Fields.emplace_back(data ? static_cast<const char*>(data) : "", data ? size : 0);
    c.AnyField = true;
  }
  static void OnRow(int terminator, void* self) {
    auto& c = *static_cast<TCollector*>(self);
    // With every line end reported, CRLF arrives as CR then an empty LF row.
    const bool crlfTail = terminator == '\n' && c.LastTerminator == '\r' && !c.AnyField;
    // Recorded even for the skipped LF, so that a following LF counts as a blank row of its own.
    // "a", CRLF, CRLF, "b" puts b on row 3.
    c.LastTerminator = terminator;
    if (crlfTail) return;
    // Blank rows are counted though not kept. A line break inside quotes ends no record, so the
    // number follows the spreadsheet's rows and not the lines of text.
    ++c.Line;
    bool blank = true;
    for (const std::string& f : c.Fields)
      if (!f.empty()) blank = false;
    if (!blank) c.Records.push_back({c.Line, std::move(c.Fields)});
    // The move above leaves Fields in an unspecified state; clearing makes it ready for the next
    // record.
    c.Fields.clear();
    c.AnyField = false;
  }
};

}  // namespace

std::string_view ColumnTitle(TColumn column) {
  return kColumns[static_cast<std::size_t>(column)].Title;
}

bool ColumnOfHeader(std::string_view header, TColumn& column) {
  // "Data de Vencimento" folds to "datadevencimento" and gives DueDate. When nothing matches,
  // `column` is left untouched.
  const std::string folded = FoldName(header);
  for (const TColumnNames& c : kColumns)
    for (const char* name : c.Names)
      if (name && folded == name) {
        column = c.Column;
        return true;
      }
  return false;
}

TSheet ReadSheet(std::string_view bytes) {
  TSheet sheet;
  const std::string text = DecodeSheetText(bytes, &sheet.Encoding);
  sheet.Delimiter = DetectDelimiter(text);

  csv_parser parser;
  // CSV_REPALL_NL makes libcsv report empty lines too; without it they would be skipped and the
  // row numbers would drift.
  if (csv_init(&parser, CSV_REPALL_NL) != 0) throw EImportFile("sem memória para ler o arquivo");
  // The parser itself lives on the stack; the pointer only makes sure csv_free releases its
  // buffers on every way out, exceptions included.
  std::unique_ptr<csv_parser, void (*)(csv_parser*)> owned(&parser, csv_free);
  csv_set_delim(&parser, static_cast<unsigned char>(sheet.Delimiter));
  TCollector collector;
  // csv_parse returns fewer bytes than it was given when it fails. csv_fini then delivers a last
  // record that has no line end.
  if (csv_parse(&parser, text.data(), text.size(), TCollector::OnField, TCollector::OnRow,
                &collector) != text.size() ||
      csv_fini(&parser, TCollector::OnField, TCollector::OnRow, &collector) != 0)
    throw EImportFile(std::string("o arquivo não pôde ser lido como CSV: ") +
                      csv_strerror(csv_error(&parser)));

  if (collector.Records.empty()) throw EImportFile("o arquivo está vazio");
  const auto& header = collector.Records.front();
  // -1 marks a header cell that names no known column; the cells under it are dropped.
  std::vector<int> columnOf(header.Fields.size(), -1);
  for (std::size_t i = 0; i < header.Fields.size(); ++i) {
    TColumn column;
    if (!ColumnOfHeader(header.Fields[i], column)) continue;
    const auto index = static_cast<std::size_t>(column);
    if (sheet.HasColumn[index])
      throw EImportFile("o cabeçalho (linha " + std::to_string(header.Line) +
                        ") tem duas colunas de " + std::string(ColumnTitle(column)));
    sheet.HasColumn[index] = true;
    columnOf[i] = static_cast<int>(index);
  }
  // All missing columns are gathered first, so one message names them all.
  std::string missing;
  for (TColumn column : kRequired)
    if (!sheet.HasColumn[static_cast<std::size_t>(column)])
      missing += (missing.empty() ? "" : ", ") + std::string(ColumnTitle(column));
  if (!missing.empty())
    throw EImportFile("faltam colunas no cabeçalho (linha " + std::to_string(header.Line) +
                      "): " + missing);

  for (std::size_t r = 1; r < collector.Records.size(); ++r) {
    auto& record = collector.Records[r];
    TSheetRow& row = sheet.Rows.emplace_back();
    row.Line = record.Line;
    for (std::size_t i = 0; i < record.Fields.size(); ++i) {
      if (i >= columnOf.size()) {
        // Empty cells past the header, as trailing delimiters leave, do not mark the row.
        if (!record.Fields[i].empty()) row.ExtraCells = true;
      } else if (columnOf[i] >= 0) {
        row.Fields[static_cast<std::size_t>(columnOf[i])] = std::move(record.Fields[i]);
      }
    }
  }
  return sheet;
}

TSheet ReadSheetFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw EImportFile("não foi possível abrir " + path);
  std::ostringstream bytes;
  // An empty file sets no bad state on `in`; it goes on to ReadSheet, which reports it as empty.
  bytes << in.rdbuf();
  if (in.bad()) throw EImportFile("não foi possível ler " + path);
  return ReadSheet(bytes.str());
}

}  // namespace QD::Billing
