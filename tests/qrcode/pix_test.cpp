/*
 * Checks the PIX picture from the outside: a payload goes through the helper, the picture is
 * turned to grey, and a separate decoder must give back the same bytes. The geometry, colours and
 * settings the helper leaves on the object are checked beside that. Further tests cover text
 * outside ASCII and the largest payload a symbol can carry.
 */
#include <gtest/gtest.h>

#include <QPainter>
#include <string>

#include "QDAsaasAux.h"
#include "qr_decode.h"

namespace {

// QImage pads each scan line to a multiple of four bytes, so a picture 265 pixels wide has lines
// of 268. Only the first Width bytes of each are copied, which leaves the rows packed as the
// decoder reads them.
qrtest::TGrey Grey(const QImage& image) {
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  qrtest::TGrey g;
  g.Width = grey.width();
  g.Height = grey.height();
  for (int y = 0; y < g.Height; ++y) {
    const uchar* line = grey.constScanLine(y);
    g.Pixels.insert(g.Pixels.end(), line, line + g.Width);
  }
  return g;
}

}  // namespace

struct PixCase {
  int length;
  int version;
};

class QrPixImage : public ::testing::TestWithParam<PixCase> {};

TEST_P(QrPixImage, PayloadBecomesOneByteModeSymbolAtLevelL) {
  const auto tc = GetParam();
  const std::string payload = qrtest::PixPayload(tc.length, static_cast<unsigned>(tc.length));
  // Guards the generator, whose fixed parts are counted by hand; a wrong length would make the
  // expected version meaningless.
  ASSERT_EQ(static_cast<int>(payload.size()), tc.length);
  const auto image = QD::TQDAsaasAux::GetPixPayloaodImage(payload);
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(image->Version(), tc.version);
  // A side has 4 * version + 17 modules and the quiet zone adds 4 at each edge: version 7 gives 53
  // modules, or 265 pixels.
  EXPECT_EQ(image->width(), (4 * tc.version + 25) * 5);
  EXPECT_EQ(image->height(), image->width());
  EXPECT_TRUE(image->SymbolDisped());
  EXPECT_TRUE(image->Transparent());
  EXPECT_EQ(image->Eclevel(), 0);
  EXPECT_EQ(image->Emode(), 2);
  EXPECT_EQ(image->Pxmag(), 5);
  EXPECT_EQ(image->Count(), 1);
  // White 20-pixel quiet zone, then the dark corner of the finder pattern.
  EXPECT_EQ(image->pixelColor(19, 19), QColor(Qt::white));
  EXPECT_EQ(image->pixelColor(20, 20), QColor(Qt::black));
  EXPECT_EQ(image->TransparentColor(), QColor(Qt::white));
  const auto d = qrtest::DecodeOne(Grey(*image));
  ASSERT_TRUE(d.Valid) << d.Error;
  EXPECT_EQ(d.Bytes, payload);
  EXPECT_EQ(d.EcLevel, "L");
}

// Byte capacities at level L: version 7 holds 154, 8 holds 192, 9 holds 230.
INSTANTIATE_TEST_SUITE_P(Lengths, QrPixImage,
                         ::testing::Values(PixCase{150, 7}, PixCase{154, 7}, PixCase{155, 8},
                                           PixCase{170, 8}, PixCase{183, 8}, PixCase{190, 8},
                                           PixCase{193, 9}));

TEST(QrPixImageText, NonAsciiTextIsEncodedAsItsUtf8Bytes) {
  const QString payload = QString::fromUtf8("000201 São João — açaí ✓");
  const auto image = QD::TQDAsaasAux::GetPixPayloaodImage(payload);
  const auto d = qrtest::DecodeOne(Grey(*image));
  ASSERT_TRUE(d.Valid) << d.Error;
  EXPECT_EQ(d.Bytes, payload.toUtf8().toStdString());
  // Len counts UTF-8 bytes, not characters; the dash and the check mark take three bytes each.
  EXPECT_EQ(image->Len(), payload.toUtf8().size());
}

TEST(QrPixImageText, PayloadBeyondVersion40IsNotPainted) {
  const auto image = QD::TQDAsaasAux::GetPixPayloaodImage(std::string(2954, 'p'));
  EXPECT_EQ(image->Version(), 40);
  EXPECT_FALSE(image->SymbolDisped());
  const auto fits = QD::TQDAsaasAux::GetPixPayloaodImage(std::string(2953, 'p'));
  EXPECT_TRUE(fits->SymbolDisped());
  // Version 40 has 177 modules a side, 185 with the quiet zone.
  EXPECT_EQ(fits->width(), 185 * 5);
}
