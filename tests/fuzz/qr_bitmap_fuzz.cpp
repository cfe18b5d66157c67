// Random bytes and random settings through TQRCode: preparation, splitting, grid geometry,
// captions and painting. No crash, no sanitizer report, and the split offsets always cover the
// prepared data in order. Painting is held back while the settings are written, so each input
// paints once, and sizes are kept small (versions up to 6, up to 3 symbols, short codes): large
// symbols only repeat the same loops for longer.
#include <QFont>
#include <QGuiApplication>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "QDCloudQrCode.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "qr_bitmap_fuzz: %s\n", what);
  std::abort();
}

// Reads settings from the front of the input; what is left is the code.
struct TSettings {
  const uint8_t* p;
  size_t n;
  int Take(int modulo) {
    if (n == 0) return 0;
    const int v = p[0] % modulo;
    ++p;
    --n;
    return v;
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TSettings s{data, size};
  // One component for the whole run, as a window keeps one: every setting below is written
  // again for each input, so nothing of the previous input carries over.
  static auto* component = new QD::TQRCode();
  QD::TQRCode& qr = *component;
  qr.SetSymbolEnabled(false);
  qr.SetClearOption(s.Take(2) == 1);
  qr.SetBinaryOperation(s.Take(2) == 1);
  qr.SetAutoVersion(s.Take(2) == 1);
  qr.SetMode(static_cast<QD::TQRMode>(s.Take(3)));
  qr.SetCount(1 + s.Take(3));
  qr.SetColumn(1 + s.Take(4));
  qr.SetNumbering(static_cast<QD::TNumbering>(s.Take(4)));
  qr.SetCommentUpLoc(static_cast<QD::TLocation>(s.Take(3)));
  qr.SetCommentDownLoc(static_cast<QD::TLocation>(s.Take(3)));
  qr.SetCommentUp(s.Take(2) ? QStringLiteral("Cima %1").arg(s.Take(100)) : QString());
  qr.SetCommentDown(s.Take(2) ? QStringLiteral("Baixo") : QString());
  qr.SetSymbolSpaceUp(s.Take(8));
  qr.SetSymbolSpaceLeft(s.Take(8));
  qr.SetVersion(1 + s.Take(6));
  qr.SetEmode(s.Take(5) - 1);
  qr.SetEclevel(s.Take(4));
  qr.SetMasktype(s.Take(9) - 1);
  qr.SetPxmag(1 + s.Take(2));
  qr.SetMatch(s.Take(2) == 1);
  // Out-of-range writes must be ignored, never stored.
  qr.SetPxmag(-5);
  qr.SetCount(0);
  qr.SetVersion(41);
  if (qr.Pxmag() < 1 || qr.Count() < 1 || qr.Version() > 40) Fail("a range was not enforced");

  qr.SetCode(std::string(reinterpret_cast<const char*>(s.p), s.n));
  if (qr.SymbolDisped()) Fail("symbols painted while painting was held back");
  qr.SetSymbolEnabled(true);

  int previous = 0;
  for (int i = 0; i <= qr.Count(); ++i) {
    const int at = qr.Offset(i);
    if (at < previous || at > qr.Len()) Fail("split offsets out of order");
    previous = at;
  }
  if (qr.Offset(qr.Count()) != qr.Len()) Fail("split offsets do not end at the data's length");
  if (qr.SymbolDisped() && qr.isNull()) Fail("symbols reported painted on an empty picture");
  return 0;
}
