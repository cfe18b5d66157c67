/*
 * Lists the account's movements for a chosen period page by page and exports the whole period as
 * CSV. Search and export both take their query from PeriodFilter and turn entries into lines with
 * StatementLineOf, so they agree on period and content. The grid gets its rows from FPages, whose
 * callback also fills FLines. ExportTo uses neither: it fetches every page again and writes the
 * file only when all of them have arrived.
 */
#include "uFrmExtrato.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

#include "CobrancasKit.h"
#include "DataGrid.h"

namespace QD {

namespace {

// The names double as keys: FieldIndex and AppendRecord look columns up by these strings, so a
// renamed column must be changed there too. "Valor" is text because it carries a written sign,
// while "Saldo" receives the bare number.
const TColumnDef kColumns[] = {
    {"Data", TColumnKind::Text, 12, 10},       {"Tipo", TColumnKind::Text, 45, 22},
    {"Descrição", TColumnKind::Text, 120, 42}, {"Valor", TColumnKind::Text, 24, 13},
    {"Saldo", TColumnKind::Money, 0, 13},
};

const QColor kCreditColour(0, 128, 0);
const QColor kDebitColour(200, 0, 0);

// Credits in green, debits in red: the sign the value column writes decides.
class TSignDelegate : public TActionDelegate {
 public:
  using TActionDelegate::TActionDelegate;

 protected:
  // The base class fills the option first, and the colour and alignment set afterwards replace its
  // choices. This relies on SignedMoneyText putting a plain + or - in front; a text with neither
  // keeps the normal colour. The column is of kind Text, so right alignment is set here.
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    TActionDelegate::initStyleOption(option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (text.startsWith(QLatin1Char('+')))
      option->palette.setColor(QPalette::Text, kCreditColour);
    else if (text.startsWith(QLatin1Char('-')))
      option->palette.setColor(QPalette::Text, kDebitColour);
    option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
  }
};

QDate DateOf(TDate day) { return ToQDateTime(day).date(); }

}  // namespace

// Type keeps the service's identifier. The grid translates it with TransactionTypeText when it
// adds the row, so the line itself does not depend on the display text.
TStatementLine StatementLineOf(const TFinancialTransaction& e) {
  TStatementLine line;
  line.Id = ToQ(e.Id);
  line.Date = DateOf(e.Date);
  line.Type = ToQ(e.Type.Identifier());
  line.Description = ToQ(e.Description);
  line.Value = e.Value;
  line.Balance = e.Balance;
  return line;
}

TfrmExtrato::TfrmExtrato(QWidget* owner) : TScreenForm(owner, QStringLiteral("Extrato")) {
  setObjectName(QStringLiteral("frmExtrato"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(1100, 600);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(10, 8, 10, 8);
  auto* lblInicio = new QLabel(QStringLiteral("De"), this);
  datInicio = NewDatePicker(this, "datInicio");
  lblInicio->setBuddy(datInicio);
  auto* lblFim = new QLabel(QStringLiteral("até"), this);
  datFim = NewDatePicker(this, "datFim");
  lblFim->setBuddy(datFim);
  btnPesquisar = new QPushButton(QStringLiteral("Pesquisar"), this);
  btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
  btnExportar = new QPushButton(QStringLiteral("Exportar CSV"), this);
  btnExportar->setObjectName(QStringLiteral("btnExportar"));
  top->addWidget(lblInicio);
  top->addWidget(datInicio);
  top->addSpacing(6);
  top->addWidget(lblFim);
  top->addWidget(datFim);
  top->addSpacing(10);
  top->addWidget(btnPesquisar);
  top->addStretch(1);
  top->addWidget(btnExportar);
  root->addLayout(top);

  dbgExtrato = new TDataGrid(kColumns, this);
  dbgExtrato->setObjectName(QStringLiteral("dbgExtrato"));
  // The view does not take ownership of a column delegate, so the grid is also made its parent and
  // deletes it.
  dbgExtrato->setItemDelegateForColumn(dbgExtrato->Table().FieldIndex(QStringLiteral("Valor")),
                                       new TSignDelegate(dbgExtrato));
  root->addWidget(dbgExtrato, 1);

  StatusBar = new TStatusBar(this);
  PagingBar = new TPagingBar(StatusBar, StatusBar);
  PagingBar->setObjectName(QStringLiteral("PagingBar"));
  StatusBar->addPermanentWidget(PagingBar, 1);
  root->addWidget(StatusBar);
  FPages = std::make_unique<TPagedList<TFinancialTransaction>>(
      PagingBar, &dbgExtrato->Table(), QStringLiteral("o extrato"),
      [this](const std::string& filter) { return Asaas.GetPageFinancialTransactions(filter); },
      [this](const std::vector<TFinancialTransaction>& entries) {
        FLines.clear();
        TTableModel& table = dbgExtrato->Table();
        for (const TFinancialTransaction& e : entries) {
          const TStatementLine line = StatementLineOf(e);
          FLines.push_back(line);
          table.AppendRecord(e, {{"Data", QLocale().toString(line.Date, QLocale::ShortFormat)},
                                 {"Tipo", TransactionTypeText(line.Type)},
                                 {"Descrição", line.Description},
                                 {"Valor", SignedMoneyText(line.Value)},
                                 {"Saldo", line.Balance}});
        }
        StatusBar->SetRecordCount(static_cast<qsizetype>(entries.size()));
        dbgExtrato->SetCurrentRow(0);
      });

  // The month so far: what an operator checks first.
  const QDate today = QDate::currentDate();
  // On the 15th this gives the 1st to the 15th. A caller can still set another period before the
  // window is shown, since the first search runs in FormShow.
  SetPeriod(QDate(today.year(), today.month(), 1), today);

  Connect(btnPesquisar, &QPushButton::clicked, this, [this] { btnPesquisarClick(); });
  Connect(btnExportar, &QPushButton::clicked, this, [this] { btnExportarClick(); });
}

void TfrmExtrato::SetPeriod(const QDate& from, const QDate& to) {
  datInicio->setDate(from);
  datFim->setDate(to);
}

void TfrmExtrato::FormShow() {
  ApplyWindowTitle();
  btnPesquisarClick();
}

// Throws when the start lies after the end, which stops both search and export before any request.
// Equal days pass and give a one-day period. The fixed year-month-day pattern keeps the query
// independent of the user's locale.
QString TfrmExtrato::PeriodFilter() const {
  if (datInicio->date() > datFim->date())
    throw std::invalid_argument("A data inicial do extrato é posterior à data final.");
  return QStringLiteral("startDate=%1&finishDate=%2&order=asc")
      .arg(datInicio->date().toString(QStringLiteral("yyyy-MM-dd")),
           datFim->date().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmExtrato::btnPesquisarClick() {
  FLines.clear();
  FPages->Search(PeriodFilter() + QStringLiteral("&limit=100&offset=0"));
}

void TfrmExtrato::btnExportarClick() {
  const QString suggested = QStringLiteral("extrato-%1-a-%2.csv")
                                .arg(datInicio->date().toString(QStringLiteral("yyyy-MM-dd")),
                                     datFim->date().toString(QStringLiteral("yyyy-MM-dd")));
  const QString path = Seam().ChooseSaveFile(this, QStringLiteral("Exportar extrato"), suggested,
                                             QStringLiteral("Planilha CSV (*.csv)"));
  // An empty path means that the dialog was cancelled.
  if (path.isEmpty()) return;
  ExportTo(path);
}

// Reads the period once at the start, so every page is asked for with the same filter. The entries
// come from the service, not from FLines, which holds just what the grid shows.
void TfrmExtrato::ExportTo(const QString& path) {
  const std::string filter = ToStd(PeriodFilter());
  std::vector<TFinancialTransaction> all;
  RunRequest(BusyOptions(QStringLiteral("exportando o extrato")), [&](TRequestProgress& progress) {
    // The first callback fetches the page at a given offset. The second reports how many entries
    // have arrived out of the total and returns false after a cancel, which ends the fetching
    // early.
    all = TQDAsaas::FetchAllPages<TFinancialTransaction>(
        [&](int offset) {
          return Asaas.GetPageFinancialTransactions(TQDAsaas::PageFilters(filter, offset));
        },
        [&](const std::vector<TFinancialTransaction>& soFar, int total) {
          progress.Report(static_cast<long long>(soFar.size()), total);
          return !progress.Cancelled();
        });
    // A file with part of the period would pass for the whole of it.
    if (progress.Cancelled()) ThrowCancelled();
  });
  std::vector<TStatementLine> lines;
  lines.reserve(all.size());
  for (const TFinancialTransaction& e : all) lines.push_back(StatementLineOf(e));
  // QSaveFile writes to a temporary file and replaces the target only in commit, so a failure
  // leaves an existing file as it was. The conditions run in order, and commit is reached only
  // after open and write succeeded.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(StatementCsv(lines)) < 0 || !file.commit())
    throw std::runtime_error("Não foi possível gravar o arquivo " + ToStd(path) + ": " +
                             ToStd(file.errorString()));
  // The path is inserted last, so a "%1" inside it cannot be taken for a placeholder.
  Seam().ShowMessage(
      this, QStringLiteral("%1 lançamento(s) exportado(s) para\r%2").arg(lines.size()).arg(path));
}

}  // namespace QD
