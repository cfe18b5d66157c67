// Credit-card charges: generate one for a customer of the service with the
// card data sent along, list them, look one up.
#pragma once

#include "CardFields.h"
#include "CobrancasKit.h"
#include "CustomerPicker.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace QD {

class TfrmCobrancasCartao : public TChargeScreen {
 public:
  explicit TfrmCobrancasCartao(QWidget* owner = nullptr);

  void btnAdicionarClick();
  void cmbClienteSelect();
  void btnAddCustomerClick();

 protected:
  void Prefill() override;
  void ShowLookup(const TPayment& payment, bool pending) override;

 private:
  TCustomerPicker* FCustomer;  // cmbCliente, lblCliente, btnAddCustomer
  TCardForm* FCard;            // edtNumeroCartao ... edtInfoTelefone
  QLineEdit* edtDescricao;
  QLineEdit* edtValor;
  QDateEdit* datVencimento;
  QComboBox* cmbParcelas;
  QLineEdit* edtExternalReference;
  QPushButton* btnAdicionar;
  QLineEdit* edtUrlFatura;
  QLineEdit* edtUrlFaturaResultUnico;
  QLineEdit* edtUrlTransactionReceipt;
};

// The address the service is told the card holder buys from: this machine's
// first non-loopback IP address that is up, else the loopback address.
QString BuyerIpAddress();

}  // namespace QD
