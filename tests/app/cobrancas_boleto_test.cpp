// The boleto screen end to end against the local sandbox.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "CobrancasTestSupport.h"
#include "uFrmCobrancasBoleto.h"

namespace QD::Test {
namespace {

// Drives the boleto screen through its own boxes and buttons and compares what it shows with what
// the service stored. Generate clicks with the boxes as they stand, so values a test does not set
// are the screen's defaults, and it leaves the new identifier in edtId, where the lookup finds it.
// NewCharge skips the screen for tests that need charges already in the list. FSeam gathers
// messages, errors and questions over the whole test, so later checks count from what is already
// there.
class BoletoScreenTest : public ChargeSandboxTest {
 protected:
  // Generates with the screen's boxes as they are; returns the new charge's id.
  std::string Generate(QWidget* screen) {
    // Counted first so that a second call in the same test does not take the earlier success
    // message for its own.
    const size_t before = FSeam.Messages.size();
    Click(screen, "btnAdicionar");
    EXPECT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.empty() ? QString() : FSeam.Errors[0]);
    EXPECT_EQ(FSeam.Messages.size(), before + 1);
    // Empty when no new message came; callers assert on this before they use the identifier.
    return FSeam.Messages.size() > before ? IdOfMessage(FSeam.Messages.back()) : std::string();
  }

  // A boleto charge made directly on the service.
  TPayment NewCharge(const std::string& customer, const std::string& description,
                     const std::string& reference) {
    TPayment p;
    p.Customer = customer;
    p.BillingType = TBillingType::BOLETO;
    p.Value = 42.5;
    p.DueDate = FromQDate(QDate::currentDate().addDays(3));
    p.Description = description;
    p.ExternalReference = reference;
    // Fills in the identifier of `p`, which the delete test compares with the listed rows.
    FClient.CreatePayment(p);
    return p;
  }
};

// The first charge registers the customer; the second, from unchanged boxes, must find that
// customer by CPF rather than register another.
TEST_F(BoletoScreenTest, GeneratesForANewCpfThenReusesTheCustomer) {
  auto screen = Open<TfrmCobrancasBoleto>();
  // A new CPF means no customer has it yet, so the count of 1 below comes from this screen alone.
  const std::string cpf = NewCpf();
  SetEdit(screen.get(), "edtCPF", QString::fromStdString(cpf));
  SetEdit(screen.get(), "edtNome", QStringLiteral("MARIA DO BOLETO"));

  const std::string first = Generate(screen.get());
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(Std(FSeam.Messages[0]), "Cobrança gerada com sucesso!\r\rId: " + first);
  const std::vector<TCustomer> customers = CustomersWithCpf(cpf);
  ASSERT_EQ(customers.size(), 1u);
  EXPECT_EQ(customers[0].Name, "MARIA DO BOLETO");
  EXPECT_EQ(customers[0].Email, EditText(screen.get(), "edtEmail"));

  const TPayment charge = FClient.GetPayment(first);
  EXPECT_EQ(charge.Customer, customers[0].Id);
  EXPECT_EQ(charge.BillingType, TBillingType::BOLETO);
  // 150 is the screen's default: just the CPF and the name were typed. The due date of today and
  // the description come from the defaults too.
  EXPECT_DOUBLE_EQ(charge.Value, 150.0);
  EXPECT_EQ(charge.DueDate, FromQDate(QDate::currentDate()));
  EXPECT_EQ(charge.ExternalReference, EditText(screen.get(), "edtExternalReference"));
  EXPECT_EQ(charge.Description, "Teste de geração de Boleto");

  const std::string barCode = FClient.GetBoletoBarCode(first);
  EXPECT_GE(barCode.size(), 44u);
  EXPECT_EQ(EditText(screen.get(), "edtCodigodeBarras"), barCode);
  EXPECT_EQ(EditText(screen.get(), "edtUrlFatura"), charge.InvoiceUrl);
  // The boleto address is worked out from the invoice address: a path /i/abc becomes
  // /b/preview/abc. The 3 is the length of "/i/", and the assert guards the replace against an
  // index of -1.
  QString preview = QString::fromStdString(charge.InvoiceUrl);
  const qsizetype at = preview.indexOf(QStringLiteral("/i/"));
  ASSERT_GE(at, 0);
  preview.replace(at, 3, QStringLiteral("/b/preview/"));
  EXPECT_EQ(EditText(screen.get(), "edtUrlBoleto"), Std(preview));
  EXPECT_EQ(EditText(screen.get(), "edtId"), first);

  const std::string second = Generate(screen.get());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(second, first);
  // Still one customer after two charges: this is the check that the CPF was looked up before
  // registering.
  EXPECT_EQ(CustomersWithCpf(cpf).size(), 1u);
  EXPECT_EQ(FClient.GetPayment(second).Customer, customers[0].Id);
  EXPECT_EQ(EditText(screen.get(), "edtId"), second);
}

// The value must be parsed before anything is sent; otherwise a mistyped amount would leave a new
// customer without a charge.
TEST_F(BoletoScreenTest, AValueThatIsNotANumberStopsBeforeTheCustomerIsRegistered) {
  auto screen = Open<TfrmCobrancasBoleto>();
  const std::string cpf = NewCpf();
  SetEdit(screen.get(), "edtCPF", QString::fromStdString(cpf));
  // A decimal point followed by a decimal comma cannot be read as one amount, so it must be
  // refused and not rounded or cut.
  SetEdit(screen.get(), "edtValor", QStringLiteral("150.00,0"));
  Click(screen.get(), "btnAdicionar");
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  // The expected text comes from MoneyErrorText, so this checks that the right box and input are
  // named, without repeating the wording.
  EXPECT_EQ(FSeam.Errors[0], MoneyErrorText(QStringLiteral("150.00,0"), QStringLiteral("Valor")));
  EXPECT_TRUE(FSeam.Messages.empty());
  EXPECT_EQ(CustomersWithCpf(cpf).size(), 0u);
  EXPECT_EQ(EditText(screen.get(), "edtCodigodeBarras"), "");
  EXPECT_EQ(EditText(screen.get(), "edtId"), "");
}

TEST_F(BoletoScreenTest, DeleteAsksWithTheDescriptionAndOnYesDeletesAndSearchesAgain) {
  TCustomer customer;
  customer.Name = "Cliente da Lista";
  customer.CpfCnpj = NewCpf();
  FClient.CreateCustomer(customer);
  // Built from a CPF new to this test, so the search by reference finds these two charges and no
  // others.
  const std::string reference = "DEL" + customer.CpfCnpj;
  const TPayment older = NewCharge(customer.Id, "Primeira parcela", reference);
  const TPayment newer = NewCharge(customer.Id, "Segunda parcela", reference);

  auto screen = Open<TfrmCobrancasBoleto>();
  Control<QComboBox>(screen.get(), "cmbParameter")->setCurrentText("externalReference");
  SetEdit(screen.get(), "edtvalue", QString::fromStdString(reference));
  Click(screen.get(), "btnPesquisar");
  auto* grid = Control<TDataGrid>(screen.get(), "dbgMaster");
  ASSERT_EQ(grid->Table().RowCount(), 2);
  // A set, because the test does not depend on the order in which the service lists the two.
  std::set<std::string> listed;
  for (int row = 0; row < 2; ++row) listed.insert(Std(grid->Table().Text(row, "Id")));
  EXPECT_EQ(listed, (std::set<std::string>{older.Id, newer.Id}));

  // Either charge may be in row 0, so its identifier and description are taken from the grid, and
  // before the delete, since the table changes afterwards.
  const std::string firstId = Std(grid->Table().Text(0, "Id"));
  const std::string firstDescription = Std(grid->Table().Text(0, "Description"));
  // First "No": the question is asked, but the row count and the charge itself must stay as they
  // were.
  FSeam.Answers = {false};
  grid->ClickCell(0, QStringLiteral("Delete"));
  ASSERT_EQ(FSeam.Questions.size(), 1u);
  EXPECT_EQ(Std(FSeam.Questions[0]),
            "Tem certeza que deseja remover esta cobrança? \r" + firstDescription);
  EXPECT_EQ(grid->Table().RowCount(), 2);
  EXPECT_FALSE(FClient.GetPayment(firstId).Deleted);

  FSeam.Answers = {true};
  grid->ClickCell(0, QStringLiteral("Delete"));
  EXPECT_TRUE(FSeam.Errors.empty());
  EXPECT_TRUE(FClient.GetPayment(firstId).Deleted);
  // One row left without another click on search: the screen repeated the search itself, and the
  // removed charge dropped out.
  ASSERT_EQ(grid->Table().RowCount(), 1);
  EXPECT_NE(Std(grid->Table().Text(0, "Id")), firstId);

  // Clicking a data column asks nothing.
  grid->ClickCell(0, QStringLiteral("Description"));
  // One question for the "No" and one for the "Yes"; the click on Description adds none.
  EXPECT_EQ(FSeam.Questions.size(), 2u);
}

// Checks the lookup tab field by field against a fresh read of the charge, including the fields
// that must be empty while it is unpaid.
TEST_F(BoletoScreenTest, LookingUpAPendingChargeShowsItsDetailsAndBarCodeInBlue) {
  auto screen = Open<TfrmCobrancasBoleto>();
  SetEdit(screen.get(), "edtCPF", QString::fromStdString(NewCpf()));
  const std::string id = Generate(screen.get());
  ASSERT_FALSE(id.empty());
  // Only the lookup may fill the lookup tab's bar code.
  ASSERT_EQ(EditText(screen.get(), "edtCodigodeBarrasUnico"), "");

  // No identifier is typed first: generating has already put it in edtId.
  Click(screen.get(), "btnPesquisaCobranca");
  ASSERT_TRUE(FSeam.Errors.empty());
  const TPayment p = FClient.GetPayment(id);
  auto label = [&](const char* name) { return Std(Control<QLabel>(screen.get(), name)->text()); };
  EXPECT_EQ(label("lblUnStatus"), "PENDING");
  EXPECT_EQ(TextColour(Control<QLabel>(screen.get(), "lblUnStatus")), QColor(0, 0, 255));
  // Formatted with the default locale, as the screen does, so the test does not fix one date
  // layout.
  EXPECT_EQ(label("lblUnDateCreated"),
            Std(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
  EXPECT_EQ(label("lblUnDatePayment"), "");
  EXPECT_EQ(label("lblUnValue"), "R$ 150,00");
  // Taken from the service instead of written out, because the net value depends on what the
  // service deducts.
  EXPECT_EQ(label("lblUnNetValue"), Std(MoneyText(p.NetValue)));
  EXPECT_EQ(label("lblUnExternalReference"), EditText(screen.get(), "edtExternalReference"));
  // Checked first, since two empty texts would make the next comparison pass without showing
  // anything.
  EXPECT_FALSE(p.NossoNumero.empty());
  EXPECT_EQ(label("lblUnNossoNumero"), p.NossoNumero);
  EXPECT_EQ(label("lblUnDescription"), "Teste de geração de Boleto");
  EXPECT_EQ(EditText(screen.get(), "edtCodigodeBarrasUnico"), FClient.GetBoletoBarCode(id));
  EXPECT_EQ(EditText(screen.get(), "edtUrlFaturaResultUnico"), p.InvoiceUrl);
  // Both tabs work out the preview address from the invoice address, and for one charge they must
  // agree.
  EXPECT_EQ(EditText(screen.get(), "edtUrlBoletoPreview"), EditText(screen.get(), "edtUrlBoleto"));
  // An unpaid charge has no receipt, so the box stays empty.
  EXPECT_EQ(EditText(screen.get(), "edtUrlTransactionReceipt"), "");
}

}  // namespace
}  // namespace QD::Test
