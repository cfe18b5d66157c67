// Splitting the data into mode segments and writing their bits.
#include <cstring>

#include "QDQrEncoder.h"
#include "QDQrTables.h"

namespace QD {

using namespace qr;

// The order of the classes matters: a mode can also carry the characters of every lower class,
// which NextSegment relies on when it merges runs.
int TQREncoder::CharClass(const uint8_t* data, int, int pos) { return kByteClass[data[pos]]; }

// Header plus payload in bits; n counts bytes, also for mode 3. Five digits in version 1 cost 4 +
// 10 + 10 + 7 = 31, and n = 0 gives the bare header.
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

// Greedy choice looking one run ahead; pos must be below len. The caller continues at pos plus the
// returned length.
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
      // Splitting also pays for a new header when the text returns to class m. In version 1, six
      // digits between byte runs cost 14 + 20 + 12 = 46 against 48 and are split off; five cost 43
      // against 40 and are absorbed.
      if (next + k < len && CharClass(data, len, next + k) == m)
        split += SegmentCost(m, 0, version);
      if (split < SegmentCost(m, n + k, version)) return {n, m};
      n += k;
      continue;
    }
    // The next run needs a wider mode: either stop here or lift both runs into it. Before bytes in
    // version 1, four digits stay separate (28 against 32), while three tie at 24 and are merged.
    if (SegmentCost(m, n, version) + SegmentCost(c, k, version) < SegmentCost(c, n + k, version))
      return {n, m};
    return {n + k, c};
  }
}

// The low n bits of value, highest first, as many at a time as the current byte takes.
void TQREncoder::PutBits(uint32_t value, int n) {
  while (n > 0) {
    // FBitPos is the highest free bit of the current byte. Bits are or-ed in, so the buffer must
    // start zeroed.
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
  // Checked before the first PutBits, so a refused segment leaves the buffer and position
  // untouched.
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
      // The largest pair, 45 * 44 + 44 = 2024, fits in 11 bits.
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
        // The two lead ranges join without a gap: 0x9F gives 30 and 0xE0 gives 31. The pair 0x93
        // 0x5F becomes 18 * 192 + 31 = 3487.
        const int base = lead <= 0x9F ? 0x81 : 0xC1;
        PutBits((lead - base) * 0xC0 + (data[i + 1] - 0x40), 13);
      }
      break;
  }
  return true;
}

}  // namespace QD
