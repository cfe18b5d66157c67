/*
 * Builds and runs the main window, where the operator gives an API key, picks an environment and
 * opens the other screens. The constructor makes the widgets, then FormCreate loads the settings
 * and any key from config.ini. If the box stays empty, the first showing starts a keyring read
 * whose answer arrives later. FStoredKey holds the key known to be in the keyring for the selected
 * environment; comparing the box with it tells the keyring's key from one the operator typed.
 * FSettings is shared by loading, the settings dialog and the saves. A screen takes the
 * environment and key as they stand at the click.
 */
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
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "ScreenKit.h"
#include "SettingsDialog.h"
#include "uFrmAssinaturas.h"
#include "uFrmClientes.h"
#include "uFrmCobrancasBoleto.h"
#include "uFrmCobrancasCartao.h"
#include "uFrmCobrancasPix.h"
#include "uFrmImportacao.h"
#include "uFrmLinks.h"
#include "uFrmPainel.h"
#include "uFrmPixLoja.h"

namespace QD {

namespace {

const QColor kPanelColour(246, 247, 248);  // 16316406
const QColor kInfoBk(255, 255, 225);       // clInfoBk

// One row of the button table. The constructor makes a button for each row, in table order, and
// calls Click on this window when the button is pressed. Name is read as Latin-1, Caption and Hint
// as UTF-8.
struct TButtonDef {
  const char* Name;
  const char* Caption;
  const char* Hint;
  void (TfrmAsaas::*Click)();
};

const char* const kHint = "API de Pagamentos e diversas consultas";

// The order here is both the order on screen and the tab order. A new screen needs a row here and
// a handler; an empty hint means no tooltip.
const TButtonDef kButtons[] = {
    // First: what an operator asks each morning.
    {"btnPainel", "Painel - (Saldo, Recebimentos e Extrato)", "", &TfrmAsaas::btnPainelClick},
    {"btnClientes", "Clientes - (Cadastros e Consultas)", kHint, &TfrmAsaas::btnClientesClick},
    {"btnCobrancasPix", "Cobranças - (PIX) / Consultas", kHint, &TfrmAsaas::btnCobrancasPixClick},
    {"btnCobrancasCartaoCredito", "Cobranças - (Cartão de Crédito) / Consultas", kHint,
     &TfrmAsaas::btnCobrancasCartaoCreditoClick},
    {"btnCobrancasBoleto", "Cobranças - (Boleto) / Consultas", kHint,
     &TfrmAsaas::btnCobrancasBoletoClick},
    {"btnAssinaturas", "Assinaturas - (Boleto, PIX e Cartão de Crédito) / Consultas", "",
     &TfrmAsaas::btnAssinaturasClick},
    {"btnImportarCobrancas", "Cobranças - Importar de Planilha (CSV)", "",
     &TfrmAsaas::btnImportarCobrancasClick},
    {"btnLinks", "Links de pagamento", "", &TfrmAsaas::btnLinksClick},
    {"btnPixLoja", "QR Code PIX da loja", "", &TfrmAsaas::btnPixLojaClick},
};

QFrame* Panel(const char* name, QWidget* parent, const QColor& colour) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QLatin1String(name));
  // Without this a child widget does not paint its own background, and the colour set below would
  // not show.
  panel->setAutoFillBackground(true);
  QPalette palette = panel->palette();
  palette.setColor(QPalette::Window, colour);
  panel->setPalette(palette);
  return panel;
}

// Gives only the look of a link. The clicks come from TClickableLabel::Clicked, connected in the
// constructor.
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

// Puts a key store given by value into shared ownership and leaves the building to the constructor
// below.
TfrmAsaas::TfrmAsaas(QString configPath, QWidget* parent, QString userPath, TKeyStore keyStore)
    : TfrmAsaas(std::move(configPath), parent, std::move(userPath),
                std::make_shared<const TKeyStore>(std::move(keyStore))) {}

// The other constructors end here. An empty userPath stands for the location UserSettingsPath()
// gives.
TfrmAsaas::TfrmAsaas(QString configPath, QWidget* parent, QString userPath,
                     std::shared_ptr<const TKeyStore> keyStore)
    : QWidget(parent),
      FConfigPath(std::move(configPath)),
      FUserPath(userPath.isEmpty() ? UserSettingsPath() : std::move(userPath)),
      FKeyStore(std::move(keyStore)) {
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
  // The height of 79 is the panel's 89 less two margins of 5. With the aspect ratio kept, a 360 x
  // 96 picture is limited by its height and comes out at about 296 x 79.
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
  // Only the display changes: text() returns the real key in both modes, so the other handlers
  // need not care whether it is masked.
  connect(reveal, &QAction::toggled, edtApiKey, [this](bool shown) {
    edtApiKey->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
  });
  auto* keyRow = new QHBoxLayout;
  keyRow->setContentsMargins(15, 15, 15, 0);
  keyRow->addWidget(edtApiKey);
  center->addLayout(keyRow);

  // The keyring: remember / forget the key, and what the keyring said.
  auto* keyringRow = new QHBoxLayout;
  keyringRow->setContentsMargins(15, 4, 15, 0);
  auto* btnLembrarChave = new QPushButton(QStringLiteral("Lembrar chave"), pnlCenter);
  btnLembrarChave->setObjectName(QStringLiteral("btnLembrarChave"));
  btnLembrarChave->setToolTip(
      QStringLiteral("Guarda a API Key deste ambiente no chaveiro do sistema"));
  auto* btnEsquecerChave = new QPushButton(QStringLiteral("Esquecer"), pnlCenter);
  btnEsquecerChave->setObjectName(QStringLiteral("btnEsquecerChave"));
  btnEsquecerChave->setToolTip(
      QStringLiteral("Remove a API Key deste ambiente do chaveiro do sistema"));
  lblChaveAviso = new QLabel(pnlCenter);
  lblChaveAviso->setObjectName(QStringLiteral("lblChaveAviso"));
  lblChaveAviso->setWordWrap(true);
  auto* btnConfiguracoes = new QPushButton(QStringLiteral("Configurações…"), pnlCenter);
  btnConfiguracoes->setObjectName(QStringLiteral("btnConfiguracoes"));
  keyringRow->addWidget(btnLembrarChave);
  keyringRow->addWidget(btnEsquecerChave);
  keyringRow->addWidget(lblChaveAviso, 1);
  keyringRow->addWidget(btnConfiguracoes);
  center->addLayout(keyringRow);

  pnlMoverChave = new QWidget(pnlCenter);
  pnlMoverChave->setObjectName(QStringLiteral("pnlMoverChave"));
  auto* moveRow = new QHBoxLayout(pnlMoverChave);
  moveRow->setContentsMargins(15, 4, 15, 0);
  moveRow->addWidget(new QLabel(
      QStringLiteral("A API Key está gravada em texto aberto no config.ini."), pnlMoverChave));
  auto* btnMoverChave = new QPushButton(QStringLiteral("Mover para o chaveiro"), pnlMoverChave);
  btnMoverChave->setObjectName(QStringLiteral("btnMoverChave"));
  moveRow->addWidget(btnMoverChave);
  moveRow->addStretch(1);
  // A child that is not hidden explicitly would appear together with the window. LoadConfigIni
  // shows this row when config.ini holds a key that is not empty.
  pnlMoverChave->hide();
  center->addWidget(pnlMoverChave);
  Connect(btnLembrarChave, &QPushButton::clicked, this, [this] { btnLembrarChaveClick(); });
  Connect(btnEsquecerChave, &QPushButton::clicked, this, [this] { btnEsquecerChaveClick(); });
  Connect(btnMoverChave, &QPushButton::clicked, this, [this] { btnMoverChaveClick(); });
  Connect(btnConfiguracoes, &QPushButton::clicked, this, [this] { btnConfiguracoesClick(); });

  lblApiKeyAsaas =
      new TClickableLabel(QStringLiteral("Gerar API Key - Site Asaas - Sandbox"), pnlCenter);
  lblApiKeyAsaas->setObjectName(QStringLiteral("lblApiKeyAsaas"));
  lblApiKeyAsaas->setToolTip(QStringLiteral("Gerar API Key da Assas"));
  lblApiKeyAsaas->setAlignment(Qt::AlignCenter);
  MakeLink(lblApiKeyAsaas);
  center->addSpacing(15);
  center->addWidget(lblApiKeyAsaas);
  center->addSpacing(15);

  // setTabOrder links two widgets at a time, so `previous` carries the chain: key box, screen
  // buttons, environment, then the keyring and settings buttons.
  QWidget* previous = edtApiKey;
  for (const TButtonDef& def : kButtons) {
    auto* button = new QPushButton(QString::fromUtf8(def.Caption), pnlCenter);
    button->setObjectName(QLatin1String(def.Name));
    button->setToolTip(QString::fromUtf8(def.Hint));
    button->setFont(QFont(QStringLiteral("Roboto"), 12));
    button->setFixedHeight(40);
    // The member pointer is copied into the handler, which therefore does not depend on the loop
    // variable.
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
  // The badge and the environment box share grid cell (0, 0) and differ only in alignment. The
  // badge is thus centred on the full width, however wide the box at the right is.
  bottom->addWidget(imgVarden, 0, 0, Qt::AlignHCenter | Qt::AlignBottom);
  auto* ambienteBox = new QWidget(pnlCenter);
  auto* ambienteRow = new QHBoxLayout(ambienteBox);
  ambienteRow->setContentsMargins(0, 0, 0, 0);
  auto* lbl1 = new QLabel(QStringLiteral("Ambiente"), ambienteBox);
  lbl1->setObjectName(QStringLiteral("lbl1"));
  cmbAmbiente = new QComboBox(ambienteBox);
  cmbAmbiente->setObjectName(QStringLiteral("cmbAmbiente"));
  // The order is fixed: Ambiente(), LoadConfigIni and lblApiKeyAsaasClick all take index 0 as
  // production and 1 as sandbox.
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
  setTabOrder(cmbAmbiente, btnLembrarChave);
  setTabOrder(btnLembrarChave, btnEsquecerChave);
  setTabOrder(btnEsquecerChave, btnMoverChave);
  setTabOrder(btnMoverChave, btnConfiguracoes);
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

  // Connected after the setCurrentIndex(1) above, so choosing the initial entry does not count as
  // a change by the operator and saves nothing.
  Connect(cmbAmbiente, &QComboBox::currentIndexChanged, this, [this] { AmbienteChosen(); });
  Connect(lblApiKeyAsaas, &TClickableLabel::Clicked, this, [this] { lblApiKeyAsaasClick(); });
  Connect(imgPag, &TClickableLabel::Clicked, this, [this] { imgPagClick(); });
  Connect(imgVarden, &TClickableLabel::Clicked, this, [this] { imgVardenClick(); });
  Connect(lblStore, &TClickableLabel::Clicked, this, [this] { lblStoreClick(); });
  // Enter after typing the key opens the first screen, the "Painel".
  Connect(edtApiKey, &QLineEdit::returnPressed, this, [this] {
    if (!edtApiKey->text().isEmpty()) btnPainelClick();
  });

  edtApiKey->setFocus();
  // Comes last because FormCreate writes to the version label, the key box, the list and the move
  // row made above.
  Guard(this, [this] { FormCreate(); });
}

void TfrmAsaas::FormCreate() {
  // Made only to ask for its version; it is gone when FormCreate ends.
  TQDAsaas component;
  lblVersion->setText(QStringLiteral("Package Version: ") + ToQ(component.Version()));
  // Must run before the box is tested below, because it may put the key from config.ini there.
  LoadConfigIni();
  // A key config.ini names wins: existing set-ups keep working as they were.
  // The keyring is asked once the window shows: it may take long to answer.
  FReadKeyOnShow = edtApiKey->text().isEmpty();
}

void TfrmAsaas::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // showEvent comes with every showing, for instance after the window was hidden. The flag is
  // cleared before the read starts, so only the first showing asks the keyring.
  if (!FReadKeyOnShow) return;
  FReadKeyOnShow = false;
  // Typed meanwhile: the operator's key stays.
  if (edtApiKey->text().isEmpty()) LoadStoredKey();
}

void TfrmAsaas::LoadConfigIni() {
  try {
    FSettings = LoadSettings(FConfigPath, FUserPath);
  } catch (const std::exception& e) {
    // Rethrown with the name of this step in front, so the message tells where loading stopped.
    throw std::runtime_error(std::string("LoadConfigIni ") + e.what());
  }
  // With neither file, the defaults already hold.
  if (QFileInfo::exists(FConfigPath) || QFileInfo::exists(FUserPath)) UseSettings(FSettings);
  {
    const QSignalBlocker quiet(cmbAmbiente);  // loading is no change to save
    cmbAmbiente->setCurrentIndex(FSettings.Ambiente == TAmbiente::Producao ? 0 : 1);
  }
  // The blocked signal would have updated the link's text, so that is done by hand. AmbienteChosen
  // is not used here because it could also save and start a keyring read.
  cmbAmbienteChange();
  // An entry that is present but empty leaves the box empty and the move row hidden, and
  // FormCreate then still plans the keyring read.
  if (FSettings.FromConfigIni.contains(SettingKey::kApiKey)) {
    edtApiKey->setText(ToQ(FSettings.ApiKey));
    pnlMoverChave->setVisible(!FSettings.ApiKey.empty());
  }
}

namespace {
// Each environment has its own keyring entry, so remembering one key does not overwrite the other.
QString EntryFor(TAmbiente ambiente) {
  return ambiente == TAmbiente::Producao ? KeyStoreNames::kProducao : KeyStoreNames::kSandbox;
}
QString AmbienteName(TAmbiente ambiente) {
  return ambiente == TAmbiente::Producao ? QStringLiteral("Produção") : QStringLiteral("Sandbox");
}
}  // namespace

// Shows the outcome of a keyring call in the label beside the buttons. Success and NotFound write
// nothing, since having no stored key is normal. Unavailable also opens a message box, but only
// when the operator asked for the action and only once per window; FToldUnavailable remembers
// that.
void TfrmAsaas::ReportKeyring(const TKeyStoreResult& result, bool operatorAsked) {
  if (result.Status != TKeyStoreStatus::Unavailable) {
    if (!result.Ok() && result.Status != TKeyStoreStatus::NotFound)
      lblChaveAviso->setText(result.Message);
    return;
  }
  lblChaveAviso->setText(result.Message);
  if (operatorAsked && !FToldUnavailable) {
    FToldUnavailable = true;
    Seam().ShowMessage(this, result.Message);
  }
}

// A keyring action the operator asked for failed: no keyring is a notice
// (given once), anything else an error.
void TfrmAsaas::ReportFailedKeyAction(const TKeyStoreResult& result) {
  // A NotFound result, which ReportKeyring passes over, is shown as an error here, because the
  // operator asked for the action.
  if (result.Status == TKeyStoreStatus::Unavailable)
    ReportKeyring(result, true);
  else
    Seam().ShowError(this, result.Message);
}

// Starts reading the selected environment's key; the result arrives in the lambda below.
void TfrmAsaas::LoadStoredKey() {
  // A key of the other environment must not stay in the box meanwhile.
  if (!FStoredKey.isEmpty() && edtApiKey->text() == FStoredKey) edtApiKey->clear();
  FStoredKey.clear();
  // The number marks which read is current. Say the operator picks Produção and then goes back to
  // Sandbox, which starts reads 5 and 6. When answer 5 arrives, FKeyRequest is 6 and the answer is
  // dropped, so a production key does not land in the box under Sandbox.
  const int request = ++FKeyRequest;
  FKeyPending = true;
  lblChaveAviso->setText(QStringLiteral("Lendo a API Key do chaveiro do sistema…"));
  FKeyStore->ReadLater(EntryFor(Ambiente()), this, [this, request](const TKeyStoreResult& r) {
    if (request != FKeyRequest) return;  // the environment changed since
    // Only the current read gets this far. StoredKeyRead is emitted after the box and the label
    // are up to date, whether or not a key was found.
    FKeyPending = false;
    StoredKeyAnswered(r);
    emit StoredKeyRead();
  });
}

void TfrmAsaas::StoredKeyAnswered(const TKeyStoreResult& r) {
  // Removes the "Lendo…" text first, for every outcome. After NotFound the label stays empty, as
  // ReportKeyring adds nothing.
  lblChaveAviso->clear();
  if (r.Ok()) {
    // A key the operator typed while the keyring was silent is theirs.
    if (!edtApiKey->text().isEmpty()) return;
    // The box and FStoredKey get the same text. That equality later marks the key as the
    // keyring's, so it may be cleared or replaced.
    FStoredKey = ToQ(r.Key);
    edtApiKey->setText(FStoredKey);
    lblChaveAviso->setText(QStringLiteral("API Key lida do chaveiro do sistema."));
    return;
  }
  ReportKeyring(r, false);
}

void TfrmAsaas::btnLembrarChaveClick() {
  const QString key = edtApiKey->text();
  if (key.isEmpty()) {
    Seam().ShowError(this, QStringLiteral("Digite a API Key antes de pedir para lembrá-la."));
    return;
  }
  const TKeyStoreResult r = FKeyStore->Write(EntryFor(Ambiente()), ToStd(key));
  if (r.Ok()) {
    // From here on the typed key counts as the keyring's, so changing the environment replaces it
    // instead of carrying it over to the other one.
    FStoredKey = key;
    lblChaveAviso->setText(QStringLiteral("API Key do ambiente %1 guardada no chaveiro do sistema.")
                               .arg(AmbienteName(Ambiente())));
    return;
  }
  ReportFailedKeyAction(r);
}

void TfrmAsaas::btnEsquecerChaveClick() {
  const TKeyStoreResult r = FKeyStore->Forget(EntryFor(Ambiente()));
  if (r.Ok()) {
    // The box is emptied only while it still shows the keyring's key; a different key typed over
    // it stays.
    if (!FStoredKey.isEmpty() && edtApiKey->text() == FStoredKey) edtApiKey->clear();
    FStoredKey.clear();
    lblChaveAviso->setText(QStringLiteral("API Key do ambiente %1 removida do chaveiro do sistema.")
                               .arg(AmbienteName(Ambiente())));
    return;
  }
  ReportFailedKeyAction(r);
}

void TfrmAsaas::btnMoverChaveClick() {
  // A reference into FSettings, not a copy: the clear() further down empties it, so `key` must not
  // be used after that.
  const std::string& key = FSettings.ApiKey;
  if (key.empty()) return;
  // The service's keys name their environment; others go to the selected one.
  TAmbiente ambiente = Ambiente();
  // rfind with position 0 looks only at the start of the key, so this is a prefix test. A key
  // starting with "$aact_prod_" goes to the production entry even while Sandbox is selected.
  if (key.rfind("$aact_prod_", 0) == 0) ambiente = TAmbiente::Producao;
  if (key.rfind("$aact_hmlg_", 0) == 0) ambiente = TAmbiente::Sandbox;
  // The key is stored before it is taken out of the file. If this write fails nothing has changed,
  // and if the removal fails the key is in both places; the reverse order could lose it.
  const TKeyStoreResult r = FKeyStore->Write(EntryFor(ambiente), key);
  if (!r.Ok()) {
    ReportFailedKeyAction(r);
    return;
  }
  try {
    RemoveApiKeyFromIni(FConfigPath);
  } catch (const std::exception& e) {
    Seam().ShowError(this, QStringLiteral("A API Key foi guardada no chaveiro do sistema, mas "
                                          "continua no config.ini: ") +
                               QString::fromUtf8(e.what()));
    return;
  }
  // Later saves and the settings dialog start from FSettings, so the key and its config.ini mark
  // have to leave it as well.
  FSettings.ApiKey.clear();
  FSettings.FromConfigIni.erase(SettingKey::kApiKey);
  // A key that went to the other environment's entry must not be marked as the stored key of the
  // selected one.
  if (ambiente == Ambiente()) FStoredKey = edtApiKey->text();
  pnlMoverChave->hide();
  Seam().ShowMessage(this, QStringLiteral("API Key guardada no chaveiro do sistema (ambiente "
                                          "%1) e removida do config.ini.")
                               .arg(AmbienteName(ambiente)));
}

void TfrmAsaas::btnConfiguracoesClick() {
  auto* dialog = new TfrmConfiguracoes(FSettings, FUserPath, this);
  dialog->setWindowFlag(Qt::Window);
  Seam().ShowModal(dialog);
  // The dialog is accepted only after its save succeeded, and by then it has called UseSettings
  // itself. After a cancel FSettings stays as it was.
  if (dialog->result() == QDialog::Accepted) FSettings = dialog->Result();
  // The dialog is a child of this window, so without this each opening would leave one more behind
  // until the window is destroyed.
  dialog->deleteLater();
}

TAmbiente TfrmAsaas::Ambiente() const {
  // The list is selection-only, so an entry is always chosen.
  return cmbAmbiente->currentIndex() == 0 ? TAmbiente::Producao : TAmbiente::Sandbox;
}

void TfrmAsaas::cmbAmbienteChange() {
  lblApiKeyAsaas->setText(QStringLiteral("Gerar API Key - Site Asaas - ") +
                          cmbAmbiente->currentText());
}

void TfrmAsaas::AmbienteChosen() {
  cmbAmbienteChange();
  // The environment last used is remembered for the next start.
  if (FSettings.Ambiente != Ambiente()) {
    FSettings.Ambiente = Ambiente();
    SaveUserSettings(FSettings, FUserPath);
  }
  // The box follows the keyring unless the operator typed a key of their own.
  // Before the first showing, the read the showing starts will do.
  if (FReadKeyOnShow) return;
  // While FStoredKey is empty, text in the box counts as the operator's. A key loaded from
  // config.ini therefore also stays when the environment changes.
  if (edtApiKey->text().isEmpty() || edtApiKey->text() == FStoredKey) LoadStoredKey();
}

void TfrmAsaas::lblApiKeyAsaasClick() {
  Seam().OpenUrl(cmbAmbiente->currentIndex() == 0 ? Links::kSettingsProduction
                                                  : Links::kSettingsSandbox);
}

void TfrmAsaas::imgPagClick() { Seam().OpenUrl(Links::kServiceSignUp); }
void TfrmAsaas::imgVardenClick() { Seam().OpenUrl(Links::kMakerHome); }
// The label's text is itself the address, so changing the text changes what opens.
void TfrmAsaas::lblStoreClick() { Seam().OpenUrl(lblStore->text()); }

// Brings forward an open screen of type T or makes a new one. A match needs the same type,
// environment and key: with a screen open for Sandbox and one key, the same click raises it, while
// another key or Produção opens a second window. T must have an `Asaas` member that offers
// Ambiente() and ApiKey().
template <class T>
void TfrmAsaas::OpenScreen() {
  // The screen already open for this environment and key comes forward; a
  // second copy would only be one more window and connection to leak.
  const std::string key = ToStd(edtApiKey->text());
  // dynamic_cast: the screens carry no meta-object of their own.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    auto* open = dynamic_cast<T*>(child);
    // A closed screen can still be a child of this window until it is deleted, and isVisible()
    // keeps it from being chosen. Qt counts a minimised window as visible, hence the showNormal()
    // below.
    if (open && open->isVisible() && open->Asaas.Ambiente() == Ambiente() &&
        open->Asaas.ApiKey() == key) {
      if (open->isMinimized()) open->showNormal();
      open->raise();
      open->activateWindow();
      return;
    }
  }
  // QD:: selects the free function; without it the name would find this member template. The
  // search above sees direct children only, so it relies on new screens having this window as
  // their parent.
  QD::OpenScreen(NewScreen<T>(this, Ambiente(), edtApiKey->text()));
}

// The handlers from here on only choose the screen type. They do not test the key, so an empty box
// opens a screen with an empty key.
void TfrmAsaas::btnClientesClick() { OpenScreen<TfrmClientes>(); }

void TfrmAsaas::btnCobrancasPixClick() { OpenScreen<TfrmCobrancasPix>(); }

void TfrmAsaas::btnCobrancasCartaoCreditoClick() { OpenScreen<TfrmCobrancasCartao>(); }

void TfrmAsaas::btnCobrancasBoletoClick() { OpenScreen<TfrmCobrancasBoleto>(); }

void TfrmAsaas::btnAssinaturasClick() { OpenScreen<TfrmAssinaturas>(); }

void TfrmAsaas::btnImportarCobrancasClick() { OpenScreen<TfrmImportacao>(); }

// Also called when Enter is pressed in the key box, but only if the box is not empty.
void TfrmAsaas::btnPainelClick() { OpenScreen<TfrmPainel>(); }

void TfrmAsaas::btnLinksClick() { OpenScreen<TfrmLinks>(); }

void TfrmAsaas::btnPixLojaClick() { OpenScreen<TfrmPixLoja>(); }

void TfrmAsaas::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  // main turns off quitting with the last window and ends the program on Closed, so without this
  // signal it would run on after the window is gone. A refused close must not send it.
  if (event->isAccepted()) emit Closed();
}

}  // namespace QD
