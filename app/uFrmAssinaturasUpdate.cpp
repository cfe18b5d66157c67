/*
 * Changes an existing subscription through a form that keeps the fetched record in FSubscription.
 * SetIdSubscription has to run before the form is shown, because FormShow copies the record into
 * the controls. Confirming writes the controls back into the same record and sends it whole, so
 * whatever the form doesn't show goes back as it was fetched. Closing the window drops the record.
 */
#include "uFrmAssinaturasUpdate.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "uFrmAssinaturasCreate.h"

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Assinaturas - Asaas V3 - Varden Sistemas");

const char* const kExplanation =
    "Na atualização, o parâmetro nextDueDate define o vencimento da próxima cobrança a ser "
    "gerada; ele não altera o vencimento de uma cobrança que já foi gerada.\n\n"
    "A alteração do valor ou da forma de pagamento vale somente para as cobranças futuras.\n\n"
    "Para levar a nova forma de pagamento ou o novo valor às cobranças já existentes, o "
    "parâmetro updatePendingPayments deve ser enviado como true (marque a opção abaixo).";

QLabel* NamedLabel(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

QVBoxLayout* Cell(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  // Has no parent until the caller's addLayout takes ownership of it.
  auto* cell = new QVBoxLayout;
  cell->setSpacing(2);
  cell->addWidget(label);
  cell->addWidget(control);
  return cell;
}

}  // namespace

// Writes up to 15 significant digits without trailing zeros or group separators, using the decimal
// sign of `locale`. With a Brazilian locale 150.0 becomes "150" and 1234.5 becomes "1234,5", not
// "1.234,5". Fifteen digits also hide binary rounding: 0.1 + 0.2 is written as "0,3".
QString GeneralNumberText(double value, const QLocale& locale) {
  // A copy, because the number options are set on the locale object itself and the caller's is
  // const.
  QLocale writer = locale;
  writer.setNumberOptions(QLocale::OmitGroupSeparator);
  return writer.toString(value, 'g', 15);
}

TfrmAssinaturasUpdate::TfrmAssinaturasUpdate(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmAssinaturasUpdate"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(826, 463);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(8, 8, 8, 0);
  root->setSpacing(6);

  auto* grpInfo = new QGroupBox(QStringLiteral("Atualizar Assinaturas"), this);
  grpInfo->setObjectName(QStringLiteral("grpInfo"));
  grpInfo->setFixedHeight(142);
  auto* info = new QVBoxLayout(grpInfo);
  QLabel* lbl2 = NamedLabel("lbl2", kExplanation, grpInfo);
  lbl2->setWordWrap(true);
  lbl2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info->addWidget(lbl2);
  root->addWidget(grpInfo);

  auto* grpAssinaturas = new QGroupBox(QStringLiteral("Assinatura"), this);
  grpAssinaturas->setObjectName(QStringLiteral("grpAssinaturas"));
  grpAssinaturas->setFixedHeight(87);
  auto* terms = new QHBoxLayout(grpAssinaturas);
  edtDescricaoAssinatura = new QLineEdit(grpAssinaturas);
  edtDescricaoAssinatura->setObjectName(QStringLiteral("edtDescricaoAssinatura"));
  edtValor = new QLineEdit(grpAssinaturas);
  edtValor->setObjectName(QStringLiteral("edtValor"));
  datProximoVencimento = new QDateEdit(grpAssinaturas);
  datProximoVencimento->setObjectName(QStringLiteral("datProximoVencimento"));
  datProximoVencimento->setCalendarPopup(true);
  edtExternalReference = new QLineEdit(grpAssinaturas);
  edtExternalReference->setObjectName(QStringLiteral("edtExternalReference"));
  terms->addLayout(
      Cell(NamedLabel("lbl4", "Descrição da assinatura", grpAssinaturas), edtDescricaoAssinatura),
      4);
  terms->addLayout(Cell(NamedLabel("lbl5", "Valor", grpAssinaturas), edtValor), 2);
  terms->addLayout(
      Cell(NamedLabel("lbl6", "Próximo vencimento", grpAssinaturas), datProximoVencimento), 2);
  terms->addLayout(
      Cell(NamedLabel("lbl7", "Código identificador", grpAssinaturas), edtExternalReference), 2);
  root->addWidget(grpAssinaturas);

  auto* grpAssinatura = new QGroupBox(QStringLiteral("Formas de Pagamento"), this);
  grpAssinatura->setObjectName(QStringLiteral("grpAssinatura"));
  grpAssinatura->setFixedHeight(131);
  auto* payment = new QVBoxLayout(grpAssinatura);
  cmbFormaPagamento = new QComboBox(grpAssinatura);
  cmbFormaPagamento->setObjectName(QStringLiteral("cmbFormaPagamento"));
  // No entry is preselected on purpose of a default here; FormShow picks the entries that match
  // the fetched subscription, which requires both lists to be filled by then.
  SubscriptionChoices::FillBillingTypes(cmbFormaPagamento);
  cmbIntervalo = new QComboBox(grpAssinatura);
  cmbIntervalo->setObjectName(QStringLiteral("cmbIntervalo"));
  SubscriptionChoices::FillCycles(cmbIntervalo);
  auto* choices = new QHBoxLayout;
  choices->addLayout(
      Cell(NamedLabel("lbl11", "Forma de pagamento", grpAssinatura), cmbFormaPagamento), 1);
  choices->addLayout(
      Cell(NamedLabel("Label3", "Escolha um intervalo", grpAssinatura), cmbIntervalo), 1);
  payment->addLayout(choices);
  payment->addStretch(1);
  root->addWidget(grpAssinatura);

  // Starts unticked and isn't set from the fetched subscription, so existing charges are included
  // only when the operator asks for it.
  chkUpdatependingPayments =
      new QCheckBox(QStringLiteral("Atualizar faturas já criadas (ainda não pagas)"), this);
  chkUpdatependingPayments->setObjectName(QStringLiteral("chkUpdatependingPayments"));
  root->addWidget(chkUpdatependingPayments);
  root->addStretch(1);

  btnAssinar = new QPushButton(QStringLiteral("Atualizar Assinatura"), this);
  btnAssinar->setObjectName(QStringLiteral("btnAssinar"));
  btnAssinar->setFixedHeight(30);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(2, 10, 2, 10);
  bottom->addWidget(btnAssinar);
  root->addLayout(bottom);

  setTabOrder(edtDescricaoAssinatura, edtValor);
  setTabOrder(edtValor, datProximoVencimento);
  setTabOrder(datProximoVencimento, edtExternalReference);
  setTabOrder(edtExternalReference, cmbFormaPagamento);
  setTabOrder(cmbFormaPagamento, cmbIntervalo);
  setTabOrder(cmbIntervalo, chkUpdatependingPayments);
  setTabOrder(chkUpdatependingPayments, btnAssinar);

  Connect(btnAssinar, &QPushButton::clicked, this, [this] { btnAssinarClick(); });
}

// The old record is dropped before the request. If the fetch throws, the form holds no
// subscription, and a later confirmation is refused instead of changing the one loaded before.
void TfrmAssinaturasUpdate::SetIdSubscription(const QString& id) {
  FSubscription.reset();
  FSubscription = Busy([&] { return Asaas.GetSubscription(ToStd(id)); });
}

void TfrmAssinaturasUpdate::FormShow() {
  ApplyWindowTitle();
  // Without a record only the window title is applied and the controls stay as they are.
  if (!FSubscription) return;
  const TSubscription& s = *FSubscription;
  edtDescricaoAssinatura->setText(ToQ(s.Description));
  edtValor->setText(GeneralNumberText(s.Value));
  // The control edits a date alone, so any time of day in the fetched value is left out.
  datProximoVencimento->setDate(ToQDateTime(s.NextDueDate).date());
  edtExternalReference->setText(ToQ(s.ExternalReference));
  // A value no entry stands for leaves its list without a choice.
  cmbFormaPagamento->setCurrentIndex(SubscriptionChoices::IndexOf(s.BillingType));
  cmbIntervalo->setCurrentIndex(SubscriptionChoices::IndexOf(s.Cycle));
}

// Needs a loaded record and throws without one, before any control is read.
void TfrmAssinaturasUpdate::btnAssinarClick() {
  if (!FSubscription) throw std::logic_error("Nenhuma assinatura carregada neste formulário.");
  // Read everything first, so a value that is not a number changes nothing.
  const double value = ReadMoney(edtValor->text(), QStringLiteral("Valor"));
  // A reference, so the assignments below change the held record itself. If the request then
  // fails, the record keeps the edited values; the next click writes the controls over it again.
  TSubscription& s = *FSubscription;
  s.Description = ToStd(edtDescricaoAssinatura->text());
  s.Value = value;
  s.NextDueDate = FromQDate(datProximoVencimento->date());
  s.ExternalReference = ToStd(edtExternalReference->text());
  // A list left without a choice keeps the fetched value, so a subscription
  // is never sent back as something it was not.
  if (const auto billingType =
          SubscriptionChoices::BillingTypeAt(cmbFormaPagamento->currentIndex()))
    s.BillingType = *billingType;
  // For a BIMONTHLY subscription IndexOf gave -1 in FormShow, CycleAt(-1) gives nullopt here, and
  // Cycle remains BIMONTHLY unless the operator picks an entry.
  if (const auto cycle = SubscriptionChoices::CycleAt(cmbIntervalo->currentIndex()))
    s.Cycle = *cycle;
  // Assigned on every confirmation, true or false, so a tick removed since the last click takes
  // effect.
  s.UpdatePendingPayments = chkUpdatependingPayments->isChecked();

  Busy([&] { Asaas.UpdateSubscription(s); });
  // Reached only if the update didn't throw.
  ShowSuccess(this, QStringLiteral("Assinatura atualizada com sucesso!"), ToQ(s.Id));
}

// The base class decides first whether the window may close. If it refuses, the window stays open
// and still needs its record. Once the record is gone, confirming throws until SetIdSubscription
// loads another.
void TfrmAssinaturasUpdate::closeEvent(QCloseEvent* event) {
  TScreenForm::closeEvent(event);
  if (event->isAccepted()) FSubscription.reset();
}

}  // namespace QD
