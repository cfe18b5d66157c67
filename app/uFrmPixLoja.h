// The shop's counter PIX QR Code: one of the account's keys, an optional
// value and description; the service makes the static BR Code and our own
// encoder draws it, to copy, print or save.
#pragma once

#include <QImage>

#include "ScreenKit.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace QD {

class TPictureBox;

class TfrmPixLoja : public TScreenForm {
 public:
  explicit TfrmPixLoja(QWidget* owner = nullptr);

  void btnAtualizarChavesClick();
  void btnNovaChaveClick();
  void btnGerarClick();
  void btnCopiarCodigoClick();
  void btnSalvarPngClick();

 protected:
  void FormShow() override;

 private:
  // Empties the result: a changed key or value makes the shown code stale.
  void ClearResult();

  QComboBox* cmbChave;
  QPushButton* btnAtualizarChaves;
  QPushButton* btnNovaChave;
  QLineEdit* edtValor;
  QLineEdit* edtDescricao;
  QPushButton* btnGerar;
  TPictureBox* imgQr;
  QPlainTextEdit* MemoPayload;
  QPushButton* btnCopiarCodigo;
  QPushButton* btnSalvarPng;
  TStatusBar* StatusBar;
  QImage FQr;
};

}  // namespace QD
