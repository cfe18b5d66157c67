// Update form: changes one existing subscription.
#pragma once

#include <optional>

#include "ScreenKit.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;

namespace QD {

class TfrmAssinaturasUpdate : public TScreenForm {
 public:
  explicit TfrmAssinaturasUpdate(QWidget* owner = nullptr);

  // Fetches the subscription at once (call after SetAmbiente and SetAPIKey).
  // On failure the form keeps no record and the error propagates.
  void SetIdSubscription(const QString& id);

  // The record the form works on; nullptr before SetIdSubscription and after
  // the form was closed.
  const TSubscription* Subscription() const { return FSubscription ? &*FSubscription : nullptr; }

  void btnAssinarClick();

 protected:
  void FormShow() override;
  // Releases the record; the form is only hidden and never shown again.
  void closeEvent(QCloseEvent* event) override;

 private:
  std::optional<TSubscription> FSubscription;

  QLineEdit* edtDescricaoAssinatura;
  QLineEdit* edtValor;
  QDateEdit* datProximoVencimento;
  QLineEdit* edtExternalReference;
  QComboBox* cmbFormaPagamento;
  QComboBox* cmbIntervalo;
  QCheckBox* chkUpdatependingPayments;
  QPushButton* btnAssinar;
};

// A value as the update form shows it: the locale's general number form, up
// to 15 significant digits, no thousands separators, no trailing zeros
// (150 -> "150", 99.9 -> "99,9" in pt_BR).
QString GeneralNumberText(double value, const QLocale& locale = QLocale());

}  // namespace QD
