/*
 * Gives a working screen its own component, pointed at the configured endpoints, and ties Qt's
 * events to it: a fresh show runs FormShow under Guard, and a bare Esc closes a modal screen.
 */
#include "ScreenForm.h"

#include <QKeyEvent>
#include <QRandomGenerator>
#include <QShowEvent>

#include "AppConfig.h"
#include "ErrorDisplay.h"

namespace QD {

QString WindowTitle(const QString& baseCaption, TAmbiente ambiente) {
  return baseCaption + QStringLiteral(" - [Ambiente de ") + ToQ(EnumToIdentifier(ambiente)) +
         QStringLiteral("] ");
}

QString NewExternalReference(const QString& prefix) {
  return prefix + QString::number(QRandomGenerator::global()->bounded(9999999));
}

TScreenForm::TScreenForm(QWidget* owner, QString baseCaption)
    : QWidget(owner, Qt::Window), FBaseCaption(std::move(baseCaption)) {
  // Done at construction, so a screen whose SetAmbiente is not called still uses the configured
  // roots.
  ApplyEndpoints(Asaas);
  setWindowTitle(FBaseCaption);
}

void TScreenForm::SetAmbiente(TAmbiente ambiente) {
  Asaas.SetAmbiente(ambiente);
  // The CA file is chosen by the component's current environment, so this has to follow the
  // change.
  ApplyEndpoints(Asaas);
}

void TScreenForm::ApplyWindowTitle() {
  setWindowTitle(WindowTitle(FBaseCaption, Asaas.Ambiente()));
}

void TScreenForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A restore from the task bar is spontaneous: the screen is not shown anew.
  if (!event->spontaneous()) Guard(this, [this] { FormShow(); });
}

void TScreenForm::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      windowModality() != Qt::NonModal) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace QD
