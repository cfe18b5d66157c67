// The API key in the system keyring (Secret Service, the Windows credential
// store, the macOS keychain) through QtKeychain: one entry per environment
// under the service "asaas-desktop". Shared with the command-line tool, so it
// depends on QtCore and QtKeychain only.
//
// Each call waits for the keyring in a local event loop (a QCoreApplication
// must exist) and never stores anything elsewhere: QtKeychain's plain-text
// fallback stays off. No message ever holds the key.
#pragma once

#include <QString>
#include <string>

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

  TKeyStoreResult Read(const QString& entry) const;
  TKeyStoreResult Write(const QString& entry, const std::string& key) const;
  // Removing an entry that is not there counts as done.
  TKeyStoreResult Forget(const QString& entry) const;

 private:
  QString FService;
  int FTimeoutMs;
};

}  // namespace QD
