#include "QDCloudTrust.h"

#include <openssl/err.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

#include "QDCloud.h"

namespace QD::cloud {

namespace {

// What identifies a store's content: the files and when they last changed,
// so that a CA file rewritten in place (a sandbox that made a new CA) is
// read again.
std::string StoreKey(const std::string& systemFile, const std::string& systemPath,
                     const std::string& extraFile) {
  std::string key = systemPath;
  for (const std::string* file : {&systemFile, &extraFile}) {
    key += '\n' + *file;
    struct stat st {};
    if (!file->empty() && stat(file->c_str(), &st) == 0)
      key += '|' + std::to_string(st.st_ino) + '|' + std::to_string(st.st_size) + '|' +
             std::to_string(st.st_mtim.tv_sec) + '.' + std::to_string(st.st_mtim.tv_nsec);
  }
  return key;
}

TStore LoadStore(const std::string& systemFile, const std::string& systemPath,
                 const std::string& extraFile) {
  TStore store(X509_STORE_new(), X509_STORE_free);
  if (!store) throw EQDCloudException("Out of memory while loading the trusted certificates");
  // A missing system bundle leaves only the extra anchor, as curl would.
  if (X509_STORE_load_file(store.get(), systemFile.c_str()) != 1) ERR_clear_error();
  if (!systemPath.empty() && X509_STORE_load_path(store.get(), systemPath.c_str()) != 1)
    ERR_clear_error();
  if (!extraFile.empty() && X509_STORE_load_file(store.get(), extraFile.c_str()) != 1) {
    ERR_clear_error();
    throw EQDCloudException("Cannot read the CA file \"" + extraFile + "\"", TQDCloudFailure::Tls);
  }
  // The flags curl puts on the stores it builds itself.
  X509_STORE_set_flags(store.get(), X509_V_FLAG_PARTIAL_CHAIN | X509_V_FLAG_TRUSTED_FIRST);
  return store;
}

}  // namespace

// One store per trust configuration for the whole process: every window's
// client shares it. OpenSSL stores may be shared between threads.
TStore SharedStore(const std::string& systemFile, const std::string& systemPath,
                   const std::string& extraFile) {
  static std::mutex mutex;
  // Never freed: it must outlive every client, and OpenSSL's own clean-up at exit.
  static auto* cache = new std::vector<std::pair<std::string, TStore>>;
  constexpr std::size_t kMaxStores = 4;

  const std::string key = StoreKey(systemFile, systemPath, extraFile);
  std::lock_guard lock(mutex);
  auto hit =
      std::find_if(cache->begin(), cache->end(), [&](const auto& e) { return e.first == key; });
  if (hit != cache->end()) return hit->second;
  TStore store = LoadStore(systemFile, systemPath, extraFile);
  if (cache->size() == kMaxStores) cache->erase(cache->begin());
  cache->emplace_back(key, store);
  return store;
}

}  // namespace QD::cloud
