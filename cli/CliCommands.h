// What every command file of the tool builds with: a subcommand in the
// tool's form, the paging and output the global options chose, one list's
// records, and money and days as the options take them.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CliOutput.h"
#include "QDAsaas.h"

namespace QD::Cli {

// What the global options say about paging and output, read once parsed.
struct TListView {
  TOutputOptions Output;
  bool All = false;
  std::optional<int> Limit, Offset;
};

// A subcommand with the tool's Portuguese help flag, under "Subcomandos".
CLI::App* Command(CLI::App& parent, const std::string& name, const std::string& description);

// Money typed as "150", "150.5" or "150,50" (one decimal mark, at most two
// decimals); nothing for any other text.
std::optional<double> MoneyOf(const std::string& text);
// A day typed as YYYY-MM-DD or DD/MM/YYYY; nothing for any other text or a
// day that does not exist.
std::optional<TDate> DayOf(const std::string& text);

// `filters` with the --limit and --offset of the global options after them.
std::string PagedQuery(const TListView& view, std::string filters);

// The records of a list command: every page with --all, else the one page
// --limit and --offset name; `filters` go with either.
template <class T>
std::vector<T> ListRecords(const TListView& view, const std::string& filters,
                           const std::function<TPage<T>(const std::string& query)>& get) {
  if (view.All) {
    return TQDAsaas::FetchAllPages<T>(
        [&](int offset) { return get(TQDAsaas::PageFilters(filters, offset)); }, nullptr);
  }
  return get(PagedQuery(view, filters)).Records;
}

}  // namespace QD::Cli
