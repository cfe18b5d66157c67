// Draws the application's icon, once as SVG and once as a 256 px PNG, from
// one list of shapes. Run by hand when the icon changes (target
// qd_draw_icon, argument: the output folder); the results are committed.
#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QString>
#include <QTextStream>
#include <cstdio>

namespace {

// Everything on a 256 x 256 canvas.
struct TRoundRect {
  double X, Y, W, H, R;
  const char* Fill;
};
struct TCircle {
  double Cx, Cy, R;
  const char* Fill;
};

const TRoundRect kRects[] = {
    {8, 8, 240, 240, 48, "#1f5fbf"},    // tile
    {36, 60, 160, 104, 14, "#ffffff"},  // card
    {36, 84, 160, 20, 0, "#173f7a"},    // magnetic stripe
    {52, 124, 64, 12, 6, "#9db6dc"},    // printed number
};
const TCircle kCoin = {176, 176, 52, "#2e9e5b"};
// The check mark on the coin, as a stroked polyline.
const double kTick[][2] = {{150, 178}, {169, 197}, {203, 158}};
const double kTickWidth = 14;

QString Svg() {
  QString out;
  QTextStream s(&out);
  s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
       "viewBox=\"0 0 256 256\">\n";
  for (const TRoundRect& r : kRects)
    s << "  <rect x=\"" << r.X << "\" y=\"" << r.Y << "\" width=\"" << r.W << "\" height=\"" << r.H
      << "\" rx=\"" << r.R << "\" fill=\"" << r.Fill << "\"/>\n";
  s << "  <circle cx=\"" << kCoin.Cx << "\" cy=\"" << kCoin.Cy << "\" r=\"" << kCoin.R
    << "\" fill=\"" << kCoin.Fill << "\" stroke=\"#ffffff\" stroke-width=\"8\"/>\n";
  s << "  <polyline points=\"";
  for (const auto& p : kTick) s << p[0] << "," << p[1] << " ";
  s << "\" fill=\"none\" stroke=\"#ffffff\" stroke-width=\"" << kTickWidth
    << "\" stroke-linecap=\"round\" stroke-linejoin=\"round\"/>\n</svg>\n";
  return out;
}

QImage Png() {
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  for (const TRoundRect& r : kRects) {
    p.setBrush(QColor(QString::fromLatin1(r.Fill)));
    p.drawRoundedRect(QRectF(r.X, r.Y, r.W, r.H), r.R, r.R);
  }
  p.setBrush(QColor(QString::fromLatin1(kCoin.Fill)));
  p.setPen(QPen(Qt::white, 8));
  p.drawEllipse(QPointF(kCoin.Cx, kCoin.Cy), kCoin.R, kCoin.R);
  QPainterPath tick;
  tick.moveTo(kTick[0][0], kTick[0][1]);
  for (const auto& pt : kTick) tick.lineTo(pt[0], pt[1]);
  p.setBrush(Qt::NoBrush);
  p.setPen(QPen(Qt::white, kTickWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPath(tick);
  return image;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QFile svg(dir + QStringLiteral("/asaas-desktop.svg"));
  if (!svg.open(QIODevice::WriteOnly) || svg.write(Svg().toUtf8()) < 0) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(svg.fileName()));
    return 1;
  }
  const QString png = dir + QStringLiteral("/asaas-desktop.png");
  if (!Png().save(png, "PNG")) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(png));
    return 1;
  }
  return 0;
}
