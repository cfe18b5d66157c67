// The "Painel" and the "Extrato": figures, charts and statement against a
// month of business scripted in the in-process sandbox, and what a failed
// figure shows.
#include <QDateEdit>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtCharts/QBarSet>
#include <QtCharts/QPieSeries>
#include <map>

#include "CobrancasTestSupport.h"
#include "ExtratoTexts.h"
#include "PainelQueries.h"
#include "uFrmCobrancasFiltro.h"
#include "uFrmExtrato.h"
#include "uFrmAsaas.h"
#include "uFrmPainel.h"

namespace QD::Test {
namespace {

// RFC 4180 records of `text` (";" between fields, quoted fields may hold
// ";", quotes doubled and line breaks).
std::vector<QStringList> ReadCsv(const QString& text) {
  // A small state machine reads one character at a time. A record is stored when its CRLF is met,
  // so a last record without one is not returned, and the row counts checked by the tests also
  // require that final line break.
  std::vector<QStringList> rows;
  QStringList row;
  QString field;
  bool quoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      // Inside quotes a doubled quote stands for one: "a""b" yields a"b. The extra step over the
      // second quote keeps it from being taken as the closing one.
      if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
        field += c;
        ++i;
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == QLatin1Char('"')) {
      quoted = true;
    } else if (c == QLatin1Char(';')) {
      row << field;
      // A line break ends a record just outside quotes and as the pair CR LF; a lone CR or LF
      // falls through and becomes part of the field.
      field.clear();
    } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
      row << field;
      rows.push_back(row);
      row.clear();
      field.clear();
      ++i;
    } else {
      field += c;
    }
  }
  return rows;
}

// QString::number ignores the locale and groups no thousands, so 1234.5 gives 1234,50, unlike the
// 1.234,50 shown on screen.
QString CsvAmount(double value) {
  return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

TEST(PainelTexts, MonthsTypesAndSignedAmounts) {
  const QLocale br(QLocale::Portuguese, QLocale::Brazil);
  const int past = QDate::currentDate().year() - 1;
  // Twelve whole months end with the one containing the given day: from 15 March they run from 1
  // April of the year before to 31 March, leaving January at index 9 and February at index 10.
  const auto months = LastMonths(QDate(past, 3, 15));
  ASSERT_EQ(months.size(), 12u);
  EXPECT_EQ(months.front().First, QDate(past - 1, 4, 1));
  EXPECT_EQ(months.back().Last, QDate(past, 3, 31));
  // The length of February is computed because the year depends on the day the test runs and may
  // be a leap year.
  EXPECT_EQ(months[10].Last, QDate(past, 2, QDate(past, 2, 1).daysInMonth()));
  // The padding matters for years such as 2109, where the remainder 9 has to appear as 09.
  const QString yy = QString::number(past % 100).rightJustified(2, QLatin1Char('0'));
  EXPECT_EQ(MonthLabel(months.back().First), QStringLiteral("mar/") + yy);
  EXPECT_EQ(MonthLabel(months[9].First), QStringLiteral("jan/") + yy);

  // The sign follows the rounded amount: -0.001 rounds to zero and must show neither a minus nor a
  // plus.
  struct {
    double Value;
    const char* Text;
  } amounts[] = {{150, "+R$ 150,00"},
                 {-1.99, "-R$ 1,99"},
                 {1234.5, "+R$ 1.234,50"},
                 {0, "R$ 0,00"},
                 {-0.001, "R$ 0,00"}};
  for (const auto& c : amounts) EXPECT_EQ(Std(SignedMoneyText(c.Value, br)), c.Text) << c.Value;

  EXPECT_EQ(Std(TransactionTypeText(QStringLiteral("PAYMENT_FEE"))), "Taxa da cobrança");
  EXPECT_EQ(Std(TransactionTypeText(QStringLiteral("PAYMENT_REVERSAL"))), "Estorno de cobrança");
  // One of the service's many others keeps its own name.
  EXPECT_EQ(Std(TransactionTypeText(QStringLiteral("ASAAS_CARD_RECHARGE"))), "ASAAS_CARD_RECHARGE");
}

TEST(StatementCsv, ASpreadsheetReadsEveryFieldBack) {
  const QDate day = QDate::currentDate();
  // The descriptions hold the characters that force quoting: quotes, a semicolon and a CRLF. The
  // balances chain as in a real statement: 1234.50 - 1.99 = 1232.51.
  const std::vector<TStatementLine> lines = {
      {QStringLiteral("ftn_1"), day, QStringLiteral("PAYMENT_RECEIVED"),
       QStringLiteral("Cobrança \"março\"; parcela 1"), 1234.5, 1234.5},
      {QStringLiteral("ftn_2"), day, QStringLiteral("PAYMENT_FEE"),
       QStringLiteral("Taxa\r\nem duas linhas"), -1.99, 1232.51},
  };
  const QByteArray csv = StatementCsv(lines);
  // The mark takes three bytes in UTF-8. Its absence stops the test here, since mid(3) would
  // otherwise cut into the header.
  ASSERT_TRUE(csv.startsWith("\xEF\xBB\xBF")) << "no byte-order mark";
  const auto rows = ReadCsv(QString::fromUtf8(csv.mid(3)));
  // One header and two lines: the CRLF inside the second description must not start a fourth
  // record.
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0], StatementCsvHeader());
  for (size_t i = 0; i < lines.size(); ++i) {
    const QStringList expected = {day.toString(QStringLiteral("dd/MM/yyyy")),
                                  TransactionTypeText(lines[i].Type),
                                  lines[i].Description,
                                  CsvAmount(lines[i].Value),
                                  CsvAmount(lines[i].Balance),
                                  lines[i].Id};
    EXPECT_EQ(rows[i + 1], expected) << i;
  }
}

// A month of business in a sandbox with no demo data.
class PainelSandboxTest : public ChargeSandboxTest {
 protected:
  void SetUp() override {
    ChargeSandboxTest::SetUp();
    // The default locale applies to the whole process and is picked up by QLocale objects built
    // later, so it is set before a screen opens.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    TCustomer customer;
    customer.Name = "Loja do Bairro";
    customer.CpfCnpj = NewCpf();
    // The call fills in the new id on the object passed to it. The charges are issued to this
    // customer, and Expected filters by it.
    FClient.CreateCustomer(customer);
    FCustomer = customer.Id;
  }

  TPayment Issue(TBillingType type, double value, int dueInDays) {
    TPayment p;
    p.Customer = FCustomer;
    p.BillingType = type;
    p.Value = value;
    // Due dates count from the real current day, so the statuses reached after the clock moves do
    // not depend on when the test runs.
    p.DueDate = FromQDate(QDate::currentDate().addDays(dueInDays));
    p.Description = "Pedido";
    // A card charge also needs the card, its holder and the payer's address. The expiry year is
    // taken from today so that the card does not lapse as time goes by.
    if (type == TBillingType::CREDIT_CARD) {
      p.CreditCard = {.Ccv = "123",
                      .ExpiryMonth = 3,
                      .ExpiryYear = QDate::currentDate().year() + 2,
                      .HolderName = "JOSE LIMA",
                      .Number = "4444444444444444"};
      p.CreditCardHolderInfo = {.AddressNumber = "10",
                                .CpfCnpj = "52998224725",
                                .Email = "jose@exemplo.com.br",
                                .Name = "José Lima",
                                .Phone = "4738010919",
                                .PostalCode = "89201000"};
      p.RemoteIp = "203.0.113.7";
    }
    FClient.CreatePayment(p);
    return p;
  }

  // The payer pays through the sandbox's payer path.
  void Pay(const TPayment& p) {
    const auto reply =
        Sandbox::Testing::Send(FSandbox.Service(), "POST", "/_sandbox/payments/" + p.Id + "/pay",
                               "{}", Std(TLocalSandbox::Key()));
    // A failed ASSERT leaves just this helper; the calling test goes on, with the failure
    // recorded.
    ASSERT_EQ(reply.Status, 200) << reply.Body;
  }

  // Charges of each kind: paid, partly and wholly refunded, received in
  // cash, a card credited once the clock passes its credit date, one left
  // to fall overdue and one still pending.
  void ScriptMonth() {
    const TPayment boleto = Issue(TBillingType::BOLETO, 100, 5);
    const TPayment pix = Issue(TBillingType::PIX, 200, 3);
    const TPayment refunded = Issue(TBillingType::PIX, 80, 3);
    const TPayment cash = Issue(TBillingType::BOLETO, 150, 4);
    // The card charge is not paid by hand: its credit comes with the passing days. The 120 due
    // tomorrow falls overdue in the same way, while those due in 60 and 70 days lie beyond the
    // 35-day advance and stay pending.
    Issue(TBillingType::CREDIT_CARD, 300, 2);
    Issue(TBillingType::BOLETO, 120, 1);
    Issue(TBillingType::PIX, 90, 60);
    Issue(TBillingType::BOLETO, 45.5, 70);
    Pay(boleto);
    Pay(pix);
    Pay(refunded);
    FClient.RefundPayment(pix.Id, 50, "Devolução parcial");
    // Amount 0 refunds the whole charge, in contrast to the 50 out of 200 above.
    FClient.RefundPayment(refunded.Id, 0, "");
    FClient.ReceiveInCash(cash.Id, FromQDate(QDate::currentDate()), 150, false);
    // The clock moves last, because the payments and refunds above belong to the starting day and
    // the unpaid charges must not be overdue before them.
    FSandbox.Service().AdvanceDays(35);
  }

  // Figures are worked out again from the plain list of charges instead of the service's
  // statistics, so the two can be compared. One charge may count in several: by status, by the
  // month it falls due and by type. The months must not be empty, as the last one is read at the
  // end.
  TPainelData Expected(const std::vector<TMonthRange>& months) {
    const std::vector<TPayment> all = FClient.GetListPayments("customer=" + FCustomer);
    TPainelData e;
    e.Recebido.resize(months.size());
    e.Previsto.resize(months.size());
    e.PorTipo.resize(OpenAmountTypes().size());
    auto add = [](TFigureResult& r, const TPayment& p) {
      ++r.Quantity;
      r.Value += p.Value;
    };
    for (const TPayment& p : all) {
      if (p.Status == TStatusPayment::PENDING) add(e.Receber, p);
      if (p.Status == TStatusPayment::OVERDUE) add(e.Vencido, p);
      if (p.Status == TStatusPayment::CONFIRMED) add(e.Confirmado, p);
      // Both ends of a month are included. A charge due after the last month, such as those 60
      // days ahead, enters no bar.
      const QDate due = ToQDateTime(p.DueDate).date();
      for (size_t m = 0; m < months.size(); ++m)
        if (due >= months[m].First && due <= months[m].Last) add(e.Previsto[m], p);
      for (size_t t = 0; t < OpenAmountTypes().size(); ++t)
        if (p.Status == TStatusPayment::PENDING && p.BillingType == OpenAmountTypes()[t])
          add(e.PorTipo[t], p);
    }
    // The records carry no credit date: the charge list filters by it.
    for (size_t m = 0; m < months.size(); ++m)
      for (const TPayment& p : FClient.GetListPayments(
               "customer=" + FCustomer + "&" + Std(ListFilter(ReceivedInMonthFilter(months[m])))))
        add(e.Recebido[m], p);
    // The figure for the current month is the last bar of the chart, not a separate query.
    e.RecebidoMes = e.Recebido.back();
    return e;
  }

  std::string FCustomer;
};

TEST_F(PainelSandboxTest, FiguresChartsAndListsAgreeWithTheService) {
  ScriptMonth();
  auto painel = Open<TfrmPainel>();
  // The streamed message is evaluated just on failure, when the list holds at least one error, so
  // front() is valid there.
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  const TPainelData& shown = painel->Data();
  ASSERT_EQ(shown.Months.size(), 12u);
  // The months follow the real calendar even though the sandbox clock now stands 35 days ahead.
  EXPECT_EQ(shown.Months.back().First.month(), QDate::currentDate().month());
  const TPainelData expected = Expected(shown.Months);

  const double balance = FClient.GetBalance();
  EXPECT_GT(balance, 0) << "the paid charges left money in the account";
  // Want refers into expected, which therefore has to outlive this table.
  struct {
    TFigurePanel* Figure;
    const TFigureResult& Want;
  } figures[] = {{painel->figReceber, expected.Receber},
                 {painel->figVencido, expected.Vencido},
                 {painel->figConfirmado, expected.Confirmado},
                 {painel->figRecebidoMes, expected.RecebidoMes}};
  EXPECT_EQ(painel->figSaldo->AmountText(), MoneyText(balance));
  for (const auto& f : figures) {
    EXPECT_FALSE(f.Figure->Failed()) << Std(f.Figure->objectName());
    EXPECT_EQ(f.Figure->AmountText(), MoneyText(f.Want.Value)) << Std(f.Figure->objectName());
    // The count is compared together with the space after it, so an expected 1 does not match a
    // text starting with 12.
    EXPECT_TRUE(
        f.Figure->DetailText().startsWith(QString::number(f.Want.Quantity) + QLatin1Char(' ')))
        << Std(f.Figure->objectName()) << ": " << Std(f.Figure->DetailText());
  }
  // Without this check an empty figure would match an empty expectation, and the list opened
  // further down would prove nothing.
  EXPECT_GT(expected.Vencido.Quantity, 0) << "the story leaves a charge overdue";

  ASSERT_EQ(painel->setRecebido->count(), 12);
  ASSERT_EQ(painel->setPrevisto->count(), 12);
  // The bars are doubles summed along different paths, so half a cent of difference is allowed;
  // the figures above are compared as formatted text.
  for (int m = 0; m < 12; ++m) {
    EXPECT_NEAR(painel->setRecebido->at(m), expected.Recebido[m].Value, 0.005) << m;
    EXPECT_NEAR(painel->setPrevisto->at(m), expected.Previsto[m].Value, 0.005) << m;
  }
  EXPECT_GT(expected.RecebidoMes.Value, 0) << "a PIX paid today is credited this month";

  // Just the total of the slices is compared, so the check does not depend on their order or on
  // how a type without charges is drawn.
  double pie = 0, want = 0;
  for (QPieSlice* slice : painel->serTipos->slices()) pie += slice->value();
  for (const TFigureResult& r : expected.PorTipo) want += r.Value;
  EXPECT_NEAR(pie, want, 0.005);

  // The overdue figure opens the overdue charges, and only them.
  painel->figVencido->OnClick();
  auto lists = Windows<TfrmCobrancasFiltro>();
  ASSERT_EQ(lists.size(), 1u);
  const TTableModel& table = Control<TDataGrid>(lists[0], "dbgMaster")->Table();
  ASSERT_EQ(table.RowCount(), expected.Vencido.Quantity);
  for (int row = 0; row < table.RowCount(); ++row)
    EXPECT_EQ(Std(table.Text(row, QStringLiteral("Status"))), "OVERDUE");
  // The test does not own this window, so it closes it, after the last use of the table that
  // belongs to it.
  lists[0]->close();
}

TEST_F(PainelSandboxTest, StatementPagesChainsAndExportsTheSameRows) {
  // Enough movements for a second page: each paid PIX posts a credit and a fee.
  for (int i = 0; i < 50; ++i) Pay(Issue(TBillingType::PIX, 10 + i, 1));
  // The 50 payments above give 100 movements, exactly one page; those of the scripted month push
  // the list onto a second.
  ScriptMonth();
  // The period has to cover both the real current day and the sandbox's day 35 days later, on
  // which the last movements are posted.
  const QDate from = QDate::currentDate().addDays(-1);
  const QDate to = QDate::currentDate().addDays(40);
  TFinancialTransactionFilter filter;
  filter.StartDate = FromQDate(from);
  filter.FinishDate = FromQDate(to);
  // Oldest first, so that each balance can be derived from the line before it.
  filter.Order = TSortOrder::Asc;
  const std::vector<TFinancialTransaction> all = FClient.GetListFinancialTransactions(filter);
  ASSERT_GT(all.size(), 100u);

  auto extrato = Open<TfrmExtrato>();
  extrato->SetPeriod(from, to);
  Click(extrato.get(), "btnPesquisar");
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  // A copy is taken because the next page replaces what Lines() holds.
  std::vector<TStatementLine> shown = extrato->Lines();
  ASSERT_EQ(shown.size(), 100u);
  Click(Control<TPagingBar>(extrato.get(), "PagingBar"), "btnProxima");
  // begin() and end() come from two separate calls, which is valid just while Lines() returns a
  // reference to the same vector.
  shown.insert(shown.end(), extrato->Lines().begin(), extrato->Lines().end());
  ASSERT_EQ(shown.size(), all.size());
  const TTableModel& grid = Control<TDataGrid>(extrato.get(), "dbgExtrato")->Table();
  for (size_t i = 0; i < shown.size(); ++i) {
    EXPECT_EQ(Std(shown[i].Id), all[i].Id) << i;
    // Each balance is the one before plus the movement.
    if (i > 0) {
      EXPECT_NEAR(shown[i].Balance, shown[i - 1].Balance + shown[i].Value, 0.005) << i;
    }
  }
  // The grid holds the second page alone, so its last row corresponds to the last line of the
  // joined list.
  const int row = grid.RowCount() - 1;
  EXPECT_EQ(grid.Text(row, QStringLiteral("Valor")), SignedMoneyText(shown.back().Value));
  EXPECT_EQ(grid.Text(row, QStringLiteral("Tipo")), TransactionTypeText(shown.back().Type));

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("extrato.csv"));
  // The export is made while the second page is on screen, yet the file must hold the lines of
  // both pages plus a header.
  extrato->ExportTo(path);
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  ASSERT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
  const auto rows = ReadCsv(QString::fromUtf8(bytes.mid(3)));
  ASSERT_EQ(rows.size(), shown.size() + 1);
  for (size_t i = 0; i < shown.size(); ++i) {
    const QStringList& r = rows[i + 1];
    // The field count is asserted first because the indexes up to 5 below would otherwise run past
    // the end of a short record.
    ASSERT_EQ(r.size(), 6) << i;
    EXPECT_EQ(r[0], shown[i].Date.toString(QStringLiteral("dd/MM/yyyy"))) << i;
    EXPECT_EQ(r[1], TransactionTypeText(shown[i].Type)) << i;
    EXPECT_EQ(r[2], shown[i].Description) << i;
    EXPECT_EQ(r[3], CsvAmount(shown[i].Value)) << i;
    EXPECT_EQ(r[4], CsvAmount(shown[i].Balance)) << i;
    EXPECT_EQ(r[5], shown[i].Id) << i;
  }
}

// Enter after the key opens the "Painel"; one figure the service answers
// with nonsense shows "—" and why, the rest still show.
TEST_F(TAppTest, EnterOpensThePainelWhereAFailedFigureShowsADash) {
  TFakeService service;
  service.Reply("GET /api/v3/finance/balance", R"({"balance": 1873.42})");
  // This reply serves the statistics requests in general; the one for OVERDUE gets text that is
  // not JSON, so a single figure fails.
  service.Reply("GET /api/v3/finance/payment/statistics",
                R"({"quantity": 3, "value": 450.5, "netValue": 440})");
  service.Reply("GET /api/v3/finance/payment/statistics?status=OVERDUE", "not json");
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  QTemporaryDir dir;
  const TEndpoints endpoints = service.Endpoints();
  QFile ini(dir.filePath(QStringLiteral("config.ini")));
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  ini.write(("[LOCAL]\nAPI_KEY=chave-de-teste\nAMBIENTE=Sandbox\nSANDBOX_ROOT=" +
             endpoints.SandboxRoot + "\nCA_FILE=" + endpoints.CaFile + "\n")
                .c_str());
  // Closing flushes the text to disk, which has to happen before the main window reads its
  // settings. The user settings also point into the temporary directory.
  ini.close();
  TfrmAsaas main(ini.fileName(), nullptr, dir.filePath(QStringLiteral("user.ini")));
  main.show();
  // The key is not typed: it comes from the ini file, and Return in its field is enough to open
  // the screen.
  QTest::keyClick(Control<QLineEdit>(&main, "edtApiKey"), Qt::Key_Return);
  const auto screens = Windows<TfrmPainel>();
  ASSERT_EQ(screens.size(), 1u);
  TfrmPainel& painel = *screens[0];
  EXPECT_TRUE(FSeam.Errors.empty());
  EXPECT_EQ(Std(painel.figSaldo->AmountText()), "R$ 1.873,42");
  // The figure shows value, 450.50, and not netValue, 440.
  EXPECT_EQ(Std(painel.figReceber->AmountText()), "R$ 450,50");
  EXPECT_TRUE(painel.figVencido->Failed());
  EXPECT_EQ(Std(painel.figVencido->AmountText()), "—");
  EXPECT_FALSE(painel.figVencido->DetailText().isEmpty());
  // The reason for the failure is shown to the user and must not contain the API key that was sent
  // with the request.
  EXPECT_FALSE(painel.figVencido->DetailText().contains(QStringLiteral("chave-de-teste")));
  // Confirmed charges are answered by the general statistics reply, so this figure shows that one
  // failure does not spread to its neighbours.
  EXPECT_FALSE(painel.figConfirmado->Failed());
  EXPECT_EQ(Std(painel.figConfirmado->AmountText()), "R$ 450,50");
}

}  // namespace
}  // namespace QD::Test
