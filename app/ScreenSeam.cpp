/*
 * Routes dialogs and window showing through one replaceable object. Callers reach it with Seam(),
 * which returns the object gSeam points to or, when that is null, a Qt-backed default; TScopedSeam
 * swaps the pointer and restores it. The Qt message boxes take their texts through DisplayText,
 * while ShowModal combines ShowScreen with a local event loop. CentreOverMainWindow and
 * ScreenOwner look up the main window by object name at each call.
 */
#include "ScreenSeam.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPointer>
#include <QScreen>
#include <QUrl>

namespace QD {

namespace {

TScreenSeam* gSeam = nullptr;

QString ApplicationTitle() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Asaas") : name;
}

// Quits a local event loop once the watched window is hidden.
class THideWatcher : public QObject {
 public:
  THideWatcher(QWidget* window, QEventLoop* loop) : FLoop(loop) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide || event->type() == QEvent::Destroy) FLoop->quit();
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop* FLoop;
};

QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("frmAsaas") && !w->parentWidget()) return w;
  return nullptr;
}

}  // namespace

QString DisplayText(QString text) {
  // The pair goes first: "a\r\nb\rc" becomes "a\nb\nc", whereas replacing lone returns first would
  // turn the pair into two line breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void TQtScreenSeam::ShowError(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), DisplayText(message), QMessageBox::Ok,
                  parent);
  // Without this Qt guesses the format, and a message that looks like HTML would be rendered as
  // markup.
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TQtScreenSeam::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), DisplayText(text), QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

std::unique_ptr<QMessageBox> NewQuestionBox(QWidget* parent, const QString& question) {
  auto box = std::make_unique<QMessageBox>(QMessageBox::Question, ApplicationTitle(),
                                           DisplayText(question),
                                           QMessageBox::Yes | QMessageBox::No, parent);
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(QMessageBox::No);
  return box;
}

bool TQtScreenSeam::Confirm(QWidget* parent, const QString& question) {
  return NewQuestionBox(parent, question)->exec() == QMessageBox::Yes;
}

std::unique_ptr<QTranslator> InstallQtTranslations() {
  auto translator = std::make_unique<QTranslator>();
  // qtbase holds the standard buttons, the edit boxes' menu and the dialogs.
  if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  // The application keeps only a raw pointer, so the caller has to hold the result for as long as
  // the translations are wanted.
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

void TQtScreenSeam::ShowModal(QWidget* window) {
  QPointer<QWidget> guard(window);
  const Qt::WindowModality previous = window->windowModality();
  // Set before showing, because a modality change has no effect on a window that is already
  // visible.
  window->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  THideWatcher watcher(window, &loop);
  ShowScreen(window);
  // If the window was hidden again while being shown, quit() came before exec() and had no effect;
  // entering the loop then would wait for a hide that has already happened.
  if (window->isVisible()) loop.exec();
  // A window with WA_DeleteOnClose may be gone once the loop ends; the guard is null then and
  // nothing is restored.
  if (guard) {
    window->removeEventFilter(&watcher);
    window->setWindowModality(previous);
  }
}

void TQtScreenSeam::OpenUrl(const QString& url) {
  QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

QString TScreenSeam::ChooseOpenFile(QWidget*, const QString&, const QString&) { return {}; }

QString TQtScreenSeam::ChooseOpenFile(QWidget* parent, const QString& caption,
                                      const QString& filter) {
  return QFileDialog::getOpenFileName(parent, caption, QString(), filter);
}

QString TScreenSeam::ChooseSaveFile(QWidget*, const QString&, const QString&, const QString&) {
  return {};
}

QString TQtScreenSeam::ChooseSaveFile(QWidget* parent, const QString& caption,
                                      const QString& fileName, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, fileName, filter);
}

TScreenSeam& Seam() {
  static TQtScreenSeam qtSeam;
  return gSeam ? *gSeam : qtSeam;
}

// Scopes may nest, but must end in reverse order for FPrevious to be right. The seam is not owned
// and has to outlive the scope.
TScopedSeam::TScopedSeam(TScreenSeam& seam) : FPrevious(gSeam) { gSeam = &seam; }
TScopedSeam::~TScopedSeam() { gSeam = FPrevious; }

bool ConfirmDeletion(QWidget* parent, const QString& question, const QString& name) {
  return Seam().Confirm(parent, question + name);
}

void ShowSuccess(QWidget* parent, const QString& sentence, const QString& id) {
  Seam().ShowMessage(parent, sentence + QStringLiteral("\r\rId: ") + id);
}

void CentreOverMainWindow(QWidget* window) {
  QWidget* main = MainWindow();
  QRect area;
  if (main && main != window) {
    area = main->frameGeometry();
  } else if (QScreen* screen = window->screen()) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  // Centres are whole pixels: an 800x600 main frame at (100,100) has its centre at (499,399), so a
  // 400x300 window lands at (300,250).
  QRect frame = window->frameGeometry();
  frame.moveCenter(area.center());
  window->move(frame.topLeft());
}

QWidget* ScreenOwner(QWidget* opener) {
  if (QWidget* main = MainWindow()) return main;
  return opener ? opener->window() : nullptr;
}

void ShowScreen(QWidget* window) {
  CentreOverMainWindow(window);
  window->show();
  window->raise();
  window->activateWindow();
}

void OpenScreen(QWidget* window) {
  // Needs a heap-allocated window; plain pointers to it dangle once it has closed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  ShowScreen(window);
}

}  // namespace QD
