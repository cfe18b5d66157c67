// Payment links: the list with paging, a form that creates or changes a link,
// removal, and for the selected link its address and a QR Code of it drawn
// by our own encoder, to copy, print or send.
#pragma once

#include <QImage>
#include <memory>
#include <string>

#include "PagingBar.h"
#include "ScreenKit.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace QD {

class TDataGrid;
class TPictureBox;

class TfrmLinks : public TScreenForm {
 public:
  explicit TfrmLinks(QWidget* owner = nullptr);

  void btnPesquisarClick();
  void btnNovoClick();
  void btnSalvarClick();
  void btnRemoverClick();
  void btnCopiarLinkClick();
  void btnSalvarQrClick();

  // The link the form edits; empty while it makes a new one.
  const std::string& EditingId() const { return FEditingId; }

 protected:
  void FormShow() override;

 private:
  // Fills the form, the address and the QR Code from the current row.
  void ShowSelected();
  void ShowLink(const TPaymentLink& link);
  // The form's fields written over `link` (validated before any request).
  void ReadForm(TPaymentLink& link) const;
  void UpdateFieldStates();

  QPushButton* btnNovo;
  QLineEdit* edtFiltroNome;
  QCheckBox* chkRemovidos;
  QPushButton* btnPesquisar;
  TDataGrid* dbg;
  TStatusBar* StatusBar;
  TPagingBar* PagingBar;
  std::unique_ptr<TPagedList<TPaymentLink>> FPages;

  QGroupBox* grpLink;
  QLineEdit* edtNome;
  QLineEdit* edtDescricao;
  QComboBox* cmbBillingType;
  QComboBox* cmbChargeType;
  QLineEdit* edtValor;
  QSpinBox* spnDueDateLimitDays;
  QSpinBox* spnMaxInstallmentCount;
  QComboBox* cmbCycle;
  QCheckBox* chkEndDate;
  QDateEdit* dteEndDate;
  QCheckBox* chkNotification;
  QCheckBox* chkActive;
  QPushButton* btnSalvar;
  QPushButton* btnRemover;

  QLineEdit* edtUrl;
  QPushButton* btnCopiarLink;
  TPictureBox* imgQr;
  QPushButton* btnSalvarQr;

  std::string FEditingId;
  TPaymentLink FEditing;  // the record the form was filled from
  QImage FQr;             // the selected link's QR Code, at full size
};

}  // namespace QD
