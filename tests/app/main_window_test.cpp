// The main window: config.ini, the environment, the links, opening screens and
// the keyring read after showing.
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <fstream>
#include <memory>

#if defined(__SANITIZE_ADDRESS__)
// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__, Clang through __has_feature. The
// feature test sits in an #if of its own because a preprocessor without __has_feature could not
// parse it, even behind a defined() in the same condition.
#define QD_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QD_UNDER_ASAN 1
#endif
#endif
#ifndef QD_UNDER_ASAN
// Defined as 0 rather than left undefined, so the plain #if tests below work in both builds.
#define QD_UNDER_ASAN 0
#endif
#if QD_UNDER_ASAN
// AddressSanitizer's own count of the heap in use (its allocator interface).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include "AppTestSupport.h"
#include "uFrmAsaas.h"
#include "uFrmAssinaturas.h"
#include "uFrmAssinaturasCreate.h"
#include "uFrmClientes.h"
#include "uFrmClientesCreate.h"

namespace QD::Test {
namespace {

// Google Test builds a fresh fixture for each test, so a config.ini written by one test is never
// seen by another. Within one test the directory is shared by all calls of Open.
class MainWindowTest : public TAppTest {
 protected:
  // A main window whose config.ini holds `contents` (none when null).
  std::unique_ptr<TfrmAsaas> Open(const char* contents) {
    // The path goes to the window even when no file was written, so null contents exercise the
    // missing file, and a test may put something else at that path first.
    const QString path = FDir.filePath(QStringLiteral("config.ini"));
    if (contents) {
      // The file lives only in this block: its destructor flushes and closes it, so the contents
      // are on disk before the window is built. WriteOnly truncates, so a second Open in the same
      // test replaces the earlier contents.
      QFile file(path);
      EXPECT_TRUE(file.open(QIODevice::WriteOnly));
      file.write(contents);
    }
    return std::make_unique<TfrmAsaas>(path);
  }

  QTemporaryDir FDir;
};

TEST_F(MainWindowTest, StartsWithoutConfigInSandboxWithAnEmptyMaskedKey) {
  auto main = Open(nullptr);
  auto* key = Control<QLineEdit>(main.get(), "edtApiKey");
  // A missing config.ini is a normal start, not an error: the key is empty and the error list
  // stays empty too.
  EXPECT_EQ(Std(key->text()), "");
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
  EXPECT_EQ(Std(Control<QComboBox>(main.get(), "cmbAmbiente")->currentText()), "Sandbox");
  EXPECT_EQ(main->Ambiente(), TAmbiente::Sandbox);
  EXPECT_EQ(Std(Control<QLabel>(main.get(), "lblApiKeyAsaas")->text()),
            "Gerar API Key - Site Asaas - Sandbox");
  EXPECT_EQ(Std(Control<QLabel>(main.get(), "lblVersion")->text()), "Package Version: 1.0.1.115");
  EXPECT_TRUE(FSeam.Errors.empty());
  EXPECT_FALSE(Control<QComboBox>(main.get(), "cmbAmbiente")->isEditable());

  auto* reveal = Control<QAction>(main.get(), "actShowApiKey");
  // The action toggles: the first trigger shows the key in clear, the second masks it again.
  reveal->trigger();
  EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
  reveal->trigger();
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
}

TEST_F(MainWindowTest, LoadsTheKeyFromConfigIni) {
  // The value is all that follows the first '=' of its line, so the '=' and ':' characters inside
  // and at the end of the first key must survive. A section without API_KEY and an empty file both
  // give an empty key and no error.
  const struct {
    const char* Contents;
    const char* Key;
  } cases[] = {
      {"[LOCAL]\nAPI_KEY=$aact_hmlg_000Mzk=:=abc==\n", "$aact_hmlg_000Mzk=:=abc=="},
      {"[LOCAL]\nOTHER=1\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    // The window of one round is destroyed at the end of the loop body, before the next Open
    // rewrites the file.
    auto main = Open(c.Contents);
    EXPECT_EQ(Std(Control<QLineEdit>(main.get(), "edtApiKey")->text()), c.Key) << c.Contents;
  }
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(MainWindowTest, AnUnreadableConfigIsReportedAndTheWindowStillOpens) {
  // A directory at the file's path exists but cannot be opened as a file. Unlike removed read
  // permission, this also fails when the tests run as root.
  ASSERT_TRUE(QDir().mkdir(FDir.filePath(QStringLiteral("config.ini"))));
  auto main = Open(nullptr);
  // ASSERT rather than EXPECT, because the next check indexes the first error.
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_TRUE(FSeam.Errors[0].startsWith(QStringLiteral("LoadConfigIni Cannot open file ")))
      << Std(FSeam.Errors[0]);
  EXPECT_EQ(Std(Control<QLineEdit>(main.get(), "edtApiKey")->text()), "");
  EXPECT_EQ(Std(Control<QLabel>(main.get(), "lblVersion")->text()), "Package Version: 1.0.1.115");
}

TEST_F(MainWindowTest, EnvironmentChoosesTheLinkTextAndTheSettingsPage) {
  auto main = Open(nullptr);
  auto* combo = Control<QComboBox>(main.get(), "cmbAmbiente");
  auto* link = Control<TClickableLabel>(main.get(), "lblApiKeyAsaas");
  // The window starts in Sandbox, which is index 1. Choosing 0 first and 1 second therefore makes
  // both steps real changes of the combo box.
  const struct {
    int Index;
    const char* Label;
    const char* Url;
  } cases[] = {
      {0, "Gerar API Key - Site Asaas - Produção", "https://www.asaas.com/config/index"},
      {1, "Gerar API Key - Site Asaas - Sandbox", "https://sandbox.asaas.com/config/index"},
  };
  for (const auto& c : cases) {
    combo->setCurrentIndex(c.Index);
    EXPECT_EQ(Std(link->text()), c.Label);
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_FALSE(FSeam.Urls.empty());
    // Opened addresses pile up in the list, so the last one belongs to the click just made.
    EXPECT_EQ(Std(FSeam.Urls.back()), c.Url);
  }
}

TEST_F(MainWindowTest, PicturesAndStoreLabelOpenTheirPages) {
  auto main = Open(nullptr);
  auto* store = Control<TClickableLabel>(main.get(), "lblStore");
  const struct {
    const char* Control;
    // The store label is expected to open its own text as the address, so that value is read from
    // the widget instead of being written here a second time.
    QString Url;
  } cases[] = {
      {"imgPag", Links::kServiceSignUp},
      {"imgVarden", Links::kMakerHome},
      {"lblStore", store->text()},
  };
  for (const auto& c : cases) {
    QTest::mouseClick(Control<TClickableLabel>(main.get(), c.Control), Qt::LeftButton);
    ASSERT_FALSE(FSeam.Urls.empty());
    EXPECT_EQ(FSeam.Urls.back(), c.Url) << c.Control;
  }
  // Three clicks, three addresses: a picture that opened its page twice would pass the loop but
  // fail here.
  EXPECT_EQ(FSeam.Urls.size(), 3u);
  EXPECT_TRUE(main->windowTitle().endsWith(store->text()));
  // An image that failed to load gives a null pixmap, whose width is 0.
  EXPECT_TRUE(Control<QLabel>(main.get(), "imgPag")->pixmap().width() > 0);
  EXPECT_TRUE(Control<QLabel>(main.get(), "imgVarden")->pixmap().width() > 0);
}

TEST_F(MainWindowTest, EachClickOpensANewScreenWithTheEnvironmentAndKeyOfThatMoment) {
  TFakeService service;
  // One reply serves the searches of both environments, whose paths differ only in what comes
  // before "customers".
  service.Reply("GET /", R"({"data":[]})");
  SetEndpoints(service.Endpoints());
  auto main = Open(nullptr);
  main->show();
  auto* key = Control<QLineEdit>(main.get(), "edtApiKey");
  auto* combo = Control<QComboBox>(main.get(), "cmbAmbiente");
  auto* button = Control<QPushButton>(main.get(), "btnClientes");

  combo->setCurrentIndex(0);
  key->setText(QStringLiteral(" key one "));
  QTest::mouseClick(button, Qt::LeftButton);
  combo->setCurrentIndex(1);
  key->setText(QStringLiteral("key two"));
  QTest::mouseClick(button, Qt::LeftButton);

  const auto screens = Windows<TfrmClientes>();
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0]->Asaas.Ambiente(), TAmbiente::Producao);
  // The screen keeps the key exactly as typed, outer spaces included.
  EXPECT_EQ(screens[0]->Asaas.ApiKey(), " key one ");
  EXPECT_EQ(Std(screens[0]->windowTitle()),
            "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");
  EXPECT_EQ(screens[1]->Asaas.Ambiente(), TAmbiente::Sandbox);
  EXPECT_EQ(screens[1]->Asaas.ApiKey(), "key two");
  EXPECT_EQ(Std(screens[1]->windowTitle()),
            "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Sandbox] ");
  // Each searched once, in its own environment, with its own key.
  ASSERT_EQ(service.Requests().size(), 2u);
  // Both environments point at the same fake service, so the path tells which one was used: /v3/
  // for production, /api/v3/ for the sandbox.
  EXPECT_EQ(service.Requests()[0].Target, "/v3/customers/?email=&limit=100&offset=0");
  EXPECT_EQ(service.Requests()[0].Header("access_token"), "key one");  // recorded trimmed
  EXPECT_EQ(service.Requests()[1].Target, "/api/v3/customers/?email=&limit=100&offset=0");
  EXPECT_EQ(service.Requests()[1].Header("access_token"), "key two");
  // The same environment and key again: the open screen comes forward, no
  // second one is made and nothing is asked of the service.
  QTest::mouseClick(button, Qt::LeftButton);
  // This compares the pointers, not just the count, so closing one screen and making another in
  // its place would fail too.
  EXPECT_EQ(Windows<TfrmClientes>(), screens);
  EXPECT_EQ(service.Requests().size(), 2u);
  // Closing a screen deletes it, its component with it; the next click
  // makes a new one.
  QPointer<TfrmClientes> second = screens[1];
  second->close();
  // The deletion is a posted event, and no event loop runs here that would deliver it. Sending it
  // by hand makes the QPointer null before the next check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(second);
  QTest::mouseClick(button, Qt::LeftButton);
  ASSERT_EQ(Windows<TfrmClientes>().size(), 2u);
  // Two searches from the first two screens and one from the new screen; the repeated click added
  // none.
  EXPECT_EQ(service.Requests().size(), 3u);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(MainWindowTest, AnEmptyKeyReachesTheScreenWhichReportsItAndStillOpens) {
  auto main = Open(nullptr);
  main->show();
  QTest::mouseClick(Control<QPushButton>(main.get(), "btnClientes"), Qt::LeftButton);
  ASSERT_EQ(Windows<TfrmClientes>().size(), 1u);
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]), "Error API Asaas | ApiKey não informada!");
}

// Memory this process holds: its resident size; under AddressSanitizer the
// heap in use, since freed blocks wait in its quarantine and the resident
// size grows with what was freed, not with what is kept.
long long MemoryInUse() {
#if QD_UNDER_ASAN
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  std::ifstream statm("/proc/self/statm");
  long long pages = 0, resident = 0;
  // The first number is the total program size and is read only to reach the second, the resident
  // size. Both count pages: 2500 resident pages of 4096 bytes give 10,240,000 bytes.
  statm >> pages >> resident;
  return resident * sysconf(_SC_PAGESIZE);
#endif
}

TEST_F(MainWindowTest, OpeningAndClosingEveryScreenFiftyTimesLeavesNothingBehind) {
  TFakeService service;
  service.Reply("GET /", R"({"data":[]})");
  SetEndpoints(service.Endpoints());
  auto main = Open(nullptr);
  main->show();
  Control<QLineEdit>(main.get(), "edtApiKey")->setText(QStringLiteral("key"));
  // Each step opens one screen; the last one opened is closed after it.
  const std::vector<std::function<void()>> opens = {
      [&] { Control<QPushButton>(main.get(), "btnClientes")->click(); },
      [&] { Control<QPushButton>(Windows<TfrmClientes>().at(0), "btnNovo")->click(); },
      [&] { Control<QPushButton>(main.get(), "btnCobrancasPix")->click(); },
      [&] { Control<QPushButton>(main.get(), "btnCobrancasCartaoCredito")->click(); },
      [&] { Control<QPushButton>(main.get(), "btnCobrancasBoleto")->click(); },
      [&] { Control<QPushButton>(main.get(), "btnAssinaturas")->click(); },
      [&] { Control<QPushButton>(Windows<TfrmAssinaturas>().at(0), "btnNovo")->click(); },
  };
  // Every screen owns exactly one component, so screens count HTTP clients.
  // (dynamic_cast: the screens carry no meta-object of their own.)
  auto live = [&] {
    // The search runs through all descendants of the main window, so a form opened from another
    // screen is found as well. The list is built anew on each call and is stale once a screen
    // opens or closes.
    std::vector<TScreenForm*> found;
    for (QWidget* w : main->findChildren<QWidget*>())
      if (auto* s = dynamic_cast<TScreenForm*>(w)) found.push_back(s);
    return found;
  };
  auto screens = [&] { return live().size(); };
  auto round = [&] {
    // QPointer, because closing one screen may delete another; a pointer that has become null is
    // skipped in the closing loop.
    std::vector<QPointer<TScreenForm>> opened;
    // The order of the steps matters: each btnNovo step takes the list screen opened just before
    // it, and at(0) throws if that screen is not there.
    for (const auto& open : opens) {
      const auto before = live();
      open();
      for (TScreenForm* s : live())
        if (std::find(before.begin(), before.end(), s) == before.end()) opened.push_back(s);
    }
    // Seven steps must yield seven new screens. A click that opened nothing, or two at once, shows
    // up here.
    EXPECT_EQ(opened.size(), opens.size());
    // Closed in reverse, so a form goes before the list it was opened from.
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
      if (*it) (*it)->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };

  const qsizetype windowsAtStart = QApplication::topLevelWidgets().size();
  round();
  EXPECT_EQ(screens(), 0u);
  const qsizetype windows = QApplication::topLevelWidgets().size();
  // Measured after one full round, so what Qt and the screens load once on first use is not
  // counted as a leak.
  const long long memory = MemoryInUse();
  // Starts at 1 because the round above was the first of the fifty.
  for (int i = 1; i < 50; ++i) round();
  EXPECT_EQ(screens(), 0u);
  EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
  EXPECT_LE(windows, windowsAtStart + 1);  // at most a tooltip or menu Qt keeps
  // The 49 measured rounds open 343 screens, so the limit of 5,242,880 bytes allows about 15 KB
  // for each screen.
  EXPECT_LT(MemoryInUse() - memory, 5ll * 1024 * 1024);
}

// A keyring that answers only after 5 seconds.
class TSlowKeyStore : public TKeyStore {
 public:
  // Returns at once and answers from a timer. The timer is bound to the context object, so the
  // answer is dropped if that object is destroyed within the 5 seconds.
  void ReadLater(const QString&, QObject* context,
                 std::function<void(const TKeyStoreResult&)> done) const override {
    ++Reads;
    QTimer::singleShot(5000, context, [done] {
      done({TKeyStoreStatus::Ok, "$aact_hmlg_000KeyFromASlowKeyring", {}});
    });
  }
  // Mutable because ReadLater is const in the interface but has to count its calls.
  mutable int Reads = 0;
};

// Counts the paint events a window and its children receive.
class TPaintCounter : public QObject {
 public:
  // Qt sends paint events to each widget separately, so the filter goes on the children too.
  // Widgets created after this point are not counted.
  explicit TPaintCounter(QWidget* window) {
    window->installEventFilter(this);
    for (QWidget* w : window->findChildren<QWidget*>()) w->installEventFilter(this);
  }
  int Paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++Paints;
    // False passes the event on; true would swallow the paint and change what is being observed.
    return false;
  }
};

TEST_F(MainWindowTest, TheWindowPaintsWhileTheKeyringIsSlowAndTheKeyArrivesLater) {
  // Held by shared pointer so the test can still read the counter after handing the store to the
  // window.
  auto store = std::make_shared<TSlowKeyStore>();
  TfrmAsaas main(FDir.filePath(QStringLiteral("config.ini")), nullptr,
                 FDir.filePath(QStringLiteral("settings.ini")), store);
  auto* key = Control<QLineEdit>(&main, "edtApiKey");
  EXPECT_EQ(store->Reads, 0);  // nothing asked before the window shows
  // The counter and the spy are attached before show(), so nothing that showing sets off can be
  // missed.
  TPaintCounter paints(&main);
  QSignalSpy answered(&main, &TfrmAsaas::StoredKeyRead);
  main.show();
  EXPECT_EQ(store->Reads, 1);
  // Painted before the keyring answered: the wait is the keyring's own.
  while (paints.Paints == 0 && answered.isEmpty())
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // The loop above ends on a paint or on an answer; these two checks establish that the paint came
  // first.
  EXPECT_GT(paints.Paints, 0);
  EXPECT_TRUE(answered.isEmpty());
  EXPECT_TRUE(main.KeyringPending());
  EXPECT_EQ(Std(key->text()), "");
  EXPECT_EQ(Std(Control<QLabel>(&main, "lblChaveAviso")->text()),
            "Lendo a API Key do chaveiro do sistema…");

  // The box fills when the answer comes (bounded by a generous limit only).
  ASSERT_TRUE(answered.wait(60000));
  // By the time the signal is out, the pending state is over and the box is already filled.
  EXPECT_FALSE(main.KeyringPending());
  EXPECT_EQ(Std(key->text()), "$aact_hmlg_000KeyFromASlowKeyring");
  EXPECT_EQ(Std(Control<QLabel>(&main, "lblChaveAviso")->text()),
            "API Key lida do chaveiro do sistema.");
  EXPECT_TRUE(FSeam.Errors.empty());
}

}  // namespace
}  // namespace QD::Test
