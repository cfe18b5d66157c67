// The customer list and the customer form against the scripted service.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "DataGrid.h"
#include "PagingBar.h"
#include "uFrmClientes.h"
#include "uFrmClientesCreate.h"
#include "uFrmClientesNotification.h"

namespace QD::Test {
namespace {

// The second name is longer than its grid column, which gives the first test a value that must be
// cut.
const char* const kTwoCustomers = R"({"object":"list","hasMore":false,"totalCount":2,"limit":100,
  "offset":0,"data":[
  {"object":"customer","id":"cus_000000000001","dateCreated":"2024-03-05","name":"Ana Souza",
   "email":"ana@example.com","cpfCnpj":"24971563792","personType":"FISICA","deleted":false},
  {"object":"customer","id":"cus_000000000002","dateCreated":"2024-03-06","name":"Bruno Lima Comércio de Materiais de Construção Ltda",
   "email":"bruno@example.com","cpfCnpj":"11222333000181","personType":"JURIDICA","deleted":false}]})";

// The same customer with a shorter name than in the list, so the notification test can tell
// whether the name came from the row or from a fetch of the single record.
const char* const kOneCustomer = R"({"object":"customer","id":"cus_000000000002",
  "dateCreated":"2024-03-06","name":"Bruno Lima","email":"bruno@example.com"})";

// Showing the list already sends a search, so the reply to it must be scripted before Open. That
// first search is also why request counts in these tests start at 1.
class CustomerListTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
  }

  // A list opened in production with a key, as the main window opens it.
  std::unique_ptr<TfrmClientes> Open() {
    auto list = std::make_unique<TfrmClientes>();
    // Production paths begin with /v3 and sandbox paths with /api/v3, so the replies scripted for
    // this list leave out /api. Environment and key must be in place before showing, which
    // searches at once.
    list->SetAmbiente(TAmbiente::Producao);
    list->SetAPIKey(QStringLiteral("key"));
    ShowScreen(list.get());
    return list;
  }

  TDataGrid* Grid(QWidget* list) { return Control<TDataGrid>(list, "dbg"); }
  QString Status(QWidget* list) {
    return list->findChild<TStatusBar*>(QStringLiteral("StatusBar"))->PanelText();
  }

  TFakeService FService;
};

TEST_F(CustomerListTest, ShowingSearchesByEmptyEmailAndFillsTheGrid) {
  FService.Reply("GET /v3/customers/?", kTwoCustomers);
  auto list = Open();
  const auto requests = FService.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // With nothing typed, the filter goes out as an empty email and the first page of 100 is asked
  // for.
  EXPECT_EQ(requests[0].Target, "/v3/customers/?email=&limit=100&offset=0");
  EXPECT_EQ(Std(list->windowTitle()),
            "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");

  TTableModel& table = Grid(list.get())->Table();
  ASSERT_EQ(table.RowCount(), 2);
  EXPECT_EQ(Std(table.Text(0, QStringLiteral("Id"))), "cus_000000000001");
  EXPECT_EQ(Std(table.Text(0, QStringLiteral("DateCreated"))), "05/03/2024");
  EXPECT_EQ(Std(table.Text(0, QStringLiteral("PersonType"))), "FISICA");
  // Name is a 40-character column.
  EXPECT_EQ(Std(table.Text(1, QStringLiteral("Name"))), "Bruno Lima Comércio de Materiais de Cons");
  EXPECT_EQ(Std(Status(list.get())), "[2] Registro(s) retornado da consulta");
  EXPECT_EQ(Grid(list.get())->CurrentRow(), 1);  // the last row appended
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(CustomerListTest, ASearchThatFindsNothingShowsZero) {
  FService.Reply("GET /v3/customers/?", R"({"data":[]})");
  auto list = Open();
  EXPECT_EQ(Grid(list.get())->Table().RowCount(), 0);
  EXPECT_EQ(Std(Status(list.get())), "[0] Registro(s) retornado da consulta");
  // Clicking where a row would be does nothing.
  Grid(list.get())->ClickCell(0, QStringLiteral("Delete"));
  EXPECT_TRUE(FSeam.Questions.empty());
}

TEST_F(CustomerListTest, TheTypedValueCannotChangeTheQuery) {
  FService.Reply("GET /v3/customers/?", R"({"data":[]})");
  auto list = Open();
  Control<QComboBox>(list.get(), "cmbParameter")->setCurrentText(QStringLiteral("name"));
  // Typed raw, this text would add a second limit to the query. It must arrive as one value: &
  // becomes %26, = becomes %3D, the space %20, and á its two UTF-8 bytes, %C3%A1.
  Control<QLineEdit>(list.get(), "edtvalue")->setText(QStringLiteral("Ana&limit=1 Sá"));
  QTest::mouseClick(Control<QPushButton>(list.get(), "btnPesquisar"), Qt::LeftButton);
  // One search from showing the list and one from the button.
  ASSERT_EQ(FService.Requests().size(), 2u);
  EXPECT_EQ(FService.Requests()[1].Target,
            "/v3/customers/?name=Ana%26limit%3D1%20S%C3%A1&limit=100&offset=0");
}

TEST_F(CustomerListTest, DeleteAsksWithTheNameAndSendsOnlyOnYes) {
  FService.Reply("GET /v3/customers/?", kTwoCustomers);
  // Matches a delete of whichever customer is asked for, so the check on the target below is what
  // proves the right one was sent.
  FService.Reply("DELETE /v3/customers/", R"({"deleted":true,"id":"cus_000000000001"})");
  auto list = Open();
  TDataGrid* grid = Grid(list.get());

  // Scripts the reply to the next question, here a refusal. The question is still recorded, but no
  // request may follow it.
  FSeam.Answers = {false};
  grid->ClickCell(0, QStringLiteral("Delete"));
  ASSERT_EQ(FSeam.Questions.size(), 1u);
  EXPECT_EQ(Std(FSeam.Questions[0]), "Tem certeza que deseja remover este cliente? \rAna Souza");
  EXPECT_EQ(FService.Requests().size(), 1u);  // only the first search

  FSeam.Answers = {true};
  grid->ClickCell(0, QStringLiteral("Delete"));
  const auto requests = FService.Requests();
  // The first search, the delete, and then a new search with the same filter that refreshes the
  // list.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Method, "DELETE");
  EXPECT_EQ(requests[1].Target, "/v3/customers/cus_000000000001");
  EXPECT_EQ(requests[2].Target, "/v3/customers/?email=&limit=100&offset=0");
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(CustomerListTest, KeysOnARowChangeNothingAndDeleteActsOnTheRowsRecord) {
  // An Id longer than its 20-character column: the cell shows it cut.
  FService.Reply("GET /v3/customers/?", R"({"data":[
    {"object":"customer","id":"cus_0000000000000000000001","name":"Ana Souza"},
    {"object":"customer","id":"cus_000000000002","name":"Bruno Lima"}]})");
  // The reply covers any identifier, so a delete sent with the cut one would succeed too. The
  // target check at the end tells them apart.
  FService.Reply("DELETE /v3/customers/", R"({"deleted":true})");
  auto list = Open();
  TDataGrid* grid = Grid(list.get());
  ASSERT_EQ(grid->Table().RowCount(), 2);
  // Keys go to the widget with focus and act on the current cell, so both are set for the key
  // presses to be a real trial.
  grid->setFocus();
  grid->setCurrentIndex(grid->Table().index(0, 0));
  // A stray key, an edit key, a paste of another Id and Enter.
  QTest::keyClicks(grid, QStringLiteral("cus_000000000002"));
  for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Delete, Qt::Key_Return}) QTest::keyClick(grid, key);
  EXPECT_TRUE(grid->findChildren<QLineEdit*>().isEmpty());  // no cell editor opened
  // The cell still shows the first 20 characters of its own identifier, so neither the typed text
  // nor the cut reached the record.
  EXPECT_EQ(Std(grid->Table().Text(0, QStringLiteral("Id"))), "cus_0000000000000000");
  EXPECT_EQ(Std(grid->Table().Text(0, QStringLiteral("Name"))), "Ana Souza");
  // Still just the first search: the Delete key sends nothing, as removal goes through the Delete
  // column and its question.
  EXPECT_EQ(FService.Requests().size(), 1u);

  FSeam.Answers = {true};
  grid->ClickCell(0, QStringLiteral("Delete"));
  ASSERT_EQ(FSeam.Questions.size(), 1u);
  EXPECT_EQ(Std(FSeam.Questions[0]), "Tem certeza que deseja remover este cliente? \rAna Souza");
  const auto deletes = FService.Requests("DELETE ");
  ASSERT_EQ(deletes.size(), 1u);
  // The full identifier is sent although the cell shows it cut, so the delete takes it from the
  // record behind the row and not from the cell text.
  EXPECT_EQ(deletes[0].Target, "/v3/customers/cus_0000000000000000000001");
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(CustomerListTest, AFailingDeleteIsShownAndTheListIsNotSearchedAgain) {
  FService.Reply("GET /v3/customers/?", kTwoCustomers);
  FService.Reply("DELETE /v3/customers/",
                 R"({"errors":[{"code":"invalid_action","description":"Não é possível."}]})");
  auto list = Open();
  FSeam.Answers = {true};
  Grid(list.get())->ClickCell(1, QStringLiteral("Delete"));
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas ->  code: invalid_action, description: Não é possível.");
  // The first search and the refused delete. A third request would mean the list was searched
  // again after the failure.
  EXPECT_EQ(FService.Requests().size(), 2u);
  EXPECT_TRUE(list->isVisible());
  // The rows stay as they were, because the service removed nothing.
  EXPECT_EQ(Grid(list.get())->Table().RowCount(), 2);
}

TEST_F(CustomerListTest, AFailingSearchEmptiesTheGridAndSaysItFailedWithNoStaleCount) {
  FService.Reply("GET /v3/customers/?", kTwoCustomers);
  auto list = Open();
  // Replaces the good reply after the list is already filled, so the next search has old rows and
  // an old count to clear.
  FService.Reply("GET /v3/customers/?",
                 R"({"errors":[{"code":"invalid_filter","description":"Filtro inválido."}]})");
  QTest::mouseClick(Control<QPushButton>(list.get(), "btnPesquisar"), Qt::LeftButton);
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas ->  code: invalid_filter, description: Filtro inválido.");
  // Rows of the earlier search must not stay under a filter that failed, where they could be taken
  // for its result.
  EXPECT_EQ(Grid(list.get())->Table().RowCount(), 0);
  // The wording differs from a search that finds nothing, which shows [0], so the user can tell a
  // failure from an empty result.
  EXPECT_EQ(Std(Status(list.get())), "A consulta falhou: nenhum registro exibido");
  auto* paging = Control<TPagingBar>(list.get(), "PagingBar");
  // With no result there is no page to continue from, so the bar shows no text and both ways of
  // loading more are disabled.
  EXPECT_EQ(Std(paging->Text()), "");
  EXPECT_FALSE(paging->btnProxima->isEnabled());
  EXPECT_FALSE(paging->btnCarregarTodos->isEnabled());
  EXPECT_TRUE(list->isVisible());
}

TEST_F(CustomerListTest, NotificationOpensTheSettingsOfThatRowInTheListEnvironment) {
  FService.Reply("GET /v3/customers/?", kTwoCustomers);
  FService.Reply("GET /v3/customers/cus_000000000002", kOneCustomer);
  // This path begins with the path of the reply above, so the more specific one has to win for the
  // settings to get a list and not a customer.
  FService.Reply("GET /v3/customers/cus_000000000002/notifications", R"({"data":[]})");
  auto list = Open();
  Grid(list.get())->ClickCell(1, QStringLiteral("Name"));  // a data column: nothing
  EXPECT_EQ(FService.Requests().size(), 1u);
  EXPECT_TRUE(Windows<TfrmClientesNotification>().empty());

  Grid(list.get())->ClickCell(1, QStringLiteral("Notification"));
  const auto screens = Windows<TfrmClientesNotification>();
  ASSERT_EQ(screens.size(), 1u);
  // The new window takes environment and key from the list it was opened from.
  EXPECT_EQ(screens[0]->Asaas.Ambiente(), TAmbiente::Producao);
  EXPECT_EQ(screens[0]->Asaas.ApiKey(), "key");
  EXPECT_EQ(Std(screens[0]->windowTitle()),
            "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");
  // The short name is the one in kOneCustomer, while the row holds the long company name. The
  // title is therefore built from the record fetched again, not from the grid.
  EXPECT_EQ(Std(Control<QGroupBox>(screens[0], "grpInfo")->title()),
            "Atualizar Notificações - Bruno Lima[bruno@example.com]");
  const auto requests = FService.Requests();
  // In order: the list's search, the single customer, and that customer's notifications.
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[1].Target, "/v3/customers/cus_000000000002");
  EXPECT_EQ(requests[2].Target, "/v3/customers/cus_000000000002/notifications");
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(CustomerListTest, NewOpensTheFormWithTheListEnvironmentAndKey) {
  FService.Reply("GET /v3/customers/?", R"({"data":[]})");
  auto list = Open();
  QTest::mouseClick(Control<QPushButton>(list.get(), "btnNovo"), Qt::LeftButton);
  const auto forms = Windows<TfrmClientesCreate>();
  ASSERT_EQ(forms.size(), 1u);
  EXPECT_EQ(forms[0]->Asaas.Ambiente(), TAmbiente::Producao);
  EXPECT_EQ(forms[0]->Asaas.ApiKey(), "key");
  EXPECT_EQ(Std(forms[0]->windowTitle()),
            "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");
  EXPECT_EQ(FService.Requests().size(), 1u);  // the form sends nothing until asked
}

// Reuses the service and setup of the list fixture without running its tests again, since TEST_F
// ties each test to the fixture it names. The form opens in the sandbox, so its paths begin with
// /api/v3.
class CustomerFormTest : public CustomerListTest {
 protected:
  std::unique_ptr<TfrmClientesCreate> OpenForm() {
    auto form = std::make_unique<TfrmClientesCreate>();
    form->SetAmbiente(TAmbiente::Sandbox);
    form->SetAPIKey(QStringLiteral("key"));
    ShowScreen(form.get());
    return form;
  }
  // Returns the JSON of the i-th customer sent, counted from 0. If fewer were sent, the test fails
  // here and an empty JSON value is returned instead of reading past the end.
  nlohmann::json SentBody(size_t i) {
    const auto posts = FService.Requests("POST /api/v3/customers/");
    EXPECT_GT(posts.size(), i);
    return posts.size() > i ? nlohmann::json::parse(posts[i].Body) : nlohmann::json();
  }
};

TEST_F(CustomerFormTest, SendsTheBoxesAsTypedWithTheMobileNumberAsPhone) {
  FService.Reply("POST /api/v3/customers/", R"({"object":"customer","id":"cus_000000000777"})");
  auto form = OpenForm();
  // The spaces at both ends are deliberate: the address must arrive with them, untrimmed.
  Control<QLineEdit>(form.get(), "edtRua")->setText(QStringLiteral(" Rua das Flores "));
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAdicionar"), Qt::LeftButton);
  // The form stays open after the first send, so one form gives two bodies. They differ in the
  // notification box and the emptied email.
  Control<QCheckBox>(form.get(), "chkNotifications")->setChecked(true);
  Control<QLineEdit>(form.get(), "edtEmail")->clear();
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAdicionar"), Qt::LeftButton);

  const nlohmann::json first = SentBody(0);
  EXPECT_EQ(first["name"], "Fulano da Silva");
  EXPECT_EQ(first["phone"], Std(Control<QLineEdit>(form.get(), "edtCelular")->text()));
  // Passes both when the field is missing and when it is empty, as either means the number went
  // out as phone alone.
  EXPECT_EQ(first.value("mobilePhone", ""), "");
  EXPECT_EQ(first["address"], " Rua das Flores ");
  EXPECT_EQ(first["addressNumber"], "S/N");
  EXPECT_EQ(first["notificationDisabled"], false);
  const nlohmann::json second = SentBody(1);
  EXPECT_EQ(second["notificationDisabled"], true);
  // An emptied box is still sent, as an empty string, and is not left out of the body.
  EXPECT_EQ(second["email"], "");

  ASSERT_EQ(FSeam.Messages.size(), 2u);
  EXPECT_EQ(Std(FSeam.Messages[0]), "Cliente cadastrado com sucesso!\r\rId: cus_000000000777");
  // The form stays as it was.
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(Std(Control<QLineEdit>(form.get(), "edtName")->text()), "Fulano da Silva");
}

TEST_F(CustomerFormTest, NoIdentifierNoMessageAndARefusalIsShown) {
  // An empty body gives neither an identifier nor an error list, so the form must stay silent: no
  // success message and no error.
  FService.Reply("POST /api/v3/customers/", "");
  auto form = OpenForm();
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAdicionar"), Qt::LeftButton);
  EXPECT_TRUE(FSeam.Messages.empty());
  EXPECT_TRUE(FSeam.Errors.empty());

  FService.Reply("POST /api/v3/customers/",
                 R"({"errors":[{"code":"invalid_cpfCnpj","description":"CPF inválido."}]})");
  QTest::mouseClick(Control<QPushButton>(form.get(), "btnAdicionar"), Qt::LeftButton);
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  // The form separates the parts of its error text with bars, where the list uses an arrow and a
  // comma, so the two expected texts are not interchangeable.
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas | code: invalid_cpfCnpj | description: CPF inválido.");
  // The refusal must not be followed by a success message, and the form stays open with its boxes
  // for another try.
  EXPECT_TRUE(FSeam.Messages.empty());
  EXPECT_TRUE(form->isVisible());
}

}  // namespace
}  // namespace QD::Test
