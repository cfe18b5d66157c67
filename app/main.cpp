// Entry point of the desktop application.
#include <QApplication>

#include "ScreenKit.h"
#include "uFrmAsaas.h"

int main(int argc, char* argv[]) {
  // Unreleased memory at exit is reported by LeakSanitizer in sanitized builds.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Asaas Desktop"));
  // Qt's own texts (standard buttons, the edit boxes' menu) in Portuguese,
  // like the rest of the application.
  const auto translations = QD::InstallQtTranslations();
  // The application ends with the main window, whatever screens are open.
  QApplication::setQuitOnLastWindowClosed(false);

  QD::TfrmAsaas frmAsaas;
  QObject::connect(&frmAsaas, &QD::TfrmAsaas::Closed, &app, &QApplication::quit);

  // Screens are made when the operator opens them, not before.
  QD::ShowScreen(&frmAsaas);
  return QApplication::exec();
}
