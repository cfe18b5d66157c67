// The subscription form: customers, drawn reference, what is sent.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "AssinaturasTestSupport.h"
#include "uFrmAssinaturasCreate.h"
#include "uFrmClientesCreate.h"

namespace QD::Test {
namespace {

// Bruno comes last on purpose: the form is expected to choose the last entry, not the first.
const char* const kTwoCustomers = R"({"object":"list","data":[
  {"object":"customer","id":"cus_000000000001","name":"Ana Souza"},
  {"object":"customer","id":"cus_000000000002","name":"Bruno Lima"}]})";

// Ana has two different phone numbers, so a test can tell which one fills the holder's phone: the
// landline, not the mobile.
const char* const kAna = R"({"object":"customer","id":"cus_000000000001","name":"Ana Souza",
  "cpfCnpj":"24971563792","email":"ana@example.com","postalCode":"01310-100",
  "addressNumber":"12","phone":"1133334444","mobilePhone":"11999998888"})";

// The null mobilePhone and the "S/N" house number check that a missing value and a number that is
// not numeric pass through the form.
const char* const kBruno = R"({"object":"customer","id":"cus_000000000002","name":"Bruno Lima",
  "cpfCnpj":"11144477735","email":"bruno@example.com","postalCode":"89012-500",
  "addressNumber":"S/N","phone":"4733334444","mobilePhone":null})";

// Form tests against canned replies. Only sandbox paths (/api/v3/) have routes, so a request sent
// to production would get the 404 envelope and show up as an error.
class SubscriptionFormTest : public TAppTest {
 protected:
  // The base SetUp clears the endpoints, so it has to run before they are set here.
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
    // The "?" keeps the list apart from single customers: "GET /api/v3/customers/cus_..." does not
    // match this prefix. A test that replaces this reply must repeat the prefix exactly.
    FService.Reply("GET /api/v3/customers/?", kTwoCustomers);
    FService.Reply("GET /api/v3/customers/cus_000000000001", kAna);
    FService.Reply("GET /api/v3/customers/cus_000000000002", kBruno);
    FService.Reply("POST /api/v3/subscriptions/",
                   R"({"object":"subscription","id":"sub_000000000777"})");
  }

  // The environment and the key go in before the form is shown, because showing it already
  // requests the customer list.
  std::unique_ptr<TfrmAssinaturasCreate> OpenForm() {
    auto form = std::make_unique<TfrmAssinaturasCreate>();
    form->SetAmbiente(TAmbiente::Sandbox);
    form->SetAPIKey(QStringLiteral("key"));
    ShowScreen(form.get());
    return form;
  }
  // The parsed bodies of the creation requests so far; back() is taken as the newest. A body that
  // is not JSON makes parse throw and fails the test.
  std::vector<nlohmann::json> Sent() {
    std::vector<nlohmann::json> out;
    for (const auto& r : FService.Requests("POST /api/v3/subscriptions/"))
      out.push_back(nlohmann::json::parse(r.Body));
    return out;
  }
  static std::string Edit(QWidget* form, const char* name) {
    return Std(Control<QLineEdit>(form, name)->text());
  }

  TFakeService FService;
};

TEST_F(SubscriptionFormTest, OpeningPicksTheLastCustomerAndPickingAnotherRefillsTheHolder) {
  auto form = OpenForm();
  // The streamed front() is evaluated only when the check fails, so it does not touch an empty
  // list.
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  auto* combo = Control<QComboBox>(form.get(), "cmbCliente");
  ASSERT_EQ(combo->count(), 2);
  EXPECT_EQ(Std(combo->currentText()), "cus_000000000002");
  auto* name = Control<QLabel>(form.get(), "lblCliente");
  EXPECT_EQ(Std(name->text()), "Bruno Lima");
  EXPECT_TRUE(name->font().bold());
  const char* const holder[] = {"edtInfoNomeTitular", "edtInfoCPF",    "edtInfoEmail",
                                "edtInfoCEP",         "edtInfoNumero", "edtInfoTelefone"};
  const std::vector<std::string> bruno = {"Bruno Lima", "11144477735", "bruno@example.com",
                                          "89012-500",  "S/N",         "4733334444"};
  for (size_t i = 0; i < std::size(holder); ++i) EXPECT_EQ(Edit(form.get(), holder[i]), bruno[i]);

  // The operator picks the first entry.
  combo->setFocus();
  // A key press makes QComboBox emit activated, as an operator's choice does; setCurrentIndex
  // would not. Up moves from the second entry to the first.
  QTest::keyClick(combo, Qt::Key_Up);
  EXPECT_EQ(Std(combo->currentText()), "cus_000000000001");
  EXPECT_EQ(Std(name->text()), "Ana Souza");
  const std::vector<std::string> ana = {"Ana Souza", "24971563792", "ana@example.com",
                                        "01310-100", "12",          "1133334444"};
  for (size_t i = 0; i < std::size(holder); ++i) EXPECT_EQ(Edit(form.get(), holder[i]), ana[i]);
  // One request for Bruno on opening and one for Ana on picking her. The list request has "?"
  // where this prefix has "cus_", so it is not counted.
  EXPECT_EQ(FService.Requests("GET /api/v3/customers/cus_").size(), 2u);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(SubscriptionFormTest, EachShowingDrawsANewReference) {
  // "ASS" and a number from 0 to 9999999 without leading zeros: "ASS0" and "ASS42" match, "ASS042"
  // does not.
  const QRegularExpression shape(QStringLiteral("^ASS(0|[1-9][0-9]{0,6})$"));
  auto first = OpenForm();
  auto second = OpenForm();
  const QString a = Control<QLineEdit>(first.get(), "edtExternalReference")->text();
  const QString b = Control<QLineEdit>(second.get(), "edtExternalReference")->text();
  EXPECT_TRUE(shape.match(a).hasMatch()) << Std(a);
  EXPECT_TRUE(shape.match(b).hasMatch()) << Std(b);
  EXPECT_NE(a, b);
  // The same object is shown a second time, which ties the new reference to the showing and not to
  // the construction.
  first->hide();
  first->show();
  const QString c = Control<QLineEdit>(first.get(), "edtExternalReference")->text();
  EXPECT_TRUE(shape.match(c).hasMatch()) << Std(c);
  // Three list requests: the first form, the second form, and the first one shown again.
  EXPECT_NE(c, a);
  // The list was read again and the last customer chosen again.
  EXPECT_EQ(FService.Requests("GET /api/v3/customers/?").size(), 3u);
}

TEST_F(SubscriptionFormTest, EachEntrySendsTheValueItNamesAndCardDataOnlyForACard) {
  struct TCase {
    int BillingIndex;  // -1: as the form opens
    int CycleIndex;
    const char* BillingType;
    const char* Cycle;
  };
  // The rows share one form, so each starts from the choices the row before left. The -1 row must
  // stay first, as it checks the untouched defaults. The indexes follow the order of the combo
  // entries: billing 0 boleto, 1 card, 2 Pix, 3 undefined; reordering the entries breaks these
  // rows.
  const TCase cases[] = {
      {-1, -1, "CREDIT_CARD", "MONTHLY"}, {3, 0, "UNDEFINED", "WEEKLY"},
      {0, 1, "BOLETO", "BIWEEKLY"},       {2, 3, "PIX", "QUARTERLY"},
      {0, 4, "BOLETO", "SEMIANNUALLY"},   {1, 5, "CREDIT_CARD", "YEARLY"},
  };
  auto form = OpenForm();
  const std::string today = Std(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
  const std::string reference = Edit(form.get(), "edtExternalReference");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.BillingType + std::string(" ") + c.Cycle);
    if (c.BillingIndex >= 0)
      Control<QComboBox>(form.get(), "cmbFormaPagamento")->setCurrentIndex(c.BillingIndex);
    if (c.CycleIndex >= 0)
      Control<QComboBox>(form.get(), "cmbIntervalo")->setCurrentIndex(c.CycleIndex);
    QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
    ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
    const nlohmann::json body = Sent().back();
    EXPECT_EQ(body["billingType"], c.BillingType);
    EXPECT_EQ(body["cycle"], c.Cycle);
    EXPECT_EQ(body["customer"], "cus_000000000002");
    EXPECT_EQ(body["value"], 150.0);
    EXPECT_EQ(body["nextDueDate"], today);
    // The reference was read before the first click, so this also checks that sending does not
    // draw a new one.
    EXPECT_EQ(body["externalReference"], reference);
    EXPECT_EQ(body["description"], "Mensalidade referente ao sistema XYZ");
    const bool card = std::string(c.BillingType) == "CREDIT_CARD";
    // The rows go from card to other types and back to card, so the card blocks must vanish and
    // then return.
    EXPECT_EQ(body.contains("creditCard"), card);
    EXPECT_EQ(body.contains("creditCardHolderInfo"), card);
    if (card) {
      EXPECT_EQ(body["creditCard"]["number"], "4111 1111 1111 1111");
      EXPECT_EQ(body["creditCard"]["holderName"], "FULANO DA SILVA");
      // Compared as text: the JSON number 9 or the text "9" would fail.
      EXPECT_EQ(body["creditCard"]["expiryMonth"], "09");
      // The list starts at next year: a card unchanged has not expired.
      EXPECT_EQ(body["creditCard"]["expiryYear"], std::to_string(QDate::currentDate().year() + 1));
      EXPECT_EQ(body["creditCard"]["ccv"], "123");
      EXPECT_EQ(body["creditCardHolderInfo"]["name"], "Bruno Lima");
      EXPECT_EQ(body["creditCardHolderInfo"]["phone"], "4733334444");
      // Bruno's mobilePhone is null, so the key must be left out, not sent empty.
      EXPECT_FALSE(body["creditCardHolderInfo"].contains("mobilePhone"));
    }
  }
  // One success message for each row, since none of the clicks may fail or be swallowed.
  ASSERT_EQ(FSeam.Messages.size(), std::size(cases));
  EXPECT_EQ(Std(FSeam.Messages[0]), "Assinatura efetuada com sucesso!\r\rId: sub_000000000777");
  // The form keeps what it showed.
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Edit(form.get(), "edtExternalReference"), reference);
}

TEST_F(SubscriptionFormTest, TheFirstDueDateGoesAsTheChosenDayAndTheValueInTheLocalesForm) {
  auto form = OpenForm();
  // The last second of the day exposes a time-zone slip: turned into UTC from a zone west of
  // Greenwich, it would become the 16th.
  const QDate due(QDate::currentDate().year() + 1, 1, 15);
  Control<QDateEdit>(form.get(), "datPrimeiroVencimento")
      ->setDateTime(QDateTime(due, QTime(23, 59, 59)));
  // The decimal comma is read in the Brazilian locale that AppTestMain.cpp sets as the default.
  Control<QLineEdit>(form.get(), "edtValor")->setText(QStringLiteral("99,9"));
  Control<QLineEdit>(form.get(), "edtCVV")->setText(QStringLiteral("045"));
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  const nlohmann::json body = Sent().at(0);
  EXPECT_EQ(body["nextDueDate"], Std(due.toString(QStringLiteral("yyyy-MM-dd"))));
  EXPECT_EQ(body["value"], 99.9);
  // The code goes as typed, its leading zero included.
  EXPECT_EQ(body["creditCard"]["ccv"], "045");
}

TEST_F(SubscriptionFormTest, TheCardHolderNameIsTypedInCapitals) {
  auto form = OpenForm();
  auto* edit = Control<QLineEdit>(form.get(), "edtTitularCartao");
  // The form opens with a name in this box, so it is emptied before typing. The keys go in one at
  // a time, as an operator's would.
  edit->clear();
  QTest::keyClicks(edit, QStringLiteral("jose da Silva"));
  EXPECT_EQ(Std(edit->text()), "JOSE DA SILVA");
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
  EXPECT_EQ(Sent().at(0)["creditCard"]["holderName"], "JOSE DA SILVA");
}

TEST_F(SubscriptionFormTest, ATextThatIsNotANumberEndsTheHandlerBeforeAnythingIsSent) {
  struct TCase {
    int BillingIndex;  // 0 boleto, 1 card
    const char* Edit;
    const char* Text;
    const char* Message;
  };
  // Each row spoils one field. The CVV rows choose the card, since the code is not checked for a
  // boleto. "45" and "12345" are too short and too long, and " 123" shows that blanks are not
  // trimmed away. The amount "1.234,5x" fails through its last letter.
  const TCase cases[] = {
      {0, "edtValor", "1.234,5x", "'1.234,5x' não é um valor válido para Valor."},
      {0, "edtValor", "", "O campo Valor está vazio."},
      {1, "edtCVV", "12a", "'12a' não é um CVV válido."},
      {1, "edtCVV", "45", "'45' não é um CVV válido."},
      {1, "edtCVV", "12345", "'12345' não é um CVV válido."},
      {1, "edtCVV", " 123", "' 123' não é um CVV válido."},
      {1, "edtCVV", "", "O campo CVV está vazio."},
  };
  auto form = OpenForm();
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    Control<QComboBox>(form.get(), "cmbFormaPagamento")->setCurrentIndex(c.BillingIndex);
    auto* edit = Control<QLineEdit>(form.get(), c.Edit);
    // Put back at the end of the round, so that the next row meets only its own wrong field.
    const QString before = edit->text();
    edit->setText(QString::fromUtf8(c.Text));
    FSeam.Errors.clear();
    QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
    ASSERT_EQ(FSeam.Errors.size(), 1u);
    // Only the part before the first carriage return is compared; whatever the message adds after
    // it is not checked here.
    EXPECT_EQ(Std(FSeam.Errors[0].section(QLatin1Char('\r'), 0, 0)), c.Message);
    edit->setText(before);
  }
  // Errors are cleared in each round, but requests and messages pile up, so one check here covers
  // all seven rows.
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(FSeam.Messages.empty());

  // A boleto sends no card, so a code left wrong in the card box stops nothing.
  FSeam.Errors.clear();
  // The wrong code stays in the box while the billing type is boleto, the opposite of the CVV rows
  // above.
  Control<QComboBox>(form.get(), "cmbFormaPagamento")->setCurrentIndex(0);
  Control<QLineEdit>(form.get(), "edtCVV")->setText(QStringLiteral("12a"));
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
  EXPECT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_FALSE(Sent()[0].contains("creditCard"));
}

TEST_F(SubscriptionFormTest, ARefusalOrAReplyWithoutIdShowsNoSuccess) {
  auto form = OpenForm();
  // An empty body with status 200: no error is raised, yet there is no id to announce, so the form
  // must stay silent.
  FService.Reply("POST /api/v3/subscriptions/", "");
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
  EXPECT_TRUE(FSeam.Errors.empty());
  // Reply answers with status 200 even here, so the refusal has to be recognised by the "errors"
  // list in the body.
  FService.Reply("POST /api/v3/subscriptions/",
                 R"({"errors":[{"code":"invalid_creditCard","description":"Cartão vencido."}]})");
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas | code: invalid_creditCard | description: Cartão vencido.");
  EXPECT_TRUE(FSeam.Messages.empty());
  // Both clicks reached the service, so the missing success message comes from the replies and not
  // from a click that sent nothing.
  EXPECT_EQ(Sent().size(), 2u);
}

TEST_F(SubscriptionFormTest, WithoutCustomersNobodyIsAskedFor) {
  // The same prefix as in SetUp, so this replaces the two-customer list.
  FService.Reply("GET /api/v3/customers/?", R"({"data":[]})");
  auto form = OpenForm();
  EXPECT_EQ(Control<QComboBox>(form.get(), "cmbCliente")->count(), 0);
  EXPECT_TRUE(FService.Requests("GET /api/v3/customers/cus").empty());
  // The list request is the only one: with no entry to choose, no customer is fetched.
  EXPECT_EQ(FService.Requests().size(), 1u);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(SubscriptionFormTest, AFailingCustomerListIsShownAndTheFormStillOpens) {
  FService.Reply("GET /api/v3/customers/?",
                 R"({"errors":[{"code":"unauthorized","description":"Chave inválida."}]})");
  auto form = OpenForm();
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  // Listing words its error differently from creating: "->  code: ..., description: ..." here,
  // against "| code: ... | description: ..." in the refusal test. Both texts are compared exactly,
  // double blank included.
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas ->  code: unauthorized, description: Chave inválida.");
  EXPECT_TRUE(form->isVisible());
  // No reference is drawn when the list fails, although the form stays open.
  EXPECT_EQ(Edit(form.get(), "edtExternalReference"), "");
}

TEST_F(SubscriptionFormTest, ANewCustomerIsRegisteredModallyAndBecomesTheChosenOne) {
  auto form = OpenForm();
  FService.Reply("POST /api/v3/customers/",
                 R"({"object":"customer","id":"cus_000000000003","name":"Carla Dias"})");
  // Runs inside the click on btnAddCustomer, while the customer form is visible, so it must be set
  // before that click. A failed ASSERT in it leaves only this function, not the test.
  FSeam.OnModal = [&](QWidget* window) {
    auto* customerForm = dynamic_cast<TfrmClientesCreate*>(window);
    ASSERT_NE(customerForm, nullptr);
    // The customer form must inherit the environment and the key, or it would register the
    // customer elsewhere or be refused.
    EXPECT_EQ(customerForm->Asaas.Ambiente(), TAmbiente::Sandbox);
    EXPECT_EQ(customerForm->Asaas.ApiKey(), "key");
    // Registers through the form's own button; the list is swapped only afterwards, so the new
    // customer shows up just in the reading that follows.
    QTest::mouseClick(Control<QPushButton>(window, "btnAdicionar"), Qt::LeftButton);
    // The service lists the newest first.
    FService.Reply("GET /api/v3/customers/?", R"({"data":[
      {"id":"cus_000000000003"},{"id":"cus_000000000001"},{"id":"cus_000000000002"}]})");
    FService.Reply("GET /api/v3/customers/cus_000000000003",
                   R"({"id":"cus_000000000003","name":"Carla Dias","phone":"4130304040"})");
  };
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAddCustomer"), Qt::LeftButton);
  ASSERT_EQ(FSeam.Modals.size(), 1u);
  auto* combo = Control<QComboBox>(form.get(), "cmbCliente");
  ASSERT_EQ(combo->count(), 3);
  // The new customer heads the list, so choosing the last entry would give cus_000000000002: the
  // form has to find the new one by its id.
  EXPECT_EQ(Std(combo->currentText()), "cus_000000000003");
  EXPECT_EQ(Std(Control<QLabel>(form.get(), "lblCliente")->text()), "Carla Dias");
  EXPECT_EQ(Edit(form.get(), "edtInfoTelefone"), "4130304040");
  // Carla's reply has no e-mail, so Bruno's address must be cleared and not left beside her name.
  EXPECT_EQ(Edit(form.get(), "edtInfoEmail"), "");
  EXPECT_TRUE(FSeam.Errors.empty());

  // Closed without registering anyone: the last customer, as on opening.
  FSeam.OnModal = nullptr;
  // Without OnModal the window is only shown and hidden, which amounts to closing it without
  // registering.
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAddCustomer"), Qt::LeftButton);
  EXPECT_EQ(Std(combo->currentText()), "cus_000000000002");
}

// End to end: a subscription made through the form exists on the sandbox
// with what the form showed.
using SubscriptionFormSandboxTest = SubscriptionSandboxTest;

// Runs against the local sandbox, which keeps what it is sent, so the subscription can be read
// back and compared field by field.
TEST_F(SubscriptionFormSandboxTest, CreatesAQuarterlyPixSubscriptionOnTheSandbox) {
  // Two customers, so that taking the last one is a real choice. Which of them is last is left to
  // the service's order and asked of it below.
  NewCustomer("Primeira Cliente", "24971563792");
  NewCustomer("Segunda Cliente", "11144477735");
  // The form takes the last customer of the service's own list.
  const TCustomer last = FClient.GetListCustomers("").back();
  auto form = Open<TfrmAssinaturasCreate>();
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  ASSERT_EQ(Std(Control<QComboBox>(form.get(), "cmbCliente")->currentText()), last.Id);
  // Entry 2 is Pix and, in the next box, entry 3 is quarterly, as in the table of the canned-reply
  // test.
  Control<QComboBox>(form.get(), "cmbFormaPagamento")->setCurrentIndex(2);
  Control<QComboBox>(form.get(), "cmbIntervalo")->setCurrentIndex(3);
  Control<QLineEdit>(form.get(), "edtValor")->setText(QStringLiteral("89,90"));
  Press(form.get(), "btnAssinar");
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  const QString prefix = QStringLiteral("Assinatura efetuada com sucesso!\r\rId: ");
  // The prefix is checked before it is cut off below; otherwise mid() could yield a piece of some
  // other text as the id.
  ASSERT_TRUE(FSeam.Messages[0].startsWith(prefix)) << Std(FSeam.Messages[0]);

  // Read back through the test's own client, independent of what the form holds.
  const TSubscription stored = FClient.GetSubscription(Std(FSeam.Messages[0].mid(prefix.size())));
  EXPECT_EQ(stored.Customer, last.Id);
  EXPECT_EQ(stored.BillingType, TBillingType::PIX);
  EXPECT_EQ(stored.Cycle, TCicle::QUARTERLY);
  EXPECT_DOUBLE_EQ(stored.Value, 89.9);
  // The due date was not touched, so the form's default of today must have been stored; a run that
  // crosses midnight would compare two different days.
  EXPECT_EQ(stored.NextDueDate, FromQDate(QDate::currentDate()));
  EXPECT_EQ(stored.ExternalReference,
            Std(Control<QLineEdit>(form.get(), "edtExternalReference")->text()));
  EXPECT_EQ(stored.Description, "Mensalidade referente ao sistema XYZ");
}

}  // namespace
}  // namespace QD::Test
