// A list screen's row written from its record's field table.
#include "GridRows.h"

#include <functional>
#include <span>
#include <vector>

#include "AppTestSupport.h"
#include "CobrancasKit.h"
#include "DataGrid.h"

namespace QD::Test {
namespace {

// Checks how records become grid rows: each test builds a record, appends it to a table model made
// from a column list, then reads the cells back as display text. A column's name picks the record
// field and its kind picks the format. Columns of kind Action, such as Delete, take no field and
// stay blank.
const TColumnDef kCustomerColumns[] = {
    {"Id", TColumnKind::Text, 20, 20},
    {"DateCreated", TColumnKind::Text, 20, 20},
    {"Name", TColumnKind::Text, 40, 40},
    {"CpfCnpj", TColumnKind::Text, 20, 20},
    {"PersonType", TColumnKind::Text, 18, 18},
    {"Email", TColumnKind::Text, 40, 40},
    {"Delete", TColumnKind::Action, 8, 8, true, 0},
};

// The third number is where text is cut, not the fourth: Status has 15 and 10, and its expected
// text "(valor desconhe" is 15 characters long.
const TColumnDef kSubscriptionColumns[] = {
    {"Id", TColumnKind::Text, 20, 20},
    {"Customer", TColumnKind::Text, 20, 20},
    {"BillingType", TColumnKind::Text, 20, 12},
    {"Cycle", TColumnKind::Text, 15, 15},
    {"Value", TColumnKind::Money, 0, 15},
    {"Status", TColumnKind::Text, 15, 10},  // cuts at 15
    {"NextDueDate", TColumnKind::Text, 20, 15},
};

// DueDate is a Text column and ConfirmedDate a Date column, so the two show a time of day
// differently: Text keeps it, Date drops it.
const TColumnDef kSubscriptionChargeColumns[] = {
    {"Id", TColumnKind::Text, 20, 25},
    {"NetValue", TColumnKind::Money, 0, 15},
    {"DueDate", TColumnKind::Text, 20, 15},
    {"ConfirmedDate", TColumnKind::Date, 0, 15},
    {"InvoiceNumber", TColumnKind::Text, 20, 15},
};

// The default time is midnight, which the grid shows as a date alone.
TDateTime At(int year, int month, int day, QTime time = {0, 0}) {
  return FromQDateTime(QDateTime(QDate(year, month, day), time));
}

TEST(GridRows, RowsFromTheFieldTablesShowWhatTheScreensShow) {
  TPayment charge;
  charge.Id = "pay_000000000000000000001";  // longer than its column
  charge.Description = "Mensalidade";
  charge.DateCreated = At(2024, 3, 5, QTime(14, 30, 15));
  charge.BillingType = TBillingType::PIX;
  charge.Value = 1234.5;
  // Not one of the enumeration's members: shown as the service sent it.
  charge.Status = TEnumValue<TStatusPayment>::FromIdentifier("AUTHORIZED");

  TCustomer customer;
  customer.Id = "cus_1";
  customer.DateCreated = At(2024, 3, 5);  // midnight: no time shown
  customer.Name = "Fulano da Silva";
  customer.CpfCnpj = "24971563792";
  customer.PersonType = "FISICA";

  // Value is left unset on purpose, and a money column still shows it, as "R$ 0,00".
  TSubscription subscription;
  subscription.Id = "sub_1";
  subscription.Customer = "cus_1";
  subscription.BillingType = TBillingType::BOLETO;
  subscription.Cycle = TCicle::MONTHLY;
  subscription.Status = TEnumValue<TStatusSubscriptions>::FromIdentifier("");
  subscription.NextDueDate = At(2024, 12, 31);

  // One second past midnight is enough for the time to appear: "10/01/2024 00:00:01". The negative
  // amount puts its sign before the currency symbol, "-R$ 1,50". ConfirmedDate stays unset and
  // must give an empty cell.
  TSubscriptionPayment unconfirmed;
  unconfirmed.Id = "pay_2";
  unconfirmed.NetValue = -1.5;
  unconfirmed.DueDate = At(2024, 1, 10, QTime(0, 0, 1));
  unconfirmed.InvoiceNumber = "0001";
  TSubscriptionPayment confirmed = unconfirmed;
  // The only difference from the unconfirmed record. The Date column drops 18:00 and shows
  // "09/01/2024".
  confirmed.ConfirmedDate = At(2024, 1, 9, QTime(18, 0));

  // Append is a function because charges go through AppendChargeRow and the other records through
  // AppendFieldRow. The lambdas hold the records by reference, so the records must stay declared
  // ahead of this table.
  const struct {
    const char* Name;
    std::span<const TColumnDef> Columns;
    std::function<void(TTableModel&)> Append;
    std::vector<const char*> Shown;  // each column's text, action columns blank
  } cases[] = {
      {"charge",
       ChargeColumns(true),
       [&](TTableModel& t) { AppendChargeRow(t, charge); },
       {"pay_0000000000000000", "Mensalidade", "05/03/2024 14:30:15", "PIX", "R$ 1.234,50",
        "AUTHORIZED", "", ""}},
      {"customer",
       kCustomerColumns,
       [&](TTableModel& t) { AppendFieldRow(t, customer); },
       {"cus_1", "05/03/2024", "Fulano da Silva", "24971563792", "FISICA", "", ""}},
      {"subscription",
       kSubscriptionColumns,
       [&](TTableModel& t) { AppendFieldRow(t, subscription); },
       {"sub_1", "cus_1", "BOLETO", "MONTHLY", "R$ 0,00", "(valor desconhe", "31/12/2024"}},
      {"unconfirmed subscription charge",
       kSubscriptionChargeColumns,
       [&](TTableModel& t) { AppendFieldRow(t, unconfirmed); },
       {"pay_2", "-R$ 1,50", "10/01/2024 00:00:01", "", "0001"}},
      {"confirmed subscription charge",
       kSubscriptionChargeColumns,
       [&](TTableModel& t) { AppendFieldRow(t, confirmed); },
       {"pay_2", "-R$ 1,50", "10/01/2024 00:00:01", "09/01/2024", "0001"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // A new table for each case, so the single row counted below comes from this case's append.
    TTableModel table(c.Columns);
    c.Append(table);
    ASSERT_EQ(table.RowCount(), 1);
    // The loop indexes Shown by column number, so a case with too few texts has to stop here,
    // before it reads past the end.
    ASSERT_EQ(static_cast<size_t>(table.columnCount()), c.Shown.size());
    for (int column = 0; column < table.columnCount(); ++column)
      EXPECT_EQ(Std(table.data(table.index(0, column), Qt::DisplayRole).toString()),
                c.Shown[static_cast<size_t>(column)])
          << table.Columns()[static_cast<size_t>(column)].Name;
  }

  // A date never set is no value at all, not day zero.
  TTableModel table(kSubscriptionChargeColumns);
  // The case above saw only an empty cell, which an empty text would also give. Field tells the
  // two apart.
  AppendFieldRow(table, unconfirmed);
  EXPECT_FALSE(table.Field(0, QStringLiteral("ConfirmedDate")).isValid());
  // The row also keeps its record, and the pointer must be non-null before the next line follows
  // it.
  ASSERT_NE(table.Record<TSubscriptionPayment>(0), nullptr);
  EXPECT_EQ(table.Record<TSubscriptionPayment>(0)->InvoiceNumber, "0001");
}

TEST(GridRows, ReplacingARowWritesTheSameCellsAsAppending) {
  TPayment before;
  before.Id = "pay_1";
  before.Status = TStatusPayment::PENDING;
  before.Value = 10;
  // The copy keeps Id "pay_1". ReplaceChargeRow is given no row number, only the record, so the Id
  // must stay the same for both.
  TPayment after = before;
  after.Status = TStatusPayment::RECEIVED;
  // A second changed field, so that a replacement writing only the status cell would fail the
  // comparison.
  after.DateCreated = At(2024, 3, 5, QTime(9, 15, 0));

  TTableModel replaced(ChargeColumns(false));
  AppendChargeRow(replaced, before);
  ASSERT_TRUE(ReplaceChargeRow(replaced, after));
  TTableModel appended(ChargeColumns(false));
  AppendChargeRow(appended, after);
  for (int column = 0; column < appended.columnCount(); ++column)
    EXPECT_EQ(replaced.data(replaced.index(0, column), Qt::DisplayRole),
              appended.data(appended.index(0, column), Qt::DisplayRole))
        << appended.Columns()[static_cast<size_t>(column)].Name;
  // The record held by the row must change along with the cells, or the screen would show one
  // status and act on another.
  EXPECT_EQ(replaced.Record<TPayment>(0)->Status, TStatusPayment::RECEIVED);
  EXPECT_EQ(Std(replaced.Text(0, QStringLiteral("Status"))), "RECEIVED");
}

TEST(GridRows, ScreenCellsWinAndColumnsThatNameNoFieldAreRefused) {
  const TColumnDef planColumns[] = {
      {"InstallmentNumber", TColumnKind::Text, 4, 14, true},
      {"PaymentDate", TColumnKind::Date, 0, 14},
  };
  TPayment p;
  p.InstallmentNumber = "2";
  p.ConfirmedDate = At(2024, 2, 1);
  TTableModel plan(planColumns);
  // The extra list hands over a cell by column name. PaymentDate takes the confirmation date from
  // there, while InstallmentNumber still comes from the record.
  AppendFieldRow(plan, p, {{"PaymentDate", p.ConfirmedDate}});
  EXPECT_EQ(Std(plan.data(plan.index(0, 0), Qt::DisplayRole).toString()), "2");
  EXPECT_EQ(Std(plan.data(plan.index(0, 1), Qt::DisplayRole).toString()), "01/02/2024");

  // The first column names no field at all. The other two name real fields whose type does not fit
  // the column's kind.
  const struct {
    const char* Name;
    TColumnDef Column;
  } wrong[] = {
      {"no such field", {"Nome", TColumnKind::Text, 10, 10}},
      {"text field in a money column", {"Description", TColumnKind::Money, 0, 10}},
      {"amount in a date column", {"Value", TColumnKind::Date, 0, 10}},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.Name);
    // The good Id column comes first, so the refusal happens with a valid column already in the
    // list.
    const TColumnDef columns[] = {{"Id", TColumnKind::Text, 20, 20}, w.Column};
    TTableModel table(columns);
    EXPECT_THROW(AppendFieldRow(table, p), std::logic_error);
    // A refused row leaves nothing behind, not even its valid Id cell.
    EXPECT_EQ(table.RowCount(), 0);
  }
}

}  // namespace
}  // namespace QD::Test
