/*
 * Turns a square module matrix into a complete PNG file held in a string. WriteModulePng expands
 * the modules to rows of packed bits, compresses all rows at once with zlib and wraps the result
 * in chunks. PutChunk frames each chunk, using PutUint32 for its length and checksum.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace QD::Sandbox {

namespace {

// PNG stores integers with the high byte first: 300 becomes 00 00 01 2C.
void PutUint32(std::string& out, std::uint32_t value) {
  out += static_cast<char>((value >> 24) & 0xFF);
  out += static_cast<char>((value >> 16) & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
  out += static_cast<char>(value & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
  PutUint32(out, static_cast<std::uint32_t>(data.size()));
  // The checksum covers type and data but the length counts data alone, so the two are joined only
  // after the length is written. type must have at least four characters.
  const std::string body = std::string(type, 4) + data;
  out += body;
  PutUint32(out, static_cast<std::uint32_t>(crc32(0L, reinterpret_cast<const Bytef*>(body.data()),
                                                  static_cast<uInt>(body.size()))));
}

}  // namespace

std::string WriteModulePng(const TModuleMatrix& matrix, int scale, int quietModules) {
  // TModuleMatrix::At does no bounds check, so the size of Dark must match Size squared before any
  // module is read.
  if (matrix.Size <= 0 || scale <= 0 || quietModules < 0 ||
      matrix.Dark.size() != static_cast<std::size_t>(matrix.Size) * matrix.Size) {
    throw std::invalid_argument("module matrix or scale out of range");
  }
  const int modules = matrix.Size + 2 * quietModules;
  const int side = modules * scale;
  // Rounds up to whole bytes: 21 modules with a margin of 4 at scale 4 make 116 pixels, or 15
  // bytes a row plus the filter byte.
  const std::size_t rowBytes = (static_cast<std::size_t>(side) + 7) / 8;

  std::string raw;
  raw.reserve((rowBytes + 1) * static_cast<std::size_t>(side));
  for (int y = 0; y < side; ++y) {
    raw += '\0';  // filter type None
    // Margin pixels fall below 0 or reach Size and count as light without a call to At. With scale
    // 4 and margin 4, y 15 gives -1 and y 16 gives 0.
    const int row = y / scale - quietModules;
    std::string line(rowBytes, '\0');
    for (int x = 0; x < side; ++x) {
      const int column = x / scale - quietModules;
      const bool dark = row >= 0 && row < matrix.Size && column >= 0 && column < matrix.Size &&
                        matrix.At(row, column);
      // In 1-bit greyscale a set bit is white.
      if (!dark) line[static_cast<std::size_t>(x) / 8] |= static_cast<char>(0x80 >> (x % 8));
    }
    raw += line;
  }

  // The worst-case size goes in as capacity; compress2 replaces it with the real length, to which
  // packed is then cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress the PNG image data");
  }
  packed.resize(packedSize);

  std::string header;
  PutUint32(header, static_cast<std::uint32_t>(side));
  PutUint32(header, static_cast<std::uint32_t>(side));
  header += '\x01';  // bit depth
  header += '\x00';  // greyscale
  header += '\x00';  // deflate
  header += '\x00';  // adaptive filtering
  header += '\x00';  // no interlace

  std::string png("\x89PNG\r\n\x1a\n", 8);
  // IHDR must be the first chunk and IEND, which carries no data, the last.
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", std::string());
  return png;
}

}  // namespace QD::Sandbox
