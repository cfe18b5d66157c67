// Text of a spreadsheet file: its encoding, and names compared the way an
// operator reads them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace QD::Billing {

// A file that cannot be imported at all (unreadable, no header, a missing
// column); the message is Portuguese and meant for the operator.
class EImportFile : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class TSourceEncoding { Utf8, Utf8Bom, Windows1252 };

// The file's bytes as UTF-8: a UTF-8 BOM is dropped; bytes that are not
// well-formed UTF-8 are read as Windows-1252, the encoding spreadsheets on
// Windows save "CSV" in. Raises EImportFile for UTF-16 and for a BOM followed
// by bytes that are not UTF-8.
std::string DecodeSheetText(std::string_view bytes, TSourceEncoding* encoding = nullptr);

// True when the bytes are well-formed UTF-8.
bool IsUtf8(std::string_view bytes);

// Letters without accents and in lower case, everything but letters and
// digits left out: "Referência Externa" and "referencia_externa" both give
// "referenciaexterna".
std::string FoldName(std::string_view utf8);

// Number of characters (code points) of well-formed UTF-8.
std::size_t Utf8Length(std::string_view utf8);

}  // namespace QD::Billing
