/*
 * Writes a list page by page by rendering pieces with WriteList and WriteRecord and trimming or
 * joining them. The constructor writes the CSV header, Add takes each page, and Finish, called
 * once after the last Add, closes the output. The stream is held by reference and must outlive the
 * object.
 */
#include "CliStream.h"

#include <ostream>
#include <sstream>
#include <utility>

namespace QD::Cli {

TListStream::TListStream(std::ostream& out, TColumns columns, TOutputOptions options)
    : FOut(out), FColumns(std::move(columns)), FOptions(options) {
  if (FOptions.Format != TFormat::Csv) return;
  std::ostringstream header;
  WriteList(header, FColumns, {}, FOptions);
  FCsvHeaderBytes = header.str().size();
  FOut << header.str() << std::flush;
}

void TListStream::Add(const std::vector<TRow>& rows) {
  switch (FOptions.Format) {
    case TFormat::Table:
      FTable.insert(FTable.end(), rows.begin(), rows.end());
      return;
    case TFormat::Csv: {
      if (rows.empty()) return;
      // WriteList repeats the header for every page, so its measured length is cut from the front.
      std::ostringstream text;
      WriteList(text, FColumns, rows, FOptions);
      FOut << text.view().substr(FCsvHeaderBytes);
      break;
    }
    case TFormat::Json:
      // An element of the array: the record's object one level in.
      for (const TRow& row : rows) {
        std::ostringstream object;
        WriteRecord(object, FColumns, row, FOptions);
        std::string_view text = object.view();
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        // Two records give "[", the first, ",", the second; Finish then adds "]". With none, FAny
        // stays false and Finish writes "[]".
        FOut << (FAny ? ",\n  " : "[\n  ");
        for (const char c : text) {
          FOut << c;
          if (c == '\n') FOut << "  ";
        }
        FAny = true;
      }
      break;
  }
  FOut << std::flush;
}

void TListStream::Finish() {
  switch (FOptions.Format) {
    case TFormat::Table:
      WriteList(FOut, FColumns, FTable, FOptions);
      FTable.clear();
      break;
    case TFormat::Csv:
      break;
    case TFormat::Json:
      FOut << (FAny ? "\n]\n" : "[]\n");
      break;
  }
  FOut << std::flush;
}

}  // namespace QD::Cli
