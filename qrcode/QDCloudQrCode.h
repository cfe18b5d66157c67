// TQRCode: an image that draws one or more QR symbols onto itself whenever its data or a
// drawing property changes.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QDQrData.h"
#include "QDQrEncoder.h"

namespace QD {

// How symbol numbers are put into the captions when there are several symbols.
enum class TNumbering { nbrNone, nbrHead, nbrTail, nbrIfVoid };
// Horizontal placement of a caption.
enum class TLocation { locLeft, locCenter, locRight };

class TQRCode;
// Event handler: the sender and a Watch flag (always false here).
using TNotifyWatchEvent = std::function<void(TQRCode* sender, bool watch)>;

// Raised by TQRCode::Offset for an index outside 0..Count.
class ERangeError : public std::out_of_range {
 public:
  using std::out_of_range::out_of_range;
};

class TQRCode : public QImage {
 public:
  TQRCode();
  ~TQRCode() override;
  TQRCode(const TQRCode&) = delete;
  TQRCode& operator=(const TQRCode&) = delete;

  // The bytes to encode (an 8-bit string; text in UTF-8 is taken byte for byte). Writing
  // releases the picture and fires OnChangeCode, OnPaintSymbol, OnPaintedSymbol, OnChangedCode.
  const std::string& Code() const { return FCode; }
  void SetCode(const std::string& value);
  // Number of prepared bytes.
  int Len() const { return static_cast<int>(FData.size()) - 4; }
  // An escape produced a control byte other than TAB, LF and CR.
  bool Binary() const { return FBinary; }
  // Code may carry "~hex~" escapes ("~~" is one tilde). A malformed escape switches it off.
  bool BinaryOperation() const { return FBinaryOperation; }
  void SetBinaryOperation(bool value);
  // Choose, before every drawing, the smallest version at which the data fits
  // in the mode it is encoded in (FittingVersion). Does not draw.
  bool AutoVersion() const { return FAutoVersion; }
  void SetAutoVersion(bool value) { FAutoVersion = value; }

  TQRMode Mode() const { return FMode; }
  void SetMode(TQRMode value);
  // Number of symbols to split the data over, 1..1024; rewritten by every drawing.
  int Count() const { return FCount; }
  void SetCount(int value);
  // Symbols per grid row, 1..1024.
  int Column() const { return FColumn; }
  void SetColumn(int value);
  // Exclusive-or of all data bytes, carried by qrConnect symbols.
  int Parity() const { return FParity; }

  TNumbering Numbering() const { return FNumbering; }
  void SetNumbering(TNumbering value);
  const QString& CommentUp() const { return FCommentUp; }
  void SetCommentUp(const QString& value);
  const QString& CommentDown() const { return FCommentDown; }
  void SetCommentDown(const QString& value);
  TLocation CommentUpLoc() const { return FCommentUpLoc; }
  void SetCommentUpLoc(TLocation value);
  TLocation CommentDownLoc() const { return FCommentDownLoc; }
  void SetCommentDownLoc(TLocation value);

  // One symbol with its quiet zone, one grid cell, the whole grid; in pixels.
  int SymbolWidth() const;
  int SymbolHeight() const { return SymbolWidth(); }
  int SymbolWidthS() const { return SymbolWidth() + FSymbolSpaceLeft + FSymbolSpaceRight; }
  int SymbolHeightS() const { return SymbolHeight() + FSymbolSpaceUp + FSymbolSpaceDown; }
  int SymbolWidthA() const;
  int SymbolHeightA() const;
  int QuietZone() const { return 4 * FPxmag; }

  int SymbolLeft() const { return FSymbolLeft; }
  void SetSymbolLeft(int value);
  int SymbolTop() const { return FSymbolTop; }
  void SetSymbolTop(int value);
  int SymbolSpaceUp() const { return FSymbolSpaceUp; }
  void SetSymbolSpaceUp(int value);
  int SymbolSpaceDown() const { return FSymbolSpaceDown; }
  void SetSymbolSpaceDown(int value);
  int SymbolSpaceLeft() const { return FSymbolSpaceLeft; }
  void SetSymbolSpaceLeft(int value);
  int SymbolSpaceRight() const { return FSymbolSpaceRight; }
  void SetSymbolSpaceRight(int value);

  // 1..40; 0 picks the fitting version (FittingVersion) once; other values are ignored.
  int Version() const { return FVersion; }
  void SetVersion(int value);
  // -1 automatic (numeric, alphanumeric and byte segments, never Kanji), 0..3 numeric,
  // alphanumeric, byte, Kanji.
  int Emode() const { return FEmode; }
  void SetEmode(int value);
  // 0..3 = L, M, Q, H.
  int Eclevel() const { return FEclevel; }
  void SetEclevel(int value);
  // -1 automatic, 0..7.
  int Masktype() const { return FMasktype; }
  void SetMasktype(int value);
  // Mask actually used.
  int MasktypeR() const { return FEncoder.MasktypeR(); }
  // Characters at Version and Eclevel in the last reported mode (alphanumeric when none),
  // times Count.
  int Capacity() const;
  // Pixels per module, 1..10.
  int Pxmag() const { return FPxmag; }
  void SetPxmag(int value);
  // Size the image to the whole grid.
  bool Match() const { return FMatch; }
  void SetMatch(bool value);
  const QFont& ComFont() const { return FComFont; }
  // Copies the font's attributes; null is ignored.
  void SetComFont(const QFont* value);
  // Marks the image for transparent display: pixels of TransparentColor() are left out by
  // DisplayImage(). The painting itself does not change.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool value) { FTransparent = value; }
  // The bottom-left pixel's colour (the quiet zone's BackColor once drawn).
  QColor TransparentColor() const;
  // A copy for showing: with Transparent, pixels of TransparentColor() become fully
  // transparent; otherwise the picture as it is.
  QImage DisplayImage() const;
  QColor SymbolColor() const { return FSymbolColor; }
  void SetSymbolColor(const QColor& value);
  QColor BackColor() const { return FBackColor; }
  void SetBackColor(const QColor& value);
  bool SymbolEnabled() const { return FSymbolEnabled; }
  void SetSymbolEnabled(bool value);
  // Encode but paint nothing. Does not draw.
  bool SymbolDebug() const { return FSymbolDebug; }
  void SetSymbolDebug(bool value) { FSymbolDebug = value; }
  // The last drawing painted every symbol.
  bool SymbolDisped() const { return FSymbolDisped; }
  // Release the picture when a drawing fails to paint every symbol.
  bool ClearOption() const { return FClearOption; }
  void SetClearOption(bool value);

  void SetOnChangeCode(TNotifyWatchEvent handler) { FOnChangeCode = std::move(handler); }
  void SetOnPaintSymbol(TNotifyWatchEvent handler) { FOnPaintSymbol = std::move(handler); }
  void SetOnPaintedSymbol(TNotifyWatchEvent handler) { FOnPaintedSymbol = std::move(handler); }
  void SetOnChangedCode(TNotifyWatchEvent handler) { FOnChangedCode = std::move(handler); }

  // Byte offset at which symbol Index + 1 starts; Offset(Count()) is Len(). Raises ERangeError
  // outside 0..Count.
  int Offset(int index) const;

  // Prepares nothing: splits, encodes and paints the current data.
  virtual void DrawSymbols();
  // Releases the picture's pixels (the image keeps its size) and clears SymbolDisped.
  virtual void Clear();
  virtual void RepaintSymbol() { DrawSymbols(); }

 protected:
  virtual void DoChangeCode();
  virtual void DoPaintSymbol();
  virtual void DoPaintedSymbol();
  virtual void DoChangedCode();

 private:
  friend class TQDAsaasAux;
  // For a helper that sets several properties of an object it has just created (so no handler
  // and no subclass can watch): between the two calls drawings only mark themselves pending,
  // and EndQuietBatch draws once, skipping the transparent fill of pixels the painting covers.
  // The end state is that of the last pending drawing only when the earlier ones leave nothing
  // behind that it reads; the helper checks that for its own sequence of writes.
  void BeginQuietBatch();
  void EndQuietBatch();

  void PrepareData();
  void Split();
  // The smallest version at which every symbol's part of the data encodes in
  // the mode it is written in (the automatic segmentation included); 40 when
  // none does.
  int FittingVersion() const;
  void ReleaseImage();
  void Resize(int width, int height);
  void FillPending();
  void PaintSymbol(int k, int cellLeft, int cellTop);
  QString NumberCaption(const QString& kept, int k) const;

  TQREncoder FEncoder;  // version table and working storage, sized for the largest symbol

  std::string FCode;
  std::vector<uint8_t> FData;  // prepared bytes followed by four zero bytes
  bool FBinary = false;
  bool FBinaryOperation = false;
  bool FAutoVersion = false;
  TQRMode FMode = TQRMode::qrSingle;
  int FCount = 1;
  int FColumn = 16;
  int FParity = 0;
  TNumbering FNumbering = TNumbering::nbrIfVoid;
  QString FCommentUp;
  QString FCommentDown;
  TLocation FCommentUpLoc = TLocation::locLeft;
  TLocation FCommentDownLoc = TLocation::locLeft;
  int FSymbolLeft = 0;
  int FSymbolTop = 0;
  int FSymbolSpaceUp = 0;
  int FSymbolSpaceDown = 0;
  int FSymbolSpaceLeft = 0;
  int FSymbolSpaceRight = 0;
  int FVersion = 1;
  int FEmode = -1;
  int FEclevel = 0;
  int FMasktype = -1;
  int FPxmag = 1;
  bool FMatch = false;
  QFont FComFont;
  bool FTransparent = false;
  QColor FSymbolColor = Qt::black;
  QColor FBackColor = Qt::white;
  bool FSymbolEnabled = true;
  bool FSymbolDebug = false;
  bool FSymbolDisped = false;
  bool FClearOption = false;
  int FSymbolNumber = 0;
  bool FQuietBatch = false;  // drawings are pending until EndQuietBatch
  bool FDrawPending = false;
  bool FQuiet = false;        // the drawing of EndQuietBatch runs
  bool FUnfilled = false;     // the picture's pixels are not yet set (quiet drawing only)
  std::vector<int> FOffsets;  // kQrMaxParts + 1 split points

  TNotifyWatchEvent FOnChangeCode;
  TNotifyWatchEvent FOnPaintSymbol;
  TNotifyWatchEvent FOnPaintedSymbol;
  TNotifyWatchEvent FOnChangedCode;
};

}  // namespace QD
