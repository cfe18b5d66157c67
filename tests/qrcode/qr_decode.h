// Decoding through an independent reader (ZXing), so that what the encoder writes is checked
// against someone else's reading of the standard.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "QDQrEncoder.h"

namespace qrtest {

struct TDecoded {
  bool Valid = false;
  std::string Bytes;  // the content as raw bytes
  std::string Text;   // the content as the reader shows it, in UTF-8 (its own charset guess)
  std::string EcLevel;
  int SequenceIndex = -1;  // structured append, -1 when not part of a sequence
  int SequenceSize = -1;
  std::string SequenceId;  // the parity, in decimal
  std::string Error;
};

// Greyscale picture: 0 dark, 255 light.
struct TGrey {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;
};

// The encoder's last matrix with a four-module quiet zone, `scale` pixels per module.
TGrey RenderMatrix(const QD::TQREncoder& enc, int scale = 2);

// Reads every QR symbol in the picture.
std::vector<TDecoded> DecodeAll(const TGrey& image, bool pure);

// Reads the one symbol of a clean single-symbol picture.
TDecoded DecodeOne(const TGrey& image);

std::string Hex(const std::string& bytes);

// A BR Code shaped PIX payload of exactly `length` characters (ID/length/value fields, ending
// with the CRC field "6304XXXX"), different for each seed.
std::string PixPayload(int length, unsigned seed);

}  // namespace qrtest
