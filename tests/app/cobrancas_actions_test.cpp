// What follows a charge, from the charge screens and the customer list, end
// to end against the local sandbox.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDateEdit>
#include <QLabel>
#include <QMenu>

#include "CobrancasActions.h"
#include "CobrancasTestSupport.h"
#include "uFrmClientes.h"
#include "uFrmCobrancasBoleto.h"
#include "uFrmCobrancasCartao.h"
#include "uFrmCobrancasPix.h"

namespace QD::Test {
namespace {

// Checks which actions a charge permits, then runs those actions from the row and lookup menus and
// compares what the user is told with what the service holds afterwards. Charge builds payments in
// memory for the rule table, while the fixture's Issue creates real ones in the sandbox. A test
// issues a charge, opens a screen, lists or looks the charge up, and loads FSeam with a form
// handler and answers before triggering a menu item, because the questions are answered while
// trigger() runs. Menus are fetched again after a change of status, since their enabled items
// reflect the charge at the time the menu was made.
TPayment Charge(TBillingType type, const std::string& status, bool deleted = false) {
  TPayment p;
  p.Id = "pay_1";
  p.BillingType = type;
  p.Status = TEnumValue<TStatusPayment>::FromIdentifier(status);
  p.Deleted = deleted;
  return p;
}

// Each case names the full set of permitted actions, so an action wrongly enabled fails just as
// one wrongly disabled does. The cases cover the removed flag overriding a PENDING status,
// UNDEFINED offering both copy actions, and a default payment permitting nothing.
TEST(ChargeActionRules, OnlyWhatTheStatusAllowsIsEnabled) {
  using A = TChargeAction;
  struct Case {
    TPayment Payment;
    std::vector<A> Enabled;
  } cases[] = {
      {Charge(TBillingType::BOLETO, "PENDING"),
       {A::ReceiveInCash, A::Edit, A::OpenInvoice, A::CopyLine}},
      {Charge(TBillingType::PIX, "OVERDUE"),
       {A::ReceiveInCash, A::Edit, A::OpenInvoice, A::CopyPix}},
      {Charge(TBillingType::UNDEFINED, "PENDING"),
       {A::ReceiveInCash, A::Edit, A::OpenInvoice, A::CopyLine, A::CopyPix}},
      {Charge(TBillingType::PIX, "RECEIVED"), {A::Refund, A::OpenInvoice}},
      {Charge(TBillingType::CREDIT_CARD, "CONFIRMED"), {A::Refund, A::OpenInvoice}},
      {Charge(TBillingType::BOLETO, "RECEIVED_IN_CASH"), {A::UndoCash, A::OpenInvoice}},
      {Charge(TBillingType::CREDIT_CARD, "REFUNDED"), {A::OpenInvoice}},
      {Charge(TBillingType::CREDIT_CARD, "AUTHORIZED"), {A::Capture, A::OpenInvoice}},
      {Charge(TBillingType::BOLETO, "PENDING", true), {A::Restore}},
      {[] {
         TPayment p = Charge(TBillingType::CREDIT_CARD, "CONFIRMED");
         // This case differs from the confirmed card above by the instalment identifier alone,
         // which is what adds ViewInstallment to the two actions that status already gives.
         p.Installment = "a1c7e5d3";
         return p;
       }(),
       {A::Refund, A::OpenInvoice, A::ViewInstallment}},
      {TPayment{}, {}},
  };
  // Kept by hand: an action missing from this list is not checked by any case, even if a case
  // names it as enabled.
  const A all[] = {A::ReceiveInCash, A::UndoCash,    A::Refund,   A::Edit,   A::Capture,
                   A::Restore,       A::OpenInvoice, A::CopyLine, A::CopyPix,
                   A::ViewInstallment};
  for (const auto& c : cases) {
    for (A action : all) {
      const bool expected =
          std::find(c.Enabled.begin(), c.Enabled.end(), action) != c.Enabled.end();
      EXPECT_EQ(ChargeActionAllowed(action, c.Payment), expected)
          << c.Payment.Status.Identifier() << " " << Std(ChargeActionText(action));
    }
  }
}

// Gives each test a customer of its own with a fresh CPF, so a list filtered by that customer
// holds just the charges the test issued.
class ChargeActionsTest : public ChargeSandboxTest {
 protected:
  void SetUp() override {
    ChargeSandboxTest::SetUp();
    TCustomer customer;
    customer.Name = "Ana Prado";
    customer.CpfCnpj = NewCpf();
    // CreateCustomer writes the new identifier into the object it receives, so Id can be read only
    // after this call.
    FClient.CreateCustomer(customer);
    Customer = customer.Id;
  }

  // Issues a charge on the service and returns it with the identifier CreatePayment filled in. The
  // flag authorizeOnly counts for cards alone; with another type it is ignored.
  TPayment Issue(TBillingType type, double value, bool authorizeOnly = false) {
    TPayment p;
    p.Customer = Customer;
    p.BillingType = type;
    p.Value = value;
    // Two days ahead, so a new charge starts out not yet due, and moving the service on by three
    // days takes it one day past due.
    p.DueDate = FromQDate(QDate::currentDate().addDays(2));
    p.Description = "Pedido";
    if (type == TBillingType::CREDIT_CARD) {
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
      p.AuthorizeOnly = authorizeOnly;
    }
    FClient.CreatePayment(p);
    return p;
  }

  // Looks among the screen's direct children, because the actions object is parented to the screen
  // itself. If none is there the failure is recorded and nullptr comes back.
  static TChargeActions* Actions(QWidget* screen) {
    for (QObject* child : screen->children())
      if (auto* actions = dynamic_cast<TChargeActions*>(child)) return actions;
    ADD_FAILURE() << "the screen has no charge actions";
    return nullptr;
  }

  // Matches the whole label, accents and the ellipsis character included, so a changed caption
  // shows up here as a missing item.
  static QAction* Item(QMenu& menu, const char* text) {
    for (QAction* a : menu.actions())
      if (a->text() == QString::fromUtf8(text)) return a;
    ADD_FAILURE() << "no menu item " << text;
    return nullptr;
  }

  // Lists the screen's charges of this customer; the row of `id`.
  int ListRow(QWidget* screen, const std::string& id) {
    // The combo names the field to filter by and edtvalue holds its value; both must be set before
    // the search is clicked.
    Control<QComboBox>(screen, "cmbParameter")->setCurrentText(QStringLiteral("customer"));
    SetEdit(screen, "edtvalue", QString::fromStdString(Customer));
    Click(screen, "btnPesquisar");
    const TTableModel& table = Control<TDataGrid>(screen, "dbgMaster")->Table();
    for (int row = 0; row < table.RowCount(); ++row)
      if (table.Text(row, QStringLiteral("Id")) == QString::fromStdString(id)) return row;
    ADD_FAILURE() << "the list lacks " << id;
    // No valid row is negative, so callers assert that the result is at least 0 before they use
    // it.
    return -1;
  }

  // Reads the cell as the grid shows it, without asking the service, so a test can compare the two
  // and notice a list that was not refreshed.
  std::string RowStatus(QWidget* screen, int row) {
    return Std(
        Control<TDataGrid>(screen, "dbgMaster")->Table().Text(row, QStringLiteral("Status")));
  }

  // Looks the charge up on the lookup tab.
  void LookUp(QWidget* screen, const std::string& id) {
    SetEdit(screen, "edtId", QString::fromStdString(id));
    Click(screen, "btnPesquisaCobranca");
  }

  // Fills the action's form as `fill` says, then confirms it.
  void AnswerForm(std::function<void(TChargeActionForm&)> fill) {
    // The handler runs later, when the form opens, so it takes its own copy of `fill`. It stays
    // installed for later forms until another one replaces it.
    FSeam.OnModal = [fill](QWidget* window) {
      auto* form = dynamic_cast<TChargeActionForm*>(window);
      // A failed ASSERT leaves just this handler, not the test: the form is then not confirmed.
      ASSERT_NE(form, nullptr);
      fill(*form);
      QTest::mouseClick(Control<QPushButton>(form, "btnConfirmar"), Qt::LeftButton);
    };
  }

  // Nothing is cleared here, so the check also covers errors left by earlier steps of the same
  // test.
  void ExpectNoErrors() {
    EXPECT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.empty() ? QString() : FSeam.Errors[0]);
  }

  // Identifier on the service, set in SetUp; Issue charges this customer and ListRow filters by
  // it.
  std::string Customer;
};

// Goes PENDING, RECEIVED_IN_CASH and back to PENDING, checking at each step both the grid row and
// a fresh read from the service.
TEST_F(ChargeActionsTest, PixReceivedInCashThenUndoneFromTheListRow) {
  const TPayment pix = Issue(TBillingType::PIX, 80);
  auto screen = Open<TfrmCobrancasPix>();
  // The customer has this one charge, so the same index still points at it after the actions below
  // change its status.
  const int row = ListRow(screen.get(), pix.Id);
  ASSERT_GE(row, 0);
  auto menu = Actions(screen.get())->RowMenu(row);
  // A pending PIX has no payment to refund, has not been removed, and has no boleto line to copy.
  EXPECT_FALSE(Item(*menu, "Estornar…")->isEnabled());
  EXPECT_FALSE(Item(*menu, "Restaurar")->isEnabled());
  EXPECT_FALSE(Item(*menu, "Copiar linha digitável")->isEnabled());

  // Differs from the 80 charged on purpose: the question and the net value below must show the
  // 75,50 typed, not the charge's own value.
  AnswerForm([](TChargeActionForm& form) { form.edtValor->setText(QStringLiteral("75,50")); });
  // One answer for the one question the action asks; it has to be in place before trigger().
  FSeam.Answers = {true};
  Item(*menu, "Receber em dinheiro…")->trigger();
  ExpectNoErrors();
  ASSERT_EQ(FSeam.Questions.size(), 1u);
  EXPECT_EQ(Std(FSeam.Questions[0]),
            "Confirma o recebimento em dinheiro desta cobrança? \r" + pix.Id + " - R$ 75,50");
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  EXPECT_EQ(Std(FSeam.Messages[0]),
            "Recebimento em dinheiro registrado com sucesso!\r\rSituação: RECEIVED_IN_CASH\rId: " +
                pix.Id);
  EXPECT_EQ(RowStatus(screen.get(), row), "RECEIVED_IN_CAS");  // the column keeps 15 characters
  const TPayment received = FClient.GetPayment(pix.Id);
  EXPECT_EQ(received.Status, TStatusPayment::RECEIVED_IN_CASH);
  // The net value becomes the cash amount received, 75.5, rather than the 80 issued.
  EXPECT_DOUBLE_EQ(received.NetValue, 75.5);

  // The old menu still reflects the pending charge, so a new one is needed to see the cash action
  // disabled.
  menu = Actions(screen.get())->RowMenu(row);
  EXPECT_FALSE(Item(*menu, "Receber em dinheiro…")->isEnabled());
  FSeam.Answers = {true};
  Item(*menu, "Desfazer recebimento em dinheiro")->trigger();
  ExpectNoErrors();
  EXPECT_EQ(RowStatus(screen.get(), row), "PENDING");
  EXPECT_EQ(FClient.GetPayment(pix.Id).Status, TStatusPayment::PENDING);

  // Copying the PIX code, and a "No" that changes nothing.
  Item(*Actions(screen.get())->RowMenu(row), "Copiar código PIX")->trigger();
  EXPECT_EQ(Std(QApplication::clipboard()->text()), FClient.GetPixPayload(pix.Id));
  // The form is confirmed unchanged, so it is the "No" to the question that follows which must
  // stop the action.
  AnswerForm([](TChargeActionForm&) {});
  FSeam.Answers = {false};
  Item(*Actions(screen.get())->RowMenu(row), "Receber em dinheiro…")->trigger();
  EXPECT_EQ(FClient.GetPayment(pix.Id).Status, TStatusPayment::PENDING);
}

// Refunds 100 in two parts: 30 typed, then an empty value that takes the remaining 70. The status
// changes with the second part.
TEST_F(ChargeActionsTest, CardRefundedPartlyThenWhollyShowsGrey) {
  const TPayment card = Issue(TBillingType::CREDIT_CARD, 100);
  auto screen = Open<TfrmCobrancasCartao>();
  const int row = ListRow(screen.get(), card.Id);
  ASSERT_GE(row, 0);
  auto menu = Actions(screen.get())->RowMenu(row);
  EXPECT_FALSE(Item(*menu, "Receber em dinheiro…")->isEnabled());
  EXPECT_FALSE(Item(*menu, "Editar cobrança…")->isEnabled());

  AnswerForm([](TChargeActionForm& form) {
    form.edtValor->setText(QStringLiteral("30,00"));
    form.edtDescricao->setText(QStringLiteral("Um item devolvido"));
  });
  FSeam.Answers = {true};
  Item(*menu, "Estornar…")->trigger();
  ExpectNoErrors();
  EXPECT_EQ(Std(FSeam.Questions.back()),
            "Tem certeza que deseja estornar esta cobrança? \r" + card.Id + " - R$ 30,00");
  // 30 of 100 is returned and 70 is still held, so a partial refund leaves the charge CONFIRMED
  // and refundable again.
  EXPECT_EQ(RowStatus(screen.get(), row), "CONFIRMED");

  AnswerForm([](TChargeActionForm&) {});  // empty value: what is left
  FSeam.Answers = {true};
  Item(*Actions(screen.get())->RowMenu(row), "Estornar…")->trigger();
  ExpectNoErrors();
  EXPECT_EQ(RowStatus(screen.get(), row), "REFUNDED");
  const auto refunds = FClient.GetListPaymentRefunds(card.Id);
  // Asserted because both entries are indexed next; they come in the order they were made.
  ASSERT_EQ(refunds.size(), 2u);
  EXPECT_EQ(refunds[0].Value, 30);
  EXPECT_EQ(refunds[0].Description, "Um item devolvido");
  // 100 less the 30 already refunded: the empty value must not be taken as the full amount.
  EXPECT_EQ(refunds[1].Value, 70);

  LookUp(screen.get(), card.Id);
  auto* status = Control<QLabel>(screen.get(), "lblUnStatus");
  EXPECT_EQ(Std(status->text()), "REFUNDED");
  EXPECT_EQ(TextColour(status), kStatusRefundedColour);
  // The lookup menu follows the same rules as the row menu: with nothing left to return, refund is
  // disabled.
  EXPECT_FALSE(Item(*Actions(screen.get())->LookupMenu(), "Estornar…")->isEnabled());
}

TEST_F(ChargeActionsTest, AuthorisationShowsBlueAndIsCapturedFromTheLookupTab) {
  // The last argument makes the service hold the amount without charging it, which gives the
  // AUTHORIZED status.
  const TPayment held = Issue(TBillingType::CREDIT_CARD, 50, true);
  auto screen = Open<TfrmCobrancasCartao>();
  LookUp(screen.get(), held.Id);
  auto* status = Control<QLabel>(screen.get(), "lblUnStatus");
  EXPECT_EQ(Std(status->text()), "AUTHORIZED");
  EXPECT_EQ(TextColour(status), kStatusAuthorizedColour);
  // Capturing opens no form here, just the question, so an answer is enough and no modal handler
  // is set.
  FSeam.Answers = {true};
  Item(*Actions(screen.get())->LookupMenu(), "Capturar pré-autorização")->trigger();
  ExpectNoErrors();
  EXPECT_EQ(Std(status->text()), "CONFIRMED");  // the tab read it again
  EXPECT_EQ(FClient.GetPayment(held.Id).Status, TStatusPayment::CONFIRMED);
}

TEST_F(ChargeActionsTest, BoletoOverdueShowsRedThenIsEditedBackToPending) {
  const TPayment boleto = Issue(TBillingType::BOLETO, 100);
  // Moves the service on before the screen reads the charge: due on day 2, now day 3, hence
  // OVERDUE.
  FSandbox.Service().AdvanceDays(3);
  auto screen = Open<TfrmCobrancasBoleto>();
  LookUp(screen.get(), boleto.Id);
  auto* status = Control<QLabel>(screen.get(), "lblUnStatus");
  EXPECT_EQ(Std(status->text()), "OVERDUE");
  EXPECT_EQ(TextColour(status), kStatusOverdueColour);

  // Ten days from today is still seven days after the service's advanced date, so the edited
  // charge counts as not yet due and returns to PENDING.
  const QDate due = QDate::currentDate().addDays(10);
  AnswerForm([due](TChargeActionForm& form) {
    form.edtValor->setText(QStringLiteral("120,00"));
    form.datData->setDate(due);
    form.edtDescricao->setText(QStringLiteral("Novo vencimento"));
  });
  FSeam.Answers = {true};
  Item(*Actions(screen.get())->LookupMenu(), "Editar cobrança…")->trigger();
  ExpectNoErrors();
  const TPayment edited = FClient.GetPayment(boleto.Id);
  EXPECT_DOUBLE_EQ(edited.Value, 120);
  EXPECT_EQ(edited.DueDate, FromQDate(due));
  EXPECT_EQ(edited.Description, "Novo vencimento");
  EXPECT_EQ(edited.Status, TStatusPayment::PENDING);
  // The same label pointer is read again: the tab refreshes its labels in place after the edit.
  EXPECT_EQ(Std(status->text()), "PENDING");

  // The boleto's line and its invoice.
  auto menu = Actions(screen.get())->LookupMenu();
  // The line a payer types (47 digits), not the 44-digit bar code.
  Item(*menu, "Copiar linha digitável")->trigger();
  const std::string line = Std(QApplication::clipboard()->text());
  EXPECT_EQ(line, FClient.GetBoletoIdentificationField(boleto.Id));
  EXPECT_EQ(line.size(), 47u);
  // Nothing but digits: the line is copied without the dots and spaces it is often printed with.
  EXPECT_EQ(line.find_first_not_of("0123456789"), std::string::npos);
  EXPECT_NE(line, FClient.GetBoletoBarCode(boleto.Id));
  Item(*menu, "Abrir fatura")->trigger();
  // The address is handed to FSeam, which records it, so the test can compare it with the charge's
  // own invoice address.
  ASSERT_EQ(FSeam.Urls.size(), 1u);
  EXPECT_EQ(Std(FSeam.Urls[0]), edited.InvoiceUrl);
}

TEST_F(ChargeActionsTest, RemovedChargeIsRestoredAndCashShowsGreen) {
  const TPayment boleto = Issue(TBillingType::BOLETO, 60);
  // Removed before the screen opens; a removed charge can still be looked up by its identifier,
  // which is what makes restoring it possible.
  FClient.DeletePayment(boleto.Id);
  auto screen = Open<TfrmCobrancasBoleto>();
  LookUp(screen.get(), boleto.Id);
  auto menu = Actions(screen.get())->LookupMenu();
  // Tests both directions in one pass: the restore item must be enabled and each other item in the
  // menu disabled.
  for (QAction* a : menu->actions())
    EXPECT_EQ(a->isEnabled(), a->text() == QStringLiteral("Restaurar")) << Std(a->text());
  FSeam.Answers = {true};
  Item(*menu, "Restaurar")->trigger();
  ExpectNoErrors();
  // The question names just the identifier: restoring has no form and so no amount to repeat.
  EXPECT_EQ(Std(FSeam.Questions.back()),
            "Tem certeza que deseja restaurar esta cobrança? \r" + boleto.Id);
  EXPECT_FALSE(FClient.GetPayment(boleto.Id).Deleted);

  // A state changed elsewhere since the menu was made is refused, not sent.
  menu = Actions(screen.get())->LookupMenu();
  // Goes through the client, so the open menu still offers the edit that the new status forbids.
  // The refusal below shows that the action reads the charge again before it acts.
  FClient.ReceiveInCash(boleto.Id, FromQDate(QDate::currentDate()), 60, false);
  Item(*menu, "Editar cobrança…")->trigger();
  EXPECT_EQ(Std(FSeam.Messages.back()),
            "A situação desta cobrança não permite esta ação.\r\rSituação: RECEIVED_IN_CASH");
  // The tab still shows the charge as last read, so it is looked up again before the colour is
  // checked.
  LookUp(screen.get(), boleto.Id);
  EXPECT_EQ(TextColour(Control<QLabel>(screen.get(), "lblUnStatus")), kStatusCashColour);
}

TEST_F(ChargeActionsTest, RemovedCustomerIsRestoredFromTheCustomerList) {
  FClient.DeleteCustomer(Customer);
  auto screen = Open<TfrmClientes>();
  TCustomerRestore* restore = nullptr;
  for (QObject* child : screen->children())
    if (auto* r = dynamic_cast<TCustomerRestore*>(child)) restore = r;
  // Needed before the menu is asked for, because the loop leaves restore null when the list has no
  // such child.
  ASSERT_NE(restore, nullptr);
  const std::string id = Customer;
  FSeam.OnModal = [id](QWidget* window) {
    Control<QLineEdit>(window, "edtIdCliente")->setText(QString::fromStdString(id));
    QTest::mouseClick(Control<QPushButton>(window, "btnConfirmar"), Qt::LeftButton);
  };
  FSeam.Answers = {true};
  // -1 stands for no row: the removed customer is not picked from the list but named by the
  // identifier typed in the form.
  auto menu = restore->Menu(-1);
  Item(*menu, "Restaurar cliente removido…")->trigger();
  ExpectNoErrors();
  // The form was given just an identifier, so the name in the question shows that the customer was
  // read from the service before asking.
  EXPECT_EQ(Std(FSeam.Questions.back()),
            "Tem certeza que deseja restaurar este cliente? \rAna Prado");
  EXPECT_EQ(Std(FSeam.Messages.back()), "Cliente restaurado com sucesso!\r\rId: " + id);
  EXPECT_FALSE(FClient.GetCustomer(id).Deleted);

  // Asking again: the customer is not removed, nothing is sent.
  Item(*restore->Menu(-1), "Restaurar cliente removido…")->trigger();
  // The handler set above is still installed and types the same identifier again, now that of an
  // active customer.
  EXPECT_EQ(Std(FSeam.Messages.back()), "Este cliente não está removido.\r\rId: " + id);
}

}  // namespace
}  // namespace QD::Test
