// "Configurações": each environment's API root and CA file, and the request
// time limits. Saves to the per-user settings file only.
#pragma once

#include <QDialog>
#include <QString>

#include "Settings.h"

class QLineEdit;
class QSpinBox;
class QLabel;

namespace QD {

class TfrmConfiguracoes : public QDialog {
  Q_OBJECT
 public:
  // `settings` as loaded; `userPath` is where OK writes.
  TfrmConfiguracoes(const TSettings& settings, QString userPath, QWidget* parent = nullptr);

  // Checks every value; on the first bad one shows its Portuguese reason and
  // stays open. Otherwise saves, applies to screens opened from now on, and
  // closes. Returns whether it saved.
  bool btnOkClick();

  // What OK saved (valid after btnOkClick returned true).
  const TSettings& Result() const { return FSettings; }

 private:
  TSettings FSettings;
  QString FUserPath;
  QLineEdit* edtProductionRoot;
  QLineEdit* edtSandboxRoot;
  QLineEdit* edtProductionCaFile;
  QLineEdit* edtSandboxCaFile;
  QSpinBox* edtConnectTimeout;
  QSpinBox* edtIdleTimeout;
  QSpinBox* edtTotalTimeout;
};

}  // namespace QD
