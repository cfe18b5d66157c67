// Requests off the interface thread: the window keeps painting while the
// service is slow, input cannot start a second request, and "Cancelar" ends
// the request as a failure with nothing half-written.
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <optional>
#include <thread>

#include "AppTestSupport.h"
#include "DataGrid.h"
#include "PagingBar.h"
#include "RequestRunner.h"
#include "uFrmClientes.h"

namespace QD::Test {
namespace {

const char* const kTwoCustomers = R"({"object":"list","hasMore":false,"totalCount":2,"limit":100,
  "offset":0,"data":[
  {"object":"customer","id":"cus_000000000001","name":"Ana Souza"},
  {"object":"customer","id":"cus_000000000002","name":"Bruno Lima"}]})";

// A service that answers the customer list at once, only once the test lets
// it, or never, as told.
class RequestTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    FServer.SetHandler([this](const TRecordedRequest&) {
      TCannedReply reply;
      if (FNeverAnswer) {
        reply.Behaviour = TBehaviour::NeverAnswer;
        return reply;
      }
      // Held until released; the generous limit only keeps a broken test
      // from hanging.
      for (int waited = 0; FHold && !FRelease && waited < 60000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      reply.Headers = {{"Content-Type", "application/json"}};
      reply.Body = kTwoCustomers;
      return reply;
    });
    SetEndpoints({FServer.Url("/v3/"), FServer.Url("/api/v3/"), FServer.CaFile()});
  }

  std::unique_ptr<TfrmClientes> Open() {
    auto list = std::make_unique<TfrmClientes>();
    list->SetAmbiente(TAmbiente::Producao);
    list->SetAPIKey(QStringLiteral("key"));
    ShowScreen(list.get());
    return list;
  }

  TScriptedServer FServer;
  std::atomic<bool> FHold{false};
  std::atomic<bool> FRelease{false};
  std::atomic<bool> FNeverAnswer{false};
};

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  explicit TPaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    return false;
  }
};

TEST_F(RequestTest, WhileTheServiceStallsTheWindowPaintsAndASecondClickSendsNothing) {
  auto list = Open();
  ASSERT_EQ(FServer.Requests().size(), 1u);
  auto* grid = Control<TDataGrid>(list.get(), "dbg");
  auto* search = Control<QPushButton>(list.get(), "btnPesquisar");

  // The service answers only once the interface thread has done all of the
  // below while the request waits: a held thread would never get there.
  FHold = true;
  TPaintCounter paints(grid->viewport());
  int paintsBefore = -1;
  int paintsWhileWaiting = -1;
  bool refusedNested = false;
  QString dialogText;
  QTimer step;
  QObject::connect(&step, &QTimer::timeout, [&] {
    QWidget* dialog = WaitDialog();
    if (paintsBefore < 0) {
      if (!dialog || !dialog->isVisible()) return;
      dialogText = dialog->findChild<QLabel*>(QStringLiteral("lblAguarde"))->text();
      // The operator clicks again, types and asks for a repaint.
      QTest::mouseClick(search, Qt::LeftButton);
      QTest::keyClicks(Control<QLineEdit>(list.get(), "edtvalue"), QStringLiteral("x"));
      // A request started by code while one waits is refused, not run.
      try {
        RunRequest({}, [](TRequestProgress&) {});
      } catch (const std::runtime_error&) {
        refusedNested = true;
      }
      paintsBefore = paints.Paints;
      grid->viewport()->update();
      return;
    }
    if (paints.Paints == paintsBefore) return;
    paintsWhileWaiting = paints.Paints;
    FRelease = true;
    step.stop();
  });
  step.start(20);
  QTest::mouseClick(search, Qt::LeftButton);

  EXPECT_GT(paintsWhileWaiting, paintsBefore);
  EXPECT_TRUE(refusedNested);
  EXPECT_EQ(Std(dialogText), "Aguarde… consultando clientes");
  EXPECT_EQ(FServer.Requests().size(), 2u);  // the second click sent nothing
  EXPECT_EQ(Std(Control<QLineEdit>(list.get(), "edtvalue")->text()), "");
  EXPECT_EQ(grid->Table().RowCount(), 2);
  EXPECT_EQ(WaitDialog(), nullptr);
  EXPECT_FALSE(RequestRunning());
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(RequestTest, CancelarEndsTheRequestAsAFailureAndTheNextOneWorks) {
  auto list = Open();
  auto* grid = Control<TDataGrid>(list.get(), "dbg");
  ASSERT_EQ(grid->Table().RowCount(), 2);

  FNeverAnswer = true;
  QTimer poll;
  bool clicked = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = WaitDialog();
    if (clicked || !dialog || !dialog->isVisible()) return;
    clicked = true;
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancelar")),
                      Qt::LeftButton);
  });
  poll.start(20);
  QTest::mouseClick(Control<QPushButton>(list.get(), "btnPesquisar"), Qt::LeftButton);
  poll.stop();

  EXPECT_TRUE(clicked);
  // Ended by the cancel, not by the transport's own time limit.
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]), "Operação cancelada");
  EXPECT_EQ(grid->Table().RowCount(), 0);
  EXPECT_EQ(Std(list->findChild<TStatusBar*>(QStringLiteral("StatusBar"))->PanelText()),
            "Consulta cancelada: nenhum registro exibido");

  FNeverAnswer = false;
  QTest::mouseClick(Control<QPushButton>(list.get(), "btnPesquisar"), Qt::LeftButton);
  EXPECT_EQ(grid->Table().RowCount(), 2);
  EXPECT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(Control<TPagingBar>(list.get(), "PagingBar")->Text()), "Registros 1–2 de 2");
}

// "Cancelar" is passed on once and stays for the whole run: a request the
// worker starts after it (the next page) ends before it is sent, and the
// client serves the next run.
TEST_F(RequestTest, OneCancelReachesARequestThatStartsAfterIt) {
  TQDAsaas asaas;
  asaas.SetCaFile(FServer.CaFile());
  asaas.SetApiRoot(TAmbiente::Producao, FServer.Url("/v3/"));
  asaas.SetApiKey("key");
  int cancels = 0;
  TRequestOptions options;
  options.Watch = [&asaas](std::stop_token stop) { asaas.SetStopToken(std::move(stop)); };
  options.Cancel = [&cancels] { ++cancels; };

  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    QWidget* dialog = WaitDialog();
    if (!dialog || !dialog->isVisible()) return;
    poll.stop();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("btnCancelar")),
                      Qt::LeftButton);
  });
  poll.start(20);
  std::optional<TAsaasFailure> failure;
  bool stoppedBeforeSending = false;
  try {
    RunRequest(options, [&](TRequestProgress& progress) {
      // Between two requests until the operator cancels (bounded: the test
      // fails rather than hangs).
      for (int i = 0; i < 6000 && !progress.Cancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      stoppedBeforeSending = progress.Cancelled();
      const auto sent = FServer.Requests().size();
      try {
        asaas.GetListCustomers("");
      } catch (...) {
        stoppedBeforeSending = stoppedBeforeSending && FServer.Requests().size() == sent;
        // Still running well after the cancel: nothing sends it again.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        throw;
      }
    });
  } catch (const EAsaasException& e) {
    failure = e.Failure();
  }
  poll.stop();
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, TAsaasFailure::Cancelled);
  EXPECT_TRUE(stoppedBeforeSending);
  EXPECT_EQ(cancels, 1);

  std::vector<TCustomer> customers;
  RunRequest(options, [&](TRequestProgress&) { customers = asaas.GetListCustomers(""); });
  EXPECT_EQ(customers.size(), 2u);
}

}  // namespace
}  // namespace QD::Test
