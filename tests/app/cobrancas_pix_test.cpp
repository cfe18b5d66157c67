// The PIX screen end to end against the local sandbox; every QR code shown is
// read back by ZXing.
#include <ZXing/ReadBarcode.h>

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>

#include "CobrancasTestSupport.h"
#include "uFrmCobrancasPix.h"

namespace QD::Test {
namespace {

// The texts of every QR symbol ZXing finds in the picture, over white.
std::vector<std::string> Decode(const QImage& picture) {
  // Painting over a white ground keeps transparent pixels from turning dark when the alpha channel
  // is dropped, which would hide the symbol's light modules.
  QImage flat(picture.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  // The painter is a temporary, so painting has ended by the end of this statement and the image
  // can be read.
  QPainter(&flat).drawImage(0, 0, picture);
  const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  // The view points into the pixels of grey and copies nothing, so grey must outlive the reading.
  // The row length is passed because Qt pads each row to a multiple of four bytes: a width of 250
  // takes 252.
  const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                              ZXing::ImageFormat::Lum, static_cast<int>(grey.bytesPerLine()));
  std::vector<std::string> texts;
  for (const auto& r : ZXing::ReadBarcodes(view, hints))
    if (r.isValid()) texts.emplace_back(r.bytes().begin(), r.bytes().end());
  return texts;
}

// These tests press buttons on the screen and then ask the service again through FClient, so what
// is shown is compared with what the service holds and not with fixed text.
class PixScreenTest : public ChargeSandboxTest {
 protected:
  // Presses the button and takes the new identifier out of the success message. Expectations in a
  // helper do not stop the test, so a failure returns an empty string, which callers assert
  // against before going on. The count before the click lets it be called repeatedly on one
  // screen.
  std::string Generate(QWidget* screen) {
    const size_t before = FSeam.Messages.size();
    Click(screen, "btnAdicionar");
    EXPECT_TRUE(FSeam.Errors.empty()) << Std(FSeam.Errors.empty() ? QString() : FSeam.Errors[0]);
    EXPECT_EQ(FSeam.Messages.size(), before + 1);
    return FSeam.Messages.size() > before ? IdOfMessage(FSeam.Messages.back()) : std::string();
  }
  std::string Memo(QWidget* screen, const char* name) {
    return Std(Control<QPlainTextEdit>(screen, name)->toPlainText());
  }
  // The held picture and what the 200 x 200 box shows must both read as `payload`.
  void ExpectQrCodeOf(QWidget* screen, const char* name, const std::string& payload) {
    auto* image = Control<TPictureBox>(screen, name);
    // A failed assertion leaves only this helper, and GoogleTest allows it here because the helper
    // returns void.
    ASSERT_NE(image, nullptr);
    EXPECT_GT(image->PictureImage().width(), 200);  // shown scaled down
    // Comparing the whole list demands exactly one readable symbol as well as the right text.
    EXPECT_EQ(Decode(image->PictureImage()), std::vector<std::string>{payload});
    EXPECT_EQ(image->size(), QSize(200, 200));
    EXPECT_EQ(Decode(image->grab().toImage()), std::vector<std::string>{payload});
  }
};

TEST_F(PixScreenTest, GeneratesForANewCpfThenReusesTheCustomerAndShowsTheQrCode) {
  auto screen = Open<TfrmCobrancasPix>();
  // Before any charge the box shows the PIX picture, not a code.
  EXPECT_FALSE(Control<TPictureBox>(screen.get(), "imgPix")->PictureImage().isNull());
  EXPECT_TRUE(Decode(Control<TPictureBox>(screen.get(), "imgPix")->PictureImage()).empty());

  const std::string cpf = NewCpf();
  SetEdit(screen.get(), "edtCPF", QString::fromStdString(cpf));
  // Typed with a decimal comma; the service must hold 89.9.
  SetEdit(screen.get(), "edtValor", QStringLiteral("89,90"));
  const std::string first = Generate(screen.get());
  ASSERT_FALSE(first.empty());
  // The CPF is new, so the single customer found must come from this charge. Its name is the one
  // the screen offers by default, as the test typed none.
  const std::vector<TCustomer> customers = CustomersWithCpf(cpf);
  ASSERT_EQ(customers.size(), 1u);
  EXPECT_EQ(customers[0].Name, "FULANO DA SILVA");
  const TPayment charge = FClient.GetPayment(first);
  EXPECT_EQ(charge.BillingType, TBillingType::PIX);
  EXPECT_DOUBLE_EQ(charge.Value, 89.9);
  EXPECT_EQ(charge.Customer, customers[0].Id);
  EXPECT_EQ(charge.ExternalReference, EditText(screen.get(), "edtExternalReference"));

  const std::string payload = FClient.GetPixPayload(first);
  // Guards the comparisons below, which would also pass if the payload and the memo were both
  // empty.
  ASSERT_GE(payload.size(), 100u);
  EXPECT_EQ(Memo(screen.get(), "MemoPayLoad"), payload);
  EXPECT_EQ(EditText(screen.get(), "edtUrlFatura"), charge.InvoiceUrl);
  EXPECT_EQ(EditText(screen.get(), "edtId"), first);
  ExpectQrCodeOf(screen.get(), "imgPix", payload);

  const std::string second = Generate(screen.get());
  ASSERT_FALSE(second.empty());
  // Still one customer after the second charge, so the screen found the existing one by its CPF
  // instead of creating another.
  EXPECT_EQ(CustomersWithCpf(cpf).size(), 1u);
  EXPECT_EQ(FClient.GetPayment(second).Customer, customers[0].Id);
  const std::string secondPayload = FClient.GetPixPayload(second);
  // The payloads must differ, otherwise a memo and picture left over from the first charge would
  // pass the next two checks.
  EXPECT_NE(secondPayload, payload);
  EXPECT_EQ(Memo(screen.get(), "MemoPayLoad"), secondPayload);
  ExpectQrCodeOf(screen.get(), "imgPix", secondPayload);
}

TEST_F(PixScreenTest, LookingUpAPendingChargeFetchesThePayloadAndQrCodeAgain) {
  auto screen = Open<TfrmCobrancasPix>();
  SetEdit(screen.get(), "edtCPF", QString::fromStdString(NewCpf()));
  const std::string id = Generate(screen.get());
  ASSERT_FALSE(id.empty());
  // Generating leaves the lookup's own memo empty, so the text found in it later must come from
  // the lookup.
  EXPECT_EQ(Memo(screen.get(), "MemoPayloadUnico"), "");

  // No identifier is typed, because generating has already put the new one in edtId.
  Click(screen.get(), "btnPesquisaCobranca");
  ASSERT_TRUE(FSeam.Errors.empty());
  auto* status = Control<QLabel>(screen.get(), "lblUnStatus");
  EXPECT_EQ(Std(status->text()), "PENDING");
  EXPECT_EQ(TextColour(status), QColor(0, 0, 255));
  const std::string payload = FClient.GetPixPayload(id);
  EXPECT_EQ(Memo(screen.get(), "MemoPayloadUnico"), payload);
  ExpectQrCodeOf(screen.get(), "imgPixPayloadResultUnico", payload);
  const TPayment p = FClient.GetPayment(id);
  // This is the amount the screen offers by default, since the test typed only a CPF. The net
  // amount is set by the service, so the next check formats the value read through the client.
  EXPECT_EQ(Std(Control<QLabel>(screen.get(), "lblUnValue")->text()), "R$ 150,00");
  EXPECT_EQ(Std(Control<QLabel>(screen.get(), "lblUnNetValue")->text()),
            Std(MoneyText(p.NetValue)));
  EXPECT_EQ(EditText(screen.get(), "edtUrlFaturaResultUnico"), p.InvoiceUrl);
}

TEST_F(PixScreenTest, ListSearchFindsTheGeneratedChargeByItsReference) {
  auto screen = Open<TfrmCobrancasPix>();
  SetEdit(screen.get(), "edtCPF", QString::fromStdString(NewCpf()));
  const std::string id = Generate(screen.get());
  ASSERT_FALSE(id.empty());
  const QString reference = Control<QLineEdit>(screen.get(), "edtExternalReference")->text();
  Control<QComboBox>(screen.get(), "cmbParameter")->setCurrentText("externalReference");
  SetEdit(screen.get(), "edtvalue", reference);
  Click(screen.get(), "btnPesquisar");
  ASSERT_TRUE(FSeam.Errors.empty());
  TTableModel& table = Control<TDataGrid>(screen.get(), "dbgMaster")->Table();
  // At least one row and not exactly one, because the sandbox may hold other charges with the same
  // reference. The loop checks the filter on each row and looks for the new charge by its
  // identifier.
  ASSERT_GE(table.RowCount(), 1);
  bool found = false;
  for (int row = 0; row < table.RowCount(); ++row) {
    EXPECT_EQ(table.Text(row, "BillingType"), QStringLiteral("PIX"));
    EXPECT_EQ(table.Text(row, "ExternalReference"), reference);
    if (Std(table.Text(row, "Id")) == id) {
      found = true;
      EXPECT_EQ(table.Text(row, "Status"), QStringLiteral("PENDING"));
      // Both date and format are worked out at run time, since the charge was created today and
      // the column follows the default locale.
      EXPECT_EQ(table.Text(row, "DateCreated"),
                QLocale().toString(QDate::currentDate(), QLocale::ShortFormat));
    }
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace QD::Test
