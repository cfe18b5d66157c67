/*
 * Runs QtKeychain jobs that read, write or delete one entry and turns their outcome into a
 * TKeyStoreResult. The blocking calls build a job and hand it to Run, which spins a local event
 * loop until the job finishes or the time limit passes. ReadLater connects the same kind of job to
 * a callback and returns at once. Both paths translate the finished job through ResultOf, so a
 * given keyring error gives the same status and message either way.
 */
#include "KeyStore.h"

#include <qt6keychain/keychain.h>

#include <QEventLoop>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <utility>

namespace QD {

namespace {

const QString kUnavailable = QStringLiteral(
    "Nenhum chaveiro do sistema respondeu: a API Key fica só na memória até o programa fechar.");

// What a finished job says.
TKeyStoreResult ResultOf(QKeychain::Job* j, const std::function<void(TKeyStoreResult&)>& onOk) {
  TKeyStoreResult result;
  switch (j->error()) {
    case QKeychain::NoError:
      result.Status = TKeyStoreStatus::Ok;
      // Runs only on success and while the job still exists; this is where a read copies the key
      // out.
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
  return result;
}

// Starts `job` and waits for it. A job that outlives the wait deletes itself
// when it ends (autoDelete); nothing here is touched after this returns.
TKeyStoreResult Run(QKeychain::Job* job, int timeoutMs,
                    const std::function<void(TKeyStoreResult&)>& onOk) {
  TKeyStoreResult result;
  QEventLoop loop;
  bool done = false;
  // With the loop as context, the connection ends when Run returns, so a late answer cannot write
  // to the locals captured by reference.
  QObject::connect(job, &QKeychain::Job::finished, &loop, [&](QKeychain::Job* j) {
    done = true;
    result = ResultOf(j, onOk);
    loop.quit();
  });
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->start();
  // A job that finishes inside start() has already called quit(), which does nothing before
  // exec(); without this test the loop would then wait out the whole limit. User input is held
  // back so that a click cannot start another action meanwhile.
  if (!done) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // The time limit passed. The job is not cancelled, so a write reported as Unavailable may still
  // complete later.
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

void TKeyStore::ReadLater(const QString& entry, QObject* context,
                          std::function<void(const TKeyStoreResult&)> done) const {
  auto* job = new QKeychain::ReadPasswordJob(FService);
  job->setKey(entry);
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  // Whichever comes first, the answer or the time limit, is the only one.
  auto answered = std::make_shared<bool>(false);
  // Both callbacks hold a copy of this closure and share one flag, which therefore lives as long
  // as either of them.
  auto finish = [answered, done = std::move(done)](const TKeyStoreResult& r) {
    if (*answered) return;
    *answered = true;
    done(r);
  };
  QObject::connect(job, &QKeychain::Job::finished, context, [finish](QKeychain::Job* j) {
    auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
    finish(ResultOf(j, [read](TKeyStoreResult& r) { r.Key = read->textData().toStdString(); }));
  });
  // The context also guards the timer: once it is destroyed, neither callback runs.
  QTimer::singleShot(FTimeoutMs, context, [finish] {
    finish({TKeyStoreStatus::Unavailable, {}, kUnavailable});
  });
  job->start();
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
  // The entry is gone either way, so the message is dropped too.
  if (r.Status == TKeyStoreStatus::NotFound) r = {TKeyStoreStatus::Ok, {}, {}};
  return r;
}

}  // namespace QD
