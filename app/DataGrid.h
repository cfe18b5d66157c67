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
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <span>
#include <string>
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
  ~TTableModel() override;

  const std::vector<TColumnDef>& Columns() const { return FColumns; }
  // Column index of a field name; -1 when there is none.
  int FieldIndex(const QString& name) const;

  // Empties the table (the sort order chosen stays for the next rows).
  void Clear();
  using TFields = std::vector<std::pair<const char*, QVariant>>;

  // Appends one row written in full: each pair is a field name and its value
  // (text as QString, money as double, dates as TDateTime double). Unnamed
  // fields stay empty. An unknown field name is a programming error and
  // throws std::logic_error before anything is appended.
  void AppendRow(const TFields& fields) { AppendRow(kNoStore, 0, fields); }
  // Same, keeping `record` (a struct with an Id) behind the row. A record of
  // a list given to KeepRecords is not copied: the row refers to it.
  template <class R>
  void AppendRecord(const R& record, const TFields& fields) {
    const auto [store, index] = Place(record);
    AppendRow(store, index, fields);
  }
  // Rewrites row `row` in full, record included; nothing for a row that does
  // not exist.
  template <class R>
  void ReplaceRecord(int row, const R& record, const TFields& fields) {
    if (row < 0 || row >= RowCount()) return;
    const auto [store, index] = Place(record);
    ReplaceRow(row, store, index, fields);
  }
  // Takes a list of records for rows about to be appended from it: the
  // table holds them once, until Clear. Returns the list kept.
  template <class R>
  const std::vector<R>& KeepRecords(std::vector<R> records) {
    auto kept = std::make_unique<TRecords<R>>();
    kept->Items = std::move(records);
    const std::vector<R>& items = kept->Items;
    FStores.push_back(std::move(kept));
    return items;
  }
  // The record behind a row; null for a row that does not exist or keeps no
  // record of type R.
  template <class R>
  const R* Record(int row) const {
    const TRowRef* ref = RefOf(row);
    if (!ref || ref->Store == kNoStore) return nullptr;
    const TStore* store = FStores[ref->Store].get();
    if (const auto* kept = dynamic_cast<const TRecords<R>*>(store)) return &kept->Items[ref->Index];
    if (const auto* own = dynamic_cast<const TOwnRecords<R>*>(store))
      return &own->Items[ref->Index];
    return nullptr;
  }
  // The Id of the record behind a row; empty without one.
  QString RowId(int row) const;
  // Every row appended, shown or not yet shown.
  int RowCount() const { return static_cast<int>(FRefs.size()); }
  // The stored value of a row's field (invalid QVariant when empty).
  QVariant Field(int row, const QString& name) const;
  // Field as text; empty for a row that does not exist.
  QString Text(int row, const QString& name) const;

  // Rows appended between BeginAppend and the matching EndAppend reach the
  // views in one insertion at EndAppend (or at Publish), not one by one.
  void BeginAppend();
  void EndAppend();
  // Shows the rows appended so far now.
  void Publish();

  // Sorts by a data column: money and dates by value, texts by the locale's
  // order (texts that are all dates or all amounts by their value); column
  // -1 returns to the order of appending. Rows appended later take their
  // place in the order. Nothing for an action column.
  void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
  int SortColumn() const { return FSortColumn; }
  Qt::SortOrder SortOrder() const { return FSortOrder; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  // Records behind rows, of any type: lists kept whole, and copies of single
  // records (a deque, so a record does not move while others are added).
  struct TStore {
    virtual ~TStore() = default;
    virtual QString Id(uint32_t index) const = 0;
  };
  template <class R>
  struct TRecords final : TStore {
    std::vector<R> Items;
    QString Id(uint32_t index) const override { return QString::fromStdString(Items[index].Id); }
  };
  template <class R>
  struct TOwnRecords final : TStore {
    std::deque<R> Items;
    QString Id(uint32_t index) const override { return QString::fromStdString(Items[index].Id); }
  };
  static constexpr uint32_t kNoStore = UINT32_MAX;
  struct TRowRef {
    uint32_t Store = kNoStore;
    uint32_t Index = 0;
  };
  // A row's texts lie one after another in the arena from the row's start;
  // each text cell holds where its text ends, counted from there, with
  // kNoText set for a cell without a value.
  static constexpr uint16_t kNoText = 0x8000;
  static constexpr size_t kMaxRowText = 0x7fff;

  // Where `record` lives: in a kept list when it is one of its records, else
  // a copy in the table's own store for its type.
  template <class R>
  std::pair<uint32_t, uint32_t> Place(const R& record) {
    for (size_t s = FStores.size(); s-- > 0;) {
      const auto* kept = dynamic_cast<const TRecords<R>*>(FStores[s].get());
      if (!kept || kept->Items.empty()) continue;
      const R* first = kept->Items.data();
      if (std::less_equal<const R*>()(first, &record) &&
          std::less<const R*>()(&record, first + kept->Items.size()))
        return {static_cast<uint32_t>(s), static_cast<uint32_t>(&record - first)};
    }
    TOwnRecords<R>* own = nullptr;
    uint32_t at = 0;
    for (size_t s = 0; s < FStores.size() && !own; ++s)
      if ((own = dynamic_cast<TOwnRecords<R>*>(FStores[s].get()))) at = static_cast<uint32_t>(s);
    if (!own) {
      FStores.push_back(std::make_unique<TOwnRecords<R>>());
      own = static_cast<TOwnRecords<R>*>(FStores.back().get());
      at = static_cast<uint32_t>(FStores.size() - 1);
    }
    own->Items.push_back(record);
    return {at, static_cast<uint32_t>(own->Items.size() - 1)};
  }

  void AppendRow(uint32_t store, uint32_t index, const TFields& fields);
  void ReplaceRow(int row, uint32_t store, uint32_t index, const TFields& fields);
  // Column of a field name given by a screen; throws when there is none.
  size_t ColumnOf(const char* name) const;
  // Writes a row's cells at storage row `at` (past the end: a new row).
  void WriteCells(size_t at, const TFields& fields);
  // Storage row of a row as the views see it; rows not yet shown follow in
  // the order they were appended.
  size_t Stored(int row) const;
  const TRowRef* RefOf(int row) const;
  QVariant Value(size_t stored, size_t column) const;
  QString CellText(size_t stored, size_t column) const;
  // Storage rows in the order of the current sort, all of them.
  std::vector<uint32_t> SortedOrder() const;
  // Reorders the rows shown, keeping every persistent index on its row.
  void Reorder(std::vector<uint32_t> order);

  std::vector<TColumnDef> FColumns;
  // Per column: its slot among the row's texts or among its numbers.
  std::vector<size_t> FSlot;
  size_t FTexts = 0;
  size_t FNumbers = 0;
  // Storage rows, in the order appended: FTexts text ends and FNumbers
  // numbers each (NaN for no value); texts as UTF-8 in one arena.
  std::vector<uint32_t> FRowStart;
  std::vector<uint16_t> FTextEnds;
  std::vector<double> FNumberCells;
  std::string FArena;
  // A row being written, before it is stored.
  struct TScratch {
    std::vector<QByteArray> Texts;
    std::vector<uint8_t> Given;
    std::vector<double> Numbers;
  } FScratch;
  std::vector<TRowRef> FRefs;
  std::vector<std::unique_ptr<TStore>> FStores;
  // The views' rows: storage rows in the order shown.
  std::vector<uint32_t> FOrder;
  int FBatch = 0;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
};

// Appends rows to `table` in one insertion for the life of the batch.
class TAppendBatch {
 public:
  explicit TAppendBatch(TTableModel& table) : FTable(table) { FTable.BeginAppend(); }
  ~TAppendBatch() { FTable.EndAppend(); }
  TAppendBatch(const TAppendBatch&) = delete;
  TAppendBatch& operator=(const TAppendBatch&) = delete;

 private:
  TTableModel& FTable;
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
  // A click on a column's title: sorts by it, ascending first, the other way
  // on the next click; action columns do not sort.
  void SortBy(int column);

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
