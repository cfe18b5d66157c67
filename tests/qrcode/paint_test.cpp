// The fast paths of the bitmap against the plain ones they stand for: opaque colours written
// straight into the pixels against QPainter, and the PIX helper's single drawing against its
// writes run one by one.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "QDAsaasAux.h"
#include "QDCloudQrCode.h"

using QD::TQRCode;

namespace {

std::string Text(int n, unsigned seed) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('!' + (i * 7 + seed) % 90));
  return s;
}

// Everything a caller can read after a drawing.
void ExpectSameState(const TQRCode& a, const TQRCode& b) {
  EXPECT_EQ(a.size(), b.size());
  EXPECT_EQ(a.format(), b.format());
  EXPECT_TRUE(a == b) << "pixels differ";
  EXPECT_EQ(a.SymbolDisped(), b.SymbolDisped());
  EXPECT_EQ(a.Version(), b.Version());
  EXPECT_EQ(a.Count(), b.Count());
  EXPECT_EQ(a.Mode(), b.Mode());
  EXPECT_EQ(a.Parity(), b.Parity());
  EXPECT_EQ(a.MasktypeR(), b.MasktypeR());
  EXPECT_EQ(a.Capacity(), b.Capacity());
  EXPECT_EQ(a.Len(), b.Len());
  EXPECT_EQ(a.Code(), b.Code());
  EXPECT_EQ(a.Transparent(), b.Transparent());
  EXPECT_EQ(a.Emode(), b.Emode());
  EXPECT_EQ(a.Pxmag(), b.Pxmag());
}

}  // namespace

// Black and white given as RGB take the direct path; the same colours given as HSV go through
// QPainter. Every layout must come out pixel for pixel the same.
TEST(QrPaintPaths, DirectPixelsMatchQPainterInEveryLayout) {
  struct TCase {
    const char* Name;
    std::function<void(TQRCode&)> Setup;
    std::string Code = Text(70, 3);
  };
  const TCase cases[] = {
      {"one symbol", [](TQRCode& qr) { qr.SetPxmag(3); }},
      {"offset inside a matched picture",
       [](TQRCode& qr) {
         qr.SetPxmag(2);
         qr.SetMatch(true);
         qr.SetSymbolLeft(5);
         qr.SetSymbolTop(9);
       }},
      {"above and left of the picture, matched",
       [](TQRCode& qr) {
         qr.SetPxmag(4);
         qr.SetMatch(true);
         qr.SetSymbolLeft(-13);
         qr.SetSymbolTop(-22);
       }},
      {"beyond the picture, not matched",
       [](TQRCode& qr) {
         qr.SetPxmag(2);
         qr.SetSymbolLeft(17);
         qr.SetSymbolTop(-9);
         qr.SetSymbolSpaceLeft(6);
       }},
      {"grid with spaces, matched",
       [](TQRCode& qr) {
         qr.SetPxmag(1);
         qr.SetCount(7);
         qr.SetColumn(3);
         qr.SetMatch(true);
         qr.SetSymbolSpaceUp(3);
         qr.SetSymbolSpaceDown(5);
         qr.SetSymbolSpaceLeft(2);
         qr.SetSymbolSpaceRight(4);
       }},
      {"grid, not matched",
       [](TQRCode& qr) {
         qr.SetPxmag(2);
         qr.SetCount(4);
         qr.SetColumn(2);
       }},
      {"fails after the first symbol",
       [](TQRCode& qr) {
         qr.SetPxmag(2);
         qr.SetAutoVersion(false);
         qr.SetEmode(0);
         qr.SetCount(2);
         qr.SetVersion(1);
         qr.SetMatch(true);
       },
       "1234567890ABCDEFGHIJ"},
  };
  for (const auto& tc : cases) {
    SCOPED_TRACE(tc.Name);
    TQRCode direct, painted;
    for (TQRCode* qr : {&direct, &painted}) {
      qr->SetAutoVersion(true);
      qr->SetEmode(2);
    }
    tc.Setup(direct);
    tc.Setup(painted);
    painted.SetSymbolColor(QColor::fromHsv(0, 0, 0));
    painted.SetBackColor(QColor::fromHsv(0, 0, 255));
    direct.SetCode(tc.Code);
    painted.SetCode(tc.Code);
    ASSERT_FALSE(direct.isNull());
    EXPECT_TRUE(direct == painted) << "pixels differ";
    EXPECT_EQ(direct.SymbolDisped(), painted.SymbolDisped());
    EXPECT_EQ(direct.SymbolDisped(), std::string(tc.Name).find("fails") != 0);
  }
}

// The helper draws once; the result must be what its writes give one by one, including when the
// payload does not fit and nothing is painted.
TEST(QrPaintPaths, PixHelperEqualsItsWritesOneByOne) {
  for (const int length : {0, 1, 17, 190, 2953, 2954, 4000}) {
    SCOPED_TRACE(length);
    const std::string payload = Text(length, static_cast<unsigned>(length));
    const auto helper = QD::TQDAsaasAux::GetPixPayloaodImage(payload);
    TQRCode plain;
    plain.SetAutoVersion(true);
    plain.SetPxmag(5);
    plain.SetEmode(2);
    plain.SetTransparent(true);
    plain.SetSymbolColor(Qt::black);
    plain.SetBackColor(Qt::white);
    plain.SetCode(payload);
    ExpectSameState(*helper, plain);
    EXPECT_EQ(helper->SymbolDisped(), length <= 2953);
  }
}

// After the helper returns, the object behaves as any other: each write draws and fires events.
TEST(QrPaintPaths, PixHelperResultDrawsOnLaterWrites) {
  const auto image = QD::TQDAsaasAux::GetPixPayloaodImage(Text(40, 1));
  int painted = 0;
  image->SetOnPaintedSymbol([&](TQRCode*, bool) { ++painted; });
  image->SetPxmag(2);
  EXPECT_EQ(painted, 1);
  EXPECT_EQ(image->width(), image->SymbolWidth());
  EXPECT_TRUE(image->SymbolDisped());
}
