/*
 * Creates one subscription from a form, and holds the lists of payment forms and intervals that
 * the update form uses too. Each list is a table pairing a text with an enumeration value, and a
 * combo box index is a position in that table, translated in both directions. The form takes the
 * customer from a picker, which passes the chosen customer on to the card form to show as the
 * holder. On confirmation everything is read into a single TSubscription and sent in one request.
 */
#include "uFrmAssinaturasCreate.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <iterator>
#include <stdexcept>

namespace QD {

// ------------------------------------------------------------- choices --

namespace SubscriptionChoices {

namespace {

// Text is UTF-8 and goes through QString::fromUtf8 before it is shown; Value is what the entry
// means to the rest of the program.
struct TBillingChoice {
  const char* Text;
  TBillingType Value;
};

// By meaning, not by position: "Trimestral" is quarterly, never bimonthly.
struct TCycleChoice {
  const char* Text;
  TCicle Value;
};

// The position in the table is the combo box index, so 0 is BOLETO and 1 is CREDIT_CARD. The
// constructor below preselects by number, so a reordering here has to be carried over there.
const TBillingChoice kBillingTypes[] = {
    {"Boleto Bancário", TBillingType::BOLETO},
    {"Cartão de Crédito", TBillingType::CREDIT_CARD},
    {"Pix", TBillingType::PIX},
    {"Perguntar ao Cliente", TBillingType::UNDEFINED},
};

// Entries are looked up by index or value, not by text, so the trailing space in "Quinzenal " has
// no effect on the lookups. BIMONTHLY has no entry, and Find returns -1 for it.
const TCycleChoice kCycles[] = {
    {"Semanal", TCicle::WEEKLY},         {"Quinzenal ", TCicle::BIWEEKLY},
    {"Mensal", TCicle::MONTHLY},         {"Trimestral", TCicle::QUARTERLY},
    {"Semestral", TCicle::SEMIANNUALLY}, {"Anual", TCicle::YEARLY},
};

// N is deduced from the array, so a new table row shows up in the combo box without a count to
// maintain. Clearing first keeps a second call from doubling the entries.
template <class Choice, size_t N>
void Fill(QComboBox* combo, const Choice (&choices)[N]) {
  combo->clear();
  for (const Choice& c : choices) combo->addItem(QString::fromUtf8(c.Text));
}

// Turns a combo box index into its value. The negative test comes before the cast because -1, Qt's
// index for no selection, would become a huge size_t. With the four payment forms, 2 gives PIX,
// while -1 and 4 give nullopt. The decltype names the member's declared type, so the optional
// holds a plain enumeration value even though the table is const.
template <class Choice, size_t N>
auto At(int index, const Choice (&choices)[N]) -> std::optional<decltype(choices[0].Value)> {
  if (index < 0 || static_cast<size_t>(index) >= N) return std::nullopt;
  return choices[index].Value;
}

// The reverse of At: QUARTERLY gives 3 in kCycles. Known() is tested before Value() is read, so a
// value outside the enumeration ends as -1, just like one without an entry. Passing -1 to
// setCurrentIndex clears the selection.
template <class Choice, size_t N, class E>
int Find(const TEnumValue<E>& value, const Choice (&choices)[N]) {
  if (!value.Known()) return -1;
  for (size_t i = 0; i < N; ++i)
    if (choices[i].Value == value.Value()) return static_cast<int>(i);
  return -1;
}

}  // namespace

// These functions fix the table for each template, which keeps the tables and templates private to
// this file while both forms share their results.
void FillBillingTypes(QComboBox* combo) { Fill(combo, kBillingTypes); }
void FillCycles(QComboBox* combo) { Fill(combo, kCycles); }
std::optional<TBillingType> BillingTypeAt(int index) { return At(index, kBillingTypes); }
std::optional<TCicle> CycleAt(int index) { return At(index, kCycles); }
int IndexOf(const TEnumValue<TBillingType>& value) { return Find(value, kBillingTypes); }
int IndexOf(const TEnumValue<TCicle>& value) { return Find(value, kCycles); }

}  // namespace SubscriptionChoices

// ---------------------------------------------------------------- form --

namespace {

const QString kCaption = QStringLiteral("Assinaturas - Asaas V3 - Varden Sistemas");

const char* const kExplanation =
    "A assinatura serve para cobranças que se repetem periodicamente, como a mensalidade de um "
    "sistema ou o aluguel de um imóvel. Além da mensal, há outras periodicidades: semanal, "
    "quinzenal, trimestral, semestral e anual.\n\n"
    "A assinatura é diferente de uma cobrança parcelada: no parcelamento, todas as parcelas são "
    "geradas de uma só vez; na assinatura, o Asaas gera uma cobrança a cada período e a envia "
    "ao cliente.\n\n"
    "No cartão de crédito, a cobrança parcelada compromete o valor total de uma vez, enquanto a "
    "assinatura cobra o cartão uma vez a cada período, até que a assinatura seja removida ou o "
    "cartão deixe de ser válido (vencido, cancelado etc.).";

QLabel* NamedLabel(const char* name, const char* text, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text), parent);
  label->setObjectName(QLatin1String(name));
  return label;
}

QLineEdit* NamedEdit(const char* name, const char* text, QWidget* parent) {
  auto* edit = new QLineEdit(QString::fromUtf8(text), parent);
  edit->setObjectName(QLatin1String(name));
  return edit;
}

// A label above its control.
QVBoxLayout* Cell(QLabel* label, QWidget* control) {
  label->setBuddy(control);
  // The layout starts without a parent; the caller has to pass it to addLayout, which takes
  // ownership. The label and control already belong to the parent they were created with.
  auto* cell = new QVBoxLayout;
  cell->setSpacing(2);
  cell->addWidget(label);
  cell->addWidget(control);
  return cell;
}

QGroupBox* Group(const char* name, const char* title, QWidget* parent) {
  auto* group = new QGroupBox(QString::fromUtf8(title), parent);
  group->setObjectName(QLatin1String(name));
  return group;
}

}  // namespace

TfrmAssinaturasCreate::TfrmAssinaturasCreate(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmAssinaturasCreate"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(874, 705);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  auto* scroll = new QScrollArea(this);
  scroll->setObjectName(QStringLiteral("ScrollBox"));
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the content follow the width and height of the scroll area; otherwise it would keep its
  // own size when the window is resized.
  scroll->setWidgetResizable(true);
  auto* box = new QWidget(scroll);
  auto* content = new QVBoxLayout(box);
  // Sized so the four parts fit the window without scrolling.
  content->setContentsMargins(4, 4, 4, 4);
  content->setSpacing(2);
  scroll->setWidget(box);
  root->addWidget(scroll, 1);

  // 1. What a subscription is.
  QGroupBox* grpInfo = Group("grpInfo", "Assinaturas", box);
  grpInfo->setFixedHeight(165);
  auto* info = new QVBoxLayout(grpInfo);
  QLabel* lbl2 = NamedLabel("lbl2", kExplanation, grpInfo);
  lbl2->setWordWrap(true);
  lbl2->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  info->addWidget(lbl2);
  content->addWidget(grpInfo);

  // 2. The subscription itself.
  QGroupBox* grpAssinaturas = Group("grpAssinaturas", "Assinatura", box);
  grpAssinaturas->setFixedHeight(87);
  auto* terms = new QHBoxLayout(grpAssinaturas);
  edtDescricaoAssinatura =
      NamedEdit("edtDescricaoAssinatura", "Mensalidade referente ao sistema XYZ", grpAssinaturas);
  edtValor = NamedEdit("edtValor", "150,00", grpAssinaturas);
  datPrimeiroVencimento = new QDateEdit(grpAssinaturas);
  datPrimeiroVencimento->setObjectName(QStringLiteral("datPrimeiroVencimento"));
  datPrimeiroVencimento->setCalendarPopup(true);
  edtExternalReference = NamedEdit("edtExternalReference", "", grpAssinaturas);
  terms->addLayout(
      Cell(NamedLabel("lbl4", "Descrição da assinatura", grpAssinaturas), edtDescricaoAssinatura),
      4);
  terms->addLayout(Cell(NamedLabel("lbl5", "Valor", grpAssinaturas), edtValor), 2);
  terms->addLayout(
      Cell(NamedLabel("lbl6", "Primeiro vencimento", grpAssinaturas), datPrimeiroVencimento), 2);
  terms->addLayout(
      Cell(NamedLabel("lbl7", "Código identificador", grpAssinaturas), edtExternalReference), 2);
  content->addWidget(grpAssinaturas);

  // 3. Customer, payment form and interval.
  auto* pnlTop = new QWidget(box);
  pnlTop->setObjectName(QStringLiteral("pnlTop"));
  pnlTop->setFixedHeight(139);
  auto* topRow = new QHBoxLayout(pnlTop);
  topRow->setContentsMargins(0, 0, 0, 0);
  // FCard doesn't exist yet at this point. The lambda captures `this` and reads FCard when it
  // runs, so it must not be called before the card form is created further down. The customer list
  // is loaded in FormShow, after the constructor has finished.
  FCustomer = new TCustomerPicker(this, pnlTop, TFormArrangement::Columns,
                                  [this](const TCustomer& c) { FCard->ShowHolder(c); });
  topRow->addWidget(FCustomer, 1);

  QGroupBox* grpAssinatura = Group("grpAssinatura", "Formas de Pagamento", pnlTop);
  grpAssinatura->setFixedWidth(336);
  auto* payment = new QVBoxLayout(grpAssinatura);
  cmbFormaPagamento = new QComboBox(grpAssinatura);
  cmbFormaPagamento->setObjectName(QStringLiteral("cmbFormaPagamento"));
  SubscriptionChoices::FillBillingTypes(cmbFormaPagamento);
  // Index 1 is "Cartão de Crédito" in kBillingTypes.
  cmbFormaPagamento->setCurrentIndex(1);
  cmbIntervalo = new QComboBox(grpAssinatura);
  cmbIntervalo->setObjectName(QStringLiteral("cmbIntervalo"));
  SubscriptionChoices::FillCycles(cmbIntervalo);
  // Index 2 is "Mensal" in kCycles.
  cmbIntervalo->setCurrentIndex(2);
  payment->addLayout(
      Cell(NamedLabel("lbl11", "Forma de pagamento", grpAssinatura), cmbFormaPagamento));
  payment->addLayout(
      Cell(NamedLabel("Label3", "Escolha um intervalo", grpAssinatura), cmbIntervalo));
  payment->addStretch(1);
  topRow->addWidget(grpAssinatura);
  content->addWidget(pnlTop);

  // 4. The card and its holder.
  FCard = new TCardForm(box, TFormArrangement::Columns);
  FCard->ResetYears();
  content->addWidget(FCard);
  content->addStretch(1);

  btnAssinar = new QPushButton(QStringLiteral("Assinar"), this);
  btnAssinar->setObjectName(QStringLiteral("btnAssinar"));
  btnAssinar->setFixedHeight(30);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(10, 10, 10, 10);
  bottom->addWidget(btnAssinar);
  root->addLayout(bottom);

  // edtValor is missing from this array and is linked separately below, between the first two
  // entries.
  QWidget* order[] = {edtDescricaoAssinatura,
                      datPrimeiroVencimento,
                      edtExternalReference,
                      FCustomer->cmbCliente,
                      FCustomer->btnAddCustomer,
                      cmbFormaPagamento,
                      cmbIntervalo,
                      FCard->edtNumeroCartao,
                      FCard->edtTitularCartao,
                      FCard->cmbMes,
                      FCard->cmbAno,
                      FCard->edtCVV,
                      FCard->edtInfoNomeTitular,
                      FCard->edtInfoCPF,
                      FCard->edtInfoEmail,
                      FCard->edtInfoCEP,
                      FCard->edtInfoNumero,
                      FCard->edtInfoTelefone,
                      btnAssinar};
  setTabOrder(edtDescricaoAssinatura, edtValor);
  setTabOrder(edtValor, order[1]);
  // Starts at 2 because the two calls above already cover description, value and due date. The
  // first pass links order[1], the due date, to order[2], the external reference; the last one
  // ends at btnAssinar.
  for (size_t i = 2; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);

  // QComboBox emits activated for a choice made by the user, not for a change made in code, so
  // filling the list doesn't select a customer through this connection.
  Connect(FCustomer->cmbCliente, &QComboBox::activated, this, [this] { cmbClienteSelect(); });
  Connect(FCustomer->btnAddCustomer, &QPushButton::clicked, this,
          [this] { btnAddCustomerClick(); });
  Connect(btnAssinar, &QPushButton::clicked, this, [this] { btnAssinarClick(); });
}

// Showing the form loads the customers, sets the first due date to today and puts a new external
// reference in the box, replacing what those two fields held.
void TfrmAssinaturasCreate::FormShow() {
  ApplyWindowTitle();
  FCustomer->Load();
  datPrimeiroVencimento->setDateTime(QDateTime::currentDateTime());
  edtExternalReference->setText(NewExternalReference(QStringLiteral("ASS")));
}

void TfrmAssinaturasCreate::cmbClienteSelect() { FCustomer->Select(); }

void TfrmAssinaturasCreate::btnAddCustomerClick() { FCustomer->AddCustomer(); }

// All the fields are read before the request starts, so an exception while reading means that
// nothing has been sent.
void TfrmAssinaturasCreate::btnAssinarClick() {
  const std::optional<TBillingType> billingType =
      SubscriptionChoices::BillingTypeAt(cmbFormaPagamento->currentIndex());
  const std::optional<TCicle> cycle = SubscriptionChoices::CycleAt(cmbIntervalo->currentIndex());
  // An index of -1 in either combo box ends here, before the optionals are dereferenced below.
  if (!billingType || !cycle) throw std::logic_error("no payment form or interval is chosen");

  TSubscription subscription;
  subscription.Description = ToStd(edtDescricaoAssinatura->text());
  subscription.Value = ReadMoney(edtValor->text(), QStringLiteral("Valor"));
  subscription.NextDueDate = FromQDate(datPrimeiroVencimento->date());
  subscription.ExternalReference = ToStd(edtExternalReference->text());
  // The customer is taken from the text the combo box shows, not from its index.
  subscription.Customer = ToStd(FCustomer->cmbCliente->currentText());
  subscription.BillingType = *billingType;
  subscription.Cycle = *cycle;
  // Filled for every payment form; the client sends them only for a card,
  // and only then is the CVV checked.
  subscription.CreditCard = FCard->ReadCard(*billingType == TBillingType::CREDIT_CARD);
  subscription.CreditCardHolderInfo = FCard->ReadHolder();

  Busy([&] { Asaas.CreateSubscription(subscription); });
  // Nothing above assigns Id, so the message depends on the one CreateSubscription leaves in the
  // object. With an empty Id no success message appears.
  if (!subscription.Id.empty())
    ShowSuccess(this, QStringLiteral("Assinatura efetuada com sucesso!"), ToQ(subscription.Id));
}

}  // namespace QD
