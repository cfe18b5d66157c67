#include "Busy.h"

#include <QApplication>

#include "ScreenForm.h"

namespace QD {

TBusyCursor::TBusyCursor() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QApplication::restoreOverrideCursor();
}

TRequestOptions BusyOptions(const QString& what) {
  TRequestOptions options;
  options.What = what;
  // The handler's window; outside a handler, the window the operator is in.
  QWidget* context = TRequestContext::Current();
  if (!context) context = QApplication::activeWindow();
  if (!context) return options;
  options.Window = context->window();
  // Requests go through the component of the screen that asks (a child
  // window, such as a modal form, asks through its own).
  for (QWidget* w = context; w; w = w->parentWidget()) {
    if (auto* screen = dynamic_cast<TScreenForm*>(w)) {
      TQDAsaas* asaas = &screen->Asaas;
      options.Watch = [asaas](std::stop_token stop) { asaas->SetStopToken(std::move(stop)); };
      break;
    }
  }
  return options;
}

}  // namespace QD
