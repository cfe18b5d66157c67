// The key store against a real Secret Service: this process gets its own
// session bus and an unlocked gnome-keyring daemon, both in a scratch folder,
// so the operator's keyring is never touched.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <memory>

#include "KeyStore.h"

namespace QD::Test {
namespace {

// A service name of its own: even a stray bus could not mix it up.
const QString kService = QStringLiteral("asaas-desktop-test");

class SecretService : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    Skip.clear();
    Dir = std::make_unique<QTemporaryDir>();
    const QString dbus = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    const QString keyring = QStandardPaths::findExecutable(QStringLiteral("gnome-keyring-daemon"));
    if (dbus.isEmpty() || keyring.isEmpty()) {
      Skip = "dbus-daemon or gnome-keyring-daemon is not installed";
      return;
    }
    for (const char* sub : {"run", "data", "config", "home"}) QDir(Dir->path()).mkpath(sub);
    QFile::setPermissions(Dir->filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", Dir->filePath("run").toLocal8Bit());
    qputenv("XDG_DATA_HOME", Dir->filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", Dir->filePath("config").toLocal8Bit());
    qputenv("HOME", Dir->filePath("home").toLocal8Bit());

    Bus = std::make_unique<QProcess>();
    Bus->start(dbus, {QStringLiteral("--session"), QStringLiteral("--nofork"),
                      QStringLiteral("--print-address=1")});
    QByteArray address;
    const QDeadlineTimer deadline(10000);
    while (!address.contains('\n') && !deadline.hasExpired() && Bus->waitForReadyRead(500))
      address += Bus->readAllStandardOutput();
    address = address.trimmed();
    if (address.isEmpty()) {
      Skip = "the session bus did not start: " + Bus->readAllStandardError().toStdString();
      return;
    }
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);

    Keyring = std::make_unique<QProcess>();
    Keyring->start(keyring, {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                             QStringLiteral("--components=secrets")});
    if (!Keyring->waitForStarted(5000)) {
      Skip = "gnome-keyring-daemon did not start";
      return;
    }
    Keyring->write("scratch-keyring-password");
    Keyring->closeWriteChannel();
    // Ready once it answers, with anything but "unavailable".
    TKeyStore store(kService, 2000);
    TKeyStoreResult r;
    const QDeadlineTimer ready(20000);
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
    for (auto* p : {Keyring.get(), Bus.get()}) {
      if (p && p->state() != QProcess::NotRunning) {
        p->terminate();
        if (!p->waitForFinished(3000)) p->kill();
        p->waitForFinished(3000);
      }
    }
    Keyring.reset();
    Bus.reset();
    Dir.reset();
  }

  void SetUp() override {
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

  EXPECT_EQ(store.Read(KeyStoreNames::kProducao).Status, TKeyStoreStatus::NotFound);
  ASSERT_TRUE(store.Write(KeyStoreNames::kProducao, production).Ok());
  ASSERT_TRUE(store.Write(KeyStoreNames::kSandbox, sandbox).Ok());
  EXPECT_EQ(store.Read(KeyStoreNames::kProducao).Key, production);
  EXPECT_EQ(store.Read(KeyStoreNames::kSandbox).Key, sandbox);

  ASSERT_TRUE(store.Write(KeyStoreNames::kSandbox, sandbox + "2").Ok());
  EXPECT_EQ(store.Read(KeyStoreNames::kSandbox).Key, sandbox + "2");

  ASSERT_TRUE(store.Forget(KeyStoreNames::kProducao).Ok());
  const TKeyStoreResult gone = store.Read(KeyStoreNames::kProducao);
  EXPECT_EQ(gone.Status, TKeyStoreStatus::NotFound);
  EXPECT_TRUE(gone.Key.empty());
  EXPECT_EQ(store.Read(KeyStoreNames::kSandbox).Key, sandbox + "2");  // the other stays
  EXPECT_TRUE(store.Forget(KeyStoreNames::kProducao).Ok());           // twice is fine
  ASSERT_TRUE(store.Forget(KeyStoreNames::kSandbox).Ok());
}

TEST_F(SecretService, TheKeyIsInNoPlainFileOfTheScratchHome) {
  const TKeyStore store(kService);
  const std::string key = "$aact_hmlg_000KeyThatMustNotBeInAnyFile";
  ASSERT_TRUE(store.Write(KeyStoreNames::kSandbox, key).Ok());
  QStringList offending;
  QDirIterator it(Dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    QFile f(it.next());
    if (f.open(QIODevice::ReadOnly) && f.readAll().contains(QByteArray::fromStdString(key)))
      offending << f.fileName();
  }
  EXPECT_TRUE(offending.isEmpty()) << offending.join(QLatin1Char(' ')).toStdString();
  ASSERT_TRUE(store.Forget(KeyStoreNames::kSandbox).Ok());
}

}  // namespace
}  // namespace QD::Test

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
