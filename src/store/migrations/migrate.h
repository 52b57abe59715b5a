// Schema migrations of the embedded database: numbered SQL files carried in the executable,
// applied in order at start-up and recorded in schema_version.
#pragma once
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/embed.h"

struct sqlite3;

namespace migrations {

// A failure that stops migrating; the message names the step and, where there is one, the file:
// "migrate: exec 007_missing_tables.sql stmt 3: <database error>".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Applies, in number order, every embedded migration numbered above the highest version recorded in
// schema_version, each in its own transaction together with its version row, then MakeUpkeep.
// Throws Error; the migrations committed before the failing one stay, the failing one leaves
// nothing behind.
void Migrate(sqlite3* db);

// Makes the kept figures' generated triggers (src/kept/upkeep.h, carried in UpkeepFiles) when the
// database's differ from them: drops every trigger named upkeep_* and creates the set anew, in one
// transaction. A migration that rebuilds a table drops its triggers; this makes them again. A text
// index whose insert trigger it makes where the database had none is made again from its content
// table and merged in that transaction (store/upkeep_script.h): it may have missed writes.
void MakeUpkeep(sqlite3* db);

// The generated upkeep carried in the executable.
std::span<const embed::File> UpkeepFiles();

// The same over a given set of files (names like "045_name.sql"); for tests and tools.
void Migrate(sqlite3* db, std::span<const embed::File> files);

// The migration files carried in the executable.
std::span<const embed::File> Files();

// The highest migration number carried in the executable.
int Latest();

// The number of a migration file name: the decimal text before the first underscore of a name that
// ends in ".sql" (leading zeros do not matter); -1 when the name is not a migration file.
int VersionOf(std::string_view name);

// Splits a migration file into its statements: semicolons inside quoted literals or inside
// BEGIN ... END (and CASE ... END) blocks do not split; "--" comments are dropped.
std::vector<std::string> SplitStatements(std::string_view text);

}  // namespace migrations
