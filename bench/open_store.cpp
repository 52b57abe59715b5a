/*
 * Chooses the store by the target's scheme alone: without a PostgreSQL prefix the target is opened
 * as a SQLite path and the options go unused.
 */
#include "open_store.h"

#include "store/sqlite/sqlite_store.h"

namespace benchdata {

bool IsPostgresURL(const std::string& target) {
  return target.starts_with("postgres://") || target.starts_with("postgresql://");
}

std::unique_ptr<store::Store> OpenStore(const std::string& target, store::PostgresOptions options) {
  if (!IsPostgresURL(target)) return store::SQLiteStore::Open(target);
  options.url = target;
  return store::PostgresStore::Open(std::move(options));
}

}  // namespace benchdata
