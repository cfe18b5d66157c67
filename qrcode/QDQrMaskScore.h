// Rows and columns as bit lines, and the choice of mask by its penalty score.
// Internal to the encoder; the tests include it for the scoring switch.
#pragma once

#include <cstdint>

#include "QDQrEncoder.h"

namespace QD {

// The mask scoring exists as a portable copy and, on x86, one built for the POPCNT
// instruction, chosen at run time. True forces the portable copy in this process (tests compare
// both); false returns to the choice for this processor.
void QRUsePortableScoring(bool portable);

namespace qr {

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

const TMaskTables& MaskTables();

struct TScoreInput {
  const TLine* BaseRow;
  const TLine* FreeRow;
  const TLine* BaseCol;
  const TLine* FreeCol;
  int Side;
};

// The penalty score of each of the eight masks applied to the input.
void ScoreMasks(const TScoreInput& in, int* scores);

}  // namespace qr
}  // namespace QD
