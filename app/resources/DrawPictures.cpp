// Draws the application's own pictures into the folder given as argument.
// Run by hand when a picture changes; the results are committed beside it.
#include <QColor>
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>

namespace {

const QColor kBlue(0x1f, 0x5f, 0xbf);

QImage Canvas(int w, int h, QColor fill = Qt::transparent) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialised pixels, so this fill is what makes the background transparent
  // or white.
  image.fill(fill);
  return image;
}

// Reports a failed write on stderr and returns false instead of ending the program, so main can go
// on with the other pictures. A quality of -1 lets Qt use the format's default.
bool Save(const QImage& image, const QDir& dir, const char* name, const char* format,
          int quality = -1) {
  const QString path = dir.filePath(QString::fromLatin1(name));
  if (!image.save(path, format, quality)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// A plain lower-case wordmark for the payment service.
QImage Wordmark() {
  QImage image = Canvas(360, 96);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::TextAntialiasing);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(64);
  font.setBold(true);
  p.setFont(font);
  p.setPen(kBlue);
  // The box is 86 high instead of 96, which centres the word on y = 43, above the underline. The
  // 4-pixel pen of that line covers y 82 to 86.
  p.drawText(QRect(0, 0, 360, 86), Qt::AlignCenter, QStringLiteral("asaas"));
  p.setPen(QPen(QColor(0x7f, 0xa8, 0xe6), 4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(70, 84, 290, 84);
  return image;
}

// A small badge that credits the maker.
QImage MakerBadge() {
  QImage image = Canvas(150, 30);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x33, 0x3a, 0x44));
  // The half-pixel inset keeps the smoothed edge inside the canvas: 0.5 + 149 ends at 149.5 of
  // 150.
  p.drawRoundedRect(QRectF(0.5, 0.5, 149, 29), 6, 6);
  p.setBrush(QColor(0xf0, 0x9a, 0x1a));
  p.drawEllipse(QRectF(7, 7, 16, 16));
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(12);
  font.setBold(true);
  p.setFont(font);
  p.setPen(Qt::white);
  // The text area starts at 28, clear of the dot that ends at 7 + 16 = 23, and stops at 146 of
  // 150.
  p.drawText(QRect(28, 0, 118, 30), Qt::AlignCenter, QStringLiteral("Varden Sistemas"));
  return image;
}

// The PIX picture shown before a QR code exists: a teal diamond and the word.
QImage PixPicture() {
  // This picture is saved as JPG, which has no transparency, so it is drawn on white.
  QImage image = Canvas(200, 200, Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath diamond;
  // The corners lie 64 away from the centre (100, 82): x runs from 36 to 164 and y from 18 to 146.
  // Closing the path gives the last corner a round join like the others.
  diamond.moveTo(100, 18);
  diamond.lineTo(164, 82);
  diamond.lineTo(100, 146);
  diamond.lineTo(36, 82);
  diamond.closeSubpath();
  p.setPen(QPen(QColor(0x2a, 0x9d, 0x8f), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(Qt::NoBrush);
  p.drawPath(diamond);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2a, 0x9d, 0x8f));
  p.drawEllipse(QPointF(100, 82), 14, 14);
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(34);
  font.setBold(true);
  p.setFont(font);
  p.setPen(QColor(0x33, 0x3a, 0x44));
  p.drawText(QRect(0, 150, 200, 46), Qt::AlignCenter, QStringLiteral("PIX"));
  return image;
}

// 16 x 16 action icons.
QImage WasteBin() {
  QImage image = Canvas(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawRect(QRectF(2, 3, 12, 2));                      // lid
  p.drawRect(QRectF(6, 1, 4, 2));                       // handle
  p.drawRoundedRect(QRectF(3.5, 6, 9, 9.5), 1.5, 1.5);  // body
  p.setBrush(Qt::white);
  // Three slots, each 1 wide, cover x 5.5 to 10.5. Their middle is 8, the same as that of the
  // body, which spans 3.5 to 12.5.
  for (qreal x : {5.5, 7.5, 9.5}) p.drawRect(QRectF(x, 8, 1, 6));
  return image;
}

// The common base of the check and pencil icons; each caller gets its own image to draw on.
QImage BlueCircle() {
  QImage image = Canvas(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(kBlue);
  p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
  return image;
}

QImage CircleWithCheck() {
  QImage image = BlueCircle();
  // BlueCircle's painter ended when it returned. An image takes one active painter at a time, so a
  // new one can begin here.
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QPolygonF({QPointF(4.5, 8.5), QPointF(7, 11), QPointF(11.5, 5.5)}));
  return image;
}

QImage CircleWithPencil() {
  QImage image = BlueCircle();
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  // The flat cap ends the shaft square at (5.5, 10.5), next to the triangle below, whose point is
  // at (4, 12).
  p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::FlatCap));
  p.drawLine(QPointF(5.5, 10.5), QPointF(10.5, 5.5));
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  p.drawPolygon(QPolygonF({QPointF(4, 12), QPointF(4.4, 10), QPointF(6, 11.6)}));
  return image;
}

// The "show the key" control of the key box.
QImage Eye() {
  QImage image = Canvas(16, 16);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath outline;
  // The curves do not reach their control points at y 1 and 15. Each turns halfway, at 4.5 and
  // 11.5, so the pupil (5.4 to 10.6) fits inside.
  outline.moveTo(1, 8);
  outline.quadTo(8, 1, 15, 8);
  outline.quadTo(8, 15, 1, 8);
  p.setPen(QPen(QColor(0x44, 0x44, 0x44), 1.4));
  p.setBrush(Qt::white);
  p.drawPath(outline);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x44, 0x44, 0x44));
  p.drawEllipse(QPointF(8, 8), 2.6, 2.6);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before the drawing functions run, because Qt needs it for fonts and text.
  QGuiApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  // The folder must already exist, since nothing here creates it.
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  bool ok = Save(Wordmark(), dir, "service-wordmark.png", "PNG");
  // Save stands to the left of && so that it runs even after an earlier failure; with `ok &&
  // Save(...)` one failure would skip the remaining pictures. The exit code is 1 if at least one
  // failed.
  ok = Save(MakerBadge(), dir, "maker-badge.png", "PNG") && ok;
  ok = Save(PixPicture(), dir, "pix.jpg", "JPG", 92) && ok;
  ok = Save(WasteBin(), dir, "icon-delete.png", "PNG") && ok;
  ok = Save(CircleWithCheck(), dir, "icon-notification.png", "PNG") && ok;
  ok = Save(CircleWithPencil(), dir, "icon-update.png", "PNG") && ok;
  ok = Save(Eye(), dir, "icon-reveal.png", "PNG") && ok;
  return ok ? 0 : 1;
}
