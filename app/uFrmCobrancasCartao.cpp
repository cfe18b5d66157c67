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
#include <QTabWidget>
#include <QVBoxLayout>

#include "CardFields.h"
#include "CobrancasActions.h"
#include "uFrmClientesCreate.h"

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Cobranças Cartão de Crédito - Asaas V3 - Varden Sistemas");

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
  auto* cell = new QVBoxLayout;
  cell->setSpacing(1);
  cell->addWidget(label);
  cell->addWidget(box);
  grid->addLayout(cell, row, column);
}

}  // namespace

QString BuyerIpAddress() {
  for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
    const auto flags = nic.flags();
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

TfrmCobrancasCartao::TfrmCobrancasCartao(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmCobrancasCartao"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(805, 654);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(4, 4, 4, 4);
  pgcMaster = new QTabWidget(this);
  pgcMaster->setObjectName(QStringLiteral("pgcMaster"));
  root->addWidget(pgcMaster);

  // Gerar
  tabGerar = new QWidget(pgcMaster);
  tabGerar->setObjectName(QStringLiteral("tabGerar"));
  auto* gerar = new QVBoxLayout(tabGerar);
  gerar->setContentsMargins(10, 6, 10, 8);
  gerar->setSpacing(4);
  auto* grpExplicacao = ExplanationGroup(tabGerar, QStringLiteral("Cartão de Crédito"),
                                         QString::fromUtf8(kExplanation));
  grpExplicacao->setObjectName(QStringLiteral("grpExplicacao"));
  gerar->addWidget(grpExplicacao);

  auto* grpCliente = new QGroupBox(QStringLiteral("Dados do Cliente"), tabGerar);
  grpCliente->setObjectName(QStringLiteral("grpCliente"));
  auto* cliente = new QGridLayout(grpCliente);
  cliente->setContentsMargins(8, 2, 8, 6);
  cmbCliente = NewCombo(grpCliente, "cmbCliente", {}, true);
  cmbCliente->setMinimumWidth(200);
  // A typed identifier is used as it stands, not added to the list.
  cmbCliente->setInsertPolicy(QComboBox::NoInsert);
  PlaceCaptioned(grpCliente, cliente, 0, 0, QStringLiteral("Cliente"), cmbCliente);
  // A long customer name wraps instead of widening the screen.
  lblCliente = new TWrapLabel(QStringLiteral("Nome do Cliente"), grpCliente);
  lblCliente->setObjectName(QStringLiteral("lblCliente"));
  QFont bold = lblCliente->font();
  bold.setBold(true);
  lblCliente->setFont(bold);
  cliente->addWidget(lblCliente, 0, 1, Qt::AlignBottom);
  btnAddCustomer = new QPushButton(QStringLiteral("Adicionar Novo Cliente"), grpCliente);
  btnAddCustomer->setObjectName(QStringLiteral("btnAddCustomer"));
  cliente->addWidget(btnAddCustomer, 0, 2, Qt::AlignBottom);
  cliente->setColumnStretch(1, 1);
  gerar->addWidget(grpCliente);

  auto* grpCartao = new QGroupBox(QStringLiteral("Cartão de Crédito"), tabGerar);
  grpCartao->setObjectName(QStringLiteral("grpCartao"));
  auto* cartao = new QGridLayout(grpCartao);
  cartao->setContentsMargins(8, 2, 8, 6);
  edtNumeroCartao =
      AddLabelledEdit(grpCartao, cartao, 0, 0, QStringLiteral("Número do cartão de crétido"),
                      "edtNumeroCartao", QStringLiteral("4444 4444 4444 4444"));
  edtNumeroCartao->setToolTip(QStringLiteral("0000 0000 0000 0000"));
  edtTitularCartao =
      AddLabelledEdit(grpCartao, cartao, 0, 1,
                      QStringLiteral("Nome do titular do cartão (IGUAL IMPRESSO NO CARTÃO)"),
                      "edtTitularCartao", QStringLiteral("FULANO DA SILVA"));
  QStringList months;
  for (int m = 1; m <= 12; ++m) months << QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0'));
  cmbMes = NewCombo(grpCartao, "cmbMes", months, true);
  cmbMes->setCurrentIndex(8);  // "09"
  PlaceCaptioned(grpCartao, cartao, 0, 2, QStringLiteral("Validade (Mês)"), cmbMes);
  cmbAno = NewCombo(grpCartao, "cmbAno", ExpiryYearItems(), true);
  PlaceCaptioned(grpCartao, cartao, 0, 3, QStringLiteral("Validade (Ano)"), cmbAno);
  // No sample CVV: the service refuses "0", and the operator must type one.
  edtCVV = AddLabelledEdit(grpCartao, cartao, 0, 4, QStringLiteral("CVV"), "edtCVV");
  edtCVV->setMaximumWidth(70);
  cartao->setColumnStretch(0, 3);
  cartao->setColumnStretch(1, 4);
  gerar->addWidget(grpCartao);

  auto* grpTitular =
      new QGroupBox(QStringLiteral("Informações do Titular do Cartão de Crédito"), tabGerar);
  grpTitular->setObjectName(QStringLiteral("grpTitular"));
  auto* titular = new QGridLayout(grpTitular);
  titular->setContentsMargins(8, 2, 8, 6);
  edtInfoNomeTitular = AddLabelledEdit(
      grpTitular, titular, 0, 0, QStringLiteral("Nome completo do titular do cartão de crédito"),
      "edtInfoNomeTitular", {}, 2);
  edtInfoCPF = AddLabelledEdit(grpTitular, titular, 0, 2, QStringLiteral("CPF"), "edtInfoCPF");
  edtInfoEmail =
      AddLabelledEdit(grpTitular, titular, 1, 0, QStringLiteral("E-mail"), "edtInfoEmail");
  edtInfoCEP = AddLabelledEdit(grpTitular, titular, 1, 1, QStringLiteral("CEP"), "edtInfoCEP",
                               QStringLiteral("89012-500"));
  edtInfoNumero = AddLabelledEdit(grpTitular, titular, 1, 2, QStringLiteral("Número"),
                                  "edtInfoNumero", QStringLiteral("S/N"));
  edtInfoTelefone = AddLabelledEdit(grpTitular, titular, 1, 3, QStringLiteral("Telefone"),
                                    "edtInfoTelefone", QStringLiteral("(47) 3333-4444"));
  titular->setColumnStretch(0, 3);
  titular->setColumnStretch(1, 2);
  titular->setColumnStretch(2, 2);
  titular->setColumnStretch(3, 2);
  gerar->addWidget(grpTitular);

  auto* charge = new QGridLayout;
  edtDescricao =
      AddLabelledEdit(tabGerar, charge, 0, 0, QStringLiteral("Descrição"), "edtDescricao",
                      QStringLiteral("Teste de geração de cobrança com cartão de crédito"));
  edtValor = AddLabelledEdit(tabGerar, charge, 0, 1, QStringLiteral("Valor"), "edtValor",
                             QStringLiteral("150,00"));
  datVencimento = NewDatePicker(tabGerar, "datVencimento");
  PlaceCaptioned(tabGerar, charge, 0, 2, QStringLiteral("Vencimento"), datVencimento);
  QStringList counts;
  for (int n = 0; n <= kMostInstallments; ++n) counts << QString::number(n);
  cmbParcelas = NewCombo(tabGerar, "cmbParcelas", counts, false);
  PlaceCaptioned(tabGerar, charge, 0, 3, QStringLiteral("Parcelar"), cmbParcelas);
  edtExternalReference = AddLabelledEdit(
      tabGerar, charge, 0, 4, QStringLiteral("Código identificador"), "edtExternalReference");
  charge->setColumnStretch(0, 5);
  charge->setColumnStretch(1, 1);
  charge->setColumnStretch(4, 2);
  gerar->addLayout(charge);

  btnAdicionar = new QPushButton(QStringLiteral("Gerar Cobrança"), tabGerar);
  btnAdicionar->setObjectName(QStringLiteral("btnAdicionar"));
  btnAdicionar->setMinimumHeight(32);
  gerar->addWidget(btnAdicionar);
  auto* result = new QGridLayout;
  edtUrlFatura =
      AddLabelledEdit(tabGerar, result, 0, 0, QStringLiteral("Url da Fatura"), "edtUrlFatura");
  SetInfoBackground(edtUrlFatura);
  gerar->addLayout(result);
  gerar->addStretch(1);
  pgcMaster->addTab(tabGerar, QStringLiteral("Gerar"));

  // Consulta em Lista
  FList = BuildChargeListTab(pgcMaster, false);

  // Consulta Individual
  FLookup =
      BuildChargeLookupTab(pgcMaster, "lblUnTransactionPix", QStringLiteral("Transação Pix:"));
  edtUrlFaturaResultUnico =
      AddLabelledEdit(FLookup.Tab, FLookup.Results, 0, 0, QStringLiteral("Url da Fatura"),
                      "edtUrlFaturaResultUnico");
  edtUrlTransactionReceipt = AddLabelledEdit(
      FLookup.Tab, FLookup.Results, 1, 0,
      QStringLiteral("Url do Recibo (Após confirmado pagamento)"), "edtUrlTransactionReceipt");
  for (QLineEdit* e : {edtUrlFaturaResultUnico, edtUrlTransactionReceipt}) SetInfoBackground(e);

  // The holder's name as printed on the card: typed letters become capitals.
  QObject::connect(edtTitularCartao, &QLineEdit::textEdited, this, [this](const QString& text) {
    const QString upper = text.toUpper();
    if (upper == text) return;
    const int cursor = edtTitularCartao->cursorPosition();
    edtTitularCartao->setText(upper);
    edtTitularCartao->setCursorPosition(cursor);
  });
  Connect(cmbCliente, &QComboBox::activated, this, [this] { cmbClienteSelect(); });
  Connect(btnAddCustomer, &QPushButton::clicked, this, [this] { btnAddCustomerClick(); });
  Connect(btnAdicionar, &QPushButton::clicked, this, [this] { btnAdicionarClick(); });
  new TChargeActions(this, FList, FLookup);  // owned by the screen
  Connect(FList.btnPesquisar, &QPushButton::clicked, this, [this] { btnPesquisarClick(); });
  Connect(FLookup.btnPesquisaCobranca, &QPushButton::clicked, this,
          [this] { btnPesquisaCobrancaClick(); });
}

void TfrmCobrancasCartao::FormShow() {
  FList.dbgMaster->Table().Clear();
  ApplyWindowTitle();
  LoadCustomers();
  // The list is the one of the day the window opens, e.g. after midnight on
  // 31 December.
  cmbAno->clear();
  cmbAno->addItems(ExpiryYearItems());
  SelectNextYear(cmbAno);
  datVencimento->setDateTime(QDateTime::currentDateTime());
  edtExternalReference->setText(NewExternalReference(QStringLiteral("CRD")));
  pgcMaster->setCurrentWidget(tabGerar);
}

void TfrmCobrancasCartao::LoadCustomers(const QString& selectId) {
  cmbCliente->clear();
  const std::vector<TCustomer> customers = Busy([&] { return Asaas.GetListCustomers(""); });
  for (const TCustomer& c : customers) cmbCliente->addItem(ToQ(c.Id));
  SelectEntryOrLast(cmbCliente, selectId);
  cmbClienteSelect();
}

void TfrmCobrancasCartao::cmbClienteSelect() {
  const std::string id = ToStd(cmbCliente->currentText());
  // Without a customer there is nobody to ask about: the holder stays empty.
  TCustomer c;
  if (!id.empty()) c = Busy([&] { return Asaas.GetCustomer(id); });
  lblCliente->setText(ToQ(c.Name));
  edtInfoNomeTitular->setText(ToQ(c.Name));
  edtInfoCPF->setText(ToQ(c.CpfCnpj));
  edtInfoEmail->setText(ToQ(c.Email));
  edtInfoCEP->setText(ToQ(c.PostalCode));
  edtInfoNumero->setText(ToQ(c.AddressNumber));
  edtInfoTelefone->setText(ToQ(c.Phone));
}

void TfrmCobrancasCartao::btnAddCustomerClick() {
  // Made for this one question and gone with it.
  const std::unique_ptr<TfrmClientesCreate> form(NewScreenFrom<TfrmClientesCreate>(this));
  Seam().ShowModal(form.get());
  // The service lists the newest first: the one just added is selected by
  // its identifier, not by its place.
  LoadCustomers(form->CreatedId());
}

void TfrmCobrancasCartao::btnAdicionarClick() {
  TPayment payment;
  payment.Customer = ToStd(cmbCliente->currentText());
  payment.BillingType = TBillingType::CREDIT_CARD;
  payment.Description = ToStd(edtDescricao->text());
  if (cmbParcelas->currentIndex() <= 0) {
    payment.Value = ReadMoney(edtValor->text(), QStringLiteral("Valor"));
  } else {
    payment.InstallmentCount = ReadInteger(cmbParcelas->currentText(), QStringLiteral("Parcelar"));
    payment.TotalValue = ReadMoney(edtValor->text(), QStringLiteral("Valor"));
  }
  payment.DueDate = FromQDate(datVencimento->date());
  payment.ExternalReference = ToStd(edtExternalReference->text());

  TCreditCard& card = payment.CreditCard;
  card.Number = ToStd(edtNumeroCartao->text());
  card.HolderName = ToStd(edtTitularCartao->text());
  card.ExpiryMonth = ReadInteger(cmbMes->currentText(), QStringLiteral("Validade (Mês)"));
  card.ExpiryYear = ReadInteger(cmbAno->currentText(), QStringLiteral("Validade (Ano)"));
  card.Ccv = ReadCardCode(edtCVV->text());

  TCreditCardHolderInfo& holder = payment.CreditCardHolderInfo;
  holder.Name = ToStd(edtInfoNomeTitular->text());
  holder.CpfCnpj = ToStd(edtInfoCPF->text());
  holder.Email = ToStd(edtInfoEmail->text());
  holder.PostalCode = ToStd(edtInfoCEP->text());
  holder.AddressNumber = ToStd(edtInfoNumero->text());
  holder.Phone = ToStd(edtInfoTelefone->text());
  // The service refuses card charges that do not say where the buyer is.
  payment.RemoteIp = ToStd(BuyerIpAddress());

  Busy([&] { Asaas.CreatePayment(payment); });
  if (payment.Id.empty()) return;
  ShowSuccess(this, QStringLiteral("Cobrança gerada com sucesso!"), ToQ(payment.Id));
  edtUrlFatura->setText(ToQ(payment.InvoiceUrl));
  FLookup.edtId->setText(ToQ(payment.Id));
}

void TfrmCobrancasCartao::btnPesquisarClick() {
  SearchCharges(Asaas, FList, TBillingType::CREDIT_CARD);
}

void TfrmCobrancasCartao::btnPesquisaCobrancaClick() {
  const std::string id = ToStd(FLookup.edtId->text());
  const TPayment p = Busy([&] { return Asaas.GetPayment(id); });
  ShowChargeDetails(FLookup, p, p.PixTransaction);
  ShowChargeStatus(FLookup.lblUnStatus, p.Status, TStatusPayment::CONFIRMED);
  edtUrlFaturaResultUnico->setText(ToQ(p.InvoiceUrl));
  edtUrlTransactionReceipt->setText(ToQ(p.TransactionReceiptUrl));
}

}  // namespace QD
