// Function patterns, codeword placement, masking, format and version bits.
#include <cstring>

#include "QDQrEncoder.h"
#include "QDQrMaskScore.h"
#include "QDQrTables.h"

namespace QD {

using namespace qr;

// Draws the parts of the symbol that depend only on version. The module matrix is redrawn on every
// call, because ApplyMask and WriteFormatAndVersion change colours in it. The row and column lines
// are rebuilt only when the version differs from the last one laid out.
void TQREncoder::BuildFunctionPatterns(int version) {
  const int side = FSide;
  for (int r = 0; r < side; ++r) std::memset(FMatrix[r], 0, static_cast<size_t>(side));
  // A new version also gets its lines: which modules are free, how function modules look.
  const bool layout = FLayoutVersion != version;
  if (layout) {
    // Zero matches no real version, so the lines count as current only once the whole layout is
    // drawn and the version is stored at the end.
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
  // Flags a module as function and, while laying out, takes it out of the free lines and records
  // its colour in both directions. Rows and columns must stay mirror copies of each other.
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
        // The separator reaches one module beyond the finder on each side; the parts outside the
        // symbol are dropped here.
        if (r < 0 || r >= side || c < 0 || c >= side) continue;
        // Ring alone is not enough: at dr 0, dc 7 it is true, yet that module belongs to the light
        // separator.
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
      // Must run before the timing patterns are drawn. Version 7 has centres at 6, 22 and 38:
      // (6,6), (6,38) and (38,6) fall on finders and are skipped, but (6,22) lies on the timing
      // row and still has to be drawn.
      if (FMatrix[cr][cc] & kQrCellFunction) continue;
      for (int dr = -2; dr <= 2; ++dr)
        for (int dc = -2; dc <= 2; ++dc) {
          // The larger of the two distances gives the square ring: 0 is the dark centre, 1 the
          // light ring, 2 the dark border.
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

// Needs a matrix fresh from BuildFunctionPatterns, since data bits are only ever switched on, and
// the interleaved codewords in FFinal.
void TQREncoder::PlaceCodewords(int total) {
  const int side = FSide;
  const int bits = total * 8;
  std::memcpy(FBaseRow, FFunctionRow, sizeof(TLine) * static_cast<size_t>(side));
  std::memcpy(FBaseCol, FFunctionCol, sizeof(TLine) * static_cast<size_t>(side));
  int i = 0;
  bool upward = true;
  for (int right = side - 1; right >= 1; right -= 2) {
    // Column 6 is the vertical timing pattern, so the pairs go on with 5 and 4, then 3 and 2, then
    // 1 and 0.
    if (right == 6) right = 5;
    for (int step = 0; step < side; ++step) {
      const int r = upward ? side - 1 - step : step;
      for (int c = right; c >= right - 1; --c) {
        if (FMatrix[r][c] & kQrCellFunction) continue;
        // Highest bit first: i = 10 reads bit 5 of byte 1. Once the codewords run out, the
        // leftover modules stay light, as with the 7 after the 352 bits of version 2.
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
    // The base lines are left unmasked, so another mask can be applied later without undoing this
    // one. Reserved format and version modules come out light again.
    const TLine line = Xor(FBaseRow[r], And(tables.Row[mask][r], FFreeRow[r]));
    uint8_t* row = FMatrix[r];
    for (int c = 0; c < side; ++c) {
      const uint8_t dark = static_cast<uint8_t>(((line.W[c >> 6] >> (c & 63)) & 1u) << 1);
      row[c] = static_cast<uint8_t>((row[c] & ~kQrCellDark) | dark);
    }
  }
}

uint32_t TQREncoder::FormatBits(int eclevel, int mask) {
  // The xor swaps levels within each pair: L, M, Q, H (0 to 3) become 1, 0, 3, 2.
  const uint32_t data = static_cast<uint32_t>(((eclevel ^ 1) << 3) | mask);
  uint32_t rem = data << 10;
  // Long division over GF(2) leaves a 10-bit remainder. Level 0 with mask 0 gives data 8,
  // remainder 0x3D6 and, after the final xor, 0x77C4.
  for (int i = 14; i >= 10; --i)
    if (rem & (1u << i)) rem ^= 0x537u << (i - 10);
  return ((data << 10) | rem) ^ 0x5412u;
}

uint32_t TQREncoder::VersionBits(int version) {
  const uint32_t data = static_cast<uint32_t>(version);
  uint32_t rem = data << 12;
  // The same division with a 12-bit remainder: version 7 yields 0x7C94.
  for (int i = 17; i >= 12; --i)
    if (rem & (1u << i)) rem ^= 0x1F25u << (i - 12);
  return (data << 12) | rem;
}

// Has to come after ApplyMask, which would turn these modules light again.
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

}  // namespace QD
