/*
 * Supplies the encoder tests with pictures, a decoder and payloads. A module matrix can be
 * rendered as a grey picture, and such a picture, or one made elsewhere, is read by ZXing and
 * copied into plain result records. The payload builder gives repeatable PIX-like texts of a
 * chosen length.
 */
#include "qr_decode.h"

#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <random>

namespace qrtest {

TGrey RenderMatrix(const QD::TQREncoder& enc, int scale) {
  const int side = enc.MatrixSide();
  TGrey g;
  // The 8 extra modules are the quiet zone, 4 on each side: a side of 21 at scale 3 gives 87
  // pixels.
  g.Width = g.Height = (side + 8) * scale;
  g.Pixels.assign(static_cast<size_t>(g.Width) * g.Height, 255);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) {
      if (!enc.Dark(r, c)) continue;
      // Module (0, 0) starts at pixel 4 * scale in both directions, past the quiet zone.
      for (int y = 0; y < scale; ++y)
        for (int x = 0; x < scale; ++x)
          g.Pixels[static_cast<size_t>((r + 4) * scale + y) * g.Width + (c + 4) * scale + x] = 0;
    }
  return g;
}

static TDecoded FromResult(const ZXing::Result& r) {
  TDecoded d;
  d.Valid = r.isValid();
  // A failed read carries only its error text; the other fields keep their defaults.
  if (!d.Valid) {
    d.Error = r.error().msg();
    return d;
  }
  d.Bytes.assign(r.bytes().begin(), r.bytes().end());
  d.Text = r.text();
  d.EcLevel = r.ecLevel();
  d.SequenceIndex = r.sequenceIndex();
  d.SequenceSize = r.sequenceSize();
  d.SequenceId = r.sequenceId();
  return d;
}

// Pure mode expects one upright symbol and nothing else in the picture; otherwise ZXing searches
// harder and may return several.
std::vector<TDecoded> DecodeAll(const TGrey& image, bool pure) {
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setIsPure(pure);
  hints.setTryHarder(!pure);
  hints.setTryRotate(false);
  hints.setTryDownscale(false);
  hints.setMaxNumberOfSymbols(255);
  // The view does not copy the pixels, and with no stride given it takes the rows as packed, Width
  // bytes each.
  const ZXing::ImageView view(image.Pixels.data(), image.Width, image.Height,
                              ZXing::ImageFormat::Lum);
  std::vector<TDecoded> out;
  for (const auto& r : ZXing::ReadBarcodes(view, hints)) out.push_back(FromResult(r));
  return out;
}

// Zero symbols and several both count as failure, with the number found in Error.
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
  // Reading as unsigned char keeps 0xE9 as E9; a negative char would widen to FFFFFFE9.
  for (unsigned char c : bytes) {
    std::snprintf(buf, sizeof buf, "%02X", c);
    out += buf;
  }
  return out;
}

// Writes the id, a two-digit length and the value: "58" with "BR" gives "5802BR". Values must stay
// within 99 characters.
static std::string Field(const std::string& id, const std::string& value) {
  char len[8];
  std::snprintf(len, sizeof len, "%02d", static_cast<int>(value.size()));
  return id + len + value;
}

// Exact lengths run from 142, where the address is just its 20-character start, to 199, where the
// account field reaches 99 characters.
std::string PixPayload(int length, unsigned seed) {
  std::mt19937 rng(seed);
  const std::string head = Field("00", "01") + Field("01", "12");
  const std::string tail = Field("52", "0000") + Field("53", "986") + Field("54", "123.45") +
                           Field("58", "BR") + Field("59", "LOJA EXEMPLO LTDA") +
                           Field("60", "SAO PAULO") + Field("62", Field("05", "***"));
  // The merchant account's address takes whatever length is left; 122 characters are fixed.
  std::string url = "pix.example.invalid/";
  while (static_cast<int>(url.size()) < length - 122)
    url += "abcdefghijklmnopqrstuvwxyz0123456789"[rng() % 36];
  const std::string account = Field("00", "br.gov.bcb.pix") + Field("25", url);
  std::string p = head + Field("26", account) + tail + "6304";
  const char* hex = "0123456789ABCDEF";
  // These four characters are random, not computed from the text, so the payload serves for
  // comparing bytes.
  for (int i = 0; i < 4; ++i) p += hex[rng() % 16];
  return p;
}

}  // namespace qrtest
