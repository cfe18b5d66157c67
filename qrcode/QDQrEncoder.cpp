/*
 * Encodes bytes into one QR symbol and finds the version they need. Encode is a fixed pipeline
 * over buffers in the object: bit stream, padding, error correction, function patterns, codeword
 * placement, mask, format information. EncodedBits walks the same segmentation without writing,
 * which lets FittingVersion try versions without encoding. FEmodeR outlives a call and steers
 * Capacity, so that result depends on the last automatic encoding or SetEmodeR.
 */
#include "QDQrEncoder.h"

#include <cstring>

#include "QDQrMaskScore.h"
#include "QDQrTables.h"

namespace QD {

using namespace qr;

TQREncoder::TQREncoder() {
  for (int v = 0; v < kQrMaxVersion; ++v) FVersions[v] = kVersionTable[v];
  // Until the first encoding, Dark() thus reads every cell as light.
  std::memset(FMatrix, 0, sizeof FMatrix);
}

bool TQREncoder::Encode(const uint8_t* data, int len, int version, int eclevel, int emode,
                        int masktype, const TQRConnect* connect) {
  // The length limit also guards the copy below, as FSource holds kQrMaxSource bytes.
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

  // This header must precede the segments. Number and count are stored less one so that 16 fits in
  // four bits: symbol 3 of 5 is written as 2 and 4.
  if (connect) {
    PutBits(0x3, 4);
    PutBits(static_cast<uint32_t>(connect->Number - 1) & 0xF, 4);
    PutBits(static_cast<uint32_t>(connect->Count - 1) & 0xF, 4);
    PutBits(static_cast<uint32_t>(connect->Parity) & 0xFF, 8);
  }

  if (emode >= 0) {
    if (!WriteSegment(src, len, emode, version)) return false;
  } else {
    // Empty data leaves -1; if a segment fails, the mode of the last one written remains.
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
  // FBitPos counts down from 7, the top bit: byte 3 with FBitPos 5 means 26 bits written.
  const int written = FBytePos * 8 + (7 - FBitPos);
  // The terminator shrinks to the room left, so data may fill the capacity exactly.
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
      // The strict comparison keeps the lowest mask number on a tie.
      if (mask < 0 || score < best) {
        best = score;
        mask = m;
      }
    }
    FMasktypeR = mask;
  }
  ApplyMask(mask);
  // Comes after the mask choice because the format information carries the mask number.
  WriteFormatAndVersion(version, eclevel, mask);
  return true;
}

int TQREncoder::Capacity(int version, int eclevel) const {
  const int mode = FEmodeR < 0 ? 1 : FEmodeR;
  return FVersions[version - 1].Level[eclevel].Capacity[mode];
}

int TQREncoder::EncodedBits(const uint8_t* data, int len, int version, int emode,
                            bool header) const {
  // Must equal the header Encode writes: 4 + 4 + 4 + 8 bits.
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
  // Segmentation can change with the version, so the cost is worked out anew for each. The
  // terminator is left out because Encode can cut it to nothing.
  for (int v = 1; v <= kQrMaxVersion; ++v)
    if (EncodedBits(data, len, v, emode, header) <=
        FVersions[v - 1].Level[eclevel].DataCodewords * 8)
      return v;
  // Also returned when nothing fits, so the caller still has to check the result of Encode.
  return kQrMaxVersion;
}

int TQREncoder::FittingVersion(int len, int eclevel) const {
  // Counts all of len in the single mode held in FEmodeR, so an earlier encoding can change the
  // answer.
  for (int v = 1; v <= kQrMaxVersion; ++v)
    if (Capacity(v, eclevel) >= len) return v;
  return kQrMaxVersion;
}

}  // namespace QD
