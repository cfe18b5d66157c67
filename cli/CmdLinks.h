// The tool's payment-link and PIX commands: `links list|get|create|update|
// delete|restore` and `pix keys|create-key|qr`.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>

#include "CliCommands.h"
#include "QDAsaas.h"

namespace QD::Cli {

struct TLinkCommands {
  std::function<TListView()> View;
  // The chosen command, run with a ready client.
  std::function<void(TQDAsaas&)> Action;

  std::string Id, Name, BillingType, ChargeType, Description, EndDate, Cycle, Reference, Active,
      Key, Value;
  std::optional<int> DueDays, MaxInstallments;
  bool IncludeDeleted = false, NoNotification = false;
};

// Adds `links` and `pix` to the tool. Parse-time refusals are
// CLI::ValidationError (exit status 2).
void DefineLinkCommands(CLI::App& app, TLinkCommands& l);

}  // namespace QD::Cli
