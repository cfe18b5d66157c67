/*
 * Converts a record's field values into grid cells and decides which field a column title stands
 * for. RecordCells matches each data column with ColumnShowsField and passes the field found to
 * CellValue, which checks that the column can hold it. Mismatches end in std::logic_error instead
 * of an empty cell.
 */
#include "GridRows.h"

#include <cstring>

#include "Conversions.h"

namespace QD {

namespace {

// The field's value in a text column.
QString TextOf(const TFieldValue& value) {
  switch (value.Kind) {
    case TFieldKind::Text:
      return ToQ(value.Text);
    case TFieldKind::Enum:
      return EnumText(value.Text);
    case TFieldKind::Date:
      return GridDateTimeText(value.Number);
    case TFieldKind::Money:
      return MoneyText(value.Number);
    case TFieldKind::Integer:
      return QString::number(static_cast<long long>(value.Number));
    case TFieldKind::Boolean:
      return value.Flag ? QStringLiteral("Sim") : QStringLiteral("Não");
  }
  // Reached only when Kind holds none of the values handled above.
  throw std::logic_error("Unknown field kind");
}

}  // namespace

// Only an ASCII capital in first place is lowered; the rest must match exactly, so "DateCreated"
// matches "dateCreated" but not "datecreated". The size check also keeps empty names away from
// wire[0] and substr(1).
bool ColumnShowsField(const char* title, std::string_view wire) {
  const size_t size = std::strlen(title);
  if (size == 0 || size != wire.size()) return false;
  const char first = title[0] >= 'A' && title[0] <= 'Z' ? char(title[0] - 'A' + 'a') : title[0];
  return first == wire[0] && wire.substr(1) == std::string_view(title + 1, size - 1);
}

// Each break leads to the throw at the end. Action columns have no value, and RecordCells skips
// them before calling this.
QVariant CellValue(const TColumnDef& column, const TFieldValue& value) {
  switch (column.Kind) {
    case TColumnKind::Text:
      return TextOf(value);
    case TColumnKind::Money:
      if (value.Kind == TFieldKind::Money || value.Kind == TFieldKind::Integer) return value.Number;
      break;
    case TColumnKind::Date:
      if (value.Kind == TFieldKind::Date)
        return value.Number != 0 ? QVariant(value.Number) : QVariant();
      break;
    case TColumnKind::Action:
      break;
  }
  throw std::logic_error(std::string("Column '") + column.Name + "' cannot show its field");
}

}  // namespace QD
