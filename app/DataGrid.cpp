/*
 * Keeps a list's rows in memory and shows them in a read-only grid that holds the operator's place
 * across a refill. Values are cut or converted once, as a row is built, and turned into display
 * text only when the view asks for it. A refill is Clear, then the appended rows, then
 * SetCurrentRow: the model's reset signal makes the grid remember its current row and scroll
 * position, the insert signal lets it find that row again, and SetCurrentRow settles the rest.
 * Values and records lie in two parallel vectors that must change together.
 */
#include "DataGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <stdexcept>

#include "ScreenKit.h"

namespace QD {

// The definitions are copied, but Name stays a pointer, so the text it points to must outlive the
// model.
TTableModel::TTableModel(std::span<const TColumnDef> columns, QObject* parent)
    : QAbstractTableModel(parent), FColumns(columns.begin(), columns.end()) {}

int TTableModel::FieldIndex(const QString& name) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (name == QString::fromUtf8(FColumns[i].Name)) return static_cast<int>(i);
  return -1;
}

void TTableModel::Clear() {
  // This signals the grid to remember its place, which reads the old rows, so it must come before
  // they are cleared.
  beginResetModel();
  FRows.clear();
  FRecords.clear();
  endResetModel();
}

// Text is cut to Size characters: with Size 5, "Boleto" is kept as "Bolet", and with Size 0
// nothing of it is kept. A Money or Date value that does not convert to a number becomes 0.
QVariant TTableModel::Stored(const TColumnDef& column, const QVariant& value) const {
  if (!value.isValid()) return {};
  switch (column.Kind) {
    case TColumnKind::Text:
    case TColumnKind::Action:
      return value.toString().left(column.Size);
    case TColumnKind::Money:
    case TColumnKind::Date:
      return value.toDouble();
  }
  return {};
}

// Starts from an invalid value per column, which is what leaves unnamed fields empty. A field
// named twice keeps the later value.
std::vector<QVariant> TTableModel::RowOf(const TFields& fields) const {
  std::vector<QVariant> row(FColumns.size());
  for (const auto& [name, value] : fields) {
    const int i = FieldIndex(QString::fromUtf8(name));
    if (i < 0) throw std::logic_error(std::string("Field '") + name + "' not found");
    row[static_cast<size_t>(i)] = Stored(FColumns[static_cast<size_t>(i)], value);
  }
  return row;
}

void TTableModel::ReplaceRow(int at, QString id, std::any record, TFields fields) {
  if (at < 0 || at >= RowCount()) return;
  // RowOf may throw on an unknown field; it does so before the old row or its record is touched.
  FRows[static_cast<size_t>(at)] = RowOf(fields);
  FRecords[static_cast<size_t>(at)] = {std::move(id), std::move(record)};
  // Announced as a change and not as a reset, so the grid keeps its current row and scroll
  // position.
  emit dataChanged(index(at, 0), index(at, columnCount() - 1));
}

void TTableModel::AppendRow(QString id, std::any record, TFields fields) {
  // Built before beginInsertRows, because a throw after it would leave the views waiting for an
  // insertion that never ends.
  std::vector<QVariant> row = RowOf(fields);
  const int at = RowCount();
  beginInsertRows({}, at, at);
  FRows.push_back(std::move(row));
  FRecords.push_back({std::move(id), std::move(record)});
  // The grid reads the new row's Id while this call runs, so the values and the record must both
  // be in place by now.
  endInsertRows();
}

QString TTableModel::RowId(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return FRecords[static_cast<size_t>(row)].Id;
}

QVariant TTableModel::Field(int row, const QString& name) const {
  const int c = FieldIndex(name);
  if (row < 0 || row >= RowCount() || c < 0) return {};
  return FRows[static_cast<size_t>(row)][static_cast<size_t>(c)];
}

QString TTableModel::Text(int row, const QString& name) const {
  return Field(row, name).toString();
}

// The table is flat: a valid parent is a cell, and cells have no children.
int TTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : RowCount();
}

int TTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TColumnDef& column = FColumns[static_cast<size_t>(index.column())];
  const QVariant& value =
      FRows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())];
  switch (role) {
    case Qt::DisplayRole:
      if (!value.isValid()) return QString();
      if (column.Kind == TColumnKind::Money) return MoneyText(value.toDouble());
      // Without the test for 0, an empty date would show as the type's day zero, 30/12/1899 in
      // pt_BR.
      if (column.Kind == TColumnKind::Date)
        return value.toDouble() == 0 ? QString() : ShortDateText(value.toDouble());
      return value.toString();
    case Qt::EditRole:
      return value;
    case Qt::TextAlignmentRole:
      if (column.Centred) return int(Qt::AlignCenter);
      if (column.Kind == TColumnKind::Money) return int(Qt::AlignRight | Qt::AlignVCenter);
      return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
      return {};
  }
}

QVariant TTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
      section < columnCount())
    return QString::fromUtf8(FColumns[static_cast<size_t>(section)].Name);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TTableModel::flags(const QModelIndex& index) const {
  // Selectable, never editable: a keypress must not change what a row shows.
  return QAbstractTableModel::flags(index) & ~Qt::ItemIsEditable;
}

TDataGrid::TDataGrid(std::span<const TColumnDef> columns, QWidget* parent)
    : QTableView(parent), FModel(new TTableModel(columns, this)) {
  // The model goes in first: the header has sections to set a resize mode on only once it knows
  // the columns.
  setModel(FModel);
  setItemDelegate(new TActionDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setTextElideMode(Qt::ElideRight);
  horizontalHeader()->setMinimumSectionSize(8);
  const auto& defs = FModel->Columns();
  // Fixed stops the operator from dragging these columns; ApplyColumnWidths can still set their
  // width.
  for (size_t i = 0; i < defs.size(); ++i)
    if (defs[i].Kind == TColumnKind::Action)
      horizontalHeader()->setSectionResizeMode(static_cast<int>(i), QHeaderView::Fixed);
  ApplyColumnWidths();
  connect(FModel, &QAbstractItemModel::modelAboutToBeReset, this, [this] { KeepView(); });
  connect(FModel, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) {
            // The row that was current comes back: current again at once, so that
            // a handler reading the current row meanwhile sees the same record.
            if (!FRefilling || FKeptId.isEmpty()) return;
            for (int row = first; row <= last; ++row)
              if (RowKey(row) == FKeptId) SelectWithoutScrolling(row, FKeptColumn);
          });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    // A click settles a pending refill. Left set, the flag would make SetCurrentRow return to the
    // remembered row instead of the clicked one.
    FRefilling = false;
    SetCurrentRow(index.row());
    emit CellClicked(index.row(), QString::fromUtf8(
                                      FModel->Columns()[static_cast<size_t>(index.column())].Name));
  });
}

void TDataGrid::SetImages(std::vector<QPixmap> images) {
  FImages = std::move(images);
  viewport()->update();
}

int TDataGrid::CurrentRow() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? index.row() : -1;
}

// After a refill the remembered Id wins over the argument: if the current record moved from row 4
// to row 2, SetCurrentRow(0) selects row 2. If it is gone, row 0 is taken. The flag is cleared
// first, so the next call simply selects the row it is given.
void TDataGrid::SetCurrentRow(int row) {
  if (FRefilling) {
    FRefilling = false;
    const int kept = RowOfId(FKeptId);
    if (kept >= 0) row = kept;
    if (row >= 0 && row < FModel->RowCount()) SelectWithoutScrolling(row, FKeptColumn);
    // The scroll ranges follow the new rows only after a layout pass.
    updateGeometries();
    // A scroll bar limits the value to its range, so a list that became shorter stops at its end.
    verticalScrollBar()->setValue(FKeptVertical);
    horizontalScrollBar()->setValue(FKeptHorizontal);
    return;
  }
  if (row < 0 || row >= FModel->RowCount()) return;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  setCurrentIndex(FModel->index(row, column));
}

// Runs while the old rows still exist. Each reset overwrites what was kept, so one refill should
// be a single Clear, the appends and one SetCurrentRow.
void TDataGrid::KeepView() {
  const QModelIndex current = currentIndex();
  FKeptVertical = verticalScrollBar()->value();
  FKeptHorizontal = horizontalScrollBar()->value();
  // The first fill has nothing to keep: it behaves as asked.
  FRefilling = current.isValid() || FKeptVertical > 0 || FKeptHorizontal > 0;
  FKeptId = current.isValid() ? RowKey(current.row()) : QString();
  FKeptColumn = current.isValid() ? current.column() : 0;
}

// Making a cell current normally scrolls it into view, which would lose the operator's position;
// the earlier setting is put back afterwards.
void TDataGrid::SelectWithoutScrolling(int row, int column) {
  const bool scrolls = hasAutoScroll();
  setAutoScroll(false);
  setCurrentIndex(FModel->index(row, column));
  setAutoScroll(scrolls);
}

int TDataGrid::RowOfId(const QString& id) const {
  // An empty Id means nothing was remembered; it must not match a row that has no key either.
  if (id.isEmpty()) return -1;
  for (int row = 0; row < FModel->RowCount(); ++row)
    if (RowKey(row) == id) return row;
  return -1;
}

QString TDataGrid::RowKey(int row) const {
  const QString id = FModel->RowId(row);
  return id.isEmpty() ? FModel->Text(row, QStringLiteral("Id")) : id;
}

QString TDataGrid::CurrentText(const QString& field) const {
  return FModel->Text(CurrentRow(), field);
}

// Worked example: a viewport of 500 with one action column of 40 leaves 460. Display widths 10, 20
// and 30 get 76, 153 and 230, which is 459, and the last data column takes the missing pixel,
// ending at 231.
void TDataGrid::ApplyColumnWidths() {
  const QFontMetrics metrics(font());
  const auto& columns = FModel->Columns();
  // An action column is as wide as its image, or its title when that is wider.
  const QFontMetrics titles(horizontalHeader()->font());
  auto actionWidth = [&titles](const TColumnDef& c) {
    // A title 35 pixels wide needs 47 with its padding, more than the 40 the image asks for.
    return std::max(kActionColumnWidth, titles.horizontalAdvance(QString::fromUtf8(c.Name)) + 12);
  };
  int actions = 0;
  int shares = 0;
  for (const TColumnDef& c : columns) {
    if (c.Kind == TColumnKind::Action)
      actions += actionWidth(c);
    else
      shares += std::max(c.DisplayWidth, 1);
  }
  const int room = std::max(0, viewport()->width() - actions);
  int given = 0;
  int lastData = -1;
  for (size_t i = 0; i < columns.size(); ++i) {
    int width = actionWidth(columns[i]);
    if (columns[i].Kind != TColumnKind::Action) {
      // Multiplied before dividing, since the integer quotient of a column's part and the total
      // would nearly always be 0.
      width = shares > 0 ? room * std::max(columns[i].DisplayWidth, 1) / shares : 0;
      given += width;
      lastData = static_cast<int>(i);
    }
    setColumnWidth(static_cast<int>(i), width);
  }
  // What the rounding left goes to the last data column.
  if (lastData >= 0 && room > given) setColumnWidth(lastData, columnWidth(lastData) + room - given);
  // The floor of 20 keeps a 16-pixel image inside the row when the font is small.
  verticalHeader()->setDefaultSectionSize(std::max(metrics.height() + 6, 20));
}

QString TDataGrid::CutText(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const TColumnDef& column = FModel->Columns()[static_cast<size_t>(index.column())];
  if (column.Kind == TColumnKind::Action) return {};
  const QString text = FModel->data(index, Qt::DisplayRole).toString();
  if (text.isEmpty()) return {};
  // Approximates the blank the style leaves on both sides of a cell's text. With a margin of 3, a
  // column of 60 has room for 54: a text 54 wide fits, one of 55 is returned as cut.
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int room = columnWidth(index.column()) - 2 * margin;
  return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

void TDataGrid::ClickCell(int row, const QString& field) {
  const int column = FModel->FieldIndex(field);
  // An unknown field gives column -1 and so an invalid index, as does a row that does not exist;
  // neither clicks anything.
  const QModelIndex index = FModel->index(row, column);
  if (!index.isValid()) return;
  emit clicked(index);
}

void TDataGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  // Title widths and the row height are measured from fonts, so they must be worked out again.
  if (event->type() == QEvent::FontChange) ApplyColumnWidths();
}

void TDataGrid::resizeEvent(QResizeEvent* event) {
  // Also called when a scroll bar appears and the viewport narrows.
  QTableView::resizeEvent(event);
  ApplyColumnWidths();
}

TActionDelegate::TActionDelegate(TDataGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

void TActionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  // The base paints first, so that the selection background lies under the image and does not
  // cover it.
  QStyledItemDelegate::paint(painter, option, index);
  const TColumnDef& column = FGrid->Table().Columns()[static_cast<size_t>(index.column())];
  if (column.Kind != TColumnKind::Action || column.Image < 0) return;
  const auto& images = FGrid->Images();
  // The grid may be painted before SetImages is called; the cell then simply has no image.
  if (static_cast<size_t>(column.Image) >= images.size()) return;
  painter->drawPixmap(option.rect.left() + 20, option.rect.top(),
                      images[static_cast<size_t>(column.Image)]);
}

bool TActionDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                const QStyleOptionViewItem& option, const QModelIndex& index) {
  if (event->type() != QEvent::ToolTip)
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  const QString whole = FGrid->CutText(index);
  if (whole.isEmpty())
    QToolTip::hideText();
  else
    QToolTip::showText(event->globalPos(), whole, view, option.rect);
  return true;
}

}  // namespace QD
