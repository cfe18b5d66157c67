// Customer list: search, delete, open a customer's notification settings.
#pragma once

#include <memory>

#include "PagingBar.h"
#include "ScreenKit.h"

// Declares the customer list form, whose search, paging and row actions share one grid and one
// paged list.
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;

namespace QD {

class TDataGrid;

class TfrmClientes : public TScreenForm {
 public:
  explicit TfrmClientes(QWidget* owner = nullptr);

  void btnPesquisarClick();
  void btnNovoClick();
  void dbgCellClick(int row, const QString& field);

 protected:
  void FormShow() override;

 private:
  QPushButton* btnNovo;
  QGroupBox* grpFilter;
  QComboBox* cmbParameter;
  QLineEdit* edtvalue;
  QPushButton* btnPesquisar;
  TDataGrid* dbg;
  TStatusBar* StatusBar;
  TPagingBar* PagingBar;
  // As a member it is destroyed before the base class deletes the child widgets it was given
  // pointers to.
  std::unique_ptr<TPagedList<TCustomer>> FPages;
};

}  // namespace QD
