// Subscription form: creates one subscription for a chosen customer.
#pragma once

#include <optional>

#include "CardFields.h"
#include "CustomerPicker.h"
#include "ScreenKit.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

namespace QD {

// The payment forms and intervals both subscription forms offer. Each entry
// stands for the value it names, so both forms read and show them alike.
namespace SubscriptionChoices {
// Fills `combo` with "Boleto Bancário", "Cartão de Crédito", "Pix",
// "Perguntar ao Cliente".
void FillBillingTypes(QComboBox* combo);
// Fills `combo` with "Semanal", "Quinzenal ", "Mensal", "Trimestral",
// "Semestral", "Anual" (weekly ... yearly).
void FillCycles(QComboBox* combo);
// The value an entry stands for; nullopt for no entry (-1) or out of range.
std::optional<TBillingType> BillingTypeAt(int index);
std::optional<TCicle> CycleAt(int index);
// The entry that stands for `value`; -1 when no entry does (BIMONTHLY, or a
// value outside the enumeration).
int IndexOf(const TEnumValue<TBillingType>& value);
int IndexOf(const TEnumValue<TCicle>& value);
}  // namespace SubscriptionChoices

class TfrmAssinaturasCreate : public TScreenForm {
 public:
  explicit TfrmAssinaturasCreate(QWidget* owner = nullptr);

  void cmbClienteSelect();
  void btnAddCustomerClick();
  void btnAssinarClick();

 protected:
  void FormShow() override;

 private:
  QLineEdit* edtDescricaoAssinatura;
  QLineEdit* edtValor;
  QDateEdit* datPrimeiroVencimento;
  QLineEdit* edtExternalReference;
  TCustomerPicker* FCustomer;  // cmbCliente, lblCliente, btnAddCustomer
  QComboBox* cmbFormaPagamento;
  QComboBox* cmbIntervalo;
  TCardForm* FCard;  // pnlCartao: edtNumeroCartao ... edtInfoTelefone
  QPushButton* btnAssinar;
};

}  // namespace QD
