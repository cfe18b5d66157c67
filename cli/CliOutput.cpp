/*
 * Writes records as JSON, CSV or an aligned text table. WriteList and WriteRecord choose the form;
 * values become JSON through JsonValue and text through PlainText, which the CSV and table writers
 * share. A row's values are matched to the columns by position, so each row needs a value for each
 * column.
 */
#include "CliOutput.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <ostream>

#include "QDDateTime.h"

namespace QD::Cli {

namespace {

using TJson = nlohmann::ordered_json;

std::string DateText(const TValue& v) {
  // Zero stands for no date: it gives empty text here and null in JsonValue.
  if (v.Number == 0) return {};
  if (v.Kind == TValueKind::Date) return FormatIsoDate(v.Number);
  const TDateTimeParts p = DecodeDateTime(v.Number);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", p.Year, p.Month, p.Day, p.Hour,
                p.Minute, p.Second);
  return buf;
}

// Up to 15 significant digits, no exponent for amounts of money, with the
// decimal mark asked for.
std::string NumberText(double value, bool money, char decimal) {
  char buf[64];
  if (money)
    std::snprintf(buf, sizeof buf, "%.2f", value);
  else
    std::snprintf(buf, sizeof buf, "%.15g", value);
  std::string s = buf;
  // printf is expected to write '.', which is replaced only when another mark is wanted: 1234.5 as
  // money with ',' gives "1234,50".
  if (decimal != '.') std::replace(s.begin(), s.end(), '.', decimal);
  return s;
}

std::string PlainText(const TValue& v, char decimal) {
  switch (v.Kind) {
    case TValueKind::Text:
      return v.Text;
    case TValueKind::Integer:
      return NumberText(v.Number, false, '.');
    case TValueKind::Money:
      return NumberText(v.Number, true, decimal);
    case TValueKind::Number:
      return NumberText(v.Number, false, decimal);
    case TValueKind::Boolean:
      return v.Flag ? "true" : "false";
    case TValueKind::Date:
    case TValueKind::DateTime:
      return DateText(v);
  }
  return {};
}

TJson JsonValue(const TValue& v) {
  switch (v.Kind) {
    case TValueKind::Text:
      return v.Text;
    case TValueKind::Integer:
      return static_cast<long long>(v.Number);
    case TValueKind::Money:
    case TValueKind::Number:
      // JSON has no way to write NaN or infinity, so they become null.
      return std::isfinite(v.Number) ? TJson(v.Number) : TJson(nullptr);
    case TValueKind::Boolean:
      return v.Flag;
    case TValueKind::Date:
    case TValueKind::DateTime:
      return v.Number == 0 ? TJson(nullptr) : TJson(DateText(v));
  }
  return nullptr;
}

TJson JsonObject(const TColumns& columns, const TRow& row) {
  // TJson is the ordered kind, so the keys keep the columns' order.
  TJson o = TJson::object();
  for (std::size_t i = 0; i < columns.Names.size(); ++i)
    o[columns.Names[i]] = JsonValue(row.Values[i]);
  return o;
}

// A reply's text that is not valid UTF-8 is shown, not fatal.
std::string Dump(const TJson& j) { return j.dump(2, ' ', false, TJson::error_handler_t::replace); }

// Characters on screen of a UTF-8 text (continuation bytes do not count).
std::size_t Width(const std::string& s) {
  return static_cast<std::size_t>(
      std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
}

// Control characters would break the table's lines.
std::string OneLine(std::string s) {
  // The cast matters where char is signed: the bytes of accented letters would be negative and be
  // taken for control characters.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return s;
}

// At most `max` characters, the cut marked by "…", never inside a character.
std::string Cut(const std::string& s, std::size_t max) {
  if (Width(s) <= max) return s;
  std::size_t chars = 0, i = 0;
  for (; i < s.size(); ++i) {
    // Stops at the first byte of character number `max`, so max - 1 characters are kept and "…"
    // takes the last place: with 40, 39 and the mark.
    if ((s[i] & 0xC0) != 0x80 && ++chars == max) break;
  }
  return s.substr(0, i) + "…";
}

constexpr std::size_t kMaxCell = 40;

void WriteCsv(std::ostream& out, const TColumns& columns, const std::vector<TRow>& rows, char sep) {
  // The decimal mark goes with the separator: ';' comes with a decimal comma, any other with a
  // point, so with ',' as separator amounts need no quotes.
  const char decimal = sep == ';' ? ',' : '.';
  for (std::size_t i = 0; i < columns.Names.size(); ++i)
    out << (i ? std::string(1, sep) : "") << CsvField(columns.Names[i], sep);
  out << "\r\n";
  for (const TRow& row : rows) {
    for (std::size_t i = 0; i < row.Values.size(); ++i)
      out << (i ? std::string(1, sep) : "") << CsvField(PlainText(row.Values[i], decimal), sep);
    out << "\r\n";
  }
}

void WriteTable(std::ostream& out, const TColumns& columns, const std::vector<TRow>& rows) {
  // Holds the indexes of the columns the table shows. Below, k counts places in this list, while
  // shown[k] is the place in Names and Values.
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < columns.Names.size(); ++i)
    if (columns.InTable[i]) shown.push_back(i);
  std::vector<std::vector<std::string>> cells(rows.size());
  std::vector<std::size_t> widths;
  for (std::size_t c : shown) widths.push_back(Width(columns.Names[c]));
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t k = 0; k < shown.size(); ++k) {
      // Line breaks are replaced and the text is cut before it is measured, so the widths fit what
      // is really printed.
      cells[r].push_back(Cut(OneLine(PlainText(rows[r].Values[shown[k]], ',')), kMaxCell));
      widths[k] = std::max(widths[k], Width(cells[r].back()));
    }
  }
  // Amounts line up on the right, as in a spreadsheet.
  std::vector<bool> right;
  for (std::size_t c : shown) {
    // The first row's kinds decide for the whole column, header included; with no rows all headers
    // stay on the left.
    const auto kind = rows.empty() ? TValueKind::Text : rows.front().Values[c].Kind;
    right.push_back(kind == TValueKind::Money || kind == TValueKind::Number ||
                    kind == TValueKind::Integer);
  }
  auto line = [&](auto cellAt) {
    std::string text;
    for (std::size_t k = 0; k < shown.size(); ++k) {
      const std::string cell = cellAt(k);
      // The subtraction cannot go below zero, because each width is the largest among the header
      // and the cells of its column.
      const std::string pad(widths[k] - Width(cell), ' ');
      text += right[k] ? pad + cell : cell;
      // Left-aligned cells get their padding here together with the two-space gap, and the last
      // column gets neither, so its text is not followed by blanks. In a column 5 wide, "ab" is
      // followed by 3 + 2 spaces.
      if (k + 1 < shown.size()) text += std::string(right[k] ? 2 : pad.size() + 2, ' ');
    }
    out << text << '\n';
  };
  line([&](std::size_t k) { return columns.Names[shown[k]]; });
  for (const auto& row : cells) line([&](std::size_t k) { return row[k]; });
}

}  // namespace

std::string CsvField(const std::string& text, char separator) {
  // Text is quoted only when it holds a quote, a line break or the separator in use: with ';',
  // a"b;c becomes "a""b;c", while a,b stays as it is.
  if (text.find_first_of(std::string("\"\r\n") + separator) == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

void WriteList(std::ostream& out, const TColumns& columns, const std::vector<TRow>& rows,
               const TOutputOptions& options) {
  switch (options.Format) {
    case TFormat::Json: {
      TJson list = TJson::array();
      for (const TRow& row : rows) list.push_back(JsonObject(columns, row));
      // With no rows this still writes an empty array, so the output remains valid JSON.
      out << Dump(list) << '\n';
      break;
    }
    case TFormat::Csv:
      WriteCsv(out, columns, rows, options.CsvSeparator);
      break;
    case TFormat::Table:
      WriteTable(out, columns, rows);
      break;
  }
}

void WriteRecord(std::ostream& out, const TColumns& columns, const TRow& row,
                 const TOutputOptions& options) {
  switch (options.Format) {
    case TFormat::Json:
      out << Dump(JsonObject(columns, row)) << '\n';
      break;
    case TFormat::Csv:
      // A single record is written as a list of one: the header line and its row.
      WriteCsv(out, columns, {row}, options.CsvSeparator);
      break;
    // Unlike the list's table, this prints one column per line, includes those with InTable off
    // and does not cut long text.
    case TFormat::Table: {
      std::size_t width = 0;
      for (const auto& n : columns.Names) width = std::max(width, n.size());
      for (std::size_t i = 0; i < columns.Names.size(); ++i)
        out << columns.Names[i] << std::string(width - columns.Names[i].size() + 2, ' ')
            << OneLine(PlainText(row.Values[i], ',')) << '\n';
      break;
    }
  }
}

}  // namespace QD::Cli
