// The cloud edition's Store on PostgreSQL (libpq): a connection pool on the primary, an optional
// pool on a read replica for owner reads, row-level-security scopes set per transaction, the
// sticky-primary flag and the replica-lag breaker.
#pragma once
#include <chrono>
#include <memory>
#include <string>

#include "runtime/clock.h"
#include "store/replica.h"
#include "store/store.h"

namespace store {

struct PostgresOptions {
  // libpq connection URL or key=value text of the primary database.
  std::string url;
  // The read replica's; empty when there is none.
  std::string readURL;
  int poolSize = 10;
  int readPoolSize = 10;
  // How long a statement waits for a free connection (and for a new one to be made) before
  // failing with store::Unavailable; at most waitTimeout.
  std::chrono::milliseconds acquireTimeout{10000};
  // Session time zone: CURRENT_DATE, now()::date and date_trunc follow it.
  std::string timeZone = "Pacific/Auckland";
  // The longest a statement may run on a pooled connection before the server cancels it (its
  // statement_timeout; a cancelled statement fails with store::Unavailable); zero: no limit.
  std::chrono::milliseconds statementTimeout{15000};
  // The longest the store waits on a server that does not answer at all (a frozen host still
  // answers TCP): for a connection to be made (at most 5 seconds of it), for a free pooled
  // connection, and for each answer of a statement. Then it sends a cancel request, drops the
  // connection and fails with store::Unavailable; the pool then fails at once, but for one probe a
  // second, until the server answers again. Zero: the statement timeout and a second (16 seconds
  // without one).
  std::chrono::milliseconds waitTimeout{0};
  // The breaker's clock; the system clock when null.
  const runtime::Clock* clock = nullptr;
};

class PostgresStore final : public Store, public ReadPool {
 public:
  // Connects once to the primary to check the settings (the read pool connects when first used).
  // Throws store::Error "pgstore: open: ...".
  static std::unique_ptr<PostgresStore> Open(PostgresOptions opts);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

  // Outside any scope, on the primary. ExecNoRLS marks the request sticky; the queries do not.
  std::int64_t ExecNoRLS(std::string_view sql, Args args = {}) override;
  void Ping() override;
  Rows QueryNoRLS(std::string_view sql, Args args = {}) override;
  SingleRow QueryRowNoRLS(std::string_view sql, Args args = {}) override;
  // Scopes: one transaction each, with app.is_admin, app.current_owner_id or
  // app.current_profile_id set transaction-locally. The write scopes mark the request sticky.
  void WithAdmin(ScopeFn fn) override;
  // Always on the primary; a read-only one begins READ ONLY and leaves the request's reads free to
  // go to the replica afterwards.
  void WithAdminTx(TxOptions opts, ScopeFn fn) override;
  void WithOwner(std::string_view ownerID, ScopeFn fn) override;
  // On the replica unless the request is sticky or the breaker is open; falls back to WithOwner
  // when a replica transaction cannot begin.
  void WithOwnerRead(std::string_view ownerID, ScopeFn fn) override;
  void WithOwnerTx(std::string_view ownerID, TxOptions opts, ScopeFn fn) override;
  void WithProfile(std::string_view profileID, ScopeFn fn) override;
  // Always on the primary, as WithAdminTx; a read-only one begins READ ONLY and leaves the
  // request's reads free to go to the replica afterwards.
  void WithProfileTx(std::string_view profileID, TxOptions opts, ScopeFn fn) override;

  bool HasReadPool() const override;
  void PingRead() override;
  std::chrono::milliseconds ReadYourWritesWindow() const override;

  // Closes the primary pool, then the read pool. Later calls fail.
  void Close();

  struct Impl;

 private:
  explicit PostgresStore(std::unique_ptr<Impl> impl);
  // A scope that only reads, begun by beginSQL: on the replica when one is fit to serve it.
  void readScope(std::string_view ownerID, const char* beginSQL, ScopeFn fn);
  std::unique_ptr<Impl> impl_;
};

}  // namespace store
