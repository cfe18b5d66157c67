// A list written as its pages arrive: CSV and JSON row by row, so that a
// long --all export starts at once and holds no more than a page; the table,
// whose widths need every row, at the end.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "CliOutput.h"

namespace QD::Cli {

class TListStream {
 public:
  // The same bytes as WriteList of every row added, once Finish has run.
  TListStream(std::ostream& out, TColumns columns, TOutputOptions options);
  void Add(const std::vector<TRow>& rows);
  void Finish();

 private:
  std::ostream& FOut;
  TColumns FColumns;
  TOutputOptions FOptions;
  std::size_t FCsvHeaderBytes = 0;
  bool FAny = false;
  std::vector<TRow> FTable;  // table rows wait for their widths
};

}  // namespace QD::Cli
