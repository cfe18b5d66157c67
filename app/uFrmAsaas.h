// Main window: the API key, the environment and the five working screens.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "KeyStore.h"
#include "QDAsaasTypes.h"
#include "Settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace QD {

class TClickableLabel;

class TfrmAsaas : public QWidget {
  Q_OBJECT
 public:
  // `configPath` is the config.ini read at creation (DefaultConfigPath());
  // `userPath` the per-user settings file (empty: UserSettingsPath()).
  explicit TfrmAsaas(QString configPath, QWidget* parent = nullptr, QString userPath = {},
                     TKeyStore keyStore = TKeyStore());
  // With any key store (one that answers later, in tests).
  TfrmAsaas(QString configPath, QWidget* parent, QString userPath,
            std::shared_ptr<const TKeyStore> keyStore);
  TfrmAsaas();

  // Loads the settings (config.ini beside the executable, then the per-user
  // file): puts config.ini's API_KEY into the key box when it has one, selects
  // the environment last used, and points every screen created afterwards at
  // the configured roots, CA files and time limits. Throws std::runtime_error
  // "LoadConfigIni " + cause when a file cannot be read.
  void LoadConfigIni();

  // The environment picked in cmbAmbiente.
  TAmbiente Ambiente() const;

  // True while the keyring has not answered the last read of the key (the
  // first one starts when the window is first shown).
  bool KeyringPending() const { return FKeyPending; }

  // Handlers.
  void FormCreate();
  void cmbAmbienteChange();
  void lblApiKeyAsaasClick();
  void imgPagClick();
  void imgVardenClick();
  void lblStoreClick();
  void btnClientesClick();
  void btnCobrancasPixClick();
  void btnCobrancasCartaoCreditoClick();
  void btnCobrancasBoletoClick();
  void btnAssinaturasClick();
  void btnImportarCobrancasClick();
  void btnPainelClick();
  void btnLinksClick();
  void btnPixLojaClick();
  // The key in the system keyring, one entry per environment.
  void btnLembrarChaveClick();
  void btnEsquecerChaveClick();
  // Moves a key found in config.ini into the keyring and out of the file.
  void btnMoverChaveClick();
  void btnConfiguracoesClick();

 signals:
  // The main window was closed: the application ends.
  void Closed();
  // The keyring answered a read of the key (KeyringPending() is false now).
  void StoredKeyRead();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Opens screen T with this window's environment and key.
  template <class T>
  void OpenScreen();

  // cmbAmbiente's change: the label, the saved choice, the stored key.
  void AmbienteChosen();
  // Asks the keyring for the key of the selected environment without
  // waiting; StoredKeyAnswered fills the key box when it answers.
  void LoadStoredKey();
  void StoredKeyAnswered(const TKeyStoreResult& result);
  // Shows the keyring's answer beside the key; the first time no keyring
  // answers an operator's action, also in a message box.
  void ReportKeyring(const TKeyStoreResult& result, bool operatorAsked);
  void ReportFailedKeyAction(const TKeyStoreResult& result);

  QString FConfigPath;
  QString FUserPath;
  std::shared_ptr<const TKeyStore> FKeyStore;
  TSettings FSettings;
  QString FStoredKey;  // what the keyring put into the key box, if anything
  bool FToldUnavailable = false;
  bool FReadKeyOnShow = false;  // the key box had no key when the window was made
  bool FKeyPending = false;
  int FKeyRequest = 0;  // the latest read; older answers are dropped
  QLabel* lblChaveAviso;
  QWidget* pnlMoverChave;
  QLineEdit* edtApiKey;
  TClickableLabel* lblApiKeyAsaas;
  QComboBox* cmbAmbiente;
  QLabel* lblVersion;
  TClickableLabel* lblStore;
};

// Addresses the main window opens (the maker's are placeholders under the
// reserved .example domain).
namespace Links {
inline const QString kSettingsProduction = QStringLiteral("https://www.asaas.com/config/index");
inline const QString kSettingsSandbox = QStringLiteral("https://sandbox.asaas.com/config/index");
inline const QString kServiceSignUp = QStringLiteral("https://www.asaas.com/");
inline const QString kMakerHome = QStringLiteral("https://www.varden.example/");
inline const QString kMakerStore = QStringLiteral("https://store.varden.example");
}  // namespace Links

}  // namespace QD
