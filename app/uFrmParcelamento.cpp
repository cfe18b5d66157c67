/*
 * Shows one instalment plan with its charges and runs the operations that act on the plan as a
 * whole. Setting an id only stores it and blanks the figures; showing the window reads plan,
 * charges and customer from the service into fields, and ShowPlan paints labels, grid and button
 * states from those fields alone. The click handlers return at once while no plan has been read.
 * Cancelling and refunding ask for confirmation, call the service and then read everything again,
 * so the screen shows the service's state and not a local estimate. Saving the booklet writes a
 * file and leaves the fields as they are.
 */
#include "uFrmParcelamento.h"

#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <stdexcept>

#include "CobrancasActions.h"
#include "CobrancasKit.h"
#include "DataGrid.h"
#include "GridRows.h"

namespace QD {

namespace {

// ShowPlan passes a replacement value under the name PaymentDate, so that spelling has to stay the
// same in both places.
const TColumnDef kPlanColumns[] = {
    {"InstallmentNumber", TColumnKind::Text, 4, 14, true},
    {"Id", TColumnKind::Text, 24, 24},
    {"DueDate", TColumnKind::Date, 0, 14},
    {"Value", TColumnKind::Money, 0, 14},
    {"Status", TColumnKind::Text, 24, 18},
    {"PaymentDate", TColumnKind::Date, 0, 14},
};

// Unpaid charges, late ones included. The cancel button's state and the number in its question
// both come from this test, so they agree.
bool Awaiting(const TPayment& p) {
  return p.Status == TStatusPayment::PENDING || p.Status == TStatusPayment::OVERDUE;
}
// Looks at the status only; the condition that the plan is a card plan is applied in ShowPlan.
// CONFIRMED counts as well as RECEIVED, so a charge can be refunded before its money is credited.
bool PaidByCard(const TPayment& p) {
  return p.Status == TStatusPayment::CONFIRMED || p.Status == TStatusPayment::RECEIVED;
}

// A caption and its value label in one row of the figures box.
QLabel* AddFigure(QWidget* parent, QGridLayout* grid, int row, int column, const QString& caption,
                  const char* name) {
  auto* title = new QLabel(caption, parent);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  auto* value = new QLabel(parent);
  value->setObjectName(QLatin1String(name));
  value->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Each figure takes two grid columns, so column 1 here lands in grid columns 2 and 3. That is
  // why the constructor stretches grid columns 1 and 3: they hold the values.
  grid->addWidget(title, row, column * 2);
  grid->addWidget(value, row, column * 2 + 1);
  return value;
}

}  // namespace

TfrmParcelamento::TfrmParcelamento(QWidget* owner)
    : TScreenForm(owner, QStringLiteral("Parcelamento")) {
  setObjectName(QStringLiteral("frmParcelamento"));
  resize(900, 500);
  auto* root = new QVBoxLayout(this);

  auto* figures = new TCaptionBox(this);
  figures->setTitle(QStringLiteral("Parcelamento"));
  SetInfoBackground(figures);
  auto* grid = new QGridLayout(figures);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  lblId = AddFigure(figures, grid, 0, 0, QStringLiteral("Id:"), "lblId");
  lblCliente = AddFigure(figures, grid, 0, 1, QStringLiteral("Cliente:"), "lblCliente");
  lblFormaPagamento =
      AddFigure(figures, grid, 1, 0, QStringLiteral("Forma de pagamento:"), "lblFormaPagamento");
  lblParcelas = AddFigure(figures, grid, 1, 1, QStringLiteral("Parcelas:"), "lblParcelas");
  lblValorTotal = AddFigure(figures, grid, 2, 0, QStringLiteral("Valor total:"), "lblValorTotal");
  lblValorLiquido =
      AddFigure(figures, grid, 2, 1, QStringLiteral("Valor líquido:"), "lblValorLiquido");
  lblDiaVencimento =
      AddFigure(figures, grid, 3, 0, QStringLiteral("Vencimento:"), "lblDiaVencimento");
  lblCriadoEm = AddFigure(figures, grid, 3, 1, QStringLiteral("Criado em:"), "lblCriadoEm");
  lblCartao = AddFigure(figures, grid, 4, 0, QStringLiteral("Cartão:"), "lblCartao");
  lblEstornado = AddFigure(figures, grid, 4, 1, QStringLiteral("Estornado:"), "lblEstornado");
  root->addWidget(figures);

  dbgParcelas = new TDataGrid(kPlanColumns, this);
  dbgParcelas->setObjectName(QStringLiteral("dbgParcelas"));
  root->addWidget(dbgParcelas, 1);

  auto* buttons = new QHBoxLayout;
  btnCancelarPendentes = new QPushButton(QStringLiteral("Cancelar parcelas pendentes"), this);
  btnCancelarPendentes->setObjectName(QStringLiteral("btnCancelarPendentes"));
  btnEstornar = new QPushButton(QStringLiteral("Estornar parcelamento"), this);
  btnEstornar->setObjectName(QStringLiteral("btnEstornar"));
  btnSalvarCarne = new QPushButton(QStringLiteral("Salvar carnê (PDF)…"), this);
  btnSalvarCarne->setObjectName(QStringLiteral("btnSalvarCarne"));
  buttons->addWidget(btnCancelarPendentes);
  buttons->addWidget(btnEstornar);
  buttons->addStretch(1);
  buttons->addWidget(btnSalvarCarne);
  root->addLayout(buttons);

  StatusBar = new TStatusBar(this);
  root->addWidget(StatusBar);

  Connect(btnCancelarPendentes, &QPushButton::clicked, this,
          [this] { btnCancelarPendentesClick(); });
  Connect(btnEstornar, &QPushButton::clicked, this, [this] { btnEstornarClick(); });
  Connect(btnSalvarCarne, &QPushButton::clicked, this, [this] { btnSalvarCarneClick(); });
  // Paints the state without a plan, with the three action buttons disabled. It must come last,
  // because ShowPlan writes to the labels, the grid, the buttons and the status bar.
  ShowPlan();
}

// Drops the previous plan and charges at once, so no handler can act on the old plan while the new
// id is on show.
void TfrmParcelamento::SetIdInstallment(const QString& id) {
  FId = id;
  FPlan.reset();
  FPayments.clear();
  ShowPlan();
}

void TfrmParcelamento::FormShow() {
  ApplyWindowTitle();
  if (!FId.isEmpty()) Reload();
}

void TfrmParcelamento::Reload() {
  const std::string id = ToStd(FId);
  TInstallment plan =
      Busy(QStringLiteral("lendo o parcelamento"), [&] { return Asaas.GetInstallment(id); });
  // A plan has at most 21 instalments: one page holds them all.
  std::vector<TPayment> payments = Busy(QStringLiteral("lendo as parcelas"), [&] {
    return Asaas.GetPageInstallmentPayments(id, "limit=100").Records;
  });
  // The instalment number is text, so the shorter one goes first and equal lengths compare by
  // content: "2" comes before "10", where plain text order would put "10" first.
  std::sort(payments.begin(), payments.end(), [](const TPayment& a, const TPayment& b) {
    return a.InstallmentNumber.size() != b.InstallmentNumber.size()
               ? a.InstallmentNumber.size() < b.InstallmentNumber.size()
               : a.InstallmentNumber < b.InstallmentNumber;
  });
  // The operator knows customers by name; the plan names only the id.
  FCustomerName.clear();
  // The name was emptied just above, so a plan without a customer id does not inherit the name
  // from an earlier reading.
  if (!plan.Customer.empty())
    FCustomerName = ToQ(Busy(QStringLiteral("lendo o cliente"),
                             [&] { return Asaas.GetCustomer(plan.Customer).Name; }));
  // The fields change only after the last service call. An exception on the way leaves the earlier
  // plan and charges in place as a matching pair.
  FPlan = std::move(plan);
  FPayments = std::move(payments);
  ShowPlan();
}

// Adds up the paid charges and subtracts the refunds whose PaymentId matches one of them. With two
// CONFIRMED charges of 100.00 and 30.00 already refunded on one, the result is 170.00. A charge
// that no longer has a paid status drops out together with its refunds.
double TfrmParcelamento::Refundable() const {
  double paid = 0, refunded = 0;
  for (const TPayment& p : FPayments)
    if (PaidByCard(p)) {
      paid += p.Value;
      // The empty vector stands in when no plan is loaded. Either way the conditional gives a
      // temporary, which the range-for keeps alive for the whole loop.
      for (const TInstallmentRefund& r : FPlan ? FPlan->Refunds : std::vector<TInstallmentRefund>{})
        if (r.PaymentId == p.Id) refunded += r.Value;
    }
  // Refunds above the paid sum, or a tiny negative remainder from floating-point arithmetic, count
  // as nothing left.
  return std::max(0.0, paid - refunded);
}

void TfrmParcelamento::ShowPlan() {
  TTableModel& table = dbgParcelas->Table();
  // Rows are appended further down, so without this a second call would list the charges twice.
  table.Clear();
  const bool loaded = FPlan.has_value();
  // A default plan stands in when none is loaded, so the code below needs no second path; what
  // must stay blank then is guarded by loaded.
  const TInstallment plan = loaded ? *FPlan : TInstallment{};
  // Until the plan is read, the requested id is shown in its place.
  lblId->setText(loaded ? ToQ(plan.Id) : FId);
  lblCliente->setText(FCustomerName.isEmpty() ? ToQ(plan.Customer)
                                              : FCustomerName + QStringLiteral(" (") +
                                                    ToQ(plan.Customer) + QStringLiteral(")"));
  lblFormaPagamento->setText(loaded ? EnumText(plan.BillingType) : QString());
  lblParcelas->setText(
      loaded
          ? QStringLiteral("%1 × %2").arg(plan.InstallmentCount).arg(MoneyText(plan.PaymentValue))
          : QString());
  lblValorTotal->setText(loaded ? MoneyText(plan.Value) : QString());
  lblValorLiquido->setText(loaded ? MoneyText(plan.NetValue) : QString());
  lblDiaVencimento->setText(loaded && plan.ExpirationDay > 0
                                ? QStringLiteral("todo dia %1").arg(plan.ExpirationDay)
                                : QString());
  lblCriadoEm->setText(loaded ? ShortDateText(plan.DateCreated) : QString());
  lblCartao->setText(plan.CreditCardNumber.empty()
                         ? QStringLiteral("—")
                         : ToQ(plan.CreditCardBrand) + QStringLiteral(" final ") +
                               ToQ(plan.CreditCardNumber));
  double refunded = 0;
  for (const TInstallmentRefund& r : plan.Refunds) refunded += r.Value;
  lblEstornado->setText(loaded ? MoneyText(refunded) : QString());

  // A charge with no payment date yet shows its confirmation date in the PaymentDate column.
  for (const TPayment& p : FPayments)
    AppendFieldRow(table, p,
                   {{"PaymentDate", p.PaymentDate != 0 ? p.PaymentDate : p.ConfirmedDate}});
  if (!FPayments.empty()) dbgParcelas->SetCurrentRow(0);
  StatusBar->SetRecordCount(static_cast<qsizetype>(FPayments.size()));

  const bool card = plan.BillingType == TBillingType::CREDIT_CARD;
  // A plan whose billing type is UNDEFINED can have its booklet saved too.
  const bool boleto =
      plan.BillingType == TBillingType::BOLETO || plan.BillingType == TBillingType::UNDEFINED;
  btnCancelarPendentes->setEnabled(loaded &&
                                   std::any_of(FPayments.begin(), FPayments.end(), Awaiting));
  btnEstornar->setEnabled(loaded && card && Refundable() > 0);
  btnSalvarCarne->setEnabled(loaded && boleto && !FPayments.empty());
}

void TfrmParcelamento::btnCancelarPendentesClick() {
  if (!FPlan) return;
  // Counted from the last reading. The closing message uses the size of the service's answer
  // instead, so the two numbers can differ if charges changed in between.
  const auto pending = std::count_if(FPayments.begin(), FPayments.end(), Awaiting);
  if (!Seam().Confirm(this, QStringLiteral("Tem certeza que deseja cancelar as %1 parcelas "
                                           "pendentes deste parcelamento? \r")
                                    .arg(pending) +
                                ToQ(FPlan->Id)))
    return;
  // Copied because Reload replaces the plan in FPlan, while the id is still needed for the message
  // afterwards.
  const std::string id = FPlan->Id;
  const auto removed = Busy(QStringLiteral("cancelando as parcelas"),
                            [&] { return Asaas.CancelInstallmentPendingPayments(id); });
  Reload();
  Seam().ShowMessage(this, QStringLiteral("Parcelas canceladas: %1").arg(removed.size()) +
                               QStringLiteral("\r\rId: ") + ToQ(id));
}

void TfrmParcelamento::btnEstornarClick() {
  if (!FPlan) return;
  // Taken once, before the dialog opens: the same figure is the proposed amount, the upper limit
  // and the measure of whether the refund is a full one.
  const double refundable = Refundable();
  TSmallForm form(this, QStringLiteral("Estornar parcelamento ") + ToQ(FPlan->Id));
  form.setObjectName(QStringLiteral("frmEstornoParcelamento"));
  auto* edtValor =
      form.AddRow(QStringLiteral("Valor a estornar"),
                  new QLineEdit(QLocale().toString(refundable, 'f', 2), &form), "edtValor");
  Seam().ShowModal(&form);
  if (!form.Accepted()) return;
  const double value = ReadMoney(edtValor->text(), QStringLiteral("Valor a estornar"));
  // Half a cent of tolerance absorbs floating-point error in the sum. With 170.00 refundable,
  // 170.00 passes even if the sum is a hair below it, while 170.01 exceeds 170.005 and is refused.
  if (value <= 0 || value > refundable + 0.005)
    throw std::invalid_argument(
        QStringLiteral("O valor a estornar deve ser maior que zero e no máximo %1.")
            .arg(MoneyText(refundable))
            .toStdString());
  if (!Seam().Confirm(
          this,
          QStringLiteral("Confirma o estorno de %1 deste parcelamento? \r").arg(MoneyText(value)) +
              ToQ(FPlan->Id)))
    return;
  const std::string id = FPlan->Id;
  // The whole of what is left goes without a value: no rounding can leave cents behind.
  const double sent = value >= refundable - 0.005 ? 0 : value;
  Busy(QStringLiteral("estornando o parcelamento"),
       [&] { return Asaas.RefundInstallment(id, sent); });
  Reload();
  ShowSuccess(this, QStringLiteral("Parcelamento estornado com sucesso!"), ToQ(id));
}

void TfrmParcelamento::btnSalvarCarneClick() {
  if (!FPlan) return;
  const QString path =
      Seam().ChooseSaveFile(this, QStringLiteral("Salvar carnê (PDF)"),
                            QStringLiteral("carne-") + ToQ(FPlan->Id) + QStringLiteral(".pdf"),
                            QStringLiteral("PDF (*.pdf)"));
  // The path is asked for first, so giving up here costs no request to the service.
  if (path.isEmpty()) return;
  const std::string id = FPlan->Id;
  // The whole PDF is in memory before the file is opened, so a failed request does not truncate a
  // file already at that path.
  const std::string pdf =
      Busy(QStringLiteral("gerando o carnê"), [&] { return Asaas.GetInstallmentPaymentBook(id); });
  QFile file(path);
  // The chain stops at the first failing step, and errorString then describes that step. A short
  // write counts as failure, and flush pushes out QFile's buffer so that an error such as a full
  // disk surfaces here and not after success was reported.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(pdf.data(), static_cast<qint64>(pdf.size())) != static_cast<qint64>(pdf.size()) ||
      !file.flush())
    throw std::runtime_error(QStringLiteral("Não foi possível gravar o carnê em %1: %2")
                                 .arg(path, file.errorString())
                                 .toStdString());
  file.close();
  Seam().ShowMessage(this, QStringLiteral("Carnê salvo em ") + path);
}

}  // namespace QD
