#include "DataGrid.h"

#include <QCollator>
#include <QEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <optional>
#include <stdexcept>

#include "ScreenKit.h"

namespace QD {

namespace {

constexpr double kNoNumber = std::numeric_limits<double>::quiet_NaN();

// Digit runs of `text` split by single separators; nothing when another
// character shows up.
std::optional<std::vector<int>> DigitGroups(QStringView text, QStringView separators) {
  std::vector<int> groups;
  bool inGroup = false;
  for (const QChar ch : text) {
    if (ch.isDigit()) {
      if (!inGroup) groups.push_back(0);
      if (groups.back() > 99999) return std::nullopt;
      groups.back() = groups.back() * 10 + ch.digitValue();
      inGroup = true;
    } else if (inGroup && separators.contains(ch)) {
      inGroup = false;
    } else {
      return std::nullopt;
    }
  }
  if (!inGroup) return std::nullopt;
  return groups;
}

// A date (and time) as the locale writes it short, as yyyymmddHHMMSS.
std::optional<double> DateKey(QStringView text, const QString& shortFormat) {
  const auto groups = DigitGroups(text, u"/.-: ");
  if (!groups || groups->size() < 3 || groups->size() > 6) return std::nullopt;
  const auto d = shortFormat.indexOf(QLatin1Char('d'));
  const auto m = shortFormat.indexOf(QLatin1Char('M'));
  const auto y = shortFormat.indexOf(QLatin1Char('y'));
  if (d < 0 || m < 0 || y < 0) return std::nullopt;
  auto rank = [&](qsizetype at) { return static_cast<size_t>((at > d) + (at > m) + (at > y)); };
  const int day = (*groups)[rank(d)];
  const int month = (*groups)[rank(m)];
  int year = (*groups)[rank(y)];
  if (year < 100) year += 2000;
  if (day < 1 || day > 31 || month < 1 || month > 12) return std::nullopt;
  double key = (year * 100.0 + month) * 100.0 + day;
  for (size_t i = 3; i < 6; ++i) key = key * 100.0 + (i < groups->size() ? (*groups)[i] : 0);
  return key;
}

// An amount as the locale writes it ("-R$ 1.234,56", "+R$ 5,00", "12").
std::optional<double> AmountKey(QStringView text, const QLocale& locale) {
  text = text.trimmed();
  double sign = 1;
  if (text.startsWith(u'-') || text.startsWith(u'+')) {
    sign = text.front() == u'-' ? -1 : 1;
    text = text.mid(1).trimmed();
  }
  if (text.startsWith(u"R$")) text = text.mid(2).trimmed();
  const QString group = locale.groupSeparator();
  const QString point = locale.decimalPoint();
  double whole = 0;
  double fraction = 0;
  double scale = 1;
  bool digits = false;
  bool afterPoint = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch.isDigit()) {
      digits = true;
      if (afterPoint)
        fraction += ch.digitValue() * (scale /= 10);
      else
        whole = whole * 10 + ch.digitValue();
    } else if (!afterPoint && point.size() == 1 && ch == point[0]) {
      afterPoint = true;
    } else if (afterPoint || group.size() != 1 || ch != group[0]) {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  return sign * (whole + fraction);
}

// Keys of a text column whose every filled cell is a date, or every one an
// amount; empty cells first. Nothing for any other column.
std::optional<std::vector<double>> NumericKeys(const std::vector<QString>& texts) {
  const QLocale locale;
  const QString shortFormat = locale.dateFormat(QLocale::ShortFormat);
  constexpr double kEmpty = -std::numeric_limits<double>::infinity();
  for (const bool dates : {true, false}) {
    std::vector<double> keys(texts.size(), kEmpty);
    bool every = true;
    bool any = false;
    for (size_t r = 0; r < texts.size() && every; ++r) {
      if (texts[r].isEmpty()) continue;
      const auto key = dates ? DateKey(texts[r], shortFormat) : AmountKey(texts[r], locale);
      if (!key)
        every = false;
      else {
        keys[r] = *key;
        any = true;
      }
    }
    if (every && any) return keys;
  }
  return std::nullopt;
}

// The locale's order, digit runs by their value ("Parcela 2" before "Parcela 10").
std::vector<QCollatorSortKey> CollationKeys(const std::vector<QString>& texts) {
  QCollator collator{QLocale()};
  collator.setNumericMode(true);
  std::vector<QCollatorSortKey> keys;
  keys.reserve(texts.size());
  for (const QString& text : texts) keys.push_back(collator.sortKey(text));
  return keys;
}

}  // namespace

TTableModel::TTableModel(std::span<const TColumnDef> columns, QObject* parent)
    : QAbstractTableModel(parent), FColumns(columns.begin(), columns.end()) {
  for (const TColumnDef& c : FColumns) {
    const bool number = c.Kind == TColumnKind::Money || c.Kind == TColumnKind::Date;
    FSlot.push_back(number ? FNumbers++ : FTexts++);
  }
}

TTableModel::~TTableModel() = default;

int TTableModel::FieldIndex(const QString& name) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (name == QString::fromUtf8(FColumns[i].Name)) return static_cast<int>(i);
  return -1;
}

size_t TTableModel::ColumnOf(const char* name) const {
  for (size_t i = 0; i < FColumns.size(); ++i)
    if (std::strcmp(name, FColumns[i].Name) == 0) return i;
  throw std::logic_error(std::string("Field '") + name + "' not found");
}

void TTableModel::Clear() {
  beginResetModel();
  // Moved out, not cleared: a large list gives its memory back.
  FRowStart = std::vector<uint32_t>();
  FTextEnds = std::vector<uint16_t>();
  FNumberCells = std::vector<double>();
  FArena = std::string();
  FRefs = std::vector<TRowRef>();
  FStores.clear();
  FOrder = std::vector<uint32_t>();
  endResetModel();
}

void TTableModel::WriteCells(size_t at, const TFields& fields) {
  std::vector<QByteArray>& texts = FScratch.Texts;
  std::vector<uint8_t>& given = FScratch.Given;
  std::vector<double>& numbers = FScratch.Numbers;
  texts.resize(FTexts);
  for (QByteArray& text : texts) text.clear();
  given.assign(FTexts, 0);
  numbers.assign(FNumbers, kNoNumber);
  size_t length = 0;
  for (const auto& [name, value] : fields) {
    const size_t c = ColumnOf(name);  // throws before any change
    const TColumnDef& column = FColumns[c];
    if (!value.isValid()) continue;
    if (column.Kind == TColumnKind::Money || column.Kind == TColumnKind::Date) {
      numbers[FSlot[c]] = value.toDouble();
      continue;
    }
    QByteArray& text = texts[FSlot[c]];
    length -= static_cast<size_t>(text.size());
    text = value.toString().left(column.Size).toUtf8();
    length += static_cast<size_t>(text.size());
    given[FSlot[c]] = 1;
  }
  if (length > kMaxRowText) throw std::length_error("A grid row's text is too long");
  if (at == FRowStart.size()) {
    FRowStart.push_back(0);
    FTextEnds.resize(FTextEnds.size() + FTexts);
    FNumberCells.resize(FNumberCells.size() + FNumbers);
  }
  // A rewritten row takes new room at the arena's end; the old stays unused.
  FRowStart[at] = static_cast<uint32_t>(FArena.size());
  uint16_t end = 0;
  for (size_t slot = 0; slot < FTexts; ++slot) {
    FArena.append(texts[slot].constData(), static_cast<size_t>(texts[slot].size()));
    end = static_cast<uint16_t>(end + texts[slot].size());
    FTextEnds[at * FTexts + slot] = given[slot] ? end : static_cast<uint16_t>(end | kNoText);
  }
  std::copy(numbers.begin(), numbers.end(),
            FNumberCells.begin() + static_cast<std::ptrdiff_t>(at * FNumbers));
}

void TTableModel::ReplaceRow(int row, uint32_t store, uint32_t index, const TFields& fields) {
  const size_t at = Stored(row);
  WriteCells(at, fields);
  FRefs[at] = {store, index};
  if (row < rowCount()) emit dataChanged(this->index(row, 0), this->index(row, columnCount() - 1));
}

void TTableModel::AppendRow(uint32_t store, uint32_t index, const TFields& fields) {
  WriteCells(FRefs.size(), fields);
  FRefs.push_back({store, index});
  if (FBatch == 0) Publish();
}

void TTableModel::BeginAppend() { ++FBatch; }

void TTableModel::EndAppend() {
  if (FBatch == 0 || --FBatch > 0) return;
  Publish();
  // Growth by doubling can leave much of a large list's room unused.
  if (FArena.capacity() > FArena.size() + FArena.size() / 4 + 4096) FArena.shrink_to_fit();
  if (FTextEnds.capacity() > FTextEnds.size() + FTextEnds.size() / 4 + 256)
    FTextEnds.shrink_to_fit();
  if (FRowStart.capacity() > FRowStart.size() + FRowStart.size() / 4 + 256)
    FRowStart.shrink_to_fit();
  if (FNumberCells.capacity() > FNumberCells.size() + FNumberCells.size() / 4 + 256)
    FNumberCells.shrink_to_fit();
  if (FRefs.capacity() > FRefs.size() + FRefs.size() / 4 + 256) FRefs.shrink_to_fit();
}

void TTableModel::Publish() {
  const size_t shown = FOrder.size();
  const size_t total = FRefs.size();
  if (shown == total) return;
  if (FSortColumn >= 0 && shown == 0) {
    // A refill of a sorted table: the rows arrive in their places.
    std::vector<uint32_t> order = SortedOrder();
    beginInsertRows({}, 0, static_cast<int>(total) - 1);
    FOrder = std::move(order);
    endInsertRows();
    return;
  }
  beginInsertRows({}, static_cast<int>(shown), static_cast<int>(total) - 1);
  FOrder.reserve(total);
  for (size_t i = shown; i < total; ++i) FOrder.push_back(static_cast<uint32_t>(i));
  endInsertRows();
  if (FSortColumn >= 0) Reorder(SortedOrder());
}

size_t TTableModel::Stored(int row) const {
  const auto r = static_cast<size_t>(row);
  return r < FOrder.size() ? FOrder[r] : r;
}

const TTableModel::TRowRef* TTableModel::RefOf(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  return &FRefs[Stored(row)];
}

QString TTableModel::RowId(int row) const {
  const TRowRef* ref = RefOf(row);
  if (!ref || ref->Store == kNoStore) return {};
  return FStores[ref->Store]->Id(ref->Index);
}

QString TTableModel::CellText(size_t stored, size_t column) const {
  const size_t slot = FSlot[column];
  const uint16_t* ends = &FTextEnds[stored * FTexts];
  if (ends[slot] & kNoText) return {};
  const size_t start = slot == 0 ? 0 : (ends[slot - 1] & ~kNoText);
  const size_t end = ends[slot] & ~kNoText;
  return QString::fromUtf8(FArena.data() + FRowStart[stored] + start,
                           static_cast<qsizetype>(end - start));
}

QVariant TTableModel::Value(size_t stored, size_t column) const {
  const TColumnDef& def = FColumns[column];
  if (def.Kind == TColumnKind::Money || def.Kind == TColumnKind::Date) {
    const double number = FNumberCells[stored * FNumbers + FSlot[column]];
    return std::isnan(number) ? QVariant() : QVariant(number);
  }
  if (FTextEnds[stored * FTexts + FSlot[column]] & kNoText) return {};
  return CellText(stored, column);
}

QVariant TTableModel::Field(int row, const QString& name) const {
  const int c = FieldIndex(name);
  if (row < 0 || row >= RowCount() || c < 0) return {};
  return Value(Stored(row), static_cast<size_t>(c));
}

QString TTableModel::Text(int row, const QString& name) const {
  return Field(row, name).toString();
}

std::vector<uint32_t> TTableModel::SortedOrder() const {
  std::vector<uint32_t> order(FRefs.size());
  std::iota(order.begin(), order.end(), 0u);
  if (FSortColumn < 0) return order;
  const auto column = static_cast<size_t>(FSortColumn);
  const TColumnDef& def = FColumns[column];
  const bool descending = FSortOrder == Qt::DescendingOrder;
  // Ties keep the order of appending, either way.
  auto sortBy = [&](const auto& keys) {
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      if (keys[a] < keys[b]) return !descending;
      if (keys[b] < keys[a]) return descending;
      return a < b;
    });
  };
  if (def.Kind == TColumnKind::Money || def.Kind == TColumnKind::Date) {
    std::vector<double> keys(FRefs.size());
    for (size_t r = 0; r < keys.size(); ++r) {
      const double number = FNumberCells[r * FNumbers + FSlot[column]];
      keys[r] = std::isnan(number) ? -std::numeric_limits<double>::infinity() : number;
    }
    sortBy(keys);
    return order;
  }
  std::vector<QString> texts(FRefs.size());
  for (size_t r = 0; r < texts.size(); ++r) texts[r] = CellText(r, column);
  if (std::optional<std::vector<double>> keys = NumericKeys(texts)) {
    sortBy(*keys);
    return order;
  }
  sortBy(CollationKeys(texts));
  return order;
}

void TTableModel::Reorder(std::vector<uint32_t> order) {
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  const QModelIndexList before = persistentIndexList();
  std::vector<uint32_t> storedOf;
  storedOf.reserve(static_cast<size_t>(before.size()));
  for (const QModelIndex& index : before)
    storedOf.push_back(FOrder[static_cast<size_t>(index.row())]);
  FOrder = std::move(order);
  if (!before.isEmpty()) {
    std::vector<int> rowOf(FOrder.size());
    for (size_t r = 0; r < FOrder.size(); ++r) rowOf[FOrder[r]] = static_cast<int>(r);
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
      after.push_back(index(rowOf[storedOf[static_cast<size_t>(i)]], before[i].column()));
    changePersistentIndexList(before, after);
  }
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TTableModel::sort(int column, Qt::SortOrder order) {
  if (column < -1 || column >= columnCount()) return;
  if (column >= 0 && FColumns[static_cast<size_t>(column)].Kind == TColumnKind::Action) return;
  FSortColumn = column;
  FSortOrder = order;
  // Rows not shown yet are placed by the sort as they are shown.
  if (FOrder.size() < FRefs.size())
    Publish();
  else
    Reorder(SortedOrder());
}

int TTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FOrder.size());
}

int TTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

QVariant TTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const auto c = static_cast<size_t>(index.column());
  const TColumnDef& column = FColumns[c];
  const size_t stored = Stored(index.row());
  switch (role) {
    case Qt::DisplayRole: {
      const QVariant value = Value(stored, c);
      if (!value.isValid()) return QString();
      if (column.Kind == TColumnKind::Money) return MoneyText(value.toDouble());
      if (column.Kind == TColumnKind::Date)
        return value.toDouble() == 0 ? QString() : ShortDateText(value.toDouble());
      return value.toString();
    }
    case Qt::EditRole:
      return Value(stored, c);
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
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Every row as high as the others: scrolling a long list measures none.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  const auto& defs = FModel->Columns();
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
              if (RowKey(row) == FKeptId) {
                SelectWithoutScrolling(row, FKeptColumn);
                return;
              }
          });
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
          [this](int column) { SortBy(column); });
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (!index.isValid()) return;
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

void TDataGrid::SetCurrentRow(int row) {
  FModel->Publish();
  if (FRefilling) {
    FRefilling = false;
    const int kept = RowOfId(FKeptId);
    if (kept >= 0) row = kept;
    if (row >= 0 && row < FModel->RowCount()) SelectWithoutScrolling(row, FKeptColumn);
    // The scroll ranges follow the new rows only after a layout pass.
    updateGeometries();
    verticalScrollBar()->setValue(FKeptVertical);
    horizontalScrollBar()->setValue(FKeptHorizontal);
    return;
  }
  if (row < 0 || row >= FModel->RowCount()) return;
  const int column = currentIndex().isValid() ? currentIndex().column() : 0;
  setCurrentIndex(FModel->index(row, column));
}

void TDataGrid::KeepView() {
  const QModelIndex current = currentIndex();
  FKeptVertical = verticalScrollBar()->value();
  FKeptHorizontal = horizontalScrollBar()->value();
  // The first fill has nothing to keep: it behaves as asked.
  FRefilling = current.isValid() || FKeptVertical > 0 || FKeptHorizontal > 0;
  FKeptId = current.isValid() ? RowKey(current.row()) : QString();
  FKeptColumn = current.isValid() ? current.column() : 0;
}

void TDataGrid::SelectWithoutScrolling(int row, int column) {
  const bool scrolls = hasAutoScroll();
  setAutoScroll(false);
  setCurrentIndex(FModel->index(row, column));
  setAutoScroll(scrolls);
}

int TDataGrid::RowOfId(const QString& id) const {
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

void TDataGrid::ApplyColumnWidths() {
  const QFontMetrics metrics(font());
  const auto& columns = FModel->Columns();
  // An action column is as wide as its image, or its title when that is wider.
  const QFontMetrics titles(horizontalHeader()->font());
  auto actionWidth = [&titles](const TColumnDef& c) {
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
      width = shares > 0 ? room * std::max(columns[i].DisplayWidth, 1) / shares : 0;
      given += width;
      lastData = static_cast<int>(i);
    }
    setColumnWidth(static_cast<int>(i), width);
  }
  // What the rounding left goes to the last data column.
  if (lastData >= 0 && room > given) setColumnWidth(lastData, columnWidth(lastData) + room - given);
  verticalHeader()->setDefaultSectionSize(std::max(metrics.height() + 6, 20));
}

QString TDataGrid::CutText(const QModelIndex& index) const {
  if (!index.isValid()) return {};
  const TColumnDef& column = FModel->Columns()[static_cast<size_t>(index.column())];
  if (column.Kind == TColumnKind::Action) return {};
  const QString text = FModel->data(index, Qt::DisplayRole).toString();
  if (text.isEmpty()) return {};
  const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
  const int room = columnWidth(index.column()) - 2 * margin;
  return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

void TDataGrid::SortBy(int column) {
  const TColumnKind kind = column >= 0 && column < FModel->columnCount()
                               ? FModel->Columns()[static_cast<size_t>(column)].Kind
                               : TColumnKind::Action;
  if (kind != TColumnKind::Action) {
    const bool again = column == FModel->SortColumn() && FModel->SortOrder() == Qt::AscendingOrder;
    FModel->sort(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
  }
  // The header may have turned its arrow on its own: it shows the table's order.
  horizontalHeader()->setSortIndicator(FModel->SortColumn(), FModel->SortOrder());
}

void TDataGrid::ClickCell(int row, const QString& field) {
  FModel->Publish();
  const int column = FModel->FieldIndex(field);
  const QModelIndex index = FModel->index(row, column);
  if (!index.isValid()) return;
  emit clicked(index);
}

void TDataGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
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
  QStyledItemDelegate::paint(painter, option, index);
  const TColumnDef& column = FGrid->Table().Columns()[static_cast<size_t>(index.column())];
  if (column.Kind != TColumnKind::Action || column.Image < 0) return;
  const auto& images = FGrid->Images();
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
