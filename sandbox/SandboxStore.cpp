/*
 * Keeps the sandbox's data in one SQLite connection: opening it sets the connection up and brings
 * the schema up to date, and SQL then goes through Exec, which binds values, steps the statement
 * and hands each row to a callback. Statements are compiled once and cached by their text. Begin,
 * Savepoint, RollbackToSavepoint, Commit and Rollback steer one transaction at a time through two
 * shared flags, so a caller can undo its latest work while keeping what came before the savepoint.
 * SQLite failures surface as EStoreError.
 */
#include "SandboxStore.h"

#include <sqlite3.h>

namespace QD::Sandbox {

namespace {

// Each step brings a store from the version before it to its own; a store
// only ever runs the steps it has not run yet.
const char* const kMigrations[] = {
    // 1: the records, each as its JSON text beside the columns lists filter and sort on.
    R"sql(
CREATE TABLE meta(key TEXT PRIMARY KEY, value INTEGER NOT NULL) WITHOUT ROWID;

CREATE TABLE customers(
  id TEXT PRIMARY KEY, seq INTEGER NOT NULL, deleted INTEGER NOT NULL,
  name_lower TEXT NOT NULL, email_lower TEXT, cpf_cnpj TEXT NOT NULL, group_lower TEXT,
  external_reference TEXT, record TEXT NOT NULL);
CREATE INDEX customers_by_seq ON customers(deleted, seq);
CREATE INDEX customers_by_email ON customers(email_lower);
CREATE INDEX customers_by_cpf_cnpj ON customers(cpf_cnpj);
CREATE INDEX customers_by_group ON customers(group_lower);
CREATE INDEX customers_by_reference ON customers(external_reference);

CREATE TABLE notifications(
  id TEXT PRIMARY KEY, customer TEXT NOT NULL, record TEXT NOT NULL);
CREATE INDEX notifications_by_customer ON notifications(customer, id);

CREATE TABLE payments(
  id TEXT PRIMARY KEY, seq INTEGER NOT NULL, deleted INTEGER NOT NULL,
  customer TEXT NOT NULL, billing_type TEXT NOT NULL, status TEXT NOT NULL,
  external_reference TEXT, subscription TEXT, installment TEXT, user_lower TEXT NOT NULL,
  date_created INTEGER NOT NULL, payment_date INTEGER, due_date INTEGER NOT NULL,
  estimated_credit_date INTEGER, has_card INTEGER NOT NULL, receipt_code TEXT,
  record TEXT NOT NULL);
CREATE INDEX payments_by_seq ON payments(deleted, seq);
CREATE INDEX payments_by_customer ON payments(customer, seq);
CREATE INDEX payments_by_status_due ON payments(status, due_date);
CREATE INDEX payments_by_status_created ON payments(status, date_created);
CREATE INDEX payments_by_subscription ON payments(subscription, seq);
CREATE INDEX payments_by_installment ON payments(installment);
CREATE INDEX payments_by_reference ON payments(external_reference);
CREATE INDEX payments_by_due ON payments(due_date);
CREATE INDEX payments_by_created ON payments(date_created);
CREATE INDEX payments_by_payment_date ON payments(payment_date);
CREATE INDEX payments_by_credit_date ON payments(estimated_credit_date);
CREATE INDEX payments_by_receipt ON payments(receipt_code);

CREATE TABLE subscriptions(
  id TEXT PRIMARY KEY, seq INTEGER NOT NULL, deleted INTEGER NOT NULL,
  customer TEXT NOT NULL, billing_type TEXT NOT NULL, status TEXT NOT NULL,
  external_reference TEXT, date_created INTEGER NOT NULL, next_due_date INTEGER NOT NULL,
  value_cents INTEGER NOT NULL, next_event_day INTEGER, record TEXT NOT NULL);
CREATE INDEX subscriptions_by_seq ON subscriptions(deleted, seq);
CREATE INDEX subscriptions_by_customer ON subscriptions(customer);
CREATE INDEX subscriptions_by_next_event ON subscriptions(next_event_day);

CREATE TABLE card_tokens(
  id TEXT PRIMARY KEY, customer TEXT NOT NULL, record TEXT NOT NULL);
)sql",
    // 2: the account's ledger, one row per movement of money, in order.
    R"sql(
CREATE TABLE ledger_entries(
  seq INTEGER PRIMARY KEY AUTOINCREMENT, date INTEGER NOT NULL, type TEXT NOT NULL,
  value_cents INTEGER NOT NULL, balance_cents INTEGER NOT NULL, description TEXT NOT NULL,
  payment_id TEXT);
CREATE INDEX ledger_entries_by_date ON ledger_entries(date, seq);
CREATE INDEX ledger_entries_by_payment ON ledger_entries(payment_id, type);
)sql",
};
// A new step must be appended together with a higher kSchemaVersion, since Migrate uses the
// version as the bound of this array.
static_assert(std::size(kMigrations) == TSandboxStore::kSchemaVersion);

// Prepared statements kept at most; list filters combine into many texts.
constexpr std::size_t kMaxStatements = 256;

}  // namespace

bool TSqlRow::IsNull(int column) const {
  return sqlite3_column_type(FStatement, column) == SQLITE_NULL;
}

// A NULL column reads as 0 here, so a nullable column needs IsNull first.
std::int64_t TSqlRow::Int(int column) const { return sqlite3_column_int64(FStatement, column); }

// NULL comes back as an empty string. The text is fetched before its size because fetching may
// convert the value to UTF-8, and the size must be that of the converted bytes.
std::string TSqlRow::Text(int column) const {
  const auto* text = sqlite3_column_text(FStatement, column);
  const int size = sqlite3_column_bytes(FStatement, column);
  return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
              : std::string();
}

TSandboxStore::TSandboxStore(const std::string& path) {
  // NOMUTEX leaves the connection without a lock of its own, so callers must not use one store
  // from two threads at once.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  if (sqlite3_open_v2(path.c_str(), &FDb, flags, nullptr) != SQLITE_OK) {
    // SQLite usually hands out a handle even when opening fails; it carries the message, which is
    // copied before the close, and it still has to be closed.
    const std::string message = FDb ? sqlite3_errmsg(FDb) : "out of memory";
    sqlite3_close(FDb);
    FDb = nullptr;
    throw EStoreError("cannot open the store " + path + ": " + message);
  }
  try {
    // Waits up to 5 seconds for another connection's lock before a statement fails as busy.
    sqlite3_busy_timeout(FDb, 5000);
    // WAL keeps readers off the writer's way; NORMAL makes a commit durable
    // once it is in the log, which a killed process cannot take back (only a
    // power cut could lose the last commits, never corrupt the file).
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec("PRAGMA foreign_keys=OFF");
    // A negative size counts KiB rather than pages: 32768 KiB is 32 MiB.
    Exec("PRAGMA cache_size=-32768");
    Migrate();
  } catch (...) {
    // A constructor that throws never reaches the destructor, so the cleanup is repeated here.
    // Statements go first, because sqlite3_close refuses a connection that still has some.
    for (auto& [sql, statement] : FStatements) sqlite3_finalize(statement);
    sqlite3_close(FDb);
    throw;
  }
}

TSandboxStore::~TSandboxStore() {
  // Uncommitted work is dropped. The plain sqlite3_exec ignores failure, where Exec could throw
  // out of a destructor.
  if (FInTransaction) sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
  for (auto& [sql, statement] : FStatements) sqlite3_finalize(statement);
  sqlite3_close(FDb);
}

void TSandboxStore::Raise(const std::string& what) const {
  throw EStoreError("store: " + what + ": " + sqlite3_errmsg(FDb));
}

// A new file reports user_version 0 and runs every step; a store at version 1 starts at
// kMigrations[1] and ends at version 2.
void TSandboxStore::Migrate() {
  std::int64_t version = 0;
  Exec("PRAGMA user_version", {}, [&](const TSqlRow& row) { version = row.Int(0); });
  if (version > kSchemaVersion) {
    throw EStoreError("the store was written by a newer asaas-sandbox (schema " +
                      std::to_string(version) + ", this one knows " +
                      std::to_string(kSchemaVersion) + ")");
  }
  for (auto step = version; step < kSchemaVersion; ++step) {
    // The step and its version number commit together, so a failure leaves the store at the
    // previous version, ready to try that step again.
    Begin();
    try {
      // A step holds many statements, and Exec would compile just the first of them.
      if (sqlite3_exec(FDb, kMigrations[step], nullptr, nullptr, nullptr) != SQLITE_OK) {
        Raise("schema step " + std::to_string(step + 1));
      }
      // PRAGMA takes no bound values; the number is this program's own.
      Exec("PRAGMA user_version=" + std::to_string(step + 1));
      Commit();
    } catch (...) {
      Rollback();
      throw;
    }
  }
}

sqlite3_stmt* TSandboxStore::Prepared(const std::string& sql) {
  if (auto it = FStatements.find(sql); it != FStatements.end()) return it->second;
  // A full cache is emptied whole, so a statement pointer must not be kept across a later call.
  if (FStatements.size() >= kMaxStatements) {
    for (auto& [text, statement] : FStatements) sqlite3_finalize(statement);
    FStatements.clear();
  }
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(FDb, sql.c_str(), static_cast<int>(sql.size()), &statement, nullptr) !=
      SQLITE_OK) {
    Raise("prepare");
  }
  FStatements.emplace(sql, statement);
  return statement;
}

// The row given to onRow is valid only during that call. The callback must not run the same SQL
// text again, as both runs would share one cached statement.
void TSandboxStore::Exec(const std::string& sql, const TSqlValues& params,
                         const std::function<void(const TSqlRow&)>& onRow) {
  sqlite3_stmt* statement = Prepared(sql);
  // An onRow that threw may have left the cached statement mid-run, and SQLite refuses to bind
  // until it is reset. Resetting keeps old values, hence the separate clearing.
  sqlite3_reset(statement);
  sqlite3_clear_bindings(statement);
  for (std::size_t i = 0; i < params.size(); ++i) {
    // Parameters count from 1, while the columns of a row count from 0.
    const int index = static_cast<int>(i) + 1;
    int rc = SQLITE_OK;
    if (const auto* number = std::get_if<std::int64_t>(&params[i])) {
      rc = sqlite3_bind_int64(statement, index, *number);
    } else if (const auto* text = std::get_if<std::string>(&params[i])) {
      // SQLITE_STATIC makes no copy; params outlives the stepping below, so the pointer stays good
      // for as long as it is read.
      rc = sqlite3_bind_text(statement, index, text->data(), static_cast<int>(text->size()),
                             SQLITE_STATIC);
    } else {
      rc = sqlite3_bind_null(statement, index);
    }
    if (rc != SQLITE_OK) Raise("bind");
  }
  const TSqlRow row(statement);
  for (;;) {
    const int rc = sqlite3_step(statement);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) {
      sqlite3_reset(statement);
      Raise("step");
    }
    if (onRow) onRow(row);
  }
  sqlite3_reset(statement);
}

// Gives the first column of the last row, or 0 when there is no row.
std::int64_t TSandboxStore::Count(const std::string& sql, const TSqlValues& params) {
  std::int64_t count = 0;
  Exec(sql, params, [&](const TSqlRow& row) { count = row.Int(0); });
  return count;
}

void TSandboxStore::Begin() {
  // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not halfway
  // through the work.
  Exec("BEGIN IMMEDIATE");
  FInTransaction = true;
  FHasSavepoint = false;
}

void TSandboxStore::Savepoint() {
  Exec("SAVEPOINT request");
  FHasSavepoint = true;
}

// With a savepoint, only the work after it is undone; without one, the whole transaction is
// replaced by a fresh one. Either way a transaction stays open and still needs Commit or Rollback.
void TSandboxStore::RollbackToSavepoint() {
  if (FHasSavepoint) {
    Exec("ROLLBACK TO request");
  } else if (FInTransaction) {
    Rollback();
    Begin();
  }
}

void TSandboxStore::Commit() {
  // If this throws, the flags stay set, so the destructor still rolls back.
  Exec("COMMIT");
  FInTransaction = false;
  FHasSavepoint = false;
}

void TSandboxStore::Rollback() {
  FInTransaction = false;
  FHasSavepoint = false;
  // Some errors, such as a full disk, make SQLite roll back by itself; a second ROLLBACK would
  // then fail and hide the first error.
  if (sqlite3_get_autocommit(FDb) == 0) Exec("ROLLBACK");
}

// A missing key gives nullopt, which keeps it apart from a stored 0.
std::optional<std::int64_t> TSandboxStore::Meta(const std::string& key) {
  std::optional<std::int64_t> value;
  Exec("SELECT value FROM meta WHERE key = ?", {key},
       [&](const TSqlRow& row) { value = row.Int(0); });
  return value;
}

void TSandboxStore::SetMeta(const std::string& key, std::int64_t value) {
  Exec(
      "INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = "
      "excluded.value",
      {key, value});
}

}  // namespace QD::Sandbox
