// Error-correction codewords over GF(256).
#include <cstring>

#include "QDQrEncoder.h"
#include "QDQrTables.h"

namespace QD {

using namespace qr;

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

}  // namespace QD
