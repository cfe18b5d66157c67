/*
 * Shows the financial panel: five figures, a bar chart of received against expected amounts by
 * month, and a pie of what is still to receive by billing type. btnAtualizarClick has FetchPainel
 * gather everything into one TPainelData, stores it in FData, and ShowData then paints the figures
 * and both charts from it. Each figure carries its own error, so one failed query marks its place
 * and leaves the rest. Clicks go the other way: a figure, bar or slice is turned back into the
 * kind of filter its amount was asked with, and OpenCharges lists the charges behind it.
 */
#include "uFrmPainel.h"

#include <QCursor>
#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtCharts/QBarCategoryAxis>
#include <QtCharts/QBarSeries>
#include <QtCharts/QBarSet>
#include <QtCharts/QCategoryAxis>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QPieSeries>
#include <QtCharts/QPieSlice>
#include <algorithm>
#include <cmath>

#include "PagingBar.h"
#include "uFrmCobrancasFiltro.h"
#include "uFrmExtrato.h"

namespace QD {

namespace {

const QColor kReceivedColour(46, 139, 87);
const QColor kExpectedColour(70, 130, 180);
const QColor kPendingColour(0, 0, 255);
const QColor kOverdueColour(200, 0, 0);
const QColor kBalanceColour(33, 33, 33);
// Indexed by the type's place in OpenAmountTypes, wrapping round if there are more types than
// colours.
const QColor kSliceColours[] = {QColor(255, 165, 0), QColor(50, 188, 173), QColor(106, 90, 205)};

// The two library calls every figure rests on; a failure stays with its
// figure so that the others still show.
TFigureResult Statistics(TQDAsaas& asaas, const TPaymentStatisticsFilter& filter) {
  TFigureResult result;
  try {
    const TPaymentStatistics s = asaas.GetPaymentStatistics(filter);
    result.Quantity = s.Quantity;
    result.Value = s.Value;
  } catch (...) {
    // The exception is stored rather than passed on, and its text is made later by FailureText,
    // when the window draws the figure.
    result.Error = std::current_exception();
  }
  return result;
}

// Only Value is filled, as a balance has no number of charges; ShowData gives this figure a fixed
// hint where the others show a count.
TFigureResult Balance(TQDAsaas& asaas) {
  TFigureResult result;
  try {
    result.Value = asaas.GetBalance();
  } catch (...) {
    result.Error = std::current_exception();
  }
  return result;
}

// Everything the window shows, asked in one run on the request worker.
TPainelData FetchPainel(TQDAsaas& asaas, const QDate& today, TRequestProgress& progress) {
  TPainelData data;
  data.Months = LastMonths(today);
  // Has to equal the number of step() calls below, or the progress ends short of or beyond its
  // total. With 12 months and 3 types it is 5 + 2 * 12 + 3 = 32. A query added here needs its step
  // and its place in this sum.
  const long long total = 5 + 2 * static_cast<long long>(data.Months.size()) +
                          static_cast<long long>(OpenAmountTypes().size());
  long long done = 0;
  auto step = [&] { progress.Report(++done, total); };
  data.Saldo = Balance(asaas);
  step();
  data.Receber = Statistics(asaas, StatusFilter(TStatusPayment::PENDING));
  step();
  data.Vencido = Statistics(asaas, StatusFilter(TStatusPayment::OVERDUE));
  step();
  data.Confirmado = Statistics(asaas, StatusFilter(TStatusPayment::CONFIRMED));
  step();
  // The last entry is taken as the current month, so LastMonths must give at least one. The loop
  // below asks the same filter again for the last bar, which keeps the panel and the bar separate
  // results, each with its own error.
  data.RecebidoMes = Statistics(asaas, ReceivedInMonthFilter(data.Months.back()));
  step();
  // One result is pushed to each list for every month, even when a query fails, so Recebido[i] and
  // Previsto[i] belong to Months[i]. ShowMonths and barClick depend on that match.
  for (const TMonthRange& month : data.Months) {
    data.Recebido.push_back(Statistics(asaas, ReceivedInMonthFilter(month)));
    step();
    data.Previsto.push_back(Statistics(asaas, DueInMonthFilter(month)));
    step();
  }
  // PorTipo follows the order of OpenAmountTypes; ShowTypes pairs the two by index.
  for (TBillingType type : OpenAmountTypes()) {
    data.PorTipo.push_back(Statistics(asaas, PendingByTypeFilter(type)));
    step();
  }
  return data;
}

QString ChargeCount(long long quantity) {
  return quantity == 1 ? QStringLiteral("1 cobrança")
                       : QStringLiteral("%1 cobranças").arg(QLocale().toString(quantity));
}

// A round step for about four grid lines up to `top`.
double AxisStep(double top) {
  // With nothing to show the logarithm below would have no finite value, so a fixed step gives the
  // empty chart a scale from 0 to 100.
  if (top <= 0) return 100;
  const double rough = top / 4;
  const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
  // Takes the first round multiple that is not below a quarter of `top`. For 9000 the quarter is
  // 2250 and the magnitude 1000; 1000 and 2000 are too small, so the step is 2500 and ShowMonths
  // draws lines from 0 to 10000.
  for (double factor : {1.0, 2.0, 2.5, 5.0, 10.0})
    if (factor * magnitude >= rough) return factor * magnitude;
  // The factor 10 already exceeds any quarter in exact arithmetic, so this is reached only through
  // floating-point rounding.
  return 10 * magnitude;
}

QChartView* NewChartView(QChart* chart, const char* name, QWidget* parent) {
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setBackgroundRoundness(0);
  chart->legend()->setAlignment(Qt::AlignBottom);
  QFont title = chart->titleFont();
  title.setBold(true);
  title.setPointSize(10);
  chart->setTitleFont(title);
  auto* view = new QChartView(chart, parent);
  view->setObjectName(QLatin1String(name));
  view->setRenderHint(QPainter::Antialiasing);
  view->setMinimumHeight(280);
  return view;
}

}  // namespace

TfrmPainel::TfrmPainel(QWidget* owner) : TScreenForm(owner, QStringLiteral("Painel")) {
  setObjectName(QStringLiteral("frmPainel"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(1180, 700);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(12, 10, 12, 12);
  root->setSpacing(10);

  auto* top = new QHBoxLayout;
  auto* lblTitulo = new QLabel(QStringLiteral("Painel financeiro"), this);
  QFont heading = lblTitulo->font();
  heading.setPointSize(14);
  heading.setBold(true);
  lblTitulo->setFont(heading);
  lblAtualizado = new QLabel(this);
  lblAtualizado->setObjectName(QStringLiteral("lblAtualizado"));
  btnExtrato = new QPushButton(QStringLiteral("Extrato"), this);
  btnExtrato->setObjectName(QStringLiteral("btnExtrato"));
  btnExtrato->setMinimumSize(110, 32);
  btnAtualizar = new QPushButton(QStringLiteral("Atualizar"), this);
  btnAtualizar->setObjectName(QStringLiteral("btnAtualizar"));
  btnAtualizar->setMinimumSize(110, 32);
  top->addWidget(lblTitulo);
  top->addSpacing(12);
  top->addWidget(lblAtualizado, 1, Qt::AlignBottom);
  top->addWidget(btnExtrato);
  top->addWidget(btnAtualizar);
  root->addLayout(top);

  auto* figures = new QHBoxLayout;
  figures->setSpacing(10);
  figSaldo = new TFigurePanel(QStringLiteral("Saldo disponível"), QStringLiteral("figSaldo"),
                              kBalanceColour, this);
  figReceber = new TFigurePanel(QStringLiteral("A receber"), QStringLiteral("figReceber"),
                                kPendingColour, this);
  figVencido = new TFigurePanel(QStringLiteral("Vencido"), QStringLiteral("figVencido"),
                                kOverdueColour, this);
  figConfirmado = new TFigurePanel(QStringLiteral("Confirmado a creditar"),
                                   QStringLiteral("figConfirmado"), kExpectedColour, this);
  figRecebidoMes = new TFigurePanel(QStringLiteral("Recebido no mês"),
                                    QStringLiteral("figRecebidoMes"), kReceivedColour, this);
  for (TFigurePanel* figure : {figSaldo, figReceber, figVencido, figConfirmado, figRecebidoMes})
    figures->addWidget(figure, 1);
  root->addLayout(figures);

  // The handlers set through OnClick are plain callbacks, so each one wraps its work in Guard
  // itself, as do the chart connections further down.
  figSaldo->OnClick = [this] { Guard(this, [this] { btnExtratoClick(); }); };
  figReceber->OnClick = [this] {
    Guard(this, [this] {
      OpenCharges(QStringLiteral("A receber"), StatusFilter(TStatusPayment::PENDING));
    });
  };
  figVencido->OnClick = [this] {
    Guard(this, [this] {
      OpenCharges(QStringLiteral("Vencido"), StatusFilter(TStatusPayment::OVERDUE));
    });
  };
  figConfirmado->OnClick = [this] {
    Guard(this, [this] {
      OpenCharges(QStringLiteral("Confirmado a creditar"), StatusFilter(TStatusPayment::CONFIRMED));
    });
  };
  figRecebidoMes->OnClick = [this] {
    Guard(this, [this] {
      // Opens the same list as a click on the last bar of the received set. Before the first load
      // there are no months, and the click does nothing.
      if (!FData.Months.empty()) barClick(0, static_cast<int>(FData.Months.size()) - 1);
    });
  };

  // Received against expected, month by month.
  auto* months = new QChart;
  setRecebido = new QBarSet(QStringLiteral("Recebido"));
  setRecebido->setColor(kReceivedColour);
  setPrevisto = new QBarSet(QStringLiteral("Previsto (vencimentos)"));
  setPrevisto->setColor(kExpectedColour);
  auto* bars = new QBarSeries;
  bars->append(setRecebido);
  bars->append(setPrevisto);
  months->addSeries(bars);
  auto* monthAxis = new QBarCategoryAxis;
  months->addAxis(monthAxis, Qt::AlignBottom);
  bars->attachAxis(monthAxis);
  // A category axis lets the grid lines carry money texts. It starts empty here, and ShowMonths
  // gives it its lines for each set of data; placing labels on the value puts each beside its line
  // instead of between two.
  auto* valueAxis = new QCategoryAxis;
  valueAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  months->addAxis(valueAxis, Qt::AlignLeft);
  bars->attachAxis(valueAxis);
  chartMeses = NewChartView(months, "chartMeses", this);
  int setIndex = 0;
  // The order of this list fixes the numbers barClick receives: 0 for received, 1 for expected.
  // setIndex is captured by value, so each connection keeps its own number while the variable
  // moves on.
  for (QBarSet* set : {setRecebido, setPrevisto}) {
    QObject::connect(set, &QBarSet::clicked, this, [this, setIndex](int month) {
      Guard(this, [&] { barClick(setIndex, month); });
    });
    QObject::connect(set, &QBarSet::hovered, this, [this, set](bool over, int month) {
      // `over` is false when the mouse leaves the bar, which hides the tip. The index is checked
      // against FData because the month's label is read from there.
      if (!over || month < 0 || month >= static_cast<int>(FData.Months.size())) {
        QToolTip::hideText();
        return;
      }
      QToolTip::showText(QCursor::pos(), QStringLiteral("%1 — %2: %3")
                                             .arg(MonthLabel(FData.Months[month].First),
                                                  set->label(), MoneyText(set->at(month))));
    });
    ++setIndex;
  }

  // Still to receive, by billing type.
  auto* types = new QChart;
  serTipos = new QPieSeries;
  serTipos->setPieSize(0.62);
  types->addSeries(serTipos);
  types->legend()->setVisible(false);
  chartTipos = NewChartView(types, "chartTipos", this);

  auto* charts = new QHBoxLayout;
  charts->setSpacing(10);
  charts->addWidget(chartMeses, 3);
  charts->addWidget(chartTipos, 2);
  root->addLayout(charts, 1);

  Connect(btnAtualizar, &QPushButton::clicked, this, [this] { btnAtualizarClick(); });
  Connect(btnExtrato, &QPushButton::clicked, this, [this] { btnExtratoClick(); });
}

void TfrmPainel::FormShow() {
  ApplyWindowTitle();
  btnAtualizarClick();
}

void TfrmPainel::btnAtualizarClick() {
  // Read once, so every month range in the run is counted from the same day even if midnight
  // passes meanwhile.
  const QDate today = QDate::currentDate();
  TPainelData data;
  // The worker fills the local `data` by reference, so RunRequest must not return before the
  // lambda has ended. If it throws, FData, the charts and the time shown all stay as they were.
  RunRequest(BusyOptions(QStringLiteral("consultando o painel")),
             [&](TRequestProgress& progress) { data = FetchPainel(Asaas, today, progress); });
  FData = std::move(data);
  ShowData();
  lblAtualizado->setText(QStringLiteral("Atualizado às ") +
                         QLocale().toString(QTime::currentTime(), QStringLiteral("HH:mm:ss")));
}

QString TfrmPainel::FailureText(const std::exception_ptr& error) {
  return DisplayText(ErrorDisplayText(this, error));
}

void TfrmPainel::ShowData() {
  // A failed figure shows its error text in place of the amount, and the detail with its count is
  // left out, since that count was never obtained.
  auto show = [this](TFigurePanel* figure, const TFigureResult& r, const QString& detail) {
    if (r.Error)
      figure->ShowFailure(FailureText(r.Error));
    else
      figure->ShowAmount(MoneyText(r.Value), detail);
  };
  show(figSaldo, FData.Saldo, QStringLiteral("Clique para ver o extrato"));
  show(figReceber, FData.Receber,
       ChargeCount(FData.Receber.Quantity) + QStringLiteral(" pendentes"));
  show(figVencido, FData.Vencido,
       ChargeCount(FData.Vencido.Quantity) + QStringLiteral(" vencidas"));
  show(figConfirmado, FData.Confirmado,
       ChargeCount(FData.Confirmado.Quantity) + QStringLiteral(" confirmadas"));
  // The label is empty when there is no month, as back() must not be called on an empty list.
  const QString month = FData.Months.empty() ? QString() : MonthLabel(FData.Months.back().First);
  show(figRecebidoMes, FData.RecebidoMes,
       ChargeCount(FData.RecebidoMes.Quantity) + QStringLiteral(" creditadas em ") + month);
  ShowMonths();
  ShowTypes();
}

void TfrmPainel::ShowMonths() {
  QChart* chart = chartMeses->chart();
  // Both sets are emptied first because the values are appended below; without this a refresh
  // would add its months after the old ones.
  setRecebido->remove(0, setRecebido->count());
  setPrevisto->remove(0, setPrevisto->count());
  QStringList labels;
  double top = 0;
  QString failure;
  for (size_t i = 0; i < FData.Months.size(); ++i) {
    labels << MonthLabel(FData.Months[i].First);
    const TFigureResult& received = FData.Recebido[i];
    const TFigureResult& expected = FData.Previsto[i];
    // Only the first failure found goes into the title, so one lost connection does not repeat its
    // message for every month.
    if (received.Error && failure.isEmpty()) failure = FailureText(received.Error);
    if (expected.Error && failure.isEmpty()) failure = FailureText(expected.Error);
    // A failed month still gets a bar of 0. Leaving it out would shift the later bars under the
    // wrong labels and make barClick open the wrong month.
    setRecebido->append(received.Error ? 0.0 : received.Value);
    setPrevisto->append(expected.Error ? 0.0 : expected.Value);
    top = std::max({top, received.Value, expected.Value});
  }
  const auto axes = chart->axes(Qt::Horizontal);
  if (auto* monthAxis = axes.isEmpty() ? nullptr : qobject_cast<QBarCategoryAxis*>(axes.first())) {
    monthAxis->clear();
    monthAxis->append(labels);
  }
  const auto valueAxes = chart->axes(Qt::Vertical);
  if (auto* valueAxis =
          valueAxes.isEmpty() ? nullptr : qobject_cast<QCategoryAxis*>(valueAxes.first())) {
    // The old lines go before the new ones are added, because a category axis takes neither a
    // label it already has nor a value below its last one. The loop runs over a returned list of
    // labels, so removing from the axis does not disturb it.
    for (const QString& label : valueAxis->categoriesLabels()) valueAxis->remove(label);
    const double step = AxisStep(top);
    // At least one interval is kept, so the range is never empty: with top at 0 the step is 100
    // and the axis runs from 0 to 100.
    const int lines = std::max(1, static_cast<int>(std::ceil(top / step)));
    valueAxis->setStartValue(0);
    // Counts to `lines` inclusive, so there is one label more than intervals, the first at zero.
    for (int i = 0; i <= lines; ++i) valueAxis->append(MoneyText(step * i), step * i);
    valueAxis->setRange(0, step * lines);
  }
  chart->setTitle(failure.isEmpty()
                      ? QStringLiteral("Recebido x previsto nos últimos 12 meses")
                      : QStringLiteral("Recebido x previsto: %1 %2").arg(kMissingFigure, failure));
}

void TfrmPainel::ShowTypes() {
  QChart* chart = chartTipos->chart();
  // Clearing deletes the old slices, and their click and hover connections go with them, so a
  // refresh does not pile up handlers.
  serTipos->clear();
  QString failure;
  double total = 0;
  const auto& types = OpenAmountTypes();
  // The second bound covers the time before the first load, when PorTipo is still empty.
  for (size_t i = 0; i < types.size() && i < FData.PorTipo.size(); ++i) {
    const TFigureResult& r = FData.PorTipo[i];
    if (r.Error) {
      if (failure.isEmpty()) failure = FailureText(r.Error);
      continue;
    }
    // A type with nothing pending gets no slice, as it would have no width but would still draw
    // its label.
    if (r.Value <= 0) continue;
    total += r.Value;
    auto* slice = serTipos->append(
        QStringLiteral("%1\n%2 (%3)")
            .arg(BillingTypeName(types[i]), MoneyText(r.Value), ChargeCount(r.Quantity)),
        r.Value);
    // Coloured by the type's index rather than by the slices drawn so far, so a type keeps its
    // colour when another one is skipped.
    slice->setColor(kSliceColours[i % std::size(kSliceColours)]);
    slice->setLabelVisible(true);
    const TBillingType type = types[i];
    QObject::connect(slice, &QPieSlice::clicked, this,
                     [this, type] { Guard(this, [&] { sliceClick(type); }); });
    QObject::connect(slice, &QPieSlice::hovered, slice,
                     [slice](bool over) { slice->setExploded(over); });
  }
  // A failure is reported ahead of the total, so the title never says there is nothing to receive
  // while one of the types could not be read.
  if (!failure.isEmpty())
    chart->setTitle(
        QStringLiteral("A receber por forma de pagamento: %1 %2").arg(kMissingFigure, failure));
  else if (total <= 0)
    chart->setTitle(QStringLiteral("Nada a receber"));
  else
    chart->setTitle(QStringLiteral("A receber por forma de pagamento"));
}

// Takes the filter in the form the statistics use and leaves it to ListFilter to make the list's
// version, so a figure and the list it opens start from the same conditions.
void TfrmPainel::OpenCharges(const QString& title, const TPaymentStatisticsFilter& filter) {
  auto* screen = NewScreenFrom<TfrmCobrancasFiltro>(this);
  screen->SetFilter(title, ListFilter(filter));
  OpenScreen(screen);
}

void TfrmPainel::barClick(int set, int month) {
  // An index outside the loaded months is ignored, which also covers a call made while FData is
  // still empty.
  if (month < 0 || month >= static_cast<int>(FData.Months.size())) return;
  const TMonthRange& range = FData.Months[static_cast<size_t>(month)];
  const QString label = MonthLabel(range.First);
  // Set 0 lists by the month of receipt and any other by the due date, matching the two queries
  // FetchPainel makes for each month.
  if (set == 0)
    OpenCharges(QStringLiteral("Recebido em ") + label, ReceivedInMonthFilter(range));
  else
    OpenCharges(QStringLiteral("Vencimentos de ") + label, DueInMonthFilter(range));
}

void TfrmPainel::sliceClick(TBillingType type) {
  OpenCharges(QStringLiteral("A receber - ") + BillingTypeName(type), PendingByTypeFilter(type));
}

void TfrmPainel::btnExtratoClick() { OpenScreen(NewScreenFrom<TfrmExtrato>(this)); }

}  // namespace QD
