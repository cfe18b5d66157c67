// Pins every module and pixel the encoder and the bitmap produce, as hashes taken from a known
// good build: a speed change that moves a single module, mask choice, penalty score or pixel
// shows here, beside the decode tests that only prove a symbol still reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QDAsaasAux.h"
#include "QDCloudQrCode.h"
#include "QDQrEncoder.h"
#include "QDQrMaskScore.h"

using QD::TQRCode;
using QD::TQREncoder;

namespace {

// FNV-1a, 64 bits.
struct THash {
  uint64_t Value = 1469598103934665603ull;
  // Each byte is mixed in by XOR and then multiplied, so the result depends on the order of the
  // bytes as well as on their values. The pinned hashes hold only while the callers add the same
  // values in the same order.
  void Add(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) {
      Value ^= p[i];
      Value *= 1099511628211ull;
    }
  }
  // Hashes the int as it lies in memory, so the pins depend on its width and byte order. A bool
  // argument widens to int and is added at that full width too.
  void Add(int v) { Add(&v, sizeof v); }
};

std::string Hex(uint64_t v) {
  // Sixteen digits and the terminator take 17 characters. The zero padding matters: the pin of
  // version 18 starts with a 0 that the text must keep.
  char s[19];
  std::snprintf(s, sizeof s, "%016llx", static_cast<unsigned long long>(v));
  return s;
}

// The finished symbol as seen from outside: side, every module's colour, the mask used and,
// for an automatic mask, the eight penalty scores behind the choice.
void AddSymbol(THash& h, const TQREncoder& enc, int mask) {
  const int side = enc.MatrixSide();
  h.Add(side);
  for (int r = 0; r < side; ++r)
    for (int c = 0; c < side; ++c) h.Add(enc.Dark(r, c) ? "1" : "0", 1);
  h.Add(enc.MasktypeR());
  // With an automatic mask, a changed score shows up even where the same mask still wins.
  if (mask < 0)
    for (int m = 0; m < 8; ++m) h.Add(enc.MaskScores()[m]);
}

// The generator comes by reference, so each call goes on where the last one stopped. The C++
// standard fixes the output of mt19937 for a seed; taking the low byte directly avoids the library
// distributions, whose results may differ between implementations.
std::string RandomBytes(std::mt19937& rng, int n) {
  std::string s(static_cast<size_t>(n), '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The pointer reaches into the string, which must outlive its use and stay unchanged; the callers
// pass named strings or table entries, not temporaries.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int Len(const std::string& s) { return static_cast<int>(s.size()); }

// One version: random bytes filling three quarters of the byte capacity at each level with the
// automatic mask, then the eight fixed masks at one level.
uint64_t VersionHash(TQREncoder& enc, int version) {
  THash h;
  // One generator serves the whole version, so a different capacity at one level would also shift
  // the random data of the levels after it and of the fixed masks.
  std::mt19937 rng(static_cast<unsigned>(version) * 7919u);
  for (int level = 0; level < 4; ++level) {
    const int cap = enc.VersionInfo(version).Level[level].Capacity[2];
    // Index 2 of the capacities goes with the mode 2 given to Encode. Version 1 at level 0 holds
    // 17 bytes, so 17 * 3 / 4 gives 12; the lower bound of 1 rules out an empty payload.
    const std::string data = RandomBytes(rng, std::max(1, cap * 3 / 4));
    // ASSERT_TRUE cannot stand here, as it returns without a value and this function returns the
    // hash. After a failed Encode the loop goes on and the hash is still compared.
    EXPECT_TRUE(enc.Encode(Bytes(data), Len(data), version, level, 2, -1));
    AddSymbol(h, enc, -1);
  }
  // The level rotates with the version: version 5 runs its fixed masks at level 1, version 8 at
  // level 0.
  const int level = version % 4;
  const int cap = enc.VersionInfo(version).Level[level].Capacity[2];
  const std::string data = RandomBytes(rng, std::max(1, cap / 2));
  // The data is drawn once, before the loop, so these eight symbols differ only by the mask asked
  // for.
  for (int mask = 0; mask < 8; ++mask) {
    EXPECT_TRUE(enc.Encode(Bytes(data), Len(data), version, level, 2, mask));
    AddSymbol(h, enc, mask);
  }
  return h.Value;
}

struct TVersionPin {
  int Version;
  const char* Hash;
};

// Each hash folds twelve symbols into one value, four with an automatic mask and eight with a
// fixed one, so a mismatch names the version but not the level or mask.
const TVersionPin kVersionPins[] = {
    {1, "26f9c37dffeb7a5f"},  {2, "9e99370c95c49d66"},  {3, "275a58b9f324fd3f"},
    {4, "db9e88c4f8b5b8f0"},  {5, "56bda3e9ae2d3eab"},  {6, "748bc76177381c1e"},
    {7, "382f591bb3d54a22"},  {8, "c8fbc926b3af82b4"},  {9, "9bb7500b1b0d7f61"},
    {10, "8a5a0c66ce49c67f"}, {11, "8993d3b250e49c68"}, {12, "deeefdc84b1fb3cf"},
    {13, "e11a192a7d4a9996"}, {14, "41f04893e8ebb06d"}, {15, "f5dfddb1d2fc3b1e"},
    {16, "82e8f935842d5352"}, {17, "4de40186939528dc"}, {18, "02622c085dcfc966"},
    {19, "e928aea9385973b8"}, {20, "d0e9e2dce6ce9850"}, {21, "cb902fec8ac558d8"},
    {22, "fa4ec2d97192cb5a"}, {23, "50a3822034cd6fb4"}, {24, "238f6d99597def8a"},
    {25, "55aed7398c6349c9"}, {26, "4b7e4409c5347d1a"}, {27, "73878bdbea7bfcd0"},
    {28, "d1a8336fa11c51d9"}, {29, "4f924594dbd2d7b9"}, {30, "e2b6e2020e304a57"},
    {31, "bfdd8f9c5bcf0614"}, {32, "a0910de6a602230d"}, {33, "c3296a25977d8416"},
    {34, "91829bd309cca086"}, {35, "5cdf6a635536e292"}, {36, "0bfda7517b4367ac"},
    {37, "a44d54fe7a105f70"}, {38, "8e3e05b4f9e93e44"}, {39, "736a8ff8ac4fd404"},
    {40, "441e3d3207337eb8"},
};

}  // namespace

// Both compiled copies of the mask scoring (portable, and the processor's own where it differs).
class QrPinnedScoring : public ::testing::TestWithParam<bool> {
 protected:
  // Both settings are compared with the same pins, so the two copies must agree on every score.
  void SetUp() override { QD::QRUsePortableScoring(GetParam()); }
  // The switch is not part of an encoder object, so it is put back for the tests that follow in
  // the same process.
  void TearDown() override { QD::QRUsePortableScoring(false); }
};

TEST_P(QrPinnedScoring, EveryVersionLevelAndMaskKeepsEveryModule) {
  auto enc = std::make_unique<TQREncoder>();
  for (const auto& pin : kVersionPins)
    EXPECT_EQ(Hex(VersionHash(*enc, pin.Version)), pin.Hash) << "version " << pin.Version;
}

INSTANTIATE_TEST_SUITE_P(Code, QrPinnedScoring, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Becomes the last part of the test's name, where GoogleTest accepts
                           // only letters, digits and underscores.
                           return info.param ? "Portable" : "Chosen";
                         });

// The automatic segmentation (Shift JIS pairs as bytes there), fixed Kanji,
// structured append and the empty symbol.
TEST(QrPinnedSymbols, AutomaticModesAndHeadersKeepEveryModule) {
  struct TCase {
    const char* Name;
    std::string Data;
    // In the order Encode takes them; -1 leaves the mode or the mask to the encoder.
    int Version, Level, Mode, Mask;
    bool Connect;
    const char* Hash;
  };
  // Five two-byte pairs. The second pair ends in 0x7B, an ASCII value, so a pair cannot be told by
  // the high bit of both its bytes.
  const std::string kanji = "\x93\xfa\x96\x7b\x8c\xea\x82\xc5\x82\xb7";
  // Digits, capitals, lower case and byte pairs follow each other, which gives the automatic
  // segmentation several borders to place.
  const std::string mixed = "0123456789012345ABCDEFGH:/ abc" + kanji + "99999999999999xyz";
  const TCase cases[] = {
      {"numeric", std::string(500, '7') + "0123456789", 10, 1, -1, -1, false, "2209cef969d493c7"},
      {"alphanumeric", "HTTPS://EXAMPLE.INVALID/PIX/" + std::string(40, 'Z'), 4, 0, -1, -1, false,
       "4e91b07bb8ca74f1"},
      {"shift jis, automatic", kanji + kanji + kanji, 3, 2, -1, -1, false, "265fab01086da68e"},
      {"kanji fixed", kanji, 1, 0, 3, 6, false, "d69920b499a5fde4"},
      {"mixed", mixed, 5, 1, -1, -1, false, "fdc32e5d9d186351"},
      {"mixed, connected", mixed, 6, 2, -1, 3, true, "c2a7ee1786103b3c"},
      {"bytes, connected", "br.gov.bcb.pix", 2, 0, 2, -1, true, "9e9389730531c11c"},
      {"empty", "", 1, 0, -1, -1, false, "dcd6a3fa8834fbaa"},
      {"empty version 40", "", 40, 3, 2, -1, false, "c04f0b0133c023f6"},
  };
  auto enc = std::make_unique<TQREncoder>();
  for (const auto& tc : cases) {
    // The encoder is shared by the cases and EmodeR is hashed below, so it is reset first; a mode
    // left over from the previous case must not reach the hash.
    enc->SetEmodeR(-1);
    const QD::TQRConnect connect{2, 3, 0x5A};
    // A failure here ends the whole test, so the cases after it do not run.
    ASSERT_TRUE(enc->Encode(Bytes(tc.Data), Len(tc.Data), tc.Version, tc.Level, tc.Mode, tc.Mask,
                            tc.Connect ? &connect : nullptr))
        << tc.Name;
    THash h;
    AddSymbol(h, *enc, tc.Mask);
    h.Add(enc->EmodeR());
    EXPECT_EQ(Hex(h.Value), tc.Hash) << tc.Name;
  }
}

namespace {

// Every pixel of the picture with its size and the state a drawing leaves behind.
uint64_t ImageHash(const TQRCode& qr) {
  THash h;
  h.Add(qr.width());
  h.Add(qr.height());
  h.Add(static_cast<int>(qr.format()));
  for (int y = 0; y < qr.height(); ++y) {
    for (int x = 0; x < qr.width(); ++x) {
      // pixel() gives 32-bit ARGB whatever the storage format, and unlike a raw scan line it
      // brings in no padding bytes.
      const QRgb px = qr.pixel(x, y);
      h.Add(&px, sizeof px);
    }
  }
  h.Add(qr.SymbolDisped());
  h.Add(qr.Version());
  h.Add(qr.Count());
  h.Add(static_cast<int>(qr.Mode()));
  h.Add(qr.Parity());
  h.Add(qr.MasktypeR());
  h.Add(qr.Capacity());
  return h.Value;
}

// Every character is ASCII, so n is the length in bytes as well. The alphabet's order and size are
// part of the pins, since each character is picked by remainder.
std::string Payload(int n, unsigned seed) {
  std::mt19937 rng(seed);
  const std::string alphabet =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz.-/:* ";
  std::string s(static_cast<size_t>(n), ' ');
  for (auto& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

}  // namespace

TEST(QrPinnedImages, PixImagesKeepEveryPixel) {
  struct TCase {
    int Length;
    const char* Hash;
  };
  // 150 and 155 lie on either side of the 154 bytes that version 7 holds at level L, so the
  // picture grows from 265 to 285 pixels between them.
  const TCase cases[] = {
      {1, "8c6e732546975021"},    {25, "2630b0505e1aeb97"},  {150, "4aa51acc23f74df7"},
      {155, "e393148db1e8582f"},  {190, "b14a475f3ed028f7"}, {600, "176f9b53c0089615"},
      {2953, "3b93751c7c7deb4d"},
  };
  for (const auto& tc : cases) {
    const auto image = QD::TQDAsaasAux::GetPixPayloaodImage(Payload(tc.Length, 99u + tc.Length));
    EXPECT_EQ(Hex(ImageHash(*image)), tc.Hash) << "length " << tc.Length;
  }
}

// Grids, cells partly outside the picture, translucent and non-RGB colours, failed drawings.
TEST(QrPinnedImages, BitmapSettingsKeepEveryPixel) {
  struct TCase {
    const char* Name;
    std::function<void(TQRCode&)> Setup;
    const char* Hash;
  };
  const TCase cases[] = {
      {"grid matched",
       [](TQRCode& qr) {
         // Five symbols in two columns leave one cell of the last row without a symbol.
         qr.SetPxmag(3);
         qr.SetCount(5);
         qr.SetColumn(2);
         qr.SetMatch(true);
         qr.SetSymbolLeft(7);
         qr.SetSymbolTop(3);
         qr.SetSymbolSpaceLeft(5);
         qr.SetSymbolSpaceRight(2);
         qr.SetSymbolSpaceUp(4);
         qr.SetSymbolSpaceDown(6);
         qr.SetVersion(3);
         qr.SetCode(Payload(60, 1));
       },
       "5453bfdb4e12886b"},
      {"grid clipped",
       [](TQRCode& qr) {
         // At two pixels a module, the top of -6 moves the drawing up by three modules.
         qr.SetPxmag(2);
         qr.SetCount(3);
         qr.SetSymbolLeft(11);
         qr.SetSymbolTop(-6);
         qr.SetSymbolSpaceLeft(9);
         qr.SetAutoVersion(true);
         qr.SetCode(Payload(90, 2));
       },
       "de44b1a4fe91190b"},
      {"translucent colours",
       [](TQRCode& qr) {
         // Alpha values of 128 and 90 are not opaque, so these colours do not qualify for writing
         // straight into the pixels.
         qr.SetPxmag(4);
         qr.SetSymbolColor(QColor(200, 10, 40, 128));
         qr.SetBackColor(QColor(250, 250, 200, 90));
         qr.SetAutoVersion(true);
         qr.SetCode(Payload(40, 3));
       },
       "ed3636ceec26e9e7"},
      {"hsv colours",
       [](TQRCode& qr) {
         qr.SetPxmag(2);
         qr.SetSymbolColor(QColor::fromHsvF(0.61f, 0.83f, 0.37f));
         qr.SetBackColor(QColor::fromHsvF(0.13f, 0.07f, 0.97f));
         qr.SetAutoVersion(true);
         qr.SetEclevel(3);
         qr.SetCode(Payload(120, 4));
       },
       "7be69cca36f59d75"},
      {"connected, fixed mask",
       [](TQRCode& qr) {
         qr.SetPxmag(1);
         qr.SetMasktype(5);
         qr.SetMode(QD::TQRMode::qrConnect);
         qr.SetCount(4);
         qr.SetColumn(4);
         qr.SetMatch(true);
         qr.SetAutoVersion(true);
         qr.SetCode(Payload(300, 5));
       },
       "331699b8e8513c4c"},
      {"too small, kept",
       [](TQRCode& qr) {
         // The 47 bytes exceed what two version 1 symbols can hold in byte mode, at most 17 each.
         qr.SetPxmag(2);
         qr.SetEmode(2);
         qr.SetCount(2);
         qr.SetVersion(1);
         qr.SetCode(Payload(30, 6) + Payload(17, 7));
       },
       "c2cb926ec623ad54"},
      {"too small, cleared",
       [](TQRCode& qr) {
         // 18 bytes is one more than version 1 holds at its roomiest level. The option is set
         // before the code, so it is in force when the drawing fails.
         qr.SetClearOption(true);
         qr.SetEmode(2);
         qr.SetVersion(1);
         qr.SetCode(Payload(18, 8));
       },
       "128b32c818377bd4"},
      {"disabled",
       [](TQRCode& qr) {
         // The order is the point: the code is set while drawing is enabled, and the module size
         // changes only after it is disabled.
         qr.SetCode(Payload(20, 9));
         qr.SetSymbolEnabled(false);
         qr.SetPxmag(3);
       },
       "8cb0c91c1837aad8"},
  };
  // A new object for each case keeps settings from leaking into the next one.
  for (const auto& tc : cases) {
    TQRCode qr;
    tc.Setup(qr);
    EXPECT_EQ(Hex(ImageHash(qr)), tc.Hash)
        << tc.Name << ": version " << qr.Version() << ", painted " << qr.SymbolDisped();
  }
}
