// The records one request works on. A record is read from the store the first
// time the request asks for it, changed in place, and written back when the
// request ends (or before a query that must see it); nothing outlives the
// request but the store itself.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "SandboxStore.h"

namespace QD::Sandbox {

// How a record type lies in the store: its table, key and filter columns.
// Specialised for each record in SandboxTables.cpp, beside its field list.
template <class T>
struct TRecordTraits;

// The WHERE of a list: clauses of this program joined by AND, each `?` bound
// to a value of the request.
struct TSqlFilter {
  explicit TSqlFilter(const char* always) : Where(always) {}
  void Add(const char* clause, TSqlValue value) {
    Add(clause);
    Params.push_back(std::move(value));
  }
  void Add(const char* clause) { (Where += " AND ") += clause; }
  std::string Where;
  TSqlValues Params;
};

template <class T>
struct TStoredPage {
  std::int64_t Total = 0;  // rows matching, whatever the page
  std::vector<T> Rows;
};

template <class T>
class TTable {
 public:
  // `flushAll` writes every table's pending changes, so that a query sees them.
  TTable(TSandboxStore& store, std::function<void()> flushAll)
      : FStore(store), FFlushAll(std::move(flushAll)) {}

  // The record with this key, or nullptr.
  T* Find(const std::string& key);
  // The record with this key; std::logic_error when there is none.
  T& At(const std::string& key);
  bool Contains(const std::string& key);
  // A new record, stored when the request ends; a record with the same key is replaced.
  T& Add(T record);

  // The records matching `condition` (SQL over the table's columns, with `?`
  // for each of `params`), in `order`; they join the request's records.
  std::vector<T*> Where(const std::string& condition, const TSqlValues& params,
                        const std::string& order = "id");
  // One page of the matching records, read-only, with the count of all of them.
  TStoredPage<T> Page(const std::string& condition, const TSqlValues& params,
                      const std::string& order, std::int64_t limit, std::int64_t offset);

  // Writes the records that changed since they were read or last written.
  void Flush();
  // Drops the request's records without writing them.
  void Forget() { FCache.clear(); }

 private:
  struct TEntry {
    T Record;
    std::string Stored;  // the text in the store; empty for a record not yet stored
  };
  T& Remember(const std::string& key, const std::string& text);

  TSandboxStore& FStore;
  std::function<void()> FFlushAll;
  // std::map keeps the records (and references to them) stable.
  std::map<std::string, TEntry> FCache;
};

}  // namespace QD::Sandbox
