#include "ErrorDisplay.h"

#include <QUrl>

#include "Conversions.h"
#include "QDAsaasFailure.h"
#include "ScreenForm.h"

namespace QD {

namespace {

// How the operator is told that a request got no usable reply, by the
// transport's kind of failure. {to} becomes "a <host>" and {with}
// "com <host>" ("ao serviço Asaas" / "com o serviço Asaas" without a host).
// Kinds not listed here show the library's own message.
struct TTroubleText {
  TQDCloudFailure Kind;
  const char* Text;
};
const TTroubleText kTroubleTexts[] = {
    {TQDCloudFailure::Resolve,
     "Não foi possível conectar {to}: o endereço não foi encontrado. Verifique a conexão e "
     "tente novamente."},
    {TQDCloudFailure::Connect,
     "Não foi possível conectar {to}. Verifique a conexão e tente novamente."},
    {TQDCloudFailure::Tls,
     "Não foi possível estabelecer uma conexão segura {with}. Verifique a data e a hora do "
     "computador e a conexão, e tente novamente."},
    {TQDCloudFailure::Timeout,
     "Não foi possível conectar {to}: o serviço não respondeu a tempo. Verifique a conexão e "
     "tente novamente."},
    {TQDCloudFailure::Deadline,
     "Não foi possível conectar {to}: o serviço não respondeu a tempo. Verifique a conexão e "
     "tente novamente."},
    {TQDCloudFailure::Broken,
     "A conexão {with} foi interrompida. Verifique a conexão e tente novamente."},
};

// The Portuguese text for a request that got no usable reply; null for
// everything else (service refusals, conversion errors, unreadable replies).
const char* TroubleText(const std::exception& error) {
  const auto* failure = dynamic_cast<const EAsaasException*>(&error);
  if (!failure || failure->Failure() != TAsaasFailure::Transport) return nullptr;
  for (const TTroubleText& t : kTroubleTexts)
    if (t.Kind == failure->TransportFailure()) return t.Text;
  return nullptr;
}

TScreenForm* ScreenOf(QWidget* context) {
  return context ? dynamic_cast<TScreenForm*>(context->window()) : nullptr;
}

// The host (and port) the screen of `context` sends to; empty without one.
QString ServiceHost(QWidget* context) {
  TScreenForm* screen = ScreenOf(context);
  if (!screen) return {};
  const QUrl root(ToQ(screen->Asaas.ApiRoot(screen->Asaas.Ambiente())));
  if (root.host().isEmpty()) return {};
  return root.port() > 0 ? root.host() + QLatin1Char(':') + QString::number(root.port())
                         : root.host();
}

QString TroubleDisplayText(const char* text, const QString& host) {
  QString shown = QString::fromUtf8(text);
  shown.replace(QStringLiteral("{to}"),
                host.isEmpty() ? QStringLiteral("ao serviço Asaas") : QStringLiteral("a ") + host);
  shown.replace(QStringLiteral("{with}"), host.isEmpty() ? QStringLiteral("com o serviço Asaas")
                                                         : QStringLiteral("com ") + host);
  return shown;
}

}  // namespace

QString ExceptionMessage(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Erro desconhecido");
  }
}

QString ErrorDisplayText(QWidget* context, const std::exception_ptr& error) {
  QString text = ExceptionMessage(error);
  const char* trouble = nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    trouble = TroubleText(e);
  } catch (...) {
    // Not a std::exception: ExceptionMessage already named it.
  }
  if (trouble)
    text = TroubleDisplayText(trouble, ServiceHost(context)) +
           QStringLiteral("\rDetalhe técnico: ") + text;
  if (TScreenForm* screen = ScreenOf(context)) {
    const QString key = ToQ(screen->Asaas.ApiKey());
    if (!key.isEmpty()) text.replace(key, QStringLiteral("***"));
  }
  return text;
}

}  // namespace QD
