/*
 * Renders a text as an opaque QR image, saves such an image as PNG and copies text to the
 * clipboard. Failures are thrown with a message in Portuguese, while giving up in the save dialog
 * is an ordinary empty result.
 */
#include "QrPicture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <stdexcept>

#include "QDAsaasAux.h"
#include "ScreenKit.h"

namespace QD {

QImage QrPicture(const std::string& text) {
  const std::unique_ptr<TQRCode> symbol = TQDAsaasAux::GetPixPayloaodImage(text);
  if (!symbol->SymbolDisped()) throw std::runtime_error("O texto é longo demais para um QR Code.");
  // The encoder marks white as transparent; a PNG viewer would show black.
  QImage opaque(symbol->size(), QImage::Format_RGB32);
  // A new QImage has undefined pixels, so the white must be there before the symbol is drawn over
  // it.
  opaque.fill(Qt::white);
  QPainter painter(&opaque);
  painter.drawImage(0, 0, *symbol);
  // Ends painting before the image is handed to the caller.
  painter.end();
  return opaque;
}

QString SaveQrPng(QWidget* parent, const QImage& picture, const QString& suggestedName) {
  if (picture.isNull()) throw std::runtime_error("Não há QR Code para salvar.");
  QString file = Seam().ChooseSaveFile(parent, QStringLiteral("Salvar QR Code"),
                                       QDir::home().filePath(suggestedName),
                                       QStringLiteral("Imagem PNG (*.png)"));
  if (file.isEmpty()) return {};
  // "pix" becomes "pix.png", while "pix.PNG" stays as typed.
  if (!file.endsWith(QLatin1String(".png"), Qt::CaseInsensitive)) file += QLatin1String(".png");
  if (!picture.save(file, "PNG"))
    throw std::runtime_error(ToStd(QStringLiteral("Não foi possível gravar ") + file));
  return file;
}

void CopyToClipboard(const QString& text) { QGuiApplication::clipboard()->setText(text); }

}  // namespace QD
