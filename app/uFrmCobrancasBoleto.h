// Boleto charges: generate one for a customer found by CPF, list them (with
// deletion), look one up.
#pragma once

#include "CobrancasKit.h"

class QLineEdit;
class QPushButton;

namespace QD {

class TfrmCobrancasBoleto : public TChargeScreen {
 public:
  explicit TfrmCobrancasBoleto(QWidget* owner = nullptr);

  void btnAdicionarClick();
  void dbgMasterCellClick(int row, const QString& field);

 protected:
  void Prefill() override;
  void ShowLookup(const TPayment& payment, bool pending) override;

 private:
  TCpfChargeForm FForm;  // edtNome, edtCPF, ..., edtExternalReference
  QPushButton* btnAdicionar;
  QLineEdit* edtCodigodeBarras;
  QLineEdit* edtUrlFatura;
  QLineEdit* edtUrlBoleto;
  QLineEdit* edtCodigodeBarrasUnico;
  QLineEdit* edtUrlFaturaResultUnico;
  QLineEdit* edtUrlBoletoPreview;
  QLineEdit* edtUrlTransactionReceipt;
};

}  // namespace QD
