/*
 * Draws a payment booklet with libharu and returns the finished PDF as a byte string.
 * PaymentBookPdf creates the document, gives each slip a place on a page and has DrawSlip paint
 * it, with every text passing through WinAnsi. Library errors arrive in OnError, are kept in one
 * TPdfError and become exceptions in Check, so a group of library calls must be followed by Check.
 * The document is saved to the library's own stream and then copied out.
 */
#include "PaymentBookPdf.h"

#include <hpdf.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace QD::Sandbox {

namespace {

// The standard fonts take WinAnsi text: Portuguese letters are all in
// Latin-1, anything beyond it becomes '?'.
std::string WinAnsi(const std::string& utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
      ++i;
    } else if ((c & 0xE0) == 0xC0 && i + 1 < utf8.size()) {
      // Joins the five low bits of the first byte with six of the second: C3 AA gives 0xEA, the
      // letter ê.
      const unsigned code = ((c & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
      out += code < 0x100 ? static_cast<char>(code) : '?';
      i += 2;
    } else {
      // A longer sequence gives a single question mark, because its continuation bytes are skipped
      // along with it. The index moves on by at least one, so malformed input cannot stall the
      // loop.
      out += '?';
      ++i;
      while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    }
  }
  return out;
}

// libharu reports through a C callback; exceptions must not cross it, so
// the first error is kept and raised after the call that made it.
struct TPdfError {
  // HPDF_OK means that nothing has failed yet; Detail has a meaning only once this is set.
  HPDF_STATUS Code = HPDF_OK;
  HPDF_STATUS Detail = 0;
};

void OnError(HPDF_STATUS code, HPDF_STATUS detail, void* data) {
  auto* error = static_cast<TPdfError*>(data);
  // Later errors are often consequences of the first, so they do not overwrite it.
  if (error->Code == HPDF_OK) {
    error->Code = code;
    error->Detail = detail;
  }
}

void Check(const TPdfError& error) {
  if (error.Code == HPDF_OK) return;
  char text[64];
  std::snprintf(text, sizeof text, "PDF library error 0x%04X (detail %u)",
                static_cast<unsigned>(error.Code), static_cast<unsigned>(error.Detail));
  throw std::runtime_error(text);
}

// Writes one line starting at x, y. Text operators are valid only between begin and end, and paths
// cannot be drawn there, so each call opens and closes its own text block.
void Text(HPDF_Page page, HPDF_Font font, float size, float x, float y, const std::string& text) {
  HPDF_Page_BeginText(page);
  HPDF_Page_SetFontAndSize(page, font, size);
  HPDF_Page_TextOut(page, x, y, WinAnsi(text).c_str());
  HPDF_Page_EndText(page);
}

// Tied to the slip height of 240 and the step of 260: three slips and the top margin take 36 + 2 *
// 260 + 240 = 796 of A4's 842 points. A change here needs new measures there.
constexpr int kSlipsPerPage = 3;

void DrawSlip(HPDF_Page page, HPDF_Font regular, HPDF_Font bold, const TBooklet& booklet,
              const TBookletSlip& slip, float top) {
  const float left = 36, width = HPDF_Page_GetWidth(page) - 72, height = 240;
  // PDF coordinates grow upward from the page's lower edge, so positions down the slip are
  // subtracted from top.
  const float bottom = top - height;
  HPDF_Page_SetLineWidth(page, 1);
  HPDF_Page_Rectangle(page, left, bottom, width, height);
  // Stroking ends the path, which must happen before the next text block can begin.
  HPDF_Page_Stroke(page);
  // The stub on the left stays with the payer, as on a paper booklet.
  const float stub = left + 150;
  HPDF_Page_MoveTo(page, stub, bottom);
  HPDF_Page_LineTo(page, stub, top);
  HPDF_Page_Stroke(page);

  Text(page, bold, 11, left + 8, top - 20, slip.Instalment);
  Text(page, regular, 9, left + 8, top - 40, "Vencimento");
  Text(page, bold, 11, left + 8, top - 54, slip.DueDate);
  Text(page, regular, 9, left + 8, top - 74, "Valor");
  Text(page, bold, 11, left + 8, top - 88, slip.Value);
  Text(page, regular, 9, left + 8, top - 108, "Nosso número");
  Text(page, regular, 10, left + 8, top - 122, slip.NossoNumero);

  const float x = stub + 10;
  Text(page, bold, 12, x, top - 20, "Carnê de pagamento - " + slip.Instalment);
  Text(page, regular, 9, x, top - 40, "Beneficiário: " + booklet.Beneficiary);
  Text(page, regular, 9, x, top - 54, "Pagador: " + booklet.Payer);
  // Without a description its line stays blank; the texts below have fixed positions and do not
  // move up.
  if (!booklet.Description.empty())
    Text(page, regular, 9, x, top - 68, "Descrição: " + booklet.Description);
  Text(page, regular, 10, x, top - 92, "Vencimento: " + slip.DueDate);
  Text(page, regular, 10, x + 180, top - 92, "Valor: " + slip.Value);
  Text(page, regular, 9, x, top - 120, "Linha digitável");
  Text(page, bold, 10, x, top - 136, slip.IdentificationField);
  Text(page, regular, 8, x, bottom + 12,
       "Pagável em qualquer banco até o vencimento. Sandbox local: documento sem valor.");
}

}  // namespace

std::string PaymentBookPdf(const TBooklet& booklet) {
  // Declared before doc so that it is destroyed after it: the library holds this address for its
  // error callback as long as the document lives.
  TPdfError error;
  std::unique_ptr<std::remove_pointer_t<HPDF_Doc>, decltype(&HPDF_Free)> doc(
      HPDF_New(OnError, &error), &HPDF_Free);
  if (!doc) throw std::runtime_error("PDF library: cannot create a document");
  HPDF_Doc pdf = doc.get();
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "asaas-sandbox");
  HPDF_SetInfoAttr(pdf, HPDF_INFO_TITLE, WinAnsi("Carnê de pagamento").c_str());
  HPDF_Font regular = HPDF_GetFont(pdf, "Helvetica", "WinAnsiEncoding");
  HPDF_Font bold = HPDF_GetFont(pdf, "Helvetica-Bold", "WinAnsiEncoding");
  // One check is enough for the whole setup, because the first error is kept.
  Check(error);

  HPDF_Page page = nullptr;
  for (std::size_t i = 0; i < booklet.Slips.size(); ++i) {
    // The slot on the page, 0 to 2, with slot 0 starting a new page: seven slips take three pages.
    const int place = static_cast<int>(i % kSlipsPerPage);
    if (place == 0) {
      page = HPDF_AddPage(pdf);
      HPDF_Page_SetSize(page, HPDF_PAGE_SIZE_A4, HPDF_PAGE_PORTRAIT);
    }
    const float top = HPDF_Page_GetHeight(page) - 36 - static_cast<float>(place) * 260;
    DrawSlip(page, regular, bold, booklet, booklet.Slips[i], top);
    // A cut line belongs only between two slips on the same page, so none follows the third slot
    // or the last slip.
    if (place + 1 < kSlipsPerPage && i + 1 < booklet.Slips.size()) {
      // Where to cut the slips apart.
      static const HPDF_UINT16 kDash[] = {4};
      HPDF_Page_SetDash(page, kDash, 1, 0);
      // The middle of the 20-point gap: this slip ends at top - 240 and the next begins at top -
      // 260.
      HPDF_Page_MoveTo(page, 20, top - 250);
      HPDF_Page_LineTo(page, HPDF_Page_GetWidth(page) - 20, top - 250);
      HPDF_Page_Stroke(page);
      // Back to solid lines, or the next slip's frame on this page would be dashed too.
      HPDF_Page_SetDash(page, nullptr, 0, 0);
    }
    Check(error);
  }
  // A booklet without slips still yields a document with one blank page.
  if (!page) HPDF_AddPage(pdf);

  HPDF_SaveToStream(pdf);
  Check(error);
  std::string bytes(HPDF_GetStreamSize(pdf), '\0');
  // Passes the buffer's capacity in and receives the number of bytes read, to which the string is
  // cut at the end.
  HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes.size());
  // Rewinds the stream so that reading starts at the first byte of the document.
  HPDF_ResetStream(pdf);
  HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(bytes.data()), &size);
  // The last read reports the stream's end; only a short read is a failure.
  if (error.Code == HPDF_STREAM_EOF) error = {};
  Check(error);
  bytes.resize(size);
  return bytes;
}

}  // namespace QD::Sandbox
