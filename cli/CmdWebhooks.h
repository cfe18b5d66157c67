// The tool's webhook commands: `webhooks list|get|create|update|delete|resume`
// over the account's configurations, and `listen`, a local receiver that
// verifies and prints each delivery as it arrives.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "CliCommands.h"
#include "QDAsaas.h"

namespace QD::Cli {

struct TWebhookCommands {
  std::function<TListView()> View;
  // The chosen webhooks command, run with a ready client.
  std::function<void(TQDAsaas&)> Action;
  // `listen`: needs no API key; returns the exit status.
  std::function<int()> Standalone;

  std::string Id, Name, Url, Email, SendType, Token, Enabled, ForwardTo;
  std::vector<std::string> Events;
  bool RemoveBackoff = false;
  int Port = 0;
};

// Adds `webhooks` and `listen` to the tool. Parse-time refusals are
// CLI::ValidationError (exit status 2).
void DefineWebhookCommands(CLI::App& app, TWebhookCommands& w);

}  // namespace QD::Cli
