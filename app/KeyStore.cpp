#include "KeyStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>

namespace QD {

namespace {

const QString kUnavailable = QStringLiteral(
    "Nenhum chaveiro do sistema respondeu: a API Key fica só na memória até o programa fechar.");

// Starts `job` and waits for it. A job that outlives the wait deletes itself
// when it ends (autoDelete); nothing here is touched after this returns.
TKeyStoreResult Run(QKeychain::Job* job, int timeoutMs,
                    const std::function<void(TKeyStoreResult&)>& onOk) {
  TKeyStoreResult result;
  QEventLoop loop;
  bool done = false;
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
    done = true;
    switch (j->error()) {
      case QKeychain::NoError:
        result.Status = TKeyStoreStatus::Ok;
        onOk(result);
        break;
      case QKeychain::EntryNotFound:
        result.Status = TKeyStoreStatus::NotFound;
        result.Message = QStringLiteral("Nenhuma API Key guardada no chaveiro para este ambiente.");
        break;
      case QKeychain::CouldNotDeleteEntry:
        result.Status = TKeyStoreStatus::Failed;
        result.Message =
            QStringLiteral("O chaveiro do sistema não removeu a API Key: ") + j->errorString();
        break;
      default:
        // No service on the bus, no bus, a locked or refused keyring: all
        // come back as some error; for the operator they mean the same.
        result.Status = TKeyStoreStatus::Unavailable;
        result.Message = kUnavailable + QStringLiteral(" (") + j->errorString() + QLatin1Char(')');
        break;
    }
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->start();
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  if (!done) {
    result.Status = TKeyStoreStatus::Unavailable;
    result.Message = kUnavailable;
  }
  return result;
}

}  // namespace

TKeyStore::TKeyStore(QString service, int timeoutMs)
    : FService(std::move(service)), FTimeoutMs(timeoutMs) {}

TKeyStoreResult TKeyStore::Read(const QString& entry) const {
  auto* job = new QKeychain::ReadPasswordJob(FService);
  job->setKey(entry);
  return Run(job, FTimeoutMs, [job](TKeyStoreResult& r) { r.Key = job->textData().toStdString(); });
}

TKeyStoreResult TKeyStore::Write(const QString& entry, const std::string& key) const {
  auto* job = new QKeychain::WritePasswordJob(FService);
  job->setKey(entry);
  job->setTextData(QString::fromStdString(key));
  return Run(job, FTimeoutMs, [](TKeyStoreResult&) {});
}

TKeyStoreResult TKeyStore::Forget(const QString& entry) const {
  auto* job = new QKeychain::DeletePasswordJob(FService);
  job->setKey(entry);
  TKeyStoreResult r = Run(job, FTimeoutMs, [](TKeyStoreResult&) {});
  if (r.Status == TKeyStoreStatus::NotFound) r = {TKeyStoreStatus::Ok, {}, {}};
  return r;
}

}  // namespace QD
