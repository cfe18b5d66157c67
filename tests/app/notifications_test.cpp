// The notification screen: groups bound to list positions, saving the ticks.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "AppTestSupport.h"
#include "uFrmClientesNotification.h"

namespace QD::Test {
namespace {

using nlohmann::json;

const char* const kCustomer =
    R"({"object":"customer","id":"cus_1","name":"Ana Souza","email":"ana@example.com"})";

// One setting as the service lists it.
json Setting(const char* id, const char* event, bool mEmail, bool mSms, bool cEmail, bool cSms,
             bool whatsapp, int offset, bool phone = false) {
  return {{"object", "notification"},
          {"id", id},
          {"customer", "cus_1"},
          {"enabled", true},
          {"emailEnabledForProvider", mEmail},
          {"smsEnabledForProvider", mSms},
          {"emailEnabledForCustomer", cEmail},
          {"smsEnabledForCustomer", cSms},
          {"phoneCallEnabledForCustomer", phone},
          {"whatsappEnabledForCustomer", whatsapp},
          {"event", event},
          {"scheduleOffset", offset},
          {"deleted", false}};
}

// The service's usual eight, but listed in another order than the groups'
// captions suggest: the groups follow positions, not events.
json UsualSettings() {
  return {{"object", "list"},
          {"data",
           {Setting("not_a", "PAYMENT_OVERDUE", true, false, true, false, false, 0),
            Setting("not_b", "PAYMENT_RECEIVED", false, true, false, true, false, 0),
            Setting("not_c", "PAYMENT_DUEDATE_WARNING", true, true, true, true, true, 10),
            Setting("not_d", "PAYMENT_CREATED", true, false, false, true, false, 0, true),
            Setting("not_e", "PAYMENT_UPDATED", false, false, true, false, false, 0),
            Setting("not_f", "PAYMENT_DUEDATE_WARNING", false, true, false, false, true, 0),
            Setting("not_g", "SEND_LINHA_DIGITAVEL", true, true, false, false, false, 0),
            Setting("not_h", "PAYMENT_OVERDUE", false, false, false, true, false, 7)}}};
}

class NotificationScreenTest : public TAppTest {
 protected:
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
    FService.Reply("GET /api/v3/customers/cus_1", kCustomer);
    FService.Reply("POST /api/v3/notifications/batch", R"({"notifications":[]})");
  }

  std::unique_ptr<TfrmClientesNotification> Open(const std::string& settings) {
    FService.Reply("GET /api/v3/customers/cus_1/notifications", settings);
    auto screen = std::make_unique<TfrmClientesNotification>();
    screen->SetAmbiente(TAmbiente::Sandbox);
    screen->SetAPIKey(QStringLiteral("key"));
    screen->SetIdClient(QStringLiteral("cus_1"));
    ShowScreen(screen.get());
    return screen;
  }

  QCheckBox* Tick(QWidget* w, int group, const char* suffix) {
    const std::string name = "chk" + std::to_string(group) + suffix;
    return Control<QCheckBox>(w, name.c_str());
  }

  void Save(QWidget* w) { QTest::mouseClick(Control<QPushButton>(w, "btnSalvar"), Qt::LeftButton); }

  std::vector<TRecordedRequest> Batches() {
    return FService.Requests("POST /api/v3/notifications/batch");
  }

  TFakeService FService;
};

TEST_F(NotificationScreenTest, GroupsShowTheFirstThreeSettingsByPosition) {
  auto screen = Open(UsualSettings().dump());
  const json data = UsualSettings()["data"];
  const char* const suffixes[] = {"MEmail", "MSMS", "CEmail", "CSMS", "CWhatsApp"};
  const char* const keys[] = {"emailEnabledForProvider", "smsEnabledForProvider",
                              "emailEnabledForCustomer", "smsEnabledForCustomer",
                              "whatsappEnabledForCustomer"};
  for (int group = 0; group < 3; ++group)
    for (int k = 0; k < 5; ++k)
      EXPECT_EQ(Tick(screen.get(), group, suffixes[k])->isChecked(),
                data[group][keys[k]].get<bool>())
          << "group " << group << " " << suffixes[k];
  EXPECT_EQ(Std(Control<QLineEdit>(screen.get(), "edt2")->text()), "10");
  EXPECT_EQ(Std(Control<QGroupBox>(screen.get(), "grp1")->title()), "Aviso de cobrança recebida");
  EXPECT_EQ(Std(Control<QGroupBox>(screen.get(), "grpInfo")->title()),
            "Atualizar Notificações - Ana Souza[ana@example.com]");
  EXPECT_EQ(Std(screen->windowTitle()),
            "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Sandbox] ");
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(NotificationScreenTest, SavingSendsTheTicksOfEachGroupToItsElementAndTheRestUnchanged) {
  const struct {
    const char* Days;
    std::optional<int> Sent;
  } cases[] = {{"0", std::nullopt}, {"10", 10}, {" 5", 5}};
  for (const auto& c : cases) {
    auto screen = Open(UsualSettings().dump());
    Tick(screen.get(), 1, "MEmail")->setChecked(true);     // element 1: false -> true
    Tick(screen.get(), 0, "CWhatsApp")->setChecked(true);  // element 0: false -> true
    Tick(screen.get(), 2, "CSMS")->setChecked(false);      // element 2: true -> false
    Control<QLineEdit>(screen.get(), "edt2")->setText(QString::fromUtf8(c.Days));
    Save(screen.get());

    ASSERT_FALSE(Batches().empty());
    const json body = json::parse(Batches().back().Body);
    const json& sent = body["notifications"];
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(body["customer"], "cus_1");
    EXPECT_EQ(sent[1]["id"], "not_b");
    EXPECT_EQ(sent[1]["emailEnabledForProvider"], true);
    EXPECT_EQ(sent[0]["whatsappEnabledForCustomer"], true);
    EXPECT_EQ(sent[2]["smsEnabledForCustomer"], false);
    EXPECT_EQ(sent[2].contains("scheduleOffset"), c.Sent.has_value()) << c.Days;
    if (c.Sent) EXPECT_EQ(sent[2]["scheduleOffset"], *c.Sent);
    // Elements 3 and beyond travel back as fetched.
    const json fetched = UsualSettings()["data"];
    for (size_t i = 3; i < 8; ++i) {
      for (const char* key : {"id", "enabled", "emailEnabledForProvider", "smsEnabledForProvider",
                              "emailEnabledForCustomer", "smsEnabledForCustomer",
                              "phoneCallEnabledForCustomer", "whatsappEnabledForCustomer"})
        EXPECT_EQ(sent[i][key], fetched[i][key]) << i << " " << key;
      EXPECT_EQ(sent[i].value("scheduleOffset", 0), fetched[i]["scheduleOffset"].get<int>());
    }
    ASSERT_FALSE(FSeam.Messages.empty());
    EXPECT_EQ(Std(FSeam.Messages.back()), "Notificações atualizada com sucesso!");
  }
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(NotificationScreenTest, WithoutSettingsNothingIsSentAndTheScreenSaysWhy) {
  FService.Reply("GET /api/v3/customers/cus_1/notifications",
                 R"({"errors":[{"code":"not_found","description":"Cliente não encontrado."}]})");
  auto screen = std::make_unique<TfrmClientesNotification>();
  screen->SetAmbiente(TAmbiente::Sandbox);
  screen->SetAPIKey(QStringLiteral("key"));
  screen->SetIdClient(QStringLiteral("cus_1"));
  ShowScreen(screen.get());
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_TRUE(screen->isVisible());
  EXPECT_EQ(Std(Control<QGroupBox>(screen.get(), "grpInfo")->title()),
            "Atualizar Notificações - Ana Souza[ana@example.com]");
  EXPECT_FALSE(Tick(screen.get(), 0, "MEmail")->isChecked());
  EXPECT_EQ(Std(Control<QLineEdit>(screen.get(), "edt2")->text()), "");

  Save(screen.get());
  EXPECT_TRUE(Batches().empty());
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  EXPECT_NE(Std(FSeam.Messages[0]).find("nada foi enviado"), std::string::npos);
  EXPECT_EQ(FSeam.Errors.size(), 1u);
}

TEST_F(NotificationScreenTest, SavingFailsBeforeSendingWhenASettingOrTheDaysAreMissing) {
  const struct {
    json Settings;
    const char* Days;
    const char* Error;
  } cases[] = {
      {{{"data",
         {Setting("x", "PAYMENT_RECEIVED", 1, 1, 1, 1, 1, 0),
          Setting("y", "PAYMENT_OVERDUE", 1, 1, 1, 1, 1, 0)}}},
       "5",
       "Argument out of range"},
      {UsualSettings(), "", "O campo dias antes do vencimento está vazio."},
      {UsualSettings(), "dez",
       "'dez' não é um número inteiro válido para dias antes do vencimento."},
  };
  for (const auto& c : cases) {
    auto screen = Open(c.Settings.dump());
    FSeam.Errors.clear();
    Control<QLineEdit>(screen.get(), "edt2")->setText(QString::fromUtf8(c.Days));
    Save(screen.get());
    ASSERT_EQ(FSeam.Errors.size(), 1u);
    EXPECT_EQ(Std(FSeam.Errors[0].section(QLatin1Char('\r'), 0, 0)), c.Error);
    EXPECT_TRUE(screen->isVisible());
  }
  EXPECT_TRUE(Batches().empty());
  EXPECT_TRUE(FSeam.Messages.empty());
}

TEST_F(NotificationScreenTest, ARefusedUpdateIsShownInTheWriteForm) {
  FService.Reply(
      "POST /api/v3/notifications/batch",
      R"({"errors":[{"code":"invalid_scheduleOffset","description":"Dias inválidos."}]})");
  auto screen = Open(UsualSettings().dump());
  Control<QLineEdit>(screen.get(), "edt2")->setText(QStringLiteral("3"));
  Save(screen.get());
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas | code: invalid_scheduleOffset | description: Dias inválidos.");
  EXPECT_EQ((*screen->ListCustomerNotification())[2].ScheduleOffset, 3);
  EXPECT_TRUE(FSeam.Messages.empty());
}

}  // namespace
}  // namespace QD::Test
