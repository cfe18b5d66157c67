#include "DataGrid.h"

#include <QEvent>
#include <QHeaderView>
#include <QPainter>
#include <stdexcept>

#include "ScreenKit.h"

namespace QD {

TTableModel::TTableModel(std::span<const TColumnDef> columns, QObject* parent)
    : QAbstractTableModel(parent), FColumns(columns.begin(), columns.end()) {}

int TTableModel::FieldIndex(const QString& name) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (name == QLatin1String(FColumns[i].Name)) return static_cast<int>(i);
  return -1;
}

void TTableModel::Clear() {
  beginResetModel();
  FRows.clear();
  endResetModel();
}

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

std::vector<QVariant> TTableModel::RowOf(
    std::initializer_list<std::pair<const char*, QVariant>> fields) const {
  std::vector<QVariant> row(FColumns.size());
  for (const auto& [name, value] : fields) {
    const int i = FieldIndex(QLatin1String(name));
    if (i < 0) throw std::logic_error(std::string("Field '") + name + "' not found");
    row[static_cast<size_t>(i)] = Stored(FColumns[static_cast<size_t>(i)], value);
  }
  return row;
}

void TTableModel::ReplaceRow(int at,
                             std::initializer_list<std::pair<const char*, QVariant>> fields) {
  if (at < 0 || at >= RowCount()) return;
  FRows[static_cast<size_t>(at)] = RowOf(fields);
  emit dataChanged(index(at, 0), index(at, columnCount() - 1));
}

void TTableModel::AppendRow(std::initializer_list<std::pair<const char*, QVariant>> fields) {
  std::vector<QVariant> row = RowOf(fields);
  const int at = RowCount();
  beginInsertRows({}, at, at);
  FRows.push_back(std::move(row));
  endInsertRows();
}

QVariant TTableModel::Field(int row, const QString& name) const {
  const int c = FieldIndex(name);
  if (row < 0 || row >= RowCount() || c < 0) return {};
  return FRows[static_cast<size_t>(row)][static_cast<size_t>(c)];
}

QString TTableModel::Text(int row, const QString& name) const {
  return Field(row, name).toString();
}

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
    return QLatin1String(FColumns[static_cast<size_t>(section)].Name);
  return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = QAbstractTableModel::flags(index);
  if (index.isValid() && FColumns[static_cast<size_t>(index.column())].Kind == TColumnKind::Text)
    f |= Qt::ItemIsEditable;
  return f;
}

bool TTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  const TColumnDef& column = FColumns[static_cast<size_t>(index.column())];
  if (column.Kind != TColumnKind::Text) return false;
  FRows[static_cast<size_t>(index.row())][static_cast<size_t>(index.column())] =
      Stored(column, value);
  emit dataChanged(index, index, {role});
  return true;
}

TDataGrid::TDataGrid(std::span<const TColumnDef> columns, QWidget* parent)
    : QTableView(parent), FModel(new TTableModel(columns, this)) {
  setModel(FModel);
  setItemDelegate(new TActionDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setWordWrap(false);
  verticalHeader()->setVisible(false);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  ApplyColumnWidths();
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
    SetCurrentRow(index.row());
    emit CellClicked(index.row(),
                     QLatin1String(FModel->Columns()[static_cast<size_t>(index.column())].Name));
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

void TDataGrid::SetCurrentRow(int row) {
  if (row < 0 || row >= FModel->RowCount()) return;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  setCurrentIndex(FModel->index(row, column));
}

QString TDataGrid::CurrentText(const QString& field) const {
  return FModel->Text(CurrentRow(), field);
}

void TDataGrid::ApplyColumnWidths() {
  const QFontMetrics metrics(font());
  const int charWidth = metrics.horizontalAdvance(QLatin1Char('0'));
  const auto& columns = FModel->Columns();
  for (size_t i = 0; i < columns.size(); ++i)
    setColumnWidth(static_cast<int>(i), columns[i].DisplayWidth * charWidth + 8);
  verticalHeader()->setDefaultSectionSize(std::max(metrics.height() + 6, 20));
}

void TDataGrid::ClickCell(int row, const QString& field) {
  const int column = FModel->FieldIndex(field);
  const QModelIndex index = FModel->index(row, column);
  if (!index.isValid()) return;
  emit clicked(index);
}

void TDataGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) ApplyColumnWidths();
}

TActionDelegate::TActionDelegate(TDataGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

void TActionDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyledItemDelegate::paint(painter, option, index);
  const TColumnDef& column = FGrid->Table().Columns()[static_cast<size_t>(index.column())];
  if (column.Kind != TColumnKind::Action || column.Image < 0) return;
  const auto& images = FGrid->Images();
  if (static_cast<size_t>(column.Image) >= images.size()) return;
  painter->drawPixmap(option.rect.left() + 20, option.rect.top(),
                      images[static_cast<size_t>(column.Image)]);
}

}  // namespace QD
