// The instalment plan a charge belongs to, seen and managed as one: its
// figures, a grid of its charges with their statuses, cancelling the pending
// instalments, refunding a card plan, saving the boleto booklet.
#pragma once

#include <optional>
#include <vector>

#include "ScreenKit.h"

class QLabel;
class QPushButton;

namespace QD {

class TDataGrid;

class TfrmParcelamento : public TScreenForm {
 public:
  explicit TfrmParcelamento(QWidget* owner = nullptr);

  // The plan to show; it is read when the window is shown.
  void SetIdInstallment(const QString& id);
  // The plan and charges as last read; nullptr before the first reading.
  const TInstallment* Installment() const { return FPlan ? &*FPlan : nullptr; }
  const std::vector<TPayment>& Payments() const { return FPayments; }

  void btnCancelarPendentesClick();
  void btnEstornarClick();
  void btnSalvarCarneClick();

 protected:
  void FormShow() override;

 private:
  // Reads the plan and its charges again and shows them.
  void Reload();
  void ShowPlan();
  // What a refund can still take: the paid charges less what was refunded.
  double Refundable() const;

  QString FId;
  std::optional<TInstallment> FPlan;
  std::vector<TPayment> FPayments;
  QString FCustomerName;

  QLabel* lblId;
  QLabel* lblCliente;
  QLabel* lblFormaPagamento;
  QLabel* lblParcelas;
  QLabel* lblValorTotal;
  QLabel* lblValorLiquido;
  QLabel* lblDiaVencimento;
  QLabel* lblCriadoEm;
  QLabel* lblCartao;
  QLabel* lblEstornado;
  TDataGrid* dbgParcelas;
  QPushButton* btnCancelarPendentes;
  QPushButton* btnEstornar;
  QPushButton* btnSalvarCarne;
  TStatusBar* StatusBar;
};

}  // namespace QD
