/*
 * Builds the settings form from a loaded TSettings and, on OK, turns the fields back into one. A
 * field whose key is in FromConfigIni is shown read-only, because config.ini wins over what this
 * form could save. OK runs in a fixed order: check the roots, check the CA files, save to the
 * per-user path, then replace FSettings, call UseSettings and close. A failed check or a save that
 * throws ends that path early, with the dialog still open and FSettings as it was.
 */
#include "SettingsDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ScreenKit.h"

namespace QD {

namespace {

const QString kLockedHint =
    QStringLiteral("Definido no config.ini ao lado do programa, que prevalece sobre esta tela.");

// A locked box is read-only rather than disabled, so its text can still be selected and copied.
// The placeholder shows only while the box is empty, which is the state that stands for the
// default.
QLineEdit* PathEdit(const char* name, const std::string& value, bool locked, QWidget* parent) {
  auto* edit = new QLineEdit(ToQ(value), parent);
  edit->setObjectName(QLatin1String(name));
  edit->setClearButtonEnabled(true);
  edit->setPlaceholderText(QStringLiteral("(padrão)"));
  if (locked) {
    edit->setReadOnly(true);
    edit->setToolTip(kLockedHint);
  }
  return edit;
}

QSpinBox* Seconds(const char* name, int value, bool locked, QWidget* parent) {
  auto* spin = new QSpinBox(parent);
  spin->setObjectName(QLatin1String(name));
  // The range must be set before the value. A new QSpinBox allows 0 to 99, so setValue(300) done
  // first would be cut to 99.
  spin->setRange(1, kLongestLimitSeconds);
  spin->setSuffix(QStringLiteral(" s"));
  spin->setValue(value);
  if (locked) {
    spin->setReadOnly(true);
    spin->setToolTip(kLockedHint);
  }
  return spin;
}

}  // namespace

TfrmConfiguracoes::TfrmConfiguracoes(const TSettings& settings, QString userPath, QWidget* parent)
    : QDialog(parent), FSettings(settings), FUserPath(std::move(userPath)) {
  setObjectName(QStringLiteral("frmConfiguracoes"));
  setWindowTitle(QStringLiteral("Configurações"));
  const auto& locked = settings.FromConfigIni;
  auto* root = new QVBoxLayout(this);

  // Builds one environment's group and hands both new boxes back through the reference parameters,
  // so the same code fills the production and the sandbox members. Capturing by reference works
  // because the lambda runs only inside this constructor.
  auto environment = [&](const QString& title, const char* rootName, const std::string& rootValue,
                         const char* rootKey, const char* caName, const std::string& caValue,
                         const char* caKey, QLineEdit*& rootEdit, QLineEdit*& caEdit) {
    auto* group = new QGroupBox(title, this);
    auto* form = new QFormLayout(group);
    rootEdit = PathEdit(rootName, rootValue, locked.contains(rootKey), group);
    caEdit = PathEdit(caName, caValue, locked.contains(caKey), group);
    auto* browse = new QPushButton(QStringLiteral("…"), group);
    // The browse button writes with setText, which a read-only box still accepts, so a locked box
    // needs its button disabled too.
    browse->setEnabled(!caEdit->isReadOnly());
    browse->setToolTip(QStringLiteral("Escolher o arquivo"));
    // The click handler runs long after this call, so it captures a copy of the pointer and not
    // the reference parameter.
    QLineEdit* target = caEdit;
    connect(browse, &QPushButton::clicked, this, [this, target] {
      const QString file = QFileDialog::getOpenFileName(
          this, QStringLiteral("Certificado de CA (PEM)"), target->text(),
          QStringLiteral("Certificados (*.pem *.crt);;Todos os arquivos (*)"));
      // Cancelling the file dialog gives an empty string, and the path already in the box is kept.
      if (!file.isEmpty()) target->setText(file);
    });
    auto* caRow = new QHBoxLayout;
    caRow->addWidget(caEdit, 1);
    caRow->addWidget(browse);
    form->addRow(QStringLiteral("Endereço da API (https):"), rootEdit);
    form->addRow(QStringLiteral("Arquivo de CA extra:"), caRow);
    root->addWidget(group);
  };
  environment(QStringLiteral("Produção"), "edtProductionRoot", settings.ProductionRoot,
              SettingKey::kProductionRoot, "edtProductionCaFile", settings.ProductionCaFile,
              SettingKey::kProductionCaFile, edtProductionRoot, edtProductionCaFile);
  environment(QStringLiteral("Sandbox"), "edtSandboxRoot", settings.SandboxRoot,
              SettingKey::kSandboxRoot, "edtSandboxCaFile", settings.SandboxCaFile,
              SettingKey::kSandboxCaFile, edtSandboxRoot, edtSandboxCaFile);

  auto* limits = new QGroupBox(QStringLiteral("Tempo limite de cada pedido"), this);
  auto* form = new QFormLayout(limits);
  edtConnectTimeout = Seconds("edtConnectTimeout", settings.Limits.ConnectSeconds,
                              locked.contains(SettingKey::kConnectTimeout), limits);
  edtIdleTimeout = Seconds("edtIdleTimeout", settings.Limits.IdleSeconds,
                           locked.contains(SettingKey::kIdleTimeout), limits);
  edtTotalTimeout = Seconds("edtTotalTimeout", settings.Limits.TotalSeconds,
                            locked.contains(SettingKey::kTotalTimeout), limits);
  form->addRow(QStringLiteral("Para conectar:"), edtConnectTimeout);
  form->addRow(QStringLiteral("Sem receber nada:"), edtIdleTimeout);
  form->addRow(QStringLiteral("No total:"), edtTotalTimeout);
  root->addWidget(limits);

  auto* note = new QLabel(
      QStringLiteral("Vazio = o padrão do serviço. Vale para as telas abertas daqui em diante."),
      this);
  note->setWordWrap(true);
  root->addWidget(note);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("btnOk"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
  // OK goes to btnOkClick and not straight to accept(), so that the checks and the save decide
  // whether the dialog closes.
  Connect(buttons, &QDialogButtonBox::accepted, this, [this] { btnOkClick(); });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  root->addWidget(buttons);
}

bool TfrmConfiguracoes::btnOkClick() {
  // Trimmed once here, so the text that is checked is also the text that is saved, and a box of
  // spaces counts as empty.
  const QString roots[] = {edtProductionRoot->text().trimmed(), edtSandboxRoot->text().trimmed()};
  const QString cas[] = {edtProductionCaFile->text().trimmed(), edtSandboxCaFile->text().trimmed()};
  for (const QString& r : roots) {
    if (const QString why = CheckApiRoot(r); !why.isEmpty()) {
      Seam().ShowError(this, why);
      return false;
    }
  }
  for (const QString& c : cas) {
    if (const QString why = CheckCaFile(c); !why.isEmpty()) {
      Seam().ShowError(this, why);
      return false;
    }
  }
  // Starting from a copy carries along what the form has no field for, such as Ambiente and
  // ApiKey.
  TSettings next = FSettings;
  next.ProductionRoot = ToStd(roots[0]);
  next.SandboxRoot = ToStd(roots[1]);
  next.ProductionCaFile = ToStd(cas[0]);
  next.SandboxCaFile = ToStd(cas[1]);
  next.Limits = {edtConnectTimeout->value(), edtIdleTimeout->value(), edtTotalTimeout->value()};
  try {
    SaveUserSettings(next, FUserPath);
  } catch (const std::exception& e) {
    Seam().ShowError(this, QString::fromUtf8(e.what()));
    return false;
  }
  // Reached only after the save succeeded, so a throw above changes neither Result() nor the
  // running program. `next` must not be read after the move.
  FSettings = std::move(next);
  UseSettings(FSettings);
  accept();
  return true;
}

}  // namespace QD
