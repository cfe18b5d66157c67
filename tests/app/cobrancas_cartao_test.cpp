// The credit-card screen: exact request bodies against the scripted service,
// the customer combo and whole charges against the local sandbox.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "CobrancasTestSupport.h"
#include "uFrmAssinaturasCreate.h"
#include "uFrmClientesCreate.h"
#include "uFrmCobrancasCartao.h"

namespace QD::Test {
namespace {

// Tests the credit-card screen from two sides: CardRequestTest scripts the service's replies and
// inspects the JSON sent, while CardScreenTest runs whole charges and the customer combo against
// the sandbox. OpenCard sets the environment and key before showing the screen, because showing it
// loads the customers at once. Replies and customers must therefore be prepared before OpenCard is
// called. The load selects the last customer listed, whose details become the card holder, and a
// charge then takes its customer and holder from there.
std::unique_ptr<TfrmCobrancasCartao> OpenCard() {
  auto screen = std::make_unique<TfrmCobrancasCartao>();
  screen->SetAmbiente(TAmbiente::Sandbox);
  screen->SetAPIKey(TLocalSandbox::Key());
  ShowScreen(screen.get());
  return screen;
}

QComboBox* Combo(QWidget* screen, const char* name) { return Control<QComboBox>(screen, name); }

// Runs against scripted replies, so the exact body of a request can be checked, and so can the
// absence of one.
class CardRequestTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    // Done before a screen opens, so that its first request already goes to the scripted service.
    SetEndpoints(FService.Endpoints());
    FService.Reply("GET /api/v3/customers/?",
                   R"({"data":[{"object":"customer","id":"cus_0001","name":"Ana"},
                               {"object":"customer","id":"cus_0002","name":"Bia"}]})");
    // Just the second customer has a detail reply, because loading selects the last one listed.
    // Its fuller name, unlike the one in the list, shows later that the holder comes from this
    // read.
    FService.Reply("GET /api/v3/customers/cus_0002",
                   R"({"object":"customer","id":"cus_0002","name":"Bia Souza",
                       "cpfCnpj":"24971563792","email":"bia@example.com","postalCode":"89012500",
                       "addressNumber":"12","phone":"4733334444"})");
    FService.Reply("POST /api/v3/payments/", R"({"object":"payment","id":"pay_0200",
                   "invoiceUrl":"https://pay.example/i/card"})");
  }
  // The bodies come in the order the charges were sent, so a test can match them to its cases by
  // index. A body that is not JSON makes parse throw and the test fail.
  std::vector<nlohmann::json> SentCharges() {
    std::vector<nlohmann::json> bodies;
    for (const auto& r : FService.Requests("POST /api/v3/payments/"))
      bodies.push_back(nlohmann::json::parse(r.Body));
    return bodies;
  }
  // Each test has its own, so the recorded requests start out empty.
  TFakeService FService;
};

// Sends three charges from one screen, changing just the instalments in between, and compares each
// body with its case.
TEST_F(CardRequestTest, SendsTheCardAsTypedAndTheInstalmentsChosen) {
  auto screen = OpenCard();
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  auto* holderName = Control<QLineEdit>(screen.get(), "edtTitularCartao");
  holderName->clear();
  // Typed key by key, as a user would, so that the box itself turns the letters into capitals.
  QTest::keyClicks(holderName, QStringLiteral("bia m souza"));
  EXPECT_EQ(holderName->text(), QStringLiteral("BIA M SOUZA"));
  SetEdit(screen.get(), "edtNumeroCartao", QStringLiteral("4444 4444 4444 4444"));
  SetEdit(screen.get(), "edtCVV", QStringLiteral("045"));
  SetEdit(screen.get(), "edtValor", QStringLiteral("1500,50"));

  // "0" is a single charge and sends value. From "1" up it is an instalment plan, with
  // installmentCount and totalValue in place of value: "12" sends a count of 12 and a total of
  // 1500.5.
  const struct {
    const char* Instalments;
    bool SendsValue;
  } cases[] = {{"0", true}, {"1", false}, {"12", false}};
  for (const auto& c : cases) {
    Combo(screen.get(), "cmbParcelas")->setCurrentText(QString::fromLatin1(c.Instalments));
    Click(screen.get(), "btnAdicionar");
  }
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  const auto bodies = SentCharges();
  // Asserted, because the loop uses the index of a body to pick its case.
  ASSERT_EQ(bodies.size(), std::size(cases));
  for (size_t i = 0; i < bodies.size(); ++i) {
    SCOPED_TRACE(cases[i].Instalments);
    const nlohmann::json& b = bodies[i];
    EXPECT_EQ(b["customer"], "cus_0002");  // the last one listed
    EXPECT_EQ(b["billingType"], "CREDIT_CARD");
    if (cases[i].SendsValue) {
      EXPECT_EQ(b["value"], 1500.5);
      EXPECT_FALSE(b.contains("installmentCount"));
      EXPECT_FALSE(b.contains("totalValue"));
    } else {
      EXPECT_FALSE(b.contains("value"));
      // Compared with an integer: the count goes out as a JSON number, whereas the month below is
      // text and keeps its leading zero.
      EXPECT_EQ(b["installmentCount"], std::stoi(cases[i].Instalments));
      EXPECT_EQ(b["totalValue"], 1500.5);
    }
  }
  const nlohmann::json& card = bodies[0]["creditCard"];
  // The spaces are sent as typed; the screen does not strip them.
  EXPECT_EQ(card["number"], "4444 4444 4444 4444");
  EXPECT_EQ(card["holderName"], "BIA M SOUZA");
  EXPECT_EQ(card["expiryMonth"], "09");
  // The year box was not touched: once the customers have loaded, the screen stands at next year.
  EXPECT_EQ(card["expiryYear"], std::to_string(QDate::currentDate().year() + 1));
  EXPECT_EQ(card["ccv"], "045");  // as typed: the zero is part of the code
  // The holder is the customer the combo selected last.
  const nlohmann::json& holder = bodies[0]["creditCardHolderInfo"];
  EXPECT_EQ(holder["name"], "Bia Souza");
  EXPECT_EQ(holder["cpfCnpj"], "24971563792");
  EXPECT_EQ(holder["email"], "bia@example.com");
  EXPECT_EQ(holder["postalCode"], "89012500");
  EXPECT_EQ(holder["addressNumber"], "12");
  EXPECT_EQ(holder["phone"], "4733334444");
  // A missing key also gives "" here, so both an absent and an empty address fail. The address
  // itself depends on the machine and is not compared.
  EXPECT_FALSE(bodies[0].value("remoteIp", "").empty());

  ASSERT_EQ(FSeam.Messages.size(), 3u);
  EXPECT_EQ(Std(FSeam.Messages[0]), "Cobrança gerada com sucesso!\r\rId: pay_0200");
  EXPECT_EQ(EditText(screen.get(), "edtUrlFatura"), "https://pay.example/i/card");
  EXPECT_EQ(EditText(screen.get(), "edtId"), "pay_0200");
}

// One bad box per case: each must give a single error naming the box or its content, and no charge
// may be sent.
TEST_F(CardRequestTest, AnythingThatIsNotANumberStopsBeforeTheChargeIsSent) {
  auto screen = OpenCard();
  // For the CVV, two and five digits fall outside the accepted length, a trailing space is not
  // trimmed away, and an empty box has its own message. The amount must use a decimal comma, so
  // "150.00" is refused.
  const struct {
    const char* Control;
    const char* Text;
    const char* Message;
  } cases[] = {
      {"cmbMes", "1x", "'1x' não é um número inteiro válido para Validade (Mês)."},
      {"cmbAno", "20 30", "'20 30' não é um número inteiro válido para Validade (Ano)."},
      {"edtCVV", "12a", "'12a' não é um CVV válido."},
      {"edtCVV", "45", "'45' não é um CVV válido."},
      {"edtCVV", "12345", "'12345' não é um CVV válido."},
      {"edtCVV", "123 ", "'123 ' não é um CVV válido."},
      {"edtCVV", "", "O campo CVV está vazio."},
      {"edtValor", "150.00", "'150.00' não é um valor válido para Valor."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Control);
    // Start from boxes that would go through.
    Combo(screen.get(), "cmbMes")->setCurrentText(QStringLiteral("09"));
    // Reset in each round, so the one bad box is the sole cause of the error and the case before
    // leaves nothing behind.
    Combo(screen.get(), "cmbAno")->setCurrentText(QString::number(QDate::currentDate().year() + 2));
    SetEdit(screen.get(), "edtCVV", QStringLiteral("123"));
    SetEdit(screen.get(), "edtValor", QStringLiteral("150,00"));
    // Some boxes are combos and others line edits; finding no combo of that name means the text
    // goes into a line edit.
    if (auto* combo = screen->findChild<QComboBox*>(QLatin1String(c.Control)))
      combo->setCurrentText(QString::fromLatin1(c.Text));
    else
      SetEdit(screen.get(), c.Control, QString::fromLatin1(c.Text));
    // Emptied per case, so the count of 1 below belongs to this click.
    FSeam.Errors.clear();
    Click(screen.get(), "btnAdicionar");
    ASSERT_EQ(FSeam.Errors.size(), 1u);
    // What was wrong; how to type it follows on a second line.
    EXPECT_EQ(Std(FSeam.Errors[0].section(QLatin1Char('\r'), 0, 0)), c.Message);
  }
  // Checked after the loop, so it covers all eight cases together.
  EXPECT_TRUE(SentCharges().empty());
  EXPECT_TRUE(FSeam.Messages.empty());
}

TEST_F(CardRequestTest, NothingIsFetchedUntilShownAndAFailedLoadLeavesTheDesignValues) {
  // Creating the window must not cause requests; showing it does. It stays alive to the end, so
  // the final count of requests covers it too.
  TfrmCobrancasCartao hidden;  // created, never shown
  EXPECT_TRUE(FService.Requests().empty());

  // Takes the place of the customer list set in SetUp, and must do so before OpenCard asks for it.
  FService.Reply("GET /api/v3/customers/?",
                 R"({"errors":[{"code":"invalid_environment","description":"Chave inválida."}]})");
  auto screen = OpenCard();
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_NE(Std(FSeam.Errors[0]).find("invalid_environment"), std::string::npos);
  // A failed load is reported but does not close the screen.
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(Std(screen->windowTitle()),
            "Cobranças Cartão de Crédito - Asaas V3 - Varden Sistemas - [Ambiente de Sandbox] ");
  // The design value: the first year of the list, the current one.
  EXPECT_EQ(Combo(screen.get(), "cmbAno")->currentText(),
            QString::number(QDate::currentDate().year()));
  // Filled in after a successful load, so empty shows that the failure stopped the rest of the
  // preparation.
  EXPECT_EQ(EditText(screen.get(), "edtExternalReference"), "");
  // The failed list is the sole request: no customer details are asked for after it.
  EXPECT_EQ(FService.Requests().size(), 1u);
}

// An empty identifier would reach the list's address: it is never asked for.
TEST_F(CardRequestTest, WithoutCustomersNoEmptyIdentifierIsAskedFor) {
  FService.Reply("GET /api/v3/customers/?", R"({"data":[]})");
  // A read with an empty identifier would go to this address. Giving it a reply means such a
  // request would not show up as an error, so the count of requests below is what detects it.
  FService.Reply("GET /api/v3/customers/", R"({"data":[]})");
  auto screen = OpenCard();
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  EXPECT_EQ(Combo(screen.get(), "cmbCliente")->count(), 0);
  EXPECT_EQ(EditText(screen.get(), "edtInfoNomeTitular"), "");
  const auto requests = FService.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, "/api/v3/customers/?");
}

// Runs against the sandbox, where the customers and charges really exist and the service decides
// their order and status.
class CardScreenTest : public ChargeSandboxTest {
 protected:
  // Contact details are the same for each customer; the name and CPF tell them apart. The returned
  // copy carries the identifier the service gave.
  TCustomer NewCustomer(const std::string& name) {
    TCustomer c;
    c.Name = name;
    c.CpfCnpj = NewCpf();
    c.Email = "cliente@example.com";
    c.PostalCode = "89012500";
    c.AddressNumber = "100";
    c.Phone = "4733334444";
    FClient.CreateCustomer(c);
    return c;
  }
  std::vector<QString> Items(QComboBox* combo) {
    std::vector<QString> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
    return items;
  }
  // The empty filter asks for the whole list, in the service's own order, which the combo is
  // expected to repeat.
  std::vector<QString> ServiceCustomerIds() {
    std::vector<QString> ids;
    for (const TCustomer& c : FClient.GetListCustomers(""))
      ids.push_back(QString::fromStdString(c.Id));
    return ids;
  }
};

TEST_F(CardScreenTest, WithoutCustomersTheComboStaysEmpty) {
  auto screen = OpenCard();
  EXPECT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  EXPECT_EQ(Combo(screen.get(), "cmbCliente")->count(), 0);
  EXPECT_EQ(Std(Control<QLabel>(screen.get(), "lblCliente")->text()), "");
  // An empty list is still a successful load, so the year moves on to the next one; after a failed
  // load it stays at the current year.
  EXPECT_EQ(Combo(screen.get(), "cmbAno")->currentText(),
            QString::number(QDate::currentDate().year() + 1));
}

TEST_F(CardScreenTest, BothCardWindowsOfferTheCurrentYearToFifteenYearsAhead) {
  const int year = QDate::currentDate().year();
  std::vector<QString> expected;
  // Both ends count, which makes 16 entries: in 2030 the list would run from 2030 to 2045.
  for (int y = year; y <= year + 15; ++y) expected.push_back(QString::number(y));
  auto card = OpenCard();
  // Not shown, so its years must already be filled in when the window is created.
  TfrmAssinaturasCreate subscription;
  EXPECT_EQ(Items(Combo(card.get(), "cmbAno")), expected);
  EXPECT_EQ(Items(Combo(&subscription, "cmbAno")), expected);
}

TEST_F(CardScreenTest, TheComboHoldsIdentifiersAndSelectingOneFillsTheHolder) {
  const TCustomer first = NewCustomer("PRIMEIRO CLIENTE");
  const TCustomer second = NewCustomer("SEGUNDO CLIENTE");
  auto screen = OpenCard();
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  QComboBox* combo = Combo(screen.get(), "cmbCliente");
  const std::vector<QString> ids = ServiceCustomerIds();
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(Items(combo), ids);
  EXPECT_EQ(combo->currentIndex(), 1);
  // The order of the list is not assumed: the identifier in second place decides which of the two
  // was selected on loading.
  const TCustomer& last = ids[1] == QString::fromStdString(first.Id) ? first : second;
  // `last` is a reference to one of the two objects, so comparing addresses is enough to pick the
  // other.
  const TCustomer& other = &last == &first ? second : first;
  EXPECT_EQ(Std(Control<QLabel>(screen.get(), "lblCliente")->text()), last.Name);
  EXPECT_EQ(EditText(screen.get(), "edtInfoNomeTitular"), last.Name);
  EXPECT_EQ(EditText(screen.get(), "edtInfoCPF"), last.CpfCnpj);

  combo->setCurrentIndex(0);
  // Setting the index from code does not emit activated, which Qt keeps for a choice made by the
  // user, so the test emits it to load the holder.
  emit combo->activated(0);
  EXPECT_EQ(Std(Control<QLabel>(screen.get(), "lblCliente")->text()), other.Name);
  EXPECT_EQ(EditText(screen.get(), "edtInfoCPF"), other.CpfCnpj);
  EXPECT_EQ(EditText(screen.get(), "edtInfoEmail"), "cliente@example.com");
  EXPECT_EQ(EditText(screen.get(), "edtInfoCEP"), "89012500");
  EXPECT_EQ(EditText(screen.get(), "edtInfoNumero"), "100");
  EXPECT_EQ(EditText(screen.get(), "edtInfoTelefone"), "4733334444");
}

TEST_F(CardScreenTest, TheCustomerJustAddedIsChosenAfterTheCustomerFormCloses) {
  NewCustomer("CLIENTE ANTIGO");
  auto screen = OpenCard();
  QComboBox* combo = Combo(screen.get(), "cmbCliente");
  ASSERT_EQ(combo->count(), 1);

  const std::string cpf = NewCpf();
  // A QPointer turns null when its object is destroyed, which is how the test sees below that the
  // form was freed.
  QPointer<TfrmClientesCreate> form;
  // Captures by reference are enough, since the handler runs inside the click below while these
  // locals exist. It is cleared before the second click.
  FSeam.OnModal = [&](QWidget* window) {
    form = dynamic_cast<TfrmClientesCreate*>(window);
    ASSERT_NE(form, nullptr);
    // The customer form must work in the same environment and with the same key as the screen that
    // opened it, or the new customer would be registered elsewhere.
    EXPECT_EQ(form->Asaas.Ambiente(), TAmbiente::Sandbox);
    EXPECT_EQ(form->Asaas.ApiKey(), Std(TLocalSandbox::Key()));
    SetEdit(window, "edtName", QStringLiteral("CLIENTE NOVO"));
    SetEdit(window, "edtCpfCnpj", QString::fromStdString(cpf));
    Click(window, "btnAdicionar");
  };
  Click(screen.get(), "btnAddCustomer");
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  ASSERT_EQ(FSeam.Modals.size(), 1u);
  EXPECT_FALSE(form);  // made for the one question, freed with it
  const std::vector<TCustomer> created = CustomersWithCpf(cpf);
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(Items(combo), ServiceCustomerIds());
  EXPECT_EQ(combo->count(), 2);
  // The service lists the newest first: the one just added is chosen by its
  // identifier, and the holder fields come from it.
  EXPECT_EQ(Std(combo->currentText()), created[0].Id);
  EXPECT_EQ(Std(Control<QLabel>(screen.get(), "lblCliente")->text()), "CLIENTE NOVO");
  EXPECT_EQ(EditText(screen.get(), "edtInfoCPF"), cpf);

  // Closed without registering anyone: the combo is loaded all the same.
  FSeam.OnModal = nullptr;
  // A marker that just a reload replaces. Together with index 0 it shows that the combo was filled
  // again and the last customer selected, although nobody was added.
  Control<QLabel>(screen.get(), "lblCliente")->setText(QStringLiteral("?"));
  combo->setCurrentIndex(0);
  Click(screen.get(), "btnAddCustomer");
  EXPECT_EQ(FSeam.Modals.size(), 2u);
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_NE(Std(Control<QLabel>(screen.get(), "lblCliente")->text()), "?");
}

TEST_F(CardScreenTest, AnInstalmentChargeIsConfirmedAndItsLookupTurnsGreen) {
  // The sole customer on the service, so loading selects it and the charge needs no choice in the
  // combo.
  const TCustomer customer = NewCustomer("CLIENTE DO CARTAO");
  auto screen = OpenCard();
  SetEdit(screen.get(), "edtCVV", QStringLiteral("123"));
  Combo(screen.get(), "cmbParcelas")->setCurrentText(QStringLiteral("3"));
  Click(screen.get(), "btnAdicionar");
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  const std::string id = IdOfMessage(FSeam.Messages[0]);
  const std::vector<TPayment> charges = FClient.GetListPayments("customer=" + customer.Id);
  // Three instalments are three charges on the service, and the message names one of them.
  ASSERT_EQ(charges.size(), 3u);
  double total = 0;
  for (const TPayment& p : charges) total += p.Value;
  // The instalments must add up to the screen's default of 150, however the service splits it.
  EXPECT_DOUBLE_EQ(total, 150.0);
  EXPECT_EQ(EditText(screen.get(), "edtUrlFatura"), FClient.GetPayment(id).InvoiceUrl);

  Click(screen.get(), "btnPesquisaCobranca");
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  auto* status = Control<QLabel>(screen.get(), "lblUnStatus");
  EXPECT_EQ(Std(status->text()), "CONFIRMED");
  EXPECT_EQ(TextColour(status), QColor(0, 128, 0));
  // A confirmed card charge carries today's payment date, unlike a pending boleto, whose date is
  // empty.
  EXPECT_EQ(Std(Control<QLabel>(screen.get(), "lblUnDatePayment")->text()),
            Std(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat)));
  EXPECT_FALSE(EditText(screen.get(), "edtUrlTransactionReceipt").empty());

  // The service's refusal of a card arrives as its error.
  SetEdit(screen.get(), "edtNumeroCartao", QStringLiteral("5184 0197 4037 3151"));
  Click(screen.get(), "btnAdicionar");
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_NE(Std(FSeam.Errors[0]).find("invalid_creditCard"), std::string::npos);
  // Still the one message from the first charge: a refused card must not be reported as a success.
  EXPECT_EQ(FSeam.Messages.size(), 1u);
}

}  // namespace
}  // namespace QD::Test
