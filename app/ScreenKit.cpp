/*
 * Supplies what the screens share: message boxes behind a replaceable seam, operator texts for
 * exceptions, conversions between locale text and numbers or dates, small widgets and the
 * configuration. An exception caught by Guard goes through ErrorDisplayText to the seam's error
 * box. A request takes its window and its stop hook from BusyOptions, which looks for the screen
 * that asks. The seam pointer and the endpoints are process-wide: a component receives the
 * endpoints when its screen is built or changes environment, so they should be set before the
 * screens are made.
 */
#include "ScreenKit.h"

#include <ini.h>

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QStyleOptionGroupBox>
#include <QStylePainter>
#include <QToolTip>
#include <QTranslator>
#include <QUrl>
#include <cmath>
#include <limits>

// The pictures are compiled into a static library: register them explicitly.
static void RegisterPictures() { Q_INIT_RESOURCE(pictures); }

namespace QD {

// ---------------------------------------------------------------- the seam --

namespace {

// Null makes Seam() fall back on the Qt implementation; TScopedSeam is what sets and restores it.
TScreenSeam* gSeam = nullptr;

QString ApplicationTitle() {
  const QString name = QCoreApplication::applicationName();
  return name.isEmpty() ? QStringLiteral("Asaas") : name;
}

// Quits a local event loop once the watched window is hidden.
class THideWatcher : public QObject {
 public:
  // The watcher holds a bare pointer to the loop, so the loop must outlive it; ShowModal declares
  // the loop first for that reason.
  THideWatcher(QWidget* window, QEventLoop* loop) : FLoop(loop) {
    window->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Hide || event->type() == QEvent::Destroy) FLoop->quit();
    // The base class answers false, so the window still handles the event itself.
    return QObject::eventFilter(watched, event);
  }

 private:
  QEventLoop* FLoop;
};

}  // namespace

QString DisplayText(QString text) {
  // The pair has to go first: with the lone "\r" replaced first, "a\r\nb" would become "a\n\nb"
  // and show an extra blank line.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void TQtScreenSeam::ShowError(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), DisplayText(message), QMessageBox::Ok,
                  parent);
  // In the default automatic format, a message that looks like HTML would be rendered instead of
  // shown as written.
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
  // Enter pressed without reading then answers No, so a deletion takes a deliberate choice.
  box->setDefaultButton(QMessageBox::No);
  return box;
}

bool TQtScreenSeam::Confirm(QWidget* parent, const QString& question) {
  // Esc or closing the box also counts as No, because Qt takes the single button with the No role
  // as the escape button.
  return NewQuestionBox(parent, question)->exec() == QMessageBox::Yes;
}

std::unique_ptr<QTranslator> InstallQtTranslations() {
  auto translator = std::make_unique<QTranslator>();
  // qtbase holds the standard buttons, the edit boxes' menu and the dialogs.
  if (!translator->load(QStringLiteral("qtbase_pt_BR"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    return nullptr;
  // Installing does not hand the translator over to the application: the caller owns it and must
  // keep it for as long as the translated texts are wanted.
  if (!QCoreApplication::installTranslator(translator.get())) return nullptr;
  return translator;
}

// Runs a nested event loop, so the caller waits here while the windows keep working, and goes on
// once the watcher sees the window hidden or destroyed.
void TQtScreenSeam::ShowModal(QWidget* window) {
  // A window with WA_DeleteOnClose may be gone when the loop ends; the guard then turns null and
  // the raw pointer is left alone.
  QPointer<QWidget> guard(window);
  const Qt::WindowModality previous = window->windowModality();
  // Must come before the show, since Qt ignores a change of modality on a visible window until it
  // is hidden and shown again. TScreenForm also reads it to decide whether Esc closes the screen.
  window->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  THideWatcher watcher(window, &loop);
  ShowScreen(window);
  // FormShow runs during ShowScreen and may close the window at once. Its Hide event has then
  // already passed, with no running loop to quit, and exec() would wait for an event that does not
  // come.
  if (window->isVisible()) loop.exec();
  if (guard) {
    window->removeEventFilter(&watcher);
    window->setWindowModality(previous);
  }
}

void TQtScreenSeam::OpenUrl(const QString& url) {
  // fromUserInput also accepts an address typed without a scheme and supplies one.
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
                                      const QString& suggested, const QString& filter) {
  return QFileDialog::getSaveFileName(parent, caption, suggested, filter);
}

TScreenSeam& Seam() {
  // Built on first use and kept until the process ends, so a seam is there even before a
  // TScopedSeam exists.
  static TQtScreenSeam qtSeam;
  return gSeam ? *gSeam : qtSeam;
}

// The old pointer is saved before the new one is set, so scopes can nest. They must end in reverse
// order of creation, or a seam that no longer exists could be put back; the seam passed in must
// outlive the scope.
TScopedSeam::TScopedSeam(TScreenSeam& seam) : FPrevious(gSeam) { gSeam = &seam; }
TScopedSeam::~TScopedSeam() { gSeam = FPrevious; }

// ------------------------------------------------------------------ guard --

QString ExceptionMessage(const std::exception_ptr& error) {
  // Rethrowing is how the type and text inside an exception_ptr are reached. The pointer must hold
  // an exception, as rethrowing a null one is undefined.
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Erro desconhecido");
  }
}

namespace {

// Until the client reports failure kinds, the transport's (curl's) own texts
// tell a failed connection from a service refusal, which always begins
// "Error API Asaas". Keep this the only place that reads messages.
TConnectionTrouble TroubleFromMessage(const std::string& message) {
  // rfind from position 0 tests the prefix alone. Refusals are settled first, so that a word such
  // as "timeout" inside one does not pass for a lost connection.
  if (message.rfind("Error API Asaas", 0) == 0) return TConnectionTrouble::None;
  const QString m = QString::fromUtf8(message);
  auto has = [&m](const char* part) {
    return m.contains(QLatin1String(part), Qt::CaseInsensitive);
  };
  if (has("resolve host") || has("resolve proxy")) return TConnectionTrouble::Resolve;
  // The order of the tests decides when a text fits several groups: "SSL connection timeout" holds
  // both "timeout" and "SSL" and counts as Timeout.
  if (has("timed out") || has("timeout")) return TConnectionTrouble::Timeout;
  if (has("SSL") || has("TLS") || has("certificate")) return TConnectionTrouble::Tls;
  if (has("connect to") || has("Couldn't connect") || has("Connection refused"))
    return TConnectionTrouble::Connect;
  if (has("Send failure") || has("Recv failure") || has("Broken pipe") || has("Connection reset") ||
      has("Empty reply from server") || has("Failure when receiving data") ||
      has("transfer closed") || has("Server returned nothing"))
    return TConnectionTrouble::Broken;
  return TConnectionTrouble::None;
}

// The host (and port) the screen of `context` sends to; empty without one.
QString ServiceHost(QWidget* context) {
  // window() climbs to the top-level ancestor, so a control on the screen serves as context as
  // well as the screen itself.
  auto* screen = context ? dynamic_cast<TScreenForm*>(context->window()) : nullptr;
  if (!screen) return {};
  const QUrl root(ToQ(screen->Asaas.ApiRoot(screen->Asaas.Ambiente())));
  if (root.host().isEmpty()) return {};
  // QUrl::port() is -1 when the root names no port; the host then stands alone.
  return root.port() > 0 ? root.host() + QLatin1Char(':') + QString::number(root.port())
                         : root.host();
}

QString ConnectionTroubleText(TConnectionTrouble trouble, const QString& host) {
  // Portuguese needs a different preposition in each kind of sentence ("a" to connect to, "com"
  // for a connection with), so the target is prepared in both forms.
  const QString to =
      host.isEmpty() ? QStringLiteral("ao serviço Asaas") : QStringLiteral("a ") + host;
  const QString with =
      host.isEmpty() ? QStringLiteral("com o serviço Asaas") : QStringLiteral("com ") + host;
  const QString retry = QStringLiteral(" Verifique a conexão e tente novamente.");
  switch (trouble) {
    case TConnectionTrouble::Resolve:
      return QStringLiteral("Não foi possível conectar %1: o endereço não foi encontrado.")
                 .arg(to) +
             retry;
    case TConnectionTrouble::Connect:
      return QStringLiteral("Não foi possível conectar %1.").arg(to) + retry;
    case TConnectionTrouble::Tls:
      // A wrong clock makes a good certificate look expired or not yet valid, hence the hint. The
      // sentence carries its own advice to try again, so retry is not added.
      return QStringLiteral(
                 "Não foi possível estabelecer uma conexão segura %1. Verifique a "
                 "data e a hora do computador e a conexão, e tente novamente.")
          .arg(with);
    case TConnectionTrouble::Timeout:
      return QStringLiteral("Não foi possível conectar %1: o serviço não respondeu a tempo.")
                 .arg(to) +
             retry;
    case TConnectionTrouble::Broken:
      return QStringLiteral("A conexão %1 foi interrompida.").arg(with) + retry;
    case TConnectionTrouble::None:
      break;
  }
  return {};
}

}  // namespace

TConnectionTrouble ConnectionTroubleOf(const std::exception& error) {
  const auto* failure = dynamic_cast<const EAsaasException*>(&error);
  // None leaves the exception's own text on display, so other exception types and service refusals
  // pass through unchanged.
  if (!failure || failure->Failure() != TAsaasFailure::Transport) return TConnectionTrouble::None;
  switch (failure->TransportFailure()) {
    case TQDCloudFailure::Resolve:
      return TConnectionTrouble::Resolve;
    case TQDCloudFailure::Connect:
      return TConnectionTrouble::Connect;
    case TQDCloudFailure::Tls:
      return TConnectionTrouble::Tls;
    case TQDCloudFailure::Timeout:
    // To the operator both limits mean the same: no answer came in time.
    case TQDCloudFailure::Deadline:
      return TConnectionTrouble::Timeout;
    case TQDCloudFailure::Broken:
      return TConnectionTrouble::Broken;
    default:
      // Failures the transport does not sort (curl's other errors): its text.
      return TroubleFromMessage(failure->what());
  }
}

QString ErrorDisplayText(QWidget* context, const std::exception_ptr& error) {
  QString text = ExceptionMessage(error);
  try {
    // Thrown a second time because ExceptionMessage kept only the text, while sorting the failure
    // needs the typed object.
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    const TConnectionTrouble trouble = ConnectionTroubleOf(e);
    if (trouble != TConnectionTrouble::None)
      text = ConnectionTroubleText(trouble, ServiceHost(context)) +
             QStringLiteral("\rDetalhe técnico: ") + text;
  } catch (...) {
  }
  if (auto* screen = context ? dynamic_cast<TScreenForm*>(context->window()) : nullptr) {
    const QString key = ToQ(screen->Asaas.ApiKey());
    // Comes last so that it also covers the technical detail added above. An empty key must be
    // skipped: an empty search text matches at every position and would scatter the stars through
    // the message.
    if (!key.isEmpty()) text.replace(key, QStringLiteral("***"));
  }
  return text;
}

TBusyCursor::TBusyCursor() {
  // Override cursors need a QApplication; under a plain QCoreApplication both ends do nothing. Qt
  // stacks the overrides, so nested objects each push one and pop one, and the wait cursor stays
  // until the outermost ends.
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
  // With no window to attach to, the request gets its text alone, without a stop hook.
  if (!context) return options;
  options.Window = context->window();
  // Requests go through the component of the screen that asks (a child
  // window, such as a modal form, asks through its own).
  for (QWidget* w = context; w; w = w->parentWidget()) {
    // The nearest screen wins. parentWidget() also crosses window borders, so a plain dialog
    // opened over a screen ends up with that screen's component.
    if (auto* screen = dynamic_cast<TScreenForm*>(w)) {
      TQDAsaas* asaas = &screen->Asaas;
      // Captures the bare address of the component, so the screen must stay alive for as long as
      // these options are in use.
      options.Watch = [asaas](std::stop_token stop) { asaas->SetStopToken(std::move(stop)); };
      break;
    }
  }
  return options;
}

// ---------------------------------------------------------- conversions --

namespace {
const QDate kDayZero(1899, 12, 30);
constexpr qint64 kMsPerDay = 86400000;
}  // namespace

QDateTime ToQDateTime(TDateTime value) {
  // As the desktop platform counts: whole days from the day zero, the time of
  // day taken from the fraction's magnitude (also before the day zero).
  const double whole = std::trunc(value);
  // For -1.25 the whole part is -1 and the fraction's magnitude 0.25 gives 21600000 ms, so the
  // result is 06:00 on 1899-12-29, not 18:00 on the 28th as plain subtraction would have it.
  qint64 ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  qint64 days = static_cast<qint64>(whole);
  // Rounding can fill the whole day: 1.9999999999 gives 86400000 ms, which is no time of day, and
  // becomes midnight of day 2. For negative values the carry goes away from zero, from day -1 to
  // day -2.
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
  return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

// The inverse of ToQDateTime: before the day zero the fraction is subtracted, so 06:00 on
// 1899-12-29 gives -1 - 0.25 = -1.25. Just the date and clock time are read; the value's time zone
// plays no part.
TDateTime FromQDateTime(const QDateTime& value) {
  const qint64 days = kDayZero.daysTo(value.date());
  const double fraction = static_cast<double>(value.time().msecsSinceStartOfDay()) / kMsPerDay;
  return days >= 0 ? days + fraction : days - fraction;
}

TDate FromQDate(const QDate& value) { return static_cast<double>(kDayZero.daysTo(value)); }

QString MoneyErrorText(const QString& text, const QString& field, const QLocale& locale) {
  QLocale writer = locale;
  // Grouping is switched on even if the locale object omits it, so the sample amount shows the
  // separators ReadMoney accepts, such as 1.234,56 in pt_BR.
  writer.setNumberOptions(writer.numberOptions() & ~QLocale::OmitGroupSeparator);
  const QString how = QStringLiteral("\rDigite o valor em reais, por exemplo %1 ou R$ %2.")
                          .arg(writer.toString(1234.56, 'f', 2), writer.toString(150.0, 'f', 2));
  if (text.trimmed().isEmpty())
    return (field.isEmpty() ? QStringLiteral("Nenhum valor foi informado.")
                            : QStringLiteral("O campo %1 está vazio.").arg(field)) +
           how;
  // Both values go in through one arg() call. With chained calls, a "%2" typed by the operator
  // would be taken for a place marker.
  return QStringLiteral("'%1' não é um valor válido%2.")
             .arg(text, field.isEmpty() ? QString() : QStringLiteral(" para %1").arg(field)) +
         how;
}

QString IntegerErrorText(const QString& text, const QString& field) {
  const QString how = QStringLiteral("\rDigite um número inteiro, só com algarismos.");
  if (text.trimmed().isEmpty())
    return (field.isEmpty() ? QStringLiteral("Nenhum número foi informado.")
                            : QStringLiteral("O campo %1 está vazio.").arg(field)) +
           how;
  return QStringLiteral("'%1' não é um número inteiro válido%2.")
             .arg(text, field.isEmpty() ? QString() : QStringLiteral(" para %1").arg(field)) +
         how;
}

// Removes blanks, takes off sign and currency, checks the rest against the locale's pattern and
// rewrites it in C form for the conversion. In pt_BR "R$ -1.234,56" leaves the sign "-" and
// "1.234,56", which becomes "-1234.56".
double ReadMoney(const QString& text, const QLocale& locale, const QString& field) {
  // Blanks of any kind (the no-break space too) may sit anywhere; "R$" only
  // in front.
  QString t = text;
  static const QRegularExpression blanks(QStringLiteral("\\s"),
                                         QRegularExpression::UseUnicodePropertiesOption);
  t.remove(blanks);
  const QString currency = QStringLiteral("R$");
  QString sign;
  // Some locales write the minus with a character of their own; that one and the plain hyphen are
  // both accepted.
  if (t.startsWith(QLatin1Char('-')) || t.startsWith(locale.negativeSign())) {
    sign = QStringLiteral("-");
    t = t.mid(t.startsWith(QLatin1Char('-')) ? 1 : locale.negativeSign().size());
  }
  if (t.startsWith(currency)) t = t.mid(currency.size());
  // Takes a sign written after the currency, but only when none came before it: in "-R$-5" the
  // second hyphen stays in the text and the pattern refuses it.
  if (sign.isEmpty() && (t.startsWith(QLatin1Char('-')) || t.startsWith(locale.negativeSign()))) {
    sign = QStringLiteral("-");
    t = t.mid(t.startsWith(QLatin1Char('-')) ? 1 : locale.negativeSign().size());
  }
  // Escaped because a separator such as "." would otherwise match an arbitrary character.
  const QString group = QRegularExpression::escape(locale.groupSeparator());
  const QString decimal = QRegularExpression::escape(locale.decimalPoint());
  // The integer part is either plain digits or complete groups of three: in pt_BR "1234" and
  // "1.234" pass, "12.34" and "1.2345" do not. A decimal separator needs a digit after it, so "5,"
  // is refused. A locale that groups with a blank has lost it above and matches the plain form.
  const QRegularExpression form(
      QStringLiteral("^(\\d+|\\d{1,3}(%1\\d{3})+)(%2\\d+)?$").arg(group, decimal));
  double value = 0;
  bool ok = !t.isEmpty() && form.match(t).hasMatch();
  if (ok) {
    QString plain = t;
    // Grouping must go before the decimal point is rewritten; in the other order "1.234,56" would
    // turn into "1.234.56" and then "123456".
    plain.remove(locale.groupSeparator());
    plain.replace(locale.decimalPoint(), QStringLiteral("."));
    value = QLocale::c().toDouble(sign + plain, &ok);
  }
  // The pattern does not limit the number of digits, so an amount beyond the range of a double is
  // refused here.
  if (!ok || !std::isfinite(value))
    throw std::invalid_argument(ToStd(MoneyErrorText(text, field, locale)));
  return value;
}

int ReadInteger(const QString& text, const QString& field) {
  const QString t = text.trimmed();
  bool ok = false;
  // toInt() also fails outside the range of int, so "2147483648" is refused with the same text as
  // a letter would be.
  const int v = t.toInt(&ok, 10);
  if (!ok || t.isEmpty()) throw std::invalid_argument(ToStd(IntegerErrorText(text, field)));
  return v;
}

// ----------------------------------------------------------------- texts --

QString WindowTitle(const QString& baseCaption, TAmbiente ambiente) {
  return baseCaption + QStringLiteral(" - [Ambiente de ") + ToQ(EnumToIdentifier(ambiente)) +
         QStringLiteral("] ");
}

QString RecordCountText(qsizetype count) {
  return QStringLiteral("[%1] Registro(s) retornado da consulta").arg(count);
}

QString MoneyText(double value, const QLocale& locale) {
  QLocale writer = locale;
  writer.setNumberOptions(writer.numberOptions() & ~QLocale::OmitGroupSeparator);
  // Rounded first so that -0.004 does not show as "-R$ 0,00".
  const double rounded = std::round(value * 100.0) / 100.0;
  // For -0.004 the rounding leaves -0.0: fabs drops its sign, and the test below is false for it,
  // so the text is "R$ 0,00".
  const QString digits = writer.toString(std::fabs(rounded), 'f', 2);
  return (rounded < 0 ? QStringLiteral("-R$ ") : QStringLiteral("R$ ")) + digits;
}

namespace {
// The locale's long time without a time-zone name.
QString LongTimeFormat(const QLocale& locale) {
  QString format = locale.timeFormat(QLocale::LongFormat);
  QString out;
  bool quoted = false;
  for (QChar c : format) {
    // Quoted parts of a format are literal text, where a "t" has to stay; outside them it stands
    // for the time zone. A doubled quote toggles twice and changes nothing.
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  // Trimming takes away the blank that stood before the zone: "HH:mm:ss t" ends as "HH:mm:ss".
  return out.trimmed();
}
}  // namespace

QString GridDateTimeText(TDateTime value, const QLocale& locale) {
  const QDateTime dt = ToQDateTime(value);
  QString text = locale.toString(dt.date(), QLocale::ShortFormat);
  // Tested after the conversion to whole milliseconds, so a fraction that rounds to 0 ms also
  // shows the date alone.
  if (dt.time().msecsSinceStartOfDay() != 0)
    text += QLatin1Char(' ') + locale.toString(dt.time(), LongTimeFormat(locale));
  return text;
}

QString ShortDateText(TDateTime value, const QLocale& locale) {
  return locale.toString(ToQDateTime(value).date(), QLocale::ShortFormat);
}

QString EncodeQueryValue(const QString& value) {
  // Encodes the UTF-8 bytes, so "ã" becomes "%C3%A3". The result is pure ASCII, which is why
  // reading it as Latin-1 loses nothing.
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ListFilterText(const QString& parameter, const QString& value) {
  // Only the value is encoded; the parameter goes in as given and must already be a valid query
  // name.
  return parameter + QLatin1Char('=') + EncodeQueryValue(value) +
         QStringLiteral("&limit=100&offset=0");
}

QString NewExternalReference(const QString& prefix) {
  return prefix + QString::number(QRandomGenerator::global()->bounded(9999999));
}

// ------------------------------------------------------- screen helpers --

namespace {
// Searched anew on each call, so a main window created or destroyed in between is noticed. The
// object name has to match exactly, and the window must have no parent.
QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("frmAsaas") && !w->parentWidget()) return w;
  return nullptr;
}
}  // namespace

void CentreOverMainWindow(QWidget* window) {
  QWidget* main = MainWindow();
  QRect area;
  // The main window cannot be centred over itself and goes by the screen instead. The available
  // geometry leaves out the task bar.
  if (main && main != window) {
    area = main->frameGeometry();
  } else if (QScreen* screen = window->screen()) {
    area = screen->availableGeometry();
  } else {
    return;
  }
  // move() places the frame's corner, not the contents', so the frame is what gets centred.
  QRect frame = window->frameGeometry();
  frame.moveCenter(area.center());
  window->move(frame.topLeft());
}

QWidget* ScreenOwner(QWidget* opener) {
  // The main window comes first so that a screen opened from another screen is not destroyed along
  // with its opener.
  if (QWidget* main = MainWindow()) return main;
  return opener ? opener->window() : nullptr;
}

void ShowScreen(QWidget* window) {
  // Placed before show(), so the window does not appear in one spot and then jump to another.
  CentreOverMainWindow(window);
  window->show();
  // show() does nothing for a window already visible behind others; these two bring it forward and
  // give it the keyboard.
  window->raise();
  window->activateWindow();
}

void OpenScreen(QWidget* window) {
  // Set here and not in ShowScreen, which ShowModal also uses, so a modal form can still be read
  // after it closes. Callers of this function must not use their pointer once the screen has
  // closed.
  window->setAttribute(Qt::WA_DeleteOnClose);
  ShowScreen(window);
}

void SearchOnEnter(QLineEdit* edit, QPushButton* button) {
  // The button is the connection's context: when it is destroyed the connection ends, and the
  // captured pointer is not used again.
  QObject::connect(edit, &QLineEdit::returnPressed, button, [button] {
    if (button->isEnabled()) button->click();
  });
}

void SelectNextYear(QComboBox* years) {
  const QString next = QString::number(QDate::currentDate().year() + 1);
  int at = years->findText(next);
  // A missing year goes to the end of the list, without sorting.
  if (at < 0) {
    years->addItem(next);
    at = years->count() - 1;
  }
  years->setCurrentIndex(at);
}

void SelectEntryOrLast(QComboBox* list, const QString& id) {
  if (id.isEmpty()) {
    // With no entries this is -1, which Qt takes as no selection.
    list->setCurrentIndex(list->count() - 1);
    return;
  }
  // findText() compares exactly and with case by default, so an id that differs only in case is
  // added as a new entry.
  if (list->findText(id) < 0) list->addItem(id);
  list->setCurrentIndex(list->findText(id));
}

bool ConfirmDeletion(QWidget* parent, const QString& question, const QString& name) {
  return Seam().Confirm(parent, question + name);
}

void ShowSuccess(QWidget* parent, const QString& sentence, const QString& id) {
  Seam().ShowMessage(parent, sentence + QStringLiteral("\r\rId: ") + id);
}

QPixmap Picture(const QString& fileName) {
  // The static's initialiser runs once, on first use. Without the registration the linker may drop
  // the resources of a static library, and the path below would find nothing.
  static const bool registered = (RegisterPictures(), true);
  (void)registered;
  return QPixmap(QStringLiteral(":/pictures/") + fileName);
}

void TClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // The label receives the release even when the mouse was dragged off it, so the position test
  // lets the operator abandon a click by moving away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Clicked();
}

TWrapLabel::TWrapLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
  setWordWrap(true);
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  // Ignored makes the layout disregard the label's own width hint, so a long text cannot widen the
  // window.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

bool TWrapLabel::IsCut() const {
  // The margin lies on both sides of the text. The text is then measured as one unwrapped line,
  // whatever height the wrapped label has.
  const int room = contentsRect().width() - 2 * margin() - indent();
  return fontMetrics().horizontalAdvance(text()) > room;
}

bool TWrapLabel::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // Decided when the tooltip is asked for, so it follows the present width and text without
    // updating a stored tooltip.
    if (IsCut())
      QToolTip::showText(help->globalPos(), text(), this);
    else
      QToolTip::hideText();
    // Handled in both cases; passing the event on could bring up a parent's tooltip instead.
    return true;
  }
  return QLabel::event(e);
}

TCaptionBox::TCaptionBox(QWidget* parent) : QGroupBox(parent) {}

// Goes past QGroupBox's own version, which counts the width of the caption.
QSize TCaptionBox::minimumSizeHint() const {
  // The contents decide; the caption is elided instead of widening the box.
  return QWidget::minimumSizeHint();
}

QString TCaptionBox::ShownTitle() const {
  // Leaves two widths of "M" for the frame around the caption; in a box narrower than that the
  // room is 0, not negative.
  const int room = std::max(0, width() - 2 * fontMetrics().horizontalAdvance(QLatin1Char('M')));
  return fontMetrics().elidedText(title(), Qt::ElideRight, room);
}

void TCaptionBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionGroupBox option;
  initStyleOption(&option);
  // Only the option's copy is shortened. setTitle() here would lose the whole caption, which the
  // tooltip needs, and ask for yet another repaint.
  option.text = ShownTitle();
  painter.drawComplexControl(QStyle::CC_GroupBox, option);
}

bool TCaptionBox::event(QEvent* e) {
  if (e->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(e);
    // Uses the same shortening as paintEvent, so the tooltip comes up just when the caption is
    // drawn cut.
    if (ShownTitle() != title())
      QToolTip::showText(help->globalPos(), title(), this);
    else
      QToolTip::hideText();
    return true;
  }
  return QGroupBox::event(e);
}

// The panel is a Qt child of the bar and is deleted with it, so FPanel needs no delete.
TStatusBar::TStatusBar(QWidget* parent) : QStatusBar(parent), FPanel(new QLabel(this)) {
  setObjectName(QStringLiteral("StatusBar"));
  setSizeGripEnabled(false);
  FPanel->setObjectName(QStringLiteral("StatusBarPanel0"));
  FPanel->setFixedWidth(500);
  FPanel->setFrameShape(QFrame::StyledPanel);
  FPanel->setFrameShadow(QFrame::Sunken);
  addWidget(FPanel);
}

QString TStatusBar::PanelText() const { return FPanel->text(); }
void TStatusBar::SetPanelText(const QString& text) { FPanel->setText(text); }
void TStatusBar::SetRecordCount(qsizetype count) { SetPanelText(RecordCountText(count)); }

TScreenForm::TScreenForm(QWidget* owner, QString baseCaption)
    : QWidget(owner, Qt::Window), FBaseCaption(std::move(baseCaption)) {
  ApplyEndpoints(Asaas);
  setWindowTitle(FBaseCaption);
}

void TScreenForm::SetAmbiente(TAmbiente ambiente) {
  // ApplyEndpoints reads the environment to pick the CA file; in the other order the component
  // would keep the file of the environment it leaves.
  Asaas.SetAmbiente(ambiente);
  ApplyEndpoints(Asaas);
}

// SetAmbiente does not call this: until the screen does so itself, the title is the bare caption.
void TScreenForm::ApplyWindowTitle() {
  setWindowTitle(WindowTitle(FBaseCaption, Asaas.Ambiente()));
}

void TScreenForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A restore from the task bar is spontaneous: the screen is not shown anew.
  if (!event->spontaneous()) Guard(this, [this] { FormShow(); });
}

void TScreenForm::keyPressEvent(QKeyEvent* event) {
  // ShowModal sets the modality tested here. On a non-modal screen, or with a modifier held, Esc
  // takes Qt's usual path.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier &&
      windowModality() != Qt::NonModal) {
    close();
    return;
  }
  QWidget::keyPressEvent(event);
}

// ---------------------------------------------------------- configuration --

QString DefaultConfigPath() {
  // applicationDirPath() needs the application object, so this is for use after it has been
  // created.
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.ini"));
}

namespace {
int OnIniEntry(void* user, const char* section, const char* name, const char* value) {
  auto* config = static_cast<TAppConfig*>(user);
  // Returning 1 tells inih to count the entry as handled; 0 would mark its line as an error.
  // Entries of other sections are therefore passed over without complaint.
  if (QString::fromUtf8(section).compare(QLatin1String("LOCAL"), Qt::CaseInsensitive) != 0)
    return 1;
  const QString key = QString::fromUtf8(name);
  auto is = [&key](const char* k) {
    return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
  };
  // A name that occurs twice keeps its last value, and an unknown one is ignored. The assignments
  // copy the text, as the reader's buffer is not ours to keep.
  if (is("API_KEY"))
    config->ApiKey = value;
  else if (is("PRODUCTION_ROOT"))
    config->ProductionRoot = value;
  else if (is("SANDBOX_ROOT"))
    config->SandboxRoot = value;
  else if (is("CA_FILE"))
    config->CaFile = value;
  return 1;
}
}  // namespace

TAppConfig ReadConfigIni(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error("Cannot open file " + ToStd(path) + ": " + ToStd(file.errorString()));
  const QByteArray contents = file.readAll();
  // readAll() returns what it got even when reading failed partway, so the error has to be asked
  // for separately.
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Cannot read file " + ToStd(path) + ": " + ToStd(file.errorString()));
  // The INI reader cuts lines at a fixed length; a cut key would fail later
  // with a misleading refusal, so a line that long is refused here.
  constexpr qsizetype kLongestLine = INI_MAX_LINE - 2;
  qsizetype lineNumber = 0;
  for (QByteArray line : contents.split('\n')) {
    ++lineNumber;
    // Splitting at "\n" leaves the "\r" of a Windows line end, which is not part of the entry.
    if (line.endsWith('\r')) line.chop(1);
    // The two characters less than INI_MAX_LINE are room for the line feed and the closing zero:
    // with a limit of 200, a line of 198 passes and one of 199 is refused. The size counts bytes,
    // so an accented letter in UTF-8 takes two.
    if (line.size() > kLongestLine)
      throw std::runtime_error("Cannot read file " + ToStd(path) + ": line " +
                               std::to_string(lineNumber) + " is longer than " +
                               std::to_string(kLongestLine) + " characters");
  }
  TAppConfig config;
  // Malformed lines are reported by a positive line number; like the
  // desktop's INI readers, the readable entries still count.
  if (ini_parse_string(contents.constData(), OnIniEntry, &config) < 0)
    throw std::runtime_error("Cannot parse file " + ToStd(path));
  if (!config.CaFile.empty()) {
    const QString ca = ToQ(config.CaFile);
    // Resolved against the INI file's folder, so the result does not depend on the directory the
    // program was started from.
    if (QFileInfo(ca).isRelative())
      config.CaFile = ToStd(QFileInfo(path).absoluteDir().filePath(ca));
  }
  return config;
}

namespace {
TEndpoints& EndpointsStore() {
  // Local to the function, so it is built on first use, whatever the order in which other statics
  // are initialised.
  static TEndpoints endpoints;
  return endpoints;
}
}  // namespace

// Replaces the whole set. Components that already exist keep what they were given until
// ApplyEndpoints runs for them again.
void SetEndpoints(TEndpoints endpoints) { EndpointsStore() = std::move(endpoints); }
const TEndpoints& Endpoints() { return EndpointsStore(); }

void ApplyEndpoints(TQDAsaas& asaas) {
  const TEndpoints& e = Endpoints();
  // An empty root is not passed on, so the component keeps the one it has.
  if (!e.ProductionRoot.empty()) asaas.SetApiRoot(TAmbiente::Producao, e.ProductionRoot);
  if (!e.SandboxRoot.empty()) asaas.SetApiRoot(TAmbiente::Sandbox, e.SandboxRoot);
  const std::string& own =
      asaas.Ambiente() == TAmbiente::Producao ? e.ProductionCaFile : e.SandboxCaFile;
  // The environment's own file wins over the shared one: with CaFile "a.pem" and SandboxCaFile
  // "b.pem", Sandbox gets "b.pem" and Producao "a.pem".
  const std::string& ca = own.empty() ? e.CaFile : own;
  // Asks whether some file is configured, not whether ca is filled: with SandboxCaFile alone, a
  // change to Producao must still pass the empty name, or the Sandbox file would stay in force.
  if (!e.CaFile.empty() || !e.ProductionCaFile.empty() || !e.SandboxCaFile.empty())
    asaas.SetCaFile(ca);  // empty: back to the system store
  // SetTimeouts takes the three limits together, so one configured limit needs values for the
  // others: ConnectMs 5000 alone gives 5000, 60000 and 60000. With none configured the component's
  // defaults stay.
  if (e.ConnectMs > 0 || e.IdleMs > 0 || e.TotalMs > 0)
    asaas.SetTimeouts(e.ConnectMs > 0 ? e.ConnectMs : 10000, e.IdleMs > 0 ? e.IdleMs : 60000,
                      e.TotalMs > 0 ? e.TotalMs : 60000);
}

}  // namespace QD
