// The update form: fields from the fetched subscription, what is sent back,
// the record's lifetime.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AssinaturasTestSupport.h"
#include "DataGrid.h"
#include "uFrmAssinaturas.h"
#include "uFrmAssinaturasUpdate.h"

namespace QD::Test {
namespace {

// A fetched subscription with the given billing type, cycle and value.
std::string Fetched(const std::string& billingType, const std::string& cycle,
                    const std::string& value) {
  // The arguments are pasted in as they are. Billing type and cycle land inside quotes, but value
  // does not, so it must be a valid JSON number such as 99.9, with a point.
  return R"({"object":"subscription","id":"sub_000000000009","customer":"cus_000000000001",
    "billingType":")" +
         billingType + R"(","cycle":")" + cycle + R"(","value":)" + value +
         R"(,"nextDueDate":"2031-02-10","description":"Plano mensal",
    "externalReference":"ASS42","status":"ACTIVE","dateCreated":"2024-01-10"})";
}

class SubscriptionUpdateTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
    // The default record. Tests that need another one replace this reply before they open the
    // form, because the form fetches while it is being opened.
    FService.Reply("GET /v3/subscriptions/sub_000000000009", Fetched("PIX", "QUARTERLY", "150"));
    FService.Reply("POST /v3/subscriptions/sub_000000000009",
                   R"({"object":"subscription","id":"sub_000000000009"})");
  }

  // Opened as the list opens it: environment and key, fetch, then show.
  std::unique_ptr<TfrmAssinaturasUpdate> OpenForm() {
    auto form = std::make_unique<TfrmAssinaturasUpdate>();
    form->SetAmbiente(TAmbiente::Producao);
    form->SetAPIKey(QStringLiteral("key"));
    form->SetIdSubscription(QStringLiteral("sub_000000000009"));
    ShowScreen(form.get());
    return form;
  }
  // Parsed bodies of the updates in sending order. A body that isn't valid JSON makes parse throw,
  // which fails the test.
  std::vector<nlohmann::json> Sent() {
    std::vector<nlohmann::json> out;
    for (const auto& r : FService.Requests("POST /v3/subscriptions/"))
      out.push_back(nlohmann::json::parse(r.Body));
    return out;
  }

  TFakeService FService;
};

TEST_F(SubscriptionUpdateTest, ShowsTheFetchedSubscription) {
  auto form = OpenForm();
  EXPECT_EQ(Std(form->windowTitle()),
            "Assinaturas - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");
  EXPECT_EQ(Std(Control<QLineEdit>(form.get(), "edtDescricaoAssinatura")->text()), "Plano mensal");
  EXPECT_EQ(Std(Control<QLineEdit>(form.get(), "edtValor")->text()), "150");
  EXPECT_EQ(Control<QDateEdit>(form.get(), "datProximoVencimento")->date(), QDate(2031, 2, 10));
  EXPECT_EQ(Std(Control<QLineEdit>(form.get(), "edtExternalReference")->text()), "ASS42");
  // The boxes show Portuguese names and not the wire values: PIX appears as "Pix", QUARTERLY as
  // "Trimestral".
  EXPECT_EQ(Std(Control<QComboBox>(form.get(), "cmbFormaPagamento")->currentText()), "Pix");
  EXPECT_EQ(Std(Control<QComboBox>(form.get(), "cmbIntervalo")->currentText()), "Trimestral");
  EXPECT_FALSE(Control<QCheckBox>(form.get(), "chkUpdatependingPayments")->isChecked());
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(SubscriptionUpdateTest, TheValueShowsWithoutGroupingAndOnlyTheDecimalsNeeded) {
  // Pairs of the number on the wire and the text in the field. 0.30000000000000004 loses its
  // floating-point tail and becomes "0,3", while 12.345 keeps its third decimal, so the value is
  // not cut to cents.
  const std::pair<const char*, const char*> cases[] = {
      {"150.0", "150"},           {"99.9", "99,9"},
      {"1234567.5", "1234567,5"}, {"0.30000000000000004", "0,3"},
      {"12.345", "12,345"},
  };
  for (const auto& [wire, shown] : cases) {
    SCOPED_TRACE(wire);
    FService.Reply("GET /v3/subscriptions/sub_000000000009", Fetched("PIX", "MONTHLY", wire));
    auto form = OpenForm();
    EXPECT_EQ(Std(Control<QLineEdit>(form.get(), "edtValor")->text()), shown);
  }
}

TEST_F(SubscriptionUpdateTest, TheCheckBoxSendsUpdatePendingPaymentsAndTheChangesGoBack) {
  auto form = OpenForm();
  Control<QLineEdit>(form.get(), "edtDescricaoAssinatura")->setText(QStringLiteral("Plano novo"));
  Control<QLineEdit>(form.get(), "edtValor")->setText(QStringLiteral("175,5"));
  Control<QDateEdit>(form.get(), "datProximoVencimento")->setDate(QDate(2031, 3, 1));
  // Index 0 stands for BOLETO and index 5 in the next box for YEARLY, as the sent bodies show.
  // Reordering the entries breaks these picks.
  Control<QComboBox>(form.get(), "cmbFormaPagamento")->setCurrentIndex(0);
  Control<QComboBox>(form.get(), "cmbIntervalo")->setCurrentIndex(5);
  // The form stays usable after a save, so the same inputs are sent twice and only the check box
  // differs between the two bodies.
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
  Control<QCheckBox>(form.get(), "chkUpdatependingPayments")->setChecked(true);
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());

  const auto sent = Sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0]["updatePendingPayments"], false);
  EXPECT_EQ(sent[1]["updatePendingPayments"], true);
  EXPECT_EQ(sent[0]["description"], "Plano novo");
  // Typed as "175,5" with a comma, sent as the JSON number 175.5.
  EXPECT_EQ(sent[0]["value"], 175.5);
  EXPECT_EQ(sent[0]["nextDueDate"], "2031-03-01");
  // Not edited in this test, yet sent along: the body carries the fetched reference too. The
  // customer, also part of the fetched record, is left out.
  EXPECT_EQ(sent[0]["externalReference"], "ASS42");
  EXPECT_EQ(sent[0]["billingType"], "BOLETO");
  EXPECT_EQ(sent[0]["cycle"], "YEARLY");
  EXPECT_FALSE(sent[0].contains("customer"));
  ASSERT_EQ(FSeam.Messages.size(), 2u);
  EXPECT_EQ(Std(FSeam.Messages[1]), "Assinatura atualizada com sucesso!\r\rId: sub_000000000009");
}

TEST_F(SubscriptionUpdateTest, AValueWithoutAnEntryIsSentBackAsFetchedUnlessChanged) {
  struct TCase {
    const char* BillingType;
    const char* Cycle;
    int PickCycle;  // -1: the operator leaves the list alone
    const char* SentBillingType;
    const char* SentCycle;
  };
  // With -1 the fetched cycle must come back even if the box can't show it, as with BIMONTHLY. In
  // the third case picking index 3 replaces BIMONTHLY with QUARTERLY, and the billing type stays
  // as fetched.
  const TCase cases[] = {
      {"BOLETO", "BIMONTHLY", -1, "BOLETO", "BIMONTHLY"},
      {"DEBIT_CARD", "FORTNIGHTLY", -1, "DEBIT_CARD", "FORTNIGHTLY"},
      {"BOLETO", "BIMONTHLY", 3, "BOLETO", "QUARTERLY"},
      {"CREDIT_CARD", "SEMIANNUALLY", -1, "CREDIT_CARD", "SEMIANNUALLY"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.BillingType) + " " + c.Cycle);
    FService.Reply("GET /v3/subscriptions/sub_000000000009", Fetched(c.BillingType, c.Cycle, "10"));
    auto form = OpenForm();
    auto* cycles = Control<QComboBox>(form.get(), "cmbIntervalo");
    if (c.PickCycle >= 0) cycles->setCurrentIndex(c.PickCycle);
    QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
    ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
    // The log grows with each case, so the last body belongs to this one. It is copied because the
    // vector returned by Sent is a temporary.
    const nlohmann::json body = Sent().back();
    EXPECT_EQ(body["billingType"], c.SentBillingType);
    EXPECT_EQ(body["cycle"], c.SentCycle);
  }
}

TEST_F(SubscriptionUpdateTest, ANonNumericValueSendsNothing) {
  auto form = OpenForm();
  // The trailing x spoils the whole text; the readable part "1.500,0" must not be taken as a
  // number.
  Control<QLineEdit>(form.get(), "edtValor")->setText(QStringLiteral("1.500,0x"));
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(FSeam.Errors[0], MoneyErrorText(QStringLiteral("1.500,0x"), QStringLiteral("Valor")));
  EXPECT_TRUE(Sent().empty());
  // The rejected text did not reach the record either: it still has the fetched 150.
  EXPECT_EQ(form->Subscription()->Value, 150.0);
}

TEST_F(SubscriptionUpdateTest, ClosingReleasesTheRecordAndANewOpeningFetchesAnew) {
  auto form = OpenForm();
  ASSERT_NE(form->Subscription(), nullptr);
  form->close();
  EXPECT_FALSE(form->isVisible());
  // Closing releases the record but not the form object, which the test still owns and can
  // therefore ask.
  EXPECT_EQ(form->Subscription(), nullptr);

  FService.Reply("GET /v3/subscriptions/sub_000000000009", Fetched("PIX", "MONTHLY", "200"));
  auto again = OpenForm();
  // One fetch for each opening; the 200 below shows that the second form doesn't reuse the old
  // record.
  EXPECT_EQ(FService.Requests("GET /v3/subscriptions/sub_000000000009").size(), 2u);
  EXPECT_EQ(Std(Control<QLineEdit>(again.get(), "edtValor")->text()), "200");
  EXPECT_EQ(form->Subscription(), nullptr);
}

// End to end: the check box decides whether the charge already generated
// follows the new value.
using SubscriptionUpdateSandboxTest = SubscriptionSandboxTest;

TEST_F(SubscriptionUpdateSandboxTest, PendingChargesFollowTheNewValueOnlyWhenAsked) {
  TCustomer customer = NewCustomer("Assinante", "24971563792");
  const TSubscription s = NewSubscription(customer, TBillingType::BOLETO, "Mensal", 150);
  auto list = Open<TfrmAssinaturas>();
  TDataGrid* grid = Control<TDataGrid>(list.get(), "dbg");
  ASSERT_EQ(grid->Table().RowCount(), 1);

  // The order matters. Without the box the subscription goes to 200 and its charge stays at 150;
  // with it both go to 250. The other way round the charge would already be 250 when the unchecked
  // case expects 150.
  for (const bool pending : {false, true}) {
    SCOPED_TRACE(pending);
    grid->ClickCell(0, QStringLiteral("Update"));
    ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
    TfrmAssinaturasUpdate* form = Windows<TfrmAssinaturasUpdate>().at(0);
    const QString value = pending ? QStringLiteral("250") : QStringLiteral("200");
    Control<QLineEdit>(form, "edtValor")->setText(value);
    Control<QCheckBox>(form, "chkUpdatependingPayments")->setChecked(pending);
    Press(form, "btnAssinar");
    ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
    // Closed so that at(0) finds the newly opened form in the next pass.
    form->close();

    // The subscription itself takes the new value in both passes; the box decides only about the
    // charge.
    EXPECT_DOUBLE_EQ(FClient.GetSubscription(s.Id).Value, value.toDouble());
    const auto charges = FClient.GetListSubscriptionsPayment(s.Id);
    // Still a single charge: an update changes the existing one or leaves it alone, but adds none.
    ASSERT_EQ(charges.size(), 1u);
    EXPECT_DOUBLE_EQ(charges[0].Value, pending ? 250.0 : 150.0);
  }
  EXPECT_EQ(Std(FSeam.Messages.back()), "Assinatura atualizada com sucesso!\r\rId: " + s.Id);
}

}  // namespace
}  // namespace QD::Test
