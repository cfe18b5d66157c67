/*
 * Imports charges from a CSV sheet in two steps: check, then send. btnConferirClick reads the
 * file, stores the checked rows in FRows and previews them; btnEnviarClick asks for confirmation,
 * runs the import with progress and cancel, shows the results and writes a report. FRows, FFile
 * and FDelimiter carry the state from the first step to the second, so sending works on the sheet
 * as it was checked, even if the path field has been edited since. The send button is enabled only
 * by a check that found at least one usable row.
 */
#include "uFrmImportacao.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <stop_token>

#include "DataGrid.h"
#include "ImportReport.h"
#include "ImportSheet.h"

namespace QD {

namespace {

using namespace Billing;

const QString kCaption =
    QStringLiteral("Importar Cobranças de Planilha - Asaas V3 - Varden Sistemas");

// clang-format off
const TColumnDef kPreviewColumns[] = {
    {"Linha", TColumnKind::Text, 8, 6, true},
    {"CPF/CNPJ", TColumnKind::Text, 20, 22},
    {"Nome", TColumnKind::Text, 60, 24},
    {"Valor", TColumnKind::Text, 20, 12},
    {"Vencimento", TColumnKind::Text, 12, 11},
    {"Forma", TColumnKind::Text, 20, 10},
    {"Descrição", TColumnKind::Text, 500, 22},
    {"Problema", TColumnKind::Text, 300, 34},
};

// "Fatura" is also the name that dbgResultadoCellClick compares with, so both must change
// together.
const TColumnDef kResultColumns[] = {
    {"Linha", TColumnKind::Text, 8, 6, true},
    {"Situação", TColumnKind::Text, 20, 12},
    {"Cobrança", TColumnKind::Text, 30, 18},
    {"Fatura", TColumnKind::Text, 200, 34},
    {"Mensagem", TColumnKind::Text, 600, 50},
};
// clang-format on

QString BrDay(const TDay& d) {
  // Day and month are padded to two digits: day 5 of month 3 starts as "05/03/".
  return QStringLiteral("%1/%2/%3")
      .arg(d.Day, 2, 10, QLatin1Char('0'))
      .arg(d.Month, 2, 10, QLatin1Char('0'))
      .arg(d.Year);
}

}  // namespace

TfrmImportacao::TfrmImportacao(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmImportacao"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(1157, 574);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 8);

  auto* fileRow = new QHBoxLayout;
  auto* lblArquivo = new QLabel(QStringLiteral("Planilha (CSV)"), this);
  lblArquivo->setObjectName(QStringLiteral("lblArquivo"));
  edtArquivo = new QLineEdit(this);
  edtArquivo->setObjectName(QStringLiteral("edtArquivo"));
  edtArquivo->setPlaceholderText(QStringLiteral("Escolha o arquivo CSV da planilha"));
  btnAbrir = new QPushButton(QStringLiteral("Abrir…"), this);
  btnAbrir->setObjectName(QStringLiteral("btnAbrir"));
  btnConferir = new QPushButton(QStringLiteral("Conferir"), this);
  btnConferir->setObjectName(QStringLiteral("btnConferir"));
  btnEnviar = new QPushButton(QStringLiteral("Enviar cobranças"), this);
  btnEnviar->setObjectName(QStringLiteral("btnEnviar"));
  btnEnviar->setMinimumHeight(32);
  // Stays off until ShowPreview finds a row that can be sent.
  btnEnviar->setEnabled(false);
  fileRow->addWidget(lblArquivo);
  fileRow->addWidget(edtArquivo, 1);
  fileRow->addWidget(btnAbrir);
  fileRow->addWidget(btnConferir);
  fileRow->addSpacing(16);
  fileRow->addWidget(btnEnviar);
  root->addLayout(fileRow);

  lblResumo = new TWrapLabel(
      QStringLiteral("Colunas: CPF/CNPJ, nome, e-mail, valor, vencimento, forma de pagamento "
                     "(boleto, pix, a definir), descrição, referência externa."),
      this);
  lblResumo->setObjectName(QStringLiteral("lblResumo"));
  root->addWidget(lblResumo);

  pgcMaster = new QTabWidget(this);
  pgcMaster->setObjectName(QStringLiteral("pgcMaster"));
  dbgPrevia = new TDataGrid(kPreviewColumns);
  dbgPrevia->setObjectName(QStringLiteral("dbgPrevia"));
  // The cells are for reading only. The run takes its data from FRows, so an edit made in the grid
  // would not reach the service.
  dbgPrevia->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* tabPrevia = new QWidget;
  tabPrevia->setObjectName(QStringLiteral("tabPrevia"));
  (new QVBoxLayout(tabPrevia))->addWidget(dbgPrevia);
  dbgResultado = new TDataGrid(kResultColumns);
  dbgResultado->setObjectName(QStringLiteral("dbgResultado"));
  dbgResultado->setEditTriggers(QAbstractItemView::NoEditTriggers);
  auto* tabResultado = new QWidget;
  tabResultado->setObjectName(QStringLiteral("tabResultado"));
  (new QVBoxLayout(tabResultado))->addWidget(dbgResultado);
  // The order of these two calls fixes the tab numbers used elsewhere: 0 is the preview, 1 the
  // results.
  pgcMaster->addTab(tabPrevia, QStringLiteral("Prévia"));
  pgcMaster->addTab(tabResultado, QStringLiteral("Resultado"));
  root->addWidget(pgcMaster, 1);

  Connect(btnAbrir, &QPushButton::clicked, this, [this] { btnAbrirClick(); });
  Connect(btnConferir, &QPushButton::clicked, this, [this] { btnConferirClick(); });
  Connect(btnEnviar, &QPushButton::clicked, this, [this] { btnEnviarClick(); });
  SearchOnEnter(edtArquivo, btnConferir);
  // The handler needs the row and the field from the signal, so it is connected directly and wraps
  // its own call in Guard.
  QObject::connect(dbgResultado, &TDataGrid::CellClicked, this,
                   [this](int row, const QString& field) {
                     Guard(this, [&] { dbgResultadoCellClick(row, field); });
                   });
}

void TfrmImportacao::FormShow() { ApplyWindowTitle(); }

void TfrmImportacao::btnAbrirClick() {
  const QString file =
      Seam().ChooseOpenFile(this, QStringLiteral("Planilha de cobranças"),
                            QStringLiteral("Planilhas CSV (*.csv *.txt);;Todos os arquivos (*)"));
  // A cancelled dialog leaves the previous check, its rows and the send button as they were.
  if (file.isEmpty()) return;
  edtArquivo->setText(file);
  btnConferirClick();
}

// Drops the previous check before anything can fail. If the path is empty or the file cannot be
// read, no rows remain and the send button is off, so an older sheet cannot be sent by mistake.
void TfrmImportacao::btnConferirClick() {
  FRows.clear();
  FFile.clear();
  btnEnviar->setEnabled(false);
  dbgPrevia->Table().Clear();
  dbgResultado->Table().Clear();
  pgcMaster->setCurrentIndex(0);
  const QString file = edtArquivo->text().trimmed();
  if (file.isEmpty()) throw std::runtime_error("Escolha o arquivo CSV da planilha.");
  lblResumo->setText(QString());
  TSheet sheet;
  try {
    sheet = ReadSheetFile(file.toStdString());
  } catch (const EImportFile& e) {
    // The reason stays readable in the window, and the rethrow still lets the caller handle the
    // error. Other exceptions pass through with the summary left blank.
    lblResumo->setText(QStringLiteral("A planilha não pode ser importada: ") +
                       QString::fromUtf8(e.what()));
    throw;
  }
  // Kept for the report, which is written with the same delimiter as the sheet.
  FDelimiter = sheet.Delimiter;
  FRows = CheckRows(sheet, LocalToday());
  // Set only after reading and checking have succeeded. The report path is derived from this name,
  // not from the edit field.
  FFile = file;
  ShowPreview();
}

void TfrmImportacao::ShowPreview() {
  TTableModel& table = dbgPrevia->Table();
  int ready = 0;
  for (const TChargeRow& row : FRows) {
    // Adds 1 for a row that is Ok. With 10 rows of which 7 are Ok, the summary says 7 ready and 3
    // with a problem.
    ready += row.Ok();
    // Each cell as read when it could be read, as typed when not.
    const std::string& value = row.Cell(TColumn::Value);
    const std::string& due = row.Cell(TColumn::DueDate);
    const std::string& form = row.Cell(TColumn::BillingType);
    // The three parsers give an empty result for a cell they cannot read, and the table then shows
    // the raw text next to the problem. An amount of 15050 cents is shown as 150.5 in money
    // format.
    const auto cents = ParseCents(value);
    const auto day = ParseDay(due);
    const auto type = ParseBillingType(form);
    table.AppendRow({
        {"Linha", QString::number(row.Line)},
        {"CPF/CNPJ", ToQ(row.Cell(TColumn::CpfCnpj))},
        {"Nome", ToQ(row.Cell(TColumn::Name))},
        {"Valor", cents ? MoneyText(static_cast<double>(*cents) / 100.0) : ToQ(value)},
        {"Vencimento", day ? BrDay(*day) : ToQ(due)},
        {"Forma", type ? ToQ(EnumToIdentifier(*type)) : ToQ(form)},
        {"Descrição", ToQ(row.Cell(TColumn::Description))},
        {"Problema", ToQ(row.ProblemText())},
    });
  }
  dbgPrevia->SetCurrentRow(0);
  const int problems = static_cast<int>(FRows.size()) - ready;
  lblResumo->setText(QStringLiteral("%1 linhas: %2 prontas para envio, %3 com problema (não "
                                    "serão enviadas).")
                         .arg(FRows.size())
                         .arg(ready)
                         .arg(problems));
  // An empty sheet, or one where every row has a problem, leaves sending disabled.
  btnEnviar->setEnabled(ready > 0);
}

// Counts the usable rows, asks, runs the import, then shows and saves the outcome. Nothing is sent
// before the operator has confirmed.
void TfrmImportacao::btnEnviarClick() {
  const auto ready =
      std::count_if(FRows.begin(), FRows.end(), [](const TChargeRow& r) { return r.Ok(); });
  if (ready == 0) {
    Seam().ShowMessage(this, QStringLiteral("Nenhuma linha pronta para envio."));
    return;
  }
  // The question names the environment, so the operator can tell a test run from one that creates
  // real charges.
  const QString environment = Asaas.Ambiente() == TAmbiente::Producao ? QStringLiteral("Produção")
                                                                      : QStringLiteral("Sandbox");
  if (!Seam().Confirm(this, QStringLiteral("Enviar %1 cobranças ao Asaas (ambiente %2)?\r\r"
                                           "Cobranças já importadas não são criadas de novo.")
                                .arg(ready)
                                .arg(environment)))
    return;

  // Captured by reference in the cancel handler below, so it has to live until RunRequest is over.
  std::stop_source stop;
  TRequestOptions options = BusyOptions(QStringLiteral("enviando as cobranças"));
  options.ProgressFormat = QStringLiteral("Enviando %v de %m");
  TQDAsaas* asaas = &Asaas;
  // Between rows the stop ends the run; the client's cancel ends the request in flight.
  options.Cancel = [&stop, asaas] {
    // Requested before the client's cancel, so the stop is already visible when the interrupted
    // request returns to the run.
    stop.request_stop();
    asaas->Cancel();
  };
  std::vector<TRowResult> results;
  // The run works on a copy, so a change to FRows in the meantime cannot disturb it. Rows with
  // problems are handed over as well; the count taken above serves only the question.
  const std::vector<TChargeRow> rows = FRows;
  RunRequest(options, [&](TRequestProgress& progress) {
    TRunHooks hooks;
    hooks.Progress = [&progress](int current, int total) { progress.Report(current, total); };
    // The token lets the run see the stop requested by the cancel handler. The results land in the
    // variable outside the lambda, where the steps below pick them up.
    results = TImportRun(*asaas, {}, hooks, stop.get_token()).Run(rows);
  });
  // Shown before the report is written, so that the ids of created charges are on screen even if
  // writing the file fails.
  ShowResults(results);
  FReportPath = ToQ(ReportPathFor(ToStd(FFile)));
  WriteReport(ToStd(FReportPath), results, FDelimiter);
  const TRunCounts counts = CountResults(results);
  // The path goes in last, so a percent sign followed by a digit in a folder name is not replaced
  // by a count.
  lblResumo->setText(QStringLiteral("Criadas: %1; já importadas: %2; com erro: %3. Relatório: %4")
                         .arg(counts.Created)
                         .arg(counts.AlreadyImported)
                         .arg(counts.Failed)
                         .arg(QDir::toNativeSeparators(FReportPath)));
  Seam().ShowMessage(this, QStringLiteral("Importação concluída.\r\rCriadas: %1\rJá importadas: "
                                          "%2\rCom erro: %3\r\rRelatório: %4")
                               .arg(counts.Created)
                               .arg(counts.AlreadyImported)
                               .arg(counts.Failed)
                               .arg(QDir::toNativeSeparators(FReportPath)));
}

// Replaces the rows of an earlier run and brings the results tab to the front.
void TfrmImportacao::ShowResults(const std::vector<TRowResult>& results) {
  TTableModel& table = dbgResultado->Table();
  table.Clear();
  for (const TRowResult& r : results)
    table.AppendRow({{"Linha", QString::number(r.Line)},
                     {"Situação", ToQ(StatusText(r.Status))},
                     {"Cobrança", ToQ(r.ChargeId)},
                     {"Fatura", ToQ(r.InvoiceUrl)},
                     {"Mensagem", ToQ(r.Message)}});
  dbgResultado->SetCurrentRow(0);
  pgcMaster->setCurrentIndex(1);
}

void TfrmImportacao::dbgResultadoCellClick(int row, const QString& field) {
  // Clicks in other columns do nothing, and neither does a click on a row without an invoice link.
  if (field != QStringLiteral("Fatura")) return;
  const QString url = dbgResultado->Table().Text(row, field);
  if (!url.isEmpty()) Seam().OpenUrl(url);
}

}  // namespace QD
