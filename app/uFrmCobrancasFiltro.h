// The charges behind a figure or a bar of the "Painel": one list of every
// billing type, filtered as the figure was counted, paged as the other lists.
#pragma once

#include <memory>

#include "PagingBar.h"
#include "ScreenKit.h"

class QLabel;

namespace QD {

class TDataGrid;

class TfrmCobrancasFiltro : public TScreenForm {
 public:
  explicit TfrmCobrancasFiltro(QWidget* owner = nullptr);

  // What the list shows (`title`, e.g. "A receber") and the list filter
  // that selects it ("status=PENDING"); the search runs when it is shown.
  void SetFilter(const QString& title, const QString& filter);
  const QString& Filter() const { return FFilter; }

  void btnPesquisarClick();

 protected:
  void FormShow() override;

 private:
  QLabel* lblFiltro;
  TDataGrid* dbgMaster;
  TStatusBar* StatusBar;
  TPagingBar* PagingBar;
  std::unique_ptr<TPagedList<TPayment>> FPages;
  QString FFilter;
};

}  // namespace QD
