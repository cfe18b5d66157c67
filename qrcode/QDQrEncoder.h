// QR Code model 2 symbol encoder (ISO/IEC 18004): versions 1-40, levels L/M/Q/H, numeric,
// alphanumeric, byte and Kanji modes, structured append. No dependencies; every buffer lives
// inside the object, so encoding a symbol allocates nothing.
#pragma once

#include <cstdint>

namespace QD {

// Index conventions shared with TQRCode:
//   level 0..3 = L, M, Q, H; mode 0..3 = numeric, alphanumeric, byte, Kanji (-1 automatic);
//   mask 0..7 = the standard's mask references 000..111 (-1 automatic).
constexpr int kQrMaxVersion = 40;
constexpr int kQrMaxSide = 177;
constexpr int kQrMaxSource = 7089;
constexpr int kQrMaxDataCodewords = 2956;
constexpr int kQrMaxEccCodewords = 2430;
constexpr int kQrMaxCodewords = 3706;
constexpr int kQrDivisionArea = 123;

// One error-correction level of one version.
struct TQRLevelInfo {
  int DataCodewords;
  int Capacity[4];  // characters per mode: numeric, alphanumeric, byte, Kanji
  int BlockKinds;   // 1 or 2
  int Blocks[2];
  int BlockTotal[2];  // codewords per block, data + error correction
  int BlockData[2];   // data codewords per block
};

// One entry of the version table.
struct TQRVersionInfo {
  int Version;
  int Side;
  int TotalCodewords;
  int RemainderBits;
  int CountBits[4];  // character-count-indicator length per mode
  TQRLevelInfo Level[4];
  int AlignCount;
  int Align[7];
};

// Structured-append header of one symbol of a qrConnect sequence.
struct TQRConnect {
  int Number;  // 1-based symbol number
  int Count;   // symbols in the sequence, 2..16
  int Parity;  // exclusive-or of all data bytes
};

// A segment produced by the automatic mode: Length bytes in mode Mode.
struct TQRSegment {
  int Length;
  int Mode;
};

// Matrix cell flags.
constexpr uint8_t kQrCellBit = 1;       // codeword bit placed here
constexpr uint8_t kQrCellDark = 2;      // final colour
constexpr uint8_t kQrCellFunction = 4;  // finder, separator, timing, alignment, format, version

class TQREncoder {
 public:
  TQREncoder();

  // Encodes one symbol. Returns false (and leaves MasktypeR unchanged) when the data does not
  // fit the version or a byte cannot be encoded in the fixed mode; never throws. On success the
  // matrix holds the finished symbol. `connect` non-null writes the structured-append header.
  bool Encode(const uint8_t* data, int len, int version, int eclevel, int emode, int masktype,
              const TQRConnect* connect = nullptr);

  // Mode of the last segment written by the automatic mode (-1: no data); set by the caller
  // to the fixed mode it uses.
  int EmodeR() const { return FEmodeR; }
  void SetEmodeR(int mode) { FEmodeR = mode; }
  // Mask used by the last successful encoding with automatic mask.
  int MasktypeR() const { return FMasktypeR; }
  void SetMasktypeR(int mask) { FMasktypeR = mask; }

  // Smallest version whose capacity at `eclevel` in the EmodeR mode (alphanumeric when -1)
  // holds `len`; 40 when none does.
  int FittingVersion(int len, int eclevel) const;
  // Smallest version at which `data` encodes in `emode` (-1: the automatic
  // segmentation that version gives), with the structured-append header when
  // `header`; 40 when none does.
  int FittingVersion(const uint8_t* data, int len, int eclevel, int emode, bool header) const;
  // Bits the data takes at `version` in `emode` (-1 automatic), header included.
  int EncodedBits(const uint8_t* data, int len, int version, int emode, bool header) const;
  // Capacity in characters at `version`/`eclevel` in the EmodeR mode (alphanumeric when -1).
  int Capacity(int version, int eclevel) const;
  static int Side(int version) { return 17 + 4 * version; }

  const TQRVersionInfo& VersionInfo(int version) const { return FVersions[version - 1]; }

  // Side of the last symbol encoded, and its cells.
  int MatrixSide() const { return FSide; }
  uint8_t Cell(int row, int col) const { return FMatrix[row][col]; }
  bool Dark(int row, int col) const { return (FMatrix[row][col] & kQrCellDark) != 0; }

  // The automatic segmentation, one step: the segment that starts at `pos`.
  TQRSegment NextSegment(const uint8_t* data, int len, int pos, int version) const;
  // Bits a segment of n bytes takes in `mode` at `version`, header included.
  int SegmentCost(int mode, int n, int version) const;
  // Character class of data[pos] for the automatic mode: 0..2, never Kanji.
  static int CharClass(const uint8_t* data, int len, int pos);

  // Data codewords of the last encoding (the bit stream before error correction).
  const uint8_t* DataCodewords() const { return FData; }
  // Penalty scores of the eight masks from the last automatic mask choice.
  const int* MaskScores() const { return FScores; }
  // The penalty rule on a side x side row-major array of 0 (light) / 1 (dark).
  static int PenaltyScore(const uint8_t* dark, int side);

  static uint32_t FormatBits(int eclevel, int mask);

  // A row or column of up to 192 modules as bits, bit k = module k.
  struct TLine {
    uint64_t W[3];
  };
  static uint32_t VersionBits(int version);

 private:
  void PutBits(uint32_t value, int n);
  bool WriteSegment(const uint8_t* data, int len, int mode, int version);
  void ComputeEcc(const TQRLevelInfo& level);
  void BuildFunctionPatterns(int version);
  void PlaceCodewords(int total);
  void ApplyMask(int mask);
  void WriteFormatAndVersion(int version, int eclevel, int mask);

  TQRVersionInfo FVersions[kQrMaxVersion];
  int FEmodeR = -1;
  int FMasktypeR = -1;
  int FScores[8] = {};

  int FSide = 0;
  int FBytePos = 0;
  int FBitPos = 7;
  int FDataCount = 0;

  uint8_t FSource[kQrMaxSource];
  uint8_t FData[kQrMaxDataCodewords];
  uint8_t FEcc[kQrMaxEccCodewords];
  uint8_t FFinal[kQrMaxCodewords];
  uint8_t FDivision[kQrDivisionArea];
  uint8_t FMatrix[kQrMaxSide][kQrMaxSide];
  // Masking and mask scoring work on rows and columns as bit lines, 1 = dark.
  TLine FBaseRow[kQrMaxSide];  // unmasked colours: function modules as drawn, codeword bits
  TLine FBaseCol[kQrMaxSide];
  // Kept from one encoding to the next while the version stays: the function modules' colours
  // and the modules a mask may invert.
  int FLayoutVersion = 0;
  TLine FFunctionRow[kQrMaxSide];
  TLine FFunctionCol[kQrMaxSide];
  TLine FFreeRow[kQrMaxSide];
  TLine FFreeCol[kQrMaxSide];
};

}  // namespace QD
