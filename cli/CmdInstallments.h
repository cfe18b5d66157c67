// The tool's instalment plan commands: `installments
// list|get|payments|delete|cancel-pending|refund|booklet`.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

#include "CliCommands.h"
#include "QDAsaas.h"

namespace QD::Cli {

// Adds `installments` to the tool. The chosen command is put in `action`;
// it sets `status` to 4 when the booklet cannot be written.
void DefineInstallmentCommands(CLI::App& app, std::function<TListView()> view,
                               std::function<void(TQDAsaas&)>& action, int& status);

}  // namespace QD::Cli
