// The subscription list: search, the charges of the clicked subscription,
// delete, and the forms it opens.
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <functional>

#include "AssinaturasTestSupport.h"
#include "DataGrid.h"
#include "uFrmAsaas.h"
#include "uFrmAssinaturas.h"
#include "uFrmAssinaturasCreate.h"
#include "uFrmAssinaturasUpdate.h"

namespace QD::Test {
namespace {

// Row 0 is the plain case. Row 1 carries the special input: a lower-case cycle, the status
// INACTIVE, a null external reference and a value large enough to need a thousands separator.
const char* const kTwoSubscriptions = R"({"object":"list","hasMore":false,"totalCount":2,
  "limit":100,"offset":0,"data":[
  {"object":"subscription","id":"sub_000000000001","dateCreated":"2024-03-05",
   "customer":"cus_000000000001","billingType":"BOLETO","cycle":"MONTHLY","value":150,
   "nextDueDate":"2024-04-05","description":"Mensalidade do plano básico","status":"ACTIVE",
   "deleted":false,"externalReference":"ASS123"},
  {"object":"subscription","id":"sub_000000000002","dateCreated":"2024-03-06",
   "customer":"cus_000000000002","billingType":"CREDIT_CARD","cycle":"yearly","value":1234.5,
   "nextDueDate":"2025-03-06","description":"Plano anual","status":"INACTIVE",
   "deleted":false,"externalReference":null}]})";

// Two charges, against one for the first subscription, so the row count alone tells whose charges
// the lower grid holds. Only the first has a confirmedDate; the null of the second must come out
// as an empty cell.
const char* const kChargesOfTheSecond = R"({"object":"list","data":[
  {"object":"payment","id":"pay_000000000021","dateCreated":"2024-03-06","value":1234.5,
   "netValue":1200.99,"billingType":"CREDIT_CARD","status":"CONFIRMED","dueDate":"2024-03-06",
   "originalDueDate":"2024-03-06","confirmedDate":"2024-03-07","invoiceNumber":"00012345",
   "invoiceUrl":"https://example.test/i/21","externalReference":null},
  {"object":"payment","id":"pay_000000000022","dateCreated":"2024-03-06","value":1234.5,
   "netValue":1200.99,"billingType":"CREDIT_CARD","status":"PENDING","dueDate":"2025-03-06",
   "originalDueDate":"2025-03-06","confirmedDate":null,"invoiceNumber":"00012346",
   "invoiceUrl":"https://example.test/i/22","externalReference":"X"}]})";

const char* const kChargesOfTheFirst = R"({"object":"list","data":[
  {"object":"payment","id":"pay_000000000011","value":150,"netValue":148.01,
   "billingType":"BOLETO","status":"PENDING","dueDate":"2024-04-05"}]})";

// Answer to the fetch of the single subscription, which the update form needs. Its status is
// ACTIVE while the list says INACTIVE, so the two replies are not interchangeable.
const char* const kTheSecond = R"({"object":"subscription","id":"sub_000000000002",
  "customer":"cus_000000000002","billingType":"CREDIT_CARD","cycle":"YEARLY","value":1234.5,
  "nextDueDate":"2025-03-06","description":"Plano anual","status":"ACTIVE"})";

// Display text of a grid cell, as the operator sees it.
std::string Shown(TDataGrid* grid, int row, const char* field) {
  // The column is looked up by field name, so the tests don't depend on the order of the columns.
  // DisplayRole returns the formatted text: the value 150 comes back as "R$ 150,00".
  TTableModel& table = grid->Table();
  return Std(table.data(table.index(row, table.FieldIndex(QLatin1String(field))), Qt::DisplayRole)
                 .toString());
}

class SubscriptionListTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    // The endpoints have to point to the fake service before a screen is shown, because showing
    // the list already sends its first search.
    SetEndpoints(FService.Endpoints());
    // A reply is chosen by the start of method and target, so this one answers a search whatever
    // its query string. The plain address of the second subscription is also the start of its
    // /payments address; the tests rely on the charges reply for the longer one. The first
    // subscription has no plain GET reply, and the update test below counts on that.
    FService.Reply("GET /v3/subscriptions/?", kTwoSubscriptions);
    FService.Reply("GET /v3/subscriptions/sub_000000000001/payments", kChargesOfTheFirst);
    FService.Reply("GET /v3/subscriptions/sub_000000000002/payments", kChargesOfTheSecond);
    FService.Reply("GET /v3/subscriptions/sub_000000000002", kTheSecond);
    FService.Reply("DELETE /v3/subscriptions/", R"({"deleted":true})");
  }

  // Opened in production with a key, as the main window opens it.
  std::unique_ptr<TfrmAssinaturas> Open() {
    auto list = std::make_unique<TfrmAssinaturas>();
    // Environment and key go in before ShowScreen, since the search sent on showing already uses
    // them. The caller owns the form, which goes away with the returned pointer.
    list->SetAmbiente(TAmbiente::Producao);
    list->SetAPIKey(QStringLiteral("key"));
    ShowScreen(list.get());
    return list;
  }
  // Requests in the order they arrived, query string included, so a test can compare a whole
  // sequence and notice an extra request as well as a missing one.
  std::vector<std::string> Targets() {
    std::vector<std::string> out;
    for (const auto& r : FService.Requests()) out.push_back(r.Method + " " + r.Target);
    return out;
  }

  // Being a member, it outlives the forms, which are locals of the test bodies. Its request log
  // runs through the whole test, also when a test opens several lists.
  TFakeService FService;
};

TEST_F(SubscriptionListTest, ShowingSearchesByAnEmptyBillingTypeAndFillsTheUpperGrid) {
  auto list = Open();
  // Comparing the whole vector proves that showing sends this one request and nothing else, no
  // charge listing for the first row in particular.
  EXPECT_EQ(Targets(),
            std::vector<std::string>{"GET /v3/subscriptions/?billingType=&limit=100&offset=0"});
  EXPECT_EQ(Std(list->windowTitle()),
            "Assinaturas - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");
  TDataGrid* grid = Control<TDataGrid>(list.get(), "dbg");
  ASSERT_EQ(grid->Table().RowCount(), 2);
  EXPECT_EQ(Shown(grid, 0, "Id"), "sub_000000000001");
  EXPECT_EQ(Shown(grid, 0, "Description"), "Mensalidade do plano básico");
  EXPECT_EQ(Shown(grid, 0, "DateCreated"), "05/03/2024");
  EXPECT_EQ(Shown(grid, 0, "BillingType"), "BOLETO");
  // The texts follow Brazilian formatting: 150 gets two decimals and a comma, and 1234.5 in the
  // next row also gets a dot for the thousands, "R$ 1.234,50". Dates turn from 2024-03-05 into
  // 05/03/2024.
  EXPECT_EQ(Shown(grid, 0, "Value"), "R$ 150,00");
  EXPECT_EQ(Shown(grid, 0, "NextDueDate"), "05/04/2024");
  EXPECT_EQ(Shown(grid, 0, "ExternalReference"), "ASS123");
  EXPECT_EQ(Shown(grid, 1, "Cycle"), "YEARLY");  // read without regard to case
  EXPECT_EQ(Shown(grid, 1, "Value"), "R$ 1.234,50");
  EXPECT_EQ(Shown(grid, 1, "Status"), "INACTIVE");  // outside the enumeration, still shown
  // Delete and Update are columns of the grid with no text of their own; clicking their cells
  // starts the action.
  EXPECT_EQ(Shown(grid, 1, "Delete"), "");
  EXPECT_EQ(Shown(grid, 1, "Update"), "");
  EXPECT_EQ(grid->CurrentRow(), 0);
  EXPECT_EQ(Std(list->findChild<TStatusBar*>(QStringLiteral("StatusBar"))->PanelText()),
            "[2] Registro(s) retornado da consulta");
  // Row 0 is current at this point, yet the lower grid is empty: charges are loaded by a click,
  // not by a row becoming current.
  EXPECT_EQ(Control<TDataGrid>(list.get(), "dbgPayment")->Table().RowCount(), 0);
  EXPECT_NE(list->findChild<QSplitter*>(QStringLiteral("spl1")), nullptr);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(SubscriptionListTest, TheMainWindowOpensTheListWithItsEnvironmentAndKey) {
  // The path leads to no file, so the environment and the key the list receives are the ones set
  // through the controls below.
  TfrmAsaas main(QStringLiteral("/nonexistent/config.ini"));
  main.show();
  // Index 0 is the production entry, as the check on the opened list confirms.
  Control<QComboBox>(&main, "cmbAmbiente")->setCurrentIndex(0);
  Control<QLineEdit>(&main, "edtApiKey")->setText(QStringLiteral("key"));
  QTest::mouseClick(Control<QPushButton>(&main, "btnAssinaturas"), Qt::LeftButton);
  const auto lists = Windows<TfrmAssinaturas>();
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0]->Asaas.Ambiente(), TAmbiente::Producao);
  EXPECT_EQ(lists[0]->Asaas.ApiKey(), "key");
  EXPECT_EQ(Control<TDataGrid>(lists[0], "dbg")->Table().RowCount(), 2);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(SubscriptionListTest, AClickOnAnyCellListsThatSubscriptionsChargesFirst) {
  struct TCase {
    const char* Field;
    const char* Then;  // what follows the charge listing
  };
  // An empty Then means the charge listing is the last thing the click does. A target means one
  // more request, and "question" means a confirmation instead of a request.
  const TCase cases[] = {{"Description", ""},
                         {"Delete", "question"},
                         {"Update", "GET /v3/subscriptions/sub_000000000002"}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field);
    auto list = Open();
    TDataGrid* charges = Control<TDataGrid>(list.get(), "dbgPayment");
    int chargesAtQuestion = -1;
    // The order of charges and question can't be read from the final state, so this seam takes a
    // snapshot at the moment Confirm is called and then answers like its base class.
    struct TSpy : TFakeSeam {
      std::function<void()> Before;
      bool Confirm(QWidget* w, const QString& q) override {
        Before();
        return TFakeSeam::Confirm(w, q);
      }
    } seam;
    // Has to be set before the click: Confirm calls it without a check, and an empty std::function
    // throws.
    seam.Before = [&] { chargesAtQuestion = charges->Table().RowCount(); };
    // Answering No keeps the Delete case from sending anything after the question.
    seam.Answers = {false};
    // From here to the end of the iteration questions and errors go to this seam, so the checks
    // below read seam and not FSeam.
    TScopedSeam scoped(seam);
    // The log keeps growing over the cases, so positions are counted from here. In the first case
    // the search makes before 1 and the click adds one request; the second case starts its click
    // at 3, the third at 5.
    const size_t before = FService.Requests().size();

    Control<TDataGrid>(list.get(), "dbg")->ClickCell(1, QLatin1String(c.Field));

    const auto targets = Targets();
    // Stops the test before targets[before] would read past the end when the click has sent
    // nothing.
    ASSERT_GT(targets.size(), before);
    EXPECT_EQ(targets[before], "GET /v3/subscriptions/sub_000000000002/payments");
    ASSERT_EQ(charges->Table().RowCount(), 2);
    EXPECT_EQ(Shown(charges, 0, "Id"), "pay_000000000021");
    EXPECT_EQ(Shown(charges, 0, "Value"), "R$ 1.234,50");
    EXPECT_EQ(Shown(charges, 0, "NetValue"), "R$ 1.200,99");
    EXPECT_EQ(Shown(charges, 0, "Status"), "CONFIRMED");
    EXPECT_EQ(Shown(charges, 0, "ConfirmedDate"), "07/03/2024");  // a date, without time
    EXPECT_EQ(Shown(charges, 1, "ConfirmedDate"), "");            // not confirmed yet
    // The cell is empty because the model holds no value at all, not because a date was formatted
    // to nothing.
    EXPECT_FALSE(charges->Table().Field(1, QStringLiteral("ConfirmedDate")).isValid());
    EXPECT_EQ(Shown(charges, 1, "InvoiceUrl"), "https://example.test/i/22");
    EXPECT_EQ(Shown(charges, 1, "InvoiceNumber"), "00012346");
    EXPECT_EQ(charges->CurrentRow(), 0);

    const std::string then = c.Then;
    if (then == "question") {
      ASSERT_EQ(seam.Questions.size(), 1u);
      // 2 means both charges were already in the grid when the operator was asked. It would be 0
      // with the question first and -1 with no question at all.
      EXPECT_EQ(chargesAtQuestion, 2);
      EXPECT_EQ(targets.size(), before + 1);  // No: nothing sent
    } else {
      EXPECT_TRUE(seam.Questions.empty());
      // Description adds only the charge listing, before + 1; Update adds the listing and the
      // fetch of the subscription, before + 2.
      EXPECT_EQ(targets.size(), before + (then.empty() ? 1 : 2));
      if (!then.empty()) EXPECT_EQ(targets.back(), then);
    }
    EXPECT_TRUE(seam.Errors.empty());
    // Only the Update case has opened a form. Closing it keeps it from staying on screen after its
    // list is gone.
    for (auto* form : Windows<TfrmAssinaturasUpdate>()) form->close();
  }
}

TEST_F(SubscriptionListTest, DeleteAsksWithTheDescriptionSendsOnlyOnYesAndSearchesAgain) {
  auto list = Open();
  TDataGrid* grid = Control<TDataGrid>(list.get(), "dbg");
  // Answers are used up in order: No for the first click, Yes for the second.
  FSeam.Answers = {false, true};
  grid->ClickCell(0, QStringLiteral("Delete"));
  grid->ClickCell(0, QStringLiteral("Delete"));
  ASSERT_EQ(FSeam.Questions.size(), 2u);
  EXPECT_EQ(Std(FSeam.Questions[0]),
            "Tem certeza que deseja remover esta assinatura? \rMensalidade do plano básico");
  // Both clicks list the charges, but only the second goes on to DELETE and then repeats the
  // search with the same query. The fake service still returns both subscriptions, so the proof
  // lies in the requests and not in the rows.
  EXPECT_EQ(Targets(),
            (std::vector<std::string>{"GET /v3/subscriptions/?billingType=&limit=100&offset=0",
                                      "GET /v3/subscriptions/sub_000000000001/payments",
                                      "GET /v3/subscriptions/sub_000000000001/payments",
                                      "DELETE /v3/subscriptions/sub_000000000001",
                                      "GET /v3/subscriptions/?billingType=&limit=100&offset=0"}));
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(SubscriptionListTest, ANewSearchLeavesTheChargesOfTheSubscriptionClickedBefore) {
  auto list = Open();
  Control<TDataGrid>(list.get(), "dbg")->ClickCell(1, QStringLiteral("Id"));
  // A second Reply for the same key replaces the first, so the search after this line finds
  // nothing while the one sent by Open found two rows.
  FService.Reply("GET /v3/subscriptions/?", R"({"data":[]})");
  // The text chosen here becomes the name of the query parameter, and the edit field supplies its
  // value.
  Control<QComboBox>(list.get(), "cmbParameter")->setCurrentText(QStringLiteral("customer"));
  Control<QLineEdit>(list.get(), "edtvalue")->setText(QStringLiteral("cus_000000000002"));
  QTest::mouseClick(Control<QPushButton>(list.get(), "btnPesquisar"), Qt::LeftButton);

  EXPECT_EQ(Targets().back(),
            "GET /v3/subscriptions/?customer=cus_000000000002&limit=100&offset=0");
  EXPECT_EQ(Control<TDataGrid>(list.get(), "dbg")->Table().RowCount(), 0);
  EXPECT_EQ(Std(list->findChild<TStatusBar*>(QStringLiteral("StatusBar"))->PanelText()),
            "[0] Registro(s) retornado da consulta");
  TDataGrid* charges = Control<TDataGrid>(list.get(), "dbgPayment");
  // The upper grid is empty now, but the two charges of the second subscription are still there: a
  // search doesn't touch the lower grid.
  ASSERT_EQ(charges->Table().RowCount(), 2);
  EXPECT_EQ(Shown(charges, 0, "Id"), "pay_000000000021");
  // Clicking the empty grid changes nothing.
  Control<TDataGrid>(list.get(), "dbg")->ClickCell(0, QStringLiteral("Delete"));
  EXPECT_EQ(charges->Table().RowCount(), 2);
  EXPECT_TRUE(FSeam.Questions.empty());
}

TEST_F(SubscriptionListTest, AFailingChargeListingStopsTheClickBeforeTheQuestion) {
  auto list = Open();
  Control<TDataGrid>(list.get(), "dbg")->ClickCell(1, QStringLiteral("Id"));
  // The lower grid has to be filled first. Otherwise the 0 rows at the end could not show that the
  // failed listing removed the old charges.
  ASSERT_EQ(Control<TDataGrid>(list.get(), "dbgPayment")->Table().RowCount(), 2);
  // The first subscription's charges are no longer served.
  FService.Reply("GET /v3/subscriptions/sub_000000000001/payments",
                 R"({"errors":[{"code":"not_found","description":"Assinatura não encontrada."}]})");
  Control<TDataGrid>(list.get(), "dbg")->ClickCell(0, QStringLiteral("Delete"));
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas ->  code: not_found, description: Assinatura não encontrada.");
  // The click ended with the error, so the question, and with it the DELETE, was never reached.
  EXPECT_TRUE(FSeam.Questions.empty());
  EXPECT_EQ(Control<TDataGrid>(list.get(), "dbgPayment")->Table().RowCount(), 0);
  EXPECT_TRUE(list->isVisible());
}

TEST_F(SubscriptionListTest, UpdateOpensAFetchedFormWithTheListsEnvironmentAndKey) {
  auto list = Open();
  Control<TDataGrid>(list.get(), "dbg")->ClickCell(1, QStringLiteral("Update"));
  const auto forms = Windows<TfrmAssinaturasUpdate>();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0]->Asaas.Ambiente(), TAmbiente::Producao);
  EXPECT_EQ(forms[0]->Asaas.ApiKey(), "key");
  // The record is there as soon as the form is open, so the fetch belongs to the opening.
  ASSERT_NE(forms[0]->Subscription(), nullptr);
  EXPECT_EQ(forms[0]->Subscription()->Id, "sub_000000000002");
  EXPECT_EQ(Std(Control<QLineEdit>(forms[0], "edtDescricaoAssinatura")->text()), "Plano anual");
  EXPECT_EQ(Std(forms[0]->windowTitle()),
            "Assinaturas - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");
  // Closed before the next click, so that the count of forms at the end speaks for that click
  // alone.
  forms[0]->close();

  // A subscription the service does not know: the error is shown, no form.
  Control<TDataGrid>(list.get(), "dbg")->ClickCell(0, QStringLiteral("Update"));
  // The charge listing of the first subscription succeeds, and only the fetch after it has no
  // reply. Hence one error, not two.
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_TRUE(FSeam.Errors[0].startsWith(QStringLiteral("Error API Asaas ->  code: not_found")))
      << Std(FSeam.Errors[0]);
  EXPECT_TRUE(Windows<TfrmAssinaturasUpdate>().empty());
}

TEST_F(SubscriptionListTest, NewOpensTheSubscriptionFormWithTheListsEnvironmentAndKey) {
  // The new form asks for the customers while it opens, so the reply has to be in place before the
  // click.
  FService.Reply("GET /v3/customers/?", R"({"data":[]})");
  auto list = Open();
  QTest::mouseClick(Control<QPushButton>(list.get(), "btnNovo"), Qt::LeftButton);
  const auto forms = Windows<TfrmAssinaturasCreate>();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0]->Asaas.Ambiente(), TAmbiente::Producao);
  EXPECT_EQ(forms[0]->Asaas.ApiKey(), "key");
  EXPECT_EQ(Std(forms[0]->windowTitle()),
            "Assinaturas - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");
  EXPECT_EQ(Targets().back(), "GET /v3/customers/?");
  forms[0]->close();
}

// End to end: subscriptions registered on the sandbox, seen and deleted
// through the list.
using SubscriptionListSandboxTest = SubscriptionSandboxTest;

TEST_F(SubscriptionListSandboxTest, ListsChargesAndDeletesAgainstTheSandbox) {
  const TCustomer customer = NewCustomer("Assinante da Silva", "24971563792");
  const TSubscription card = NewSubscription(customer, TBillingType::CREDIT_CARD, "Cartao", 99.9);
  const TSubscription boleto = NewSubscription(customer, TBillingType::BOLETO, "Boleto", 150);
  auto list = Open<TfrmAssinaturas>();
  // The text after << is evaluated only when the check fails, so front() is not called on an empty
  // list. The same holds for the later checks of this form.
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  TDataGrid* grid = Control<TDataGrid>(list.get(), "dbg");
  ASSERT_EQ(grid->Table().RowCount(), 2);
  // The order of the rows is not assumed. If the boleto is in row 0, the card is in 1 - 0 = 1, and
  // the other way round; the next check confirms that the other row is indeed the card.
  const int boletoRow = grid->Table().Text(0, QStringLiteral("Id")) == ToQ(boleto.Id) ? 0 : 1;
  const int cardRow = 1 - boletoRow;
  EXPECT_EQ(Std(grid->Table().Text(cardRow, QStringLiteral("Id"))), card.Id);
  EXPECT_EQ(Shown(grid, cardRow, "Value"), "R$ 99,90");
  EXPECT_EQ(Shown(grid, cardRow, "Status"), "ACTIVE");
  EXPECT_EQ(Shown(grid, boletoRow, "BillingType"), "BOLETO");

  // Built with the default locale's short format, the form in which the grid shows a date.
  const std::string today = Std(QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
  TDataGrid* charges = Control<TDataGrid>(list.get(), "dbgPayment");
  grid->ClickCell(cardRow, QStringLiteral("Description"));
  ASSERT_EQ(charges->Table().RowCount(), 1);
  // The sandbox confirms the card charge on the day of registration, while the boleto charge stays
  // pending and has no confirmation date. Clicking one after the other also shows that the lower
  // grid is replaced, not added to.
  EXPECT_EQ(Shown(charges, 0, "Status"), "CONFIRMED");
  EXPECT_EQ(Shown(charges, 0, "ConfirmedDate"), today);
  grid->ClickCell(boletoRow, QStringLiteral("Description"));
  ASSERT_EQ(charges->Table().RowCount(), 1);
  EXPECT_EQ(Shown(charges, 0, "Status"), "PENDING");
  EXPECT_EQ(Shown(charges, 0, "ConfirmedDate"), "");
  EXPECT_EQ(Shown(charges, 0, "Value"), "R$ 150,00");

  FSeam.Answers = {true};
  grid->ClickCell(boletoRow, QStringLiteral("Delete"));
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.front());
  EXPECT_EQ(Std(FSeam.Questions.back()),
            "Tem certeza que deseja remover esta assinatura? \rBoleto");
  // The search repeated after the delete leaves out the removed subscription.
  ASSERT_EQ(grid->Table().RowCount(), 1);
  EXPECT_EQ(Std(grid->Table().Text(0, QStringLiteral("Id"))), card.Id);
  // Deleting only marks the record: it can still be fetched by its id, with Deleted set.
  EXPECT_TRUE(FClient.GetSubscription(boleto.Id).Deleted);
}

}  // namespace
}  // namespace QD::Test
