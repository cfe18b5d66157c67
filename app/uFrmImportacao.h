// Charges in bulk from a spreadsheet saved as CSV: a preview of every row
// with its problem, then the rows that can be sent, each created at most
// once, and a report grid and file.
#pragma once

#include <vector>

#include "ImportRows.h"
#include "ImportRun.h"
#include "ScreenKit.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace QD {

class TDataGrid;

class TfrmImportacao : public TScreenForm {
 public:
  explicit TfrmImportacao(QWidget* owner = nullptr);

  // Asks for the file, then reads and checks it.
  void btnAbrirClick();
  // Reads the file named in edtArquivo and fills the preview.
  void btnConferirClick();
  // Sends the rows without problems, fills the result grid and writes the
  // report beside the file.
  void btnEnviarClick();
  void dbgResultadoCellClick(int row, const QString& field);

  // Where the last report was written; empty before a run.
  const QString& ReportPath() const { return FReportPath; }

 protected:
  void FormShow() override;

 private:
  void ShowPreview();
  void ShowResults(const std::vector<Billing::TRowResult>& results);

  QLineEdit* edtArquivo;
  QPushButton* btnAbrir;
  QPushButton* btnConferir;
  QPushButton* btnEnviar;
  QLabel* lblResumo;
  QTabWidget* pgcMaster;
  TDataGrid* dbgPrevia;
  TDataGrid* dbgResultado;

  QString FFile;  // the file the preview shows
  char FDelimiter = ';';
  std::vector<Billing::TChargeRow> FRows;
  QString FReportPath;
};

}  // namespace QD
