// A list screen's row of a record, filled from the record's field table: a
// data column titled as a field ("DateCreated" shows the field
// "dateCreated") takes that field's value, in the form its column keeps it.
// Only columns that are no field of the record, or that show something else
// under a field's name, are written by the screen.
#pragma once

#include <QVariant>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "DataGrid.h"
#include "QDAsaasFields.h"

namespace QD {

// True when a column titled `title` shows the field named `wire`: the
// title is the wire name with its first letter in capitals.
bool ColumnShowsField(const char* title, std::string_view wire);

// A field's value as a column of that kind keeps it. Text columns: text as
// is, enumerations as EnumText, dates as GridDateTimeText, money as
// MoneyText, whole numbers in digits, flags "Sim" or "Não". Money columns:
// the amount. Date columns: the date, or nothing for a date never set. A
// value the column cannot hold is a programming error: std::logic_error.
QVariant CellValue(const TColumnDef& column, const TFieldValue& value);

// The cells of `record`'s row in `table`: `own` (the screen's cells, which
// win over a field of the same name) and, for every other data column, the
// field it shows. A data column that is neither is a programming error:
// std::logic_error, before anything is appended.
template <class R>
TTableModel::TFields RecordCells(const TTableModel& table, const TRecordFields<R>& fields,
                                 const R& record, TTableModel::TFields own = {}) {
  TTableModel::TFields cells = std::move(own);
  const size_t owned = cells.size();
  for (const TColumnDef& column : table.Columns()) {
    if (column.Kind == TColumnKind::Action) continue;
    bool given = false;
    for (size_t i = 0; i < owned && !given; ++i)
      given = std::string_view(cells[i].first) == column.Name;
    if (given) continue;
    const TRecordField<R>* field = nullptr;
    for (const TRecordField<R>& f : fields)
      if (ColumnShowsField(column.Name, f.Wire())) {
        field = &f;
        break;
      }
    if (!field)
      throw std::logic_error(std::string("Column '") + column.Name + "' is no field of the record");
    cells.emplace_back(column.Name, CellValue(column, field->Get(record)));
  }
  return cells;
}

// The record's field table, by the record's type.
inline const TRecordFields<TPayment>& FieldsOf(const TPayment&) { return PaymentFields(); }
inline const TRecordFields<TSubscriptionPayment>& FieldsOf(const TSubscriptionPayment&) {
  return SubscriptionPaymentFields();
}
inline const TRecordFields<TCustomer>& FieldsOf(const TCustomer&) { return CustomerFields(); }
inline const TRecordFields<TSubscription>& FieldsOf(const TSubscription&) {
  return SubscriptionFields();
}

// Appends `record`'s row, the record kept behind it.
template <class R>
void AppendFieldRow(TTableModel& table, const R& record, TTableModel::TFields own = {}) {
  table.AppendRecord(record, RecordCells(table, FieldsOf(record), record, std::move(own)));
}

// Rewrites row `row` with `record`: the same cells AppendFieldRow writes.
template <class R>
void ReplaceFieldRow(TTableModel& table, int row, const R& record, TTableModel::TFields own = {}) {
  table.ReplaceRecord(row, record, RecordCells(table, FieldsOf(record), record, std::move(own)));
}

}  // namespace QD
