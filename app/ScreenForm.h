// The base of every working screen and how an opener makes one.
#pragma once

#include <QString>
#include <QWidget>

#include "Conversions.h"
#include "QDAsaas.h"
#include "ScreenSeam.h"

class QKeyEvent;
class QShowEvent;

namespace QD {

// Base caption + " - [Ambiente de " + environment identifier + "] ".
QString WindowTitle(const QString& baseCaption, TAmbiente ambiente);

// An external reference drawn for a new record: prefix + a whole number from
// 0 to 9999998 (generator seeded once per process).
QString NewExternalReference(const QString& prefix);

// A top-level window that owns one TQDAsaas.
//
// The opener calls SetAmbiente and SetAPIKey (and a loader such as
// SetIdClient when the screen has one), then ShowScreen(). Each showing runs
// FormShow() through Guard: an error is reported and the window still opens.
// Closing hides the window; one shown with OpenScreen is also deleted.
class TScreenForm : public QWidget {
 public:
  // `owner` becomes the Qt parent (see ScreenOwner); the window is top-level.
  TScreenForm(QWidget* owner, QString baseCaption);

  // Also points Asaas at the environment's own CA file, if it has one.
  void SetAmbiente(TAmbiente ambiente);
  void SetAPIKey(const QString& apiKey) { Asaas.SetApiKey(ToStd(apiKey)); }

  const QString& BaseCaption() const { return FBaseCaption; }

  // Pointed at the configured API roots (ApplyEndpoints) on construction.
  TQDAsaas Asaas;

 protected:
  // The screen's showing steps; called on every (non-spontaneous) show.
  virtual void FormShow() {}
  // Sets the title from the base caption and Asaas.Ambiente().
  void ApplyWindowTitle();

  void showEvent(QShowEvent* event) override;
  // Esc closes a modal screen without saving.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString FBaseCaption;
};

// Creates screen T owned by ScreenOwner(opener) and hands it the opener's
// environment and key.
template <class T>
T* NewScreen(QWidget* opener, TAmbiente ambiente, const QString& apiKey) {
  auto* screen = new T(ScreenOwner(opener));
  screen->SetAmbiente(ambiente);
  screen->SetAPIKey(apiKey);
  return screen;
}

// Same, taking environment and key from the opener's own component.
template <class T>
T* NewScreenFrom(TScreenForm* opener) {
  return NewScreen<T>(opener, opener->Asaas.Ambiente(), ToQ(opener->Asaas.ApiKey()));
}

}  // namespace QD
