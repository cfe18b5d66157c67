#include "qr_decode.h"

#include <ZXing/ReadBarcode.h>

#include <cstdio>

namespace qrtest {

TGrey RenderMatrix(const QD::TQREncoder& enc, int scale) {
  const int side = enc.MatrixSide();
  TGrey g;
  g.Width = g.Height = (side + 8) * scale;
  g.Pixels.assign(static_cast<size_t>(g.Width) * g.Height, 255);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      if (!enc.Dark(r, c)) continue;
      for (int y = 0; y < scale; ++y)
        for (int x = 0; x < scale; ++x)
          g.Pixels[static_cast<size_t>((r + 4) * scale + y) * g.Width + (c + 4) * scale + x] = 0;
    }
  return g;
}

static TDecoded FromResult(const ZXing::Result& r) {
  TDecoded d;
  d.Valid = r.isValid();
  if (!d.Valid) {
    d.Error = r.error().msg();
    return d;
  }
  d.Bytes.assign(r.bytes().begin(), r.bytes().end());
  d.EcLevel = r.ecLevel();
  d.SequenceIndex = r.sequenceIndex();
  d.SequenceSize = r.sequenceSize();
  d.SequenceId = r.sequenceId();
  return d;
}

std::vector<TDecoded> DecodeAll(const TGrey& image, bool pure) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setIsPure(pure);
  hints.setTryHarder(!pure);
  hints.setTryRotate(false);
  hints.setTryDownscale(false);
  hints.setMaxNumberOfSymbols(255);
  const ZXing::ImageView view(image.Pixels.data(), image.Width, image.Height,
                              ZXing::ImageFormat::Lum);
  std::vector<TDecoded> out;
  for (const auto& r : ZXing::ReadBarcodes(view, hints)) out.push_back(FromResult(r));
  return out;
}

TDecoded DecodeOne(const TGrey& image) {
  auto all = DecodeAll(image, true);
  if (all.size() == 1) return all.front();
  TDecoded none;
  none.Error = "symbols found: " + std::to_string(all.size());
  return none;
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char buf[4];
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

}  // namespace qrtest
