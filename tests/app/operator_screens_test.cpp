// What the screens guarantee an operator beyond their controls: every grid
// column in view at any window size, long texts that never widen a window,
// Qt's own texts in Portuguese, money typed as Brazilians type it, errors
// that say what to do, and the keyboard.
#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <functional>

#include "AssinaturasTestSupport.h"
#include "DataGrid.h"
#include "uFrmAssinaturas.h"
#include "uFrmAssinaturasCreate.h"
#include "uFrmClientes.h"
#include "uFrmClientesCreate.h"
#include "uFrmClientesNotification.h"
#include "uFrmCobrancasBoleto.h"
#include "uFrmCobrancasCartao.h"
#include "uFrmCobrancasPix.h"

namespace QD::Test {
namespace {

// Handling one layout or resize event can post further ones, so a single pass may leave the
// geometry half done. It makes three passes and does not wait for events that arrive later.
void Settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Adds words in turn until the length is reached, then cuts to exactly that many characters:
// LongText(20) builds "Mensalidade referente " and returns "Mensalidade referent". The words are
// plain ASCII, so bytes and characters agree, and the spaces give a label places to wrap. A length
// of 0 gives an empty text.
std::string LongText(int length) {
  std::string text;
  const char* words[] = {"Mensalidade ", "referente ", "ao ", "contrato ", "de ", "suporte "};
  for (int i = 0; static_cast<int>(text.size()) < length; ++i) text += words[i % 6];
  return text.substr(0, static_cast<size_t>(length));
}

// ------------------------------------------------------------ the grids --

struct TGridCase {
  // Becomes the last part of the generated test name, so it must be unique and use only letters,
  // digits and underscores.
  const char* Name;
  // Makes a new screen that the caller owns; the test puts it into a unique_ptr at once.
  std::function<TScreenForm*()> Make;
  QSize Size;        // the window's specified client area
  const char* Grid;  // object name of the grid
};

// The subscriptions screen stands here twice because it has two grids, each checked in a test of
// its own. Sizes are width by height.
const TGridCase kGrids[] = {
    {"Clientes", [] { return new TfrmClientes; }, {1157, 574}, "dbg"},
    {"Assinaturas", [] { return new TfrmAssinaturas; }, {1168, 632}, "dbg"},
    {"AssinaturasCobrancas", [] { return new TfrmAssinaturas; }, {1168, 632}, "dbgPayment"},
    {"Boleto", [] { return new TfrmCobrancasBoleto; }, {863, 605}, "dbgMaster"},
    {"Cartao", [] { return new TfrmCobrancasCartao; }, {805, 654}, "dbgMaster"},
    {"Pix", [] { return new TfrmCobrancasPix; }, {805, 654}, "dbgMaster"},
};

// Serves both kinds of test: TEST_P runs once for each entry of kGrids, while the TEST_F tests
// further down only use the fake service and must not call GetParam().
class GridLayoutTest : public TAppTest, public ::testing::WithParamInterface<TGridCase> {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
    // Searches come back empty, so the rows in a grid are the ones the test appends.
    FService.Reply("GET /", R"({"data":[]})");
  }
  TFakeService FService;
};

// Every column ends inside the viewport and no horizontal scroll bar shows.
void ExpectAllColumnsInView(TDataGrid* grid) {
  const int last = grid->model()->columnCount() - 1;
  // The right edge of the last column is its left position in the viewport plus its width. If that
  // lies inside, the columns before it do too.
  EXPECT_LE(grid->columnViewportPosition(last) + grid->columnWidth(last),
            grid->viewport()->width());
  EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
  int total = 0;
  for (int c = 0; c <= last; ++c) {
    // Table columns and model columns share the same index, so the definition belongs to the width
    // measured here.
    const TColumnDef& def = grid->Table().Columns()[static_cast<size_t>(c)];
    if (def.Kind == TColumnKind::Action) {
      // Room for the image, and the title is not cut.
      EXPECT_GE(grid->columnWidth(c), TDataGrid::kActionColumnWidth) << def.Name;
      // The title is measured in the header's own font, so the check holds whatever font the
      // machine provides.
      EXPECT_GE(grid->columnWidth(c),
                grid->horizontalHeader()->fontMetrics().horizontalAdvance(def.Name))
          << def.Name;
    } else
      EXPECT_GT(grid->columnWidth(c), 20) << def.Name;
    // The sum is compared for equality afterwards: a smaller total would mean a gap on the right,
    // a larger one a column out of view.
    total += grid->columnWidth(c);
  }
  // The data columns share all the room there is.
  EXPECT_EQ(total, grid->viewport()->width());
}

TEST_P(GridLayoutTest, EveryColumnIsInViewAtTheSpecifiedSizeAndLarger) {
  const TGridCase& c = GetParam();
  // The factory returns a bare pointer, so ownership is taken right here.
  std::unique_ptr<TScreenForm> screen(c.Make());
  screen->SetAmbiente(TAmbiente::Sandbox);
  screen->SetAPIKey(QStringLiteral("key"));
  ShowScreen(screen.get());
  auto* grid = Control<TDataGrid>(screen.get(), c.Grid);
  ASSERT_NE(grid, nullptr);
  // Some screens keep the grid on a tab page. A page that is not current is hidden and not laid
  // out, so it is brought forward before measuring; screens without tabs skip this.
  if (auto* pages = screen->findChild<QTabWidget*>(QStringLiteral("pgcMaster")))
    pages->setCurrentWidget(Control<QWidget>(screen.get(), "tabConsultarLista"));
  // Enough rows for a vertical scroll bar, which narrows the viewport.
  for (int i = 0; i < 40; ++i) grid->Table().AppendRow({{"Id", QStringLiteral("id_%1").arg(i)}});
  Settle();
  // The size is checked after the rows are in, so neither rows nor scroll bar may have stretched
  // the window.
  EXPECT_EQ(screen->size(), c.Size);
  ExpectAllColumnsInView(grid);

  // Taken before resizing, to show later that the extra width really reached the columns.
  const int firstWidth = grid->columnWidth(0);
  // QSize rounds each side: 1157 by 574 becomes 1736 by 861.
  screen->resize(c.Size * 1.5);
  Settle();
  ExpectAllColumnsInView(grid);
  EXPECT_GT(grid->columnWidth(0), firstWidth);
}

// The lambda replaces the default numeric suffix, so a failure is reported under a name such as
// Clientes or Pix instead of an index.
INSTANTIATE_TEST_SUITE_P(Screens, GridLayoutTest, ::testing::ValuesIn(kGrids),
                         [](const auto& info) { return std::string(info.param.Name); });

// The order here gives the model's column index: the test below uses 0 for Id and 1 for
// Description.
const TColumnDef kColumns[] = {
    {"Id", TColumnKind::Text, 20, 1},
    {"Description", TColumnKind::Text, 300, 3},
    {"Delete", TColumnKind::Action, 8, 8, true, 0},
};

TEST(DataGrid, ACutCellShowsItsWholeTextInItsTooltipAndAFittingOneNone) {
  // The grid stands alone, without a screen or a service around it.
  TDataGrid grid(kColumns);
  grid.resize(300, 200);
  grid.show();
  const QString whole = QString::fromStdString(LongText(120));
  grid.Table().AppendRow({{"Id", QStringLiteral("a")}, {"Description", whole}});
  Settle();
  // At 300 pixels the 120 characters do not fit, so the whole text is returned. The one-letter Id
  // beside it fits and yields an empty string.
  EXPECT_EQ(grid.CutText(grid.model()->index(0, 1)), whole);
  EXPECT_EQ(grid.CutText(grid.model()->index(0, 0)), QString());
  grid.resize(3000, 200);
  Settle();
  // The same cell at a width of 3000 pixels: whether a text is cut is judged by the current column
  // width, not remembered from before.
  EXPECT_EQ(grid.CutText(grid.model()->index(0, 1)), QString());
}

// The customer list refilled by a search and by the search after a delete.
class GridRefillTest : public TAppTest {
 protected:
  // The 80 customers are registered before a test opens the screen, because opening it already
  // searches. With -1 as `gone` nobody is left out.
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
    List(0, 80, -1);
  }
  // Customers first..last-1 without `gone`.
  void List(int first, int last, int gone) {
    // Made as an array explicitly: a default json value is null and would be written as null
    // instead of [] if no customer were added.
    nlohmann::json data = nlohmann::json::array();
    for (int i = first; i < last; ++i)
      if (i != gone) data.push_back({{"id", Id(i)}, {"name", "Cliente " + std::to_string(i)}});
    FService.Reply("GET /v3/customers/?", nlohmann::json{{"data", data}}.dump());
  }
  // Adding 1000 keeps the ids equally long, so Id(31), "cus_1031", is not the beginning of another
  // customer's id.
  static std::string Id(int i) { return "cus_" + std::to_string(1000 + i); }

  TFakeService FService;
};

TEST_F(GridRefillTest, ASearchOrADeleteKeepsTheScrollPositionAndTheRowStillThere) {
  TfrmClientes list;
  list.SetAmbiente(TAmbiente::Producao);
  list.SetAPIKey(QStringLiteral("key"));
  ShowScreen(&list);
  auto* grid = Control<TDataGrid>(&list, "dbg");
  // The scroll bar has no useful range until the rows are laid out, so this has to come before
  // setValue.
  Settle();
  grid->verticalScrollBar()->setValue(20);
  grid->ClickCell(30, QStringLiteral("Name"));
  // Read after the click, since making row 30 current may itself scroll the grid. This value, not
  // the 20 set above, is what has to be kept.
  const int scrolled = grid->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);

  QTest::mouseClick(Control<QPushButton>(&list, "btnPesquisar"), Qt::LeftButton);
  // One search from opening the screen and one from the button.
  ASSERT_EQ(FService.Requests("GET /v3/customers/?").size(), 2u);
  // Nobody is missing from the list yet, so row 30 holds Id(30), "cus_1030".
  EXPECT_EQ(Std(grid->CurrentText(QStringLiteral("Id"))), Id(30));
  EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);

  // Row 31 is deleted: the list comes back without it, the view stays put.
  FService.Reply("DELETE /v3/customers/", R"({"deleted":true})");
  // The answer to the confirmation question is queued before the click that raises it.
  FSeam.Answers = {true};
  // Also registered before the click: the delete is followed at once by a new search, which must
  // already get the shorter list.
  List(0, 80, 31);
  grid->ClickCell(31, QStringLiteral("Delete"));
  // Errors[0] is evaluated only when the check fails, and then at least one error exists.
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  ASSERT_EQ(FService.Requests("DELETE /v3/customers/" + Id(31)).size(), 1u);
  // 80 customers less one leave 79 rows, so the last row has index 78.
  EXPECT_EQ(grid->Table().RowCount(), 79);
  EXPECT_EQ(grid->verticalScrollBar()->value(), scrolled);
  // The deleted row was current: the screen's own choice (its last row) is
  // made current, without scrolling to it.
  EXPECT_EQ(grid->CurrentRow(), 78);

  // A row clicked after a refill is simply current.
  grid->ClickCell(5, QStringLiteral("Name"));
  // Customer 31 was removed further down, so row 5 still holds Id(5).
  EXPECT_EQ(Std(grid->CurrentText(QStringLiteral("Id"))), Id(5));
}

// ------------------------------------------------------------ long texts --

TEST_F(GridLayoutTest, ALongDescriptionWrapsInsideTheLookupTabAndKeepsTheWindowWidth) {
  const std::string description = LongText(300);
  FService.Reply("GET /api/v3/payments/pay_1", nlohmann::json{{"id", "pay_1"},
                                                              {"status", "RECEIVED"},
                                                              {"value", 10},
                                                              {"description", description},
                                                              {"externalReference", LongText(120)}}
                                                   .dump());
  // Declared after the fixture's fake service exists, and destroyed at the end of the test while
  // that service is still alive.
  TfrmCobrancasBoleto screen;
  screen.SetAmbiente(TAmbiente::Sandbox);
  screen.SetAPIKey(QStringLiteral("key"));
  ShowScreen(&screen);
  auto* pages = Control<QTabWidget>(&screen, "pgcMaster");
  // The lookup fields sit on this tab; it is made current so that they are laid out and can be
  // clicked.
  pages->setCurrentWidget(Control<QWidget>(&screen, "tabConsultaUnica"));
  Control<QLineEdit>(&screen, "edtId")->setText(QStringLiteral("pay_1"));
  QTest::mouseClick(Control<QPushButton>(&screen, "btnPesquisaCobranca"), Qt::LeftButton);
  Settle();
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  auto* label = Control<TWrapLabel>(&screen, "lblUnDescription");
  // The label keeps the full text even though it cannot show all of it; shortening is a matter of
  // display only.
  EXPECT_EQ(Std(label->text()), description);
  EXPECT_TRUE(label->IsCut());  // its tooltip shows it whole
  EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
  // The same 863 pixels that kGrids gives for this screen.
  EXPECT_EQ(screen.width(), 863);
  QWidget* search = Control<QPushButton>(&screen, "btnPesquisaCobranca");
  // The right edge of the button is translated into window coordinates. The window could keep its
  // width while a long text pushes its neighbours past the border, and this is where that would
  // show.
  EXPECT_LE(search->mapTo(&screen, QPoint(search->width(), 0)).x(), screen.width());
  QWidget* status = Control<QGroupBox>(&screen, "grpStatus");
  EXPECT_LE(status->mapTo(&screen, QPoint(status->width(), 0)).x(), screen.width());
}

TEST_F(GridLayoutTest, ALongCustomerNameIsElidedInTheNotificationCaption) {
  const std::string name = LongText(300);
  FService.Reply("GET /api/v3/customers/cus_1",
                 nlohmann::json{{"id", "cus_1"}, {"name", name}, {"email", "a@b.com"}}.dump());
  TfrmClientesNotification screen;
  screen.SetAmbiente(TAmbiente::Sandbox);
  screen.SetAPIKey(QStringLiteral("key"));
  screen.SetIdClient(QStringLiteral("cus_1"));
  ShowScreen(&screen);
  Settle();
  EXPECT_EQ(screen.width(), 702);
  auto* caption = Control<TCaptionBox>(&screen, "grpInfo");
  // title() still returns the full text, while ShownTitle() below is the shortened form, ending in
  // the ellipsis character U+2026.
  EXPECT_EQ(Std(caption->title()), "Atualizar Notificações - " + name + "[a@b.com]");
  EXPECT_TRUE(caption->ShownTitle().endsWith(QChar(0x2026)));
  EXPECT_LE(caption->width(), screen.width());
  // A caption that demanded its full width would make the scrolled contents wider than the window
  // and bring up this bar.
  EXPECT_FALSE(screen.findChild<QScrollArea*>()->horizontalScrollBar()->isVisible());
}

// ------------------------------------------------------------ Portuguese --

TEST(QtTranslations, StandardButtonsAndTheEditMenuSpeakPortuguese) {
  // Installed before the box and the edit field are made, so that their texts are looked up in
  // Portuguese from the start.
  const auto translator = InstallQtTranslations();
  ASSERT_NE(translator, nullptr) << "qtbase_pt_BR.qm is not installed";
  const auto box = NewQuestionBox(nullptr, QStringLiteral("Tem certeza? \r"));
  auto text = [&](QMessageBox::StandardButton b) {
    // Removes the marker of the keyboard shortcut, so "&Sim" compares as "Sim".
    return Std(box->button(b)->text().remove(QLatin1Char('&')));
  };
  EXPECT_EQ(text(QMessageBox::Yes), "Sim");
  EXPECT_EQ(text(QMessageBox::No), "Não");
  QLineEdit edit;
  // Qt hands the menu over to the caller, so the unique_ptr has to delete it.
  std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
  QStringList items;
  // Menu texts may carry their shortcut behind a tab: "&Copiar\tCtrl+C" is reduced to "Copiar".
  for (QAction* a : menu->actions())
    items << a->text().remove(QLatin1Char('&')).section('\t', 0, 0);
  EXPECT_TRUE(items.contains(QStringLiteral("Copiar"))) << Std(items.join(u'|'));
}

class ErrorDisplayTest : public TAppTest {};

TEST_F(ErrorDisplayTest, AFailedConnectionIsExplainedInPortugueseWithTheDetailBelow) {
  TfrmClientes screen;
  screen.SetAmbiente(TAmbiente::Sandbox);
  // The same text appears in the last case below, where it must come out as ***.
  screen.SetAPIKey(QStringLiteral("$aact_secret_key"));
  screen.Asaas.SetApiRoot(TAmbiente::Sandbox, "https://127.0.0.1:9/api/v3/");
  using K = TAsaasFailure;
  using T = TQDCloudFailure;
  // The wording depends on the pair of kinds. "Send failure: Broken pipe" appears twice: with the
  // Broken kind it is explained and the original text follows as technical detail, with Other it
  // is shown as it is.
  const struct {
    std::string Message;
    K Kind;
    T Transport;
    std::string Shown;
  } cases[] = {
      {"Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server",
       K::Transport, T::Connect,
       "Não foi possível conectar a 127.0.0.1:9. Verifique a conexão e tente novamente.\r"
       "Detalhe técnico: Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to "
       "server"},
      {"Send failure: Broken pipe", K::Transport, T::Broken,
       "A conexão com 127.0.0.1:9 foi interrompida. Verifique a conexão e tente novamente.\r"
       "Detalhe técnico: Send failure: Broken pipe"},
      // Only the kinds tell failures apart: one of no particular kind keeps
      // the library's text, whatever it says.
      {"Send failure: Broken pipe", K::Transport, T::Other, "Send failure: Broken pipe"},
      {"Could not resolve host: api.example", K::Transport, T::Resolve,
       "Não foi possível conectar a 127.0.0.1:9: o endereço não foi encontrado. Verifique a "
       "conexão e tente novamente.\rDetalhe técnico: Could not resolve host: api.example"},
      {"Operation timed out after 60000 milliseconds with 0 bytes received", K::Transport,
       T::Timeout,
       "Não foi possível conectar a 127.0.0.1:9: o serviço não respondeu a tempo. Verifique a "
       "conexão e tente novamente.\rDetalhe técnico: Operation timed out after 60000 "
       "milliseconds with 0 bytes received"},
      // The service's own words and other messages stay as they are, whatever they say.
      {"Error API Asaas ->  code: invalid_action, description: Timeout do SSL.", K::Service,
       T::Other, "Error API Asaas ->  code: invalid_action, description: Timeout do SSL."},
      {"Operation timed out", K::Other, T::Other, "Operation timed out"},
      {"Error API Asaas | ApiKey não informada!", K::Usage, T::Other,
       "Error API Asaas | ApiKey não informada!"},
      // The key never shows, whatever carries it.
      {"Error API Asaas | chave $aact_secret_key recusada", K::Service, T::Other,
       "Error API Asaas | chave *** recusada"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    // No request is made: the exception is built here and passed on directly, together with the
    // screen whose address and key the text depends on.
    const QString shown = ErrorDisplayText(
        &screen, std::make_exception_ptr(EAsaasException(c.Message, c.Kind, c.Transport)));
    EXPECT_EQ(Std(shown), c.Shown);
  }
}

TEST_F(ErrorDisplayTest, AScreenThatCannotReachTheServiceSaysSo) {
  // A port nobody listens on.
  SetEndpoints({"https://127.0.0.1:9/v3/", "https://127.0.0.1:9/api/v3/", ""});
  TfrmClientes screen;
  screen.SetAmbiente(TAmbiente::Sandbox);
  screen.SetAPIKey(QStringLiteral("key"));
  ShowScreen(&screen);
  // Showing the screen starts its first search, so the failure is reported without any click, and
  // only once.
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  // Only the beginning is compared, because the technical detail comes from the library and can
  // hold changing values such as the elapsed milliseconds.
  EXPECT_TRUE(FSeam.Errors[0].startsWith(QStringLiteral(
      "Não foi possível conectar a 127.0.0.1:9. Verifique a conexão e tente novamente.\r"
      "Detalhe técnico: ")))
      << Std(FSeam.Errors[0]);
}

// ------------------------------------------------ money and the keyboard --

const char* const kCustomers = R"({"data":[{"id":"cus_1"}]})";
// The details behind cus_1, the only entry of the sandbox customer list above.
const char* const kCustomer =
    R"({"id":"cus_1","name":"Ana","cpfCnpj":"24971563792","email":"ana@example.com",
        "postalCode":"01310-100","addressNumber":"12","phone":"1133334444"})";

class FormKeysTest : public TAppTest {
 protected:
  // Replies under /api/v3/ serve screens opened in the sandbox, those under /v3/ the ones opened
  // in production. The form tests use the sandbox, the list screens of customers and subscriptions
  // use production.
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
    FService.Reply("GET /api/v3/customers/?", kCustomers);
    FService.Reply("GET /api/v3/customers/cus_1", kCustomer);
    FService.Reply("POST /api/v3/subscriptions/", R"({"id":"sub_1"})");
    FService.Reply("POST /api/v3/customers/", R"({"id":"cus_2"})");
    FService.Reply("GET /api/v3/payments/?", R"({"data":[]})");
    FService.Reply("GET /v3/customers/?", R"({"data":[]})");
    FService.Reply("GET /v3/subscriptions/?", R"({"data":[]})");
  }
  template <class T>
  std::unique_ptr<T> Open(TAmbiente ambiente = TAmbiente::Sandbox) {
    // Environment and key are set before showing, because a screen may contact the service as it
    // opens.
    auto screen = std::make_unique<T>();
    screen->SetAmbiente(ambiente);
    screen->SetAPIKey(QStringLiteral("key"));
    ShowScreen(screen.get());
    return screen;
  }
  // Counts sandbox requests only. A form opened in production would post under /v3/ and go
  // unnoticed here.
  size_t Posts(const char* resource) {
    return FService.Requests(std::string("POST /api/v3/") + resource).size();
  }
  TFakeService FService;
};

TEST_F(FormKeysTest, MoneyTypedTheBrazilianWayReachesTheWireAsANumber) {
  auto form = Open<TfrmAssinaturasCreate>();
  // In the Brazilian form the dot groups thousands and the comma marks the decimals, so "1.234,56"
  // is 1234.56; a leading "R$ " is accepted. The negative number is only a marker for input that
  // must be refused.
  const struct {
    const char* Typed;
    double Sent;  // < 0: nothing is sent
  } cases[] = {{"1.234,56", 1234.56}, {"R$ 150,00", 150.0}, {"12a", -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Typed);
    FSeam.Errors.clear();
    // The same form is used for all cases and earlier posts stay recorded, so a refused value is
    // recognised by an unchanged count.
    const size_t before = Posts("subscriptions/");
    Control<QLineEdit>(form.get(), "edtValor")->setText(QString::fromUtf8(c.Typed));
    QTest::mouseClick(Control<QPushButton>(form.get(), "btnAssinar"), Qt::LeftButton);
    if (c.Sent < 0) {
      EXPECT_EQ(Posts("subscriptions/"), before);
      ASSERT_EQ(FSeam.Errors.size(), 1u);
      EXPECT_EQ(Std(FSeam.Errors[0]),
                "'12a' não é um valor válido para Valor.\rDigite o valor em reais, por exemplo "
                "1.234,56 ou R$ 150,00.");
    } else {
      ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
      const auto body =
          nlohmann::json::parse(FService.Requests("POST /api/v3/subscriptions/").back().Body);
      // Compared as a number: a value sent as the string "1234.56" would not be equal.
      EXPECT_EQ(body["value"], c.Sent);
    }
  }
}

TEST_F(FormKeysTest, EnterInTheValueBoxSearches) {
  auto customers = Open<TfrmClientes>(TAmbiente::Producao);
  auto subscriptions = Open<TfrmAssinaturas>(TAmbiente::Producao);
  auto boleto = Open<TfrmCobrancasBoleto>();
  const struct {
    QWidget* Screen;
    std::string Request;
  } cases[] = {{customers.get(), "GET /v3/customers/?"},
               {subscriptions.get(), "GET /v3/subscriptions/?"},
               {boleto.get(), "GET /api/v3/payments/?"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Request);
    // Opening the screen may already have searched, so the count is taken just before the key
    // press and must then grow by exactly one.
    const size_t before = FService.Requests(c.Request).size();
    QTest::keyClick(Control<QLineEdit>(c.Screen, "edtvalue"), Qt::Key_Return);
    EXPECT_EQ(FService.Requests(c.Request).size(), before + 1);
  }
  EXPECT_TRUE(FSeam.Errors.empty());
}

// The bold customer name under the customer combo wraps: a long name never
// widens the card screen or the subscription form.
TEST_F(FormKeysTest, ALongCustomerNameKeepsTheFormsWidth) {
  // One word of 300 letters without a space. A label that breaks lines only at spaces could not
  // wrap it and would ask for the full width.
  const std::string name = std::string(300, 'N');
  // Replaces the customer from SetUp and must come before the forms open, since they load the
  // customer while opening.
  FService.Reply("GET /api/v3/customers/cus_1",
                 nlohmann::json{{"id", "cus_1"}, {"name", name}, {"cpfCnpj", "24971563792"}}.dump());
  auto subscription = Open<TfrmAssinaturasCreate>();
  auto card = Open<TfrmCobrancasCartao>();
  const struct {
    QWidget* Screen;
    int Width;
  } cases[] = {{subscription.get(), 874}, {card.get(), 805}};  // their given widths
  for (const auto& c : cases) {
    SCOPED_TRACE(Std(c.Screen->objectName()));
    auto* label = Control<QLabel>(c.Screen, "lblCliente");
    // The text itself is complete; only its layout is limited.
    EXPECT_EQ(Std(label->text()), name);
    // Lets the layout react to the long name first; measuring earlier could see the width from
    // before.
    Settle();
    EXPECT_EQ(c.Screen->width(), c.Width);
    EXPECT_LE(label->mapTo(c.Screen, QPoint(label->width(), 0)).x(), c.Screen->width());
  }
}

TEST_F(FormKeysTest, EnterInAFormsLastFieldSubmitsNothing) {
  auto subscription = Open<TfrmAssinaturasCreate>();
  auto card = Open<TfrmCobrancasCartao>();
  auto customer = Open<TfrmClientesCreate>();
  const struct {
    QWidget* Screen;
    const char* Last;
  } cases[] = {{subscription.get(), "edtInfoTelefone"},
               {card.get(), "edtInfoTelefone"},
               {customer.get(), "edtBairro"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Last);
    auto* edit = Control<QLineEdit>(c.Screen, c.Last);
    // Gives the field the focus, as it has when an operator reaches the end of the form.
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_Return);
    // Qt treats the main Return key and the keypad's Enter as two different keys, so both are
    // tried.
    QTest::keyClick(edit, Qt::Key_Enter);
  }
  // No form may have posted, whichever of the three resources it writes to. The checks stand after
  // the loop because the counters cover all the forms together.
  EXPECT_EQ(Posts("subscriptions/"), 0u);
  EXPECT_EQ(Posts("payments/"), 0u);
  EXPECT_EQ(Posts("customers/"), 0u);
  EXPECT_TRUE(FSeam.Messages.empty());
}

TEST_F(FormKeysTest, EscClosesAModalFormWithoutSavingAndLeavesOtherScreensOpen) {
  // Not made through Open, which shows the screen straight away: the modality has to be set before
  // the window is shown.
  auto form = std::make_unique<TfrmClientesCreate>();
  form->SetAmbiente(TAmbiente::Sandbox);
  form->SetAPIKey(QStringLiteral("key"));
  form->setWindowModality(Qt::ApplicationModal);
  ShowScreen(form.get());
  QTest::keyClick(Control<QLineEdit>(form.get(), "edtName"), Qt::Key_Escape);
  EXPECT_FALSE(form->isVisible());
  // Escape discards the form: it disappears and nothing was posted.
  EXPECT_EQ(Posts("customers/"), 0u);

  // Opened without modality, so the same key in its search box must leave it open.
  auto list = Open<TfrmClientes>(TAmbiente::Producao);
  QTest::keyClick(Control<QLineEdit>(list.get(), "edtvalue"), Qt::Key_Escape);
  EXPECT_TRUE(list->isVisible());
}

// ----------------------------------------------- defaults, end to end --

using FormDefaultsSandboxTest = SubscriptionSandboxTest;

TEST_F(FormDefaultsSandboxTest, TheSubscriptionFormSubmittedUnchangedCreatesTheSubscription) {
  // Created before the form opens, so there is a customer to offer. The test never selects one,
  // and the last checks then show that the form took this one by itself.
  const TCustomer customer = NewCustomer("Cliente Padrao", "24971563792");
  auto form = Open<TfrmAssinaturasCreate>();
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  // The preselected expiry year is next year: in 2030 the box shows 2031 and lists 2030 to 2045.
  EXPECT_EQ(Control<QComboBox>(form.get(), "cmbAno")->currentText().toInt(),
            QDate::currentDate().year() + 1);
  // The expiry years run from the current one to 15 years ahead.
  auto* years = Control<QComboBox>(form.get(), "cmbAno");
  EXPECT_EQ(years->itemText(0).toInt(), QDate::currentDate().year());
  EXPECT_EQ(years->itemText(years->count() - 1).toInt(), QDate::currentDate().year() + 15);
  Press(form.get(), "btnAssinar");
  ASSERT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors[0]);
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  const QString prefix = QStringLiteral("Assinatura efetuada com sucesso!\r\rId: ");
  // Must hold before the id is cut out, because what follows this prefix is taken as the id.
  ASSERT_TRUE(FSeam.Messages[0].startsWith(prefix)) << Std(FSeam.Messages[0]);
  // The subscription is read back from the service by the id in the message, so the check covers
  // what was stored and not just what the form reported.
  const TSubscription stored = FClient.GetSubscription(Std(FSeam.Messages[0].mid(prefix.size())));
  EXPECT_EQ(stored.Customer, customer.Id);
  // Credit card is what the form submits when the billing type is left untouched.
  EXPECT_EQ(stored.BillingType, TBillingType::CREDIT_CARD);
}

}  // namespace
}  // namespace QD::Test
