// The bench tools' store: a PostgreSQL URL or a SQLite database file, as each tool's first
// argument names it.
#pragma once
#include <memory>
#include <string>

#include "store/postgres/pg_store.h"
#include "store/store.h"

namespace benchdata {

// Whether the target is a PostgreSQL URL ("postgres://..." or "postgresql://...") rather than the
// path of a SQLite database file.
bool IsPostgresURL(const std::string& target);

// Opens the store the target names: PostgreSQL with the options given (their url set to the
// target), else the SQLite file at that path. Throws as the store's Open does.
std::unique_ptr<store::Store> OpenStore(const std::string& target, store::PostgresOptions options = {});

}  // namespace benchdata
