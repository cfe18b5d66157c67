/*
 * Imports charges from a spreadsheet: parsing the command line stores an action, and running it
 * with a client reads the sheet, checks the rows, sends them, writes a report and prints the
 * counts. Messages and progress go to standard error and the summary to standard output. The
 * outcome is returned through status, which must outlive the action, as must the action variable
 * the callback fills.
 */
#include "CmdImport.h"

#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>

#include "CliCommands.h"
#include "ImportReport.h"
#include "ImportRows.h"
#include "ImportRun.h"
#include "ImportSheet.h"

namespace QD::Cli {

namespace {

struct TImportOptions {
  std::string File;
  std::string Report;
  bool DryRun = false;
};

void RunImport(const TImportOptions& o, TQDAsaas& asaas, int& status) {
  using namespace QD::Billing;
  TSheet sheet;
  try {
    sheet = ReadSheetFile(o.File);
  } catch (const EImportFile& e) {
    std::cerr << "asaas: " << o.File << ": " << e.what() << '\n';
    // Nothing has been sent at this point, and no report is written.
    status = 2;
    return;
  }
  const std::vector<TChargeRow> rows = CheckRows(sheet, LocalToday());
  // Rows with problems are listed but stay in the vector, so the run gets them too and they can
  // appear in the results.
  for (const TChargeRow& row : rows)
    if (!row.Ok()) std::cerr << row.ProblemText() << '\n';

  // The counter rewrites its line with a carriage return, which would only clutter a redirected
  // log.
  const bool terminal = isatty(STDERR_FILENO) == 1;
  bool progressShown = false;
  // Ends an open counter line so that the next message starts on its own line; does nothing if
  // none is open.
  auto endProgress = [&] {
    if (progressShown) std::cerr << '\n';
    progressShown = false;
  };
  TRunHooks hooks;
  hooks.Progress = [&](int current, int total) {
    if (!terminal) return;
    std::cerr << (o.DryRun ? "\rConferindo " : "\rEnviando ") << current << " de " << total
              << std::flush;
    progressShown = true;
  };
  hooks.Waiting = [&](int seconds, TWaitReason reason) {
    endProgress();
    std::cerr << "asaas: aguardando " << seconds << " s: "
              << (reason == TWaitReason::Refused ? "o Asaas recusou por limite de requisições (429)"
                                                 : "restam poucas requisições no limite do Asaas")
              << '\n';
  };
  hooks.RowDone = [&](const TRowResult& result) {
    // Rows with problems were listed before sending.
    if (result.Status != TRowStatus::Failed) return;
    for (const TChargeRow& row : rows)
      if (row.Line == result.Line && !row.Ok()) return;
    endProgress();
    std::cerr << "linha " << result.Line << ": " << result.Message << '\n';
  };

  TRunOptions options;
  options.DryRun = o.DryRun;
  const std::vector<TRowResult> results = TImportRun(asaas, options, hooks).Run(rows);
  endProgress();

  const std::string reportPath = o.Report.empty() ? ReportPathFor(o.File) : o.Report;
  bool reportWritten = true;
  try {
    // The report uses the separator found in the sheet.
    WriteReport(reportPath, results, sheet.Delimiter);
  } catch (const std::runtime_error& e) {
    std::cerr << "asaas: " << e.what() << '\n';
    reportWritten = false;
  }
  const TRunCounts counts = CountResults(results);
  if (o.DryRun)
    std::cout << "serão criadas: " << counts.WouldCreate;
  else
    std::cout << "criadas: " << counts.Created;
  std::cout << "; já importadas: " << counts.AlreadyImported << "; com erro: " << counts.Failed;
  if (reportWritten) std::cout << "; relatório: " << reportPath;
  std::cout << '\n';
  // A missing report outranks failed rows: 3 failures give 1 with a report and 4 without.
  status = !reportWritten ? 4 : counts.Failed > 0 ? 1 : 0;
}

}  // namespace

void DefineImport(CLI::App& app, std::function<void(TQDAsaas&)>& action, int& status) {
  // Shared because the parser writes into these fields after this function returns; the callback's
  // copy keeps them alive, and the action takes its own.
  auto options = std::make_shared<TImportOptions>();
  CLI::App* import = Command(app, "import", "Importa registros de uma planilha");
  import->require_subcommand(1);

  CLI::App* charges = Command(
      *import, "charges",
      "Gera cobranças a partir de um CSV (CPF/CNPJ, nome, e-mail, valor, vencimento, forma de "
      "pagamento, descrição, referência externa); nenhuma é criada duas vezes");
  charges->add_option("file", options->File, "Planilha em CSV (';' ou ',', UTF-8 ou Windows-1252)")
      ->required()
      ->type_name("ARQUIVO");
  charges->add_flag("--dry-run", options->DryRun,
                    "Confere as linhas e procura as cobranças já importadas, sem criar nada");
  charges
      ->add_option("--report", options->Report,
                   "Relatório CSV (padrão: ao lado da planilha, NOME-resultado.csv)")
      ->type_name("ARQUIVO");
  charges->callback([options, &action, &status] {
    action = [options, &status](TQDAsaas& asaas) { RunImport(*options, asaas, status); };
  });
}

}  // namespace QD::Cli
