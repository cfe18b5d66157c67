#include "uFrmAsaas.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ScreenKit.h"
#include "uFrmClientes.h"
#ifdef QD_HAVE_uFrmCobrancasPix
#include "uFrmCobrancasPix.h"
#endif
#ifdef QD_HAVE_uFrmCobrancasCartao
#include "uFrmCobrancasCartao.h"
#endif
#ifdef QD_HAVE_uFrmCobrancasBoleto
#include "uFrmCobrancasBoleto.h"
#endif
#ifdef QD_HAVE_uFrmAssinaturas
#include "uFrmAssinaturas.h"
#endif

namespace QD {

namespace {

const QColor kPanelColour(246, 247, 248);  // 16316406
const QColor kInfoBk(255, 255, 225);       // clInfoBk

struct TButtonDef {
  const char* Name;
  const char* Caption;
  const char* Hint;
  void (TfrmAsaas::*Click)();
  bool Available;  // false until the screen's unit is part of the build
};

#ifdef QD_HAVE_uFrmCobrancasPix
constexpr bool kHavePix = true;
#else
constexpr bool kHavePix = false;
#endif
#ifdef QD_HAVE_uFrmCobrancasCartao
constexpr bool kHaveCartao = true;
#else
constexpr bool kHaveCartao = false;
#endif
#ifdef QD_HAVE_uFrmCobrancasBoleto
constexpr bool kHaveBoleto = true;
#else
constexpr bool kHaveBoleto = false;
#endif
#ifdef QD_HAVE_uFrmAssinaturas
constexpr bool kHaveAssinaturas = true;
#else
constexpr bool kHaveAssinaturas = false;
#endif

const char* const kHint = "API de Pagamentos e diversas consultas";

const TButtonDef kButtons[] = {
    {"btnClientes", "Clientes - (Cadastros e Consultas)", kHint, &TfrmAsaas::btnClientesClick,
     true},
    {"btnCobrancasPix", "Cobranças - (PIX) / Consultas", kHint, &TfrmAsaas::btnCobrancasPixClick,
     kHavePix},
    {"btnCobrancasCartaoCredito", "Cobranças - (Cartão de Crédito) / Consultas", kHint,
     &TfrmAsaas::btnCobrancasCartaoCreditoClick, kHaveCartao},
    {"btnCobrancasBoleto", "Cobranças - (Boleto) / Consultas", kHint,
     &TfrmAsaas::btnCobrancasBoletoClick, kHaveBoleto},
    {"btnAssinaturas", "Assinaturas - (Boleto, PIX e Cartão de Crédito) / Consultas", "",
     &TfrmAsaas::btnAssinaturasClick, kHaveAssinaturas},
};

QFrame* Panel(const char* name, QWidget* parent, const QColor& colour) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  return panel;
}

void MakeLink(QLabel* label) {
  QFont font = label->font();
  font.setUnderline(true);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, Qt::blue);
  label->setPalette(palette);
  label->setCursor(Qt::PointingHandCursor);
}

}  // namespace

TfrmAsaas::TfrmAsaas() : TfrmAsaas(DefaultConfigPath()) {}

TfrmAsaas::TfrmAsaas(QString configPath, QWidget* parent)
    : QWidget(parent), FConfigPath(std::move(configPath)) {
  setObjectName(QStringLiteral("frmAsaas"));
  setWindowTitle(QStringLiteral("API Integração com o Asaas - ") + Links::kMakerStore);
  setFont(QFont(QStringLiteral("Tahoma"), 8));
  resize(917, 548);

  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);

  // Top: the service's picture.
  QFrame* pnlTop = Panel("pnlTop", this, kPanelColour);
  pnlTop->setFixedHeight(89);
  auto* topLayout = new QVBoxLayout(pnlTop);
  topLayout->setContentsMargins(5, 5, 5, 5);
  auto* imgPag = new TClickableLabel(pnlTop);
  imgPag->setObjectName(QStringLiteral("imgPag"));
  imgPag->setAlignment(Qt::AlignCenter);
  imgPag->setPixmap(Picture(QStringLiteral("service-wordmark.png"))
                        .scaled(QSize(400, 79), Qt::KeepAspectRatio, Qt::SmoothTransformation));
  imgPag->setCursor(Qt::PointingHandCursor);
  topLayout->addWidget(imgPag);
  root->addWidget(pnlTop);

  // Centre: key, link, buttons, environment.
  QFrame* pnlCenter = Panel("pnlCenter", this, kPanelColour);
  auto* center = new QVBoxLayout(pnlCenter);
  center->setContentsMargins(0, 0, 0, 0);
  center->setSpacing(0);

  edtApiKey = new QLineEdit(pnlCenter);
  edtApiKey->setObjectName(QStringLiteral("edtApiKey"));
  edtApiKey->setFixedHeight(37);
  edtApiKey->setAlignment(Qt::AlignCenter);
  edtApiKey->setToolTip(QStringLiteral("API Key "));
  edtApiKey->setPlaceholderText(QStringLiteral("API Key Assas"));
  // The key is a secret: masked until the operator asks to see it.
  edtApiKey->setEchoMode(QLineEdit::Password);
  {
    QPalette palette = edtApiKey->palette();
    palette.setColor(QPalette::Base, kInfoBk);
    edtApiKey->setPalette(palette);
  }
  auto* reveal = edtApiKey->addAction(QIcon(Picture(QStringLiteral("icon-reveal.png"))),
                                      QLineEdit::TrailingPosition);
  reveal->setObjectName(QStringLiteral("actShowApiKey"));
  reveal->setCheckable(true);
  reveal->setToolTip(QStringLiteral("Mostrar a API Key"));
  connect(reveal, &QAction::toggled, edtApiKey, [this](bool shown) {
    edtApiKey->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  });
  auto* keyRow = new QHBoxLayout;
  keyRow->setContentsMargins(15, 15, 15, 0);
  keyRow->addWidget(edtApiKey);
  center->addLayout(keyRow);

  lblApiKeyAsaas =
      new TClickableLabel(QStringLiteral("Gerar API Key - Site Asaas - Sandbox"), pnlCenter);
  lblApiKeyAsaas->setObjectName(QStringLiteral("lblApiKeyAsaas"));
  lblApiKeyAsaas->setToolTip(QStringLiteral("Gerar API Key da Assas"));
  lblApiKeyAsaas->setAlignment(Qt::AlignCenter);
  MakeLink(lblApiKeyAsaas);
  center->addSpacing(15);
  center->addWidget(lblApiKeyAsaas);
  center->addSpacing(15);

  QWidget* previous = edtApiKey;
  for (const TButtonDef& def : kButtons) {
    auto* button = new QPushButton(QString::fromUtf8(def.Caption), pnlCenter);
    button->setObjectName(QLatin1String(def.Name));
    button->setToolTip(QString::fromUtf8(def.Hint));
    button->setFont(QFont(QStringLiteral("Roboto"), 12));
    button->setFixedHeight(40);
    button->setEnabled(def.Available);
    Connect(button, &QPushButton::clicked, this, [this, click = def.Click] { (this->*click)(); });
    auto* row = new QHBoxLayout;
    row->setContentsMargins(10, 5, 10, 5);
    row->addWidget(button);
    center->addLayout(row);
    setTabOrder(previous, button);
    previous = button;
  }
  center->addStretch(1);

  // Bottom of the centre: the maker's badge in the middle, the environment
  // at the right.
  auto* bottom = new QGridLayout;
  bottom->setContentsMargins(10, 0, 10, 8);
  auto* imgVarden = new TClickableLabel(pnlCenter);
  imgVarden->setObjectName(QStringLiteral("imgVarden"));
  imgVarden->setPixmap(Picture(QStringLiteral("maker-badge.png")));
  imgVarden->setCursor(Qt::PointingHandCursor);
  bottom->addWidget(imgVarden, 0, 0, Qt::AlignHCenter | Qt::AlignBottom);
  auto* ambienteBox = new QWidget(pnlCenter);
  auto* ambienteRow = new QHBoxLayout(ambienteBox);
  ambienteRow->setContentsMargins(0, 0, 0, 0);
  auto* lbl1 = new QLabel(QStringLiteral("Ambiente"), ambienteBox);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  cmbAmbiente = new QComboBox(ambienteBox);
  cmbAmbiente->setObjectName(QStringLiteral("cmbAmbiente"));
  cmbAmbiente->addItems({QStringLiteral("Produção"), QStringLiteral("Sandbox")});
  cmbAmbiente->setCurrentIndex(1);
  {
    QPalette palette = cmbAmbiente->palette();
    palette.setColor(QPalette::Base, kInfoBk);
    palette.setColor(QPalette::Button, kInfoBk);
    cmbAmbiente->setPalette(palette);
  }
  ambienteRow->addWidget(lbl1);
  ambienteRow->addWidget(cmbAmbiente);
  bottom->addWidget(ambienteBox, 0, 0, Qt::AlignRight | Qt::AlignBottom);
  center->addLayout(bottom);
  setTabOrder(previous, cmbAmbiente);
  root->addWidget(pnlCenter, 1);

  // About: version at the left, the maker's store at the right.
  QFrame* pnlAbout = Panel("pnlAbout", this, Qt::white);
  pnlAbout->setFixedHeight(23);
  auto* about = new QHBoxLayout(pnlAbout);
  about->setContentsMargins(6, 0, 6, 0);
  lblVersion = new QLabel(pnlAbout);
  lblVersion->setObjectName(QStringLiteral("lblVersion"));
  lblVersion->setToolTip(QStringLiteral("Versão do Componente"));
  lblStore = new TClickableLabel(Links::kMakerStore, pnlAbout);
  lblStore->setObjectName(QStringLiteral("lblStore"));
  lblStore->setToolTip(QStringLiteral("Store para compras e atualizações"));
  MakeLink(lblStore);
  about->addWidget(lblVersion);
  about->addStretch(1);
  about->addWidget(lblStore);
  root->addWidget(pnlAbout);

  Connect(cmbAmbiente, &QComboBox::currentIndexChanged, this, [this] { cmbAmbienteChange(); });
  Connect(lblApiKeyAsaas, &TClickableLabel::Clicked, this, [this] { lblApiKeyAsaasClick(); });
  Connect(imgPag, &TClickableLabel::Clicked, this, [this] { imgPagClick(); });
  Connect(imgVarden, &TClickableLabel::Clicked, this, [this] { imgVardenClick(); });
  Connect(lblStore, &TClickableLabel::Clicked, this, [this] { lblStoreClick(); });

  edtApiKey->setFocus();
  Guard(this, [this] { FormCreate(); });
}

void TfrmAsaas::FormCreate() {
  TQDAsaas component;
  lblVersion->setText(QStringLiteral("Package Version: ") + ToQ(component.Version()));
  LoadConfigIni();
}

void TfrmAsaas::LoadConfigIni() {
  if (!QFileInfo::exists(FConfigPath)) return;
  try {
    const TAppConfig config = ReadConfigIni(FConfigPath);
    SetEndpoints({config.ProductionRoot, config.SandboxRoot, config.CaFile});
    edtApiKey->setText(ToQ(config.ApiKey));
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("LoadConfigIni ") + e.what());
  }
}

TAmbiente TfrmAsaas::Ambiente() const {
  // The list is selection-only, so an entry is always chosen.
  return cmbAmbiente->currentIndex() == 0 ? TAmbiente::Producao : TAmbiente::Sandbox;
}

void TfrmAsaas::cmbAmbienteChange() {
  lblApiKeyAsaas->setText(QStringLiteral("Gerar API Key - Site Asaas - ") +
                          cmbAmbiente->currentText());
}

void TfrmAsaas::lblApiKeyAsaasClick() {
  Seam().OpenUrl(cmbAmbiente->currentIndex() == 0 ? Links::kSettingsProduction
                                                  : Links::kSettingsSandbox);
}

void TfrmAsaas::imgPagClick() { Seam().OpenUrl(Links::kServiceSignUp); }
void TfrmAsaas::imgVardenClick() { Seam().OpenUrl(Links::kMakerHome); }
void TfrmAsaas::lblStoreClick() { Seam().OpenUrl(lblStore->text()); }

template <class T>
void TfrmAsaas::OpenScreen() {
  ShowScreen(NewScreen<T>(this, Ambiente(), edtApiKey->text()));
}

void TfrmAsaas::btnClientesClick() { OpenScreen<TfrmClientes>(); }

void TfrmAsaas::btnCobrancasPixClick() {
#ifdef QD_HAVE_uFrmCobrancasPix
  OpenScreen<TfrmCobrancasPix>();
#endif
}

void TfrmAsaas::btnCobrancasCartaoCreditoClick() {
#ifdef QD_HAVE_uFrmCobrancasCartao
  OpenScreen<TfrmCobrancasCartao>();
#endif
}

void TfrmAsaas::btnCobrancasBoletoClick() {
#ifdef QD_HAVE_uFrmCobrancasBoleto
  OpenScreen<TfrmCobrancasBoleto>();
#endif
}

void TfrmAsaas::btnAssinaturasClick() {
#ifdef QD_HAVE_uFrmAssinaturas
  OpenScreen<TfrmAssinaturas>();
#endif
}

void TfrmAsaas::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (event->isAccepted()) emit Closed();
}

}  // namespace QD
