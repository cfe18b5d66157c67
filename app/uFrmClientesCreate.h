// Customer form: registers one new customer.
#pragma once

#include "ScreenKit.h"

class QCheckBox;
class QLineEdit;
class QPushButton;

namespace QD {

class TfrmClientesCreate : public TScreenForm {
 public:
  explicit TfrmClientesCreate(QWidget* owner = nullptr);

  void btnAdicionarClick();
  // Identifier of the customer this form registered last; empty before.
  const QString& CreatedId() const { return FCreatedId; }

 protected:
  void FormShow() override;

 private:
  QLineEdit* edtName;
  QLineEdit* edtCpfCnpj;
  QLineEdit* edtEmail;
  QLineEdit* edtCelular;
  QLineEdit* edtCEP;
  QLineEdit* edtRua;
  QLineEdit* edtNumero;
  QLineEdit* edtComplemento;
  QLineEdit* edtBairro;
  QCheckBox* chkNotifications;
  QPushButton* btnAdicionar;
  QString FCreatedId;
};

}  // namespace QD
