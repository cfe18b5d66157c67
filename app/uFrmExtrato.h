// "Extrato": the account's movements in a chosen period, oldest first, each
// with the balance right after it, paged as the other lists, and the whole
// period exported as CSV for a spreadsheet.
#pragma once

#include <QDate>
#include <memory>
#include <vector>

#include "ExtratoTexts.h"
#include "PagingBar.h"
#include "ScreenKit.h"

class QDateEdit;
class QPushButton;

namespace QD {

class TDataGrid;

// The statement entry as the window shows it.
TStatementLine StatementLineOf(const TFinancialTransaction& entry);

class TfrmExtrato : public TScreenForm {
 public:
  explicit TfrmExtrato(QWidget* owner = nullptr);

  // The period the next search asks (both days included).
  void SetPeriod(const QDate& from, const QDate& to);

  void btnPesquisarClick();
  // Asks where to write, fetches every entry of the period and writes them.
  void btnExportarClick();
  // Writes every entry of the period to `path` (no question asked).
  void ExportTo(const QString& path);

  // The entries shown now, in grid order.
  const std::vector<TStatementLine>& Lines() const { return FLines; }

 protected:
  void FormShow() override;

 private:
  QString PeriodFilter() const;

  QDateEdit* datInicio;
  QDateEdit* datFim;
  QPushButton* btnPesquisar;
  QPushButton* btnExportar;
  TDataGrid* dbgExtrato;
  TStatusBar* StatusBar;
  TPagingBar* PagingBar;
  std::unique_ptr<TPagedList<TFinancialTransaction>> FPages;
  std::vector<TStatementLine> FLines;
};

}  // namespace QD
