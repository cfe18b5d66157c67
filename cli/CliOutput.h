// How the command-line tool prints records: a readable table, JSON with the
// service's field names, or CSV for spreadsheets.
#pragma once

#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "QDAsaasTypes.h"

namespace QD::Cli {

enum class TValueKind { Text, Integer, Money, Number, Boolean, Date, DateTime };

// One field of one record, typed so that each format writes it its own way.
struct TValue {
  TValueKind Kind = TValueKind::Text;
  std::string Text;
  double Number = 0;  // Integer, Money, Number, Date and DateTime (a TDateTime)
  bool Flag = false;
};

// A value of each kind, for the field tables.
inline TValue Text(std::string s) { return {TValueKind::Text, std::move(s), 0, false}; }
inline TValue Integer(int n) { return {TValueKind::Integer, {}, static_cast<double>(n), false}; }
inline TValue Money(double v) { return {TValueKind::Money, {}, v, false}; }
inline TValue Flag(bool b) { return {TValueKind::Boolean, {}, 0, b}; }
inline TValue Date(TDate d) { return {TValueKind::Date, {}, d, false}; }
inline TValue DateTime(TDateTime d) { return {TValueKind::DateTime, {}, d, false}; }

// One column: the service's field name, whether the table shows it, and how
// it is read from the record.
template <class R>
struct TField {
  const char* Name;
  bool InTable;
  std::function<TValue(const R&)> Get;
};

enum class TFormat { Table, Json, Csv };

struct TOutputOptions {
  TFormat Format = TFormat::Table;
  char CsvSeparator = ';';  // ';' writes ',' decimals; any other writes '.'
};

// A record flattened to its columns' values, in column order.
struct TRow {
  std::vector<TValue> Values;
};

// Columns without the record type, once the rows are built.
struct TColumns {
  std::vector<std::string> Names;
  std::vector<bool> InTable;
};

// Writes a list of rows (JSON: an array of objects).
void WriteList(std::ostream& out, const TColumns& columns, const std::vector<TRow>& rows,
               const TOutputOptions& options);
// Writes one record (table: one "field: value" line per column; JSON: one object).
void WriteRecord(std::ostream& out, const TColumns& columns, const TRow& row,
                 const TOutputOptions& options);

// A CSV field quoted when it holds the separator, a quote or a line break.
std::string CsvField(const std::string& text, char separator);

template <class R>
TColumns ColumnsOf(const std::vector<TField<R>>& fields) {
  TColumns c;
  for (const auto& f : fields) {
    c.Names.emplace_back(f.Name);
    c.InTable.push_back(f.InTable);
  }
  return c;
}

template <class R>
TRow RowOf(const std::vector<TField<R>>& fields, const R& record) {
  TRow row;
  for (const auto& f : fields) row.Values.push_back(f.Get(record));
  return row;
}

template <class R>
std::vector<TRow> RowsOf(const std::vector<TField<R>>& fields, const std::vector<R>& records) {
  std::vector<TRow> rows;
  rows.reserve(records.size());
  for (const R& r : records) rows.push_back(RowOf(fields, r));
  return rows;
}

template <class R>
void WriteList(std::ostream& out, const std::vector<TField<R>>& fields,
               const std::vector<R>& records, const TOutputOptions& options) {
  WriteList(out, ColumnsOf(fields), RowsOf(fields, records), options);
}

template <class R>
void WriteRecord(std::ostream& out, const std::vector<TField<R>>& fields, const R& record,
                 const TOutputOptions& options) {
  WriteRecord(out, ColumnsOf(fields), RowOf(fields, record), options);
}

}  // namespace QD::Cli
