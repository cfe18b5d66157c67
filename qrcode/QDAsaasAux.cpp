#include "QDAsaasAux.h"

namespace QD {

std::unique_ptr<TQRCode> TQDAsaasAux::GetPixPayloaodImage(const std::string& paylaod) {
  auto image = std::make_unique<TQRCode>();
  image->SetAutoVersion(true);
  image->SetPxmag(5);
  image->SetEmode(2);
  image->SetTransparent(true);
  image->SetSymbolColor(Qt::black);
  image->SetBackColor(Qt::white);
  image->SetCode(paylaod);
  return image;
}

std::unique_ptr<TQRCode> TQDAsaasAux::GetPixPayloaodImage(const QString& paylaod) {
  return GetPixPayloaodImage(paylaod.toUtf8().toStdString());
}

}  // namespace QD
