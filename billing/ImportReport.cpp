/*
 * Builds the import report and saves it: WriteReport gets the whole text from ReportText, which
 * passes the text cells of each result through Field, and replaces whatever the file held before.
 */
#include "ImportReport.h"

#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace QD::Billing {

namespace {

std::string Field(const std::string& text, char delimiter) {
  // Text with none of these characters goes out unchanged; otherwise it is wrapped in quotes and
  // its inner quotes are doubled, so a"b becomes "a""b".
  if (text.find_first_of(std::string{delimiter, '"', '\r', '\n'}) == std::string::npos) return text;
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + '"';
}

}  // namespace

std::string ReportPathFor(const std::string& inputPath) {
  const std::filesystem::path input(inputPath);
  const std::string extension = input.has_extension() ? input.extension().string() : ".csv";
  return (input.parent_path() / (input.stem().string() + "-resultado" + extension)).string();
}

std::string ReportText(const std::vector<TRowResult>& results, char delimiter) {
  const std::string sep(1, delimiter);
  std::string text = "\xEF\xBB\xBF";
  text += "linha" + sep + "situação" + sep + "cobrança" + sep + "fatura" + sep + "mensagem\r\n";
  for (const TRowResult& r : results) {
    text += std::to_string(r.Line) + sep + Field(std::string(StatusText(r.Status)), delimiter) +
            sep + Field(r.ChargeId, delimiter) + sep + Field(r.InvoiceUrl, delimiter) + sep +
            Field(r.Message, delimiter) + "\r\n";
  }
  return text;
}

void WriteReport(const std::string& path, const std::vector<TRowResult>& results, char delimiter) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out << ReportText(results, delimiter);
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, still shows in
  // the test below.
  out.close();
  if (!out) throw std::runtime_error("não foi possível gravar o relatório " + path);
}

}  // namespace QD::Billing
