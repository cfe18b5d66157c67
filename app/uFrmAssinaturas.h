// Subscription list: search, delete, the charges of one subscription, and the
// forms that create and change a subscription.
#pragma once

#include <memory>

#include "PagingBar.h"
#include "ScreenKit.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSplitter;

namespace QD {

class TDataGrid;

class TfrmAssinaturas : public TScreenForm {
 public:
  explicit TfrmAssinaturas(QWidget* owner = nullptr);

  void btnPesquisarClick();
  void btnNovoClick();
  void dbgCellClick(int row, const QString& field);

 protected:
  void FormShow() override;

 private:
  // Fills the charge grid with the charges of the current subscription.
  void ShowPayments();

  QPushButton* btnNovo;
  QGroupBox* grpFilter;
  QComboBox* cmbParameter;
  QLineEdit* edtvalue;
  QPushButton* btnPesquisar;
  QSplitter* spl1;
  TDataGrid* dbg;
  TDataGrid* dbgPayment;
  TStatusBar* StatusBar;
  TPagingBar* PagingBar;
  std::unique_ptr<TPagedList<TSubscription>> FPages;
};

}  // namespace QD
