// A QR Code drawn by our own encoder for a text the operator prints or sends
// (a link's address, the counter's PIX code), and saving it as a PNG.
#pragma once

#include <QImage>
#include <QString>
#include <string>

class QWidget;

namespace QD {

// The symbol of `text` (UTF-8 bytes), opaque black on white with its quiet
// zone, so that any viewer or printer shows it as drawn. Throws
// std::runtime_error when the text does not fit in a QR Code.
QImage QrPicture(const std::string& text);

// Asks where to save (proposing `suggestedName`) and writes `picture` there
// as PNG. Returns the file written; empty when the operator gave up. Throws
// std::runtime_error when the file cannot be written.
QString SaveQrPng(QWidget* parent, const QImage& picture, const QString& suggestedName);

// Puts `text` on the system clipboard.
void CopyToClipboard(const QString& text);

}  // namespace QD
