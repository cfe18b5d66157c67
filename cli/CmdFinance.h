// The tool's money commands: `balance`, `stats` (totals of the charges a
// filter selects) and `statement` (the account's movements in a period).
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <string>

#include "CliCommands.h"
#include "QDAsaas.h"

namespace QD::Cli {

struct TFinanceCommands {
  std::function<TListView()> View;
  // The chosen command, run with a ready client.
  std::function<void(TQDAsaas&)> Action;

  std::string Customer, BillingType, Status, Anticipated, Reference;
  std::string CreatedFrom, CreatedTo, DueFrom, DueTo, CreditFrom, CreditTo;
  std::string From, To, Order;
};

// Adds `balance`, `stats` and `statement` to the tool. Parse-time refusals
// (a malformed date, an unknown status) are CLI::ValidationError (exit status 2).
void DefineFinanceCommands(CLI::App& app, TFinanceCommands& f);

}  // namespace QD::Cli
