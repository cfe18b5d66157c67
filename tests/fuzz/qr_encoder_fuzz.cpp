// Random bytes and random settings through data preparation, splitting and the encoder; every
// symbol the encoder reports as done must read back through ZXing with the same bytes.
#include <ZXing/ReadBarcode.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "QDQrData.h"
#include "QDQrEncoder.h"

namespace {

[[noreturn]] void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "qr_encoder_fuzz: %s %s\n", what, detail.c_str());
  std::abort();
}

// Stops after 64 bytes, so the failure text stays at 128 characters or fewer however long the part
// is.
std::string Hex(const uint8_t* p, int n) {
  std::string s;
  char buf[4];
  for (int i = 0; i < n && i < 64; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", p[i]);
    s += buf;
  }
  return s;
}

// Draws the matrix at one pixel per module and compares what ZXing reads from it with what went
// in: bytes, level and structured-append header. The first difference aborts the run.
void CheckDecodes(const QD::TQREncoder& enc, const uint8_t* data, int len,
                  const QD::TQRConnect* connect, int level) {
  const int side = enc.MatrixSide();
  // Leaves a quiet zone of four light modules on each side: version 1 has 21 modules, so its
  // picture is 29 pixels wide and module (0, 0) lands on pixel (4, 4).
  const int width = side + 8;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * width), 255);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c)
      if (enc.Dark(r, c)) pixels[static_cast<size_t>((r + 4) * width + c + 4)] = 0;
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  // The picture holds nothing but an upright, unscaled symbol, which is what the pure hint
  // promises the reader.
  hints.setIsPure(true);
  const auto result = ZXing::ReadBarcode(
      ZXing::ImageView(pixels.data(), width, width, ZXing::ImageFormat::Lum), hints);
  const std::string detail = "version " + std::to_string((side - 17) / 4) + " level " +
                             std::to_string(level) + " data " + Hex(data, len);
  if (!result.isValid()) Fail("symbol does not decode:", detail + " " + result.error().msg());
  const auto& bytes = result.bytes();
  // The length test comes first, and memcmp is skipped for an empty part, whose pointers need not
  // be valid.
  if (static_cast<int>(bytes.size()) != len || (len && std::memcmp(bytes.data(), data, len) != 0))
    Fail("decoded bytes differ:", detail);
  static const char* kLevels[4] = {"L", "M", "Q", "H"};
  if (result.ecLevel() != kLevels[level]) Fail("level differs:", detail);
  if (connect) {
    // Number counts from 1 while ZXing's index counts from 0; the parity comes back as decimal
    // text.
    if (result.sequenceIndex() != connect->Number - 1 || result.sequenceSize() != connect->Count ||
        result.sequenceId() != std::to_string(connect->Parity))
      Fail("structured append differs:", detail);
  } else if (result.sequenceIndex() != -1) {
    Fail("unexpected structured append:", detail);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size) {
  // The first four bytes are settings. An input of exactly four bytes is still used and tests the
  // empty code.
  if (size < 4) return 0;
  static auto* enc = new QD::TQREncoder();  // large: one instance, as a component keeps it
  // Versions up to 20 (0: the fitting version; inputs are kept short enough that it stays
  // small): larger symbols repeat the same steps over more modules at a tenth of the speed.
  const int versionPick = input[0] % 21;
  const int level = input[1] & 3;
  // The low two bits gave the level; the remaining six give a mode from -1 to 3. For 0x0D the
  // level is 1 and the mode is 3 % 5 - 1 = 2.
  const int mode = static_cast<int>((input[1] >> 2) % 5) - 1;
  const int mask = static_cast<int>(input[2] % 9) - 1;
  const bool binaryOperation = (input[2] >> 4) & 1;
  int count = 1 + input[3];
  const std::string code(reinterpret_cast<const char*>(input + 4), size - 4);

  const QD::TQRPrepared prepared = QD::QRPrepareData(code, binaryOperation);
  if (prepared.Bytes.size() > code.size()) Fail("preparation grew the data", "");
  if (!binaryOperation && prepared.Bytes != code) Fail("literal data changed", "");
  const auto* data = reinterpret_cast<const uint8_t*>(prepared.Bytes.data());
  const int len = static_cast<int>(prepared.Bytes.size());

  QD::TQRMode qrMode = (input[2] >> 5) & 1 ? QD::TQRMode::qrConnect : QD::TQRMode::qrPlus;
  int parity = 0;
  static std::vector<int> offsets(QD::kQrMaxParts + 1);
  // May lower count and rewrite qrMode and parity, so everything below uses the values it leaves
  // rather than those requested.
  QD::QRSplit(data, len, nullptr, count, qrMode, parity, offsets.data());
  if (offsets[0] != 0 || offsets[count] != len) Fail("split ends wrong", "");
  // With one part the loop does not run, which lets empty data pass with both offsets at 0.
  for (int i = 1; i < count; ++i)
    if (offsets[i] <= offsets[i - 1]) Fail("split points do not rise", "");
  if ((count == 1) != (qrMode == QD::TQRMode::qrSingle) ||
      (qrMode == QD::TQRMode::qrConnect && count > 16))
    Fail("count and mode disagree", std::to_string(count));

  // A few parts per input keep the run fast; the first part is always checked.
  const int parts = count < 2 ? count : 2;
  for (int k = 1; k <= parts; ++k) {
    const uint8_t* part = data + offsets[k - 1];
    const int n = offsets[k] - offsets[k - 1];
    // FittingVersion receives just a length and a level, so the mode is set on the encoder
    // beforehand.
    enc->SetEmodeR(mode);
    const int version = versionPick ? versionPick : enc->FittingVersion(n, level);
    const QD::TQRConnect connect{k, count, parity};
    const QD::TQRConnect* header = qrMode == QD::TQRMode::qrConnect ? &connect : nullptr;
    const int before = enc->MasktypeR();
    // A refusal is a legitimate outcome, for instance when the part is too long for the picked
    // version, but it must leave the previously reported mask alone.
    if (!enc->Encode(part, n, version, level, mode, mask, header)) {
      if (enc->MasktypeR() != before) Fail("failed encoding changed the mask", "");
      continue;
    }
    if (mask < 0 && (enc->MasktypeR() < 0 || enc->MasktypeR() > 7)) Fail("no mask chosen", "");
    CheckDecodes(*enc, part, n, header, level);
  }
  return 0;
}
