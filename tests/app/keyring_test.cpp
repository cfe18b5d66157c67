// The key store against a real Secret Service: this process gets its own
// session bus and an unlocked gnome-keyring daemon, both in a scratch folder,
// so the operator's keyring is never touched.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <memory>

#include "KeyStore.h"
#include "ScreenKit.h"
#include "uFrmAsaas.h"

namespace QD::Test {
namespace {

// A service name of its own: even a stray bus could not mix it up.
const QString kService = QStringLiteral("asaas-desktop-test");

// Starts one private bus and one keyring daemon for the whole suite, shared by its tests. Stored
// entries therefore outlive a test, and each test that writes one must forget it before it ends,
// because others expect to find nothing. When the set-up can't finish, Skip holds the reason and
// every test is skipped.
class SecretService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Static state survives when the suite is repeated in one process, so an old reason must not
    // skip the new run.
    Skip.clear();
    Dir = std::make_unique<QTemporaryDir>();
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbus.isEmpty() || keyring.isEmpty()) {
      Skip = "dbus-daemon or gnome-keyring-daemon is not installed";
      return;
    }
    for (const char* sub : {"run", "data", "config", "home"}) QDir(Dir->path()).mkpath(sub);
    // The runtime folder must belong to its owner alone, mode 0700, as the XDG rules for it
    // require.
    QFile::setPermissions(Dir->filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Set before either daemon starts, since a child process inherits the environment as it is at
    // that moment.
    qputenv("XDG_RUNTIME_DIR", Dir->filePath("run").toLocal8Bit());
    qputenv("XDG_DATA_HOME", Dir->filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", Dir->filePath("config").toLocal8Bit());
    qputenv("HOME", Dir->filePath("home").toLocal8Bit());

    Bus = std::make_unique<QProcess>();
    // With --nofork the bus stays this process's own child, so it can be stopped later. The
    // address is printed on descriptor 1, standard output, which is read below.
    Bus->start(dbus, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
    QByteArray address;
    const QDeadlineTimer deadline(10000);
    // The address can arrive in pieces, and only the newline shows it is complete. The loop also
    // ends after ten seconds in all, or when a single wait of half a second brings no output.
    while (!address.contains('\n') && !deadline.hasExpired() && Bus->waitForReadyRead(500))
      address += Bus->readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty()) {
      Skip = "the session bus did not start: " + Bus->readAllStandardError().toStdString();
      return;
    }
    // Must come before the keyring daemon starts, which finds the private bus through this
    // variable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    Keyring = std::make_unique<QProcess>();
    // --foreground keeps the daemon as a child, and --unlock makes it read the keyring password
    // from standard input.
    Keyring->start(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                             QStringLiteral("--components=secrets")});
    if (!Keyring->waitForStarted(5000)) {
      Skip = "gnome-keyring-daemon did not start";
      return;
    }
    Keyring->write("scratch-keyring-password");
    // The daemon reads the password up to end of input, so the channel has to be closed for it to
    // go on.
    Keyring->closeWriteChannel();
    // Ready once it answers, with anything but "unavailable".
    TKeyStore store(kService, 2000);
    TKeyStoreResult r;
    const QDeadlineTimer ready(20000);
    // Asks at least once, then every 200 ms for up to 20 seconds. No entry called "probe" is
    // written, so "not found" is a good answer here: it means that the service is up.
    do {
      r = store.Read(QStringLiteral("probe"));
      if (r.Status != TKeyStoreStatus::Unavailable) break;
      QThread::msleep(200);
    } while (!ready.hasExpired());
    if (r.Status == TKeyStoreStatus::Unavailable)
      Skip = "gnome-keyring-daemon never answered on the private bus: " +
             Keyring->readAllStandardError().toStdString();
  }

  static void TearDownTestSuite() {
    // The keyring stops before the bus it is connected to. Either pointer is null if the set-up
    // ended early. A process that ignores the polite request for three seconds is killed.
    for (auto* p : {Keyring.get(), Bus.get()}) {
      if (p && p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) p->kill();
        p->waitForFinished(3000);
      }
    }
    Keyring.reset();
    Bus.reset();
    // The folder goes last, once both processes using it have been stopped.
    Dir.reset();
  }

  void SetUp() override {
    // A skip raised in SetUp keeps the test body from running.
    if (!Skip.empty()) GTEST_SKIP() << Skip;
  }

  static inline std::unique_ptr<QTemporaryDir> Dir;
  static inline std::unique_ptr<QProcess> Bus;
  static inline std::unique_ptr<QProcess> Keyring;
  static inline std::string Skip;
};

TEST_F(SecretService, StoresReadsReplacesAndForgetsOneEntryPerEnvironment) {
  const TKeyStore store(kService);
  const std::string production = "$aact_prod_000RoundTripKeyProducao";
  const std::string sandbox = "$aact_hmlg_000RoundTripKeySandbox";

  // Holds only while no earlier test has left a production entry behind.
  EXPECT_EQ(store.Read(KeyStoreNames::kProducao).Status, TKeyStoreStatus::NotFound);
  ASSERT_TRUE(store.Write(KeyStoreNames::kProducao, production).Ok());
  ASSERT_TRUE(store.Write(KeyStoreNames::kSandbox, sandbox).Ok());
  EXPECT_EQ(store.Read(KeyStoreNames::kProducao).Key, production);
  EXPECT_EQ(store.Read(KeyStoreNames::kSandbox).Key, sandbox);

  // Writing under a name already in use replaces the entry, so the read below gives the longer
  // key.
  ASSERT_TRUE(store.Write(KeyStoreNames::kSandbox, sandbox + "2").Ok());
  EXPECT_EQ(store.Read(KeyStoreNames::kSandbox).Key, sandbox + "2");

  ASSERT_TRUE(store.Forget(KeyStoreNames::kProducao).Ok());
  const TKeyStoreResult gone = store.Read(KeyStoreNames::kProducao);
  EXPECT_EQ(gone.Status, TKeyStoreStatus::NotFound);
  EXPECT_TRUE(gone.Key.empty());
  EXPECT_EQ(store.Read(KeyStoreNames::kSandbox).Key, sandbox + "2");  // the other stays
  EXPECT_TRUE(store.Forget(KeyStoreNames::kProducao).Ok());           // twice is fine
  // Leaves the shared keyring empty for the tests that follow.
  ASSERT_TRUE(store.Forget(KeyStoreNames::kSandbox).Ok());
}

TEST_F(SecretService, TheKeyIsInNoPlainFileOfTheScratchHome) {
  const TKeyStore store(kService);
  const std::string key = "$aact_hmlg_000KeyThatMustNotBeInAnyFile";
  ASSERT_TRUE(store.Write(KeyStoreNames::kSandbox, key).Ok());
  QStringList offending;
  // The scratch folder holds the daemon's home, data and configuration. Hidden entries must be
  // asked for, or dot files and dot folders would be passed over.
  QDirIterator it(Dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray::fromStdString(key)))
      offending << f.fileName();
  }
  EXPECT_TRUE(offending.isEmpty()) << offending.join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(store.Forget(KeyStoreNames::kSandbox).Ok());
}

// Records what the windows would have shown.
class TRecordingSeam : public TScreenSeam {
 public:
  QStringList Errors, Messages;
  void ShowError(QWidget*, const QString& m) override { Errors << m; }
  void ShowMessage(QWidget*, const QString& m) override { Messages << m; }
  // Any question a window asks is answered with no.
  bool Confirm(QWidget*, const QString&) override { return false; }
  void ShowModal(QWidget*) override {}
  void OpenUrl(const QString&) override {}
};

// Returns once the main window's last read of the keyring was answered.
void WaitForKeyring(TfrmAsaas& window) {
  // The spy is connected before the pending check, so an answer can't slip by between the two. If
  // nothing is pending, there is no signal to wait for.
  QSignalSpy answered(&window, &TfrmAsaas::StoredKeyRead);
  if (window.KeyringPending()) ASSERT_TRUE(answered.wait(60000));
}

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A file that can't be opened reads as empty.
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(SecretService, TheMainWindowKeepsTheKeyAcrossARestartInNoFileAndForgetsIt) {
  TRecordingSeam seam;
  TScopedSeam scoped(seam);
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("config.ini"));
  const QString user = dir.filePath(QStringLiteral("settings.ini"));
  const TKeyStore store(kService);
  // The keyring is read once the window shows.
  auto open = [&] {
    // Each call builds a new window on the same two settings files and the same store, which is
    // what a restart amounts to.
    auto window = std::make_unique<TfrmAsaas>(ini, nullptr, user, store);
    window->show();
    WaitForKeyring(*window);
    return window;
  };
  auto text = [](TfrmAsaas& w, const char* name) {
    return w.findChild<QLineEdit*>(QLatin1String(name))->text().toStdString();
  };
  auto click = [](TfrmAsaas& w, const char* name) {
    QTest::mouseClick(w.findChild<QPushButton*>(QLatin1String(name)), Qt::LeftButton);
  };
  const std::string key = "$aact_hmlg_000MainWindowRoundTrip";
  {
    auto main = open();
    EXPECT_EQ(text(*main, "edtApiKey"), "");
    main->findChild<QLineEdit*>(QStringLiteral("edtApiKey"))->setText(QString::fromStdString(key));
    // The window is destroyed right after this click, so the next one can get the key only from
    // what was stored.
    click(*main, "btnLembrarChave");
  }
  {
    auto main = open();  // a restart
    EXPECT_EQ(text(*main, "edtApiKey"), key);
    auto* ambiente = main->findChild<QComboBox*>(QStringLiteral("cmbAmbiente"));
    // Changing the environment starts another keyring read, so each change is followed by a wait
    // before the field is checked.
    ambiente->setCurrentIndex(0);  // production has no key stored
    WaitForKeyring(*main);
    EXPECT_EQ(text(*main, "edtApiKey"), "");
    ambiente->setCurrentIndex(1);
    WaitForKeyring(*main);
    EXPECT_EQ(text(*main, "edtApiKey"), key);
    QStringList holding;
    // Searches both the keyring's folder and the folder of the settings files while the key is
    // still stored, as after forgetting it there would be nothing to find.
    for (const QString& root : {Dir->path(), dir.path()}) {
      QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
      while (it.hasNext())
        if (const QString f = it.next(); ReadAll(f).contains(QByteArray::fromStdString(key)))
          holding << f;
    }
    EXPECT_TRUE(holding.isEmpty()) << holding.join(QLatin1Char(' ')).toStdString();
    click(*main, "btnEsquecerChave");
    EXPECT_EQ(text(*main, "edtApiKey"), "");
  }
  // A third window confirms that the key is gone for good, not just cleared from the field.
  EXPECT_EQ(text(*open(), "edtApiKey"), "");
  // Reads the store directly. The key was kept under the sandbox name although the first window
  // never had its environment changed, so that is where a window without settings starts.
  EXPECT_EQ(store.Read(KeyStoreNames::kSandbox).Status, TKeyStoreStatus::NotFound);
  EXPECT_TRUE(seam.Errors.isEmpty()) << seam.Errors.join(QLatin1Char(' ')).toStdString();
  EXPECT_TRUE(seam.Messages.isEmpty()) << seam.Messages.join(QLatin1Char(' ')).toStdString();
}

TEST_F(SecretService, AKeyInConfigIniMovesToTheKeyringOfItsEnvironmentAndLeavesTheFile) {
  TRecordingSeam seam;
  TScopedSeam scoped(seam);
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("config.ini"));
  {
    // The inner scope closes the file, so its text is on disk before the window reads it.
    QFile f(ini);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // CA_FILE is there to show that moving the key leaves the other settings alone.
    f.write("[LOCAL]\nAPI_KEY=$aact_prod_000MovedFromConfigIni\nCA_FILE=ca.pem\n");
  }
  const TKeyStore store(kService);
  TfrmAsaas main(ini, nullptr, dir.filePath(QStringLiteral("settings.ini")), store);
  main.show();
  EXPECT_TRUE(main.findChild<QWidget*>(QStringLiteral("pnlMoverChave"))->isVisible());
  QTest::mouseClick(main.findChild<QPushButton*>(QStringLiteral("btnMoverChave")), Qt::LeftButton);
  EXPECT_TRUE(seam.Errors.isEmpty()) << seam.Errors.join(QLatin1Char(' ')).toStdString();
  // Must stop the test on failure, because the next line indexes the first message.
  ASSERT_EQ(seam.Messages.size(), 1);
  EXPECT_TRUE(seam.Messages[0].contains(QStringLiteral("Produção")));
  // Compared byte by byte: the key's line is gone and the rest is unchanged.
  EXPECT_EQ(ReadAll(ini), QByteArray("[LOCAL]\nCA_FILE=ca.pem\n"));
  EXPECT_EQ(store.Read(KeyStoreNames::kProducao).Key, "$aact_prod_000MovedFromConfigIni");
  EXPECT_FALSE(main.findChild<QWidget*>(QStringLiteral("pnlMoverChave"))->isVisible());
  ASSERT_TRUE(store.Forget(KeyStoreNames::kProducao).Ok());
}

}  // namespace
}  // namespace QD::Test

int main(int argc, char** argv) {
  // Qt picks its platform plugin when QApplication is constructed, so this must come first. A
  // platform already chosen in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // The tests close their last window and open another. Without this, closing it would ask the
  // application to quit.
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
