// Runs a blocking request off the interface thread while the windows keep
// painting.
//
// RunRequest starts the request on a worker thread and waits for it in a
// local event loop. Meanwhile input to every window of the application is
// dropped (a second click cannot start a second request; the windows still
// repaint, move and resize), and after kWaitDialogDelayMs a small dialog
// "Aguarde… <what>" with "Cancelar" appears over the window that asked.
// Whatever the request returns or throws reaches the caller on the interface
// thread, as if the call had been made there.
//
// The request must not touch a widget: it runs on the worker.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <stop_token>

namespace QD {

// How long a request runs before the waiting dialog shows.
inline constexpr int kWaitDialogDelayMs = 400;

struct TRequestOptions;

// What the worker may tell the waiting dialog (Report is thread-safe), and
// whether the operator gave up.
class TRequestProgress {
 public:
  // Turns the dialog's bar into "done of total" (total <= 0: keeps it busy).
  void Report(long long done, long long total);
  // True once the operator pressed "Cancelar". Read it on the worker.
  bool Cancelled() const { return FStop.stop_requested(); }
  // Stopped once the operator pressed "Cancelar", for the whole run.
  std::stop_token StopToken() const { return FStop; }

 private:
  friend class TRequestRun;
  friend void RunRequest(const TRequestOptions& options,
                         const std::function<void(TRequestProgress&)>& request);
  std::stop_token FStop;
  std::atomic<long long> FDone{0};
  std::atomic<long long> FTotal{0};
  std::atomic<bool> FReported{false};
};

struct TRequestOptions {
  // The window that asks: the dialog is centred over it. May be null.
  QWidget* Window = nullptr;
  // Shown after "Aguarde… "; a generic text when empty.
  QString What;
  // Called on the worker with the run's stop token before the request, and
  // with an empty token after it: hands the cancellation to whatever the
  // request calls (the client's SetStopToken), so that a cancel reaches
  // every request of the run, also one that has not started yet.
  std::function<void(std::stop_token)> Watch;
  // Called once on the interface thread when "Cancelar" is pressed, besides
  // the stop of Watch's token: for a request that cannot take a token.
  // Without Watch and Cancel the dialog offers no "Cancelar".
  std::function<void()> Cancel;
  // The bar's text once the request reports progress: %v done, %m total.
  QString ProgressFormat = QStringLiteral("%v de %m");
};

// Runs `request` as described above and returns once it has ended. An
// exception thrown by the request is rethrown here. Only one request runs at
// a time: a call made while another one waits throws std::runtime_error
// without running anything.
void RunRequest(const TRequestOptions& options,
                const std::function<void(TRequestProgress&)>& request);

// True while RunRequest waits.
bool RequestRunning();

// The waiting dialog while it is shown (tests and the scripted walk).
QWidget* WaitDialog();

// The window whose handler is running: set by the screens' guard for the
// handler's duration, so that a request knows which window asked.
class TRequestContext {
 public:
  explicit TRequestContext(QWidget* window);
  ~TRequestContext();
  TRequestContext(const TRequestContext&) = delete;
  TRequestContext& operator=(const TRequestContext&) = delete;

  // The innermost context still alive; null outside any handler.
  static QWidget* Current();

 private:
  QPointer<QWidget> FWindow;
  TRequestContext* FOuter;
};

}  // namespace QD
