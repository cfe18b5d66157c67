// The PNG writer against a small reader of its own output: signature, chunk order and CRCs,
// header fields, and every pixel of the inflated rows equal to the module it stands for.
// Matrices and sizes the writer must refuse are refused.
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "PngWriter.h"

namespace {

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "png_writer_fuzz: %s\n", what);
  std::abort();
}

// Reads four bytes, most significant first: 00 00 00 0D gives 13. The unsigned char casts keep
// bytes from 0x80 up from being sign-extended into the higher bits.
std::uint32_t GetUint32(const std::string& s, std::size_t at) {
  if (at + 4 > s.size()) Fail("truncated");
  return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
         static_cast<unsigned char>(s[at + 3]);
}

struct TChunk {
  std::string Type, Data;
};

// Besides its data, a chunk takes 12 bytes: length, type and CRC, 4 each. The CRC covers type and
// data but not the length. The call moves the offset to the next chunk, so a 13-byte header read
// at 8 leaves it at 33.
TChunk ReadChunk(const std::string& png, std::size_t& at) {
  const std::uint32_t length = GetUint32(png, at);
  if (at + 12 + length > png.size()) Fail("chunk runs past the end");
  TChunk c{png.substr(at + 4, 4), png.substr(at + 8, length)};
  const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(png.data() + at + 4), length + 4);
  if (GetUint32(png, at + 8 + length) != crc) Fail("chunk CRC");
  at += 12 + length;
  return c;
}

void CheckPicture(const QD::Sandbox::TModuleMatrix& m, int scale, int quiet) {
  const std::string png = QD::Sandbox::WriteModulePng(m, scale, quiet);
  if (png.compare(0, 8, std::string("\x89PNG\r\n\x1a\n", 8)) != 0) Fail("signature");
  std::size_t at = 8;
  const TChunk header = ReadChunk(png, at);
  const TChunk image = ReadChunk(png, at);
  const TChunk end = ReadChunk(png, at);
  if (header.Type != "IHDR" || image.Type != "IDAT" || end.Type != "IEND" || !end.Data.empty() ||
      at != png.size())
    Fail("chunk layout");
  const std::uint32_t side = static_cast<std::uint32_t>((m.Size + 2 * quiet) * scale);
  if (header.Data.size() != 13 || GetUint32(header.Data, 0) != side ||
      GetUint32(header.Data, 4) != side || header.Data.substr(8) != std::string("\x01\0\0\0\0", 5))
    Fail("header fields");

  // Pixels are packed eight to a byte, and each row starts with a filter byte. A side of 58 needs
  // 8 bytes a row, so the inflated data must be exactly 9 * 58 = 522 bytes.
  const std::size_t rowBytes = (side + 7) / 8;
  std::string raw((rowBytes + 1) * side, '\0');
  uLongf rawSize = raw.size();
  if (uncompress(reinterpret_cast<Bytef*>(raw.data()), &rawSize,
                 reinterpret_cast<const Bytef*>(image.Data.data()), image.Data.size()) != Z_OK ||
      rawSize != raw.size())
    Fail("image data does not inflate to the picture's size");
  for (std::uint32_t y = 0; y < side; ++y) {
    const char* row = raw.data() + y * (rowBytes + 1);
    if (row[0] != 0) Fail("row filter");
    for (std::uint32_t x = 0; x < side; ++x) {
      // Dividing before subtracting maps a pixel to its module. With scale 2 and quiet 4, y = 7
      // gives -1, still in the margin, and y = 8 gives module 0. Margin pixels count as light.
      const int r = static_cast<int>(y) / scale - quiet, c = static_cast<int>(x) / scale - quiet;
      const bool dark = r >= 0 && r < m.Size && c >= 0 && c < m.Size && m.At(r, c);
      const bool white = (static_cast<unsigned char>(row[1 + x / 8]) >> (7 - x % 8)) & 1;
      // A set bit is white in this one-bit greyscale image, so exactly one of the two flags may
      // hold.
      if (dark == white) Fail("pixel differs from its module");
    }
    // Padding bits past the last pixel stay zero.
    for (std::uint32_t x = side; x < rowBytes * 8; ++x)
      if ((static_cast<unsigned char>(row[1 + x / 8]) >> (7 - x % 8)) & 1) Fail("padding bits");
  }
}

// Only std::invalid_argument counts as a refusal; another exception type would escape and stop the
// fuzzer.
void CheckRefused(const QD::Sandbox::TModuleMatrix& m, int scale, int quiet) {
  try {
    QD::Sandbox::WriteModulePng(m, scale, quiet);
  } catch (const std::invalid_argument&) {
    return;
  }
  Fail("a matrix or size out of range was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  // Up to 41 modules a side: past that, only the pixel loop's length changes.
  const int moduleCount = 1 + data[0] % 41;
  const int scale = 1 + data[1] % 4;
  const int quiet = data[2] % 5;
  QD::Sandbox::TModuleMatrix m;
  m.Size = moduleCount;
  m.Dark.resize(static_cast<std::size_t>(moduleCount) * moduleCount);
  // Module bits follow the three size bytes, lowest bit first: i = 9 is bit 33, which is bit 1 of
  // byte 4. The bounds test must come before the read; modules past the input's end are light.
  for (std::size_t i = 0; i < m.Dark.size(); ++i) {
    const std::size_t bit = 24 + i;
    m.Dark[i] = bit / 8 < size && (data[bit / 8] >> (bit % 8)) & 1;
  }
  CheckPicture(m, scale, quiet);

  CheckRefused(m, 0, quiet);
  CheckRefused(m, scale, -1);
  QD::Sandbox::TModuleMatrix wrong = m;
  wrong.Dark.pop_back();
  CheckRefused(wrong, scale, quiet);
  // With size 0 and no modules the count agrees with the size again, so the refusal has to come
  // from the size itself.
  wrong.Size = 0;
  wrong.Dark.clear();
  CheckRefused(wrong, scale, quiet);
  return 0;
}
