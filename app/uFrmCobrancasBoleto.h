// Boleto charges: generate one for a customer found by CPF, list them (with
// deletion), look one up.
#pragma once

#include "CobrancasKit.h"

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace QD {

class TfrmCobrancasBoleto : public TScreenForm {
 public:
  explicit TfrmCobrancasBoleto(QWidget* owner = nullptr);

  void btnAdicionarClick();
  void btnPesquisarClick();
  void btnPesquisaCobrancaClick();
  void dbgMasterCellClick(int row, const QString& field);

 protected:
  void FormShow() override;

 private:
  QTabWidget* pgcMaster;
  QWidget* tabGerar;
  TCpfChargeForm FForm;  // edtNome, edtCPF, ..., edtExternalReference
  QPushButton* btnAdicionar;
  QLineEdit* edtCodigodeBarras;
  QLineEdit* edtUrlFatura;
  QLineEdit* edtUrlBoleto;
  TChargeListTab FList;
  TChargeLookupTab FLookup;
  QLineEdit* edtCodigodeBarrasUnico;
  QLineEdit* edtUrlFaturaResultUnico;
  QLineEdit* edtUrlBoletoPreview;
  QLineEdit* edtUrlTransactionReceipt;
};

}  // namespace QD
