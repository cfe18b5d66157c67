// The notification screen: groups bound to the settings of their events
// wherever the service lists them, saving the ticks.
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>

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
  // A braced list of pairs that each begin with a string becomes a JSON object. The phone flag
  // comes last with a default because only one setting below turns it on.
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

// The service's eight, in the order it lists them for a new customer; each
// with a pattern of ticks of its own, so a group showing another is seen.
json UsualSettings() {
  // The eight elements are objects, not string pairs, so the inner braces become an array. Two
  // events occur twice and differ in their offset: PAYMENT_OVERDUE with 0 and 7,
  // PAYMENT_DUEDATE_WARNING with 10 and 0. The event alone therefore does not identify a setting.
  // Tests below rely on positions: index 1 is not_ovd and index 2 is not_warn.
  return {{"object", "list"},
          {"data",
           {Setting("not_rec", "PAYMENT_RECEIVED", false, true, false, true, false, 0),
            Setting("not_ovd", "PAYMENT_OVERDUE", true, false, true, false, false, 0),
            Setting("not_warn", "PAYMENT_DUEDATE_WARNING", true, true, true, true, true, 10),
            Setting("not_day", "PAYMENT_DUEDATE_WARNING", false, true, false, false, true, 0),
            Setting("not_new", "PAYMENT_CREATED", true, false, false, true, false, 0, true),
            Setting("not_upd", "PAYMENT_UPDATED", false, false, true, false, false, 0),
            Setting("not_line", "SEND_LINHA_DIGITAVEL", true, true, false, false, false, 0),
            Setting("not_ovd7", "PAYMENT_OVERDUE", false, false, false, true, false, 7)}}};
}

// The same eight listed back to front.
json ReversedSettings() {
  json list = UsualSettings();
  // Reversing puts not_ovd7 before not_ovd and not_day before not_warn, so taking the first
  // setting with a matching event would pick the wrong one.
  std::reverse(list["data"].begin(), list["data"].end());
  return list;
}

// The setting each group edits.
const char* const kGroupIds[] = {"not_rec", "not_ovd", "not_warn"};

// The result refers into `settings`, so the argument must outlive it; callers pass a named
// document, not a temporary.
const json& ById(const json& settings, const std::string& id) {
  for (const json& s : settings)
    if (s["id"] == id) return s;
  // Static because a reference is returned, and a local value would be gone by then.
  static const json none;
  // ADD_FAILURE marks the test as failed but does not leave the function, so something still has
  // to be returned.
  ADD_FAILURE() << "no setting " << id;
  return none;
}

class NotificationScreenTest : public TAppTest {
 protected:
  // The base set-up runs first, then the endpoints are pointed at the fake service. The replies
  // here are defaults: a test may register another one for the same request, as the refused update
  // does for the batch.
  void SetUp() override {
    TAppTest::SetUp();
    SetEndpoints(FService.Endpoints());
    FService.Reply("GET /api/v3/customers/cus_1", kCustomer);
    FService.Reply("POST /api/v3/notifications/batch", R"({"notifications":[]})");
  }

  // The reply is registered before the screen exists, and the environment, key and customer are
  // set before it is shown, because showing it is expected to leave it loaded. In a loop each call
  // replaces the settings of the previous case.
  std::unique_ptr<TfrmClientesNotification> Open(const std::string& settings) {
    FService.Reply("GET /api/v3/customers/cus_1/notifications", settings);
    auto screen = std::make_unique<TfrmClientesNotification>();
    screen->SetAmbiente(TAmbiente::Sandbox);
    screen->SetAPIKey(QStringLiteral("key"));
    screen->SetIdClient(QStringLiteral("cus_1"));
    ShowScreen(screen.get());
    return screen;
  }

  // Builds the object name of a tick box: group 1 with "MEmail" gives "chk1MEmail". The group
  // number is also the index into kGroupIds.
  QCheckBox* Tick(QWidget* w, int group, const char* suffix) {
    const std::string name = "chk" + std::to_string(group) + suffix;
    return Control<QCheckBox>(w, name.c_str());
  }

  void Save(QWidget* w) { QTest::mouseClick(Control<QPushButton>(w, "btnSalvar"), Qt::LeftButton); }

  // Holds the batches of the whole test, oldest first, so back() is the latest save.
  std::vector<TRecordedRequest> Batches() {
    return FService.Requests("POST /api/v3/notifications/batch");
  }

  TFakeService FService;
};

TEST_F(NotificationScreenTest, EachGroupShowsTheSettingOfItsEventInAnyOrder) {
  const char* const suffixes[] = {"MEmail", "MSMS", "CEmail", "CSMS", "CWhatsApp"};
  // Runs parallel to the suffixes: the entry at each index is the JSON flag behind the box at that
  // index. M boxes go with the Provider flags, C boxes with the Customer flags.
  const char* const keys[] = {"emailEnabledForProvider", "smsEnabledForProvider",
                              "emailEnabledForCustomer", "smsEnabledForCustomer",
                              "whatsappEnabledForCustomer"};
  for (const json& settings : {UsualSettings(), ReversedSettings()}) {
    SCOPED_TRACE(settings["data"][0]["id"].get<std::string>() + " listed first");
    auto screen = Open(settings.dump());
    for (int group = 0; group < 3; ++group) {
      // The expected ticks come from the same JSON the service sends. Group 1, for instance, must
      // show not_ovd: true, false, true, false, false.
      const json& shown = ById(settings["data"], kGroupIds[group]);
      for (int k = 0; k < 5; ++k)
        EXPECT_EQ(Tick(screen.get(), group, suffixes[k])->isChecked(), shown[keys[k]].get<bool>())
            << "group " << group << " " << suffixes[k];
    }
    // The offset of not_warn. Had the group taken not_day, which has the same event, the box would
    // show 0.
    EXPECT_EQ(Std(Control<QLineEdit>(screen.get(), "edt2")->text()), "10");
    EXPECT_EQ(Std(Control<QGroupBox>(screen.get(), "grp1")->title()), "Aviso de cobrança recebida");
    EXPECT_EQ(Std(Control<QGroupBox>(screen.get(), "grpInfo")->title()),
              "Atualizar Notificações - Ana Souza[ana@example.com]");
    EXPECT_EQ(Std(screen->windowTitle()),
              "Clientes - Asaas V3 - Varden Sistemas - [Ambiente de Sandbox] ");
  }
  EXPECT_TRUE(FSeam.Errors.empty());
  EXPECT_TRUE(FSeam.Messages.empty());
}

TEST_F(NotificationScreenTest, SavingSendsTheTicksOfEachGroupToItsSettingAndTheRestUnchanged) {
  // Sent is the offset expected on the wire. Typing 0 must leave scheduleOffset out altogether,
  // and the leading space in " 5" must not stop it from being read as 5.
  const struct {
    json Settings;
    const char* Days;
    std::optional<int> Sent;
  } cases[] = {{UsualSettings(), "0", std::nullopt},
               {UsualSettings(), "10", 10},
               {UsualSettings(), " 5", 5},
               {ReversedSettings(), "15", 15}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Settings["data"][0]["id"].get<std::string>() + " first, days " + c.Days);
    auto screen = Open(c.Settings.dump());
    // Each of the three changes flips a fetched value, in a different group and a different
    // column, so a tick written to the wrong setting or flag is noticed.
    Tick(screen.get(), 1, "MEmail")->setChecked(false);    // not_ovd: true -> false
    Tick(screen.get(), 0, "CWhatsApp")->setChecked(true);  // not_rec: false -> true
    Tick(screen.get(), 2, "CSMS")->setChecked(false);      // not_warn: true -> false
    Control<QLineEdit>(screen.get(), "edt2")->setText(QString::fromUtf8(c.Days));
    Save(screen.get());

    ASSERT_FALSE(Batches().empty());
    const json body = json::parse(Batches().back().Body);
    const json& sent = body["notifications"];
    // Must hold before the loop below indexes eight entries.
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(body["customer"], "cus_1");
    // The whole list goes back in the order it came.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(sent[i]["id"], c.Settings["data"][i]["id"]);
    EXPECT_EQ(ById(sent, "not_ovd")["emailEnabledForProvider"], false);
    EXPECT_EQ(ById(sent, "not_rec")["whatsappEnabledForCustomer"], true);
    EXPECT_EQ(ById(sent, "not_warn")["smsEnabledForCustomer"], false);
    // Presence is checked apart from the value: for "0" the key has to be absent, for "10" it has
    // to be present and then equal 10.
    EXPECT_EQ(ById(sent, "not_warn").contains("scheduleOffset"), c.Sent.has_value());
    if (c.Sent) EXPECT_EQ(ById(sent, "not_warn")["scheduleOffset"], *c.Sent);
    // The settings no group shows travel back as fetched, the same events'
    // other settings included.
    for (const char* id : {"not_day", "not_new", "not_upd", "not_line", "not_ovd7"}) {
      // Looked up by id, so the comparison works for both listing orders.
      const json& fetched = ById(c.Settings["data"], id);
      for (const char* key : {"enabled", "emailEnabledForProvider", "smsEnabledForProvider",
                              "emailEnabledForCustomer", "smsEnabledForCustomer",
                              "phoneCallEnabledForCustomer", "whatsappEnabledForCustomer"})
        EXPECT_EQ(ById(sent, id)[key], fetched[key]) << id << " " << key;
      // An absent offset counts as 0, so settings with offset 0 may travel with or without the
      // key, while not_ovd7 must still carry its 7.
      EXPECT_EQ(ById(sent, id).value("scheduleOffset", 0), fetched["scheduleOffset"].get<int>());
    }
    ASSERT_FALSE(FSeam.Messages.empty());
    EXPECT_EQ(Std(FSeam.Messages.back()), "Notificações atualizada com sucesso!");
  }
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(NotificationScreenTest, ASettingTheListLacksIsNamedAndNothingIsChanged) {
  // No overdue notice on the day: only the one every 7 days, which must not
  // stand in for it.
  json settings = UsualSettings();
  // Index 1 is not_ovd, the overdue setting with offset 0; not_ovd7 stays in the list.
  settings["data"].erase(1);
  auto screen = Open(settings.dump());
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  EXPECT_NE(Std(FSeam.Messages[0]).find("Aviso de cobrança vencida (PAYMENT_OVERDUE)"),
            std::string::npos)
      << Std(FSeam.Messages[0]);
  // Only the group without a setting is disabled. The others load as usual, which the received
  // group shows with its SMS tick from not_rec.
  EXPECT_FALSE(Control<QGroupBox>(screen.get(), "grp11")->isEnabled());
  EXPECT_FALSE(Tick(screen.get(), 1, "CSMS")->isChecked());  // not_ovd7's tick is not shown
  EXPECT_TRUE(Control<QGroupBox>(screen.get(), "grp1")->isEnabled());
  EXPECT_TRUE(Tick(screen.get(), 0, "MSMS")->isChecked());

  Save(screen.get());
  // One missing setting stops the whole save, even though the other two groups have theirs. The
  // second message names the missing setting again.
  EXPECT_TRUE(Batches().empty());
  ASSERT_EQ(FSeam.Messages.size(), 2u);
  EXPECT_NE(Std(FSeam.Messages[1]).find("Aviso de cobrança vencida (PAYMENT_OVERDUE)"),
            std::string::npos);
  EXPECT_NE(Std(FSeam.Messages[1]).find("Nada foi enviado."), std::string::npos);
  EXPECT_TRUE(FSeam.Errors.empty());
}

TEST_F(NotificationScreenTest, WithoutSettingsNothingIsSentAndTheScreenSaysWhy) {
  // Only the settings request fails. The customer reply from SetUp still works, which is why the
  // caption below carries name and e-mail.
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
  // With no settings loaded the days box stays empty instead of showing a default.
  EXPECT_EQ(Std(Control<QLineEdit>(screen.get(), "edt2")->text()), "");

  Save(screen.get());
  EXPECT_TRUE(Batches().empty());
  ASSERT_EQ(FSeam.Messages.size(), 1u);
  EXPECT_NE(Std(FSeam.Messages[0]).find("nada foi enviado"), std::string::npos);
  // Trying to save adds a message but no second error, so the count stays at the one from opening.
  EXPECT_EQ(FSeam.Errors.size(), 1u);
}

TEST_F(NotificationScreenTest, SavingFailsBeforeSendingWhenTheDaysAreNotANumber) {
  const struct {
    json Settings;
    const char* Days;
    const char* Error;
  } cases[] = {
      {UsualSettings(), "", "O campo dias antes do vencimento está vazio."},
      {UsualSettings(), "dez",
       "'dez' não é um número inteiro válido para dias antes do vencimento."},
  };
  for (const auto& c : cases) {
    auto screen = Open(c.Settings.dump());
    // Cleared in each round, so the count below covers this case alone.
    FSeam.Errors.clear();
    Control<QLineEdit>(screen.get(), "edt2")->setText(QString::fromUtf8(c.Days));
    Save(screen.get());
    ASSERT_EQ(FSeam.Errors.size(), 1u);
    // Only the text before the first carriage return is compared; whatever follows it is left
    // open.
    EXPECT_EQ(Std(FSeam.Errors[0].section(QLatin1Char('\r'), 0, 0)), c.Error);
    EXPECT_TRUE(screen->isVisible());
  }
  EXPECT_TRUE(Batches().empty());
  EXPECT_TRUE(FSeam.Messages.empty());
}

TEST_F(NotificationScreenTest, ARefusedUpdateIsShownInTheWriteForm) {
  // Replaces the successful batch reply that SetUp registered.
  FService.Reply(
      "POST /api/v3/notifications/batch",
      R"({"errors":[{"code":"invalid_scheduleOffset","description":"Dias inválidos."}]})");
  auto screen = Open(UsualSettings().dump());
  Control<QLineEdit>(screen.get(), "edt2")->setText(QStringLiteral("3"));
  Save(screen.get());
  ASSERT_EQ(FSeam.Errors.size(), 1u);
  EXPECT_EQ(Std(FSeam.Errors[0]),
            "Error API Asaas | code: invalid_scheduleOffset | description: Dias inválidos.");
  // The typed 3 stands in the screen's list in place of the fetched 10, although the service
  // refused the update: the edits are written to the list and not rolled back. Index 2 is not_warn
  // in the usual order.
  EXPECT_EQ((*screen->ListCustomerNotification())[2].ScheduleOffset, 3);  // not_warn
  EXPECT_TRUE(FSeam.Messages.empty());
}

}  // namespace
}  // namespace QD::Test
