#include "QDAsaasAux.h"

namespace QD {

namespace {

void ApplyPixSettings(TQRCode& image) {
  image.SetAutoVersion(true);
  image.SetPxmag(5);
  image.SetEmode(2);
  image.SetTransparent(true);
  image.SetSymbolColor(Qt::black);
  image.SetBackColor(Qt::white);
}

}  // namespace

std::unique_ptr<TQRCode> TQDAsaasAux::GetPixPayloaodImage(const std::string& paylaod) {
  auto image = std::make_unique<TQRCode>();
  // Each write before the last draws an empty symbol that the last drawing replaces whole: on
  // an object nobody else has seen yet, only the last one runs. The empty drawings leave
  // nothing the last one reads (fixed byte mode, Count 1, automatic version).
  image->BeginQuietBatch();
  ApplyPixSettings(*image);
  image->SetCode(paylaod);
  image->EndQuietBatch();
  if (image->SymbolDisped()) return image;
  // Nothing painted (beyond the version-40 capacity): then the mask chosen by the last empty
  // drawing stays visible in MasktypeR, so the writes run one by one as they read.
  image = std::make_unique<TQRCode>();
  ApplyPixSettings(*image);
  image->SetCode(paylaod);
  return image;
}

std::unique_ptr<TQRCode> TQDAsaasAux::GetPixPayloaodImage(const QString& paylaod) {
  return GetPixPayloaodImage(paylaod.toUtf8().toStdString());
}

}  // namespace QD
