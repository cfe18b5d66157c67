// asaas import charges FILE [--dry-run] [--report FILE]: charges in bulk from
// a spreadsheet saved as CSV, each created at most once however often the
// file is imported.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>

#include "QDAsaas.h"

namespace QD::Cli {

// Adds "import charges" to `app`. When chosen, `action` becomes the import;
// it sets `status` to 1 when a row failed, 2 when the file cannot be
// imported, 4 when the report cannot be written (0 otherwise), and lets
// EAsaasException out only when nothing could be sent.
void DefineImport(CLI::App& app, std::function<void(TQDAsaas&)>& action, int& status);

}  // namespace QD::Cli
