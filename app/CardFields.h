// Card entry, written once for both card windows (the card charge screen and
// the subscription form): the card-and-holder widget with its expiry years,
// the holder's name in capitals, and the reading and checking of the card.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <string>

#include "QDAsaasTypes.h"

class QComboBox;
class QGroupBox;
class QLineEdit;

namespace QD {

// How many years past the current one a card's expiry list reaches.
inline constexpr int kExpiryYearsAhead = 15;

// The expiry years a card can have today: the current year to
// kExpiryYearsAhead years ahead, oldest first.
QStringList ExpiryYearItems();

// The security code exactly as typed, leading zeros kept ("045" stays
// "045"). Anything but 3 or 4 digits throws std::invalid_argument with a
// Portuguese message (CardCodeErrorText), before anything is sent.
std::string ReadCardCode(const QString& text);
QString CardCodeErrorText(const QString& text);

// How a composed form lays out its boxes, as each card window draws it.
enum class TFormArrangement {
  Rows,     // card charge screen: boxes side by side in rows, groups stacked
  Columns,  // subscription form: boxes one under the other, groups side by side
};

// The groups "Cartão de Crédito" and "Informações do Titular do Cartão de
// Crédito" with their controls (edtNumeroCartao, edtTitularCartao, cmbMes,
// cmbAno, edtCVV, edtInfoNomeTitular, edtInfoCPF, edtInfoEmail, edtInfoCEP,
// edtInfoNumero, edtInfoTelefone) and each window's own sample values.
// Letters typed into edtTitularCartao become capitals.
class TCardForm : public QWidget {
 public:
  TCardForm(QWidget* parent, TFormArrangement arrangement);

  // Refills cmbAno with today's ExpiryYearItems and selects the year after
  // the current one.
  void ResetYears();
  // Fills the holder fields from the customer's record.
  void ShowHolder(const TCustomer& customer);
  // The card as typed: the number with its blanks, month and year as whole
  // numbers; the security code checked by ReadCardCode when `checkCode`,
  // else taken as typed. Throws std::invalid_argument in Portuguese.
  TCreditCard ReadCard(bool checkCode) const;
  TCreditCardHolderInfo ReadHolder() const;

  QGroupBox* CardGroup;
  QGroupBox* HolderGroup;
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

 private:
  void BuildRows();
  void BuildColumns();
};

}  // namespace QD
