/*
 * Shows a paged list of the charges that match a filter given by the caller. SetFilter only stores
 * the filter and the title; the search starts in FormShow or with the refresh button, so the
 * filter has to be set before the window is shown. FPages fetches through the Asaas client and
 * passes the charges to a callback that fills the grid and the record count.
 */
#include "uFrmCobrancasFiltro.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "CobrancasKit.h"
#include "DataGrid.h"

namespace QD {

TfrmCobrancasFiltro::TfrmCobrancasFiltro(QWidget* owner)
    : TScreenForm(owner, QStringLiteral("Cobranças do Painel")) {
  setObjectName(QStringLiteral("frmCobrancasFiltro"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(1000, 520);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(10, 8, 10, 8);
  lblFiltro = new QLabel(this);
  lblFiltro->setObjectName(QStringLiteral("lblFiltro"));
  QFont bold = lblFiltro->font();
  bold.setBold(true);
  bold.setPointSize(11);
  lblFiltro->setFont(bold);
  auto* btnPesquisar = new QPushButton(QStringLiteral("Atualizar"), this);
  btnPesquisar->setObjectName(QStringLiteral("btnPesquisar"));
  top->addWidget(lblFiltro, 1);
  top->addWidget(btnPesquisar);
  root->addLayout(top);

  dbgMaster = new TDataGrid(ChargeColumns(false), this);
  dbgMaster->setObjectName(QStringLiteral("dbgMaster"));
  root->addWidget(dbgMaster, 1);

  StatusBar = new TStatusBar(this);
  PagingBar = new TPagingBar(StatusBar, StatusBar);
  PagingBar->setObjectName(QStringLiteral("PagingBar"));
  StatusBar->addPermanentWidget(PagingBar, 1);
  root->addWidget(StatusBar);
  FPages = std::make_unique<TPagedList<TPayment>>(
      PagingBar, &dbgMaster->Table(), QStringLiteral("cobranças"),
      [this](const std::string& filter) { return Asaas.GetPagePayments(filter); },
      [this](const std::vector<TPayment>& payments) {
        // Only appends; this callback does not empty the table itself.
        for (const TPayment& p : payments) AppendChargeRow(dbgMaster->Table(), p);
        StatusBar->SetRecordCount(static_cast<qsizetype>(payments.size()));
        dbgMaster->SetCurrentRow(0);
      });
  Connect(btnPesquisar, &QPushButton::clicked, this, [this] { btnPesquisarClick(); });
}

// Rows already on screen stay until btnPesquisarClick runs.
void TfrmCobrancasFiltro::SetFilter(const QString& title, const QString& filter) {
  FFilter = filter;
  lblFiltro->setText(title);
}

void TfrmCobrancasFiltro::FormShow() {
  ApplyWindowTitle();
  btnPesquisarClick();
}

void TfrmCobrancasFiltro::btnPesquisarClick() {
  // The stored filter goes in front unchanged, so it must already be in query form:
  // "status=PENDING" becomes "status=PENDING&limit=100&offset=0". Offset 0 makes each search start
  // at the first charge.
  FPages->Search(FFilter + QStringLiteral("&limit=100&offset=0"));
}

}  // namespace QD
