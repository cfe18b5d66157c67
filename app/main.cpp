// Entry point of the desktop application.
#include <QApplication>

#include "ScreenKit.h"
#include "uFrmAsaas.h"
#include "uFrmClientesNotification.h"
#ifdef QD_HAVE_uFrmCobrancasCartao
#include "uFrmCobrancasCartao.h"
#endif
#ifdef QD_HAVE_uFrmAssinaturasUpdate
#include "uFrmAssinaturasUpdate.h"
#endif

int main(int argc, char* argv[]) {
  // Unreleased memory at exit is reported by LeakSanitizer in sanitized builds.
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Asaas Desktop"));
  // Qt's own texts (standard buttons, the edit boxes' menu) in Portuguese,
  // like the rest of the application.
  const auto translations = QD::InstallQtTranslations();
  // Screens only hide when closed; the application ends with the main window.
  QApplication::setQuitOnLastWindowClosed(false);

  QD::TfrmAsaas frmAsaas;
  QObject::connect(&frmAsaas, &QD::TfrmAsaas::Closed, &app, &QApplication::quit);

  // One hidden instance of each; nothing ever shows them. The main window
  // owns them, so they are released when the application ends.
#ifdef QD_HAVE_uFrmCobrancasCartao
  new QD::TfrmCobrancasCartao(&frmAsaas);
#endif
#ifdef QD_HAVE_uFrmAssinaturasUpdate
  new QD::TfrmAssinaturasUpdate(&frmAsaas);
#endif
  new QD::TfrmClientesNotification(&frmAsaas);

  QD::ShowScreen(&frmAsaas);
  return QApplication::exec();
}
