// The main window: config.ini, the environment, the links and opening screens.
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "AppTestSupport.h"
#include "uFrmAsaas.h"
#include "uFrmClientes.h"

namespace QD::Test {
namespace {

class MainWindowTest : public TAppTest {
 protected:
  // A main window whose config.ini holds `contents` (none when null).
  std::unique_ptr<TfrmAsaas> Open(const char* contents) {
    const QString path = FDir.filePath(QStringLiteral("config.ini"));
    if (contents) {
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
  reveal->trigger();
  EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
  reveal->trigger();
  EXPECT_EQ(key->echoMode(), QLineEdit::Password);
}

TEST_F(MainWindowTest, LoadsTheKeyFromConfigIni) {
  const struct {
    const char* Contents;
    const char* Key;
  } cases[] = {
      {"[LOCAL]\nAPI_KEY=$aact_hmlg_000Mzk=:=abc==\n", "$aact_hmlg_000Mzk=:=abc=="},
      {"[LOCAL]\nOTHER=1\n", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    auto main = Open(c.Contents);
    EXPECT_EQ(Std(Control<QLineEdit>(main.get(), "edtApiKey")->text()), c.Key) << c.Contents;
  }
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(MainWindowTest, AnUnreadableConfigIsReportedAndTheWindowStillOpens) {
  ASSERT_TRUE(QDir().mkdir(FDir.filePath(QStringLiteral("config.ini"))));
  auto main = Open(nullptr);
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
    EXPECT_EQ(Std(FSeam.Urls.back()), c.Url);
  }
}

TEST_F(MainWindowTest, PicturesAndStoreLabelOpenTheirPages) {
  auto main = Open(nullptr);
  auto* store = Control<TClickableLabel>(main.get(), "lblStore");
  const struct {
    const char* Control;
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
  EXPECT_EQ(FSeam.Urls.size(), 3u);
  EXPECT_TRUE(main->windowTitle().endsWith(store->text()));
  EXPECT_TRUE(Control<QLabel>(main.get(), "imgPag")->pixmap().width() > 0);
  EXPECT_TRUE(Control<QLabel>(main.get(), "imgVarden")->pixmap().width() > 0);
}

TEST_F(MainWindowTest, EachClickOpensANewScreenWithTheEnvironmentAndKeyOfThatMoment) {
  TFakeService service;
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
  EXPECT_EQ(screens[0]->Asaas.ApiKey(), " key one ");
  EXPECT_EQ(Std(screens[0]->windowTitle()),
            "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Producao] ");
  EXPECT_EQ(screens[1]->Asaas.Ambiente(), TAmbiente::Sandbox);
  EXPECT_EQ(screens[1]->Asaas.ApiKey(), "key two");
  EXPECT_EQ(Std(screens[1]->windowTitle()),
            "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Sandbox] ");
  // Each searched once, in its own environment, with its own key.
  ASSERT_EQ(service.Requests().size(), 2u);
  EXPECT_EQ(service.Requests()[0].Target, "/v3/customers/?email=&limit=100&offset=0");
  EXPECT_EQ(service.Requests()[0].Header("access_token"), "key one");  // recorded trimmed
  EXPECT_EQ(service.Requests()[1].Target, "/api/v3/customers/?email=&limit=100&offset=0");
  EXPECT_EQ(service.Requests()[1].Header("access_token"), "key two");
  // Closing a screen only hides it: the instance stays.
  QPointer<TfrmClientes> first = screens[0];
  first->close();
  EXPECT_TRUE(first);
  EXPECT_FALSE(first->isVisible());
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

}  // namespace
}  // namespace QD::Test
