// The self-hosted edition's Store over one SQLite database file: one writer connection and a pool of
// read-only connections (WAL lets them read while the writer writes), statements written for
// PostgreSQL rewritten once and kept prepared per connection, the scope's owner bound into every
// statement.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "runtime/clock.h"
#include "store/store.h"

struct sqlite3;

namespace store {

struct SQLiteOptions {
  // The time of now() and CURRENT_DATE in SQL; the system clock when null.
  const runtime::Clock* clock = nullptr;
  // The zone of CURRENT_DATE, of dates cut from timestamps (x::date) and of to_char/date_trunc
  // of timestamps, as the cloud database's session time zone.
  std::string timeZone = "Pacific/Auckland";
  // Read-only connections for WithOwnerRead and SELECTs outside a scope, at most this many,
  // opened as reads overlap; -1: two per usable core (at least 2). An in-memory database has
  // none. With none, every call uses the writer.
  int readers = -1;
};

class SQLiteStore final : public Store {
 public:
  // Opens (creating if needed) the database file: WAL, 10 s busy timeout, 32,000 KiB page cache,
  // foreign keys off; then the readers. Throws store::Error "sqlitestore: open: ...".
  // Write scopes (WithOwner, WithAdmin, WithProfile), ExecNoRLS and statements that do not begin
  // with SELECT run on the writer; WithOwnerRead and QueryNoRLS of a SELECT on a reader. A scope
  // commits before it returns, so a read after a write of the same request sees it. Under a
  // store::ReadSpan a thread's reads share one reader and one read transaction, which the span's
  // end or the thread's next use of the writer ends (and gives the reader back).
  static std::unique_ptr<SQLiteStore> Open(const std::string& path, SQLiteOptions opts = {});
  ~SQLiteStore() override;
  SQLiteStore(const SQLiteStore&) = delete;
  SQLiteStore& operator=(const SQLiteStore&) = delete;

  std::int64_t ExecNoRLS(std::string_view sql, Args args = {}) override;
  void Ping() override;
  Rows QueryNoRLS(std::string_view sql, Args args = {}) override;
  SingleRow QueryRowNoRLS(std::string_view sql, Args args = {}) override;
  void WithAdmin(ScopeFn fn) override;
  // A read-only operator scope runs on a reader, as WithOwnerTx.
  void WithAdminTx(TxOptions opts, ScopeFn fn) override;
  void WithOwner(std::string_view ownerID, ScopeFn fn) override;
  void WithOwnerRead(std::string_view ownerID, ScopeFn fn) override;
  // Read-only scopes run on a reader (or on the writer with writes refused); a read transaction is
  // one snapshot, so both isolations are served as they stand.
  void WithOwnerTx(std::string_view ownerID, TxOptions opts, ScopeFn fn) override;
  void WithProfile(std::string_view profileID, ScopeFn fn) override;
  // A read-only profile scope runs on a reader, as WithOwnerTx.
  void WithProfileTx(std::string_view profileID, TxOptions opts, ScopeFn fn) override;

  // The database handle itself; its statements are SQLite's own dialect and are not rewritten.
  // Use it only where nothing else runs (start-up migrations) or inside WithRawDB.
  sqlite3* RawDB();
  // Runs fn with the handle while holding the connection, so no scope runs meanwhile
  // (backups with VACUUM INTO, the instance settings).
  void WithRawDB(FunctionRef<void(sqlite3*)> fn);
  // Writes a consistent copy of the whole database to a new file at path (VACUUM INTO), holding the
  // writer meanwhile so the copy is one state. Throws store::Error "sqlitestore: vacuum into: ...".
  void VacuumInto(const std::string& path);
  // Forgets rewritten and prepared statements on every connection; call after the schema changed
  // (migrations).
  void ResetStatements();
  // Refreshes the planner's statistics (sampled ANALYZE, then PRAGMA optimize) on the writer.
  void Optimize();
  // Optimize, then every reader reopened so that it plans with the new statistics (a connection
  // reads them only with the schema); call at start after migrations and after bulk writes.
  // OptimizeEvery repeats it on a thread of the store's own until it closes. Not from inside a
  // scope of this store.
  void RefreshStatistics();
  void ReopenReaders();
  void OptimizeEvery(std::chrono::minutes interval);
  // The number of read-only connections.
  int Readers() const;
  // The readers open now (at most Readers()).
  int OpenReaders() const;
  // Many large commits one after another (a statement's lines, a slice at a time): while one is
  // held the writer's page cache holds 64 MB, and the WAL is copied into the database only once
  // 64,000 of its pages wait (not 8,000, nor when commits pause), so an index page each slice
  // writes again is copied once. The last to end gives both back (the cache's pages beyond 16 MB
  // are freed) and has the WAL copied. Not from inside a scope of this store.
  class BulkWrites {
   public:
    explicit BulkWrites(SQLiteStore& db);
    ~BulkWrites();
    BulkWrites(const BulkWrites&) = delete;
    BulkWrites& operator=(const BulkWrites&) = delete;

   private:
    SQLiteStore& db_;
  };

  struct Impl;

 private:
  explicit SQLiteStore(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace store
