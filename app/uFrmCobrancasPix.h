// PIX charges: generate one for a customer found by CPF and show its payload
// and QR code, list them, look one up.
#pragma once

#include "CobrancasKit.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace QD {

class TfrmCobrancasPix : public TChargeScreen {
 public:
  explicit TfrmCobrancasPix(QWidget* owner = nullptr);

  void btnAdicionarClick();

 protected:
  void Prefill() override;
  void ShowLookup(const TPayment& payment, bool pending) override;

 private:
  TCpfChargeForm FForm;  // edtNome, edtCPF, ..., edtExternalReference
  QPushButton* btnAdicionar;
  TPictureBox* imgPix;
  QPlainTextEdit* MemoPayLoad;
  QLineEdit* edtUrlFatura;
  TPictureBox* imgPixPayloadResultUnico;
  QPlainTextEdit* MemoPayloadUnico;
  QLineEdit* edtUrlFaturaResultUnico;
  QLineEdit* edtUrlTransactionReceipt;
};

}  // namespace QD
