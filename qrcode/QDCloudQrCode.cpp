/*
 * Keeps a QR picture, the object itself being a QImage, in step with its properties. A setter
 * checks and stores its value, then usually calls DrawSymbols, which redraws everything: it clears
 * the image, settles version and size, splits the data into parts, and encodes and paints one
 * symbol per part on a grid. PrepareData must have turned the code into bytes before that. Between
 * BeginQuietBatch and EndQuietBatch draw requests are only noted, and a single drawing runs at the
 * end. Values out of range are mostly ignored without a redraw.
 */
#include "QDCloudQrCode.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

namespace QD {

namespace {

// An opaque colour given in 8-bit components: painting it over anything stores its value, so
// its rectangles can be written straight into the pixels. Any other colour goes through QPainter.
bool StoresAsIs(const QColor& colour) {
  // QColor keeps 16 bits per component, so the round trip through the 8-bit value differs for a
  // colour with finer components, and that one is refused.
  return colour.spec() == QColor::Rgb && colour.alpha() == 255 &&
         QColor::fromRgba(colour.rgba()) == colour;
}

}  // namespace

// One offset more than the largest number of parts, because part k runs from FOffsets[k - 1] to
// FOffsets[k].
TQRCode::TQRCode() : FData(4, 0), FOffsets(kQrMaxParts + 1, 0) {}

TQRCode::~TQRCode() = default;

// ---- property writes -------------------------------------------------------------------------

void TQRCode::SetCode(const std::string& value) {
  // The old picture goes before the change event, so a handler no longer sees it. The bytes must
  // be prepared before drawing, which reads FData and not FCode.
  ReleaseImage();
  DoChangeCode();
  FCode = value;
  PrepareData();
  DrawSymbols();
  DoChangedCode();
}

void TQRCode::SetBinaryOperation(bool value) {
  FBinaryOperation = value;
  PrepareData();
  DrawSymbols();
}

void TQRCode::SetMode(TQRMode value) {
  // The count is pulled into the range of the new mode: with qrConnect, 1 becomes 2 and 20 becomes
  // 16. An unknown mode returns before anything changes.
  switch (value) {
    case TQRMode::qrSingle:
      FCount = 1;
      break;
    case TQRMode::qrConnect:
      FCount = std::clamp(FCount, 2, 16);
      break;
    case TQRMode::qrPlus:
      FCount = std::clamp(FCount, 2, kQrMaxParts);
      break;
    default:
      return;
  }
  FMode = value;
  DrawSymbols();
}

void TQRCode::SetCount(int value) {
  if (value < 1 || value > kQrMaxParts) return;
  FCount = value;
  DrawSymbols();
}

void TQRCode::SetColumn(int value) {
  if (value < 1 || value > kQrMaxParts) return;
  FColumn = value;
  DrawSymbols();
}

void TQRCode::SetNumbering(TNumbering value) {
  if (static_cast<int>(value) < 0 || value > TNumbering::nbrIfVoid) return;
  FNumbering = value;
  // A lone symbol is never numbered, so its picture would not change.
  if (FCount > 1) DrawSymbols();
}

void TQRCode::SetCommentUp(const QString& value) {
  FCommentUp = value;
  DrawSymbols();
}

void TQRCode::SetCommentDown(const QString& value) {
  FCommentDown = value;
  DrawSymbols();
}

void TQRCode::SetCommentUpLoc(TLocation value) {
  FCommentUpLoc = value;
  if (!FCommentUp.isEmpty()) DrawSymbols();
}

void TQRCode::SetCommentDownLoc(TLocation value) {
  FCommentDownLoc = value;
  if (!FCommentDown.isEmpty()) DrawSymbols();
}

void TQRCode::SetSymbolLeft(int value) {
  FSymbolLeft = value;
  DrawSymbols();
}

void TQRCode::SetSymbolTop(int value) {
  FSymbolTop = value;
  DrawSymbols();
}

void TQRCode::SetSymbolSpaceUp(int value) {
  FSymbolSpaceUp = value;
  DrawSymbols();
}

void TQRCode::SetSymbolSpaceDown(int value) {
  FSymbolSpaceDown = value;
  DrawSymbols();
}

void TQRCode::SetSymbolSpaceLeft(int value) {
  FSymbolSpaceLeft = value;
  DrawSymbols();
}

void TQRCode::SetSymbolSpaceRight(int value) {
  FSymbolSpaceRight = value;
  DrawSymbols();
}

void TQRCode::SetVersion(int value) {
  if (value == 0) {
    // Zero picks the version once, for the present data. With FAutoVersion on, DrawSymbols picks
    // again at every drawing and overrides a version set here.
    FVersion = FittingVersion();
  } else if (value >= 1 && value <= kQrMaxVersion) {
    FVersion = value;
  } else {
    return;
  }
  DrawSymbols();
}

void TQRCode::SetEmode(int value) {
  if (value < -1 || value > 3) return;
  FEmode = value;
  // The encoder holds its own copy, which must follow FEmode.
  FEncoder.SetEmodeR(value);
  DrawSymbols();
}

void TQRCode::SetEclevel(int value) {
  if (value < 0 || value > 3) return;
  FEclevel = value;
  DrawSymbols();
}

void TQRCode::SetMasktype(int value) {
  if (value < -1 || value > 7) return;
  FMasktype = value;
  FEncoder.SetMasktypeR(value);
  DrawSymbols();
}

void TQRCode::SetPxmag(int value) {
  if (value < 1 || value > 10) return;
  FPxmag = value;
  DrawSymbols();
}

void TQRCode::SetMatch(bool value) {
  FMatch = value;
  DrawSymbols();
}

void TQRCode::SetComFont(const QFont* value) {
  if (!value) return;
  FComFont = *value;
  DrawSymbols();
}

void TQRCode::SetSymbolColor(const QColor& value) {
  FSymbolColor = value;
  DrawSymbols();
}

void TQRCode::SetBackColor(const QColor& value) {
  FBackColor = value;
  DrawSymbols();
}

void TQRCode::SetSymbolEnabled(bool value) {
  if (value == FSymbolEnabled) return;
  FSymbolEnabled = value;
  // Switching off leaves the present picture alone; the next drawing then leaves a blank image of
  // the right size.
  if (value) DrawSymbols();
}

void TQRCode::SetClearOption(bool value) {
  if (!value) {
    FClearOption = false;
    return;
  }
  if (FClearOption) return;
  FClearOption = true;
  // Applies the option to a drawing that has already failed; DrawSymbols applies it to later ones.
  if (!FSymbolDisped) Clear();
}

// ---- derived values ----------------------------------------------------------------------------

int TQRCode::SymbolWidth() const { return (TQREncoder::Side(FVersion) + 8) * FPxmag; }

int TQRCode::SymbolWidthA() const { return std::min(FCount, FColumn) * SymbolWidthS(); }

int TQRCode::SymbolHeightA() const {
  // Rounds up: 5 symbols in 3 columns need 5 / 3 + 1 = 2 rows.
  const int rows = FCount / FColumn + (FCount % FColumn ? 1 : 0);
  return rows * SymbolHeightS();
}

int TQRCode::Capacity() const { return FEncoder.Capacity(FVersion, FEclevel) * FCount; }

int TQRCode::Offset(int index) const {
  // FCount itself is valid: that offset is the end of the last part.
  if (index < 0 || index > FCount) {
    char message[96];
    std::snprintf(message, sizeof message, "%d is not within the valid range of %d..%d", index, 0,
                  FCount);
    throw ERangeError(message);
  }
  return FOffsets[static_cast<size_t>(index)];
}

QColor TQRCode::TransparentColor() const {
  if (isNull()) return QColor();
  // The bottom-left pixel serves as the key colour.
  return pixelColor(0, height() - 1);
}

QImage TQRCode::DisplayImage() const {
  QImage copy = convertToFormat(QImage::Format_ARGB32);
  if (!FTransparent || copy.isNull()) return copy;
  // Every pixel equal to the key turns clear, light modules inside the symbol included, not just
  // the margin.
  const QRgb key = TransparentColor().rgba();
  for (int y = 0; y < copy.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(copy.scanLine(y));
    for (int x = 0; x < copy.width(); ++x)
      if (line[x] == key) line[x] = qRgba(0, 0, 0, 0);
  }
  return copy;
}

// ---- events ------------------------------------------------------------------------------------

void TQRCode::DoChangeCode() {
  if (FOnChangeCode) FOnChangeCode(this, false);
}
void TQRCode::DoPaintSymbol() {
  if (FOnPaintSymbol) FOnPaintSymbol(this, false);
}
void TQRCode::DoPaintedSymbol() {
  if (FOnPaintedSymbol) FOnPaintedSymbol(this, false);
}
void TQRCode::DoChangedCode() {
  if (FOnChangedCode) FOnChangedCode(this, false);
}

// ---- data --------------------------------------------------------------------------------------

void TQRCode::PrepareData() {
  TQRPrepared prepared = QRPrepareData(FCode, FBinaryOperation);
  FBinary = prepared.Binary;
  // The preparation may settle on another value than the one requested, so the flag is written
  // back.
  FBinaryOperation = prepared.BinaryOperation;
  FData.assign(prepared.Bytes.begin(), prepared.Bytes.end());
  // The four zero bytes follow the payload, so the buffer is not empty even for an empty code.
  FData.insert(FData.end(), 4, 0);
}

int TQRCode::FittingVersion() const {
  // The split works on copies, so asking for a version leaves the members of the last drawing
  // untouched.
  std::vector<int> offsets(FOffsets.size(), 0);
  int count = FCount, parity = 0;
  TQRMode mode = FMode;
  QRSplit(FData.data(), Len(), nullptr, count, mode, parity, offsets.data());
  int version = 1;
  for (int k = 1; k <= count; ++k) {
    const int start = offsets[static_cast<size_t>(k - 1)];
    const int length = std::min(offsets[static_cast<size_t>(k)] - start, kQrMaxSource);
    // All symbols share one version, so the most demanding part decides: parts needing 3 and 5
    // give 5.
    version = std::max(version, FEncoder.FittingVersion(FData.data() + start, length, FEclevel,
                                                        FEmode, mode == TQRMode::qrConnect));
  }
  return version;
}

void TQRCode::Split() {
  // Text here is UTF-8, whose narrow character set is single-byte for this rule: no split
  // point ever moves.
  QRSplit(FData.data(), Len(), nullptr, FCount, FMode, FParity, FOffsets.data());
}

// ---- the picture -------------------------------------------------------------------------------

void TQRCode::BeginQuietBatch() { FQuietBatch = true; }

void TQRCode::EndQuietBatch() {
  // Must be cleared before DrawSymbols, which would otherwise only note another pending request.
  FQuietBatch = false;
  if (!FDrawPending) return;
  FDrawPending = false;
  // Lowers FQuiet on every way out, also when the drawing or an event handler throws.
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FQuiet};
  FQuiet = true;
  DrawSymbols();
  FillPending();
}

void TQRCode::FillPending() {
  // Set while a new buffer still has undefined pixels; they must be filled before anyone reads the
  // image.
  if (!FUnfilled) return;
  FUnfilled = false;
  if (!isNull()) fill(Qt::transparent);
}

void TQRCode::ReleaseImage() {
  FUnfilled = false;
  if (isNull()) return;
  // A fresh buffer of the same size, fully transparent: nothing of the old picture remains.
  QImage::operator=(QImage(width(), height(), QImage::Format_ARGB32_Premultiplied));
  fill(Qt::transparent);
}

void TQRCode::Clear() {
  // The image keeps its size and only loses its content.
  FSymbolDisped = false;
  ReleaseImage();
}

void TQRCode::Resize(int w, int h) {
  // An image of the right size is kept with its pixels; DrawSymbols has cleared them beforehand.
  if (w == width() && h == height() && !isNull()) return;
  FUnfilled = false;
  // An empty size gives a null image, on which PaintSymbol draws nothing.
  if (w <= 0 || h <= 0) {
    QImage::operator=(QImage());
    return;
  }
  QImage::operator=(QImage(w, h, QImage::Format_ARGB32_Premultiplied));
  if (FQuiet)
    FUnfilled = true;  // the first symbol's background, or FillPending, sets every pixel
  else
    fill(Qt::transparent);
}

QString TQRCode::NumberCaption(const QString& kept, int k) const {
  const QString number = QString::number(k);
  // For the caption "Box" and k = 2, nbrHead gives "2 Box", nbrTail "Box 2" and nbrIfVoid "Box".
  // An empty caption becomes "2" in all three.
  switch (FNumbering) {
    case TNumbering::nbrNone:
      return kept;
    case TNumbering::nbrHead:
      return kept.isEmpty() ? number : number + " " + kept;
    case TNumbering::nbrTail:
      return kept.isEmpty() ? number : kept + " " + number;
    default:
      return kept.isEmpty() ? number : kept;
  }
}

void TQRCode::DrawSymbols() {
  if (FQuietBatch) {
    FDrawPending = true;
    return;
  }
  Clear();
  // Comes before Resize, because the picture's size follows from the version.
  if (FAutoVersion) FVersion = FittingVersion();
  Resize(SymbolWidth(), SymbolHeight());
  if (!FSymbolEnabled) {
    FillPending();
    return;
  }
  Split();
  DoPaintSymbol();
  // PaintSymbol reads the captions from the members, so these hold the numbered text during the
  // loop and get their own text back afterwards.
  const QString keptUp = FCommentUp;
  const QString keptDown = FCommentDown;
  for (int k = 1; k <= FCount; ++k) {
    // Reset for each symbol, so a failure at the third of four leaves it false although two are
    // already painted.
    FSymbolDisped = false;
    FSymbolNumber = k;
    // Cells fill row by row: with 3 columns, k = 5 lands in column 1 of row 1, both counted from
    // 0.
    const int cellLeft = FSymbolLeft + ((k - 1) % FColumn) * SymbolWidthS();
    const int cellTop = FSymbolTop + ((k - 1) / FColumn) * SymbolHeightS();
    if (FCount > 1) {
      FCommentUp = NumberCaption(keptUp, k);
      FCommentDown = NumberCaption(keptDown, k);
    }
    const int start = FOffsets[static_cast<size_t>(k - 1)];
    const int length = FOffsets[static_cast<size_t>(k)] - start;
    if (length > kQrMaxSource) break;
    const TQRConnect connect{k, FCount, FParity};
    if (!FEncoder.Encode(FData.data() + start, length, FVersion, FEclevel, FEmode, FMasktype,
                         FMode == TQRMode::qrConnect ? &connect : nullptr))
      break;
    PaintSymbol(k, cellLeft, cellTop);
    FSymbolDisped = true;
  }
  // Still needed when no symbol was painted, for example because the first one did not fit.
  FillPending();
  FCommentUp = keptUp;
  FCommentDown = keptDown;
  DoPaintedSymbol();
  // One failed symbol is enough to wipe the whole picture, the symbols painted before it included.
  if (!FSymbolDisped && FClearOption && !FSymbolDebug) Clear();
}

void TQRCode::PaintSymbol(int k, int cellLeft, int cellTop) {
  // The data has been encoded by now, so debug mode still reports whether it fits.
  if (FSymbolDebug) return;
  QSize upSize, downSize;
  if (!FCommentUp.isEmpty() || !FCommentDown.isEmpty()) {
    const QFontMetrics metrics(FComFont);
    if (!FCommentUp.isEmpty())
      upSize = QSize(metrics.horizontalAdvance(FCommentUp), metrics.height());
    if (!FCommentDown.isEmpty())
      downSize = QSize(metrics.horizontalAdvance(FCommentDown), metrics.height());
  }
  // Only the first symbol may resize, as a new buffer would lose those already painted. The size
  // grows from one symbol to the whole grid plus its offset.
  if (k == 1 && FMatch) Resize(SymbolWidthA() + FSymbolLeft, SymbolHeightA() + FSymbolTop);
  if (isNull()) return;

  // Raw writes need this exact pixel layout; at full alpha the premultiplied value equals the
  // plain one.
  const bool direct = format() == QImage::Format_ARGB32_Premultiplied && StoresAsIs(FSymbolColor) &&
                      StoresAsIs(FBackColor);
  const QRect back =
      FMatch ? rect() : QRect(FSymbolLeft, FSymbolTop, SymbolWidthA(), SymbolHeightA()) & rect();
  const bool whole = k == 1 && direct && back == rect();
  if (k == 1) {
    if (whole)
      FUnfilled = false;  // every pixel is set below
    else
      FillPending();
  }

  const int p = FPxmag;
  const int side = FEncoder.MatrixSide();
  // Skips the quiet zone of 4 modules, 20 pixels at 5 per module.
  const int x0 = cellLeft + FSymbolSpaceLeft + 4 * p;
  const int y0 = cellTop + FSymbolSpaceUp + 4 * p;
  // Calls paint(r, first, end) for every horizontal run of dark modules [first, end) of row r.
  auto forRuns = [&](int r, auto paint) {
    int c = 0;
    while (c < side) {
      if (!FEncoder.Dark(r, c)) {
        ++c;
        continue;
      }
      const int start = c;
      while (c < side && FEncoder.Dark(r, c)) ++c;
      paint(r, start, c);
    }
  };

  std::optional<QPainter> painter;
  if (direct) {
    // Opaque colours: the rectangles QPainter would fill, written straight into the pixels.
    const quint32 darkValue = FSymbolColor.rgba();
    const quint32 backValue = FBackColor.rgba();
    // Taken after the last Resize, since a new buffer would leave the pointer stale.
    uchar* const bits = this->bits();
    const qsizetype stride = bytesPerLine();
    const int w = width();
    const int h = height();
    auto line = [&](int y) { return reinterpret_cast<quint32*>(bits + y * stride); };
    auto darkRow = [&](int r, quint32* px) {
      forRuns(r, [&](int, int first, int end) {
        // Clips to the image, as offsets may push a symbol over the edge: x0 = -10, p = 5 and the
        // run [0, 3) give pixels 0 to 4.
        const int xa = std::max(0, x0 + first * p);
        const int xb = std::min(w, x0 + end * p);
        if (xa < xb) std::fill_n(px + xa, xb - xa, darkValue);
      });
    };
    if (whole) {
      // The first symbol on a background that covers the picture: each pixel row is written
      // once, and the rows of one module row are copies of its first.
      for (int y = 0; y < h;) {
        // Integer division rounds towards zero, hence the test first: with y0 = 20 and p = 5, y =
        // 17 would otherwise count as row 0.
        const int r = y >= y0 ? (y - y0) / p : -1;
        std::fill_n(line(y), w, backValue);
        if (r < 0 || r >= side) {
          ++y;
          continue;
        }
        darkRow(r, line(y));
        const int end = std::min(h, y0 + (r + 1) * p);
        for (int yy = y + 1; yy < end; ++yy)
          std::memcpy(line(yy), line(y), static_cast<size_t>(w) * sizeof(quint32));
        y = end;
      }
    } else {
      // The background is laid once; repeating it would erase the earlier symbols.
      if (k == 1)
        for (int y = back.top(); y <= back.bottom(); ++y)
          std::fill_n(line(y) + back.left(), back.width(), backValue);
      for (int r = 0; r < side; ++r) {
        const int ya = std::max(0, y0 + r * p);
        const int yb = std::min(h, y0 + (r + 1) * p);
        for (int y = ya; y < yb; ++y) darkRow(r, line(y));
      }
    }
  } else {
    // QPainter blends colours that are not fully opaque and clips to the image by itself.
    painter.emplace(this);
    if (k == 1) painter->fillRect(back, FBackColor);
    for (int r = 0; r < side; ++r)
      forRuns(r, [&](int row, int first, int end) {
        painter->fillRect(QRect(x0 + first * p, y0 + row * p, (end - first) * p, p), FSymbolColor);
      });
  }

  if (upSize.isEmpty() && downSize.isEmpty()) return;
  if (!painter) painter.emplace(this);
  painter->setFont(FComFont);
  painter->setPen(Qt::black);
  // The text gets the background colour behind it, so it stays readable where it overlaps
  // something.
  painter->setBackgroundMode(Qt::OpaqueMode);
  painter->setBackground(FBackColor);
  auto captionLeft = [&](TLocation loc, int w) {
    // A caption 85 wide in a cell of 185 starts at 50 when centred and at 100 on the right. One
    // wider than the cell starts at its left edge.
    int d = 0;
    if (loc == TLocation::locCenter) d = (SymbolWidthS() - w) / 2;
    if (loc == TLocation::locRight) d = SymbolWidthS() - w;
    return cellLeft + std::max(0, d);
  };
  if (!FCommentUp.isEmpty()) {
    // With 30 pixels above and a text 12 high, the caption starts at the cell's top. With only 5
    // it starts 7 higher, so that it ends where the symbol begins.
    const int y = std::min(cellTop, cellTop + FSymbolSpaceUp - upSize.height());
    painter->drawText(QRect(QPoint(captionLeft(FCommentUpLoc, upSize.width()), y), upSize),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FCommentUp);
  }
  if (!FCommentDown.isEmpty()) {
    const int below = cellTop + FSymbolSpaceUp + SymbolHeight();
    // The mirror case: 30 pixels below put a text 12 high 18 down, at the cell's bottom edge; with
    // only 5 it starts right under the symbol and runs past the cell.
    const int y = std::max(below, below + FSymbolSpaceDown - downSize.height());
    painter->drawText(QRect(QPoint(captionLeft(FCommentDownLoc, downSize.width()), y), downSize),
                      Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FCommentDown);
  }
}

}  // namespace QD
