/*
 * Brings a file's bytes to UTF-8 and compares names regardless of case and accents.
 * DecodeSheetText tries the encodings from the most to the least certain, with IsUtf8 deciding
 * between UTF-8 and Windows-1252. FoldName and Utf8Length then work on the UTF-8 that results.
 */
#include "ImportText.h"

#include <cstdint>

namespace QD::Billing {

namespace {

// Windows-1252's 0x80..0x9F; the five holes become the C1 control of the
// same number, as the WHATWG encoding standard reads them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Writes at most three bytes, enough for the callers here, whose values fit in 16 bits: 0xE9
// becomes C3 A9, 0x20AC becomes E2 82 AC.
void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Base letters of U+00C0..U+00FF in lower case; 0 for the signs among them.
constexpr char kLatin1Base[64 + 1] =
    "aaaaaaaceeeeiiii"    // C0..CF
    "dnooooo\0ouuuuyts"   // D0..DF (D7 multiplication sign)
    "aaaaaaaceeeeiiii"    // E0..EF
    "dnooooo\0ouuuuyty";  // F0..FF (F7 division sign)

}  // namespace

bool IsUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    // `extra` is the number of continuation bytes the lead byte announces; `cp` starts with the
    // lead byte's own bits.
    std::size_t extra;
    std::uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      // Stray continuation bytes, C0 and C1 (overlong forms only) and F5 upwards cannot start a
      // character.
      return false;
    }
    // The count left includes the lead byte, so it must exceed `extra`: a text ending in a lone C3
    // has 1 left, needs 2 and is refused.
    if (bytes.size() - i <= extra) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(bytes[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF.
    if ((extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      return false;
    i += extra + 1;
  }
  return true;
}

std::string DecodeSheetText(std::string_view bytes, TSourceEncoding* encoding) {
  auto tell = [&](TSourceEncoding e) {
    if (encoding) *encoding = e;
  };
  // Tested first, because FF and FE are not UTF-8 either and the file would otherwise be read as
  // Windows-1252.
  if (bytes.size() >= 2 &&
      ((bytes[0] == '\xFF' && bytes[1] == '\xFE') || (bytes[0] == '\xFE' && bytes[1] == '\xFF')))
    throw EImportFile(
        "o arquivo está em UTF-16; salve a planilha como \"CSV UTF-8\" ou \"CSV (separado por "
        "vírgulas)\"");
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    bytes.remove_prefix(3);
    // The BOM declares UTF-8, so a bad byte here is an error and there is no fall back to
    // Windows-1252.
    if (!IsUtf8(bytes))
      throw EImportFile("o arquivo começa como UTF-8, mas tem caracteres que não são UTF-8");
    tell(TSourceEncoding::Utf8Bom);
    return std::string(bytes);
  }
  // Plain ASCII ends here too. An accented Windows-1252 text rarely passes: in "não" the byte E3
  // would need two continuation bytes and meets "o".
  if (IsUtf8(bytes)) {
    tell(TSourceEncoding::Utf8);
    return std::string(bytes);
  }
  // The last resort cannot fail, since every byte has a character in this reading.
  tell(TSourceEncoding::Windows1252);
  std::string out;
  out.reserve(bytes.size() + bytes.size() / 8);
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c < 0xA0)
      AppendUtf8(out, kCp1252High[c - 0x80]);
    else
      AppendUtf8(out, c);  // Latin-1 and Windows-1252 agree from 0xA0 up
  }
  return out;
}

std::string FoldName(std::string_view utf8) {
  std::string out;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z')
        out += static_cast<char>(c - 'A' + 'a');
      else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        out += static_cast<char>(c);
      // Blanks, punctuation and other ASCII signs are dropped here.
      continue;
    }
    // U+00C0..U+00FF are C3 80..C3 BF in UTF-8.
    if (c == 0xC3 && i + 1 < utf8.size()) {
      const auto d = static_cast<unsigned char>(utf8[i + 1]);
      if (d >= 0x80 && d <= 0xBF) {
        // For "ç", C3 A7, the index is 39 and the letter 'c'. A zero marks a sign, which adds
        // nothing.
        if (const char base = kLatin1Base[d - 0x80]) out += base;
        // Steps over the continuation byte just used. Bytes of characters outside this range match
        // no branch and are dropped one by one, so a separate combining accent vanishes and its
        // letter stays.
        ++i;
      }
    }
  }
  return out;
}

std::size_t Utf8Length(std::string_view utf8) {
  std::size_t n = 0;
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace QD::Billing
