/*
 * Turns a payload text into a Base64 PNG of its QR symbol: a version is picked for the length, the
 * text is encoded, and the modules are copied into a matrix for the PNG writer.
 */
#include <memory>
#include <stdexcept>

#include "PngWriter.h"
#include "QDQrEncoder.h"
#include "SandboxService.h"

namespace QD::Sandbox {

std::string TSandboxService::QrImageBase64(const std::string& payload) {
  // The encoder keeps every buffer inside itself: far too big for the stack.
  auto encoder = std::make_unique<QD::TQREncoder>();
  constexpr int kLevelM = 1;
  constexpr int kByteMode = 2;
  encoder->SetEmodeR(kByteMode);
  const int length = static_cast<int>(payload.size());
  const int version = encoder->FittingVersion(length, kLevelM);
  if (!encoder->Encode(reinterpret_cast<const uint8_t*>(payload.data()), length, version, kLevelM,
                       kByteMode, -1)) {
    throw std::runtime_error("the PIX code does not fit a QR symbol");
  }
  TModuleMatrix matrix;
  matrix.Size = encoder->MatrixSide();
  // The matrix is one flat row-major vector: with Size 21, row 2 and column 3 land at 2 * 21 + 3 =
  // 45.
  matrix.Dark.resize(static_cast<std::size_t>(matrix.Size) * matrix.Size);
  for (int row = 0; row < matrix.Size; ++row) {
    for (int column = 0; column < matrix.Size; ++column) {
      matrix.Dark[static_cast<std::size_t>(row) * matrix.Size + column] =
          encoder->Dark(row, column);
    }
  }
  return Base64Encode(WriteModulePng(matrix, 6, 4));
}

}  // namespace QD::Sandbox
