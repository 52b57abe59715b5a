// Schema migrations of the cloud database: numbered PostgreSQL files carried in the executable,
// applied in order and recorded in schema_migrations. They build the same logical schema as the
// embedded database's migrations (same numbers), plus the row-level-security policies: a new
// migration goes into both folders (store/migrations and store/postgres/migrations), and the
// schema test fails while the two disagree. A table with an owner column gets ENABLE and FORCE
// ROW LEVEL SECURITY with the owner and operator policies unless features reach it outside any
// scope (the test names those tables).
#pragma once
#include <span>
#include <string>

#include "runtime/embed.h"

namespace store {

// Applies, under an advisory lock (several nodes may start at once), every embedded migration
// numbered above the highest version in schema_migrations, each in its own transaction together
// with its version row; then, under the same lock, makes the kept figures' generated triggers and
// their functions (src/kept/upkeep.h, carried in PostgresUpkeep) when the database's differ from
// them, dropping every function named upkeep_* with its triggers and creating the set anew in one
// transaction. Connects with the given URL; the role must own the schema it creates. Throws
// store::Error "pgmigrate: ...".
void MigratePostgres(const std::string& url);

// The numbered migrations only, over a given set of files (names like "045_name.sql").
void MigratePostgres(const std::string& url, std::span<const embed::File> files);

// The migration files carried in the executable.
std::span<const embed::File> PostgresMigrations();

// The generated upkeep carried in the executable.
std::span<const embed::File> PostgresUpkeep();

}  // namespace store
