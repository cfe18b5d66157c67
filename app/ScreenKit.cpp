#include "ScreenKit.h"

#include <ini.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QUrl>
#include <cmath>
#include <limits>

// The pictures are compiled into a static library: register them explicitly.
static void RegisterPictures() { Q_INIT_RESOURCE(pictures); }

namespace QD {

// ---------------------------------------------------------------- the seam --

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

}  // namespace

QString DisplayText(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

void TQtScreenSeam::ShowError(QWidget* parent, const QString& message) {
  QMessageBox box(QMessageBox::Critical, ApplicationTitle(), DisplayText(message), QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

void TQtScreenSeam::ShowMessage(QWidget* parent, const QString& text) {
  QMessageBox box(QMessageBox::NoIcon, ApplicationTitle(), DisplayText(text), QMessageBox::Ok,
                  parent);
  box.setTextFormat(Qt::PlainText);
  box.exec();
}

bool TQtScreenSeam::Confirm(QWidget* parent, const QString& question) {
  QMessageBox box(QMessageBox::Question, ApplicationTitle(), DisplayText(question),
                  QMessageBox::Yes | QMessageBox::No, parent);
  box.setTextFormat(Qt::PlainText);
  box.setDefaultButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void TQtScreenSeam::ShowModal(QWidget* window) {
  QPointer<QWidget> guard(window);
  const Qt::WindowModality previous = window->windowModality();
  window->setWindowModality(Qt::ApplicationModal);
  QEventLoop loop;
  THideWatcher watcher(window, &loop);
  ShowScreen(window);
  if (window->isVisible()) loop.exec();
  if (guard) {
    window->removeEventFilter(&watcher);
    window->setWindowModality(previous);
  }
}

void TQtScreenSeam::OpenUrl(const QString& url) {
  QDesktopServices::openUrl(QUrl::fromUserInput(url));
}

TScreenSeam& Seam() {
  static TQtScreenSeam qtSeam;
  return gSeam ? *gSeam : qtSeam;
}

TScopedSeam::TScopedSeam(TScreenSeam& seam) : FPrevious(gSeam) { gSeam = &seam; }
TScopedSeam::~TScopedSeam() { gSeam = FPrevious; }

// ------------------------------------------------------------------ guard --

QString ExceptionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Erro desconhecido");
  }
}

TBusyCursor::TBusyCursor() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

TBusyCursor::~TBusyCursor() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance()))
    QApplication::restoreOverrideCursor();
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
  qint64 ms = std::llround(std::fabs(value - whole) * kMsPerDay);
  qint64 days = static_cast<qint64>(whole);
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    days += value < 0 ? -1 : 1;
  }
  return QDateTime(kDayZero.addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
}

TDateTime FromQDateTime(const QDateTime& value) {
  const qint64 days = kDayZero.daysTo(value.date());
  const double fraction = static_cast<double>(value.time().msecsSinceStartOfDay()) / kMsPerDay;
  return days >= 0 ? days + fraction : days - fraction;
}

TDate FromQDate(const QDate& value) { return static_cast<double>(kDayZero.daysTo(value)); }

double ReadMoney(const QString& text, const QLocale& locale) {
  QLocale reader = locale;
  reader.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double v = reader.toDouble(text.trimmed(), &ok);
  if (!ok || !std::isfinite(v))
    throw std::invalid_argument("'" + ToStd(text) + "' is not a valid floating point value");
  return v;
}

int ReadInteger(const QString& text) {
  const QString t = text.trimmed();
  bool ok = false;
  const int v = t.toInt(&ok, 10);
  if (!ok || t.isEmpty())
    throw std::invalid_argument("'" + ToStd(text) + "' is not a valid integer value");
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
    if (c == QLatin1Char('\'')) quoted = !quoted;
    if (!quoted && c == QLatin1Char('t')) continue;
    out += c;
  }
  return out.trimmed();
}
}  // namespace

QString GridDateTimeText(TDateTime value, const QLocale& locale) {
  const QDateTime dt = ToQDateTime(value);
  QString text = locale.toString(dt.date(), QLocale::ShortFormat);
  if (dt.time().msecsSinceStartOfDay() != 0)
    text += QLatin1Char(' ') + locale.toString(dt.time(), LongTimeFormat(locale));
  return text;
}

QString ShortDateText(TDateTime value, const QLocale& locale) {
  return locale.toString(ToQDateTime(value).date(), QLocale::ShortFormat);
}

QString EncodeQueryValue(const QString& value) {
  return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

QString ListFilterText(const QString& parameter, const QString& value) {
  return parameter + QLatin1Char('=') + EncodeQueryValue(value) +
         QStringLiteral("&limit=100&offset=0");
}

QString NewExternalReference(const QString& prefix) {
  return prefix + QString::number(QRandomGenerator::global()->bounded(9999999));
}

// ------------------------------------------------------- screen helpers --

namespace {
QWidget* MainWindow() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("frmAsaas") && !w->parentWidget()) return w;
  return nullptr;
}
}  // namespace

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

bool ConfirmDeletion(QWidget* parent, const QString& question, const QString& name) {
  return Seam().Confirm(parent, question + name);
}

void ShowSuccess(QWidget* parent, const QString& sentence, const QString& id) {
  Seam().ShowMessage(parent, sentence + QStringLiteral("\r\rId: ") + id);
}

QPixmap Picture(const QString& fileName) {
  static const bool registered = (RegisterPictures(), true);
  (void)registered;
  return QPixmap(QStringLiteral(":/pictures/") + fileName);
}

void TClickableLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit Clicked();
}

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
  Asaas.SetAmbiente(ambiente);
  ApplyEndpoints(Asaas);
}

void TScreenForm::ApplyWindowTitle() {
  setWindowTitle(WindowTitle(FBaseCaption, Asaas.Ambiente()));
}

void TScreenForm::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A restore from the task bar is spontaneous: the screen is not shown anew.
  if (!event->spontaneous()) Guard(this, [this] { FormShow(); });
}

// ---------------------------------------------------------- configuration --

QString DefaultConfigPath() {
  return QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("config.ini"));
}

namespace {
int OnIniEntry(void* user, const char* section, const char* name, const char* value) {
  auto* config = static_cast<TAppConfig*>(user);
  if (QString::fromUtf8(section).compare(QLatin1String("LOCAL"), Qt::CaseInsensitive) != 0)
    return 1;
  const QString key = QString::fromUtf8(name);
  auto is = [&key](const char* k) {
    return key.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
  };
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
  if (file.error() != QFileDevice::NoError)
    throw std::runtime_error("Cannot read file " + ToStd(path) + ": " + ToStd(file.errorString()));
  // The INI reader cuts lines at a fixed length; a cut key would fail later
  // with a misleading refusal, so a line that long is refused here.
  constexpr qsizetype kLongestLine = INI_MAX_LINE - 2;
  qsizetype lineNumber = 0;
  for (QByteArray line : contents.split('\n')) {
    ++lineNumber;
    if (line.endsWith('\r')) line.chop(1);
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
    if (QFileInfo(ca).isRelative())
      config.CaFile = ToStd(QFileInfo(path).absoluteDir().filePath(ca));
  }
  return config;
}

namespace {
TEndpoints& EndpointsStore() {
  static TEndpoints endpoints;
  return endpoints;
}
}  // namespace

void SetEndpoints(TEndpoints endpoints) { EndpointsStore() = std::move(endpoints); }
const TEndpoints& Endpoints() { return EndpointsStore(); }

void ApplyEndpoints(TQDAsaas& asaas) {
  const TEndpoints& e = Endpoints();
  if (!e.ProductionRoot.empty()) asaas.SetApiRoot(TAmbiente::Producao, e.ProductionRoot);
  if (!e.SandboxRoot.empty()) asaas.SetApiRoot(TAmbiente::Sandbox, e.SandboxRoot);
  const std::string& own =
      asaas.Ambiente() == TAmbiente::Producao ? e.ProductionCaFile : e.SandboxCaFile;
  const std::string& ca = own.empty() ? e.CaFile : own;
  if (!e.CaFile.empty() || !e.ProductionCaFile.empty() || !e.SandboxCaFile.empty())
    asaas.SetCaFile(ca);  // empty: back to the system store
  if (e.ConnectMs > 0 || e.IdleMs > 0 || e.TotalMs > 0)
    asaas.SetTimeouts(e.ConnectMs > 0 ? e.ConnectMs : 10000, e.IdleMs > 0 ? e.IdleMs : 60000,
                      e.TotalMs > 0 ? e.TotalMs : 60000);
}

}  // namespace QD
