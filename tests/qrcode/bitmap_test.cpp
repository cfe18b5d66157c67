/*
 * Tests TQRCode as a picture that redraws itself when its settings are written. Most tests write
 * settings, then check the properties the drawing rewrote and read the symbols back through the
 * decoder in qr_decode.h, so the pixels are judged independently of the component's own report.
 * The order of writes matters throughout: a drawing can lower the count or change the mode,
 * version and escape setting, and later writes start from those values. The helpers cut single
 * grid cells out of the picture, detect an unpainted picture and log events. The caption tests at
 * the end compare pixels with text drawn separately by the test.
 */
#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPainter>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QDCloudQrCode.h"
#include "qr_decode.h"

using QD::TLocation;
using QD::TNumbering;
using QD::TQRCode;
using QD::TQRMode;

namespace {

// Grey copy of a region of the picture, transparent pixels taken as white.
qrtest::TGrey Grey(const QImage& image, QRect region = {}) {
  // A default QRect is null and stands for the whole picture.
  if (region.isNull()) region = image.rect();
  QImage flat(region.size(), QImage::Format_RGB32);
  // The white fill must come before the drawing: transparent source pixels leave it showing, so an
  // unpainted area reads as paper.
  flat.fill(Qt::white);
  {
    QPainter p(&flat);
    p.drawImage(QPoint(0, 0), image, region);
  }
  const QImage grey = flat.convertToFormat(QImage::Format_Grayscale8);
  qrtest::TGrey g;
  g.Width = grey.width();
  g.Height = grey.height();
  // Copies line by line because QImage pads its scan lines to four bytes: a 111-pixel grey line
  // takes 112 bytes, and the padding must not enter Pixels.
  for (int y = 0; y < g.Height; ++y) {
    const uchar* line = grey.constScanLine(y);
    g.Pixels.insert(g.Pixels.end(), line, line + g.Width);
  }
  return g;
}

// Decodes the symbol in grid cell k (from 1).
qrtest::TDecoded DecodeCell(const TQRCode& qr, int k) {
  // Cells fill row by row. With 16 columns, k = 17 gives column 16 % 16 = 0 and row 16 / 16 = 1.
  // The left and upper spaces are then skipped, so the cut-out starts at the symbol's own quiet
  // zone.
  const int left =
      qr.SymbolLeft() + ((k - 1) % qr.Column()) * qr.SymbolWidthS() + qr.SymbolSpaceLeft();
  const int top =
      qr.SymbolTop() + ((k - 1) / qr.Column()) * qr.SymbolHeightS() + qr.SymbolSpaceUp();
  return qrtest::DecodeOne(Grey(qr, QRect(left, top, qr.SymbolWidth(), qr.SymbolHeight())));
}

// A null image has no pixels and therefore counts as transparent, which lets the event log call
// this before anything has been drawn.
bool AllTransparent(const QImage& image) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (qAlpha(image.pixel(x, y)) != 0) return false;
  return true;
}

// Lower-case letters lie outside the QR alphanumeric set, so this data needs byte mode. The
// alphabet repeats after 26 letters, so neighbouring parts differ and a part cut at the wrong
// place shows up.
std::string Letters(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + i % 26));
  return s;
}

// Records every event with what the component shows at that moment.
struct EventLog {
  std::vector<std::string> events;
  // The handlers keep a pointer to this log, so it must neither move nor be destroyed while the
  // component can still fire events.
  void Attach(TQRCode& qr) {
    qr.SetOnChangeCode([this](TQRCode* s, bool watch) {
      events.push_back("ChangeCode code=" + s->Code() + " len=" + std::to_string(s->Len()) +
                       " painted=" + (AllTransparent(*s) ? "no" : "yes") + (watch ? " watch" : ""));
    });
    qr.SetOnPaintSymbol([this](TQRCode* s, bool) {
      events.push_back("PaintSymbol len=" + std::to_string(s->Len()) +
                       " count=" + std::to_string(s->Count()) +
                       " painted=" + (AllTransparent(*s) ? "no" : "yes"));
    });
    qr.SetOnPaintedSymbol([this](TQRCode* s, bool) {
      events.push_back("PaintedSymbol down=" + s->CommentDown().toStdString() +
                       " disped=" + (s->SymbolDisped() ? "yes" : "no"));
    });
    qr.SetOnChangedCode(
        [this](TQRCode* s, bool) { events.push_back("ChangedCode code=" + s->Code()); });
  }
};

}  // namespace

TEST(QrBitmap, DefaultsAfterConstructionAndNothingDrawn) {
  auto qr = std::make_unique<TQRCode>();
  EXPECT_TRUE(qr->isNull());
  EXPECT_EQ(qr->Code(), "");
  EXPECT_EQ(qr->Len(), 0);
  EXPECT_FALSE(qr->Binary());
  EXPECT_FALSE(qr->BinaryOperation());
  EXPECT_FALSE(qr->AutoVersion());
  EXPECT_EQ(qr->Mode(), TQRMode::qrSingle);
  EXPECT_EQ(qr->Count(), 1);
  EXPECT_EQ(qr->Column(), 16);
  EXPECT_EQ(qr->Parity(), 0);
  EXPECT_EQ(qr->Numbering(), TNumbering::nbrIfVoid);
  EXPECT_EQ(qr->CommentUpLoc(), TLocation::locLeft);
  EXPECT_EQ(qr->CommentDownLoc(), TLocation::locLeft);
  EXPECT_EQ(qr->Version(), 1);
  EXPECT_EQ(qr->Emode(), -1);
  EXPECT_EQ(qr->Eclevel(), 0);
  EXPECT_EQ(qr->Masktype(), -1);
  EXPECT_EQ(qr->MasktypeR(), -1);
  EXPECT_EQ(qr->Pxmag(), 1);
  EXPECT_EQ(qr->QuietZone(), 4);
  // 21 modules of version 1 plus four quiet modules on both sides, at one pixel per module.
  EXPECT_EQ(qr->SymbolWidth(), 29);
  EXPECT_FALSE(qr->Match());
  EXPECT_FALSE(qr->Transparent());
  EXPECT_EQ(qr->SymbolColor(), QColor(Qt::black));
  EXPECT_EQ(qr->BackColor(), QColor(Qt::white));
  EXPECT_TRUE(qr->SymbolEnabled());
  EXPECT_FALSE(qr->SymbolDebug());
  EXPECT_FALSE(qr->SymbolDisped());
  EXPECT_FALSE(qr->ClearOption());
  EXPECT_EQ(qr->Capacity(), 25);  // 1-L alphanumeric
}

TEST(QrBitmap, ModulesArePaintedExactlyOnTheGrid) {
  auto qr = std::make_unique<TQRCode>();
  const QColor ink(200, 0, 0), paper(255, 255, 160);
  qr->SetPxmag(3);
  qr->SetSymbolColor(ink);
  qr->SetBackColor(paper);
  qr->SetSymbolLeft(7);
  qr->SetSymbolTop(5);
  qr->SetSymbolSpaceLeft(2);
  qr->SetSymbolSpaceUp(4);
  qr->SetMatch(true);
  qr->SetVersion(3);
  qr->SetCode("GRID CHECK 12345");
  ASSERT_TRUE(qr->SymbolDisped());
  // Version 3 has 29 modules, 37 with the quiet zone, so the symbol is 111 pixels wide. Left
  // margin 7 and space 2 bring the width to 120; top margin 5 and space 4 do the same for the
  // height.
  ASSERT_EQ(qr->width(), 7 + (29 + 8) * 3 + 2);
  ASSERT_EQ(qr->height(), 5 + (29 + 8) * 3 + 4);
  // Decode the symbol we painted, then compare every pixel with the decoded matrix's owner:
  // a second encoder run over the same bytes gives the module colours.
  QD::TQREncoder enc;
  // Passes the mask the component ended up with, because the same bytes under another mask give a
  // different matrix and the pixel comparison would fail.
  ASSERT_TRUE(enc.Encode(reinterpret_cast<const uint8_t*>("GRID CHECK 12345"), 16, 3, 0, -1,
                         qr->MasktypeR()));
  // The first module starts after the margin, the space and the quiet zone of 4 modules at 3
  // pixels: 7 + 2 + 12 = 21 across and 5 + 4 + 12 = 21 down.
  const int x0 = 7 + 2 + 12, y0 = 5 + 4 + 12;
  int mismatches = 0;
  for (int y = 0; y < qr->height(); ++y)
    for (int x = 0; x < qr->width(); ++x) {
      QColor expected = paper;  // with Match the whole image is background first
      const int c = (x - x0) / 3, r = (y - y0) / 3;
      // The tests against x0 and y0 are needed because integer division rounds towards zero: x =
      // 19 gives (19 - 21) / 3 = 0 and would otherwise be taken for the first column.
      if (x >= x0 && y >= y0 && c < 29 && r < 29 && enc.Dark(r, c)) expected = ink;
      if (qr->pixelColor(x, y) != expected) ++mismatches;
    }
  EXPECT_EQ(mismatches, 0);
  // Starts at 7 + 2 and 5 + 4, the outer corner of the quiet zone, and spans the full 111 pixels.
  const auto d = qrtest::DecodeOne(Grey(*qr, QRect(9, 9, 111, 111)));
  ASSERT_TRUE(d.Valid) << d.Error;
  EXPECT_EQ(d.Bytes, "GRID CHECK 12345");
}

// Empty data still makes one symbol, whose single part runs from offset 0 to offset 0.
TEST(QrBitmap, EmptyCodeDrawsAnEmptyVersionOneSymbol) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetPxmag(4);
  qr->SetCode("");
  EXPECT_EQ(qr->width(), 29 * 4);
  EXPECT_EQ(qr->height(), 29 * 4);
  EXPECT_TRUE(qr->SymbolDisped());
  EXPECT_EQ(qr->Count(), 1);
  EXPECT_EQ(qr->Mode(), TQRMode::qrSingle);
  EXPECT_EQ(qr->Offset(1), 0);
}

TEST(QrBitmap, SplittingFollowsLenAndRewritesCountAndMode) {
  struct Case {
    int len;
    int count;
    std::vector<int> offsets;
    TQRMode mode;
  };
  // Three bytes cannot fill five parts, so the count drops to 3. Ten bytes in three parts go 4, 4,
  // 2. Nine bytes in four parts go 2, 2, 2, 3, since parts of three would use up the data before
  // the fourth.
  const Case cases[] = {
      {3, 5, {0, 1, 2, 3}, TQRMode::qrConnect},
      {10, 3, {0, 4, 8, 10}, TQRMode::qrConnect},
      {9, 4, {0, 2, 4, 6, 9}, TQRMode::qrConnect},
  };
  for (const auto& c : cases) {
    auto qr = std::make_unique<TQRCode>();
    qr->SetMatch(true);
    const std::string data = Letters(c.len);
    qr->SetCode(data);
    qr->SetCount(c.count);  // lowered to Len at every drawing, so after the data
    ASSERT_EQ(qr->Count() + 1, static_cast<int>(c.offsets.size()));
    for (int i = 0; i <= qr->Count(); ++i) EXPECT_EQ(qr->Offset(i), c.offsets[i]);
    EXPECT_EQ(qr->Mode(), c.mode);
    EXPECT_TRUE(qr->SymbolDisped());
    // The parity is the XOR of all the data's bytes, not of one part's, and is the same in every
    // symbol. For "abc" it is 0x61 ^ 0x62 ^ 0x63 = 0x60, which the decoder reports as "96".
    int parity = 0;
    for (unsigned char b : data) parity ^= b;
    EXPECT_EQ(qr->Parity(), parity);
    // Every part is a structured-append symbol that reads back.
    for (int k = 1; k <= qr->Count(); ++k) {
      // Offsets k - 1 and k bound part k, while the decoder's sequence index starts at 0.
      const auto d = DecodeCell(*qr, k);
      ASSERT_TRUE(d.Valid) << d.Error << " symbol " << k;
      EXPECT_EQ(d.Bytes, data.substr(c.offsets[k - 1], c.offsets[k] - c.offsets[k - 1]));
      EXPECT_EQ(d.SequenceIndex, k - 1);
      EXPECT_EQ(d.SequenceSize, qr->Count());
      EXPECT_EQ(d.SequenceId, std::to_string(parity));
    }
  }
}

// Twenty parts exceed the 16 that structured append can number, so the mode becomes qrPlus and
// each symbol stands on its own.
TEST(QrBitmap, TwentySymbolsGoIntoTwoGridRowsWithoutHeaders) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetMatch(true);
  qr->SetNumbering(TNumbering::nbrNone);  // numbers would be written over the neighbours
  qr->SetSymbolSpaceRight(3);
  qr->SetSymbolSpaceDown(2);
  const std::string data = Letters(100);
  qr->SetCode(data);
  qr->SetCount(20);
  EXPECT_EQ(qr->Count(), 20);
  EXPECT_EQ(qr->Mode(), TQRMode::qrPlus);
  // The grid is sized by whole rows of 16 cells: 16 * 32 = 512 wide and, as 20 symbols need two
  // rows, 2 * 31 = 62 high.
  EXPECT_EQ(qr->SymbolWidthA(), 16 * (29 + 3));
  EXPECT_EQ(qr->SymbolHeightA(), 2 * (29 + 2));
  EXPECT_EQ(qr->width(), qr->SymbolWidthA());
  EXPECT_EQ(qr->height(), qr->SymbolHeightA());
  EXPECT_EQ(qr->Capacity(), 17 * 20);  // byte capacity: the last segment was bytes
  // Takes both ends of the full first row and both ends of the partly filled second one, where a
  // wrong row or column would show. Each part has 5 bytes, so symbol 17 starts at byte 80.
  for (int k : {1, 16, 17, 20}) {
    const auto d = DecodeCell(*qr, k);
    ASSERT_TRUE(d.Valid) << d.Error << " symbol " << k;
    EXPECT_EQ(d.Bytes, data.substr(static_cast<size_t>((k - 1) * 5), 5));
    EXPECT_EQ(d.SequenceIndex, -1) << "qrPlus symbols carry no header";
  }
  // Without Match the image stays one symbol large.
  qr->SetMatch(false);
  EXPECT_EQ(qr->width(), 29);
  // The cells after the twentieth are background only.
  const QRect empty(4 * qr->SymbolWidthS(), qr->SymbolHeightS(), qr->SymbolWidthS(),
                    qr->SymbolHeightS());
  qr->SetMatch(true);
  const auto grey = Grey(*qr, empty);
  for (uint8_t v : grey.Pixels) ASSERT_EQ(v, 255);
}

TEST(QrBitmap, EscapedCodeIsPreparedOrTakenLiterally) {
  struct Case {
    std::string code;
    std::string bytes;
    bool binary;
    bool binaryOperation;
  };
  // Bytes between tildes are hexadecimal pairs and a doubled tilde is one tilde. An escape that is
  // not closed, or has an odd digit, leaves the whole text literal and turns BinaryOperation off.
  // Carriage return and line feed do not make the data binary, but 0x07 does.
  const Case cases[] = {
      {"A~0D0A~B", "A\r\nB", false, true}, {"A~07~", "A\x07", true, true},
      {"A~~B", "A~B", false, true},        {"A~0D", "A~0D", false, false},
      {"A~0~", "A~0~", false, false},
  };
  for (const auto& c : cases) {
    auto qr = std::make_unique<TQRCode>();
    // Switched on before the code is written, so the expected false values further down show the
    // component resetting it.
    qr->SetBinaryOperation(true);
    qr->SetCode(c.code);
    EXPECT_EQ(qr->Len(), static_cast<int>(c.bytes.size())) << c.code;
    EXPECT_EQ(qr->Binary(), c.binary) << c.code;
    EXPECT_EQ(qr->BinaryOperation(), c.binaryOperation) << c.code;
    const auto d = qrtest::DecodeOne(Grey(*qr));
    ASSERT_TRUE(d.Valid) << d.Error;
    // Compares in hexadecimal so that control bytes stay readable when the test fails.
    EXPECT_EQ(qrtest::Hex(d.Bytes), qrtest::Hex(c.bytes)) << c.code;
  }
  // Switching escapes off afterwards prepares the text again, byte for byte.
  auto qr = std::make_unique<TQRCode>();
  qr->SetBinaryOperation(true);
  qr->SetCode("A~07~");
  qr->SetBinaryOperation(false);
  // Taken literally, the text is its five characters, tildes included, and the binary flag falls
  // with the escape.
  EXPECT_EQ(qr->Len(), 5);
  EXPECT_FALSE(qr->Binary());
}

TEST(QrBitmap, AutoVersionFitsTheDataInTheModeItIsEncodedIn) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetAutoVersion(true);
  const std::string digits(30, '7');  // numeric: fits 1-L (41) but not 1-L alphanumeric (25)
  qr->SetCode(digits);
  EXPECT_EQ(qr->Version(), 1) << "the first drawing already sizes by the numeric segment";
  EXPECT_TRUE(qr->SymbolDisped());
  qr->SetEmode(-1);
  EXPECT_EQ(qr->Version(), 1);
  // 62 bytes of UTF-8: 3-L holds 77 alphanumeric characters but only 53 bytes.
  const std::string text =
      "Cobran\xC3\xA7"
      "a \xE2\x80\x9C"
      "mar\xC3\xA7o\xE2\x80\x9D \xE2\x80\x93 "
      "5 \xE2\x82\xAC \xE2\x80\x93 \xE6\x97\xA5\xE6\x9C\xAC \xE2\x80\x93 pago conferido";
  // Guards the hand-written UTF-8 escapes: the expected version depends on the exact length.
  ASSERT_EQ(text.size(), 62u);
  qr->SetCode(text);
  // 62 bytes exceed the 53 of 3-L and fit the 78 of 4-L. Sizing by the alphanumeric capacity would
  // have stopped at 3 and left the symbol unpainted.
  EXPECT_EQ(qr->Version(), 4);
  EXPECT_TRUE(qr->SymbolDisped());
  const auto d = qrtest::DecodeOne(Grey(*qr));
  ASSERT_TRUE(d.Valid) << d.Error;
  EXPECT_EQ(d.Text, text);
  // Version 0 picks the fitting version once, without AutoVersion.
  qr->SetAutoVersion(false);
  qr->SetCode(std::string(100, 'x'));
  // With AutoVersion off the version stays at the 4 chosen earlier, and 100 bytes do not fit its
  // 78, so the drawing fails.
  EXPECT_EQ(qr->Version(), 4);
  EXPECT_FALSE(qr->SymbolDisped());
  qr->SetEmode(2);
  qr->SetVersion(0);
  EXPECT_EQ(qr->Version(), 5);  // 5-L holds 106 bytes
  EXPECT_TRUE(qr->SymbolDisped());
}

TEST(QrBitmap, OutOfRangeWritesAreIgnoredAndDrawNothing) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetCode("RANGE");
  int paints = 0;
  // Attached after the code is written, so that first drawing is not counted and any paint seen
  // below comes from a rejected write.
  qr->SetOnPaintSymbol([&](TQRCode*, bool) { ++paints; });
  qr->SetPxmag(0);
  qr->SetPxmag(11);
  qr->SetEclevel(4);
  qr->SetEclevel(-1);
  qr->SetMasktype(8);
  qr->SetMasktype(-2);
  qr->SetVersion(41);
  qr->SetVersion(-1);
  qr->SetEmode(4);
  qr->SetCount(0);
  qr->SetCount(1025);
  qr->SetColumn(0);
  // The casts produce values just past the last enumerator, which the setters have to reject like
  // any other number out of range.
  qr->SetNumbering(static_cast<TNumbering>(4));
  qr->SetMode(static_cast<TQRMode>(3));
  qr->SetComFont(nullptr);
  EXPECT_EQ(paints, 0);
  EXPECT_EQ(qr->Pxmag(), 1);
  EXPECT_EQ(qr->Eclevel(), 0);
  EXPECT_EQ(qr->Masktype(), -1);
  EXPECT_EQ(qr->Version(), 1);
  EXPECT_EQ(qr->Emode(), -1);
  EXPECT_EQ(qr->Count(), 1);
  EXPECT_EQ(qr->Column(), 16);
  // In range, each write draws once; Masktype is also what MasktypeR reports.
  qr->SetPxmag(10);
  qr->SetEclevel(3);
  qr->SetMasktype(6);
  EXPECT_EQ(paints, 3);
  EXPECT_EQ(qr->MasktypeR(), 6);
  // 29 modules with the quiet zone, at 10 pixels each.
  EXPECT_EQ(qr->width(), 290);
  const auto d = qrtest::DecodeOne(Grey(*qr));
  ASSERT_TRUE(d.Valid) << d.Error;
  EXPECT_EQ(d.EcLevel, "H");
}

TEST(QrBitmap, ModeWritesBringCountIntoTheirRange) {
  auto qr = std::make_unique<TQRCode>();
  // With 200 bytes the counts of 40 and 16 used below are not lowered by the data's length, so the
  // changes seen come from the mode rules.
  qr->SetCode(Letters(200));
  qr->SetMode(TQRMode::qrConnect);
  // Structured append needs at least two parts, so a count of 1 is raised.
  EXPECT_EQ(qr->Count(), 2);
  EXPECT_EQ(qr->Mode(), TQRMode::qrConnect);
  qr->SetCount(40);
  EXPECT_EQ(qr->Mode(), TQRMode::qrPlus) << "more than 16 parts cannot be joined";
  qr->SetMode(TQRMode::qrConnect);
  // The count comes down from 40 to the 16 parts a structured append can hold.
  EXPECT_EQ(qr->Count(), 16);
  qr->SetMode(TQRMode::qrSingle);
  EXPECT_EQ(qr->Count(), 1);
  EXPECT_EQ(qr->Mode(), TQRMode::qrSingle);
  qr->SetCount(3);
  qr->SetCode("");
  // The count of 3 cannot survive empty data: it returns to 1 and the mode goes back to single
  // with it.
  EXPECT_EQ(qr->Count(), 1);
  EXPECT_EQ(qr->Mode(), TQRMode::qrSingle);
}

TEST(QrBitmap, EventsFireInOrderOnlyForDrawingWrites) {
  auto qr = std::make_unique<TQRCode>();
  // Written before the log is attached, so the log starts with a symbol already on display.
  qr->SetCode("OLD");
  EventLog log;
  log.Attach(*qr);
  qr->SetCommentDown("x");
  qr->SetCode("NEW TEXT");
  // The caption write redraws the old three-byte code. The code write then clears the picture
  // before ChangeCode, which still sees the old text and length; by PaintSymbol the new data is
  // prepared with length 8. ChangedCode comes last, after the painting.
  const std::vector<std::string> expected = {
      "PaintSymbol len=3 count=1 painted=no", "PaintedSymbol down=x disped=yes",
      "ChangeCode code=OLD len=3 painted=no", "PaintSymbol len=8 count=1 painted=no",
      "PaintedSymbol down=x disped=yes",      "ChangedCode code=NEW TEXT",
  };
  EXPECT_EQ(log.events, expected);
  log.events.clear();
  // None of these writes may redraw: each one keeps the current value, or changes something this
  // single symbol without an upper caption does not show.
  qr->SetAutoVersion(true);
  qr->SetSymbolDebug(false);
  qr->SetTransparent(true);
  qr->SetClearOption(false);
  qr->SetCommentUpLoc(TLocation::locRight);  // no caption above: no drawing
  qr->SetNumbering(TNumbering::nbrHead);     // one symbol: no drawing
  qr->SetSymbolEnabled(true);                // unchanged
  EXPECT_TRUE(log.events.empty());
  qr->SetSymbolEnabled(false);
  qr->SetCode("SILENT");
  // Holding back the painting suppresses the two paint events, not the two code events. The old
  // symbol is still cleared, so nothing is left on display for the new code.
  EXPECT_EQ(log.events, (std::vector<std::string>{"ChangeCode code=NEW TEXT len=8 painted=no",
                                                  "ChangedCode code=SILENT"}));
  EXPECT_FALSE(qr->SymbolDisped());
}

TEST(QrBitmap, HandlerExceptionReachesTheWriter) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetOnPaintSymbol([](TQRCode*, bool) { throw std::runtime_error("handler failed"); });
  // The exception passes through the setter. By then the new code is already stored, while the
  // symbol is not reported as displayed.
  EXPECT_THROW(qr->SetCode("X"), std::runtime_error);
  EXPECT_EQ(qr->Code(), "X");
  EXPECT_FALSE(qr->SymbolDisped());
}

TEST(QrBitmap, FailedDrawingKeepsEarlierSymbolsUnlessClearOption) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetMatch(true);
  qr->SetEmode(0);
  // Mode 0 takes digits alone, so the letter makes the single symbol fail.
  qr->SetCode("123A");
  EXPECT_FALSE(qr->SymbolDisped());
  // The first part is painted before the second fails. The picture then keeps a readable symbol
  // while SymbolDisped is false, so that flag speaks for the whole set.
  qr->SetCount(2);  // "12" encodes, "3A" is no numeric data
  EXPECT_FALSE(qr->SymbolDisped());
  EXPECT_EQ(qr->Count(), 2);
  const auto first = DecodeCell(*qr, 1);
  ASSERT_TRUE(first.Valid) << first.Error;
  EXPECT_EQ(first.Bytes, "12");
  const QSize size = qr->size();
  qr->SetClearOption(true);  // not displayed: released at once
  EXPECT_TRUE(AllTransparent(*qr));
  // Clearing removes the pixels but keeps the picture's dimensions.
  EXPECT_EQ(qr->size(), size);
  // The first part encodes again here, but with ClearOption on a failure in a later part leaves
  // nothing of it behind.
  qr->RepaintSymbol();
  EXPECT_TRUE(AllTransparent(*qr));

  // A fixed version that is too small paints nothing.
  auto small = std::make_unique<TQRCode>();
  small->SetEmode(2);
  // 1-L holds 17 bytes, so 18 is the first length to fail and 17, tried next, the last to fit.
  small->SetCode(Letters(18));
  EXPECT_FALSE(small->SymbolDisped());
  EXPECT_TRUE(AllTransparent(*small));
  // The picture is allocated at full symbol size even though nothing could be painted.
  EXPECT_EQ(small->width(), 29);
  small->SetCode(Letters(17));
  EXPECT_TRUE(small->SymbolDisped());
  small->Clear();
  EXPECT_FALSE(small->SymbolDisped());
  EXPECT_TRUE(AllTransparent(*small));
  EXPECT_EQ(small->width(), 29);
}

TEST(QrBitmap, SymbolDebugEncodesButPaintsNothing) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetSymbolDebug(true);
  qr->SetCode("DEBUG");
  EXPECT_TRUE(qr->SymbolDisped());
  // A mask was chosen although Masktype is still -1, which proves the encoder ran and did not
  // merely skip the drawing.
  EXPECT_NE(qr->MasktypeR(), -1);
  EXPECT_TRUE(AllTransparent(*qr));
  qr->SetClearOption(true);
  qr->SetCode(std::string(30, 'x'));  // does not fit 1-L
  // A failed encoding is still reported in debug mode, where the untouched picture could not show
  // it.
  EXPECT_FALSE(qr->SymbolDisped());
}

TEST(QrBitmap, OffsetOutsideZeroToCountRaisesTheRangeError) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetCode(Letters(10));
  qr->SetCount(3);
  // Offset accepts one index more than there are parts, because the last offset is the end of the
  // data.
  EXPECT_EQ(qr->Offset(3), 10);
  struct Case {
    int index;
    const char* message;
  };
  for (const Case& c : {Case{4, "4 is not within the valid range of 0..3"},
                        Case{-1, "-1 is not within the valid range of 0..3"}}) {
    try {
      qr->Offset(c.index);
      // Reached only if Offset returned normally; without it a missing exception would pass
      // unnoticed.
      ADD_FAILURE() << "no error for " << c.index;
    } catch (const QD::ERangeError& e) {
      EXPECT_STREQ(e.what(), c.message);
      // Callers that catch std::out_of_range must also receive this error.
      EXPECT_NE(dynamic_cast<const std::out_of_range*>(&e), nullptr);
    }
  }
}

TEST(QrBitmap, TransparentMarksTheQuietZoneColourForDisplayOnly) {
  auto qr = std::make_unique<TQRCode>();
  qr->SetCode("SEE THROUGH");
  // Copied before the switch so that the painted pixels can be compared with those after it; the
  // transparency belongs to DisplayImage alone.
  const QImage before = qr->copy();
  qr->SetTransparent(true);
  EXPECT_EQ(qr->copy(), before) << "the painting does not change";
  EXPECT_EQ(qr->TransparentColor(), QColor(Qt::white));
  const QImage shown = qr->DisplayImage();
  // Pixel (0, 0) lies in the quiet zone and has the transparent colour.
  EXPECT_EQ(qAlpha(shown.pixel(0, 0)), 0);
  EXPECT_EQ(qAlpha(shown.pixel(4, 4)), 255);  // the finder's dark corner
  qr->SetTransparent(false);
  EXPECT_EQ(qAlpha(qr->DisplayImage().pixel(0, 0)), 255);
}

// ---------------------------------------------------------------------------------------------
// Captions: compared pixel for pixel with the caption drawn alone in the same font.

struct CaptionCase {
  TNumbering numbering;
  QString up, down;
  TLocation upLoc, downLoc;
  std::vector<QString> expectedUp, expectedDown;  // per symbol, empty: no caption
};

class QrCaptions : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(QrCaptions, NumberedCaptionsAreWrittenAboveAndBelowEachSymbol) {
  const auto& tc = GetParam();
  auto qr = std::make_unique<TQRCode>();
  QFont font = qr->ComFont();
  // A size in pixels keeps the font from depending on the screen's resolution.
  font.setPixelSize(12);
  qr->SetComFont(&font);
  qr->SetMatch(true);
  qr->SetPxmag(2);
  qr->SetSymbolSpaceUp(20);
  qr->SetSymbolSpaceDown(20);
  qr->SetSymbolSpaceLeft(10);
  qr->SetSymbolSpaceRight(10);
  qr->SetNumbering(tc.numbering);
  qr->SetCommentUp(tc.up);
  qr->SetCommentDown(tc.down);
  qr->SetCommentUpLoc(tc.upLoc);
  qr->SetCommentDownLoc(tc.downLoc);
  // Nine characters split into three parts of three, giving each expected caption its own symbol.
  qr->SetCode("ABCDEFGHI");
  qr->SetCount(3);
  ASSERT_EQ(qr->Count(), 3);
  ASSERT_TRUE(qr->SymbolDisped());
  // Numbering changes the text per symbol, yet the properties must still hold what the caller
  // wrote and not the last numbered caption.
  EXPECT_EQ(qr->CommentUp(), tc.up) << "captions are restored after drawing";
  EXPECT_EQ(qr->CommentDown(), tc.down);

  const QFontMetrics metrics(qr->ComFont());
  // The cell is 10 + 58 + 10 = 78 pixels wide: 29 modules at 2 pixels, with the side spaces around
  // them.
  const int cellW = qr->SymbolWidthS();
  // Draws one caption alone on a background-coloured picture of the same size, so both pictures
  // share coordinates, then compares just the band that belongs to this caption.
  auto check = [&](const QString& text, TLocation loc, int k, bool up) {
    const int cellLeft = (k - 1) * cellW;
    // The band the caption may occupy: the space above or below the symbol.
    const QRect band =
        up ? QRect(cellLeft, 0, cellW, 20) : QRect(cellLeft, 20 + qr->SymbolHeight(), cellW, 20);
    QImage expected(qr->size(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(qr->BackColor());
    if (!text.isEmpty()) {
      const int w = metrics.horizontalAdvance(text), h = metrics.height();
      // Captions are aligned within the whole cell, side spaces included, and not within the
      // symbol.
      int d = loc == TLocation::locCenter  ? (cellW - w) / 2
              : loc == TLocation::locRight ? cellW - w
                                           : 0;
      // A caption wider than its cell would get a negative shift when centred or right-aligned; it
      // starts at the cell's left edge instead.
      const int x = cellLeft + std::max(0, d);
      // Captions keep to the outer edge of their space and never cover the symbol. For a text 15
      // high, the upper one starts at 0 and the lower one 5 pixels into its band. For one 24 high,
      // the upper starts at -4 and the lower at the band's top, so the excess falls away from the
      // symbol.
      const int y = up ? std::min(0, 20 - h) : std::max(band.top(), band.top() + 20 - h);
      QPainter p(&expected);
      p.setFont(qr->ComFont());
      p.setPen(Qt::black);
      p.setBackgroundMode(Qt::OpaqueMode);
      p.setBackground(qr->BackColor());
      p.drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    int diff = 0, ink = 0;
    for (int y = band.top(); y <= band.bottom(); ++y)
      for (int x = band.left(); x <= band.right(); ++x) {
        if (qr->pixel(x, y) != expected.pixel(x, y)) ++diff;
        // Counts pixels that are not background, so two equally blank bands cannot pass for a
        // drawn caption.
        if (qr->pixel(x, y) != qr->BackColor().rgba()) ++ink;
      }
    EXPECT_EQ(diff, 0) << "symbol " << k << (up ? " above: " : " below: ") << text.toStdString();
    EXPECT_EQ(ink > 0, !text.isEmpty()) << "symbol " << k << (up ? " above" : " below");
  };
  for (int k = 1; k <= 3; ++k) {
    // The expected texts are indexed from 0, so each case must list three per side.
    check(tc.expectedUp[k - 1], tc.upLoc, k, true);
    check(tc.expectedDown[k - 1], tc.downLoc, k, false);
  }
}

// The cases cover the four numbering settings. Tail and head add the number after or before the
// text, or write it alone, without a space, where the text is empty. The none setting leaves an
// empty caption empty, and the if-void setting numbers empty captions while keeping "Fixed"
// unchanged. The locations vary too, so all three alignments are drawn.
INSTANTIATE_TEST_SUITE_P(Numbering, QrCaptions,
                         ::testing::Values(CaptionCase{TNumbering::nbrTail,
                                                       "",
                                                       "Part",
                                                       TLocation::locLeft,
                                                       TLocation::locLeft,
                                                       {"1", "2", "3"},
                                                       {"Part 1", "Part 2", "Part 3"}},
                                           CaptionCase{TNumbering::nbrHead,
                                                       "No",
                                                       "",
                                                       TLocation::locCenter,
                                                       TLocation::locRight,
                                                       {"1 No", "2 No", "3 No"},
                                                       {"1", "2", "3"}},
                                           CaptionCase{TNumbering::nbrNone,
                                                       "Top",
                                                       "",
                                                       TLocation::locRight,
                                                       TLocation::locLeft,
                                                       {"Top", "Top", "Top"},
                                                       {"", "", ""}},
                                           CaptionCase{TNumbering::nbrIfVoid,
                                                       "",
                                                       "Fixed",
                                                       TLocation::locLeft,
                                                       TLocation::locCenter,
                                                       {"1", "2", "3"},
                                                       {"Fixed", "Fixed", "Fixed"}}));
