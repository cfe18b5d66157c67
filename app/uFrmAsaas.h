// Main window: the API key, the environment and the five working screens.
#pragma once

#include <QString>
#include <QWidget>

#include "QDAsaasTypes.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace QD {

class TClickableLabel;

class TfrmAsaas : public QWidget {
  Q_OBJECT
 public:
  // `configPath` is the settings file read at creation (DefaultConfigPath()).
  explicit TfrmAsaas(QString configPath, QWidget* parent = nullptr);
  TfrmAsaas();

  // Puts [LOCAL] API_KEY into the key box when the file exists, and points
  // every screen created afterwards at the file's API roots and CA file.
  // Throws std::runtime_error "LoadConfigIni " + cause when it cannot be read.
  void LoadConfigIni();

  // The environment picked in cmbAmbiente.
  TAmbiente Ambiente() const;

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

 signals:
  // The main window was closed: the application ends.
  void Closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // Opens screen T with this window's environment and key.
  template <class T>
  void OpenScreen();

  QString FConfigPath;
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
