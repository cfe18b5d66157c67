// "Ver parcelamento": the plan window opened from a charge of the plan, end
// to end against the local sandbox.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>

#include "CobrancasActions.h"
#include "CobrancasTestSupport.h"
#include "uFrmCobrancasBoleto.h"
#include "uFrmCobrancasCartao.h"
#include "uFrmParcelamento.h"

namespace QD::Test {
namespace {

// The fake seam that also answers where to save a file.
class TSaveSeam : public TFakeSeam {
 public:
  QString SaveAs;
  std::vector<QString> SaveCaptions;
  // Answers a save prompt with the preset path and opens no dialog, so SaveAs has to be set before
  // the click that saves.
  QString ChooseSaveFile(QWidget*, const QString& caption, const QString&,
                         const QString&) override {
    SaveCaptions.push_back(caption);
    return SaveAs;
  }
};

// Registers a customer of its own before each test through the same client the tests use, so a
// search by that customer finds just the charges the test created.
class ParcelamentoTest : public ChargeSandboxTest {
 protected:
  void SetUp() override {
    ChargeSandboxTest::SetUp();
    TCustomer customer;
    customer.Name = "Ana Prado";
    customer.CpfCnpj = NewCpf();
    FClient.CreateCustomer(customer);
    // The service assigns the id; CreateCustomer writes it back into the struct it was given.
    Customer = customer.Id;
  }

  // Matches the whole text of the entry, accents included. A miss records a failure but does not
  // stop the test, so the caller gets null and should check it before using the action.
  static QAction* Item(QMenu& menu, const char* text) {
    for (QAction* a : menu.actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    ADD_FAILURE() << "no menu item " << text;
    return nullptr;
  }

  // Searches the direct children of the screen and stops at the first match; like Item, it returns
  // null after recording the failure.
  static TChargeActions* Actions(QWidget* screen) {
    for (QObject* child : screen->children())
      if (auto* actions = dynamic_cast<TChargeActions*>(child)) return actions;
    ADD_FAILURE() << "the screen has no charge actions";
    return nullptr;
  }

  // The one plan window open now.
  static TfrmParcelamento* PlanWindow() {
    const auto windows = Windows<TfrmParcelamento>();
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value. The caller therefore checks for null itself.
    EXPECT_EQ(windows.size(), 1u);
    return windows.empty() ? nullptr : windows.back();
  }

  static QString Label(QWidget* window, const char* name) {
    return Control<QLabel>(window, name)->text();
  }

  // The streamed text is evaluated only when the check fails, that is when the list has an entry,
  // so front() is not called on an empty list.
  void ExpectNoErrors() { EXPECT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front()); }

  std::string Customer;
};

TEST_F(ParcelamentoTest, CardChargeOpensItsPlanWhichIsRefundedInPart) {
  TPayment p;
  p.Customer = Customer;
  p.BillingType = TBillingType::CREDIT_CARD;
  p.InstallmentCount = 12;
  // The plan is given by its total: 1000 over 12 instalments is 83.33 each when rounded, and 12
  // times 83.33 is only 999.96. The window must still show the total as R$ 1.000,00.
  p.TotalValue = 1000;
  p.DueDate = FromQDate(QDate::currentDate().addDays(2));
  // The expiry year is counted from today, so the card does not expire as the test ages.
  p.CreditCard = {.Ccv = "123",
                  .ExpiryMonth = 3,
                  .ExpiryYear = QDate::currentDate().year() + 2,
                  .HolderName = "ANA PRADO",
                  .Number = "4444444444444444"};
  p.CreditCardHolderInfo = {.AddressNumber = "10",
                            .CpfCnpj = "52998224725",
                            .Email = "ana@exemplo.com.br",
                            .Name = "Ana Prado",
                            .Phone = "4738010919",
                            .PostalCode = "89201000"};
  p.RemoteIp = "203.0.113.7";
  FClient.CreatePayment(p);
  // CreatePayment fills in both ids: the charge's, searched for below, and the plan's, without
  // which there would be nothing to open.
  ASSERT_FALSE(p.Installment.empty());

  auto screen = Open<TfrmCobrancasCartao>();
  SetEdit(screen.get(), "edtId", QString::fromStdString(p.Id));
  Click(screen.get(), "btnPesquisaCobranca");
  auto menu = Actions(screen.get())->LookupMenu();
  QAction* view = Item(*menu, "Ver parcelamento");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->isEnabled());
  view->trigger();
  ExpectNoErrors();
  TfrmParcelamento* plan = PlanWindow();
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(Std(Label(plan, "lblId")), p.Installment);
  EXPECT_EQ(Std(Label(plan, "lblCliente")), "Ana Prado (" + Customer + ")");
  EXPECT_EQ(Std(Label(plan, "lblParcelas")), "12 × R$ 83,33");
  EXPECT_EQ(Std(Label(plan, "lblValorTotal")), "R$ 1.000,00");
  EXPECT_EQ(Std(Label(plan, "lblCartao")), "VISA final 4444");
  // A reference to the live table, not a snapshot: the same variable shows the changed status
  // after the refund.
  const TTableModel& grid = Control<TDataGrid>(plan, "dbgParcelas")->Table();
  ASSERT_EQ(grid.RowCount(), 12);
  for (int row = 0; row < 12; ++row) {
    EXPECT_EQ(Std(grid.Text(row, QStringLiteral("InstallmentNumber"))), std::to_string(row + 1));
    EXPECT_EQ(Std(grid.Text(row, QStringLiteral("Status"))), "CONFIRMED");
  }
  // A card plan whose instalments are all CONFIRMED has no booklet to save and nothing pending to
  // cancel.
  EXPECT_FALSE(Control<QPushButton>(plan, "btnSalvarCarne")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(plan, "btnCancelarPendentes")->isEnabled());

  // Must be in place before the click on btnEstornar, because the amount window is filled in and
  // confirmed from inside that click.
  FSeam.OnModal = [](QWidget* window) {
    Control<QLineEdit>(window, "edtValor")->setText(QStringLiteral("100,00"));
    Click(window, "btnConfirmar");
  };
  // One yes, for the single confirmation question counted below.
  FSeam.Answers = {true};
  Click(plan, "btnEstornar");
  ExpectNoErrors();
  ASSERT_EQ(FSeam.Questions.size(), 1u);
  EXPECT_NE(FSeam.Questions.back().indexOf(QStringLiteral("R$ 100,00")), -1);
  const TInstallment after = FClient.GetInstallment(p.Installment);
  double refunded = 0;
  // Summed, so the check holds whether the refund is recorded as one entry or split over several;
  // the tolerance absorbs floating-point error from the addition.
  for (const auto& r : after.Refunds) refunded += r.Value;
  EXPECT_NEAR(refunded, 100, 1e-9);
  EXPECT_EQ(Std(Label(plan, "lblEstornado")), "R$ 100,00");
  // The 100,00 refunded is more than the 83,33 of one instalment, so the first can be refunded in
  // full.
  EXPECT_EQ(Std(grid.Text(0, QStringLiteral("Status"))), "REFUNDED");
  plan->close();
}

TEST_F(ParcelamentoTest, BoletoPlanSavesItsBookletAndCancelsThePending) {
  TInstallment created;
  created.Customer = Customer;
  created.BillingType = TBillingType::BOLETO;
  created.InstallmentCount = 3;
  // Here the value is that of one instalment, unlike the card test, which gives the total: 3 times
  // 120 makes the 360,00 expected in the window.
  created.Value = 120;
  created.DueDate = FromQDate(QDate::currentDate().addDays(5));
  created.Description = "Geladeira";
  FClient.CreateInstallment(created);
  // Read back for the charges' ids, which are needed to look up the payment lines the booklet must
  // contain.
  const auto charges = FClient.GetPageInstallmentPayments(created.Id, "").Records;
  ASSERT_EQ(charges.size(), 3u);

  // From the boleto list's row menu.
  auto screen = Open<TfrmCobrancasBoleto>();
  Control<QComboBox>(screen.get(), "cmbParameter")->setCurrentText(QStringLiteral("customer"));
  SetEdit(screen.get(), "edtvalue", QString::fromStdString(Customer));
  Click(screen.get(), "btnPesquisar");
  const TTableModel& list = Control<TDataGrid>(screen.get(), "dbgMaster")->Table();
  ASSERT_EQ(list.RowCount(), 3);
  // Any of the three rows would do, since they all belong to the same plan.
  auto menu = Actions(screen.get())->RowMenu(0);
  Item(*menu, "Ver parcelamento")->trigger();
  ExpectNoErrors();
  TfrmParcelamento* plan = PlanWindow();
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(Std(Label(plan, "lblValorTotal")), "R$ 360,00");
  EXPECT_EQ(Control<TDataGrid>(plan, "dbgParcelas")->Table().RowCount(), 3);

  QTemporaryDir dir;
  TSaveSeam seam;
  // From here on errors, messages and answers go through this seam and not FSeam, so the checks
  // below read seam. It is declared after seam and is therefore destroyed before it.
  TScopedSeam scoped(seam);
  seam.SaveAs = dir.filePath(QStringLiteral("carne.pdf"));
  Click(plan, "btnSalvarCarne");
  EXPECT_TRUE(seam.Errors.empty()) << Std(seam.Errors.front());
  QFile saved(seam.SaveAs);
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  EXPECT_TRUE(saved.read(5) == "%PDF-");
  QProcess text;
  // Needs the pdftotext program on the machine; the dash sends the text to standard output, where
  // the test reads it.
  text.start(QStringLiteral("pdftotext"), {seam.SaveAs, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(60000));
  const QString pdfText = QString::fromUtf8(text.readAllStandardOutput());
  for (const TPayment& c : charges) {
    const std::string line = FClient.GetBoletoIdentificationField(c.Id);
    EXPECT_NE(pdfText.indexOf(QString::fromStdString(line)), -1) << line;
  }
  EXPECT_NE(pdfText.indexOf(QStringLiteral("Parcela 3 de 3")), -1) << Std(pdfText);

  seam.Answers = {true};
  Click(plan, "btnCancelarPendentes");
  EXPECT_TRUE(seam.Errors.empty()) << Std(seam.Errors.front());
  ASSERT_FALSE(seam.Messages.empty());
  // The message has several parts separated by carriage returns; section takes what stands before
  // the first.
  EXPECT_EQ(Std(seam.Messages.back().section(QLatin1Char('\r'), 0, 0)), "Parcelas canceladas: 3");
  EXPECT_EQ(Control<TDataGrid>(plan, "dbgParcelas")->Table().RowCount(), 0);
  // Asked of the service as well, so an emptied grid alone does not pass.
  EXPECT_EQ(FClient.GetPageInstallmentPayments(created.Id, "").TotalCount, 0);
  plan->close();
}

}  // namespace
}  // namespace QD::Test
