// What the boleto, card and PIX screens share, checked on each of them
// against the scripted service: showing, the list search, the lookup's status
// colours and a create reply without an identifier.
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTemporaryDir>
#include <functional>

#include "CobrancasTestSupport.h"
#include "uFrmAsaas.h"
#include "uFrmCobrancasBoleto.h"
#include "uFrmCobrancasCartao.h"
#include "uFrmCobrancasPix.h"

namespace QD::Test {
namespace {

// Turns the typed window list into base pointers, so that each row of kScreens can store the same
// function type in Open, whatever its screen class.
template <class T>
std::vector<TScreenForm*> Visible() {
  const std::vector<T*> screens = Windows<T>();
  return {screens.begin(), screens.end()};
}

// One row holds everything in which the three screens differ, so each test body is written once
// and takes its expected values from here. Both Pending fields are null for a screen that fetches
// nothing for a pending charge, so PendingFetch must be checked before either is used.
struct TScreenCase {
  const char* Name;
  std::function<TScreenForm*()> Make;
  const char* Button;  // the main window's button that opens it
  std::function<std::vector<TScreenForm*>()> Open;
  const char* Title;
  const char* BillingType;
  const char* Prefix;
  const char* Paid;           // the status shown in green
  const char* Other;          // a status that leaves the colour alone
  const char* SixthLabel;     // the lookup's sixth result label
  const char* SixthValue;     // what it shows for kCharge
  const char* PendingFetch;   // the artefact fetched again for a pending charge
  const char* PendingResult;  // the box that shows it
};

// Rows are filled by position and must follow the field order above. The titles are compared
// whole, including the space at their end. Paid differs by screen: RECEIVED turns the label green
// for boleto and PIX, while the card screen does so on CONFIRMED and has RECEIVED as the status
// that leaves the colour alone.
const TScreenCase kScreens[] = {
    {"Boleto", [] { return new TfrmCobrancasBoleto; }, "btnCobrancasBoleto",
     Visible<TfrmCobrancasBoleto>,
     "Cobranças Boleto - Asaas V3 - Varden Sistemas - [Ambiente de Sandbox] ", "BOLETO", "BOL",
     "RECEIVED", "DUNNING_REQUESTED", "lblUnNossoNumero", "55501234", "/identificationField",
     "edtCodigodeBarrasUnico"},
    {"Cartao", [] { return new TfrmCobrancasCartao; }, "btnCobrancasCartaoCredito",
     Visible<TfrmCobrancasCartao>,
     "Cobranças Cartão de Crédito - Asaas V3 - Varden Sistemas - [Ambiente de Sandbox] ",
     "CREDIT_CARD", "CRD", "CONFIRMED", "RECEIVED", "lblUnTransactionPix", "tx-0099", nullptr,
     nullptr},
    {"Pix", [] { return new TfrmCobrancasPix; }, "btnCobrancasPix", Visible<TfrmCobrancasPix>,
     "Cobranças PIX - Asaas V3 - Varden Sistemas - [Ambiente de Sandbox] ", "PIX", "PIX",
     "RECEIVED", "DUNNING_REQUESTED", "lblUnTransactionPix", "tx-0099", "/pixQrCode",
     "MemoPayloadUnico"},
};

// The two long numbers part at the fifth digit (00190 against 00191), so the lookup test can tell
// which of them reached the box. It expects barCode.
const char* const kBarCodeReply =
    R"({"identificationField":"00190000090275928800021932978170187890000015000",
        "nossoNumero":"55501234","barCode":"00191878900000150000000002759288002193297817"})";
const char* const kPixReply =
    R"({"encodedImage":"iVBORw0KGgo=","payload":"00020101021226820014br.gov.bcb.pix2560pix.example/qr/v2/cobv/9d36b84f-c70b-478f-b95c-12729b90ca255204000053039865406150.005802BR5905ASAAS6009JOINVILLE62070503***6304A1B2",
        "expirationDate":"2024-03-06 23:59:59"})";

// Builds the charge a lookup returns. Both arguments are pasted into the JSON without escaping, so
// they must not hold quotes or backslashes. The amounts are written as 1234.5 and 1230 so that the
// two decimals and the thousands point seen in the labels must come from the screen.
std::string Charge(const char* billingType, const char* status) {
  return std::string(R"({"object":"payment","id":"pay_0099","dateCreated":"2024-03-05",
    "customer":"cus_0001","value":1234.5,"netValue":1230,"description":"Pedido 77",
    "billingType":")") +
         billingType + R"(","status":")" + status +
         R"(","confirmedDate":"2024-03-06","externalReference":"REF-77","nossoNumero":"55501234",
    "pixTransaction":"tx-0099","invoiceUrl":"https://pay.example/i/abc",
    "transactionReceiptUrl":"https://pay.example/comprovantes/1"})";
}

// Each test scripts the replies first, then opens the screen, presses its buttons and reads back
// three things: the widgets, the requests FService recorded, and the errors and messages caught by
// FSeam.
class ChargeScreenTest : public TAppTest, public ::testing::WithParamInterface<TScreenCase> {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    // This comes before a screen is shown, because showing one may already send a request.
    SetEndpoints(FService.Endpoints());
    // The card screen loads the customers when shown.
    FService.Reply("GET /api/v3/customers/",
                   R"({"data":[{"object":"customer","id":"cus_0001","name":"Ana"}]})");
  }

  // Environment and key are set before the screen is shown, since the title names the environment
  // and the card screen sends its customer request on showing. The caller owns the screen and must
  // keep it alive while using widgets found in it.
  std::unique_ptr<TScreenForm> Open() {
    std::unique_ptr<TScreenForm> screen(GetParam().Make());
    screen->SetAmbiente(TAmbiente::Sandbox);
    screen->SetAPIKey(QStringLiteral("key"));
    ShowScreen(screen.get());
    return screen;
  }
  std::string Label(QWidget* screen, const char* name) {
    return Std(Control<QLabel>(screen, name)->text());
  }
  // Reads the box named by PendingResult, which is a multi-line memo on one screen and a line edit
  // on another. findChild gives null when no memo has that name, and the text is then read as a
  // line edit.
  std::string Result(QWidget* screen, const char* name) {
    if (auto* memo = screen->findChild<QPlainTextEdit*>(QLatin1String(name)))
      return Std(memo->toPlainText());
    return EditText(screen, name);
  }
  // Counts payment requests alone, because the customer request of the card screen would spoil a
  // count of everything.
  size_t PaymentRequests() { return FService.Requests("GET /api/v3/payments/").size(); }

  TFakeService FService;
};

TEST_P(ChargeScreenTest, ShowingPrefillsTheGenerateTab) {
  const TScreenCase& c = GetParam();
  auto screen = Open();
  EXPECT_EQ(Std(screen->windowTitle()), c.Title);
  EXPECT_EQ(Control<QTabWidget>(screen.get(), "pgcMaster")->currentWidget()->objectName(),
            QStringLiteral("tabGerar"));
  const QString reference = Control<QLineEdit>(screen.get(), "edtExternalReference")->text();
  // Accepts the prefix and a number of up to seven digits without leading zeros, so BOL0 and BOL42
  // pass and BOL042 does not.
  const QRegularExpression shape(QStringLiteral("^%1(0|[1-9][0-9]{0,6})$").arg(c.Prefix));
  ASSERT_TRUE(shape.match(reference).hasMatch()) << Std(reference);
  // Drops the three-character prefix and checks the upper bound, which the pattern alone leaves
  // one too high: 9999999 has seven digits and would match.
  EXPECT_LE(reference.mid(3).toInt(), 9999998);
  EXPECT_EQ(Control<QDateEdit>(screen.get(), "datVencimento")->date(), QDate::currentDate());
  // Until a lookup fills them, the result labels hold placeholder words. The lookup test relies on
  // these same labels changing.
  EXPECT_EQ(Label(screen.get(), "lblUnStatus"), "Status");
  EXPECT_EQ(Label(screen.get(), c.SixthLabel), "Resultado");
  EXPECT_EQ(Control<QComboBox>(screen.get(), "cmbParameter")->currentText(),
            QStringLiteral("status"));
  EXPECT_EQ(PaymentRequests(), 0u);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_P(ChargeScreenTest, EachClickOnTheMainWindowOpensANewScreenWithItsEnvironmentAndKey) {
  const TScreenCase& c = GetParam();
  // A broad reply for whatever a screen asks when shown. The production screen uses paths without
  // /api, which the reply from SetUp does not cover.
  FService.Reply("GET /", R"({"data":[]})");
  // Keeps the settings file of the main window in a fresh directory. It is declared before the
  // window so that it is destroyed after it.
  QTemporaryDir dir;
  TfrmAsaas main(dir.filePath(QStringLiteral("config.ini")));
  main.show();
  auto* key = Control<QLineEdit>(&main, "edtApiKey");
  auto* environment = Control<QComboBox>(&main, "cmbAmbiente");
  environment->setCurrentIndex(0);
  key->setText(QStringLiteral("key one"));
  Click(&main, c.Button);
  // Environment and key change while the first screen is still open. The checks below show that
  // this screen keeps the values it was opened with: index 0 is Producao and index 1 is Sandbox.
  environment->setCurrentIndex(1);
  key->setText(QStringLiteral("key two"));
  Click(&main, c.Button);

  std::vector<TScreenForm*> screens = c.Open();
  ASSERT_EQ(screens.size(), 2u);
  // The application keeps no order among its windows: sort them by key.
  if (screens[0]->Asaas.ApiKey() != "key one") std::swap(screens[0], screens[1]);
  EXPECT_EQ(screens[0]->Asaas.ApiKey(), "key one");
  EXPECT_EQ(screens[0]->Asaas.Ambiente(), TAmbiente::Producao);
  EXPECT_EQ(screens[1]->Asaas.ApiKey(), "key two");
  EXPECT_EQ(screens[1]->Asaas.Ambiente(), TAmbiente::Sandbox);
  std::string title = c.Title;
  EXPECT_EQ(Std(screens[1]->windowTitle()), title);
  // The expected title is written for the sandbox, so the seven letters of Sandbox are swapped to
  // get the production one.
  title.replace(title.find("Sandbox"), 7, "Producao");
  EXPECT_EQ(Std(screens[0]->windowTitle()), title);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_P(ChargeScreenTest, ListSearchSendsItsFilterAndShowsTheChargesInOrder) {
  const TScreenCase& c = GetParam();
  FService.Reply("GET /api/v3/payments/?", std::string(R"({"data":[
    {"id":"pay_0001","dateCreated":"2024-03-05","value":1234.5,"status":"RECEIVED",
     "billingType":")") + c.BillingType + R"(","externalReference":"R1",
     "description":"Uma descrição bem comprida que passa dos cinquenta caracteres da coluna"},
    {"id":"pay_0002","dateCreated":"2024-03-06","value":7,"status":"AUTHORIZED",
     "billingType":"DEBIT_CARD","description":"Curta"}]})");
  auto screen = Open();
  Control<QComboBox>(screen.get(), "cmbParameter")->setCurrentText("externalReference");
  // The ampersand and the space would break the query if sent raw. They must arrive as %26 and
  // %20, inside the value of externalReference.
  SetEdit(screen.get(), "edtvalue", QStringLiteral("A&B c"));
  Click(screen.get(), "btnPesquisar");

  const auto requests = FService.Requests("GET /api/v3/payments/");
  // Exactly one request also proves that showing the screen did not search by itself.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].Target, std::string("/api/v3/payments/?billingType=") + c.BillingType +
                                    "&limit=100&offset=0&externalReference=A%26B%20c");
  auto* grid = Control<TDataGrid>(screen.get(), "dbgMaster");
  TTableModel& table = grid->Table();
  ASSERT_EQ(table.RowCount(), 2);
  EXPECT_EQ(Std(table.Text(0, "Id")), "pay_0001");
  EXPECT_EQ(Std(table.Text(0, "DateCreated")), "05/03/2024");
  EXPECT_EQ(Std(table.Text(0, "Status")), "RECEIVED");
  EXPECT_EQ(Std(table.Text(0, "BillingType")), c.BillingType);
  EXPECT_EQ(Std(table.Text(0, "ExternalReference")), "R1");
  // The column keeps 50 characters, counted as characters and not as bytes: the ç and ã of
  // descrição take two bytes each in UTF-8, so this text is 52 bytes long.
  EXPECT_EQ(Std(table.Text(0, "Description")),
            "Uma descrição bem comprida que passa dos cinquenta");
  // The display role gives the text a view paints, so this checks the money format: 1234.5 becomes
  // R$ 1.234,50.
  EXPECT_EQ(table.data(table.index(0, table.FieldIndex("Value")), Qt::DisplayRole).toString(),
            QStringLiteral("R$ 1.234,50"));
  // Values outside the enumerations are shown as the service sent them.
  EXPECT_EQ(Std(table.Text(1, "Status")), "AUTHORIZED");
  EXPECT_EQ(Std(table.Text(1, "BillingType")), "DEBIT_CARD");
  // With two rows loaded the first is current, unlike the customer list, which ends on its last
  // row.
  EXPECT_EQ(grid->CurrentRow(), 0);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_P(ChargeScreenTest, LookupColoursTheStatusAndFetchesAgainOnlyForAPendingCharge) {
  const TScreenCase& c = GetParam();
  // The shorter path scripted inside the loop is also a prefix of these two. The checks on the
  // fetched box hold only if the longer, more specific reply is the one served.
  FService.Reply("GET /api/v3/payments/pay_0099/identificationField", kBarCodeReply);
  FService.Reply("GET /api/v3/payments/pay_0099/pixQrCode", kPixReply);
  auto screen = Open();
  SetEdit(screen.get(), "edtId", QStringLiteral("pay_0099"));
  auto* status = Control<QLabel>(screen.get(), "lblUnStatus");
  // Read before the first lookup, because the starting colour is whatever the screen gives the
  // label and not a fixed value.
  const QColor initial = TextColour(status);
  const QColor green(0, 128, 0), blue(0, 0, 255);

  struct TStep {
    const char* Status;
    QColor Colour;
    bool Fetches;
  };
  const bool fetching = c.PendingFetch != nullptr;
  // The order matters, since one screen runs through all steps and a status without a colour of
  // its own keeps the previous one. For boleto the label goes initial, green, green, green, blue,
  // blue. For the card it is green from the first step, where CONFIRMED is already the paid
  // status.
  const TStep steps[] = {
      {"CONFIRMED", c.Paid == std::string("CONFIRMED") ? green : initial, false},
      {c.Paid, green, false},
      {c.Other, green, false},
      {"REFUND_REQUESTED", green, false},
      {"PENDING", blue, fetching},
      {c.Other, blue, false},
  };
  size_t fetched = 0;
  for (const TStep& step : steps) {
    SCOPED_TRACE(step.Status);
    // Replaces the reply of the previous step, so the same charge appears to move to the next
    // status.
    FService.Reply("GET /api/v3/payments/pay_0099", Charge(c.BillingType, step.Status));
    Click(screen.get(), "btnPesquisaCobranca");
    ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
    EXPECT_EQ(Std(status->text()), step.Status);
    EXPECT_EQ(TextColour(status), step.Colour);
    // A running total, compared after each step, so a fetch made at the wrong status fails in that
    // step and not at the end.
    if (step.Fetches) ++fetched;
    if (fetching) {
      EXPECT_EQ(
          FService.Requests(std::string("GET /api/v3/payments/pay_0099") + c.PendingFetch).size(),
          fetched);
    }
  }
  if (fetching) {
    EXPECT_FALSE(Result(screen.get(), c.PendingResult).empty());
    // Comparing with a std::string compares the text, where two plain char pointers would compare
    // addresses. For boleto the whole bar code is expected, for PIX the beginning of the payload.
    const std::string expected = c.PendingFetch == std::string("/pixQrCode")
                                     ? "00020101021226820014br.gov.bcb.pix2560pix.example"
                                     : "00191878900000150000000002759288002193297817";
    EXPECT_TRUE(Result(screen.get(), c.PendingResult).starts_with(expected));
  }
  // This prefix also matches the artefact paths below the charge, so it counts lookups and fetches
  // together: 6 + 1 = 7 for boleto and PIX, 6 for the card. A fetch of the other screen's artefact
  // would raise the total too.
  EXPECT_EQ(FService.Requests("GET /api/v3/payments/pay_0099").size(), std::size(steps) + fetched);

  EXPECT_EQ(Label(screen.get(), "lblUnDateCreated"), "05/03/2024");
  // The charge carries no payment date of its own. This value comes from confirmedDate, which is
  // one day after dateCreated so the two labels cannot be confused.
  EXPECT_EQ(Label(screen.get(), "lblUnDatePayment"), "06/03/2024");
  EXPECT_EQ(Label(screen.get(), "lblUnValue"), "R$ 1.234,50");
  EXPECT_EQ(Label(screen.get(), "lblUnNetValue"), "R$ 1.230,00");
  EXPECT_EQ(Label(screen.get(), "lblUnExternalReference"), "REF-77");
  EXPECT_EQ(Label(screen.get(), c.SixthLabel), c.SixthValue);
  EXPECT_EQ(Label(screen.get(), "lblUnDescription"), "Pedido 77");
  EXPECT_EQ(EditText(screen.get(), "edtUrlFaturaResultUnico"), "https://pay.example/i/abc");
  EXPECT_EQ(EditText(screen.get(), "edtUrlTransactionReceipt"),
            "https://pay.example/comprovantes/1");
}

TEST_P(ChargeScreenTest, AFailedLookupKeepsWhatTheLastOneShowed) {
  const TScreenCase& c = GetParam();
  FService.Reply("GET /api/v3/payments/pay_0099", Charge(c.BillingType, c.Paid));
  auto screen = Open();
  SetEdit(screen.get(), "edtId", QStringLiteral("pay_0099"));
  Click(screen.get(), "btnPesquisaCobranca");
  // No reply is scripted for this identifier, and the fake service then answers with the not_found
  // error checked below.
  SetEdit(screen.get(), "edtId", QStringLiteral("pay_unknown"));
  Click(screen.get(), "btnPesquisaCobranca");
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas ->  code: not_found, description: Não encontrado.");
  EXPECT_EQ(Label(screen.get(), "lblUnStatus"), c.Paid);
  EXPECT_EQ(Label(screen.get(), "lblUnValue"), "R$ 1.234,50");
}

TEST_P(ChargeScreenTest, AReplyWithoutAnIdChangesNothingShown) {
  const TScreenCase& c = GetParam();
  // Boleto and PIX look the customer up by CPF before charging. Finding one here means no customer
  // has to be created first.
  FService.Reply("GET /api/v3/customers/?cpfCnpj=",
                 R"({"data":[{"object":"customer","id":"cus_0001","name":"Ana"}]})");
  FService.Reply(
      "POST /api/v3/payments/",
      R"({"object":"payment","id":"pay_0100","invoiceUrl":"https://pay.example/i/first"})");
  FService.Reply("GET /api/v3/payments/pay_0100/identificationField", kBarCodeReply);
  FService.Reply("GET /api/v3/payments/pay_0100/pixQrCode", kPixReply);
  auto screen = Open();
  if (c.Prefix == std::string("CRD")) SetEdit(screen.get(), "edtCVV", QStringLiteral("123"));
  Click(screen.get(), "btnAdicionar");
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  EXPECT_EQ(Std(FSeam.Messages[0]), "Cobrança gerada com sucesso!\r\rId: pay_0100");
  // Taken after the first charge and its fetches, so the last check counts just what the second
  // click sends.
  const size_t requests = FService.Requests().size();

  // From here on creating a charge yields a reply with no id. The message count must stay at 1,
  // and the id and link of the first charge must remain in their boxes.
  FService.Reply("POST /api/v3/payments/", R"({"object":"payment"})");
  Click(screen.get(), "btnAdicionar");
  EXPECT_TRUE(FSeam.Errors.empty());
  EXPECT_EQ(FSeam.Messages.size(), 1u);
  EXPECT_EQ(EditText(screen.get(), "edtId"), "pay_0100");
  EXPECT_EQ(EditText(screen.get(), "edtUrlFatura"), "https://pay.example/i/first");
  // Nothing fetched after the reply: for boleto and PIX only the customer
  // lookup and the charge went out.
  const size_t expected = c.Prefix == std::string("CRD") ? 1 : 2;
  // Boleto and PIX add a customer lookup and the POST, which makes 2. The card screen adds the
  // POST alone, having loaded its customers when shown.
  EXPECT_EQ(FService.Requests().size(), requests + expected);
}

// Each test runs once per row and ends in the row's name, such as /Boleto. GoogleTest accepts only
// ASCII letters, digits and underscores there, hence Cartao without its accent.
INSTANTIATE_TEST_SUITE_P(Screens, ChargeScreenTest, ::testing::ValuesIn(kScreens),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace QD::Test
