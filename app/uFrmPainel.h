// "Painel": what came in, what is still to come and what is late, from the
// service's own balance and statistics (never by paging through charges),
// with the last twelve months and the amount still to receive per billing
// type. A figure, a bar or a slice opens the charges it counts.
#pragma once

#include <QDate>
#include <exception>
#include <vector>

#include "PainelFigure.h"
#include "PainelQueries.h"
#include "ScreenKit.h"

class QBarSet;
class QChartView;
class QLabel;
class QPieSeries;
class QPushButton;

namespace QD {

// One amount the service was asked for; Error is set when it failed.
struct TFigureResult {
  long long Quantity = 0;
  double Value = 0;
  std::exception_ptr Error;
};

// Everything one "Atualizar" asks, in the form the window shows it.
struct TPainelData {
  TFigureResult Saldo;
  TFigureResult Receber;      // PENDING
  TFigureResult Vencido;      // OVERDUE
  TFigureResult Confirmado;   // CONFIRMED, still to be credited
  TFigureResult RecebidoMes;  // RECEIVED, credited this month
  std::vector<TMonthRange> Months;
  std::vector<TFigureResult> Recebido;  // per month
  std::vector<TFigureResult> Previsto;  // per month
  std::vector<TFigureResult> PorTipo;   // per OpenAmountTypes()
};

class TfrmPainel : public TScreenForm {
 public:
  explicit TfrmPainel(QWidget* owner = nullptr);

  // Asks the service for every figure again (one waiting dialog for all).
  void btnAtualizarClick();
  void btnExtratoClick();
  // The charge list behind the month's bar of `set` (0 received, 1 expected).
  void barClick(int set, int month);
  // The PENDING charges of a billing type.
  void sliceClick(TBillingType type);

  // What the window shows (tests and the walk read them).
  const TPainelData& Data() const { return FData; }
  TFigurePanel* figSaldo;
  TFigurePanel* figReceber;
  TFigurePanel* figVencido;
  TFigurePanel* figConfirmado;
  TFigurePanel* figRecebidoMes;
  QBarSet* setRecebido;
  QBarSet* setPrevisto;
  QPieSeries* serTipos;

 protected:
  void FormShow() override;

 private:
  void ShowData();
  void ShowMonths();
  void ShowTypes();
  void OpenCharges(const QString& title, const TPaymentStatisticsFilter& filter);
  QString FailureText(const std::exception_ptr& error);

  QLabel* lblAtualizado;
  QPushButton* btnAtualizar;
  QPushButton* btnExtrato;
  QChartView* chartMeses;
  QChartView* chartTipos;
  TPainelData FData;
};

}  // namespace QD
