#include <gtest/gtest.h>

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

int main(int argc, char** argv) {
  // Windows are drawn off screen unless a platform was chosen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Texts and numbers are checked in the Brazilian form.
  QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
  // Never the operator's keyring or settings: no session bus (so no keyring
  // answers), and a throw-away config location.
  qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/qd-no-session-bus");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
  QApplication app(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
