// PIX charges: generate one for a customer found by CPF and show its payload
// and QR code, list them, look one up.
#pragma once

#include "CobrancasKit.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace QD {

class TfrmCobrancasPix : public TScreenForm {
 public:
  explicit TfrmCobrancasPix(QWidget* owner = nullptr);

  void btnAdicionarClick();
  void btnPesquisarClick();
  void btnPesquisaCobrancaClick();

 protected:
  void FormShow() override;

 private:
  QTabWidget* pgcMaster;
  QWidget* tabGerar;
  TCpfChargeForm FForm;  // edtNome, edtCPF, ..., edtExternalReference
  QPushButton* btnAdicionar;
  TPictureBox* imgPix;
  QPlainTextEdit* MemoPayLoad;
  QLineEdit* edtUrlFatura;
  TChargeListTab FList;
  TChargeLookupTab FLookup;
  TPictureBox* imgPixPayloadResultUnico;
  QPlainTextEdit* MemoPayloadUnico;
  QLineEdit* edtUrlFaturaResultUnico;
  QLineEdit* edtUrlTransactionReceipt;
};

}  // namespace QD
