// The payment-link and counter PIX windows end to end against the sandbox:
// what the forms send reaches the service, and the PNGs they save are read
// back by zbar, a decoder that shares nothing with our encoder.
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <cstdio>

#include "CobrancasTestSupport.h"
#include "uFrmLinks.h"
#include "uFrmPixLoja.h"

namespace QD::Test {
namespace {

// The fake seam, also answering the save dialog with a file of the test's.
class TSavingSeam : public TFakeSeam {
 public:
  // The path handed back for every save dialog, whatever name or filter the window proposes.
  QString SaveTo;
  QString ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) override {
    return SaveTo;
  }
};

// The text of the one QR symbol in a PNG file, as zbarimg reads it.
std::string ZbarText(const QString& file) {
  // --raw prints the decoded text without the symbol type in front, and --quiet drops the summary,
  // so the output can be compared directly. The quotes keep a path with spaces as one shell
  // argument.
  const std::string command = "zbarimg --quiet --raw '" + Std(file) + "' 2>/dev/null";
  std::string text;
  // If the command can't be started the text stays empty, and so it does when nothing is decoded.
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[512];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    pclose(pipe);
  }
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Picks an item by the identifier stored with it, not by its caption, so a reworded caption does
// not break the tests.
void Choose(QWidget* window, const char* box, const char* id) {
  auto* combo = Control<QComboBox>(window, box);
  const int index = combo->findData(QString::fromLatin1(id));
  // findData gives -1 for an unknown identifier, and setting that index would silently clear the
  // selection.
  ASSERT_GE(index, 0) << box << " lacks " << id;
  combo->setCurrentIndex(index);
}

// Puts the saving seam in place after the base fixture's set-up and takes it out before the base's
// tear-down. FSaving is a member declared ahead of FScoped, so it outlives the scope that refers
// to it. Saved images go to a temporary folder that disappears with the fixture.
class LinkWindowsTest : public ChargeSandboxTest {
 protected:
  void SetUp() override {
    ChargeSandboxTest::SetUp();
    FScoped = std::make_unique<TScopedSeam>(FSaving);
    FSaving.SaveTo = FDir.filePath(QStringLiteral("qr.png"));
  }
  void TearDown() override {
    FScoped.reset();
    ChargeSandboxTest::TearDown();
  }

  TSavingSeam FSaving;
  QTemporaryDir FDir;

 private:
  std::unique_ptr<TScopedSeam> FScoped;
};

TEST_F(LinkWindowsTest, LinkFormCreatesEditsAndRemovesAndItsQrDecodesToTheUrl) {
  auto screen = Open<TfrmLinks>();
  const QDate end = QDate::currentDate().addMonths(2);
  SetEdit(screen.get(), "edtNome", QStringLiteral("Curso de pão & café"));
  // Brazilian notation: the dot groups thousands and the comma marks the decimals, so the service
  // must receive 1150.50.
  SetEdit(screen.get(), "edtValor", QStringLiteral("1.150,50"));
  Choose(screen.get(), "cmbBillingType", "UNDEFINED");
  Choose(screen.get(), "cmbChargeType", "INSTALLMENT");
  Control<QSpinBox>(screen.get(), "spnMaxInstallmentCount")->setValue(6);
  Control<QSpinBox>(screen.get(), "spnDueDateLimitDays")->setValue(5);
  Control<QCheckBox>(screen.get(), "chkEndDate")->setChecked(true);
  Control<QDateEdit>(screen.get(), "dteEndDate")->setDate(end);
  Control<QCheckBox>(screen.get(), "chkNotification")->setChecked(false);
  Click(screen.get(), "btnSalvar");
  ASSERT_TRUE(FSaving.Errors.empty()) << Std(FSaving.Errors.front());
  ASSERT_EQ(FSaving.Messages.size(), 1u);
  // The new link's id is taken from the message shown to the user, which must therefore contain
  // it.
  const std::string id = IdOfMessage(FSaving.Messages.front());
  ASSERT_FALSE(id.empty());

  // Read back through the client, not the form, so the values compared are the ones the service
  // holds.
  const TPaymentLink stored = FClient.GetPaymentLink(id);
  EXPECT_EQ(stored.Name, "Curso de pão & café");
  EXPECT_DOUBLE_EQ(stored.Value, 1150.50);
  EXPECT_EQ(stored.ChargeType, TPaymentLinkChargeType::INSTALLMENT);
  EXPECT_EQ(stored.BillingType, TBillingType::UNDEFINED);
  EXPECT_EQ(stored.MaxInstallmentCount, 6);
  EXPECT_EQ(stored.DueDateLimitDays, 5);
  EXPECT_EQ(stored.EndDate, FromQDate(end));
  EXPECT_FALSE(stored.NotificationEnabled);
  // A failed decode also gives an empty text, so an empty address would make the QR comparison
  // below pass for nothing.
  ASSERT_FALSE(stored.Url.empty());

  // The saved link is the one shown, with its address and its QR Code.
  EXPECT_EQ(EditText(screen.get(), "edtUrl"), stored.Url);
  Click(screen.get(), "btnSalvarQr");
  ASSERT_TRUE(FSaving.Errors.empty()) << Std(FSaving.Errors.front());
  EXPECT_EQ(ZbarText(FSaving.SaveTo), stored.Url);

  // Editing sends the form over the same link.
  SetEdit(screen.get(), "edtNome", QStringLiteral("Curso de pão"));
  Control<QCheckBox>(screen.get(), "chkActive")->setChecked(false);
  Click(screen.get(), "btnSalvar");
  ASSERT_TRUE(FSaving.Errors.empty()) << Std(FSaving.Errors.front());
  const TPaymentLink edited = FClient.GetPaymentLink(id);
  EXPECT_EQ(edited.Name, "Curso de pão");
  EXPECT_FALSE(edited.Active);
  // A field not touched in this edit keeps its value, as the form sends it again with the rest.
  EXPECT_EQ(edited.MaxInstallmentCount, 6);
  // Still one link: the second save updated it and did not create another.
  EXPECT_EQ(FClient.GetPagePaymentLinks("limit=100&offset=0").TotalCount, 1);

  // Answers yes to the question asked before removal.
  FSaving.Answers = {true};
  Click(screen.get(), "btnRemover");
  ASSERT_TRUE(FSaving.Errors.empty()) << Std(FSaving.Errors.front());
  EXPECT_EQ(FClient.GetPagePaymentLinks("limit=100&offset=0").TotalCount, 0);
}

TEST_F(LinkWindowsTest, LinkFormRefusesAMissingNameOrABadValueBeforeSending) {
  auto screen = Open<TfrmLinks>();
  const struct {
    const char* Name;
    const char* Value;
    const char* Shown;
  } cases[] = {{"", "10,00", "Informe o nome"}, {"Bolo", "dez reais", "Valor"}};
  for (const auto& c : cases) {
    // Drops the previous case's error, so the count below belongs to this case alone.
    FSaving.Errors.clear();
    SetEdit(screen.get(), "edtNome", QString::fromUtf8(c.Name));
    SetEdit(screen.get(), "edtValor", QString::fromUtf8(c.Value));
    Click(screen.get(), "btnSalvar");
    ASSERT_EQ(FSaving.Errors.size(), 1u) << c.Value;
    EXPECT_TRUE(FSaving.Errors.front().contains(QString::fromUtf8(c.Shown)))
        << Std(FSaving.Errors.front());
  }
  // Neither refused form reached the service.
  EXPECT_EQ(FClient.GetPagePaymentLinks("limit=100&offset=0").TotalCount, 0);
}

TEST_F(LinkWindowsTest, CounterQrIsDrawnFromThePayloadAndItsPngDecodesToIt) {
  // The key has to exist before the window opens, because its list is searched straight after.
  const TPixAddressKey key = FClient.CreatePixAddressKey();
  auto screen = Open<TfrmPixLoja>();
  auto* keys = Control<QComboBox>(screen.get(), "cmbChave");
  const int index = keys->findData(ToQ(key.Key));
  ASSERT_GE(index, 0) << "the account's key is not offered";
  keys->setCurrentIndex(index);
  SetEdit(screen.get(), "edtValor", QStringLiteral("12,50"));
  SetEdit(screen.get(), "edtDescricao", QStringLiteral("Balcão"));
  Click(screen.get(), "btnGerar");
  ASSERT_TRUE(FSaving.Errors.empty()) << Std(FSaving.Errors.front());

  const std::string payload =
      Std(Control<QPlainTextEdit>(screen.get(), "MemoPayload")->toPlainText());
  EXPECT_NE(payload.find(key.Key), std::string::npos) << payload;
  // The amount as a payload field: identifier 54, length 05, then the five characters 12.50 typed
  // as "12,50".
  EXPECT_NE(payload.find("540512.50"), std::string::npos) << payload;
  Click(screen.get(), "btnSalvarPng");
  ASSERT_TRUE(FSaving.Errors.empty()) << Std(FSaving.Errors.front());
  // The whole payload must come back from the image, not just the key and the amount looked for
  // above.
  EXPECT_EQ(ZbarText(FSaving.SaveTo), payload);
}

}  // namespace
}  // namespace QD::Test
