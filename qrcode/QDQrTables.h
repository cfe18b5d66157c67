// The constant tables of the QR Code standard, and the few rules read
// straight off them. Internal to the encoder.
#pragma once

#include <array>
#include <cstdint>

#include "QDQrEncoder.h"

namespace QD::qr {

// Error-correction codewords per block, by level (L, M, Q, H) and version (index 0 unused).
inline constexpr int8_t kEccPerBlock[4][41] = {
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
inline constexpr int8_t kBlocks[4][41] = {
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
inline constexpr int16_t kTotalCodewords[41] = {
    0,    26,   44,   70,   100,  134,  172,  196,  242,  292,  346,  404,  466,  532,
    581,  655,  733,  815,  901,  991,  1085, 1156, 1258, 1364, 1474, 1588, 1706, 1828,
    1921, 2051, 2185, 2323, 2465, 2611, 2761, 2876, 3034, 3196, 3362, 3532, 3706};

// Remainder bits per version.
inline constexpr int8_t kRemainderBits[41] = {0, 0, 7, 7, 7, 7, 7, 0, 0, 0, 0, 0, 0, 0,
                                       3, 3, 3, 3, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4,
                                       3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0};

// Alignment pattern centre coordinates per version.
inline constexpr uint8_t kAlign[41][7] = {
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

inline constexpr std::array<TQRVersionInfo, kQrMaxVersion> kVersionTable = BuildVersionTable();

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

inline constexpr TGaloisTables kGF = BuildGalois();

inline constexpr int kMaxGenerator = 68;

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

inline constexpr TGenerators kGenerators = BuildGenerators();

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

inline constexpr std::array<int8_t, 256> kAlnum = BuildAlnumTable();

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

inline constexpr std::array<uint8_t, 256> kByteClass = BuildByteClass();

inline constexpr uint8_t kModeIndicator[4] = {0x1, 0x2, 0x4, 0x8};

// A Shift JIS pair that the 13-bit Kanji value can carry. Lead 0xEB stops at trail 0xBF:
// beyond it the value no longer fits in 13 bits.
inline bool KanjiPair(uint8_t lead, uint8_t trail) {
  if (!((lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEB))) return false;
  if (!((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC))) return false;
  return !(lead == 0xEB && trail > 0xBF);
}

// Format information positions as (row, column); negative values count from the far edge.
// Bit i of the 15-bit code goes to entry i of each list.
inline constexpr int8_t kFormatPos1[15][2] = {{0, 8}, {1, 8}, {2, 8}, {3, 8}, {4, 8},
                                       {5, 8}, {7, 8}, {8, 8}, {8, 7}, {8, 5},
                                       {8, 4}, {8, 3}, {8, 2}, {8, 1}, {8, 0}};
inline constexpr int8_t kFormatPos2[15][2] = {{8, -1}, {8, -2}, {8, -3}, {8, -4}, {8, -5},
                                       {8, -6}, {8, -7}, {8, -8}, {-7, 8}, {-6, 8},
                                       {-5, 8}, {-4, 8}, {-3, 8}, {-2, 8}, {-1, 8}};
// Version information positions; bit i of the 18-bit code goes to entry i of each list.
inline constexpr int8_t kVersionPos1[18][2] = {{0, -11}, {0, -10}, {0, -9}, {1, -11}, {1, -10}, {1, -9},
                                        {2, -11}, {2, -10}, {2, -9}, {3, -11}, {3, -10}, {3, -9},
                                        {4, -11}, {4, -10}, {4, -9}, {5, -11}, {5, -10}, {5, -9}};
inline constexpr int8_t kVersionPos2[18][2] = {{-11, 0}, {-10, 0}, {-9, 0}, {-11, 1}, {-10, 1}, {-9, 1},
                                        {-11, 2}, {-10, 2}, {-9, 2}, {-11, 3}, {-10, 3}, {-9, 3},
                                        {-11, 4}, {-10, 4}, {-9, 4}, {-11, 5}, {-10, 5}, {-9, 5}};
inline constexpr int kDarkModule[2] = {-8, 8};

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

}  // namespace QD::qr
