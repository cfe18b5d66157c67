// Settings: which file wins for each key, what is written and where, the
// checks of the settings dialog, and the main window without a keyring.
#include "Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "AppTestSupport.h"
#include "SettingsDialog.h"
#include "uFrmAsaas.h"

namespace QD::Test {
namespace {

// These tests place a config.ini and a user settings file in a scratch folder, load them directly
// or through the dialog and the main window, and then check both the values in effect and the
// bytes left on disk. IniPath and UserPath name the two files, and a test that writes neither
// starts from the defaults. Errors, messages and modal windows are read back from FSeam, so the
// order of clicks matters to the counts checked. Reloading with LoadSettings is how the tests see
// what a save really stored.
class SettingsTest : public TAppTest {
 protected:
  // Creates the parent folders first, because QFile does not. The file is closed when this
  // returns, so the contents can be read back at once.
  QString Write(const QString& name, const QByteArray& contents) {
    const QString path = FDir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
    return path;
  }
  // A file that is missing or cannot be opened reads as empty, the same as an empty file; tests
  // that care about the difference check QFile::exists.
  QByteArray Read(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  // Paths of the files under the scratch folder that hold `secret`.
  QStringList FilesHolding(const QByteArray& secret, const QString& root) {
    QStringList found;
    // Without QDir::Hidden the search would skip dot files and could miss a copy of the secret.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      const QString path = it.next();
      if (Read(path).contains(secret)) found << path;
    }
    return found;
  }
  // The two files sit in different folders, so a relative CA path shows which file it was resolved
  // against.
  QString IniPath() const { return FDir.filePath(QStringLiteral("bin/config.ini")); }
  QString UserPath() const {
    return FDir.filePath(QStringLiteral("user/asaas-desktop/settings.ini"));
  }

  // Each test gets its own fixture object and so its own folder, which is deleted with it; no
  // settings carry over between tests.
  QTemporaryDir FDir;
};

TEST_F(SettingsTest, ConfigIniBesideTheProgramWinsKeyByKeyThenTheUserFileThenTheDefaults) {
  const struct {
    const char* Name;
    const char* Beside;  // null: no file
    const char* User;
    const char* SandboxRoot;
    TAmbiente Ambiente;
    int ConnectSeconds;
    const char* SandboxCaFile;  // relative to the scratch folder
    // Taken from config.ini alone: the same key in the user file loads as empty.
    const char* ApiKey;
  } cases[] = {
      {"no files: defaults", nullptr, nullptr, "", TAmbiente::Sandbox, 10, "", ""},
      {"user file only", nullptr,
       "[LOCAL]\nSANDBOX_ROOT=https://u/\nAMBIENTE=Producao\nCONNECT_TIMEOUT=7\n"
       "SANDBOX_CA_FILE=u.pem\nAPI_KEY=ignored-in-the-user-file\n",
       "https://u/", TAmbiente::Producao, 7, "user/asaas-desktop/u.pem", ""},
      {"config.ini only", "[LOCAL]\nSANDBOX_ROOT=https://b/\nCA_FILE=b.pem\nAPI_KEY=k1\n", nullptr,
       "https://b/", TAmbiente::Sandbox, 10, "bin/b.pem", "k1"},
      {"both: config.ini's keys win, the user file fills the rest",
       "[LOCAL]\nSANDBOX_ROOT=https://b/\nAPI_KEY=k2\n",
       "[LOCAL]\nSANDBOX_ROOT=https://u/\nAMBIENTE=producao\nCONNECT_TIMEOUT=5\n", "https://b/",
       TAmbiente::Producao, 5, "", "k2"},
      {"an environment's own CA file beats the shared one",
       "[LOCAL]\nCA_FILE=both.pem\nSANDBOX_CA_FILE=own.pem\n", nullptr, "", TAmbiente::Sandbox, 10,
       "bin/own.pem", ""},
      {"senseless values keep the defaults", nullptr,
       "[LOCAL]\nAMBIENTE=Marte\nCONNECT_TIMEOUT=abc\n", "", TAmbiente::Sandbox, 10, "", ""},
      {"zero and huge limits keep the defaults", "[LOCAL]\nCONNECT_TIMEOUT=0\n",
       "[LOCAL]\nCONNECT_TIMEOUT=99999\n", "", TAmbiente::Sandbox, 10, "", ""},
  };
  for (const auto& c : cases) {
    // All cases share one scratch folder, so both files go first. Otherwise the "config.ini only"
    // case would still see the timeout of 7 left by the case before it.
    QFile::remove(IniPath());
    QFile::remove(UserPath());
    if (c.Beside) Write(QStringLiteral("bin/config.ini"), c.Beside);
    if (c.User) Write(QStringLiteral("user/asaas-desktop/settings.ini"), c.User);
    const TSettings s = LoadSettings(IniPath(), UserPath());
    EXPECT_EQ(s.SandboxRoot, c.SandboxRoot) << c.Name;
    EXPECT_EQ(s.Ambiente, c.Ambiente) << c.Name;
    EXPECT_EQ(s.Limits.ConnectSeconds, c.ConnectSeconds) << c.Name;
    // No case sets a total timeout, so the default of 60 has to survive every combination.
    EXPECT_EQ(s.Limits.TotalSeconds, 60) << c.Name;
    // A relative CA name is resolved against the folder of the file that names it: u.pem becomes
    // user/asaas-desktop/u.pem and b.pem becomes bin/b.pem. An empty name has to stay empty and
    // not turn into the folder's path.
    const std::string ca = *c.SandboxCaFile ? Std(FDir.filePath(c.SandboxCaFile)) : "";
    EXPECT_EQ(s.SandboxCaFile, ca) << c.Name;
    EXPECT_EQ(s.ApiKey, c.ApiKey) << c.Name;
  }
}

TEST_F(SettingsTest, SavingWritesTheUserFileOnlyWithoutTheKeyOrWhatConfigIniFixes) {
  const QByteArray beside =
      "[LOCAL]\nAPI_KEY=$aact_hmlg_000SavedNowhere\nSANDBOX_ROOT=https://demo/\n";
  Write(QStringLiteral("bin/config.ini"), beside);
  Write(QStringLiteral("user/asaas-desktop/settings.ini"), "[LOCAL]\nSANDBOX_ROOT=https://mine/\n");
  TSettings s = LoadSettings(IniPath(), UserPath());
  s.ProductionRoot = "https://prod.example/api/v3/";
  s.Limits.IdleSeconds = 30;
  s.Ambiente = TAmbiente::Producao;
  SaveUserSettings(s, UserPath());

  // Compared byte for byte: saving leaves config.ini untouched.
  EXPECT_EQ(Read(IniPath()), beside);
  const QByteArray saved = Read(UserPath());
  EXPECT_FALSE(saved.contains("SavedNowhere")) << saved.toStdString();
  EXPECT_FALSE(saved.contains("https://demo/")) << saved.toStdString();
  // The user's own root survives the save even though config.ini overrode it at the time.
  EXPECT_TRUE(saved.contains("SANDBOX_ROOT=https://mine/\n")) << saved.toStdString();
  // With config.ini gone, the reload shows what the user file holds by itself.
  QFile::remove(IniPath());
  const TSettings again = LoadSettings(IniPath(), UserPath());
  EXPECT_EQ(again.ProductionRoot, "https://prod.example/api/v3/");
  EXPECT_EQ(again.SandboxRoot, "https://mine/");
  EXPECT_EQ(again.Limits.IdleSeconds, 30);
  EXPECT_EQ(again.Ambiente, TAmbiente::Producao);
  EXPECT_EQ(again.ApiKey, "");
}

TEST_F(SettingsTest, RemovingTheKeyFromConfigIniKeepsEverythingElse) {
  // The key line is matched in any letter case and with spaces around the equals sign, but only
  // inside [LOCAL]. The comment, the key under [OTHER] and the CRLF line ends must come through
  // unchanged.
  const QString path = Write(QStringLiteral("bin/config.ini"),
                             "; my notes: API_KEY=stays-as-a-comment\r\n[LOCAL]\r\n"
                             "Api_Key = $aact_hmlg_000Gone\r\nSANDBOX_ROOT=https://b/\r\n"
                             "[OTHER]\r\nAPI_KEY=not-ours\r\n");
  RemoveApiKeyFromIni(path);
  EXPECT_EQ(Read(path), QByteArray("; my notes: API_KEY=stays-as-a-comment\r\n[LOCAL]\r\n"
                                   "SANDBOX_ROOT=https://b/\r\n[OTHER]\r\nAPI_KEY=not-ours\r\n"));
  EXPECT_EQ(LoadSettings(path, {}).ApiKey, "");
}

TEST_F(SettingsTest, RootsMustBeHttpsAndCaFilesMustLoad) {
  TFakeService service;  // its test CA is a real PEM certificate
  const QString ca = QString::fromStdString(service.Endpoints().CaFile);
  // Has a BEGIN line but no valid body or END line, so it opens as a file and fails only when
  // parsed as a certificate.
  const QString junk = Write(QStringLiteral("junk.pem"), "-----BEGIN CERTIFICATE-----\nxx\n");
  const struct {
    QString Root;
    QString Ca;
    const char* Reason;  // part of the message; null: accepted
  } cases[] = {
      {"", "", nullptr},
      {"https://127.0.0.1:8443/api/v3/", ca, nullptr},
      {"http://127.0.0.1:8443/api/v3/", "", "não é https"},
      {"127.0.0.1/api/v3/", "", "não é https"},
      {"https://host/api/v3", "", "terminar em \"/\""},
      {"", FDir.filePath(QStringLiteral("missing.pem")), "não abre"},
      {"", junk, "não contém um certificado PEM legível"},
  };
  for (const auto& c : cases) {
    // Both checks return an empty string for an accepted value, and blank fields are accepted. No
    // case has more than one bad field, so the joined text holds a single reason.
    const QString why = CheckApiRoot(c.Root) + CheckCaFile(c.Ca);
    if (!c.Reason)
      EXPECT_TRUE(why.isEmpty()) << Std(c.Root) << " " << Std(c.Ca) << ": " << Std(why);
    else
      EXPECT_TRUE(why.contains(QString::fromUtf8(c.Reason))) << Std(c.Root) << ": " << Std(why);
  }
}

TEST_F(SettingsTest, TheDialogRefusesBadValuesAndSavesAndAppliesGoodOnes) {
  TfrmConfiguracoes dialog(LoadSettings(IniPath(), UserPath()), UserPath());
  auto* root = Control<QLineEdit>(&dialog, "edtSandboxRoot");
  auto* ca = Control<QLineEdit>(&dialog, "edtProductionCaFile");
  root->setText(QStringLiteral("http://127.0.0.1:8443/api/v3/"));
  EXPECT_FALSE(dialog.btnOkClick());
  // ASSERT stops the test here if nothing was reported, since the next line indexes the list.
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_TRUE(FSeam.Errors[0].contains(QStringLiteral("não é https"))) << Std(FSeam.Errors[0]);
  // The root is corrected before the CA file is broken, so the second error can only come from the
  // CA file.
  root->setText(QStringLiteral("https://127.0.0.1:8443/api/v3/"));
  ca->setText(FDir.filePath(QStringLiteral("missing.pem")));
  EXPECT_FALSE(dialog.btnOkClick());
  ASSERT_EQ(FSeam.Errors.size(), 2u);
  EXPECT_TRUE(FSeam.Errors[1].contains(QStringLiteral("não abre"))) << Std(FSeam.Errors[1]);
  EXPECT_FALSE(QFile::exists(UserPath()));  // nothing saved while a value is bad

  ca->setText(QString());
  Control<QSpinBox>(&dialog, "edtTotalTimeout")->setValue(90);
  ASSERT_TRUE(dialog.btnOkClick());
  // Still two: the accepted values add no error.
  EXPECT_EQ(FSeam.Errors.size(), 2u);
  EXPECT_EQ(Endpoints().SandboxRoot, "https://127.0.0.1:8443/api/v3/");
  // The dialog takes seconds and the endpoints hold milliseconds: 90 becomes 90000.
  EXPECT_EQ(Endpoints().TotalMs, 90000);
  // Applying and saving are separate effects, so the file is read again besides the endpoints in
  // use.
  const TSettings saved = LoadSettings(IniPath(), UserPath());
  EXPECT_EQ(saved.SandboxRoot, "https://127.0.0.1:8443/api/v3/");
  EXPECT_EQ(saved.Limits.TotalSeconds, 90);
}

TEST_F(SettingsTest, TheMainWindowOpensTheDialogAndKeepsWhatItSaved) {
  TfrmAsaas main(IniPath(), nullptr, UserPath());
  const QString root = QStringLiteral("https://127.0.0.1:9/api/v3/");
  QString shown;
  // Runs once for each opening and tells them apart by the field's text: empty the first time, so
  // it fills in the root and saves; filled the second time, so it cancels. The ASSERT leaves only
  // this lambda, not the test.
  FSeam.OnModal = [&](QWidget* window) {
    auto* dialog = qobject_cast<TfrmConfiguracoes*>(window);
    ASSERT_NE(dialog, nullptr);
    auto* edit = Control<QLineEdit>(dialog, "edtSandboxRoot");
    shown = edit->text();
    if (shown.isEmpty()) {
      edit->setText(root);
      EXPECT_TRUE(dialog->btnOkClick());
    } else {
      dialog->reject();
    }
  };
  QTest::mouseClick(Control<QPushButton>(&main, "btnConfiguracoes"), Qt::LeftButton);
  EXPECT_EQ(Endpoints().SandboxRoot, Std(root));
  QTest::mouseClick(Control<QPushButton>(&main, "btnConfiguracoes"), Qt::LeftButton);
  EXPECT_EQ(shown, root);  // the second opening starts from what the first saved
  EXPECT_EQ(FSeam.Modals.size(), 2u);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(SettingsTest, ValuesFromConfigIniAreShownReadOnlyInTheDialog) {
  // The single CA_FILE key locks the CA fields of both environments. PRODUCTION's root is not set
  // here, so that field stays editable. No x.pem is created, and loading does not need it.
  Write(QStringLiteral("bin/config.ini"), "[LOCAL]\nSANDBOX_ROOT=https://demo/\nCA_FILE=x.pem\n");
  TfrmConfiguracoes dialog(LoadSettings(IniPath(), UserPath()), UserPath());
  EXPECT_TRUE(Control<QLineEdit>(&dialog, "edtSandboxRoot")->isReadOnly());
  EXPECT_TRUE(Control<QLineEdit>(&dialog, "edtSandboxCaFile")->isReadOnly());
  EXPECT_TRUE(Control<QLineEdit>(&dialog, "edtProductionCaFile")->isReadOnly());
  EXPECT_FALSE(Control<QLineEdit>(&dialog, "edtProductionRoot")->isReadOnly());
}

TEST_F(SettingsTest, WithoutAKeyringTheKeyStaysInMemoryAndTheOperatorIsToldOnce) {
  // AppTestMain leaves this process without a session bus.
  const QByteArray key = "$aact_hmlg_000KeptInMemoryOnly";
  TfrmAsaas main(IniPath(), nullptr, UserPath());
  auto* notice = Control<QLabel>(&main, "lblChaveAviso");
  // The keyring is asked once the window shows, and answers later.
  QSignalSpy answered(&main, &TfrmAsaas::StoredKeyRead);
  main.show();
  // Waits only while the answer is outstanding; wait() needs a new signal and would time out if it
  // had already arrived.
  if (main.KeyringPending()) ASSERT_TRUE(answered.wait(60000));
  const QString unavailable = QStringLiteral("Nenhum chaveiro do sistema respondeu");
  EXPECT_TRUE(notice->text().startsWith(unavailable)) << Std(notice->text());
  EXPECT_TRUE(FSeam.Messages.empty());  // the start itself asks nothing of anyone

  Control<QLineEdit>(&main, "edtApiKey")->setText(QString::fromUtf8(key));
  // Three clicks that need the keyring, yet only one message is expected below: the notice is not
  // repeated for each button.
  QTest::mouseClick(Control<QPushButton>(&main, "btnLembrarChave"), Qt::LeftButton);
  QTest::mouseClick(Control<QPushButton>(&main, "btnLembrarChave"), Qt::LeftButton);
  QTest::mouseClick(Control<QPushButton>(&main, "btnEsquecerChave"), Qt::LeftButton);
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  EXPECT_TRUE(FSeam.Messages[0].startsWith(unavailable)) << Std(FSeam.Messages[0]);
  EXPECT_TRUE(FSeam.Errors.empty());
  EXPECT_EQ(Control<QLineEdit>(&main, "edtApiKey")->text(), QString::fromUtf8(key));

  // The window starts on the sandbox, so index 0 is a real change; selecting the current index
  // again would emit no change signal.
  Control<QComboBox>(&main, "cmbAmbiente")->setCurrentIndex(0);  // writes the user file
  EXPECT_TRUE(QFile::exists(UserPath()));
  // Searched after the user file has been written, so a key leaking into it would be found. The
  // configuration folder outside the scratch folder is searched too.
  EXPECT_EQ(FilesHolding(key, FDir.path()), QStringList());
  EXPECT_EQ(FilesHolding(key, qEnvironmentVariable("XDG_CONFIG_HOME")), QStringList());
}

TEST_F(SettingsTest, AKeyInConfigIniStillWorksAndStaysThereWhenNoKeyringTakesIt) {
  const QByteArray contents = "[LOCAL]\nAPI_KEY=$aact_hmlg_000OldConfigKey\n";
  Write(QStringLiteral("bin/config.ini"), contents);
  TfrmAsaas main(IniPath(), nullptr, UserPath());
  main.show();
  // The key from config.ini is in the field right after show(), with no wait for the keyring.
  EXPECT_EQ(Std(Control<QLineEdit>(&main, "edtApiKey")->text()), "$aact_hmlg_000OldConfigKey");
  auto* offer = Control<QWidget>(&main, "pnlMoverChave");
  EXPECT_TRUE(offer->isVisible());
  QTest::mouseClick(Control<QPushButton>(&main, "btnMoverChave"), Qt::LeftButton);
  EXPECT_EQ(FSeam.Messages.size(), 1u);
  EXPECT_EQ(Read(IniPath()), contents);  // not removed: the keyring did not take it
  // The offer stays up because the key was not moved, so the operator can try again.
  EXPECT_TRUE(offer->isVisible());
}

TEST_F(SettingsTest, TheEnvironmentLastUsedIsTheOneTheNextStartSelects) {
  {
    // The inner scope destroys the first window before the second is built, as between two runs of
    // the program.
    TfrmAsaas main(IniPath(), nullptr, UserPath());
    EXPECT_EQ(main.Ambiente(), TAmbiente::Sandbox);
    Control<QComboBox>(&main, "cmbAmbiente")->setCurrentIndex(0);
  }
  TfrmAsaas again(IniPath(), nullptr, UserPath());
  // Index 0 selected above is Producao, while a start without files selects Sandbox, so this value
  // can only come from the earlier choice.
  EXPECT_EQ(again.Ambiente(), TAmbiente::Producao);
  EXPECT_EQ(Std(Control<QLabel>(&again, "lblApiKeyAsaas")->text()),
            "Gerar API Key - Site Asaas - Produção");
}

}  // namespace
}  // namespace QD::Test
