// Credit-card charges: generate one for a customer of the service with the
// card data sent along, list them, look one up.
#pragma once

#include "CobrancasKit.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace QD {

class TfrmCobrancasCartao : public TScreenForm {
 public:
  explicit TfrmCobrancasCartao(QWidget* owner = nullptr);

  void btnAdicionarClick();
  void btnPesquisarClick();
  void btnPesquisaCobrancaClick();
  void cmbClienteSelect();
  void btnAddCustomerClick();

 protected:
  void FormShow() override;

 private:
  // Fills cmbCliente with the identifiers of the service's customers and
  // selects the last one.
  // Reloads the customer entries and selects `selectId` (the last entry
  // when empty), then fills the holder fields from it.
  void LoadCustomers(const QString& selectId = {});

  QTabWidget* pgcMaster;
  QWidget* tabGerar;
  QComboBox* cmbCliente;
  QLabel* lblCliente;
  QPushButton* btnAddCustomer;
  QLineEdit* edtNumeroCartao;
  QLineEdit* edtTitularCartao;
  QComboBox* cmbMes;
  QComboBox* cmbAno;
  QLineEdit* edtCVV;
  QLineEdit* edtInfoNomeTitular;
  QLineEdit* edtInfoCPF;
  QLineEdit* edtInfoEmail;
  QLineEdit* edtInfoCEP;
  QLineEdit* edtInfoNumero;
  QLineEdit* edtInfoTelefone;
  QLineEdit* edtDescricao;
  QLineEdit* edtValor;
  QDateEdit* datVencimento;
  QComboBox* cmbParcelas;
  QLineEdit* edtExternalReference;
  QPushButton* btnAdicionar;
  QLineEdit* edtUrlFatura;
  TChargeListTab FList;
  TChargeLookupTab FLookup;
  QLineEdit* edtUrlFaturaResultUnico;
  QLineEdit* edtUrlTransactionReceipt;
};

// The address the service is told the card holder buys from: this machine's
// first non-loopback IP address that is up, else the loopback address.
QString BuyerIpAddress();

}  // namespace QD
