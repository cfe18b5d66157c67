// The API key in the system keyring (Secret Service, the Windows credential
// store, the macOS keychain) through QtKeychain: one entry per environment
// under the service "asaas-desktop". Shared with the command-line tool, so it
// depends on QtCore and QtKeychain only.
//
// Read, Write and Forget wait for the keyring in a local event loop (a
// QCoreApplication must exist); ReadLater does not wait. Nothing is ever
// stored elsewhere: QtKeychain's plain-text fallback stays off. No message
// ever holds the key.
#pragma once

#include <QString>
#include <functional>
#include <string>

class QObject;

namespace QD {

namespace KeyStoreNames {
inline const QString kService = QStringLiteral("asaas-desktop");
inline const QString kProducao = QStringLiteral("api-key-producao");
inline const QString kSandbox = QStringLiteral("api-key-sandbox");
}  // namespace KeyStoreNames

enum class TKeyStoreStatus {
  Ok,
  NotFound,     // the keyring answered: no such entry
  Unavailable,  // no keyring answered, or it refused (locked, access denied)
  Failed,       // it could not remove an entry
};

struct TKeyStoreResult {
  TKeyStoreStatus Status = TKeyStoreStatus::Failed;
  std::string Key;  // Read only, when Ok
  QString Message;  // Portuguese, when not Ok
  bool Ok() const { return Status == TKeyStoreStatus::Ok; }
};

class TKeyStore {
 public:
  // `timeoutMs`: how long to wait for the keyring before calling it unavailable.
  explicit TKeyStore(QString service = KeyStoreNames::kService, int timeoutMs = 15000);
  virtual ~TKeyStore() = default;

  virtual TKeyStoreResult Read(const QString& entry) const;
  // Starts a read and returns at once; `done` runs once, on `context`'s
  // thread, with the keyring's answer or Unavailable when the time limit
  // passes first; never after `context` is destroyed.
  virtual void ReadLater(const QString& entry, QObject* context,
                         std::function<void(const TKeyStoreResult&)> done) const;
  TKeyStoreResult Write(const QString& entry, const std::string& key) const;
  // Removing an entry that is not there counts as done.
  TKeyStoreResult Forget(const QString& entry) const;

 private:
  QString FService;
  int FTimeoutMs;
};

}  // namespace QD
