/*
 * Makes a static PIX QR code for one of the account's active keys and lets the operator copy its
 * text or save its picture. Showing the window loads the keys into the combo box; generating sends
 * the chosen key with an optional value and description, takes the text code from the reply and
 * draws the picture from it locally. The image, the picture box, the memo and the two output
 * buttons form one result, which ClearResult empties together. A change of the selected key
 * empties it too, so a code does not stay on show beside a different key.
 */
#include "uFrmPixLoja.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <stdexcept>

#include "CobrancasKit.h"
#include "QrPicture.h"

namespace QD {

namespace {

const QString kCaption = QStringLiteral("QR Code PIX da loja - Asaas V3 - Varden Sistemas");

// A narrow literal with accented letters, which the constructor has to decode with fromUtf8.
const char* const kExplanation =
    "Um QR Code estático para o balcão ou a vitrine: o cliente lê com o aplicativo do banco e "
    "paga direto na chave PIX escolhida. Sem valor, o cliente digita quanto vai pagar; com "
    "valor, o mesmo código serve para todas as vendas daquele valor.";

// Size of the box on screen only. QrPicture is not given it, so the image that goes into the PNG
// does not depend on it.
const QSize kQrSize(260, 260);

}  // namespace

TfrmPixLoja::TfrmPixLoja(QWidget* owner) : TScreenForm(owner, kCaption) {
  setObjectName(QStringLiteral("frmPixLoja"));
  setFont(QFont(QStringLiteral("Segoe UI"), 9));
  resize(760, 600);

  auto* root = new QVBoxLayout(this);
  // The outer layout has no margins so that the status bar reaches the window's edges; the body
  // carries its own.
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* body = new QWidget(this);
  auto* main = new QVBoxLayout(body);
  main->setContentsMargins(10, 8, 10, 8);
  main->addWidget(ExplanationGroup(body, QStringLiteral("QR Code PIX da loja"),
                                   QString::fromUtf8(kExplanation)));

  auto* grpDados = new QGroupBox(QStringLiteral("Dados do QR Code"), body);
  auto* form = new QFormLayout(grpDados);
  form->setContentsMargins(10, 6, 10, 8);
  auto* keyRow = new QHBoxLayout;
  cmbChave = new QComboBox(grpDados);
  cmbChave->setObjectName(QStringLiteral("cmbChave"));
  // The width follows the 30 characters set below and not the longest entry, so a long key does
  // not widen the window.
  cmbChave->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cmbChave->setMinimumContentsLength(30);
  keyRow->addWidget(cmbChave, 1);
  btnAtualizarChaves = new QPushButton(QStringLiteral("Atualizar"), grpDados);
  btnAtualizarChaves->setObjectName(QStringLiteral("btnAtualizarChaves"));
  keyRow->addWidget(btnAtualizarChaves);
  btnNovaChave = new QPushButton(QStringLiteral("Criar chave aleatória"), grpDados);
  btnNovaChave->setObjectName(QStringLiteral("btnNovaChave"));
  keyRow->addWidget(btnNovaChave);
  form->addRow(QStringLiteral("Chave PIX"), keyRow);
  edtValor = new QLineEdit(grpDados);
  edtValor->setObjectName(QStringLiteral("edtValor"));
  edtValor->setPlaceholderText(QStringLiteral("opcional: vazio, o cliente informa o valor"));
  form->addRow(QStringLiteral("Valor (R$)"), edtValor);
  edtDescricao = new QLineEdit(grpDados);
  edtDescricao->setObjectName(QStringLiteral("edtDescricao"));
  edtDescricao->setPlaceholderText(QStringLiteral("opcional"));
  form->addRow(QStringLiteral("Descrição"), edtDescricao);
  btnGerar = new QPushButton(QStringLiteral("Gerar"), grpDados);
  btnGerar->setObjectName(QStringLiteral("btnGerar"));
  btnGerar->setMinimumHeight(32);
  form->addRow(btnGerar);
  main->addWidget(grpDados);

  auto* grpResult = new QGroupBox(QStringLiteral("QR Code"), body);
  auto* result = new QHBoxLayout(grpResult);
  result->setContentsMargins(10, 6, 10, 8);
  imgQr = new TPictureBox(kQrSize, grpResult);
  imgQr->setObjectName(QStringLiteral("imgQr"));
  result->addWidget(imgQr, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->addWidget(new QLabel(QStringLiteral("PIX Copia e Cola"), grpResult));
  MemoPayload = new QPlainTextEdit(grpResult);
  MemoPayload->setObjectName(QStringLiteral("MemoPayload"));
  // The copy button takes its text from this memo, so it must stay exactly as generated.
  MemoPayload->setReadOnly(true);
  SetInfoBackground(MemoPayload);
  texts->addWidget(MemoPayload, 1);
  auto* buttons = new QHBoxLayout;
  btnCopiarCodigo = new QPushButton(QStringLiteral("Copiar código"), grpResult);
  btnCopiarCodigo->setObjectName(QStringLiteral("btnCopiarCodigo"));
  btnSalvarPng = new QPushButton(QStringLiteral("Salvar PNG…"), grpResult);
  btnSalvarPng->setObjectName(QStringLiteral("btnSalvarPng"));
  buttons->addWidget(btnCopiarCodigo);
  buttons->addWidget(btnSalvarPng);
  buttons->addStretch(1);
  texts->addLayout(buttons);
  result->addLayout(texts, 1);
  main->addWidget(grpResult, 1);
  root->addWidget(body, 1);

  StatusBar = new TStatusBar(this);
  root->addWidget(StatusBar);

  Connect(btnAtualizarChaves, &QPushButton::clicked, this, [this] { btnAtualizarChavesClick(); });
  Connect(btnNovaChave, &QPushButton::clicked, this, [this] { btnNovaChaveClick(); });
  Connect(btnGerar, &QPushButton::clicked, this, [this] { btnGerarClick(); });
  Connect(btnCopiarCodigo, &QPushButton::clicked, this, [this] { btnCopiarCodigoClick(); });
  Connect(btnSalvarPng, &QPushButton::clicked, this, [this] { btnSalvarPngClick(); });
  // This also fires while btnAtualizarChavesClick refills the list, so refreshing the keys drops
  // the code on show as well.
  Connect(cmbChave, &QComboBox::currentIndexChanged, this, [this] { ClearResult(); });
  ClearResult();
}

void TfrmPixLoja::FormShow() {
  ApplyWindowTitle();
  btnAtualizarChavesClick();
}

// The copy and save handlers use the memo and FQr without testing them; the disabled buttons are
// what keeps them from running on an empty result.
void TfrmPixLoja::ClearResult() {
  FQr = QImage();
  imgQr->SetPicture(QImage());
  MemoPayload->clear();
  btnCopiarCodigo->setEnabled(false);
  btnSalvarPng->setEnabled(false);
}

void TfrmPixLoja::btnAtualizarChavesClick() {
  // The key itself is remembered, not its position, since the new list may have other entries or
  // another order.
  const QString kept = cmbChave->currentData().toString();
  const TPage<TPixAddressKey> page = Busy(QStringLiteral("consultando as chaves PIX"), [&] {
    return Asaas.GetPagePixAddressKeys("status=ACTIVE&limit=100&offset=0");
  });
  // Emptied only after the request has returned, so an exception from it leaves the old list
  // usable.
  cmbChave->clear();
  for (const TPixAddressKey& k : page.Records) {
    if (k.Status != TPixKeyStatus::ACTIVE) continue;  // only an active key takes payments
    // The visible text adds the type for the operator. The bare key travels as item data, and that
    // is what the lookups and btnGerarClick read.
    cmbChave->addItem(ToQ(k.Key) + QStringLiteral("  (") + EnumText(k.Type) + ')', ToQ(k.Key));
  }
  // On the first fill, or when the earlier key is gone, nothing is found and the combo box stays
  // on the first entry, which Qt selects when filling an empty list.
  const int index = cmbChave->findData(kept);
  if (index >= 0) cmbChave->setCurrentIndex(index);
  StatusBar->SetPanelText(cmbChave->count() == 0
                              ? QStringLiteral("A conta não tem chave PIX ativa.")
                              : QString::number(cmbChave->count()) +
                                    QStringLiteral(" chave(s) PIX ativa(s)"));
}

void TfrmPixLoja::btnNovaChaveClick() {
  if (!Seam().Confirm(this, QStringLiteral("Criar uma nova chave PIX aleatória nesta conta?")))
    return;
  const TPixAddressKey key =
      Busy(QStringLiteral("criando a chave PIX"), [&] { return Asaas.CreatePixAddressKey(); });
  // The list is read again instead of adding the new key by hand, so it holds only what the
  // service reports as active.
  btnAtualizarChavesClick();
  // A new key that is not active yet is missing from the list; the selection then stays as the
  // refresh left it.
  const int index = cmbChave->findData(ToQ(key.Key));
  if (index >= 0) cmbChave->setCurrentIndex(index);
}

void TfrmPixLoja::btnGerarClick() {
  TPixStaticQrCode qr;
  qr.AddressKey = ToStd(cmbChave->currentData().toString());
  if (qr.AddressKey.empty()) throw std::invalid_argument("Escolha uma chave PIX.");
  const QString value = edtValor->text().trimmed();
  // An empty field becomes 0, a code without a fixed value, where the customer types the amount.
  qr.Value = value.isEmpty() ? 0 : ReadMoney(value, QStringLiteral("Valor"));
  qr.Description = ToStd(edtDescricao->text().trimmed());
  // Only the code: the picture is drawn here, by our own encoder.
  qr.Format = TPixQrCodeFormat::PAYLOAD;
  // The missing-key check has thrown before this point, so that mistake leaves the earlier code on
  // show. From here on, a failed request leaves the result empty and not an outdated code beside
  // new data.
  ClearResult();
  // The reply comes back in qr itself: the Payload and Id used below are filled in by this call.
  Busy(QStringLiteral("gerando o QR Code"), [&] { Asaas.CreatePixStaticQrCode(qr); });
  // Checked before anything is drawn or enabled, so an empty code never reaches the picture or the
  // clipboard button.
  if (qr.Payload.empty()) throw std::runtime_error("O serviço não devolveu o código PIX.");
  FQr = QrPicture(qr.Payload);
  imgQr->SetPicture(FQr);
  MemoPayload->setPlainText(ToQ(qr.Payload));
  btnCopiarCodigo->setEnabled(true);
  btnSalvarPng->setEnabled(true);
  StatusBar->SetPanelText(QStringLiteral("QR Code gerado: ") + ToQ(qr.Id));
}

void TfrmPixLoja::btnCopiarCodigoClick() {
  CopyToClipboard(MemoPayload->toPlainText());
  StatusBar->SetPanelText(QStringLiteral("Código copiado."));
}

void TfrmPixLoja::btnSalvarPngClick() {
  const QString file = SaveQrPng(this, FQr, QStringLiteral("pix-loja.png"));
  // An empty name means there is no saved file to report, and the status bar keeps its text.
  if (!file.isEmpty()) StatusBar->SetPanelText(QStringLiteral("QR Code salvo em ") + file);
}

}  // namespace QD
