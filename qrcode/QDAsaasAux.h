// Helpers of the payment screens that need the QR bitmap.
#pragma once

#include <QString>
#include <memory>
#include <string>

#include "QDCloudQrCode.h"

namespace QD {

class TQDAsaasAux {
 public:
  // One byte-mode symbol of the PIX copy-and-paste payload (UTF-8 bytes) at level L, smallest
  // fitting version, automatic mask, 5 pixels per module, black on white with a 20-pixel quiet
  // zone, marked transparent. The caller owns the result. A payload beyond the version-40
  // capacity yields an unpainted image with SymbolDisped() false.
  static std::unique_ptr<TQRCode> GetPixPayloaodImage(const std::string& paylaod);
  static std::unique_ptr<TQRCode> GetPixPayloaodImage(const QString& paylaod);
};

}  // namespace QD
