// The report of an import: one CSV row per spreadsheet row.
#pragma once

#include <string>
#include <vector>

#include "ImportRun.h"

namespace QD::Billing {

// Beside the input, named after it: "marco.csv" -> "marco-resultado.csv".
std::string ReportPathFor(const std::string& inputPath);

// The report as CSV text: a UTF-8 BOM (spreadsheets then read the accents
// right), the header "linha", "situação", "cobrança", "fatura", "mensagem",
// then one line per result; CRLF line ends, fields quoted when needed.
std::string ReportText(const std::vector<TRowResult>& results, char delimiter = ';');

// Writes ReportText to `path`; std::runtime_error naming the path when it cannot.
void WriteReport(const std::string& path, const std::vector<TRowResult>& results,
                 char delimiter = ';');

}  // namespace QD::Billing
