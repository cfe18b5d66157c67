// The shared screen machinery: texts, conversions, the grid's table, the
// guard and the endpoints new components are pointed at.
#include <QHeaderView>
#include <QTest>

#include "AppTestSupport.h"
#include "DataGrid.h"

namespace QD::Test {
namespace {

// Fixed here so that the expected texts do not depend on the language settings of the machine
// running the tests.
const QLocale kBrazil(QLocale::Portuguese, QLocale::Brazil);

TEST(MoneyText, GroupsThousandsAndKeepsTwoDecimalsInTheLocale) {
  // The less obvious cases are about rounding: 0.005 goes up to 0,01, 999999.999 carries into a
  // new thousands group, and -0.004 rounds to zero and must lose its minus sign, as "-R$ 0,00"
  // would make no sense.
  const struct {
    double Value;
    const char* Expected;
  } cases[] = {
      {150, "R$ 150,00"},
      {1234.5, "R$ 1.234,50"},
      {1234567.891, "R$ 1.234.567,89"},
      {0, "R$ 0,00"},
      {0.005, "R$ 0,01"},
      {-1.5, "-R$ 1,50"},
      {-0.004, "R$ 0,00"},
      {999999.999, "R$ 1.000.000,00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Std(MoneyText(c.Value, kBrazil)), c.Expected) << c.Value;
  // The locale decides the separators alone; the currency sign stays R$ in an English locale too.
  EXPECT_EQ(Std(MoneyText(1234.5, QLocale(QLocale::English, QLocale::UnitedStates))),
            "R$ 1,234.50");
}

TEST(GridDateTimeText, ShortDateAndLongTimeWithoutTheTimeAtMidnight) {
  // Day 5 and month 3 differ, so a swapped order would show up in the text.
  const QDate day(2024, 3, 5);
  // The time is left out at exact midnight and nowhere else: one second later it appears as
  // 00:00:01. The value 0 is day zero of this date type, 30/12/1899, and is formatted like any
  // other date.
  const struct {
    TDateTime Value;
    const char* Expected;
  } cases[] = {
      {FromQDate(day), "05/03/2024"},
      {FromQDateTime(QDateTime(day, QTime(14, 30, 15))), "05/03/2024 14:30:15"},
      {FromQDateTime(QDateTime(day, QTime(0, 0, 1))), "05/03/2024 00:00:01"},
      {0, "30/12/1899"},
  };
  for (const auto& c : cases) EXPECT_EQ(Std(GridDateTimeText(c.Value, kBrazil)), c.Expected);
  // The same value that showed 14:30:15 above; the short form drops the time.
  EXPECT_EQ(Std(ShortDateText(cases[1].Value, kBrazil)), "05/03/2024");
}

TEST(DateConversion, RoundTripsThroughQtAtMillisecondPrecision) {
  // The three dates are the hard ones: the last millisecond of a day, where rounding could spill
  // into the next; day zero itself; and a morning in 1850, where the day count is negative but the
  // time of day still has to come back as 06:00.
  for (const QDateTime& dt :
       {QDateTime(QDate(2024, 3, 5), QTime(23, 59, 59, 999)),
        QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QDateTime(QDate(1850, 1, 1), QTime(6, 0))})
    EXPECT_EQ(ToQDateTime(FromQDateTime(dt)), dt) << Std(dt.toString(Qt::ISODateWithMs));
  // Day zero is 30 December 1899, so the 31st is 1 and 1 January 1900 is 2.
  EXPECT_EQ(FromQDate(QDate(1900, 1, 1)), 2.0);
}

TEST(EnumText, ShowsIdentifierOrTheServiceOwnText) {
  EXPECT_EQ(Std(EnumText(TEnumValue<TStatusPayment>(TStatusPayment::PENDING))), "PENDING");
  EXPECT_EQ(Std(EnumText(TEnumValue<TStatusPayment>::FromIdentifier("REFUND_REQUESTED"))),
            "REFUND_REQUESTED");
  // A number forced into the enum type, with no service text beside it, yields a fixed text and
  // neither an empty cell nor an exception.
  EXPECT_EQ(Std(EnumText(TEnumValue<TBillingType>(static_cast<TBillingType>(42)))),
            "(valor desconhecido)");
}

TEST(ListFilterText, EncodesTheTypedValueAsOneQueryValue) {
  // The typed value must stay one value: in "a&limit=1" the & and = become %26 and %3D, otherwise
  // it would add a second limit to the query. A plus becomes %2B because a bare one may be read as
  // a space, and ã becomes %C3%A3, its two UTF-8 bytes.
  const struct {
    const char* Parameter;
    const char* Value;
    const char* Expected;
  } cases[] = {
      {"email", "", "email=&limit=100&offset=0"},
      {"name", "Ana", "name=Ana&limit=100&offset=0"},
      {"name", "a&limit=1", "name=a%26limit%3D1&limit=100&offset=0"},
      {"name", "João Silva", "name=Jo%C3%A3o%20Silva&limit=100&offset=0"},
      {"cpfCnpj", "1+1#x", "cpfCnpj=1%2B1%23x&limit=100&offset=0"},
      {"email", "ana@x.com", "email=ana%40x.com&limit=100&offset=0"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Std(ListFilterText(QString::fromUtf8(c.Parameter), QString::fromUtf8(c.Value))),
              c.Expected);
}

TEST(ReadNumbers, AcceptMoneyAsBraziliansTypeItAndRefuseTheRestInPortuguese) {
  // Thousands separators are optional and may be spaces, the minus may stand before or after the
  // R$, and surrounding blanks are ignored, including the non-breaking ones that come with pasted
  // text.
  const struct {
    const char* Text;
    double Value;
  } accepted[] = {
      {"150,00", 150.0},
      {" 99,9 ", 99.9},
      {"-3", -3.0},
      {"1.234,56", 1234.56},
      {"R$ 150,00", 150.0},
      {"R$150", 150.0},
      {"1 234,5", 1234.5},
      {"1.234.567,89", 1234567.89},
      {"R$ -1,50", -1.5},
      {"-R$ 1,50", -1.5},
      {"\u00a0R$\u00a0 7", 7.0},
      {"0,01", 0.01},
  };
  for (const auto& a : accepted)
    EXPECT_DOUBLE_EQ(ReadMoney(QString::fromUtf8(a.Text), kBrazil), a.Value) << a.Text;
  // The separators are the locale's; "R$" is the only currency sign.
  const QLocale english(QLocale::English, QLocale::UnitedStates);
  EXPECT_DOUBLE_EQ(ReadMoney(QStringLiteral("R$ 1,234.56"), english), 1234.56);
  // A bare dollar sign is refused even in the locale where it would be natural.
  EXPECT_THROW(ReadMoney(QStringLiteral("$1,234.56"), english), std::invalid_argument);
  // In English the point is the decimal separator, so the comma after it cannot be a group
  // separator and the text is refused, not guessed at.
  EXPECT_THROW(ReadMoney(QStringLiteral("1.234,56"), english), std::invalid_argument);
  EXPECT_EQ(ReadInteger(QStringLiteral("10")), 10);
  EXPECT_EQ(ReadInteger(QStringLiteral(" -7 ")), -7);
  // A null Message means that the exact wording is not spelled out; the comparison with the error
  // text function still applies. "1234.56" is refused because the point groups thousands in
  // Brazil, and reading it as 123456 would silently multiply the amount by a hundred.
  const struct {
    const char* Text;
    bool Money;
    const char* Message;
  } failures[] = {
      {"12a", true,
       "'12a' não é um valor válido.\rDigite o valor em reais, por exemplo 1.234,56 ou R$ 150,00."},
      {"1.23,4", true, nullptr},
      {"1234.56", true, nullptr},
      {"150,00 R$", true, nullptr},
      {"R$", true, nullptr},
      {"1,2,3", true, nullptr},
      {"", true,
       "Nenhum valor foi informado.\rDigite o valor em reais, por exemplo 1.234,56 ou R$ 150,00."},
      {"", false, "Nenhum número foi informado.\rDigite um número inteiro, só com algarismos."},
      {"1,5", false,
       "'1,5' não é um número inteiro válido.\rDigite um número inteiro, só com algarismos."},
      {"12x", false, nullptr},
  };
  for (const auto& f : failures) {
    try {
      if (f.Money)
        ReadMoney(QString::fromUtf8(f.Text), kBrazil);
      else
        ReadInteger(QString::fromUtf8(f.Text));
      // Reached only when the call did not throw, so input accepted by mistake counts as a
      // failure.
      ADD_FAILURE() << "accepted '" << f.Text << "'";
    } catch (const std::invalid_argument& e) {
      if (f.Message) {
        EXPECT_STREQ(e.what(), f.Message);
      }
      // The exception must carry exactly the text the matching error function builds for the same
      // input, so the two cannot drift apart.
      EXPECT_EQ(QString::fromUtf8(e.what()),
                f.Money ? MoneyErrorText(QString::fromUtf8(f.Text), {}, kBrazil)
                        : IntegerErrorText(QString::fromUtf8(f.Text)));
    }
  }
}

// The tests below address these columns by position as well as by name: Id is 0, Value 1, Paid 2
// and Delete 3. Id holds five characters, which is why longer ids come out cut.
const TColumnDef kColumns[] = {
    {"Id", TColumnKind::Text, 5, 5},
    {"Value", TColumnKind::Money, 0, 15},
    {"Paid", TColumnKind::Date, 0, 10},
    {"Delete", TColumnKind::Action, 8, 8, true, 0},
};

TEST(TableModel, CutsTextToSizeFormatsValuesAndRefusesUnknownFields) {
  TTableModel table(kColumns);
  table.AppendRow({{"Id", QStringLiteral("abcdefgh")}, {"Value", 1234.5}});
  // Sets one field only; the others stay blank in this row and do not take a zero amount or a date
  // from 1899.
  table.AppendRow({{"Paid", FromQDate(QDate(2024, 3, 5))}});
  ASSERT_EQ(table.RowCount(), 2);
  EXPECT_EQ(Std(table.Text(0, QStringLiteral("Id"))), "abcde");
  // Reads a cell as a view would, through the display role, which is where amounts and dates are
  // turned into text.
  auto shown = [&](int row, int column) {
    return Std(table.data(table.index(row, column), Qt::DisplayRole).toString());
  };
  EXPECT_EQ(shown(0, 1), "R$ 1.234,50");
  EXPECT_EQ(shown(0, 2), "");  // a date never written stays blank
  EXPECT_EQ(shown(1, 2), "05/03/2024");
  EXPECT_EQ(shown(1, 0), "");
  EXPECT_EQ(Std(table.headerData(3, Qt::Horizontal, Qt::DisplayRole).toString()), "Delete");

  EXPECT_THROW(table.AppendRow({{"Nope", 1}}), std::logic_error);
  // The refused row must leave nothing behind, not even an empty line.
  EXPECT_EQ(table.RowCount(), 2);

  // No cell can be edited: what a row shows is what the service sent.
  EXPECT_FALSE(table.setData(table.index(1, 0), QStringLiteral("xyz123"), Qt::EditRole));
  EXPECT_EQ(Std(table.Text(1, QStringLiteral("Id"))), "");
  for (int column = 0; column < table.columnCount(); ++column)
    EXPECT_FALSE(table.flags(table.index(0, column)) & Qt::ItemIsEditable) << column;

  table.Clear();
  EXPECT_EQ(table.RowCount(), 0);
  // Asking for a row that no longer exists gives an empty text, not an error.
  EXPECT_EQ(Std(table.Text(0, QStringLiteral("Id"))), "");
}

TEST(TableModel, KeepsTheWholeRecordBehindEachRow) {
  // RowId reads the Id member of the record, so a type kept behind a row needs one.
  struct TThing {
    std::string Id;
    std::string Name;
  };
  TTableModel table(kColumns);
  const TThing long_{"thing_0000000000000001", "first"};
  table.AppendRecord(long_, {{"Id", QString::fromStdString(long_.Id)}});
  table.AppendRow({{"Id", QStringLiteral("plain")}});
  EXPECT_EQ(Std(table.Text(0, QStringLiteral("Id"))), "thing");  // the cell is cut
  EXPECT_EQ(Std(table.RowId(0)), long_.Id);                      // the record is whole
  ASSERT_NE(table.Record<TThing>(0), nullptr);
  EXPECT_EQ(table.Record<TThing>(0)->Name, "first");
  EXPECT_EQ(table.Record<TThing>(1), nullptr);  // a row without a record
  // A record comes back only under the type it was stored as; asking for another type gives null,
  // as does a row past the end in the next check.
  EXPECT_EQ(table.Record<std::string>(0), nullptr);
  EXPECT_EQ(table.Record<TThing>(2), nullptr);
  // The Id cell of this row says "plain", yet RowId is empty: it comes from the record and does
  // not fall back on the cell.
  EXPECT_EQ(Std(table.RowId(1)), "");

  // Record and cells are replaced together. The new id has seven characters, so RowId must return
  // it whole although the cell has room for five.
  table.ReplaceRecord(0, TThing{"thing_2", "second"}, {{"Id", QStringLiteral("thing_2")}});
  EXPECT_EQ(table.Record<TThing>(0)->Name, "second");
  EXPECT_EQ(Std(table.RowId(0)), "thing_2");
  table.Clear();
  EXPECT_EQ(table.Record<TThing>(0), nullptr);
}

TEST(DataGrid, ClickNamesTheFieldAndMakesTheRowCurrent) {
  TDataGrid grid(kColumns);
  grid.Table().AppendRow({{"Id", QStringLiteral("a")}});
  grid.Table().AppendRow({{"Id", QStringLiteral("b")}});
  std::vector<std::pair<int, QString>> clicks;
  QObject::connect(&grid, &TDataGrid::CellClicked,
                   [&](int row, const QString& field) { clicks.emplace_back(row, field); });
  grid.ClickCell(1, QStringLiteral("Delete"));
  // It must also leave the current row alone, which is still 1 below.
  grid.ClickCell(5, QStringLiteral("Delete"));  // no such row: nothing
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].first, 1);
  EXPECT_EQ(Std(clicks[0].second), "Delete");
  EXPECT_EQ(grid.CurrentRow(), 1);
  EXPECT_EQ(Std(grid.CurrentText(QStringLiteral("Id"))), "b");
}

TEST(DataGrid, DrawsTheActionImage20PixelsRightOfTheCellLeftEdgeAtItsTop) {
  TDataGrid grid(kColumns);
  grid.resize(900, 200);
  // The image is 16 pixels wide and starts 20 to the right of the cell's edge, so it covers
  // offsets 20 to 35. The checks take its first and last corner and the pixels just outside, at 19
  // and 36.
  QPixmap red(16, 16);
  red.fill(Qt::red);
  grid.SetImages({red});
  grid.Table().AppendRow({{"Id", QStringLiteral("a")}});
  grid.show();
  // Grabbed from the viewport because visualRect gives its positions in viewport coordinates.
  const QImage shot = grid.viewport()->grab().toImage();
  const QRect delCell = grid.visualRect(grid.Table().index(0, 3));
  const QRect idCell = grid.visualRect(grid.Table().index(0, 0));
  // Were the cell narrower, offset 36 would fall outside it and the checks would prove nothing
  // about this cell.
  ASSERT_GT(delCell.width(), 36);
  auto isRed = [&](int x, int y) { return shot.pixelColor(x, y) == QColor(Qt::red); };
  EXPECT_TRUE(isRed(delCell.left() + 20, delCell.top()));
  EXPECT_TRUE(isRed(delCell.left() + 35, delCell.top() + 15));
  EXPECT_FALSE(isRed(delCell.left() + 19, delCell.top() + 4));
  EXPECT_FALSE(isRed(delCell.left() + 36, delCell.top() + 4));
  // Steps of 4 pixels cannot skip over an image 16 pixels wide.
  for (int x = idCell.left(); x < idCell.right(); x += 4)  // data cells get no image
    EXPECT_FALSE(isRed(x, idCell.top() + 4));
}

// ------------------------------------------------------------ sorting --

const TColumnDef kSortColumns[] = {
    {"Id", TColumnKind::Text, 20, 5},
    {"Name", TColumnKind::Text, 30, 10},
    {"Value", TColumnKind::Money, 0, 10},
    {"Paid", TColumnKind::Date, 0, 10},
    {"Created", TColumnKind::Text, 20, 10},  // dates as the screens write them
    {"Amount", TColumnKind::Text, 20, 10},   // money as the statement writes it
    {"Delete", TColumnKind::Action, 8, 8, true, 0},
};

// Id is what RowId returns, and Name lets a test see that a row still has its own record after
// sorting.
struct TSortRecord {
  std::string Id;
  std::string Name;
  double Value = 0;
};

// Five rows whose every column orders them differently from the others.
std::vector<TSortRecord> SortRecords() {
  return {{"r0", "banana", 10.5},
          {"r1", "Água", 1000},
          {"r2", "abacate", -3},
          {"r3", "Parcela 10", 2},
          {"r4", "Parcela 2", 99.99}};
}

// The index picks the dates and the amount from arrays of five, so it must be from 0 to 4. It is
// the position in the list being appended, not part of the record: the same record at another
// position gets other dates.
TTableModel::TFields SortFields(const TSortRecord& r, int i) {
  const QDate today = QDate::currentDate();
  const int paidIn[] = {3, -40, 0, 400, -2};
  // Months and a year apart: the order of the texts is not the calendar's.
  const QDateTime created[] = {
      QDateTime(today.addDays(-20), QTime(9, 0)), QDateTime(today.addDays(-20), QTime(10, 30)),
      QDateTime(today.addMonths(-13), QTime(23, 59)), QDateTime(today.addDays(31), QTime(0, 0)),
      QDateTime(today.addMonths(-2), QTime(8, 15))};
  // Chosen so that sorting them as text goes wrong: "+R$ 150,50" would come before "+R$ 9,00", and
  // the plus amounts before the minus ones. By value, -1.200,00 comes first and 150,50 last.
  const char* amounts[] = {"+R$ 9,00", "-R$ 1.200,00", "R$ 0,00", "+R$ 150,50", "-R$ 3,10"};
  return {{"Id", QString::fromStdString(r.Id)},
          {"Name", QString::fromStdString(r.Name)},
          {"Value", r.Value},
          {"Paid", FromQDate(today.addDays(paidIn[i]))},
          {"Created", GridDateTimeText(FromQDateTime(created[i]), kBrazil)},
          {"Amount", QString::fromUtf8(amounts[i])}};
}

// Goes through the model interface that views use, so it gives the order on screen. It expects the
// id in column 0.
std::vector<std::string> ShownIds(const TTableModel& table) {
  std::vector<std::string> ids;
  for (int row = 0; row < table.rowCount(); ++row)
    ids.push_back(Std(table.data(table.index(row, 0), Qt::DisplayRole).toString()));
  return ids;
}

TEST(TableModel, SortsEveryKindOfColumnBothWaysKeepingEachRowWithItsRecord) {
  struct TCase {
    const char* Field;
    std::vector<std::string> Ascending;
  };
  // By name the order is abacate, Água, banana, Parcela 2, Parcela 10. Comparing bytes would put
  // Água last and Parcela 10 before Parcela 2.
  const TCase cases[] = {
      {"Value", {"r2", "r3", "r0", "r4", "r1"}},   {"Paid", {"r1", "r4", "r2", "r0", "r3"}},
      {"Name", {"r2", "r1", "r0", "r4", "r3"}},  // accents and case aside, numbers by value
      {"Created", {"r2", "r4", "r0", "r1", "r3"}}, {"Amount", {"r1", "r4", "r2", "r0", "r3"}},
  };
  TTableModel table(kSortColumns);
  const std::vector<TSortRecord> records = SortRecords();
  for (size_t i = 0; i < records.size(); ++i)
    table.AppendRecord(records[i], SortFields(records[i], static_cast<int>(i)));

  for (const TCase& c : cases) {
    for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
      table.sort(table.FieldIndex(QString::fromUtf8(c.Field)), order);
      std::vector<std::string> expected = c.Ascending;
      // Reversing is right here because no two rows share a key in these columns; rows with equal
      // keys would keep their order, as the next test shows.
      if (order == Qt::DescendingOrder) std::reverse(expected.begin(), expected.end());
      EXPECT_EQ(ShownIds(table), expected) << c.Field << " " << order;
      // Sorting has to move the record, its id and the cells together. If one stayed behind, an
      // action on a row would reach another record.
      for (int row = 0; row < table.RowCount(); ++row) {
        const TSortRecord* record = table.Record<TSortRecord>(row);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(Std(table.RowId(row)), record->Id);
        EXPECT_EQ(Std(table.Text(row, QStringLiteral("Name"))), record->Name) << c.Field;
        EXPECT_EQ(table.Field(row, QStringLiteral("Value")).toDouble(), record->Value);
      }
    }
  }
  // An action column does not sort; -1 is the order of appending again.
  table.sort(table.FieldIndex(QStringLiteral("Delete")));
  // Amount was the last column sorted in the loop, and the request for the action column must
  // leave it in force.
  EXPECT_EQ(table.SortColumn(), table.FieldIndex(QStringLiteral("Amount")));
  table.sort(-1);
  EXPECT_EQ(ShownIds(table), (std::vector<std::string>{"r0", "r1", "r2", "r3", "r4"}));
}

// Equal cells keep their rows in the order they came, ascending or not.
TEST(TableModel, RowsWithEqualKeysKeepTheirOrderOfAppending) {
  TTableModel table(kSortColumns);
  // Row c gets 1 and the others 5, so three rows share a key.
  for (const char* id : {"a", "b", "c", "d"})
    table.AppendRow({{"Id", QString::fromUtf8(id)}, {"Value", id[0] == 'c' ? 1.0 : 5.0}});
  table.sort(table.FieldIndex(QStringLiteral("Value")), Qt::DescendingOrder);
  // Simply reversing the ascending order c, a, b, d would give d, b, a, c; the equal rows must
  // still read a, b, d.
  EXPECT_EQ(ShownIds(table), (std::vector<std::string>{"a", "b", "d", "c"}));
  table.sort(table.FieldIndex(QStringLiteral("Value")), Qt::AscendingOrder);
  EXPECT_EQ(ShownIds(table), (std::vector<std::string>{"c", "a", "b", "d"}));
}

// Everything a row gives back, for comparing two tables.
std::vector<std::string> Dump(const TTableModel& table) {
  std::vector<std::string> rows;
  for (int row = 0; row < table.RowCount(); ++row) {
    // The record's name is added only where there is a record, and each cell goes in under both
    // the display and the edit role, so a difference in the text or in the value behind it shows.
    std::string line = Std(table.RowId(row)) + "|";
    if (const TSortRecord* r = table.Record<TSortRecord>(row)) line += r->Name + "|";
    for (int c = 0; c < table.columnCount(); ++c)
      line += Std(table.data(table.index(row, c), Qt::DisplayRole).toString()) + "|" +
              table.data(table.index(row, c), Qt::EditRole).toString().toStdString() + "|";
    rows.push_back(line);
  }
  return rows;
}

TEST(TableModel, ABatchShowsTheSameRowsAsAppendingOneByOneInOneInsertion) {
  for (const int sortColumn : {-1, 2}) {  // unsorted, and a refill of a table sorted by value
    TTableModel single(kSortColumns);
    TTableModel batched(kSortColumns);
    // Set while the tables are still empty: the order is remembered and applied to rows that
    // arrive later.
    single.sort(sortColumn, Qt::DescendingOrder);
    batched.sort(sortColumn, Qt::DescendingOrder);
    std::vector<std::pair<int, int>> insertions;
    // Connected before the batch opens, so that an insertion announced too early is caught as
    // well.
    QObject::connect(
        &batched, &QAbstractItemModel::rowsInserted,
        [&](const QModelIndex&, int first, int last) { insertions.emplace_back(first, last); });
    const std::vector<TSortRecord> records = SortRecords();
    for (size_t i = 0; i < records.size(); ++i)
      single.AppendRecord(records[i], SortFields(records[i], static_cast<int>(i)));
    {
      // The enclosing braces matter: the rows are announced when the batch object is destroyed at
      // the closing one.
      TAppendBatch batch(batched);
      // The table takes over the list and hands back a reference to it; appending from that
      // reference is what lets the rows point into the list.
      const std::vector<TSortRecord>& kept = batched.KeepRecords(SortRecords());
      for (size_t i = 0; i < kept.size(); ++i)
        batched.AppendRecord(kept[i], SortFields(kept[i], static_cast<int>(i)));
      // Readable at once; the views hear of the rows when the batch ends.
      EXPECT_EQ(batched.RowCount(), 5);
      // RowCount counts the rows already appended, while rowCount is what the model tells its
      // views; the two differ only while a batch is open.
      EXPECT_EQ(batched.rowCount(), 0);
      EXPECT_EQ(Std(batched.RowId(4)), "r4");
      // A record of the kept list is the row's record, not a copy of it.
      EXPECT_EQ(batched.Record<TSortRecord>(1), &kept[1]);
      EXPECT_TRUE(insertions.empty());
    }
    // One announcement covering rows 0 to 4, not five of one row each.
    EXPECT_EQ(insertions, (std::vector<std::pair<int, int>>{{0, 4}})) << sortColumn;
    EXPECT_EQ(Dump(batched), Dump(single)) << sortColumn;
  }
}

TEST(DataGrid, ClickingATitleSortsAndTheCurrentRecordStaysCurrentThroughARefill) {
  TDataGrid grid(kSortColumns);
  grid.resize(900, 300);
  grid.show();
  TTableModel& table = grid.Table();
  const std::vector<TSortRecord> records = SortRecords();
  for (size_t i = 0; i < records.size(); ++i)
    table.AppendRecord(records[i], SortFields(records[i], static_cast<int>(i)));
  // Makes r3 the current record. It is at row 3 now and moves with each sort, so the checks follow
  // its id and not its row number.
  grid.ClickCell(3, QStringLiteral("Name"));  // r3
  QHeaderView* header = grid.horizontalHeader();
  auto clickTitle = [&](const char* field) {
    const int column = table.FieldIndex(QString::fromUtf8(field));
    // The middle of the title, since a press near its edge would start resizing the column.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    // A header is a scroll area, so its viewport is the widget that receives the mouse.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
  };
  const int value = table.FieldIndex(QStringLiteral("Value"));
  struct TStep {
    const char* Title;
    Qt::SortOrder Order;
    std::vector<std::string> Ids;
  };
  // The first click on a title sorts ascending and the second turns the order round. The click on
  // Delete must change nothing, so its expected order repeats the one before it.
  const TStep steps[] = {
      {"Value", Qt::AscendingOrder, {"r2", "r3", "r0", "r4", "r1"}},
      {"Value", Qt::DescendingOrder, {"r1", "r4", "r0", "r3", "r2"}},
      {"Delete", Qt::DescendingOrder, {"r1", "r4", "r0", "r3", "r2"}},  // no sort, no arrow
  };
  for (const TStep& step : steps) {
    clickTitle(step.Title);
    EXPECT_EQ(ShownIds(table), step.Ids) << step.Title;
    // The header keeps an arrow of its own apart from the table's order, so it is checked too:
    // after the click on Delete it must still stand on Value.
    EXPECT_EQ(header->sortIndicatorSection(), value) << step.Title;
    EXPECT_EQ(header->sortIndicatorOrder(), step.Order) << step.Title;
    EXPECT_EQ(Std(grid.CurrentText(QStringLiteral("Id"))), "r3") << step.Title;
    EXPECT_EQ(Std(table.RowId(grid.CurrentRow())), "r3") << step.Title;
  }

  // A search refills the table: the new rows come sorted, r3 stays current.
  table.Clear();
  {
    // The table is still sorted by value, descending, so 50, 2 and 0 put r3 in the middle row.
    TAppendBatch batch(table);
    const std::vector<TSortRecord>& kept =
        table.KeepRecords(std::vector<TSortRecord>{{"r5", "x", 50}, records[3], {"r6", "y", 0}});
    for (size_t i = 0; i < kept.size(); ++i)
      table.AppendRecord(kept[i], SortFields(kept[i], static_cast<int>(i)));
    // Asks for row 0 while the batch is open. Since r3 was current before the table was cleared
    // and is among the new rows, it must win over this request.
    grid.SetCurrentRow(0);
  }
  EXPECT_EQ(ShownIds(table), (std::vector<std::string>{"r5", "r3", "r6"}));
  EXPECT_EQ(Std(grid.CurrentText(QStringLiteral("Id"))), "r3");
  EXPECT_EQ(header->sortIndicatorSection(), value);
}

class GuardTest : public TAppTest {};

TEST_F(GuardTest, SendsAnyEscapingErrorToTheErrorDisplay) {
  EXPECT_TRUE(Guard(nullptr, [] {}));
  EXPECT_FALSE(Guard(nullptr, [] { throw EAsaasException("Error API Asaas | x"); }));
  // Not derived from std::exception, so there is no message to show and a fixed text takes its
  // place.
  EXPECT_FALSE(Guard(nullptr, [] { throw 42; }));
  // Two errors from three calls: the one that succeeded reported nothing.
  ASSERT_EQ(FSeam.Errors.size(), 2u);
  EXPECT_EQ(Std(FSeam.Errors[0]), "Error API Asaas | x");
  EXPECT_EQ(Std(FSeam.Errors[1]), "Erro desconhecido");
}

TEST(DisplayText, TurnsCarriageReturnsIntoLineBreaks) {
  // Each carriage return is a break of its own, so two leave a blank line, while the pair \r\n in
  // the next check counts as one break and not two.
  EXPECT_EQ(Std(DisplayText(QStringLiteral("a\r\rId: 1"))), "a\n\nId: 1");
  EXPECT_EQ(Std(DisplayText(QStringLiteral("a\r\nb"))), "a\nb");
}

TEST(Endpoints, PointEveryNewComponentAtTheConfiguredRoots) {
  // The endpoints are shared by the whole process, so they are set back further down; otherwise
  // later tests would start with these roots.
  SetEndpoints({"https://127.0.0.1:1/v3/", "https://127.0.0.1:1/api/v3/", ""});
  TQDAsaas asaas;
  ApplyEndpoints(asaas);
  EXPECT_EQ(asaas.ApiRoot(TAmbiente::Producao), "https://127.0.0.1:1/v3/");
  EXPECT_EQ(asaas.ApiRoot(TAmbiente::Sandbox), "https://127.0.0.1:1/api/v3/");
  SetEndpoints({});
  // A new component, because the roots are copied in by ApplyEndpoints; with the setting cleared,
  // it must not pick up the earlier sandbox root.
  TQDAsaas plain;
  ApplyEndpoints(plain);
  EXPECT_NE(plain.ApiRoot(TAmbiente::Sandbox), "https://127.0.0.1:1/api/v3/");
}

}  // namespace
}  // namespace QD::Test
