// Data preparation and splitting for TQRCode, kept free of Qt so that it can be exercised on
// its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace QD {

// How several symbols relate.
enum class TQRMode { qrSingle, qrConnect, qrPlus };

constexpr int kQrMaxParts = 1024;

// Prepared data: the bytes to encode and the flags the preparation leaves.
struct TQRPrepared {
  std::string Bytes;
  bool Binary = false;           // an escape produced a control byte other than TAB, LF, CR
  bool BinaryOperation = false;  // false after a malformed escape, whatever was asked
};

// With `binaryOperation`, "~hex~" escapes become bytes and "~~" a single "~"; a malformed
// escape makes the whole text literal and switches `BinaryOperation` off.
TQRPrepared QRPrepareData(std::string_view code, bool binaryOperation);

// Predicate that tells whether a byte may be the first of a double-byte character of the
// system's narrow character set; null on a single-byte system.
using TQRLeadBytePredicate = bool (*)(uint8_t);

// Splits `len` bytes into parts. On entry `count` is the requested number of parts and `mode`
// the current mode; on return `count` is the number of parts cut, `mode` agrees with it,
// `parity` is updated for qrConnect, and offsets[0..count] hold the split points
// (offsets[count] == len). `offsets` must hold kQrMaxParts + 1 entries.
void QRSplit(const uint8_t* data, int len, TQRLeadBytePredicate leadByte, int& count, TQRMode& mode,
             int& parity, int* offsets);

}  // namespace QD
