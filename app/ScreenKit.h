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
//  * Busy: every request of every window runs through it, on a worker
//    thread while the windows keep painting (RequestRunner.h).
//  * TScreenForm: base of every working screen: owns `Asaas`, takes the
//    environment and key through SetAmbiente/SetAPIKey, runs FormShow
//    (guarded) each time it is shown; OpenScreen makes closing delete it.
//  * Texts and conversions: window title, record count, money, dates in
//    grids, enumerations, locale numbers, filter values.
//  * Configuration: config.ini beside the executable and the API roots every
//    new TQDAsaas is pointed at.
//
// The grid and its in-memory table live in DataGrid.h.
#pragma once

#include <QDateTime>
#include <QGroupBox>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QStatusBar>
#include <QString>
#include <QTranslator>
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
#include "RequestRunner.h"

class QComboBox;
class QLineEdit;
class QPushButton;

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
  // Asks for an existing file to open (filter as QFileDialog takes it);
  // empty when the operator gives up. Seams without a dialog give up.
  virtual QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& filter);
  // Asks where to save a new file, proposing `suggested`; empty when the
  // operator gives up. Seams without a dialog give up.
  virtual QString ChooseSaveFile(QWidget* parent, const QString& caption,
                                 const QString& suggested, const QString& filter);
};

// QMessageBox and QDesktopServices.
class TQtScreenSeam : public TScreenSeam {
 public:
  void ShowError(QWidget* parent, const QString& message) override;
  void ShowMessage(QWidget* parent, const QString& text) override;
  bool Confirm(QWidget* parent, const QString& question) override;
  void ShowModal(QWidget* window) override;
  void OpenUrl(const QString& url) override;
  QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& filter) override;
  QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& suggested,
                         const QString& filter) override;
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

// The Yes/No box TQtScreenSeam::Confirm runs (No is the default button).
std::unique_ptr<QMessageBox> NewQuestionBox(QWidget* parent, const QString& question);

// Loads and installs Qt's own Brazilian Portuguese translations (standard
// buttons, edit menus, dialogs). Null when the catalogue is not installed;
// destroying the translator uninstalls it.
std::unique_ptr<QTranslator> InstallQtTranslations();

// ------------------------------------------------------------------ guard --

// The message an escaped exception is shown with.
QString ExceptionMessage(const std::exception_ptr& error);

// Why a request got no usable reply from the service, as far as the
// operator needs to know; None for everything else (service refusals,
// conversion errors, unreadable replies).
enum class TConnectionTrouble { None, Resolve, Connect, Tls, Timeout, Broken };
TConnectionTrouble ConnectionTroubleOf(const std::exception& error);

// What the default error display shows: a failed connection in Portuguese,
// naming the host of `context`'s screen, with the library's own text on a
// second line; any other message unchanged. The screen's API key never
// appears, even if a message carried it.
QString ErrorDisplayText(QWidget* context, const std::exception_ptr& error);

// Runs `handler`; any exception ends it and reaches Seam().ShowError.
// Returns false when the handler failed.
template <class F>
bool Guard(QWidget* context, F&& handler) {
  TRequestContext requestContext(context);
  try {
    std::forward<F>(handler)();
    return true;
  } catch (...) {
    Seam().ShowError(context, ErrorDisplayText(context, std::current_exception()));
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

// How Busy runs a request for the handler running now: over its window,
// cancelled through that window's own component.
TRequestOptions BusyOptions(const QString& what);

// Runs one request (a call of the window's component) as RunRequest does and
// returns its result or rethrows its exception, so the handler goes on as if
// the call had been made in place. `what` completes "Aguarde… ". The request
// runs on a worker: read the controls before, never inside it.
template <class F>
auto Busy(const QString& what, F&& request) -> decltype(request()) {
  using R = decltype(request());
  if constexpr (std::is_void_v<R>) {
    RunRequest(BusyOptions(what), [&](TRequestProgress&) { request(); });
  } else {
    std::optional<R> result;
    RunRequest(BusyOptions(what), [&](TRequestProgress&) { result.emplace(request()); });
    return std::move(*result);
  }
}
template <class F>
auto Busy(F&& request) -> decltype(request()) {
  return Busy(QString(), std::forward<F>(request));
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

// Reads an amount of money as Brazilians type it, in the locale's form: an
// optional "R$", blanks anywhere, an optional sign, the integer part either
// plain or grouped by thousands with the locale's separator, and decimals
// after the locale's decimal separator ("1.234,56", "R$ 150,00", "150" in
// pt_BR). Anything else throws std::invalid_argument with MoneyErrorText.
double ReadMoney(const QString& text, const QLocale& locale = QLocale(), const QString& field = {});
inline double ReadMoney(const QString& text, const QString& field) {
  return ReadMoney(text, QLocale(), field);
}
// Reads a whole number (optional sign, decimal digits, blanks around).
// Anything else throws std::invalid_argument with IntegerErrorText.
int ReadInteger(const QString& text, const QString& field = {});

// The Portuguese refusals of ReadMoney and ReadInteger: what was wrong (the
// field's caption when given) and, on a second line, how to type it.
QString MoneyErrorText(const QString& text, const QString& field = {},
                       const QLocale& locale = QLocale());
QString IntegerErrorText(const QString& text, const QString& field = {});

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

// Shows a screen the operator opened (ShowScreen) and makes closing it
// delete it, with its component and connections: nothing is kept that no
// one can reach again.
void OpenScreen(QWidget* window);

// Enter in `edit` presses `button` (a search box and its search button).
void SearchOnEnter(QLineEdit* edit, QPushButton* button);

// Selects the year after the current one in an expiry-year list, adding it
// when the list does not hold it.
void SelectNextYear(QComboBox* years);

// Selects the entry whose text is `id`, adding it when the list lacks it;
// with an empty `id`, the last entry (nothing with no entries).
void SelectEntryOrLast(QComboBox* list, const QString& id);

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

// A label for texts of any length: wraps (also inside long words), never
// asks its layout for more width than it gets, can be selected and copied,
// and shows the whole text in a tooltip when it does not fit on one line.
class TWrapLabel : public QLabel {
 public:
  explicit TWrapLabel(const QString& text = {}, QWidget* parent = nullptr);
  // True when the text needs more than one line at the current width.
  bool IsCut() const;

 protected:
  bool event(QEvent* event) override;
};

// A group box whose caption may be longer than the box: the caption is
// drawn elided, the whole caption is its tooltip, and the caption never
// widens the window. title() stays the whole caption.
class TCaptionBox : public QGroupBox {
 public:
  explicit TCaptionBox(QWidget* parent = nullptr);
  QSize minimumSizeHint() const override;
  // The caption as drawn at the current width.
  QString ShownTitle() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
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
