/*
 * Builds the screen that creates a PIX charge from the CPF form and shows what the customer needs
 * to pay it: payload text, QR code and invoice link. btnAdicionarClick creates the charge, then
 * asks for its payload, and leaves the id in the lookup tab. ShowLookup fills a second set of the
 * same widgets for a charge that was looked up. Both draw the code through ShowQrCode, from the
 * same payload string that they put in the memo.
 */
#include "uFrmCobrancasPix.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "QDAsaasAux.h"

namespace QD {

namespace {

const QString kCaption = QStringLiteral("Cobranças PIX - Asaas V3 - Varden Sistemas");

const char* const kExplanation =
    "O recebimento via Pix é um meio rápido, eficaz e seguro para que sua empresa receba as "
    "cobranças de seus clientes. Ao gerar uma cobrança com as formas de pagamento \"PIX\" o "
    "pagamento via Pix é habilitado. \n\nUma das maiores vantagens dessa forma de pagamento é "
    "que ocorre de forma instantânea, ou seja, assim que o pagamento for realizado o saldo é "
    "disponibilizado em sua conta Asaas.";

const QSize kImageSize(200, 200);

// The box starts with the picture pix.jpg, which stays until ShowQrCode replaces it with a real
// code.
TPictureBox* NewPixImage(QWidget* parent, const char* name) {
  auto* image = new TPictureBox(kImageSize, parent);
  image->setObjectName(QLatin1String(name));
  image->SetPicture(Picture(QStringLiteral("pix.jpg")).toImage());
  return image;
}

QPlainTextEdit* NewPayloadMemo(QWidget* parent, const char* name) {
  auto* memo = new QPlainTextEdit(parent);
  memo->setObjectName(QLatin1String(name));
  SetInfoBackground(memo);
  return memo;
}

// A caption above `box`.
QVBoxLayout* Captioned(QWidget* parent, const QString& caption, QWidget* box) {
  // The returned layout has no parent. The caller must add it to another layout, which then owns
  // it, while the label belongs to parent.
  auto* cell = new QVBoxLayout;
  cell->setSpacing(1);
  auto* label = new QLabel(caption, parent);
  label->setBuddy(box);
  cell->addWidget(label);
  cell->addWidget(box);
  return cell;
}

// The payload's QR code, shown in `image`; the bitmap is released here.
void ShowQrCode(TPictureBox* image, const std::string& payload) {
  const std::unique_ptr<TQRCode> bitmap = TQDAsaasAux::GetPixPayloaodImage(payload);
  image->SetPicture(*bitmap);
}

}  // namespace

// The generate tab is filled from top to bottom in the order of the calls. The lookup tab comes
// after it, because its widgets go into FLookup, and WireChargeTabs runs last, when all the
// widgets exist.
TfrmCobrancasPix::TfrmCobrancasPix(QWidget* owner)
    : TChargeScreen(owner, {kCaption, "frmCobrancasPix", QSize(805, 654), TBillingType::PIX,
                            TStatusPayment::RECEIVED, &TPayment::PixTransaction}) {
  Gerar->setContentsMargins(10, 8, 10, 10);
  auto* grpPix = ExplanationGroup(tabGerar, QStringLiteral("Pix"), QString::fromUtf8(kExplanation));
  grpPix->setObjectName(QStringLiteral("grpPix"));
  Gerar->addWidget(grpPix);
  FForm = AddCpfChargeForm(tabGerar, Gerar, QStringLiteral("93541134780"),
                           QStringLiteral("fulano.silva@exemplo.com.br"),
                           QStringLiteral("Teste de geração de PIX"));
  btnAdicionar = new QPushButton(QStringLiteral("Gerar PIX"), tabGerar);
  btnAdicionar->setObjectName(QStringLiteral("btnAdicionar"));
  btnAdicionar->setMinimumHeight(34);
  Gerar->addSpacing(4);
  Gerar->addWidget(btnAdicionar);
  Gerar->addSpacing(8);

  auto* result = new QHBoxLayout;
  imgPix = NewPixImage(tabGerar, "imgPix");
  result->addWidget(imgPix, 0, Qt::AlignCenter);
  auto* texts = new QVBoxLayout;
  MemoPayLoad = NewPayloadMemo(tabGerar, "MemoPayLoad");
  // With stretch 1 the payload takes the spare height, while the link below it stays one line
  // high.
  texts->addLayout(Captioned(tabGerar, QStringLiteral("Payload"), MemoPayLoad), 1);
  edtUrlFatura = new QLineEdit(tabGerar);
  edtUrlFatura->setObjectName(QStringLiteral("edtUrlFatura"));
  SetInfoBackground(edtUrlFatura);
  texts->addLayout(Captioned(tabGerar, QStringLiteral("Url da Fatura"), edtUrlFatura));
  result->addLayout(texts, 1);
  Gerar->addLayout(result, 1);

  AddListAndLookupTabs(false, "lblUnTransactionPix", QStringLiteral("Transação Pix:"));
  QWidget* tab = FLookup.Tab;
  imgPixPayloadResultUnico = NewPixImage(tab, "imgPixPayloadResultUnico");
  auto* qrCell = Captioned(tab, QStringLiteral("QrCode PIX"), imgPixPayloadResultUnico);
  // setAlignment works only on a widget that is already in the layout, so it has to follow
  // Captioned.
  qrCell->setAlignment(imgPixPayloadResultUnico, Qt::AlignHCenter);
  // The code spans three rows of column 0, so that payload, invoice link and receipt link stand
  // beside it in rows 0 to 2 of column 1.
  FLookup.Results->addLayout(qrCell, 0, 0, 3, 1);
  MemoPayloadUnico = NewPayloadMemo(tab, "MemoPayloadUnico");
  MemoPayloadUnico->setMaximumHeight(110);
  FLookup.Results->addLayout(Captioned(tab, QStringLiteral("Payload"), MemoPayloadUnico), 0, 1);
  edtUrlFaturaResultUnico = AddLabelledEdit(
      tab, FLookup.Results, 1, 1, QStringLiteral("Url da Fatura"), "edtUrlFaturaResultUnico");
  edtUrlTransactionReceipt = AddLabelledEdit(
      tab, FLookup.Results, 2, 1, QStringLiteral("Url do Recibo (Após confirmado pagamento)"),
      "edtUrlTransactionReceipt");
  for (QLineEdit* e : {edtUrlFaturaResultUnico, edtUrlTransactionReceipt}) SetInfoBackground(e);
  // Only the text column grows with the window; the picture column keeps its width.
  FLookup.Results->setColumnStretch(1, 1);
  FLookup.Results->setHorizontalSpacing(12);

  Connect(btnAdicionar, &QPushButton::clicked, this, [this] { btnAdicionarClick(); });
  WireChargeTabs();
}

void TfrmCobrancasPix::Prefill() { PrefillChargeForm(FForm, QStringLiteral("PIX")); }

// Makes two requests, in this order because the payload is asked for by the id that the first one
// returns. The success message comes between them, so the operator has seen the id even if the
// payload request fails.
void TfrmCobrancasPix::btnAdicionarClick() {
  const TPayment payment = CreateCpfCharge(Asaas, FForm, TBillingType::PIX);
  // An empty id means there is no charge to ask a payload for, so the fields keep their earlier
  // contents.
  if (payment.Id.empty()) return;
  ShowSuccess(this, QStringLiteral("Cobrança gerada com sucesso!"), ToQ(payment.Id));
  const std::string payload = Busy([&] { return Asaas.GetPixPayload(payment.Id); });
  MemoPayLoad->setPlainText(ToQ(payload));
  edtUrlFatura->setText(ToQ(payment.InvoiceUrl));
  ShowQrCode(imgPix, payload);
  // Puts the new charge in the lookup tab, ready to be queried without typing its id.
  FLookup.edtId->setText(ToQ(payment.Id));
}

// The payload costs an extra request, made only for a pending charge that was not removed. The two
// links are set in every case, and an empty one clears its field.
void TfrmCobrancasPix::ShowLookup(const TPayment& p, bool pending) {
  // A removed charge has nothing left to pay with.
  if (pending && !p.Deleted) {
    const std::string payload = Busy([&] { return Asaas.GetPixPayload(p.Id); });
    MemoPayloadUnico->setPlainText(ToQ(payload));
    ShowQrCode(imgPixPayloadResultUnico, payload);
  }
  edtUrlFaturaResultUnico->setText(ToQ(p.InvoiceUrl));
  edtUrlTransactionReceipt->setText(ToQ(p.TransactionReceiptUrl));
}

}  // namespace QD
