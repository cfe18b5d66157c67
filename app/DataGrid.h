// The one in-memory table and grid that every list screen uses.
//
// A screen declares its columns as data (a TColumnDef array), appends one row
// per record with TTableModel::AppendRecord, and reacts to clicks through
// TDataGrid::CellClicked, which names the clicked column's field. Grids are
// read-only: what a row shows is text cut to its column, so actions take the
// record kept behind the row (Record, RowId), never a cell's text. Action
// columns (Delete, Notification, Update) hold no data: the grid draws the
// screen's 16 x 16 image in them, 20 pixels right of the cell's left edge.
//
// Every column is always in view: action columns keep the width of their
// image, the data columns share the rest of the grid's width in the
// proportions of their display widths, at any size of the window. A cell
// whose text is cut by its column shows the whole text in a tooltip.
#pragma once

#include <QAbstractTableModel>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVariant>
#include <any>
#include <initializer_list>
#include <map>
#include <span>
#include <utility>
#include <vector>

namespace QD {

enum class TColumnKind {
  Text,    // a text of at most Size characters (longer text is cut)
  Money,   // a double shown by MoneyText
  Date,    // a TDateTime shown as the locale's short date; 0 shows blank
  Action,  // no data; a clickable image
};

struct TColumnDef {
  const char* Name;  // field name, also the column's title
  TColumnKind Kind = TColumnKind::Text;
  int Size = 0;          // characters kept (Text and Action)
  int DisplayWidth = 0;  // data columns: share of the grid's width
  bool Centred = false;
  int Image = -1;  // Action: index into the grid's images
};

class TTableModel : public QAbstractTableModel {
 public:
  explicit TTableModel(std::span<const TColumnDef> columns, QObject* parent = nullptr);

  const std::vector<TColumnDef>& Columns() const { return FColumns; }
  // Column index of a field name; -1 when there is none.
  int FieldIndex(const QString& name) const;

  // Empties the table.
  void Clear();
  using TFields = std::vector<std::pair<const char*, QVariant>>;

  // Appends one row written in full: each pair is a field name and its value
  // (text as QString, money as double, dates as TDateTime double). Unnamed
  // fields stay empty. An unknown field name is a programming error and
  // throws std::logic_error before anything is appended.
  void AppendRow(TFields fields) { AppendRow({}, {}, fields); }
  // Same, keeping `record` (a struct with an Id) behind the row.
  template <class R>
  void AppendRecord(const R& record, TFields fields) {
    AppendRow(QString::fromStdString(record.Id), std::any(record), fields);
  }
  // Rewrites row `row` in full, record included; nothing for a row that does
  // not exist.
  template <class R>
  void ReplaceRecord(int row, const R& record, TFields fields) {
    ReplaceRow(row, QString::fromStdString(record.Id), std::any(record), fields);
  }
  // The record behind a row; null for a row that does not exist or keeps no
  // record of type R.
  template <class R>
  const R* Record(int row) const {
    if (row < 0 || row >= RowCount()) return nullptr;
    return std::any_cast<R>(&FRecords[static_cast<size_t>(row)].Value);
  }
  // The Id of the record behind a row; empty without one.
  QString RowId(int row) const;
  int RowCount() const { return static_cast<int>(FRows.size()); }
  // The stored value of a row's field (invalid QVariant when empty).
  QVariant Field(int row, const QString& name) const;
  // Field as text; empty for a row that does not exist.
  QString Text(int row, const QString& name) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  struct TRowRecord {
    QString Id;
    std::any Value;
  };
  void AppendRow(QString id, std::any record, TFields fields);
  void ReplaceRow(int row, QString id, std::any record, TFields fields);
  QVariant Stored(const TColumnDef& column, const QVariant& value) const;
  std::vector<QVariant> RowOf(const TFields& fields) const;

  std::vector<TColumnDef> FColumns;
  std::vector<std::vector<QVariant>> FRows;
  std::vector<TRowRecord> FRecords;  // one per row
};

class TDataGrid : public QTableView {
  Q_OBJECT
 public:
  TDataGrid(std::span<const TColumnDef> columns, QWidget* parent = nullptr);

  TTableModel& Table() { return *FModel; }
  // The window's image list (16 x 16 each).
  void SetImages(std::vector<QPixmap> images);
  const std::vector<QPixmap>& Images() const { return FImages; }

  // The current row; -1 when the table is empty or none is current.
  int CurrentRow() const;
  // Makes `row` current, unless the table has just been emptied and
  // refilled (a search, or the search after a delete): then the row that was
  // current stays current when its Id is still there, `row` is taken only
  // when it is gone, and the scroll position is kept either way.
  void SetCurrentRow(int row);
  // The current row's field as text ("" without a current row): for showing
  // only; actions take the record behind the row.
  QString CurrentText(const QString& field) const;

  // Sets column widths: action columns kActionColumnWidth (or their title's
  // width when wider), data columns their share of the rest of the viewport.
  void ApplyColumnWidths();
  static constexpr int kActionColumnWidth = 40;  // the image at 20 + 16 + a margin

  // The whole text of a cell that its column cuts; empty when it fits.
  QString CutText(const QModelIndex& index) const;

  // Clicks the cell as the operator would (tests and scripted walks).
  void ClickCell(int row, const QString& field);

 signals:
  // A cell was clicked; its row is already the current one.
  void CellClicked(int row, const QString& field);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Remembers the current row's Id and the scroll position before a refill.
  void KeepView();
  void SelectWithoutScrolling(int row, int column);
  int RowOfId(const QString& id) const;
  // The row's record Id; its Id cell for a row without a record.
  QString RowKey(int row) const;

  TTableModel* FModel;
  std::vector<QPixmap> FImages;
  // Set from the table's reset until the refill is settled by SetCurrentRow.
  bool FRefilling = false;
  QString FKeptId;
  int FKeptColumn = 0;
  int FKeptVertical = 0;
  int FKeptHorizontal = 0;
};

// Draws the grid's own cell, then the action column's image over it.
class TActionDelegate : public QStyledItemDelegate {
 public:
  explicit TActionDelegate(TDataGrid* grid);
  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  // Tooltip: the whole text of a cut cell, nothing otherwise.
  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 private:
  TDataGrid* FGrid;
};

}  // namespace QD
