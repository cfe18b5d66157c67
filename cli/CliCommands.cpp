/*
 * Builds subcommands and reads the values typed for their options. MoneyOf and DayOf answer
 * nothing for text they cannot read and leave the error to the caller, while PagedQuery appends
 * the paging to a query.
 */
#include "CliCommands.h"

#include <cstdio>

#include "QDDateTime.h"

namespace QD::Cli {

CLI::App* Command(CLI::App& parent, const std::string& name, const std::string& description) {
  CLI::App* sub = parent.add_subcommand(name, description);
  sub->group("Subcomandos");
  sub->set_help_flag("-h,--help", "Mostra esta ajuda e sai");
  // Lets options the subcommand does not know pass to its parent, so global options may follow the
  // subcommand's name.
  sub->fallthrough();
  return sub;
}

std::optional<double> MoneyOf(const std::string& text) {
  std::string s = text;
  std::size_t marks = 0;
  for (char& c : s) {
    if (c == ',') c = '.';
    if (c == '.') ++marks;
  }
  const auto dot = s.find('.');
  const bool digitsOnly = !s.empty() && s.find_first_not_of("0123456789.") == std::string::npos;
  // "1.234,56" has two marks and "1.234" three decimals, so both are refused. digitsOnly comes
  // first because front() and back() need a non-empty text.
  if (!digitsOnly || marks > 1 || s.front() == '.' || s.back() == '.' ||
      (dot != std::string::npos && s.size() - dot - 1 > 2))
    return std::nullopt;
  return std::stod(s);
}

std::optional<TDate> DayOf(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  // %c catches anything after the day: the count is then 4, not 3, and the text is refused.
  const bool iso = std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) == 3;
  const bool br = !iso && std::sscanf(text.c_str(), "%2d/%2d/%4d%c", &d, &m, &y, &tail) == 3;
  if ((!iso && !br) || !IsValidDate(y, m, d)) return std::nullopt;
  return EncodeDate(y, m, d);
}

std::string PagedQuery(const TListView& view, std::string filters) {
  const auto add = [&](const std::string& p) { filters += (filters.empty() ? "" : "&") + p; };
  if (view.Limit) add("limit=" + std::to_string(*view.Limit));
  if (view.Offset) add("offset=" + std::to_string(*view.Offset));
  return filters;
}

}  // namespace QD::Cli
