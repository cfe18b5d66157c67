/*
 * Builds the screen where the operator picks a customer, fills in card, holder and charge fields,
 * and sends a card charge to the service. The constructor lays out the widgets and connects their
 * signals, and Prefill sets fresh starting values. btnAdicionarClick gathers the fields into one
 * TPayment, has the client create the charge and copies the new id to the lookup tab, where
 * ShowLookup fills in the links of a charge handed to it. A choice made in FCustomer reaches the
 * holder fields of FCard through a callback, so the two forms do not know each other.
 */
#include "uFrmCobrancasCartao.h"

#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QVBoxLayout>

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Cobranças Cartão de Crédito - Asaas V3 - Varden Sistemas");

// Plain UTF-8 bytes with accented letters, so they have to go through QString::fromUtf8 before
// they are shown.
const char* const kExplanation =
    "Ao criar uma cobrança com a forma de pagamento cartão de crédito, é possível redirecionar o "
    "cliente para a URL da fatura (invoiceUrl) afim de que ele informe os dados do cartão através "
    "da interface do Asaas, ou os dados do cartão e do portador podem ser enviados na requisição "
    "de criação para que o pagamento já seja processado, como é o caso deste projeto de exemplo.";

constexpr int kMostInstallments = 12;

QComboBox* NewCombo(QWidget* parent, const char* name, const QStringList& items, bool editable) {
  auto* combo = new QComboBox(parent);
  combo->setObjectName(QLatin1String(name));
  combo->setEditable(editable);
  combo->addItems(items);
  return combo;
}

// Caption above a box, at (row, column) of grid.
void PlaceCaptioned(QWidget* parent, QGridLayout* grid, int row, int column, const QString& caption,
                    QWidget* box) {
  auto* label = new QLabel(caption, parent);
  label->setBuddy(box);
  // The cell layout has no parent until addLayout hands it to the grid, which then owns it. The
  // label belongs to parent from the start.
  auto* cell = new QVBoxLayout;
  cell->setSpacing(1);
  cell->addWidget(label);
  cell->addWidget(box);
  grid->addLayout(cell, row, column);
}

}  // namespace

// Takes the interfaces in the order Qt lists them and returns at the first match. Only IPv4
// addresses count, so a machine with nothing but IPv6 gets 127.0.0.1.
QString BuyerIpAddress() {
  for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
    const auto flags = nic.flags();
    // Up means enabled and running means operational; an enabled card with no cable can be the
    // first without the second, so both are required.
    if (!(flags & QNetworkInterface::IsUp) || !(flags & QNetworkInterface::IsRunning) ||
        (flags & QNetworkInterface::IsLoopBack))
      continue;
    for (const QNetworkAddressEntry& entry : nic.addressEntries()) {
      const QHostAddress ip = entry.ip();
      if (ip.protocol() == QAbstractSocket::IPv4Protocol && !ip.isLoopback()) return ip.toString();
    }
  }
  return QHostAddress(QHostAddress::LocalHost).toString();
}

TfrmCobrancasCartao::TfrmCobrancasCartao(QWidget* owner)
    : TChargeScreen(owner,
                    {kCaption, "frmCobrancasCartao", QSize(805, 654), TBillingType::CREDIT_CARD,
                     TStatusPayment::CONFIRMED, &TPayment::PixTransaction}) {
  Gerar->setContentsMargins(10, 6, 10, 8);
  Gerar->setSpacing(4);
  auto* grpExplicacao = ExplanationGroup(tabGerar, QStringLiteral("Cartão de Crédito"),
                                         QString::fromUtf8(kExplanation));
  grpExplicacao->setObjectName(QStringLiteral("grpExplicacao"));
  Gerar->addWidget(grpExplicacao);

  // The callback reads FCard when it runs, not when it is created, so the picker can be built
  // first although FCard is assigned just below. It must not run before that assignment.
  FCustomer = new TCustomerPicker(this, tabGerar, TFormArrangement::Rows,
                                  [this](const TCustomer& c) { FCard->ShowHolder(c); });
  Gerar->addWidget(FCustomer);
  FCard = new TCardForm(tabGerar, TFormArrangement::Rows);
  Gerar->addWidget(FCard);

  auto* charge = new QGridLayout;
  edtDescricao =
      AddLabelledEdit(tabGerar, charge, 0, 0, QStringLiteral("Descrição"), "edtDescricao",
                      QStringLiteral("Teste de geração de cobrança com cartão de crédito"));
  edtValor = AddLabelledEdit(tabGerar, charge, 0, 1, QStringLiteral("Valor"), "edtValor",
                             QStringLiteral("150,00"));
  datVencimento = NewDatePicker(tabGerar, "datVencimento");
  PlaceCaptioned(tabGerar, charge, 0, 2, QStringLiteral("Vencimento"), datVencimento);
  // The entries run from 0 to 12, so the index of each equals its number. btnAdicionarClick relies
  // on 0 standing at index 0.
  QStringList counts;
  for (int n = 0; n <= kMostInstallments; ++n) counts << QString::number(n);
  cmbParcelas = NewCombo(tabGerar, "cmbParcelas", counts, false);
  PlaceCaptioned(tabGerar, charge, 0, 3, QStringLiteral("Parcelar"), cmbParcelas);
  edtExternalReference = AddLabelledEdit(
      tabGerar, charge, 0, 4, QStringLiteral("Código identificador"), "edtExternalReference");
  // Spare width is shared 5:1:2 by description, value and reference; the date and instalment
  // columns have no stretch and keep their natural width.
  charge->setColumnStretch(0, 5);
  charge->setColumnStretch(1, 1);
  charge->setColumnStretch(4, 2);
  Gerar->addLayout(charge);

  btnAdicionar = new QPushButton(QStringLiteral("Gerar Cobrança"), tabGerar);
  btnAdicionar->setObjectName(QStringLiteral("btnAdicionar"));
  btnAdicionar->setMinimumHeight(32);
  Gerar->addWidget(btnAdicionar);
  auto* result = new QGridLayout;
  edtUrlFatura =
      AddLabelledEdit(tabGerar, result, 0, 0, QStringLiteral("Url da Fatura"), "edtUrlFatura");
  SetInfoBackground(edtUrlFatura);
  Gerar->addLayout(result);
  Gerar->addStretch(1);

  // The result fields below are placed in FLookup.Tab and FLookup.Results, so this call has to
  // come before them.
  AddListAndLookupTabs(false, "lblUnTransactionPix", QStringLiteral("Transação Pix:"));
  edtUrlFaturaResultUnico =
      AddLabelledEdit(FLookup.Tab, FLookup.Results, 0, 0, QStringLiteral("Url da Fatura"),
                      "edtUrlFaturaResultUnico");
  edtUrlTransactionReceipt = AddLabelledEdit(
      FLookup.Tab, FLookup.Results, 1, 0,
      QStringLiteral("Url do Recibo (Após confirmado pagamento)"), "edtUrlTransactionReceipt");
  for (QLineEdit* e : {edtUrlFaturaResultUnico, edtUrlTransactionReceipt}) SetInfoBackground(e);

  // Qt emits activated only when the user picks an entry, not when code changes the index, so
  // filling the list does not count as a choice.
  Connect(FCustomer->cmbCliente, &QComboBox::activated, this, [this] { cmbClienteSelect(); });
  Connect(FCustomer->btnAddCustomer, &QPushButton::clicked, this,
          [this] { btnAddCustomerClick(); });
  Connect(btnAdicionar, &QPushButton::clicked, this, [this] { btnAdicionarClick(); });
  WireChargeTabs();
}

// Overwrites the due date and the reference on each run, so anything typed there is lost.
// Description, amount and instalments are not touched here.
void TfrmCobrancasCartao::Prefill() {
  FCustomer->Load();
  FCard->ResetYears();
  datVencimento->setDateTime(QDateTime::currentDateTime());
  edtExternalReference->setText(NewExternalReference(QStringLiteral("CRD")));
}

void TfrmCobrancasCartao::cmbClienteSelect() { FCustomer->Select(); }

void TfrmCobrancasCartao::btnAddCustomerClick() { FCustomer->AddCustomer(); }

// All fields are read before the request starts, so an exception while reading one of them means
// that nothing was sent.
void TfrmCobrancasCartao::btnAdicionarClick() {
  TPayment payment;
  payment.Customer = ToStd(FCustomer->cmbCliente->currentText());
  payment.BillingType = TBillingType::CREDIT_CARD;
  payment.Description = ToStd(edtDescricao->text());
  // Index 0 is the entry "0" and -1 means no selection; both give a single charge with Value set.
  // Otherwise the typed amount is the total: 150,00 with "3" chosen sends InstallmentCount 3 and
  // TotalValue 150, and Value is not set here.
  if (cmbParcelas->currentIndex() <= 0) {
    payment.Value = ReadMoney(edtValor->text(), QStringLiteral("Valor"));
  } else {
    payment.InstallmentCount = ReadInteger(cmbParcelas->currentText(), QStringLiteral("Parcelar"));
    payment.TotalValue = ReadMoney(edtValor->text(), QStringLiteral("Valor"));
  }
  payment.DueDate = FromQDate(datVencimento->date());
  payment.ExternalReference = ToStd(edtExternalReference->text());

  payment.CreditCard = FCard->ReadCard(true);
  payment.CreditCardHolderInfo = FCard->ReadHolder();
  // The service refuses card charges that do not say where the buyer is.
  payment.RemoteIp = ToStd(BuyerIpAddress());

  // The client writes its answer into the same object: Id and InvoiceUrl are not set above, yet
  // are read below.
  Busy([&] { Asaas.CreatePayment(payment); });
  // Without an id there is no charge to report, so the link and the lookup id keep their earlier
  // contents.
  if (payment.Id.empty()) return;
  ShowSuccess(this, QStringLiteral("Cobrança gerada com sucesso!"), ToQ(payment.Id));
  edtUrlFatura->setText(ToQ(payment.InvoiceUrl));
  FLookup.edtId->setText(ToQ(payment.Id));
}

// The pending flag has no name because both links are shown in either state. An empty link clears
// its field, so none is left from the previous lookup.
void TfrmCobrancasCartao::ShowLookup(const TPayment& p, bool) {
  edtUrlFaturaResultUnico->setText(ToQ(p.InvoiceUrl));
  edtUrlTransactionReceipt->setText(ToQ(p.TransactionReceiptUrl));
}

}  // namespace QD
