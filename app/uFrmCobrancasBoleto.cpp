/*
 * Creates boleto charges and lists, looks up and deletes them. The shared behaviour sits in
 * TChargeScreen, which gets this screen's caption, size, billing type and status from the
 * constructor; this class adds the contents of the Gerar tab and the lookup result boxes.
 * btnAdicionarClick creates a charge, fetches its bar code in a second request and copies its id
 * to the lookup tab. ShowLookup fills the lookup boxes from a payment handed to it, and
 * dbgMasterCellClick deletes a charge and searches again.
 */
#include "uFrmCobrancasBoleto.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Cobranças Boleto - Asaas V3 - Varden Sistemas");

const char* const kExplanation =
    "O recebimento via Boleto é um meio comum em que todos tem acesso, eficaz e seguro para que "
    "sua empresa receba as cobranças de seus clientes. Ao gerar uma cobrança com as formas de "
    "pagamento \"Boleto\" o pagamento via Boleto é habilitado. \n\nUma das maiores vantagens "
    "dessa forma de pagamento é a simplicidade desta operação, já que ela é largamente "
    "conhecida e já utilizada.";

const QString kDeleteQuestion = QStringLiteral("Tem certeza que deseja remover esta cobrança? \r");

}  // namespace

TfrmCobrancasBoleto::TfrmCobrancasBoleto(QWidget* owner)
    : TChargeScreen(owner, {kCaption, "frmCobrancasBoleto", QSize(863, 605), TBillingType::BOLETO,
                            TStatusPayment::RECEIVED, &TPayment::NossoNumero}) {
  Gerar->setContentsMargins(10, 8, 10, 10);
  auto* grpBoleto =
      ExplanationGroup(tabGerar, QStringLiteral("Boleto"), QString::fromUtf8(kExplanation));
  grpBoleto->setObjectName(QStringLiteral("grpBoleto"));
  Gerar->addWidget(grpBoleto);
  FForm = AddCpfChargeForm(tabGerar, Gerar, QStringLiteral("31724506196"),
                           QStringLiteral("fulano.silva@exemplo.com.br"),
                           QStringLiteral("Teste de geração de Boleto"));

  btnAdicionar = new QPushButton(QStringLiteral("Gerar Boleto"), tabGerar);
  btnAdicionar->setObjectName(QStringLiteral("btnAdicionar"));
  btnAdicionar->setMinimumHeight(34);
  Gerar->addSpacing(4);
  Gerar->addWidget(btnAdicionar);
  Gerar->addSpacing(8);

  auto* results = new QGridLayout;
  edtCodigodeBarras = AddLabelledEdit(tabGerar, results, 0, 0, QStringLiteral("Código de Barras"),
                                      "edtCodigodeBarras", {}, 2);
  edtUrlFatura =
      AddLabelledEdit(tabGerar, results, 1, 0, QStringLiteral("Url da Fatura"), "edtUrlFatura");
  edtUrlBoleto = AddLabelledEdit(tabGerar, results, 1, 1, QStringLiteral("Url do Boleto (Preview)"),
                                 "edtUrlBoleto");
  for (QLineEdit* e : {edtCodigodeBarras, edtUrlFatura, edtUrlBoleto}) SetInfoBackground(e);
  Gerar->addLayout(results);
  Gerar->addStretch(1);

  // Comes before the code below because that code puts boxes into FLookup.Tab and FLookup.Results
  // and connects FList.dbgMaster.
  AddListAndLookupTabs(true, "lblUnNossoNumero", QStringLiteral("Nosso Número:"));
  QWidget* tab = FLookup.Tab;
  edtCodigodeBarrasUnico =
      AddLabelledEdit(tab, FLookup.Results, 0, 0, QStringLiteral("Código de Barras"),
                      "edtCodigodeBarrasUnico", {}, 2);
  edtUrlFaturaResultUnico = AddLabelledEdit(
      tab, FLookup.Results, 1, 0, QStringLiteral("Url da Fatura"), "edtUrlFaturaResultUnico");
  edtUrlBoletoPreview = AddLabelledEdit(
      tab, FLookup.Results, 1, 1, QStringLiteral("Url do Boleto (Preview)"), "edtUrlBoletoPreview");
  edtUrlTransactionReceipt = AddLabelledEdit(
      tab, FLookup.Results, 2, 0, QStringLiteral("Url do Recibo (Após confirmado pagamento)"),
      "edtUrlTransactionReceipt", {}, 2);
  for (QLineEdit* e : {edtCodigodeBarrasUnico, edtUrlFaturaResultUnico, edtUrlBoletoPreview,
                       edtUrlTransactionReceipt})
    SetInfoBackground(e);

  Connect(btnAdicionar, &QPushButton::clicked, this, [this] { btnAdicionarClick(); });
  WireChargeTabs();
  QObject::connect(FList.dbgMaster, &TDataGrid::CellClicked, this,
                   [this](int row, const QString& field) {
                     Guard(this, [&] { dbgMasterCellClick(row, field); });
                   });
}

void TfrmCobrancasBoleto::Prefill() { PrefillChargeForm(FForm, QStringLiteral("BOL")); }

void TfrmCobrancasBoleto::btnAdicionarClick() {
  const TPayment payment = CreateCpfCharge(Asaas, FForm, TBillingType::BOLETO);
  // An empty Id means there is no charge to report, so the result boxes keep their text and no bar
  // code is requested.
  if (payment.Id.empty()) return;
  ShowSuccess(this, QStringLiteral("Cobrança gerada com sucesso!"), ToQ(payment.Id));
  // The bar code is not taken from the payment record but from a request of its own. Success is
  // announced first: if this request throws, the operator already knows the charge exists, and the
  // boxes below are not written.
  const std::string barCode = Busy([&] { return Asaas.GetBoletoBarCode(payment.Id); });
  edtCodigodeBarras->setText(ToQ(barCode));
  edtUrlFatura->setText(ToQ(payment.InvoiceUrl));
  edtUrlBoleto->setText(ToQ(payment.PreviewUrlBoleto));
  // Prepares the lookup tab for the charge just created.
  FLookup.edtId->setText(ToQ(payment.Id));
}

void TfrmCobrancasBoleto::dbgMasterCellClick(int row, const QString& field) {
  if (field != QLatin1String("Delete")) return;
  // The charge behind the row, whatever its cells show; an empty grid has
  // none to act on.
  const TPayment* charge = FList.dbgMaster->Table().Record<TPayment>(row);
  if (!charge) return;
  // One copy supplies both the description in the question and the id to delete, so the two belong
  // to the same charge even if the table changes while the question is open.
  const TPayment target = *charge;
  if (!ConfirmDeletion(this, kDeleteQuestion, ToQ(target.Description))) return;
  Busy([&] { Asaas.DeletePayment(target.Id); });
  // Reached after the deletion returned without a throw, so the list is fetched again in its new
  // state.
  btnPesquisarClick();
}

void TfrmCobrancasBoleto::ShowLookup(const TPayment& p, bool pending) {
  // A removed charge has nothing left to pay with.
  if (pending && !p.Deleted) {
    // Requested just when pending is true and Deleted is false: a pending but removed charge skips
    // the request and leaves the bar code box alone, while the three links below are filled in
    // either case.
    const std::string barCode = Busy([&] { return Asaas.GetBoletoBarCode(p.Id); });
    edtCodigodeBarrasUnico->setText(ToQ(barCode));
  }
  edtUrlFaturaResultUnico->setText(ToQ(p.InvoiceUrl));
  edtUrlBoletoPreview->setText(ToQ(p.PreviewUrlBoleto));
  edtUrlTransactionReceipt->setText(ToQ(p.TransactionReceiptUrl));
}

}  // namespace QD
