// Applies the numbered SQL migrations to a SQLite connection and records them in schema_version.
#include "store/migrations/migrate.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdint>

#include "rent/annual_fill.h"
#include "runtime/log.h"
#include "store/upkeep_script.h"

namespace sqlmigrations {
std::span<const embed::File> All();
}
namespace sqlupkeep {
std::span<const embed::File> All();
}

namespace migrations {
namespace {

// Migrate runs this on each call, hence IF NOT EXISTS. The primary key on version is what lets
// record ignore a number already there.
constexpr const char* kCreateVersionTable =
    "CREATE TABLE IF NOT EXISTS schema_version (\n"
    "\t\tversion    INTEGER NOT NULL PRIMARY KEY,\n"
    "\t\tapplied_at TEXT    NOT NULL DEFAULT (datetime('now'))\n"
    "\t)";

// sql only views the file's data, so the files given to Migrate must stay alive until it returns.
struct Migration {
  int version;
  std::string name;
  std::string_view sql;
};

std::string errText(sqlite3* db) { return sqlite3_errmsg(db); }

// Runs one statement to completion, stepping past any rows it returns.
// Returns the empty string on success, else the database's message.
std::string runStatement(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  // SQLite compiles just the first statement of the text and the tail is not asked for, so callers
  // must pass one statement at a time, as SplitStatements yields them.
  if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK) {
    return errText(db);
  }
  if (st == nullptr) return {};  // only a comment
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
  }
  // The message is copied before the statement is finalized, because later calls on the connection
  // may replace it.
  std::string err = rc == SQLITE_DONE ? std::string() : errText(db);
  sqlite3_finalize(st);
  return err;
}

std::string upper(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The keyword kw (upper case) starts at i as a whole word, in any letter case.
bool wordAt(std::string_view text, size_t i, std::string_view kw) {
  if (i + kw.size() > text.size()) return false;
  for (size_t k = 0; k < kw.size(); ++k) {
    if (std::toupper(static_cast<unsigned char>(text[i + k])) != kw[k]) return false;
  }
  // The characters on both sides must not belong to an identifier: "legend" holds END after a "g"
  // and "end_x" has "_" after it, so neither counts.
  if (i > 0 && isIdentChar(text[i - 1])) return false;
  if (i + kw.size() < text.size() && isIdentChar(text[i + kw.size()])) return false;
  return true;
}

std::string trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return std::string(s.substr(b, e - b));
}

void execMigration(sqlite3* db, std::string_view text, const std::string& name) {
  int n = 0;
  for (const auto& stmt : SplitStatements(text)) {
    // Counting starts at 1 and includes skipped statements; comments are gone by now and take no
    // number.
    ++n;
    std::string err = runStatement(db, stmt);
    if (err.empty()) continue;
    std::string up = upper(stmt);
    // Both the statement's wording and SQLite's message must fit, so a duplicate column in a
    // CREATE TABLE still stops the migration. The upper-case copy lets "add column" match too.
    if (up.find("ADD COLUMN") != std::string::npos && err.find("duplicate column name") != std::string::npos) {
      logging::Debug("sqlitestore: column already exists, skipping", {{"migration", name}, {"stmt", n}});
      continue;
    }
    if (up.find("RENAME COLUMN") != std::string::npos && err.find("no such column") != std::string::npos) {
      logging::Debug("sqlitestore: column already renamed, skipping", {{"migration", name}, {"stmt", n}});
      continue;
    }
    throw Error("migrate: exec " + name + " stmt " + std::to_string(n) + ": " + err);
  }
}

// After the migration that adds the schedule's year of rent: each row's, from the rent service's
// one function (rent/annual_fill.h), one statement per set of rent columns.
void fillAnnualRents(sqlite3* db, const std::string& name) {
  struct Rent {
    std::int64_t weekly, perPeriod;
    std::string frequency;
  };
  // The rows are gathered and the query finalized before the first update, so the table is not
  // changed under an open read.
  std::vector<Rent> rents;
  sqlite3_stmt* st = nullptr;
  const std::string_view sql = rent::kAnnualRentUnfilledSQL;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &st, nullptr) != SQLITE_OK)
    throw Error("migrate: exec " + name + " annual rents: " + errText(db));
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    // A NULL frequency is read as weekly. The text is copied into the row because SQLite's pointer
    // does not outlast the next step.
    const unsigned char* f = sqlite3_column_text(st, 2);
    rents.push_back(
        {sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1), f ? reinterpret_cast<const char*>(f) : "weekly"});
  }
  std::string err = rc == SQLITE_DONE ? std::string() : errText(db);
  sqlite3_finalize(st);
  if (!err.empty()) throw Error("migrate: exec " + name + " annual rents: " + err);
  for (const auto& r : rents) {
    err = runStatement(db, rent::AnnualRentFillSQL(r.weekly, r.perPeriod, r.frequency));
    if (!err.empty()) throw Error("migrate: exec " + name + " annual rents: " + err);
  }
}

void exec(sqlite3* db, const char* sql, const std::string& what) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string err = msg ? msg : errText(db);
    // The message belongs to SQLite and is freed here once err holds a copy; freeing a null
    // pointer does nothing.
    sqlite3_free(msg);
    throw Error(what + ": " + err);
  }
}

// The result is ignored: the caller is already reporting the first failure, and SQLite may have
// ended the transaction itself, in which case ROLLBACK fails too.
void rollback(sqlite3* db) { sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr); }

int currentVersion(sqlite3* db) {
  sqlite3_stmt* st = nullptr;
  int version = 0;
  // An empty table gives 0, not NULL. Since Migrate skips numbers not above the current one, a
  // file numbered 0 is never applied.
  if (sqlite3_prepare_v2(db, "SELECT COALESCE(MAX(version), 0) FROM schema_version", -1, &st, nullptr) != SQLITE_OK) {
    throw Error("migrate: read version: " + errText(db));
  }
  int rc = sqlite3_step(st);
  if (rc == SQLITE_ROW) {
    version = sqlite3_column_int(st, 0);
  } else {
    std::string err = errText(db);
    sqlite3_finalize(st);
    throw Error("migrate: read version: " + err);
  }
  sqlite3_finalize(st);
  return version;
}

void record(sqlite3* db, int version, const std::string& name) {
  sqlite3_stmt* st = nullptr;
  // Two files may share a number: both are applied in one run and the second finds its row already
  // written.
  if (sqlite3_prepare_v2(db, "INSERT OR IGNORE INTO schema_version (version) VALUES (?)", -1, &st, nullptr) !=
      SQLITE_OK) {
    throw Error("migrate: record " + name + ": " + errText(db));
  }
  sqlite3_bind_int(st, 1, version);
  int rc = sqlite3_step(st);
  std::string err = rc == SQLITE_DONE ? std::string() : errText(db);
  sqlite3_finalize(st);
  if (!err.empty()) throw Error("migrate: record " + name + ": " + err);
}

}  // namespace

int VersionOf(std::string_view name) {
  if (name.find('/') != std::string_view::npos) return -1;  // a folder's content
  if (name.size() < 4 || name.substr(name.size() - 4) != ".sql") return -1;
  // Without an underscore head is the whole name, so "12.sql" fails below at the dot. A number too
  // large for int is refused there as well.
  std::string_view head = name.substr(0, name.find('_'));
  if (head.empty()) return -1;
  int v = 0;
  auto [ptr, ec] = std::from_chars(head.data(), head.data() + head.size(), v);
  if (ec != std::errc() || ptr != head.data() + head.size() || v < 0) return -1;
  return v;
}

// A single pass over the text with two pieces of state: whether it is inside a quoted literal, and
// how many blocks are open. Only a semicolon outside both ends a statement.
std::vector<std::string> SplitStatements(std::string_view text) {
  std::vector<std::string> out;
  std::string cur;
  int depth = 0;
  bool inLiteral = false;
  // Blank pieces are dropped, so ";;" or a file of comments adds no statement.
  auto finish = [&] {
    std::string s = trim(cur);
    if (!s.empty()) out.push_back(std::move(s));
    cur.clear();
  };
  for (size_t i = 0; i < text.size();) {
    char c = text[i];
    if (inLiteral) {
      cur += c;
      if (c == '\'') {
        // A doubled quote is an escaped one: in 'it''s; fine' both are copied and the literal goes
        // on, so its semicolon does not split.
        if (i + 1 < text.size() && text[i + 1] == '\'') {
          cur += '\'';
          i += 2;
          continue;
        }
        inLiteral = false;
      }
      ++i;
      continue;
    }
    if (c == '-' && i + 1 < text.size() && text[i + 1] == '-') {
      while (i < text.size() && text[i] != '\n') ++i;
      continue;  // the line feed itself goes in on the next round
    }
    if (c == '\'') {
      cur += c;
      inLiteral = true;
      ++i;
      continue;
    }
    // A trigger body is one statement. CASE ... END counts as a block too, so that a CASE
    // expression inside a trigger body does not end the body early.
    if (wordAt(text, i, "BEGIN") || wordAt(text, i, "CASE")) {
      size_t len = wordAt(text, i, "BEGIN") ? 5 : 4;
      cur.append(text.substr(i, len));
      ++depth;
      i += len;
      continue;
    }
    // For "BEGIN UPDATE t SET a = CASE WHEN 1 THEN 2 END; SELECT 3; END;" the depth goes 1, 2, 1,
    // 0, so only the last semicolon splits. At depth 0 END is an ordinary word, as in "SELECT 1 AS
    // end".
    if (depth > 0 && wordAt(text, i, "END")) {
      cur.append(text.substr(i, 3));
      --depth;
      i += 3;
      continue;
    }
    if (c == ';' && depth == 0) {
      finish();
      ++i;
      continue;
    }
    cur += c;
    ++i;
  }
  // The last statement may lack its semicolon.
  finish();
  return out;
}

std::span<const embed::File> Files() { return sqlmigrations::All(); }

// Names that are not migrations give -1 and cannot lower the starting 0, which is also the answer
// for an empty set.
int Latest() {
  int latest = 0;
  for (const auto& f : Files()) latest = std::max(latest, VersionOf(f.name));
  return latest;
}

std::span<const embed::File> UpkeepFiles() { return sqlupkeep::All(); }

namespace {

// The name a generated statement creates: CREATE TRIGGER <name> ...
std::string createdName(const std::string& stmt) {
  const size_t at = stmt.find("TRIGGER ");
  if (at == std::string::npos) return {};
  // The name must follow TRIGGER directly and ends at the next space; with no space after it,
  // substr takes the rest of the text.
  const size_t from = at + 8, end = stmt.find(' ', from);
  return stmt.substr(from, end - from);
}

}  // namespace

void MakeUpkeep(sqlite3* db) {
  std::vector<std::pair<std::string, std::string>> want, have;
  for (const auto& f : UpkeepFiles())
    for (auto& stmt : store::SplitUpkeepScript(f.data)) {
      while (!stmt.empty() && (stmt.back() == '\n' || stmt.back() == ' ')) stmt.pop_back();
      // The comparison with the database's text is character by character, so trailing blanks and
      // line feeds would count as a difference.
      want.emplace_back(createdName(stmt), stmt);
    }
  sqlite3_stmt* st = nullptr;
  // An unescaped underscore matches any character in LIKE, so without ESCAPE a trigger that merely
  // begins with "upkeep" would be taken for a generated one and dropped.
  if (sqlite3_prepare_v2(db,
                         "SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'upkeep\\_%' "
                         "ESCAPE '\\' ORDER BY name",
                         -1, &st, nullptr) != SQLITE_OK)
    throw Error("migrate: read the kept upkeep: " + errText(db));
  while (sqlite3_step(st) == SQLITE_ROW)
    have.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                      reinterpret_cast<const char*>(sqlite3_column_text(st, 1)));
  sqlite3_finalize(st);
  // The database's triggers come ordered by name, so a sorted copy is compared; want keeps the
  // scripts' order for creating them. Equal sets return here without opening a transaction.
  std::vector<std::pair<std::string, std::string>> sorted = want;
  std::sort(sorted.begin(), sorted.end());
  if (sorted == have) return;
  exec(db, "BEGIN", "migrate: begin the kept upkeep");
  try {
    // Going by what the database has also removes triggers that the scripts no longer contain.
    for (const auto& [name, sql] : have) {
      std::string err = runStatement(db, "DROP TRIGGER IF EXISTS " + name);
      if (!err.empty()) throw Error("migrate: drop " + name + ": " + err);
    }
    for (const auto& [name, sql] : want) {
      std::string err = runStatement(db, sql);
      if (!err.empty()) throw Error("migrate: kept upkeep " + name + ": " + err);
    }
    // A text index the database held no upkeep of may have missed writes: made again from its
    // content, and merged, before any write after this one.
    for (const auto& [name, sql] : want) {
      const std::string index = store::TextIndexOfInsertTrigger(name);
      // An insert trigger of this name that was there before, even with other text, means the
      // index was being followed, so it is not rebuilt.
      if (index.empty() || std::any_of(have.begin(), have.end(), [&](const auto& h) { return h.first == name; }))
        continue;
      // FTS5 takes its commands as an insert into the column named after the table itself;
      // optimize merges what rebuild has written.
      for (const char* command : {"rebuild", "optimize"}) {
        std::string err =
            runStatement(db, "INSERT INTO " + index + " (" + index + ") VALUES ('" + std::string(command) + "')");
        if (!err.empty()) throw Error("migrate: " + std::string(command) + " " + index + ": " + err);
      }
    }
    exec(db, "COMMIT", "migrate: commit the kept upkeep");
  } catch (...) {
    rollback(db);
    throw;
  }
  logging::Info("sqlitestore: kept upkeep made", {{"triggers", static_cast<int>(want.size())}});
}

void Migrate(sqlite3* db) {
  // The migrations must be committed first, since MakeUpkeep opens its own transaction. It runs
  // even when no file was applied, because the generated triggers may have changed alone.
  Migrate(db, Files());
  MakeUpkeep(db);
}

void Migrate(sqlite3* db, std::span<const embed::File> files) {
  exec(db, kCreateVersionTable, "migrate: create schema_version");
  int current = currentVersion(db);

  std::vector<Migration> todo;
  for (const auto& f : files) {
    int v = VersionOf(f.name);
    // Files are compared with the highest recorded number, not with each row: once 45 is recorded,
    // a new file numbered 20 is passed over.
    if (v < 0 || v <= current) continue;
    todo.push_back({v, std::string(f.name), f.data});
  }
  // Sorting is by number, so "9_a.sql" precedes "010_b.sql"; files of equal number keep the order
  // they were given in.
  std::stable_sort(todo.begin(), todo.end(),
                   [](const Migration& a, const Migration& b) { return a.version < b.version; });

  for (const auto& m : todo) {
    logging::Debug("sqlitestore: applying migration", {{"file", m.name}});
    exec(db, "BEGIN", "migrate: begin " + m.name);
    try {
      execMigration(db, m.sql, m.name);
      if (rent::AddsAnnualRent(m.name)) fillAnnualRents(db, m.name);
      // The version row is written inside the migration's own transaction, so the changes and
      // their record are kept or lost together.
      record(db, m.version, m.name);
    } catch (...) {
      rollback(db);
      throw;
    }
    try {
      exec(db, "COMMIT", "migrate: commit " + m.name);
    } catch (...) {
      // A failed COMMIT can leave the transaction open, which would make the next BEGIN on this
      // connection fail.
      rollback(db);
      throw;
    }
    logging::Debug("sqlitestore: migration applied", {{"version", m.version}});
  }
  // One line at the default level; the per-file lines above are for debugging.
  if (todo.empty()) logging::Info("sqlitestore: schema up to date", {{"version", current}});
  else
    logging::Info("sqlitestore: migrations applied",
                  {{"count", static_cast<int>(todo.size())}, {"version", todo.back().version}});
}

}  // namespace migrations
