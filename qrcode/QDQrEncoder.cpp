#include "QDQrEncoder.h"

#include <array>
#include <atomic>
#include <cstring>

namespace QD {
namespace {

// Error-correction codewords per block, by level (L, M, Q, H) and version (index 0 unused).
constexpr int8_t kEccPerBlock[4][41] = {
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
};

// Error-correction blocks, by level and version.
constexpr int8_t kBlocks[4][41] = {
    {-1, 1, 1, 1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7, 8,
     8,  9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
};

// Total codewords per version.
constexpr int16_t kTotalCodewords[41] = {
    0,    26,   44,   70,   100,  134,  172,  196,  242,  292,  346,  404,  466,  532,
    581,  655,  733,  815,  901,  991,  1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828,
    1921, 2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};

// Remainder bits per version.
constexpr int8_t kRemainderBits[41] = {0, 0, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0,
                                       3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4,
                                       3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0};

// Alignment pattern centre coordinates per version.
constexpr uint8_t kAlign[41][7] = {
    {},
    {},
    {6, 18},
    {6, 22},
    {6, 26},
    {6, 30},
    {6, 34},
    {6, 22, 38},
    {6, 24, 42},
    {6, 26, 46},
    {6, 28, 50},
    {6, 30, 54},
    {6, 32, 58},
    {6, 34, 62},
    {6, 26, 46, 66},
    {6, 26, 48, 70},
    {6, 26, 50, 74},
    {6, 30, 54, 78},
    {6, 30, 56, 82},
    {6, 30, 58, 86},
    {6, 34, 62, 90},
    {6, 28, 50, 72, 94},
    {6, 26, 50, 74, 98},
    {6, 30, 54, 78, 102},
    {6, 28, 54, 80, 106},
    {6, 32, 58, 84, 110},
    {6, 30, 58, 86, 114},
    {6, 34, 62, 90, 118},
    {6, 26, 50, 74, 98, 122},
    {6, 30, 54, 78, 102, 126},
    {6, 26, 52, 78, 104, 130},
    {6, 30, 56, 82, 108, 134},
    {6, 34, 60, 86, 112, 138},
    {6, 30, 58, 86, 114, 142},
    {6, 34, 62, 90, 118, 146},
    {6, 30, 54, 78, 102, 126, 150},
    {6, 24, 50, 76, 102, 128, 154},
    {6, 28, 54, 80, 106, 132, 158},
    {6, 32, 58, 84, 110, 136, 162},
    {6, 26, 54, 82, 110, 138, 166},
    {6, 30, 58, 86, 114, 142, 170},
};

constexpr int CountBitsFor(int version, int mode) {
  constexpr int bits[3][4] = {{10, 9, 8, 8}, {12, 11, 16, 10}, {14, 13, 16, 12}};
  return bits[version <= 9 ? 0 : version <= 26 ? 1 : 2][mode];
}

constexpr std::array<TQRVersionInfo, kQrMaxVersion> BuildVersionTable() {
  std::array<TQRVersionInfo, kQrMaxVersion> table{};
  for (int v = 1; v <= kQrMaxVersion; ++v) {
    TQRVersionInfo& e = table[v - 1];
    e.Version = v;
    e.Side = 17 + 4 * v;
    e.TotalCodewords = kTotalCodewords[v];
    e.RemainderBits = kRemainderBits[v];
    for (int m = 0; m < 4; ++m) e.CountBits[m] = CountBitsFor(v, m);
    for (int l = 0; l < 4; ++l) {
      TQRLevelInfo& lv = e.Level[l];
      const int blocks = kBlocks[l][v];
      const int ecc = kEccPerBlock[l][v];
      const int longBlocks = e.TotalCodewords % blocks;
      const int shortBlocks = blocks - longBlocks;
      const int shortTotal = e.TotalCodewords / blocks;
      lv.BlockKinds = longBlocks ? 2 : 1;
      lv.Blocks[0] = shortBlocks;
      lv.BlockTotal[0] = shortTotal;
      lv.BlockData[0] = shortTotal - ecc;
      lv.Blocks[1] = longBlocks;
      lv.BlockTotal[1] = longBlocks ? shortTotal + 1 : 0;
      lv.BlockData[1] = longBlocks ? shortTotal + 1 - ecc : 0;
      lv.DataCodewords = e.TotalCodewords - blocks * ecc;
      const int bits = lv.DataCodewords * 8 - 4;
      const int num = bits - e.CountBits[0];
      const int rn = num % 10;
      lv.Capacity[0] = num / 10 * 3 + (rn >= 7 ? 2 : rn >= 4 ? 1 : 0);
      const int aln = bits - e.CountBits[1];
      lv.Capacity[1] = aln / 11 * 2 + (aln % 11 >= 6 ? 1 : 0);
      lv.Capacity[2] = (bits - e.CountBits[2]) / 8;
      lv.Capacity[3] = (bits - e.CountBits[3]) / 13;
    }
    e.AlignCount = 0;
    for (int i = 0; i < 7 && kAlign[v][i] != 0; ++i) e.Align[e.AlignCount++] = kAlign[v][i];
  }
  return table;
}

constexpr std::array<TQRVersionInfo, kQrMaxVersion> kVersionTable = BuildVersionTable();

// GF(256) over x^8 + x^4 + x^3 + x^2 + 1. The exponent table is doubled so that a sum of two
// logarithms needs no reduction.
struct TGaloisTables {
  uint8_t Exp[512];
  uint8_t Log[256];
};

constexpr TGaloisTables BuildGalois() {
  TGaloisTables t{};
  int x = 1;
  for (int i = 0; i < 255; ++i) {
    t.Exp[i] = static_cast<uint8_t>(x);
    t.Log[x] = static_cast<uint8_t>(i);
    x <<= 1;
    if (x & 0x100) x ^= 0x11D;
  }
  for (int i = 255; i < 512; ++i) t.Exp[i] = t.Exp[i - 255];
  return t;
}

constexpr TGaloisTables kGF = BuildGalois();

constexpr int kMaxGenerator = 68;

// Generator polynomial for n error-correction codewords, (x - a^0)(x - a^1)...(x - a^(n-1)),
// held as the exponents of its coefficients, highest degree first (that one is always a^0).
struct TGenerators {
  uint8_t Exp[kMaxGenerator + 1][kMaxGenerator + 1];
};

constexpr TGenerators BuildGenerators() {
  TGenerators g{};
  for (int n = 1; n <= kMaxGenerator; ++n) {
    uint8_t poly[kMaxGenerator + 1] = {1};
    int degree = 0;
    for (int i = 0; i < n; ++i) {
      // poly *= (x + a^i); coefficients highest degree first.
      uint8_t next[kMaxGenerator + 1] = {};
      for (int j = 0; j <= degree; ++j) {
        next[j] ^= poly[j];
        if (poly[j]) next[j + 1] ^= kGF.Exp[kGF.Log[poly[j]] + i];
      }
      ++degree;
      for (int j = 0; j <= degree; ++j) poly[j] = next[j];
    }
    for (int j = 0; j <= n; ++j) g.Exp[n][j] = kGF.Log[poly[j]];
  }
  return g;
}

constexpr TGenerators kGenerators = BuildGenerators();

constexpr int8_t BuildAlnumValue(int c) {
  if (c >= '0' && c <= '9') return static_cast<int8_t>(c - '0');
  if (c >= 'A' && c <= 'Z') return static_cast<int8_t>(c - 'A' + 10);
  switch (c) {
    case ' ':
      return 36;
    case '$':
      return 37;
    case '%':
      return 38;
    case '*':
      return 39;
    case '+':
      return 40;
    case '-':
      return 41;
    case '.':
      return 42;
    case '/':
      return 43;
    case ':':
      return 44;
    default:
      return -1;
  }
}

constexpr std::array<int8_t, 256> BuildAlnumTable() {
  std::array<int8_t, 256> t{};
  for (int c = 0; c < 256; ++c) t[c] = BuildAlnumValue(c);
  return t;
}

constexpr std::array<int8_t, 256> kAlnum = BuildAlnumTable();

// Class of a byte in the automatic mode. Never Kanji: the text is UTF-8, whose
// lead and continuation bytes also read as Shift JIS pairs, so a phone would
// show other characters; Kanji is used only when the caller asks for it.
constexpr std::array<uint8_t, 256> BuildByteClass() {
  std::array<uint8_t, 256> t{};
  for (int c = 0; c < 256; ++c) {
    if (c >= '0' && c <= '9')
      t[c] = 0;
    else if (kAlnum[c] >= 0)
      t[c] = 1;
    else
      t[c] = 2;
  }
  return t;
}

constexpr std::array<uint8_t, 256> kByteClass = BuildByteClass();

constexpr uint8_t kModeIndicator[4] = {0x1, 0x2, 0x4, 0x8};

// A Shift JIS pair that the 13-bit Kanji value can carry. Lead 0xEB stops at trail 0xBF:
// beyond it the value no longer fits in 13 bits.
inline bool KanjiPair(uint8_t lead, uint8_t trail) {
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEB))) return false;
  if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) return false;
  return !(lead == 0xEB && trail > 0xBF);
}

// Format information positions as (row, column); negative values count from the far edge.
// Bit i of the 15-bit code goes to entry i of each list.
constexpr int8_t kFormatPos1[15][2] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8},
                                       {5, 8}, {7, 8}, {8, 8}, {8, 7}, {8, 5},
                                       {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
constexpr int8_t kFormatPos2[15][2] = {{8, -1}, {8, -2}, {8, -3}, {8, -4}, {8, -5},
                                       {8, -6}, {8, -7}, {8, -8}, {-7, 8}, {-6, 8},
                                       {-5, 8}, {-4, 8}, {-3, 8}, {-2, 8}, {-1, 8}};
// Version information positions; bit i of the 18-bit code goes to entry i of each list.
constexpr int8_t kVersionPos1[18][2] = {{0, -11}, {0, -10}, {0, -9}, {1, -11}, {1, -10}, {1, -9},
                                        {2, -11}, {2, -10}, {2, -9}, {3, -11}, {3, -10}, {3, -9},
                                        {4, -11}, {4, -10}, {4, -9}, {5, -11}, {5, -10}, {5, -9}};
constexpr int8_t kVersionPos2[18][2] = {{-11, 0}, {-10, 0}, {-9, 0}, {-11, 1}, {-10, 1}, {-9, 1},
                                        {-11, 2}, {-10, 2}, {-9, 2}, {-11, 3}, {-10, 3}, {-9, 3},
                                        {-11, 4}, {-10, 4}, {-9, 4}, {-11, 5}, {-10, 5}, {-9, 5}};
constexpr int kDarkModule[2] = {-8, 8};

inline int Resolve(int coord, int side) { return coord < 0 ? side + coord : coord; }

inline bool MaskCondition(int mask, int i, int j) {
  switch (mask) {
    case 0:
      return (i + j) % 2 == 0;
    case 1:
      return i % 2 == 0;
    case 2:
      return j % 3 == 0;
    case 3:
      return (i + j) % 3 == 0;
    case 4:
      return (i / 2 + j / 3) % 2 == 0;
    case 5:
      return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
      return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    default:
      return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
  }
}

// Scores one line (row or column) read through `at`: runs of five or more and the
// finder-like 1:1:3:1:1 with light or the edge on both sides.
template <typename At>
inline int ScoreLine(int side, At at) {
  int score = 0;
  int run = 0;
  uint8_t prev = 2;
  unsigned window = 0;  // last nine modules, the edge counting as light
  for (int k = 0; k < side; ++k) {
    const uint8_t v = at(k);
    if (v == prev) {
      ++run;
    } else {
      if (run >= 5) score += 3 + (run - 5);
      run = 1;
      prev = v;
    }
    window = ((window << 1) | v) & 0x1FF;
    if (window == 0xBA) score += 40;
  }
  if (run >= 5) score += 3 + (run - 5);
  window = (window << 1) & 0x1FF;
  if (window == 0xBA) score += 40;
  return score;
}

}  // namespace

// ---- bit lines for the mask scoring -----------------------------------------------------------

namespace {

using TLine = TQREncoder::TLine;

inline void SetBit(TLine& l, int k) { l.W[k >> 6] |= uint64_t{1} << (k & 63); }
inline void PutBit(TLine& l, int k, bool on) {
  const uint64_t bit = uint64_t{1} << (k & 63);
  l.W[k >> 6] = on ? l.W[k >> 6] | bit : l.W[k >> 6] & ~bit;
}
inline TLine And(const TLine& a, const TLine& b) {
  return {{a.W[0] & b.W[0], a.W[1] & b.W[1], a.W[2] & b.W[2]}};
}
inline TLine Xor(const TLine& a, const TLine& b) {
  return {{a.W[0] ^ b.W[0], a.W[1] ^ b.W[1], a.W[2] ^ b.W[2]}};
}
// Mask patterns for the largest symbol, by rows and by columns; smaller symbols use the top-left
// corner.
struct TMaskTables {
  TLine Row[8][kQrMaxSide];
  TLine Col[8][kQrMaxSide];
};

TMaskTables BuildMaskTables() {
  TMaskTables t{};
  for (int m = 0; m < 8; ++m)
    for (int r = 0; r < kQrMaxSide; ++r)
      for (int c = 0; c < kQrMaxSide; ++c)
        if (MaskCondition(m, r, c)) {
          SetBit(t.Row[m][r], c);
          SetBit(t.Col[m][c], r);
        }
  return t;
}

const TMaskTables& MaskTables() {
  static const TMaskTables tables = BuildMaskTables();
  return tables;
}

// ---- mask scoring ------------------------------------------------------------------------------
//
// The penalty rule on bit lines of N words, N the fewest that hold a line plus the eight modules
// beyond its end the finder-like test looks at: there the missing words read as light, as the
// edge does. Small symbols thus cost one word per line instead of three.

// Forced inline: the scoring is compiled once per instruction set below, and every helper must
// be compiled inside each copy.
#if defined(__GNUC__) || defined(__clang__)
#define QD_SCORE_INLINE __attribute__((always_inline)) inline
#else
#define QD_SCORE_INLINE inline
#endif

template <int N>
struct TBits {
  uint64_t W[N];
};

template <int N>
QD_SCORE_INLINE TBits<N> Load(const TLine& l) {
  TBits<N> b;
  for (int i = 0; i < N; ++i) b.W[i] = l.W[i];
  return b;
}
template <int N>
QD_SCORE_INLINE TBits<N> operator&(const TBits<N>& a, const TBits<N>& b) {
  TBits<N> r;
  for (int i = 0; i < N; ++i) r.W[i] = a.W[i] & b.W[i];
  return r;
}
template <int N>
QD_SCORE_INLINE TBits<N> operator^(const TBits<N>& a, const TBits<N>& b) {
  TBits<N> r;
  for (int i = 0; i < N; ++i) r.W[i] = a.W[i] ^ b.W[i];
  return r;
}
template <int N>
QD_SCORE_INLINE TBits<N> operator~(const TBits<N>& a) {
  TBits<N> r;
  for (int i = 0; i < N; ++i) r.W[i] = ~a.W[i];
  return r;
}
// a & ~b
template <int N>
QD_SCORE_INLINE TBits<N> AndNot(const TBits<N>& a, const TBits<N>& b) {
  TBits<N> r;
  for (int i = 0; i < N; ++i) r.W[i] = a.W[i] & ~b.W[i];
  return r;
}
// Bit k of the result is bit k + n of a, 0 < n < 64.
template <int S, int N>
QD_SCORE_INLINE TBits<N> Shr(const TBits<N>& a) {
  TBits<N> r;
  for (int i = 0; i + 1 < N; ++i) r.W[i] = (a.W[i] >> S) | (a.W[i + 1] << (64 - S));
  r.W[N - 1] = a.W[N - 1] >> S;
  return r;
}
// Bit k of the result is bit k - n of a, 0 < n < 64.
template <int S, int N>
QD_SCORE_INLINE TBits<N> Shl(const TBits<N>& a) {
  TBits<N> r;
  r.W[0] = a.W[0] << S;
  for (int i = 1; i < N; ++i) r.W[i] = (a.W[i] << S) | (a.W[i - 1] >> (64 - S));
  return r;
}
template <int N>
QD_SCORE_INLINE int PopCount(const TBits<N>& a) {
  int n = 0;
  for (int i = 0; i < N; ++i) n += __builtin_popcountll(a.W[i]);
  return n;
}
template <int N>
QD_SCORE_INLINE TBits<N> LowBits(int n) {
  TBits<N> l;
  for (int w = 0; w < N; ++w) {
    const int bits = n - 64 * w;
    l.W[w] = bits >= 64 ? ~uint64_t{0} : bits <= 0 ? 0 : (uint64_t{1} << bits) - 1;
  }
  return l;
}

// Runs of five or more and the bounded 1:1:3:1:1 pattern in one line; the edge counts as light.
template <int N>
QD_SCORE_INLINE int LinePenalty(const TBits<N>& dark, const TBits<N>& valid,
                                const TBits<N>& valid1) {
  // eq: module k equals module k + 1.
  const TBits<N> eq = AndNot(valid1, dark ^ Shr<1>(dark));
  // w5: modules k..k+4 are equal; a run of n >= 5 has n - 4 of them and one start.
  const TBits<N> w5 = eq & Shr<1>(eq) & Shr<2>(eq) & Shr<3>(eq);
  const TBits<N> start = AndNot(w5, Shl<1>(eq));
  const int score = PopCount(w5) + 2 * PopCount(start);
  // light: beyond the last module everything is light; before module 0 as well.
  const TBits<N> light = ~dark;
  TBits<N> before = Shl<1>(light);
  before.W[0] |= 1;
  const TBits<N> m = before & dark & Shr<1>(light) & Shr<2>(dark) & Shr<3>(dark) & Shr<4>(dark) &
                     Shr<5>(light) & Shr<6>(dark) & Shr<7>(light) & valid;
  return score + 40 * PopCount(m);
}

struct TScoreInput {
  const TLine* BaseRow;
  const TLine* FreeRow;
  const TLine* BaseCol;
  const TLine* FreeCol;
  int Side;
};

template <int N>
QD_SCORE_INLINE int ScoreMask(const TScoreInput& in, const TMaskTables& tables, int mask) {
  const int side = in.Side;
  const TBits<N> valid = LowBits<N>(side);
  const TBits<N> valid1 = LowBits<N>(side - 1);
  int score = 0;
  int dark = 0;
  TBits<N> above{};
  for (int k = 0; k < side; ++k) {
    const TBits<N> row =
        Load<N>(in.BaseRow[k]) ^ (Load<N>(tables.Row[mask][k]) & Load<N>(in.FreeRow[k]));
    const TBits<N> col =
        Load<N>(in.BaseCol[k]) ^ (Load<N>(tables.Col[mask][k]) & Load<N>(in.FreeCol[k]));
    score += LinePenalty(row, valid, valid1) + LinePenalty(col, valid, valid1);
    dark += PopCount(row);
    if (k > 0) {
      // 2 x 2 blocks of one colour with their top-left corner in the row above.
      const TBits<N> eqA = AndNot(valid1, above ^ Shr<1>(above));
      const TBits<N> eqAB = AndNot(valid, above ^ row);
      score += 3 * PopCount(eqA & eqAB & Shr<1>(eqAB));
    }
    above = row;
  }
  int share = dark * 100 / (side * side) - 50;
  if (share < 0) share = -share;
  return score + 10 * (share / 5);
}

template <int N>
QD_SCORE_INLINE void ScoreMasksN(const TScoreInput& in, int* scores) {
  const TMaskTables& tables = MaskTables();
  for (int m = 0; m < 8; ++m) scores[m] = ScoreMask<N>(in, tables, m);
}

QD_SCORE_INLINE void ScoreMasksAny(const TScoreInput& in, int* scores) {
  if (in.Side + 8 <= 64)
    ScoreMasksN<1>(in, scores);
  else if (in.Side + 8 <= 128)
    ScoreMasksN<2>(in, scores);
  else
    ScoreMasksN<3>(in, scores);
}

using TScoreMasks = void (*)(const TScoreInput&, int*);

void ScoreMasksPortable(const TScoreInput& in, int* scores) { ScoreMasksAny(in, scores); }

// Most of the scoring is population counts. The baseline x86-64 instruction set has no such
// instruction (the compiler calls a library routine), so a second copy built for the POPCNT
// instruction is chosen at run time where the processor has it.
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
__attribute__((target("popcnt"))) void ScoreMasksPopcnt(const TScoreInput& in, int* scores) {
  ScoreMasksAny(in, scores);
}

TScoreMasks ChooseScoreMasks() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("popcnt") ? ScoreMasksPopcnt : ScoreMasksPortable;
}
#else
TScoreMasks ChooseScoreMasks() { return ScoreMasksPortable; }
#endif

std::atomic<bool> gPortableScoring{false};

void ScoreMasks(const TScoreInput& in, int* scores) {
  static const TScoreMasks chosen = ChooseScoreMasks();
  (gPortableScoring.load(std::memory_order_relaxed) ? ScoreMasksPortable : chosen)(in, scores);
}

}  // namespace

TQREncoder::TQREncoder() {
  for (int v = 0; v < kQrMaxVersion; ++v) FVersions[v] = kVersionTable[v];
  std::memset(FMatrix, 0, sizeof FMatrix);
}

int TQREncoder::CharClass(const uint8_t* data, int, int pos) { return kByteClass[data[pos]]; }

int TQREncoder::SegmentCost(int mode, int n, int version) const {
  int bits = 4 + CountBitsFor(version, mode);
  switch (mode) {
    case 0:
      bits += 10 * (n / 3) + (n % 3 == 1 ? 4 : n % 3 == 2 ? 7 : 0);
      break;
    case 1:
      bits += 11 * (n / 2) + (n % 2 ? 6 : 0);
      break;
    case 2:
      bits += 8 * n;
      break;
    default:
      bits += 13 * (n / 2);
      break;
  }
  return bits;
}

TQRSegment TQREncoder::NextSegment(const uint8_t* data, int len, int pos, int version) const {
  auto runFrom = [&](int start, int cls) {
    int k = 0;
    while (start + k < len && CharClass(data, len, start + k) == cls) ++k;
    return k;
  };
  const int m = CharClass(data, len, pos);
  int n = 0;
  for (;;) {
    n += runFrom(pos + n, m);
    const int next = pos + n;
    if (next >= len) return {n, m};
    const int c = CharClass(data, len, next);
    const int k = runFrom(next, c);
    if (c < m) {
      int split = SegmentCost(m, n, version) + SegmentCost(c, k, version);
      if (next + k < len && CharClass(data, len, next + k) == m)
        split += SegmentCost(m, 0, version);
      if (split < SegmentCost(m, n + k, version)) return {n, m};
      n += k;
      continue;
    }
    if (SegmentCost(m, n, version) + SegmentCost(c, k, version) < SegmentCost(c, n + k, version))
      return {n, m};
    return {n + k, c};
  }
}

// The low n bits of value, highest first, as many at a time as the current byte takes.
void TQREncoder::PutBits(uint32_t value, int n) {
  while (n > 0) {
    const int room = FBitPos + 1;
    const int take = n < room ? n : room;
    const uint32_t chunk = (value >> (n - take)) & ((1u << take) - 1u);
    FData[FBytePos] |= static_cast<uint8_t>(chunk << (room - take));
    n -= take;
    FBitPos -= take;
    if (FBitPos < 0) {
      FBitPos = 7;
      ++FBytePos;
    }
  }
}

bool TQREncoder::WriteSegment(const uint8_t* data, int len, int mode, int version) {
  const int written = FBytePos * 8 + (7 - FBitPos);
  if (FDataCount * 8 - written < SegmentCost(mode, len, version)) return false;
  PutBits(kModeIndicator[mode], 4);
  PutBits(static_cast<uint32_t>(mode == 3 ? len / 2 : len), CountBitsFor(version, mode));
  switch (mode) {
    case 0: {
      int i = 0;
      for (; i + 3 <= len; i += 3)
        PutBits((data[i] - '0') * 100 + (data[i + 1] - '0') * 10 + (data[i + 2] - '0'), 10);
      if (len - i == 1) PutBits(data[i] - '0', 4);
      if (len - i == 2) PutBits((data[i] - '0') * 10 + (data[i + 1] - '0'), 7);
      break;
    }
    case 1: {
      int i = 0;
      for (; i + 2 <= len; i += 2) PutBits(45 * kAlnum[data[i]] + kAlnum[data[i + 1]], 11);
      if (i < len) PutBits(kAlnum[data[i]], 6);
      break;
    }
    case 2:
      for (int i = 0; i < len; ++i) PutBits(data[i], 8);
      break;
    default:
      for (int i = 0; i + 1 < len; i += 2) {
        const int lead = data[i];
        const int base = lead <= 0x9F ? 0x81 : 0xC1;
        PutBits((lead - base) * 0xC0 + (data[i + 1] - 0x40), 13);
      }
      break;
  }
  return true;
}

void TQREncoder::ComputeEcc(const TQRLevelInfo& level) {
  const int ecc = level.BlockTotal[0] - level.BlockData[0];
  const uint8_t* gen = kGenerators.Exp[ecc];
  int dataOffset = 0;
  int eccOffset = 0;
  for (int kind = 0; kind < level.BlockKinds; ++kind) {
    for (int b = 0; b < level.Blocks[kind]; ++b) {
      const int dc = level.BlockData[kind];
      // Division by the generator, one leading term at a time; the area keeps the running
      // remainder.
      std::memset(FDivision, 0, sizeof FDivision);
      for (int i = 0; i < dc; ++i) {
        const uint8_t factor = FData[dataOffset + i] ^ FDivision[0];
        if (factor) {
          // Shift and subtract factor times the generator in one pass.
          const uint8_t* times = kGF.Exp + kGF.Log[factor];
          for (int j = 0; j + 1 < ecc; ++j) FDivision[j] = FDivision[j + 1] ^ times[gen[j + 1]];
          FDivision[ecc - 1] = times[gen[ecc]];
        } else {
          std::memmove(FDivision, FDivision + 1, ecc - 1);
          FDivision[ecc - 1] = 0;
        }
      }
      std::memcpy(FEcc + eccOffset, FDivision, ecc);
      dataOffset += dc;
      eccOffset += ecc;
    }
  }
  // Interleave: codeword j of every block in block order, data first, then error correction.
  const int blocks = level.Blocks[0] + level.Blocks[1];
  int out = 0;
  const int maxData = level.BlockKinds == 2 ? level.BlockData[1] : level.BlockData[0];
  for (int j = 0; j < maxData; ++j) {
    int offset = 0;
    for (int b = 0; b < blocks; ++b) {
      const int dc = b < level.Blocks[0] ? level.BlockData[0] : level.BlockData[1];
      if (j < dc) FFinal[out++] = FData[offset + j];
      offset += dc;
    }
  }
  for (int j = 0; j < ecc; ++j)
    for (int b = 0; b < blocks; ++b) FFinal[out++] = FEcc[b * ecc + j];
}

void TQREncoder::BuildFunctionPatterns(int version) {
  const int side = FSide;
  for (int r = 0; r < side; ++r) std::memset(FMatrix[r], 0, static_cast<size_t>(side));
  // A new version also gets its lines: which modules are free, how function modules look.
  const bool layout = FLayoutVersion != version;
  if (layout) {
    FLayoutVersion = 0;
    TLine all{{0, 0, 0}};
    for (int k = 0; k < side; ++k) SetBit(all, k);
    for (int k = 0; k < side; ++k) {
      FFreeRow[k] = all;
      FFreeCol[k] = all;
      FFunctionRow[k] = TLine{{0, 0, 0}};
      FFunctionCol[k] = TLine{{0, 0, 0}};
    }
  }
  auto set = [&](int r, int c, bool dark) {
    FMatrix[r][c] = kQrCellFunction | (dark ? kQrCellDark : 0);
    if (!layout) return;
    PutBit(FFreeRow[r], c, false);
    PutBit(FFreeCol[c], r, false);
    PutBit(FFunctionRow[r], c, dark);
    PutBit(FFunctionCol[c], r, dark);
  };
  // Finder patterns with their separators.
  const int corners[3][2] = {{0, 0}, {0, side - 7}, {side - 7, 0}};
  for (const auto& corner : corners) {
    for (int dr = -1; dr <= 7; ++dr) {
      for (int dc = -1; dc <= 7; ++dc) {
        const int r = corner[0] + dr;
        const int c = corner[1] + dc;
        if (r < 0 || r >= side || c < 0 || c >= side) continue;
        const bool inside = dr >= 0 && dr <= 6 && dc >= 0 && dc <= 6;
        const bool ring = dr == 0 || dr == 6 || dc == 0 || dc == 6;
        const bool core = dr >= 2 && dr <= 4 && dc >= 2 && dc <= 4;
        set(r, c, inside && (ring || core));
      }
    }
  }
  // Alignment patterns, except where a finder already sits.
  const TQRVersionInfo& info = FVersions[version - 1];
  for (int a = 0; a < info.AlignCount; ++a) {
    for (int b = 0; b < info.AlignCount; ++b) {
      const int cr = info.Align[a];
      const int cc = info.Align[b];
      if (FMatrix[cr][cc] & kQrCellFunction) continue;
      for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc) {
          const int d = dr < 0 ? -dr : dr;
          const int e = dc < 0 ? -dc : dc;
          set(cr + dr, cc + dc, (d > e ? d : e) != 1);
        }
    }
  }
  // Timing patterns.
  for (int k = 8; k < side - 8; ++k) {
    set(6, k, k % 2 == 0);
    set(k, 6, k % 2 == 0);
  }
  // Format, dark module and version positions are reserved, still light.
  for (int i = 0; i < 15; ++i) {
    set(Resolve(kFormatPos1[i][0], side), Resolve(kFormatPos1[i][1], side), false);
    set(Resolve(kFormatPos2[i][0], side), Resolve(kFormatPos2[i][1], side), false);
  }
  set(Resolve(kDarkModule[0], side), kDarkModule[1], false);
  if (version >= 7) {
    for (int i = 0; i < 18; ++i) {
      set(Resolve(kVersionPos1[i][0], side), Resolve(kVersionPos1[i][1], side), false);
      set(Resolve(kVersionPos2[i][0], side), Resolve(kVersionPos2[i][1], side), false);
    }
  }
  if (layout) FLayoutVersion = version;
}

void TQREncoder::PlaceCodewords(int total) {
  const int side = FSide;
  const int bits = total * 8;
  std::memcpy(FBaseRow, FFunctionRow, sizeof(TLine) * static_cast<size_t>(side));
  std::memcpy(FBaseCol, FFunctionCol, sizeof(TLine) * static_cast<size_t>(side));
  int i = 0;
  bool upward = true;
  for (int right = side - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    for (int step = 0; step < side; ++step) {
      const int r = upward ? side - 1 - step : step;
      for (int c = right; c >= right - 1; --c) {
        if (FMatrix[r][c] & kQrCellFunction) continue;
        if (i < bits && ((FFinal[i >> 3] >> (7 - (i & 7))) & 1)) {
          FMatrix[r][c] |= kQrCellBit;
          SetBit(FBaseRow[r], c);
          SetBit(FBaseCol[c], r);
        }
        ++i;
      }
    }
    upward = !upward;
  }
}

// Function modules keep their colour: they are not free, and the base holds them as drawn.
void TQREncoder::ApplyMask(int mask) {
  static_assert(kQrCellDark == 2, "the dark flag is bit 1");
  const int side = FSide;
  const TMaskTables& tables = MaskTables();
  for (int r = 0; r < side; ++r) {
    const TLine line = Xor(FBaseRow[r], And(tables.Row[mask][r], FFreeRow[r]));
    uint8_t* row = FMatrix[r];
    for (int c = 0; c < side; ++c) {
      const uint8_t dark = static_cast<uint8_t>(((line.W[c >> 6] >> (c & 63)) & 1u) << 1);
      row[c] = static_cast<uint8_t>((row[c] & ~kQrCellDark) | dark);
    }
  }
}

int TQREncoder::PenaltyScore(const uint8_t* dark, int side) {
  int score = 0;
  for (int r = 0; r < side; ++r) {
    const uint8_t* row = dark + r * side;
    score += ScoreLine(side, [row](int k) { return row[k]; });
  }
  for (int c = 0; c < side; ++c) {
    const uint8_t* col = dark + c;
    score += ScoreLine(side, [col, side](int k) { return col[k * side]; });
  }
  int darkCount = 0;
  for (int r = 0; r < side; ++r) {
    const uint8_t* row = dark + r * side;
    for (int c = 0; c < side; ++c) darkCount += row[c];
  }
  for (int r = 0; r + 1 < side; ++r) {
    const uint8_t* a = dark + r * side;
    const uint8_t* b = a + side;
    for (int c = 0; c + 1 < side; ++c)
      if (a[c] == a[c + 1] && a[c] == b[c] && a[c] == b[c + 1]) score += 3;
  }
  const int total = side * side;
  int share = darkCount * 100 / total - 50;
  if (share < 0) share = -share;
  score += 10 * (share / 5);
  return score;
}

uint32_t TQREncoder::FormatBits(int eclevel, int mask) {
  const uint32_t data = static_cast<uint32_t>(((eclevel ^ 1) << 3) | mask);
  uint32_t rem = data << 10;
  for (int i = 14; i >= 10; --i)
    if (rem & (1u << i)) rem ^= 0x537u << (i - 10);
  return ((data << 10) | rem) ^ 0x5412u;
}

uint32_t TQREncoder::VersionBits(int version) {
  const uint32_t data = static_cast<uint32_t>(version);
  uint32_t rem = data << 12;
  for (int i = 17; i >= 12; --i)
    if (rem & (1u << i)) rem ^= 0x1F25u << (i - 12);
  return (data << 12) | rem;
}

void TQREncoder::WriteFormatAndVersion(int version, int eclevel, int mask) {
  const int side = FSide;
  auto set = [&](int r, int c, bool dark) {
    uint8_t& cell = FMatrix[Resolve(r, side)][Resolve(c, side)];
    cell = static_cast<uint8_t>((cell & ~kQrCellDark) | (dark ? kQrCellDark : 0));
  };
  const uint32_t format = FormatBits(eclevel, mask);
  for (int i = 0; i < 15; ++i) {
    const bool bit = (format >> i) & 1u;
    set(kFormatPos1[i][0], kFormatPos1[i][1], bit);
    set(kFormatPos2[i][0], kFormatPos2[i][1], bit);
  }
  set(kDarkModule[0], kDarkModule[1], true);
  if (version >= 7) {
    const uint32_t code = VersionBits(version);
    for (int i = 0; i < 18; ++i) {
      const bool bit = (code >> i) & 1u;
      set(kVersionPos1[i][0], kVersionPos1[i][1], bit);
      set(kVersionPos2[i][0], kVersionPos2[i][1], bit);
    }
  }
}

bool TQREncoder::Encode(const uint8_t* data, int len, int version, int eclevel, int emode,
                        int masktype, const TQRConnect* connect) {
  if (len < 0 || len > kQrMaxSource || version < 1 || version > kQrMaxVersion || eclevel < 0 ||
      eclevel > 3 || emode < -1 || emode > 3 || masktype < -1 || masktype > 7)
    return false;
  if (len > 0) std::memcpy(FSource, data, static_cast<size_t>(len));
  const uint8_t* src = FSource;

  // The fixed modes check every byte before anything is written.
  switch (emode) {
    case 0:
      for (int i = 0; i < len; ++i)
        if (src[i] < '0' || src[i] > '9') return false;
      break;
    case 1:
      for (int i = 0; i < len; ++i)
        if (kAlnum[src[i]] < 0) return false;
      break;
    case 3:
      if (len % 2) return false;
      for (int i = 0; i < len; i += 2)
        if (!KanjiPair(src[i], src[i + 1])) return false;
      break;
    default:
      break;
  }

  const TQRVersionInfo& info = FVersions[version - 1];
  const TQRLevelInfo& level = info.Level[eclevel];
  FDataCount = level.DataCodewords;
  std::memset(FData, 0, sizeof FData);
  FBytePos = 0;
  FBitPos = 7;

  if (connect) {
    PutBits(0x3, 4);
    PutBits(static_cast<uint32_t>(connect->Number - 1) & 0xF, 4);
    PutBits(static_cast<uint32_t>(connect->Count - 1) & 0xF, 4);
    PutBits(static_cast<uint32_t>(connect->Parity) & 0xFF, 8);
  }

  if (emode >= 0) {
    if (!WriteSegment(src, len, emode, version)) return false;
  } else {
    FEmodeR = -1;
    for (int pos = 0; pos < len;) {
      const TQRSegment seg = NextSegment(src, len, pos, version);
      if (!WriteSegment(src + pos, seg.Length, seg.Mode, version)) return false;
      FEmodeR = seg.Mode;
      pos += seg.Length;
    }
  }

  // Terminator, byte boundary, pad codewords.
  const int capacityBits = FDataCount * 8;
  const int written = FBytePos * 8 + (7 - FBitPos);
  const int terminator = capacityBits - written < 4 ? capacityBits - written : 4;
  PutBits(0, terminator);
  if (FBitPos != 7) {
    FBitPos = 7;
    ++FBytePos;
  }
  for (int p = FBytePos, k = 0; p < FDataCount; ++p, ++k) FData[p] = (k % 2 == 0) ? 0xEC : 0x11;

  ComputeEcc(level);

  FSide = info.Side;
  BuildFunctionPatterns(version);
  PlaceCodewords(info.TotalCodewords);

  int mask = masktype;
  if (mask < 0) {
    ScoreMasks({FBaseRow, FFreeRow, FBaseCol, FFreeCol, FSide}, FScores);
    int best = -1;
    for (int m = 0; m < 8; ++m) {
      const int score = FScores[m];
      if (mask < 0 || score < best) {
        best = score;
        mask = m;
      }
    }
    FMasktypeR = mask;
  }
  ApplyMask(mask);
  WriteFormatAndVersion(version, eclevel, mask);
  return true;
}

int TQREncoder::Capacity(int version, int eclevel) const {
  const int mode = FEmodeR < 0 ? 1 : FEmodeR;
  return FVersions[version - 1].Level[eclevel].Capacity[mode];
}

int TQREncoder::EncodedBits(const uint8_t* data, int len, int version, int emode,
                            bool header) const {
  int bits = header ? 20 : 0;
  if (emode >= 0) return bits + SegmentCost(emode, len, version);
  for (int pos = 0; pos < len;) {
    const TQRSegment seg = NextSegment(data, len, pos, version);
    bits += SegmentCost(seg.Mode, seg.Length, version);
    pos += seg.Length;
  }
  return bits;
}

int TQREncoder::FittingVersion(const uint8_t* data, int len, int eclevel, int emode,
                               bool header) const {
  for (int v = 1; v <= kQrMaxVersion; ++v)
    if (EncodedBits(data, len, v, emode, header) <=
        FVersions[v - 1].Level[eclevel].DataCodewords * 8)
      return v;
  return kQrMaxVersion;
}

int TQREncoder::FittingVersion(int len, int eclevel) const {
  for (int v = 1; v <= kQrMaxVersion; ++v)
    if (Capacity(v, eclevel) >= len) return v;
  return kQrMaxVersion;
}

void QRUsePortableScoring(bool portable) { gPortableScoring.store(portable); }

}  // namespace QD
