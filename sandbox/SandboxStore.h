// Where the sandbox keeps its account: one SQLite database, written in one
// transaction per request, so a reply that went out survives the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace QD::Sandbox {

using TSqlValue = std::variant<std::nullptr_t, std::int64_t, std::string>;
using TSqlValues = std::vector<TSqlValue>;

// Any failure of the database; the message is SQLite's own.
class EStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One row of a result, valid only inside the callback that receives it.
class TSqlRow {
 public:
  explicit TSqlRow(sqlite3_stmt* statement) : FStatement(statement) {}
  bool IsNull(int column) const;
  std::int64_t Int(int column) const;
  std::string Text(int column) const;

 private:
  sqlite3_stmt* FStatement;
};

class TSandboxStore {
 public:
  // A database that lives and dies with the process (tests).
  static constexpr const char* kInMemory = ":memory:";
  // The schema this build writes; older stores are brought up to it on open.
  static constexpr int kSchemaVersion = 2;

  // Opens or creates the database at `path`. Throws EStoreError, also when the
  // file was written by a newer build.
  explicit TSandboxStore(const std::string& path);
  ~TSandboxStore();
  TSandboxStore(const TSandboxStore&) = delete;
  TSandboxStore& operator=(const TSandboxStore&) = delete;

  // `sql` is always text of this program with `?` for every value: outside
  // input reaches the database only through `params`.
  void Exec(const std::string& sql, const TSqlValues& params = {},
            const std::function<void(const TSqlRow&)>& onRow = {});
  std::int64_t Count(const std::string& sql, const TSqlValues& params);

  // One transaction at a time; a savepoint inside it marks what a failed
  // request may undo without losing what came before.
  void Begin();
  void Savepoint();
  void RollbackToSavepoint();
  void Commit();
  void Rollback();
  bool InTransaction() const { return FInTransaction; }

  // Whole numbers of the account that are not records (counters, the clock).
  std::optional<std::int64_t> Meta(const std::string& key);
  void SetMeta(const std::string& key, std::int64_t value);

 private:
  sqlite3_stmt* Prepared(const std::string& sql);
  void Migrate();
  [[noreturn]] void Raise(const std::string& what) const;

  sqlite3* FDb = nullptr;
  std::unordered_map<std::string, sqlite3_stmt*> FStatements;
  bool FInTransaction = false;
  bool FHasSavepoint = false;
};

}  // namespace QD::Sandbox
