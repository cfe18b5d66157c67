/*
 * Drives a QR encoder and checks it against table values of the standard, hand-worked scores and a
 * separate decoder. Data goes through Encode with a version, level, mode and mask, where -1 for
 * mode or mask leaves the choice to the encoder. The result is then read module by module through
 * Dark and Cell, or rendered and handed to DecodeOne. One encoder object often serves many Encode
 * calls and keeps a reported mode and mask between them. The two-argument FittingVersion reads
 * that mode, so tests that use it set EmodeR first. Random data comes from fixed seeds, which
 * makes failures repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "QDQrEncoder.h"
#include "qr_decode.h"

using QD::TQREncoder;
using qrtest::DecodeOne;
using qrtest::Hex;
using qrtest::RenderMatrix;

namespace {

// The pointer borrows the string's storage, so the string has to outlive the use. The length
// travels separately through Len, because test data may contain zero bytes.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int Len(const std::string& s) { return static_cast<int>(s.size()); }

// The encoder is large (fixed working storage): keep it off the stack.
std::unique_ptr<TQREncoder> NewEncoder() { return std::make_unique<TQREncoder>(); }

// Indexed by the encoder's level number, 0 to 3, and compared with the letter the decoder reports.
const char* kLevelName[4] = {"L", "M", "Q", "H"};

// Takes the low eight bits of each draw, so zero and values above 0x7F occur too.
std::string RandomBytes(std::mt19937& rng, int n) {
  std::string s(static_cast<size_t>(n), '\0');
  for (auto& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// The alphabet must not be empty, since its size is the divisor.
std::string RandomFromAlphabet(std::mt19937& rng, int n, const std::string& alphabet) {
  std::string s(static_cast<size_t>(n), '\0');
  for (auto& c : s) c = alphabet[rng() % alphabet.size()];
  return s;
}

// Shift JIS double-byte characters that the Kanji mode can carry.
std::string RandomKanji(std::mt19937& rng, int chars) {
  // Counts characters, not bytes: the result is 2 * chars bytes long. Lead bytes fall in 0x81-0x9F
  // or 0xE0-0xEA, which stays below the 0xEBBF where Kanji mode ends.
  std::string s;
  while (static_cast<int>(s.size()) < chars * 2) {
    const bool high = rng() % 2;
    const int lead =
        high ? 0xE0 + static_cast<int>(rng() % 11) : 0x81 + static_cast<int>(rng() % 31);
    int trail = 0x40 + static_cast<int>(rng() % (0xFC - 0x40 + 1));
    // 0x7F is not a valid trail byte. Skipping before either push keeps the string made of whole
    // pairs; the next pass draws a new lead as well.
    if (trail == 0x7F) continue;
    s.push_back(static_cast<char>(lead));
    s.push_back(static_cast<char>(trail));
  }
  return s;
}

const std::string kDigits = "0123456789";
// The 45 characters of alphanumeric mode: ten digits, 26 capitals and nine others, the space among
// them.
const std::string kAlnumChars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";

// Encodes, decodes with the independent reader and compares the bytes.
void ExpectRoundTrip(TQREncoder& enc, const std::string& data, int version, int level, int mode,
                     int mask) {
  // A failed ASSERT returns from this helper alone; the calling test carries on with its next
  // statement.
  ASSERT_TRUE(enc.Encode(Bytes(data), Len(data), version, level, mode, mask))
      << "version " << version << " level " << level << " mode " << mode;
  ASSERT_EQ(enc.MatrixSide(), 17 + 4 * version);
  // The decoder receives just the rendered picture, so it has to recover version, level and mask
  // from the symbol itself.
  const auto decoded = DecodeOne(RenderMatrix(enc));
  ASSERT_TRUE(decoded.Valid) << decoded.Error << " version " << version << " level " << level
                             << " mode " << mode << " mask " << mask;
  // Compared as hex so that a mismatch in unprintable bytes stays readable.
  EXPECT_EQ(Hex(decoded.Bytes), Hex(data)) << "version " << version << " level " << level;
  EXPECT_EQ(decoded.EcLevel, kLevelName[level]);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The version table against the standard's own numbers.

TEST(QrVersionTable, TotalsDataCodewordsAndCapacitiesAreTheStandards) {
  // Entry 0 is a filler that lets the version number serve as the index.
  const int total[41] = {0,    26,   44,   70,   100,  134,  172,  196,  242,  292,  346,
                         404,  466,  532,  581,  655,  733,  815,  901,  991,  1085, 1156,
                         1258, 1364, 1474, 1588, 1706, 1828, 1921, 2051, 2185, 2323, 2465,
                         2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};
  // Rows are versions, columns the levels L, M, Q, H. The rows stop at version 10; above that the
  // data counts are checked through the block sums below.
  const int data[11][4] = {{0, 0, 0, 0},         {19, 16, 13, 9},     {34, 28, 22, 16},
                           {55, 44, 34, 26},     {80, 64, 48, 36},    {108, 86, 62, 46},
                           {136, 108, 76, 60},   {156, 124, 88, 66},  {194, 154, 110, 86},
                           {232, 182, 132, 100}, {274, 216, 154, 122}};
  auto enc = NewEncoder();
  for (int v = 1; v <= 40; ++v) {
    const auto& e = enc->VersionInfo(v);
    EXPECT_EQ(e.Version, v);
    EXPECT_EQ(e.Side, 17 + 4 * v);
    EXPECT_EQ(e.TotalCodewords, total[v]) << v;
    for (int l = 0; l < 4; ++l) {
      const auto& lv = e.Level[l];
      if (v <= 10) {
        EXPECT_EQ(lv.DataCodewords, data[v][l]) << v << kLevelName[l];
      }
      // The blocks add up to the symbol, and the two kinds differ by one data codeword.
      int sumTotal = 0, sumData = 0;
      // For 5-Q this gives 2 * 33 + 2 * 34 = 134 codewords in total and 2 * 15 + 2 * 16 = 62 data
      // codewords, matching the two tables above.
      for (int k = 0; k < lv.BlockKinds; ++k) {
        sumTotal += lv.Blocks[k] * lv.BlockTotal[k];
        sumData += lv.Blocks[k] * lv.BlockData[k];
      }
      EXPECT_EQ(sumTotal, e.TotalCodewords) << v << kLevelName[l];
      EXPECT_EQ(sumData, lv.DataCodewords) << v << kLevelName[l];
      if (lv.BlockKinds == 2) {
        EXPECT_EQ(lv.BlockData[1], lv.BlockData[0] + 1);
      }
    }
  }
  // Data codeword examples from the block table: 5-Q is 2 x (33,15) + 2 x (34,16).
  const auto& q5 = enc->VersionInfo(5).Level[2];
  // BlockTotal[1] is not tested here, but the sum check in the loop fixes it: (134 - 2 * 33) / 2 =
  // 34.
  EXPECT_EQ(q5.BlockKinds, 2);
  EXPECT_EQ(q5.Blocks[0], 2);
  EXPECT_EQ(q5.BlockTotal[0], 33);
  EXPECT_EQ(q5.BlockData[0], 15);
  EXPECT_EQ(q5.Blocks[1], 2);
  EXPECT_EQ(q5.BlockData[1], 16);

  // The four capacities are in characters and in mode order 0 to 3, the same order that indexes
  // Capacity. A Kanji character takes two bytes of input.
  struct Cap {
    int version, level, numeric, alnum, byte, kanji;
  };
  // Capacity is what remains after the segment header. 1-L has 19 codewords, or 152 bits; byte
  // mode spends 4 on the mode and 8 on the count, and the 140 left hold 17 whole bytes.
  const Cap caps[] = {
      {1, 0, 41, 25, 17, 10},          {1, 1, 34, 20, 14, 8},
      {1, 2, 27, 16, 11, 7},           {1, 3, 17, 10, 7, 4},
      {7, 0, 370, 224, 154, 95},       {8, 0, 461, 279, 192, 118},
      {40, 0, 7089, 4296, 2953, 1817}, {40, 1, 5596, 3391, 2331, 1435},
      {40, 2, 3993, 2420, 1663, 1024}, {40, 3, 3057, 1852, 1273, 784},
  };
  for (const auto& c : caps) {
    const auto& lv = enc->VersionInfo(c.version).Level[c.level];
    EXPECT_EQ(lv.Capacity[0], c.numeric) << c.version << kLevelName[c.level];
    EXPECT_EQ(lv.Capacity[1], c.alnum) << c.version << kLevelName[c.level];
    EXPECT_EQ(lv.Capacity[2], c.byte) << c.version << kLevelName[c.level];
    EXPECT_EQ(lv.Capacity[3], c.kanji) << c.version << kLevelName[c.level];
  }
  // CountBits is indexed by mode as well. The standard widens the count field at versions 10 and
  // 27, so these three lines sample one version from each range.
  EXPECT_EQ(enc->VersionInfo(1).CountBits[0], 10);
  EXPECT_EQ(enc->VersionInfo(10).CountBits[2], 16);
  EXPECT_EQ(enc->VersionInfo(27).CountBits[3], 12);
}

// Every module that is not a function module carries a codeword bit or a remainder bit: the
// geometry must agree with the codeword and remainder counts of the table.
TEST(QrVersionTable, FreeModulesMatchCodewordsAndRemainderBits) {
  auto enc = NewEncoder();
  for (int v = 1; v <= 40; ++v) {
    // Empty data is enough, because the placement of function modules depends on the version and
    // not on the content.
    ASSERT_TRUE(enc->Encode(nullptr, 0, v, 0, 2, 0));
    const int side = enc->MatrixSide();
    int free = 0;
    for (int r = 0; r < side; ++r)
      for (int c = 0; c < side; ++c)
        if (!(enc->Cell(r, c) & QD::kQrCellFunction)) ++free;
    const auto& e = enc->VersionInfo(v);
    // Version 1 leaves 26 * 8 = 208 free modules, version 2 leaves 44 * 8 + 7 = 359. The sum works
    // out only if the format and version areas carry the function flag too.
    EXPECT_EQ(free, e.TotalCodewords * 8 + e.RemainderBits) << "version " << v;
  }
}

// ---------------------------------------------------------------------------------------------
// Format and version information, at the positions the standard draws them.

TEST(QrFormatInfo, BchCodesAreTheStandards) {
  // The level argument is the encoder's own number, not the standard's two-bit indicator, in which
  // M is 00. With mask 0 the data word is then zero and so is its check code, which leaves just
  // the fixed XOR pattern 0x5412.
  EXPECT_EQ(TQREncoder::FormatBits(1, 0), 0x5412u);  // M, mask 0: all-zero data word
  EXPECT_EQ(TQREncoder::FormatBits(0, 0), 0x77C4u);  // L, mask 0
  EXPECT_EQ(TQREncoder::FormatBits(3, 7), 0x083Bu);  // H, mask 7
  // Version information has no XOR pattern, so the version stays readable above the 12 check bits:
  // 0x07C94 >> 12 is 7.
  EXPECT_EQ(TQREncoder::VersionBits(7), 0x07C94u);
  EXPECT_EQ(TQREncoder::VersionBits(21), 0x15683u);
  EXPECT_EQ(TQREncoder::VersionBits(40), 0x28C69u);
}

TEST(QrFormatInfo, BothCopiesAndTheDarkModuleSitWhereTheStandardPutsThem) {
  auto enc = NewEncoder();
  const std::string data = "FORMAT";
  // Version 1 has no version information; 7 and 23 do, so the format bits are also checked in
  // symbols that carry both.
  for (int version : {1, 7, 23}) {
    for (int level = 0; level < 4; ++level) {
      for (int mask = 0; mask < 8; ++mask) {
        ASSERT_TRUE(enc->Encode(Bytes(data), Len(data), version, level, -1, mask));
        const int n = enc->MatrixSide();
        uint32_t first = 0, second = 0;
        // Copy next to the top-left finder: bits 0-7 down column 8 (skipping the timing row),
        // bits 8-14 along row 8 right to left (skipping the timing column).
        const int firstPos[15][2] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8}, {5, 8}, {7, 8}, {8, 8},
                                     {8, 7}, {8, 5}, {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
        for (int i = 0; i < 15; ++i)
          if (enc->Dark(firstPos[i][0], firstPos[i][1])) first |= 1u << i;
        // Second copy: bits 0-7 along row 8 from the right edge, bits 8-14 up column 8 to the
        // bottom edge.
        for (int i = 0; i < 8; ++i)
          if (enc->Dark(8, n - 1 - i)) second |= 1u << i;
        // i = 8 reads row n - 7 and i = 14 the bottom row n - 1.
        for (int i = 8; i < 15; ++i)
          if (enc->Dark(n - 15 + i, 8)) second |= 1u << i;
        const uint32_t expected = TQREncoder::FormatBits(level, mask);
        EXPECT_EQ(first, expected) << version << kLevelName[level] << mask;
        EXPECT_EQ(second, expected) << version << kLevelName[level] << mask;
        // The side is 17 + 4 * version, so this row equals n - 8, directly above the second copy's
        // column part. In version 1 it is row 13 of 21.
        EXPECT_TRUE(enc->Dark(4 * version + 9, 8));
      }
    }
  }
  // Version information: bit i at row i div 3, column n - 11 + i mod 3, and transposed.
  for (int version : {7, 22, 40}) {
    // The mask may be chosen freely here, since version information is a function pattern and is
    // not masked.
    ASSERT_TRUE(enc->Encode(Bytes(data), Len(data), version, 1, -1, -1));
    const int n = enc->MatrixSide();
    uint32_t top = 0, left = 0;
    for (int i = 0; i < 18; ++i) {
      if (enc->Dark(i / 3, n - 11 + i % 3)) top |= 1u << i;
      if (enc->Dark(n - 11 + i % 3, i / 3)) left |= 1u << i;
    }
    EXPECT_EQ(top, TQREncoder::VersionBits(version));
    EXPECT_EQ(left, TQREncoder::VersionBits(version));
  }
}

// ---------------------------------------------------------------------------------------------
// Automatic segmentation.

struct SegmentCase {
  std::string data;
  int version;
  // Each entry is {length in bytes, mode}, in data order; the lengths add up to the size of the
  // data.
  std::vector<QD::TQRSegment> segments;
};

// Runs each example twice: first by stepping through NextSegment alone, then through a full
// automatic encoding that is decoded again.
class QrSegmentation : public ::testing::TestWithParam<SegmentCase> {};

TEST_P(QrSegmentation, CutsAsTheCostComparisonSaysAndDecodes) {
  const auto& tc = GetParam();
  auto enc = NewEncoder();
  std::vector<QD::TQRSegment> got;
  for (int pos = 0; pos < Len(tc.data);) {
    const auto seg = enc->NextSegment(Bytes(tc.data), Len(tc.data), pos, tc.version);
    // A zero length would leave pos where it is and loop forever, so it ends the test.
    ASSERT_GT(seg.Length, 0);
    got.push_back(seg);
    pos += seg.Length;
  }
  ASSERT_EQ(got.size(), tc.segments.size()) << tc.data;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].Length, tc.segments[i].Length) << tc.data << " segment " << i;
    EXPECT_EQ(got[i].Mode, tc.segments[i].Mode) << tc.data << " segment " << i;
  }
  ExpectRoundTrip(*enc, tc.data, tc.version, 0, -1, -1);
  // After an automatic encoding the reported mode is that of the last segment.
  EXPECT_EQ(enc->EmodeR(), tc.segments.back().Mode);
}

// The cuts follow from the bit costs. "ABCDEF0123456789012GH" in version 1 costs 13 + 116 = 129
// bits as one alphanumeric segment, but 46 + 58 + 24 = 128 when cut in three. In version 10 the
// count fields are two bits wider, so it is 131 against 134 and the data stays whole. "123abc"
// costs 60 bits either way, and the tie keeps one segment.
INSTANTIATE_TEST_SUITE_P(
    Examples, QrSegmentation,
    ::testing::Values(SegmentCase{"HELLO WORLD", 1, {{11, 1}}}, SegmentCase{"hello", 1, {{5, 2}}},
                      SegmentCase{"ABC123", 1, {{6, 1}}}, SegmentCase{"0123ABC", 1, {{7, 1}}},
                      SegmentCase{"01234567ABC", 1, {{8, 0}, {3, 1}}},
                      SegmentCase{"a1234567890", 1, {{1, 2}, {10, 0}}},
                      SegmentCase{"123abc", 1, {{6, 2}}},
                      SegmentCase{"1234567abc", 1, {{7, 0}, {3, 2}}},
                      SegmentCase{"ABCDEF0123456789012GH", 1, {{6, 1}, {13, 0}, {2, 1}}},
                      SegmentCase{"ABCDEF0123456789012GH", 10, {{21, 1}}},
                      // Never Kanji in the automatic mode: UTF-8 ("日本", "€") and Shift JIS pairs
                      // alike are bytes, and join the bytes around them.
                      SegmentCase{"\xE6\x97\xA5\xE6\x9C\xAC", 1, {{6, 2}}},
                      SegmentCase{"\x93\x5F\xE4\xAA", 1, {{4, 2}}},
                      SegmentCase{"a\x93\x5F\xE4\xAA", 1, {{5, 2}}},
                      SegmentCase{"A\xE2\x82\xAC", 1, {{4, 2}}}, SegmentCase{"\x81", 1, {{1, 2}}}));

// ---------------------------------------------------------------------------------------------
// Fit checks and failures.

TEST(QrEncoderFit, SeventeenBytesFitOneLEighteenDoNot) {
  auto enc = NewEncoder();
  const std::string fits(17, 'q');
  const std::string tooLong(18, 'q');
  for (int mode : {-1, 2}) {
    // Set again on each pass so that the check below has a known value. It also shows that the
    // forced mask 3 of the successful call does not replace the reported one.
    enc->SetMasktypeR(5);
    EXPECT_TRUE(enc->Encode(Bytes(fits), Len(fits), 1, 0, mode, 3)) << mode;
    // Eighteen bytes need 4 + 8 + 144 = 156 bits and 1-L holds 152.
    EXPECT_FALSE(enc->Encode(Bytes(tooLong), Len(tooLong), 1, 0, mode, -1)) << mode;
    EXPECT_EQ(enc->MasktypeR(), 5) << "a failed encoding leaves the mask alone";
  }
  ExpectRoundTrip(*enc, fits, 1, 0, 2, -1);
}

TEST(QrEncoderFit, FixedModesRejectBytesTheyCannotCarry) {
  struct Case {
    std::string data;
    int mode;
    bool ok;
  };
  // Kanji mode needs whole pairs in its range. An odd byte left over, the trail 0x7F, a lead such
  // as 'A' and the pair 0xEBC0, just past the end of the range, each make Encode return false.
  const Case cases[] = {
      {"12345", 0, true},         {"123A5", 0, false},    {"HELLO 1", 1, true},
      {"Hello", 1, false},        {"AB\xC1", 1, false},   {"\x93\x5F", 3, true},
      {"\x93\x5F\x93", 3, false}, {"\x93\x7F", 3, false}, {"AB", 3, false},
      {"\xEB\xC0", 3, false},     {"\x00\xFF", 2, true},
  };
  auto enc = NewEncoder();
  for (const auto& c : cases) {
    EXPECT_EQ(enc->Encode(Bytes(c.data), Len(c.data), 2, 0, c.mode, -1), c.ok)
        << Hex(c.data) << " mode " << c.mode;
    // Automatic mode takes anything.
    EXPECT_TRUE(enc->Encode(Bytes(c.data), Len(c.data), 2, 0, -1, -1)) << Hex(c.data);
  }
  ExpectRoundTrip(*enc, "123A5", 1, 1, -1, -1);
}

TEST(QrEncoderFit, EmptyAutomaticSymbolHoldsOnlyTerminatorAndPadding) {
  auto enc = NewEncoder();
  // Gives the reported mode a value other than -1, so that the check after Encode proves the empty
  // symbol reset it.
  enc->SetEmodeR(2);
  ASSERT_TRUE(enc->Encode(nullptr, 0, 1, 0, -1, -1));
  EXPECT_EQ(enc->EmodeR(), -1);
  // Fetched once and read again after the second Encode below, so the encoder must keep its data
  // codewords in the same storage.
  const uint8_t* d = enc->DataCodewords();
  EXPECT_EQ(d[0], 0x00);
  // 1-L has 19 data codewords. The first holds the terminator, filled up with zero bits; the pad
  // bytes then alternate, starting with 0xEC.
  for (int i = 1; i < 19; ++i) EXPECT_EQ(d[i], i % 2 ? 0xEC : 0x11) << i;
  // Fixed mode still writes the mode indicator and a zero count.
  ASSERT_TRUE(enc->Encode(nullptr, 0, 1, 0, 2, -1));
  // Mode 0100, eight count bits of zero and a four-bit terminator fill exactly two bytes, so
  // padding starts at d[2].
  EXPECT_EQ(d[0], 0x40);
  EXPECT_EQ(d[1], 0x00);
  EXPECT_EQ(d[2], 0xEC);
}

TEST(QrEncoderFit, StructuredAppendHeaderLeadsTheBitStream) {
  auto enc = NewEncoder();
  // Position 3 of 5 is given counting from one, but the symbol stores both numbers less one: 0010
  // and 0100.
  const QD::TQRConnect connect{3, 5, 0xA7};
  const std::string data = "1";
  ASSERT_TRUE(enc->Encode(Bytes(data), Len(data), 1, 0, -1, -1, &connect));
  const uint8_t* d = enc->DataCodewords();
  // 0011 0010 0100 then the parity 1010 0111, then numeric mode 0001.
  EXPECT_EQ(d[0], 0x32);
  EXPECT_EQ(d[1], 0x4A);
  EXPECT_EQ(d[2], 0x71);
}

TEST(QrEncoderFit, FittingVersionFollowsTheReportedMode) {
  auto enc = NewEncoder();
  enc->SetEmodeR(-1);  // alphanumeric capacities
  EXPECT_EQ(enc->FittingVersion(25, 0), 1);
  EXPECT_EQ(enc->FittingVersion(26, 0), 2);
  enc->SetEmodeR(2);
  EXPECT_EQ(enc->FittingVersion(17, 0), 1);
  EXPECT_EQ(enc->FittingVersion(18, 0), 2);
  EXPECT_EQ(enc->FittingVersion(150, 0), 7);
  EXPECT_EQ(enc->FittingVersion(155, 0), 8);
  EXPECT_EQ(enc->FittingVersion(2953, 0), 40);
  // A length beyond the largest capacity still returns 40, so the result alone does not promise
  // that the data fits.
  EXPECT_EQ(enc->FittingVersion(5000, 0), 40);
  EXPECT_EQ(enc->Capacity(7, 0), 154);
  enc->SetEmodeR(0);
  EXPECT_EQ(enc->Capacity(1, 3), 17);
}

// ---------------------------------------------------------------------------------------------
// Mask choice.

struct PenaltyCase {
  const char* name;
  int side;
  // Written into the middle row of a light matrix, so the score can be worked out by hand.
  std::vector<uint8_t> row4;  // the middle row; every other module light
  int score;
};

// In the second case, eight light rows of 9 give 8 * 7 = 56 and the four light columns 4 * 7 = 28.
// The pattern adds 40, and 48 light squares add 144. Five dark modules of 81 are about 6 %, eight
// full steps of 5 % from half, hence 80. In the third case the dark module in front removes the 40
// and one light column.
TEST(QrMaskPenalty, ScoresRunsSquaresFinderLikePatternsAndBalance) {
  // Worked by hand: runs of n >= 5 give n - 2, each uniform 2 x 2 gives 3, 1:1:3:1:1 bounded
  // by light or the edge gives 40, balance gives 10 per 5 % away from half.
  const PenaltyCase cases[] = {
      {"all light 7x7", 7, {0, 0, 0, 0, 0, 0, 0}, 70 + 108 + 100},
      {"finder-like, light both sides", 9, {0, 1, 0, 1, 1, 1, 0, 1, 0}, 56 + 40 + 28 + 144 + 80},
      {"finder-like, dark before", 9, {1, 1, 0, 1, 1, 1, 0, 1, 0}, 56 + 21 + 144 + 80},
      {"finder-like at the right edge", 9, {0, 0, 1, 0, 1, 1, 1, 0, 1}, 56 + 40 + 28 + 150 + 80},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> m(static_cast<size_t>(c.side * c.side), 0);
    // Row index of the middle for the two sides in the table, 7 and 9.
    const int mid = c.side == 7 ? 3 : 4;
    for (int k = 0; k < c.side; ++k) m[static_cast<size_t>(mid * c.side + k)] = c.row4[k];
    EXPECT_EQ(TQREncoder::PenaltyScore(m.data(), c.side), c.score) << c.name;
    // The rule is symmetric in rows and columns.
    std::vector<uint8_t> t(m.size());
    for (int r = 0; r < c.side; ++r)
      for (int k = 0; k < c.side; ++k) t[k * c.side + r] = m[r * c.side + k];
    EXPECT_EQ(TQREncoder::PenaltyScore(t.data(), c.side), c.score) << c.name << " transposed";
  }
}

// Colours of the finished symbol with format, version and dark module light again.
std::vector<uint8_t> ColoursBeforeFormat(const TQREncoder& enc) {
  const int n = enc.MatrixSide();
  std::vector<uint8_t> colours(static_cast<size_t>(n * n));
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      // Row 6 and column 6 are left out because the timing patterns cross the format strips there.
      // Those two modules are dark and must keep their colour for the score to match. The range r
      // >= n - 8 takes in the dark module.
      const bool format =
          ((r == 8 && (c <= 8 || c >= n - 8)) || (c == 8 && (r <= 8 || r >= n - 8))) && r != 6 &&
          c != 6;
      // A side of 45 is version 7, the first with version information.
      const bool version = n >= 45 && ((r <= 5 && c >= n - 11 && c <= n - 9) ||
                                       (c <= 5 && r >= n - 11 && r <= n - 9));
      colours[static_cast<size_t>(r * n + c)] = (format || version) ? 0 : enc.Dark(r, c);
    }
  return colours;
}

TEST(QrMaskPenalty, AutomaticMaskIsTheFirstLowestScoreOfTheMaskedMatrix) {
  auto enc = NewEncoder();
  std::mt19937 rng(7);
  bool sawTie = false;
  for (int i = 0; i < 300; ++i) {
    const int version = 1 + static_cast<int>(rng() % 3);
    const std::string data = RandomBytes(rng, 1 + static_cast<int>(rng() % 7));
    // 1-H holds seven bytes in byte mode, so the sampled lengths fit in each sampled version.
    ASSERT_TRUE(enc->Encode(Bytes(data), Len(data), version, 3, 2, -1));
    const int* scores = enc->MaskScores();
    int best = 0;
    // The strict comparison keeps the lowest mask number among equal scores.
    for (int m = 1; m < 8; ++m)
      if (scores[m] < scores[best]) best = m;
    for (int m = 0; m < 8; ++m)
      if (m != best && scores[m] == scores[best]) sawTie = sawTie || m > best;
    ASSERT_EQ(enc->MasktypeR(), best);
  }
  // Without a tie in the sample, an encoder that took the last of several equal scores would pass
  // as well.
  EXPECT_TRUE(sawTie) << "no input produced equal scores; widen the sample";
}

// The encoder scores masks on packed bit lines; every score must be the plain rule's score of
// the masked symbol (function patterns included, format and version information light).
TEST(QrMaskPenalty, EveryMaskScoreIsThePlainRulesScore) {
  auto enc = NewEncoder();
  std::mt19937 rng(11);
  for (int version : {1, 2, 7, 14, 27, 40}) {
    const int level = static_cast<int>(rng() % 4);
    // Half the byte capacity, so that the scored symbol contains both random data and regular
    // padding.
    const std::string data =
        RandomBytes(rng, enc->VersionInfo(version).Level[level].Capacity[2] / 2);
    ASSERT_TRUE(enc->Encode(Bytes(data), Len(data), version, level, 2, -1));
    int scores[8];
    // Copied out because the loop below runs Encode again on the same encoder, which may overwrite
    // the scores behind the pointer.
    std::copy(enc->MaskScores(), enc->MaskScores() + 8, scores);
    for (int m = 0; m < 8; ++m) {
      // Forcing the mask yields the finished symbol for m; with its format and version areas made
      // light it is the matrix the automatic run scored.
      ASSERT_TRUE(enc->Encode(Bytes(data), Len(data), version, level, 2, m));
      const auto colours = ColoursBeforeFormat(*enc);
      EXPECT_EQ(TQREncoder::PenaltyScore(colours.data(), enc->MatrixSide()), scores[m])
          << "version " << version << " mask " << m;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Round trips through the independent decoder.

class QrEveryVersion : public ::testing::TestWithParam<int> {};

TEST_P(QrEveryVersion, FullByteCapacityDecodesAtEveryLevel) {
  const int version = GetParam();
  auto enc = NewEncoder();
  std::mt19937 rng(static_cast<unsigned>(version));
  for (int level = 0; level < 4; ++level) {
    const int cap = enc->VersionInfo(version).Level[level].Capacity[2];
    ExpectRoundTrip(*enc, RandomBytes(rng, cap), version, level, 2, -1);
    // One byte more does not fit.
    const std::string over = RandomBytes(rng, cap + 1);
    // Together with the round trip above this pins the capacity from both sides.
    EXPECT_FALSE(enc->Encode(Bytes(over), Len(over), version, level, 2, -1));
  }
}

// Range excludes its end, so this covers versions 1 to 40.
INSTANTIATE_TEST_SUITE_P(Versions, QrEveryVersion, ::testing::Range(1, 41));

struct ModeCase {
  int mode;
  int version;
  int level;
};

class QrEveryMode : public ::testing::TestWithParam<ModeCase> {};

TEST_P(QrEveryMode, FullCapacityInTheFixedModeDecodes) {
  const auto tc = GetParam();
  auto enc = NewEncoder();
  std::mt19937 rng(static_cast<unsigned>(tc.mode * 100 + tc.version));
  // The capacity counts characters of the mode under test, so the Kanji case builds a string of
  // twice as many bytes.
  const int cap = enc->VersionInfo(tc.version).Level[tc.level].Capacity[tc.mode];
  std::string data;
  switch (tc.mode) {
    case 0:
      data = RandomFromAlphabet(rng, cap, kDigits);
      break;
    case 1:
      data = RandomFromAlphabet(rng, cap, kAlnumChars);
      break;
    case 2:
      data = RandomBytes(rng, cap);
      break;
    default:
      data = RandomKanji(rng, cap);
      break;
  }
  ExpectRoundTrip(*enc, data, tc.version, tc.level, tc.mode, -1);
}

// Versions 9 and 10, 26 and 27 lie on either side of a change in count field width, where a wrong
// width would spoil a full symbol.
INSTANTIATE_TEST_SUITE_P(
    Modes, QrEveryMode,
    ::testing::Values(ModeCase{0, 1, 0}, ModeCase{0, 9, 3}, ModeCase{0, 26, 1}, ModeCase{0, 40, 0},
                      ModeCase{1, 1, 1}, ModeCase{1, 10, 2}, ModeCase{1, 27, 3}, ModeCase{1, 40, 0},
                      ModeCase{2, 9, 0}, ModeCase{2, 40, 0}, ModeCase{3, 1, 0}, ModeCase{3, 9, 0},
                      ModeCase{3, 10, 2}, ModeCase{3, 26, 0}, ModeCase{3, 40, 3}));

TEST(QrRoundTrip, EveryForcedMaskDecodesAndIsRecordedInTheFormat) {
  auto enc = NewEncoder();
  const std::string data = "Mask test 0123456789 \x93\x5F";
  for (int mask = 0; mask < 8; ++mask) {
    enc->SetMasktypeR(mask);
    for (int level = 0; level < 4; ++level) {
      ExpectRoundTrip(*enc, data, 7, level, -1, mask);
      // Decoding shows that the symbol is consistent, not which mask it used. Reading the second
      // copy of the format bits shows that the requested mask was applied.
      uint32_t format = 0;
      for (int i = 0; i < 8; ++i)
        if (enc->Dark(8, enc->MatrixSide() - 1 - i)) format |= 1u << i;
      for (int i = 8; i < 15; ++i)
        if (enc->Dark(enc->MatrixSide() - 15 + i, 8)) format |= 1u << i;
      EXPECT_EQ(format, TQREncoder::FormatBits(level, mask));
    }
  }
}

TEST(QrRoundTrip, AutomaticModeOnMixedData) {
  // The explicit length 4 keeps the leading zero byte, at which conversion from a plain literal
  // would stop.
  const std::string cases[] = {
      "Order 0000012345678901234 for ACME-42: caf\xC3\xA9 \x93\x5F\xE4\xAA total 1.234,56",
      "0123456789012345678901234567890123456789ABCDEFGHIJ",
      "https://example.invalid/pay?id=pay_0123456789&amount=100.00",
      std::string("\x00\x01\x02\xFF", 4) + "12345678901234567890" + "\x81\x40\x9F\xFC\xE0\x40",
      "\xEB\xBF\xEB\xC0 x",
  };
  auto enc = NewEncoder();
  for (const auto& data : cases)
    for (int level = 0; level < 4; ++level) {
      // Needed on each pass: the previous automatic encoding left the mode of its last segment
      // here, and FittingVersion would pick its capacities by that.
      enc->SetEmodeR(-1);
      const int version = enc->FittingVersion(Len(data), level);
      // The alphanumeric capacity is only a first guess: grow until the segments fit.
      int v = version;
      while (v < 40 && !enc->Encode(Bytes(data), Len(data), v, level, -1, -1)) ++v;
      // If even version 40 were too small, the loop would end there and the Encode inside this
      // call would report it.
      ExpectRoundTrip(*enc, data, v, level, -1, -1);
    }
}

// What a phone shows is the reader's text, not the bytes: UTF-8 in the
// automatic mode must come back as the same characters.
TEST(QrRoundTrip, AutomaticModeKeepsUtf8Text) {
  const std::string cases[] = {
      "\xE2\x80\x9C"
      "Ol\xC3\xA1"
      "\xE2\x80\x9D \xE2\x80\x93 5 \xE2\x82\xAC \xE2\x80\x93 "
      "\xE6\x97\xA5\xE6\x9C\xAC",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E 12345678901234 ABC",
      "PAGAMENTO 0123456789 S\xC3\x83O PAULO \xE2\x82\xAC",
  };
  auto enc = NewEncoder();
  for (const auto& data : cases) {
    SCOPED_TRACE(data);
    // This overload is given the data itself along with level, mode and header flag, so no
    // SetEmodeR call comes before it.
    const int version = enc->FittingVersion(Bytes(data), Len(data), 0, -1, false);
    ASSERT_TRUE(enc->Encode(Bytes(data), Len(data), version, 0, -1, -1));
    const auto decoded = DecodeOne(RenderMatrix(*enc));
    ASSERT_TRUE(decoded.Valid) << decoded.Error;
    // Right bytes do not guarantee right text, which also depends on the character set the reader
    // settles on, so both are compared.
    EXPECT_EQ(decoded.Text, data);
    EXPECT_EQ(Hex(decoded.Bytes), Hex(data));
  }
}

// The fitting version is the smallest at which the data encodes in its own
// segments: one version less does not hold it.
TEST(QrEncoderFit, FittingVersionFollowsTheSegmentsOfTheData) {
  // The 62 bytes show the difference. The alphanumeric capacity of 3-L is 77, yet as bytes they
  // need 12 + 496 = 508 bits and 3-L has 440, so version 4 with 640 is the answer.
  const struct {
    std::string data;
    int emode;
    bool header;
  } cases[] = {
      {std::string(62, 'x'), -1, false},  // bytes: not the alphanumeric capacity
      {std::string(30, '7'), -1, false},  // numeric
      {std::string(77, 'A'), -1, false},  // alphanumeric, 3-L exactly
      {std::string(53, 'x'), 2, false},   // byte, 3-L exactly
      {std::string(50, 'x'), 2, true},    // the structured-append header counts
      {"\xE2\x80\x9C"
       "Ol\xC3\xA1"
       "\xE2\x80\x9D 0123456789012345",
       -1, false},
  };
  auto enc = NewEncoder();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.data);
    const int v = enc->FittingVersion(Bytes(c.data), Len(c.data), 0, c.emode, c.header);
    const QD::TQRConnect connect{1, 2, 0};
    const QD::TQRConnect* header = c.header ? &connect : nullptr;
    EXPECT_TRUE(enc->Encode(Bytes(c.data), Len(c.data), v, 0, c.emode, -1, header)) << v;
    // Version 1 has no smaller version to try.
    if (v > 1) {
      EXPECT_FALSE(enc->Encode(Bytes(c.data), Len(c.data), v - 1, 0, c.emode, -1, header)) << v;
    }
  }
}

TEST(QrRoundTrip, LargestByteSymbolVersion40L) {
  auto enc = NewEncoder();
  std::mt19937 rng(2953);
  const std::string data = RandomBytes(rng, 2953);
  ExpectRoundTrip(*enc, data, 40, 0, 2, -1);
  // The temporary string lives until the whole expression ends, which covers the Encode call.
  EXPECT_FALSE(enc->Encode(Bytes(data + "x"), Len(data) + 1, 40, 0, 2, -1));
}

TEST(QrRoundTrip, StructuredAppendSymbolsReportSequenceAndParity) {
  auto enc = NewEncoder();
  const std::string parts[] = {"FIRST PART 0123", "second part", "3333333333"};
  // The parity is the XOR over the bytes of the whole message, not of one part, so it is computed
  // before the first symbol and is the same in the three.
  int parity = 0;
  for (const auto& p : parts)
    for (unsigned char c : p) parity ^= c;
  for (int k = 0; k < 3; ++k) {
    const QD::TQRConnect connect{k + 1, 3, parity};
    ASSERT_TRUE(enc->Encode(Bytes(parts[k]), Len(parts[k]), 2, 1, -1, -1, &connect));
    const auto d = DecodeOne(RenderMatrix(*enc));
    ASSERT_TRUE(d.Valid) << d.Error;
    EXPECT_EQ(d.Bytes, parts[k]);
    // The encoder counts parts from one, the decoder from zero.
    EXPECT_EQ(d.SequenceIndex, k);
    EXPECT_EQ(d.SequenceSize, 3);
    EXPECT_EQ(d.SequenceId, std::to_string(parity));
  }
}

TEST(QrRoundTrip, PixPayloadsInByteModeAtLevelL) {
  auto enc = NewEncoder();
  for (int length : {150, 155, 168, 183, 190}) {
    const std::string p = qrtest::PixPayload(length, static_cast<unsigned>(length));
    ASSERT_EQ(Len(p), length);
    ASSERT_EQ(p.substr(0, 6), "000201");
    // The payload ends in tag 63, length 04 and a four-character checksum, so the tag starts eight
    // characters from the end.
    ASSERT_EQ(p.substr(p.size() - 8, 4), "6304");
    // Makes FittingVersion use byte capacities: 150 characters fit version 7, which holds 154,
    // while 155 need version 8.
    enc->SetEmodeR(2);
    ExpectRoundTrip(*enc, p, enc->FittingVersion(Len(p), 0), 0, 2, -1);
  }
}
