/*
 * Resolves tilde escapes into raw bytes and cuts a byte array into parts, one per symbol. The two
 * steps share no state: QRPrepareData returns a new string, while QRSplit reads and rewrites its
 * count and mode through references. The helpers at the top decode hex digits for the former and
 * find double-byte characters for the latter.
 */
#include "QDQrData.h"

#include "QDQrEncoder.h"

namespace QD {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool TrailByte(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// True when data[pos] is the second byte of a double-byte character, reading characters from
// `from` on.
bool SecondOfPair(const uint8_t* data, int from, int pos, TQRLeadBytePredicate leadByte) {
  // A trail byte can also look like a lead byte, so pairs must be walked from a character start.
  // With 0x83 as a lead byte, four bytes 0x83 give true at positions 1 and 3 but false at 2.
  int i = from;
  while (i < pos) {
    if (leadByte(data[i]) && TrailByte(data[i + 1])) {
      if (i + 1 == pos) return true;
      i += 2;
    } else {
      ++i;
    }
  }
  return false;
}

}  // namespace

TQRPrepared QRPrepareData(std::string_view code, bool binaryOperation) {
  TQRPrepared out;
  out.BinaryOperation = binaryOperation;
  if (!binaryOperation || code.empty()) {
    out.Bytes.assign(code);
    return out;
  }
  std::string bytes;
  bytes.reserve(code.size());
  bool binary = false;
  size_t i = 0;
  for (;;) {
    const size_t open = code.find('~', i);
    if (open == std::string_view::npos) {
      bytes.append(code.substr(i));
      break;
    }
    bytes.append(code.substr(i, open - i));
    const size_t close = code.find('~', open + 1);
    const size_t inner = close == std::string_view::npos ? 0 : close - open - 1;
    // An escape holds whole bytes: ~0D0A~ has four digits and yields two bytes.
    bool malformed = close == std::string_view::npos || inner % 2 != 0;
    if (!malformed && inner == 0) bytes.push_back('~');
    for (size_t k = open + 1; !malformed && k < close; k += 2) {
      const int hi = HexValue(code[k]);
      const int lo = HexValue(code[k + 1]);
      if (hi < 0 || lo < 0) {
        malformed = true;
        break;
      }
      const int value = hi * 16 + lo;
      if (value < 0x20 && value != 0x09 && value != 0x0A && value != 0x0D) binary = true;
      bytes.push_back(static_cast<char>(value));
    }
    // Bytes decoded so far are dropped, so earlier valid escapes stay literal too.
    if (malformed) {
      out.BinaryOperation = false;
      out.Binary = false;
      out.Bytes.assign(code);
      return out;
    }
    i = close + 1;
  }
  out.Bytes = std::move(bytes);
  out.Binary = binary;
  return out;
}

void QRSplit(const uint8_t* data, int len, TQRLeadBytePredicate leadByte, int& count, TQRMode& mode,
             int& parity, int* offsets) {
  if (count > len) count = len;
  if (count < 1) count = 1;
  if (count > kQrMaxParts) count = kQrMaxParts;

  int size = len / count;
  // Rounds up only if the last part still gets something: 10 bytes in 4 parts give 3, 3, 3, 1, but
  // 9 bytes keep size 2 and give 2, 2, 2, 3.
  if (size * count < len && (size + 1) * (count - 1) < len) ++size;

  int parts = 0;
  offsets[0] = 0;
  while (parts + 1 < count && offsets[parts] + size < len) {
    int point = offsets[parts] + size;
    if (leadByte && SecondOfPair(data, offsets[parts], point, leadByte)) {
      // A cut inside a pair moves back one byte unless that would leave the part empty; then it
      // moves forward past the pair, which can end in fewer parts than requested.
      if (point - 1 > offsets[parts]) {
        --point;
      } else {
        ++point;
        if (point >= len) break;
      }
    }
    offsets[++parts] = point;
  }
  offsets[++parts] = len;
  count = parts;

  // The mode follows the parts really cut; with 2 to 16 of them an existing qrPlus is kept.
  if (count == 1)
    mode = TQRMode::qrSingle;
  else if (count > 16)
    mode = TQRMode::qrPlus;
  else if (mode == TQRMode::qrSingle)
    mode = TQRMode::qrConnect;

  // Parity covers the whole data, not one part; otherwise the caller's old value stays.
  if (mode == TQRMode::qrConnect && len / count <= kQrMaxSource) {
    int p = 0;
    for (int i = 0; i < len; ++i) p ^= data[i];
    parity = p;
  }
}

}  // namespace QD
