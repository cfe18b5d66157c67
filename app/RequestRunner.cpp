#include "RequestRunner.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <climits>
#include <exception>
#include <stdexcept>
#include <stop_token>
#include <thread>

namespace QD {

void TRequestProgress::Report(long long done, long long total) {
  FDone.store(done);
  FTotal.store(total);
  FReported.store(true);
}

namespace {

bool gRunning = false;
TRequestContext* gInnermost = nullptr;
QPointer<QDialog> gDialog;

constexpr int kPollMs = 100;

// "Cancelar", Esc and the title bar's close button all ask to cancel; the
// dialog stays until the request has really ended.
class TWaitDialog : public QDialog {
 public:
  TWaitDialog(QWidget* parent, std::function<void()> onCancel)
      : QDialog(parent), FOnCancel(std::move(onCancel)) {}
  void reject() override {
    if (FOnCancel) FOnCancel();
  }

 private:
  std::function<void()> FOnCancel;
};

// Drops the operator's input to every window but the waiting dialog, so that
// nothing can start while a request waits; painting and window moves pass.
class TInputBlocker : public QObject {
 public:
  explicit TInputBlocker(const QPointer<QDialog>& dialog) : FDialog(dialog) {
    qApp->installEventFilter(this);
  }
  ~TInputBlocker() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!IsInput(event->type())) return false;
    return !InDialog(watched);
  }

 private:
  static bool IsInput(QEvent::Type type) {
    switch (type) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::NonClientAreaMouseButtonPress:
      case QEvent::NonClientAreaMouseButtonRelease:
      case QEvent::NonClientAreaMouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::InputMethod:
      // A window closed now would leave its handler writing into a hidden
      // window; the operator cancels instead.
      case QEvent::Close:
        return true;
      default:
        return false;
    }
  }

  bool InDialog(QObject* watched) const {
    QDialog* dialog = FDialog.data();
    if (!dialog) return false;
    if (auto* widget = qobject_cast<QWidget*>(watched))
      return widget == dialog || dialog->isAncestorOf(widget);
    if (auto* window = qobject_cast<QWindow*>(watched)) return window == dialog->windowHandle();
    return false;
  }

  const QPointer<QDialog>& FDialog;
};

}  // namespace

// One request in flight: its worker, its dialog and the timers that drive it.
class TRequestRun {
 public:
  TRequestRun(const TRequestOptions& options, TRequestProgress& progress)
      : FOptions(options), FProgress(progress), FWindow(options.Window) {}

  ~TRequestRun() {
    if (FDialog) {
      FDialog->hide();
      delete FDialog.data();
    }
    gDialog = nullptr;
  }

  void Start(std::stop_source stop) {
    FStop = std::move(stop);
    QTimer::singleShot(kWaitDialogDelayMs, &FTimers, [this] { ShowDialog(); });
    FPoll.setInterval(kPollMs);
    QObject::connect(&FPoll, &QTimer::timeout, &FTimers, [this] { Poll(); });
    FPoll.start();
  }

  static bool CanCancel(const TRequestOptions& options) { return options.Watch || options.Cancel; }

  // Once: the stop stays requested for the rest of the run, so a request
  // that starts after it (the next page, a retry) ends too.
  void RequestCancel() {
    if (!CanCancel(FOptions) || FCancelAsked) return;
    FCancelAsked = true;
    FStop.request_stop();
    if (FOptions.Cancel) FOptions.Cancel();
    if (FDialog) {
      FLabel->setText(QStringLiteral("Cancelando…"));
      FCancelButton->setEnabled(false);
    }
  }

  QPointer<QDialog>& Dialog() { return FDialog; }

 private:
  void ShowDialog() {
    auto* dialog = new TWaitDialog(FWindow.data(), [this] { RequestCancel(); });
    dialog->setObjectName(QStringLiteral("dlgAguarde"));
    dialog->setWindowTitle(QCoreApplication::applicationName());
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    auto* layout = new QVBoxLayout(dialog);
    const QString what =
        FOptions.What.isEmpty() ? QStringLiteral("comunicando com o Asaas") : FOptions.What;
    FLabel = new QLabel(QStringLiteral("Aguarde… ") + what, dialog);
    FLabel->setObjectName(QStringLiteral("lblAguarde"));
    FLabel->setWordWrap(true);
    FBar = new QProgressBar(dialog);
    FBar->setObjectName(QStringLiteral("pbAguarde"));
    FBar->setRange(0, 0);
    FBar->setTextVisible(false);
    FCancelButton = new QPushButton(QStringLiteral("Cancelar"), dialog);
    FCancelButton->setObjectName(QStringLiteral("btnCancelar"));
    FCancelButton->setVisible(CanCancel(FOptions));
    // Enter typed out of habit must not cancel.
    FCancelButton->setAutoDefault(false);
    QObject::connect(FCancelButton, &QPushButton::clicked, dialog, [this] { RequestCancel(); });
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(FCancelButton);
    layout->addWidget(FLabel);
    layout->addWidget(FBar);
    layout->addLayout(buttons);
    dialog->setMinimumWidth(340);
    FDialog = dialog;
    gDialog = dialog;
    Poll();
    dialog->adjustSize();
    if (QWidget* window = FWindow.data(); window && window->isVisible()) {
      QRect frame = dialog->frameGeometry();
      frame.moveCenter(window->frameGeometry().center());
      dialog->move(frame.topLeft());
    }
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
  }

  void Poll() {
    if (!FDialog || !FProgress.FReported.load()) return;
    const long long total = FProgress.FTotal.load();
    const long long done = FProgress.FDone.load();
    if (total > 0) {
      FBar->setRange(0, static_cast<int>(std::min<long long>(total, INT_MAX)));
      FBar->setValue(static_cast<int>(std::min(done, total)));
      FBar->setFormat(FOptions.ProgressFormat);
      FBar->setTextVisible(true);
    }
  }

  const TRequestOptions& FOptions;
  TRequestProgress& FProgress;
  QPointer<QWidget> FWindow;
  std::stop_source FStop{std::nostopstate};
  bool FCancelAsked = false;
  QObject FTimers;  // context of the timers: they stop with the run
  QTimer FPoll;
  QPointer<QDialog> FDialog;
  QLabel* FLabel = nullptr;
  QProgressBar* FBar = nullptr;
  QPushButton* FCancelButton = nullptr;
};

void RunRequest(const TRequestOptions& options,
                const std::function<void(TRequestProgress&)>& request) {
  TRequestProgress progress;
  // Without windows (or off the interface thread) there is nothing to keep
  // painting: the request runs where it is.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance()) ||
      QThread::currentThread() != QCoreApplication::instance()->thread()) {
    request(progress);
    return;
  }
  if (gRunning)
    throw std::runtime_error(
        "Outra operação ainda está em andamento. Aguarde o fim dela e tente novamente.");
  gRunning = true;
  struct TRunningFlag {
    ~TRunningFlag() { gRunning = false; }
  } runningFlag;

  QApplication::setOverrideCursor(Qt::BusyCursor);
  struct TCursor {
    ~TCursor() { QApplication::restoreOverrideCursor(); }
  } cursor;

  TRequestRun run(options, progress);
  TInputBlocker blocker(run.Dialog());
  QEventLoop loop;
  std::atomic<bool> done{false};
  std::exception_ptr error;
  // Leaving this scope by any path stops the worker and waits for it.
  std::jthread worker([&](std::stop_token stop) {
    progress.FStop = stop;
    try {
      if (options.Watch) options.Watch(stop);
      struct TUnwatch {
        const TRequestOptions& options;
        ~TUnwatch() {
          if (options.Watch) options.Watch({});
        }
      } unwatch{options};
      request(progress);
    } catch (...) {
      error = std::current_exception();
    }
    done.store(true);
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  run.Start(worker.get_stop_source());
  if (!done.load()) loop.exec();
  if (!done.load()) {
    // The loop was ended from outside: the application is quitting. End the
    // request and wait for it, still serving the windows.
    run.RequestCancel();
    while (!done.load()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
  worker.join();
  if (error) std::rethrow_exception(error);
}

bool RequestRunning() { return gRunning; }

QWidget* WaitDialog() { return gDialog.data(); }

TRequestContext::TRequestContext(QWidget* window) : FWindow(window), FOuter(gInnermost) {
  gInnermost = this;
}

TRequestContext::~TRequestContext() { gInnermost = FOuter; }

QWidget* TRequestContext::Current() {
  for (TRequestContext* c = gInnermost; c; c = c->FOuter)
    if (c->FWindow) return c->FWindow.data();
  return nullptr;
}

}  // namespace QD
