// Shared machinery of the application's screens.
//
// Every window builds on this header; a new screen needs nothing else:
//
//  * TScreenSeam: the one door to everything that blocks or leaves the
//    process (error box, message box, Yes/No question, modal showing, web
//    pages). Production uses Qt's dialogs; tests install a scripted fake with
//    TScopedSeam. Texts keep their carriage returns ("\r"); the production
//    seam turns them into line breaks only when it draws them.
//  * Guard / Connect: run a handler so that no exception reaches Qt's event
//    loop; the message goes to the default error display.
//  * TBusyCursor / Busy: the wait cursor while a request runs.
//  * TScreenForm: base of every working screen: owns `Asaas`, takes the
//    environment and key through SetAmbiente/SetAPIKey, runs FormShow
//    (guarded) each time it is shown, and only hides when closed.
//  * Texts and conversions: window title, record count, money, dates in
//    grids, enumerations, locale numbers, filter values.
//  * Configuration: config.ini beside the executable and the API roots every
//    new TQDAsaas is pointed at.
//
// The grid and its in-memory table live in DataGrid.h.
#pragma once

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QWidget>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

#include "QDAsaas.h"
#include "QDAsaasTypes.h"

namespace QD {

// ---------------------------------------------------------------- the seam --

// Everything a screen does that would block or leave the process.
class TScreenSeam {
 public:
  virtual ~TScreenSeam() = default;
  // The application's default error display (error icon, one OK button).
  virtual void ShowError(QWidget* parent, const QString& message) = 0;
  // Plain message box: no icon, one OK button, centred.
  virtual void ShowMessage(QWidget* parent, const QString& text) = 0;
  // Yes/No question, centred; true for Yes.
  virtual bool Confirm(QWidget* parent, const QString& question) = 0;
  // Shows `window` modally and returns once it has been closed (hidden).
  virtual void ShowModal(QWidget* window) = 0;
  // Hands the address to the desktop's default handler; does not wait.
  virtual void OpenUrl(const QString& url) = 0;
};

// QMessageBox and QDesktopServices.
class TQtScreenSeam : public TScreenSeam {
 public:
  void ShowError(QWidget* parent, const QString& message) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& question) override;
  void ShowModal(QWidget* window) override;
  void OpenUrl(const QString& url) override;
};

// The seam in use (the Qt one unless a TScopedSeam is alive).
TScreenSeam& Seam();

// Installs `seam` for its own lifetime, then puts the previous one back.
class TScopedSeam {
 public:
  explicit TScopedSeam(TScreenSeam& seam);
  ~TScopedSeam();
  TScopedSeam(const TScopedSeam&) = delete;
  TScopedSeam& operator=(const TScopedSeam&) = delete;

 private:
  TScreenSeam* FPrevious;
};

// Display form of a system text: each "\r\n" or lone "\r" becomes "\n".
QString DisplayText(QString text);

// ------------------------------------------------------------------ guard --

// The message an escaped exception is shown with.
QString ExceptionMessage(const std::exception_ptr& error);

// Runs `handler`; any exception ends it and reaches Seam().ShowError.
// Returns false when the handler failed.
template <class F>
bool Guard(QWidget* context, F&& handler) {
  try {
    std::forward<F>(handler)();
    return true;
  } catch (...) {
    Seam().ShowError(context, ExceptionMessage(std::current_exception()));
    return false;
  }
}

// QObject::connect with the handler wrapped in Guard (signal arguments are
// dropped: handlers read their controls).
template <class Sender, class Signal, class F>
void Connect(Sender* sender, Signal signal, QWidget* context, F handler) {
  QObject::connect(sender, signal, context,
                   [context, handler = std::move(handler)] { Guard(context, handler); });
}

// Wait cursor for the lifetime of the object.
class TBusyCursor {
 public:
  TBusyCursor();
  ~TBusyCursor();
  TBusyCursor(const TBusyCursor&) = delete;
  TBusyCursor& operator=(const TBusyCursor&) = delete;
};

// Runs one request under the wait cursor and returns its result.
template <class F>
auto Busy(F&& request) -> decltype(request()) {
  TBusyCursor cursor;
  return std::forward<F>(request)();
}

// ---------------------------------------------------------- conversions --

inline QString ToQ(const std::string& s) { return QString::fromStdString(s); }
inline QString ToQ(std::string_view s) {
  return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}
inline std::string ToStd(const QString& s) { return s.toStdString(); }

// TDateTime (days since 1899-12-30, local time) <-> Qt. Whole milliseconds.
QDateTime ToQDateTime(TDateTime value);
TDateTime FromQDateTime(const QDateTime& value);
// The date part only (time dropped), as a TDate.
TDate FromQDate(const QDate& value);

// Reads a decimal number in the locale's form, without thousands separators
// (leading/trailing blanks allowed). Throws std::invalid_argument
// "'<text>' is not a valid floating point value".
double ReadMoney(const QString& text, const QLocale& locale = QLocale());
// Reads a whole number (optional sign, decimal digits, blanks around).
// Throws std::invalid_argument "'<text>' is not a valid integer value".
int ReadInteger(const QString& text);

// ----------------------------------------------------------------- texts --

// Base caption + " - [Ambiente de " + environment identifier + "] ".
QString WindowTitle(const QString& baseCaption, TAmbiente ambiente);

// "[" + count + "] Registro(s) retornado da consulta".
QString RecordCountText(qsizetype count);

// "R$ " + the amount grouped by thousands with the locale's separators and
// exactly two decimals (1234.5 -> "R$ 1.234,50" in pt_BR). Negative amounts
// carry the sign in front: "-R$ 1,00".
QString MoneyText(double value, const QLocale& locale = QLocale());

// A date-time written into a grid's text column: the locale's short date, a
// blank and the long time (without a time-zone name); the time is left out
// when it is exactly midnight. A zero date shows 30/12/1899 (pt_BR).
QString GridDateTimeText(TDateTime value, const QLocale& locale = QLocale());

// The locale's short date of the day part.
QString ShortDateText(TDateTime value, const QLocale& locale = QLocale());

// Shows an enumeration field: its identifier, the service's own text for a
// value outside the enumeration, or "(valor desconhecido)" when neither.
template <class E>
QString EnumText(const TEnumValue<E>& value) {
  const std::string id = value.Identifier();
  return id.empty() ? QStringLiteral("(valor desconhecido)") : ToQ(id);
}

// A value typed by the operator, percent-encoded as one query value, so that
// "&", "=", "+" or blanks search for that text instead of changing the query.
QString EncodeQueryValue(const QString& value);

// Filter of the customer and subscription lists:
// parameter + "=" + encoded value + "&limit=100&offset=0".
QString ListFilterText(const QString& parameter, const QString& value);

// An external reference drawn for a new record: prefix + a whole number from
// 0 to 9999998 (generator seeded once per process).
QString NewExternalReference(const QString& prefix);

// ------------------------------------------------------- screen helpers --

// Centres `window` over the main window (the top-level "frmAsaas"); over the
// screen when there is none.
void CentreOverMainWindow(QWidget* window);

// The owner of every screen: the main window when it exists, else `opener`'s
// top-level window. Screens live until their owner is destroyed.
QWidget* ScreenOwner(QWidget* opener);

// Centres and shows non-modally, bringing it to the front.
void ShowScreen(QWidget* window);

// Asks question + name (the question already ends in " \r"); true for Yes.
bool ConfirmDeletion(QWidget* parent, const QString& question, const QString& name);

// Plain message: sentence + "\r\rId: " + id.
void ShowSuccess(QWidget* parent, const QString& sentence, const QString& id);

// A label or picture that acts as a link: hand cursor, Clicked() on a left
// click.
class TClickableLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 signals:
  void Clicked();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// One of the application's own pictures (resources/), e.g. "icon-delete.png",
// "pix.jpg". A null pixmap when there is no such picture.
QPixmap Picture(const QString& fileName);

// Status bar with one 500-pixel panel, as the list screens have.
class TStatusBar : public QStatusBar {
 public:
  explicit TStatusBar(QWidget* parent = nullptr);
  QString PanelText() const;
  void SetPanelText(const QString& text);
  // Writes RecordCountText(count) into the panel.
  void SetRecordCount(qsizetype count);

 private:
  QLabel* FPanel;
};

// Base of every working screen: a top-level window that owns one TQDAsaas.
//
// The opener calls SetAmbiente and SetAPIKey (and a loader such as
// SetIdClient when the screen has one), then ShowScreen(). Each showing runs
// FormShow() through Guard: an error is reported and the window still opens.
// Closing only hides the window.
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

// ---------------------------------------------------------- configuration --

// What config.ini holds ([LOCAL] section; names without regard to case).
struct TAppConfig {
  std::string ApiKey;          // API_KEY, unchanged; empty when absent
  std::string ProductionRoot;  // PRODUCTION_ROOT; empty = the service's own
  std::string SandboxRoot;     // SANDBOX_ROOT; empty = the service's own
  std::string CaFile;          // CA_FILE, relative to the file's folder
};

// config.ini in the folder of the running executable.
QString DefaultConfigPath();

// Reads an existing INI file. Lines that are not "key=value" are skipped, as
// the desktop's INI readers do. Throws std::runtime_error when the file
// cannot be opened or read (the message names the cause, never a value).
TAppConfig ReadConfigIni(const QString& path);

// API roots, extra CA and request limits that every TQDAsaas created
// afterwards is pointed at (see Settings.h). Empty or zero members keep the
// component's defaults.
struct TEndpoints {
  std::string ProductionRoot;
  std::string SandboxRoot;
  std::string CaFile;  // both environments, unless one has its own below
  std::string ProductionCaFile;
  std::string SandboxCaFile;
  int ConnectMs = 0;
  int IdleMs = 0;
  int TotalMs = 0;
};
void SetEndpoints(TEndpoints endpoints);
const TEndpoints& Endpoints();
// Applies them for the component's current environment (its CA file depends
// on it): call again after changing the environment.
void ApplyEndpoints(TQDAsaas& asaas);

}  // namespace QD
