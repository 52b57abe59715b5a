// Applies the numbered PostgreSQL migrations and records them in schema_migrations.
#include "store/postgres/migrate.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "rent/annual_fill.h"
#include "runtime/log.h"
#include "store/store.h"
#include "store/upkeep_script.h"

namespace pgmigrationfiles {
std::span<const embed::File> All();
}
namespace pgupkeep {
std::span<const embed::File> All();
}

namespace store {

namespace {

int versionOf(std::string_view name) {
  if (name.find('/') != std::string_view::npos || name.size() < 5 || name.substr(name.size() - 4) != ".sql") return -1;
  std::string_view head = name.substr(0, name.find('_'));
  int v = 0;
  auto [p, ec] = std::from_chars(head.data(), head.data() + head.size(), v);
  if (head.empty() || ec != std::errc() || p != head.data() + head.size()) return -1;
  return v;
}

std::string trimmed(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

class Conn {
 public:
  explicit Conn(const std::string& url) : c_(PQconnectdb(url.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) {
      std::string m = trimmed(PQerrorMessage(c_));
      PQfinish(c_);
      throw Error("pgmigrate: connect: " + m);
    }
    PQsetNoticeProcessor(
        c_, [](void*, const char*) {}, nullptr);
  }
  ~Conn() { PQfinish(c_); }
  // Runs one or more statements; returns the first value of the last result, if any.
  std::string exec(const std::string& sql, const std::string& what) {
    PGresult* r = PQexec(c_, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    std::string out;
    if (st == PGRES_TUPLES_OK && PQntuples(r) > 0 && !PQgetisnull(r, 0, 0)) out = PQgetvalue(r, 0, 0);
    std::string err = (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) ? "" : trimmed(PQresultErrorMessage(r));
    PQclear(r);
    if (!err.empty()) throw Error(what + ": " + err);
    return out;
  }
  void rollback() { PQclear(PQexec(c_, "ROLLBACK")); }
  // Every row of a query, its columns joined by a tab.
  std::vector<std::string> rows(const std::string& sql, const std::string& what) {
    PGresult* r = PQexec(c_, sql.c_str());
    if (PQresultStatus(r) != PGRES_TUPLES_OK) {
      std::string err = trimmed(PQresultErrorMessage(r));
      PQclear(r);
      throw Error(what + ": " + err);
    }
    std::vector<std::string> out;
    for (int i = 0; i < PQntuples(r); ++i) {
      std::string row;
      for (int j = 0; j < PQnfields(r); ++j) row += (j ? "\t" : "") + std::string(PQgetvalue(r, i, j));
      out.push_back(std::move(row));
    }
    PQclear(r);
    return out;
  }

 private:
  PGconn* c_;
};

// After the migration that adds the schedule's year of rent: each row's, from the rent service's
// one function (rent/annual_fill.h), one statement per set of rent columns.
void fillAnnualRents(Conn& c, const std::string& name) {
  const std::string what = "pgmigrate: exec " + name + " annual rents";
  // Every account's rows, past the owner policies (the migrating role is no superuser).
  c.exec("SELECT set_config('app.is_admin', 'true', true)", what);
  for (const auto& row : c.rows(std::string(rent::kAnnualRentUnfilledSQL), what)) {
    // weekly, per period, frequency, joined by tabs (the frequency last, so it may hold one).
    const size_t a = row.find('\t'), b = row.find('\t', a + 1);
    if (a == std::string::npos || b == std::string::npos) throw Error(what + ": unexpected row " + row);
    c.exec(rent::AnnualRentFillSQL(std::stoll(row.substr(0, a)), std::stoll(row.substr(a + 1, b - a - 1)),
                                   row.substr(b + 1)),
           what);
  }
  c.exec("SELECT set_config('app.is_admin', 'false', true)", what);
}

struct Migration {
  int version;
  std::string name;
  std::string_view sql;
};

}  // namespace

namespace {

// Takes the migrations' lock and applies the files; leaves the lock held (released on a failure).
void migrateFiles(Conn& c, std::span<const embed::File> files) {
  c.exec("SELECT pg_advisory_lock(7246001)", "pgmigrate: lock");
  c.exec(
      "CREATE TABLE IF NOT EXISTS schema_migrations (\n"
      "    version    BIGINT      NOT NULL PRIMARY KEY,\n"
      "    applied_at TIMESTAMPTZ NOT NULL DEFAULT now()\n"
      ")",
      "pgmigrate: create schema_migrations");
  int current = std::stoi(c.exec("SELECT COALESCE(MAX(version), 0) FROM schema_migrations", "pgmigrate: read version"));
  std::vector<Migration> todo;
  for (const auto& f : files) {
    int v = versionOf(f.name);
    if (v > current) todo.push_back({v, std::string(f.name), f.data});
  }
  std::stable_sort(todo.begin(), todo.end(),
                   [](const Migration& a, const Migration& b) { return a.version < b.version; });
  for (const auto& m : todo) {
    logging::Info("pgstore: applying migration", {{"file", m.name}});
    try {
      c.exec("BEGIN", "pgmigrate: begin " + m.name);
      c.exec(std::string(m.sql), "pgmigrate: exec " + m.name);
      if (rent::AddsAnnualRent(m.name)) fillAnnualRents(c, m.name);
      c.exec("INSERT INTO schema_migrations (version) VALUES (" + std::to_string(m.version) +
                 ") ON CONFLICT DO NOTHING",
             "pgmigrate: record " + m.name);
      c.exec("COMMIT", "pgmigrate: commit " + m.name);
    } catch (...) {
      c.rollback();
      c.exec("SELECT pg_advisory_unlock(7246001)", "pgmigrate: unlock");
      throw;
    }
  }
}

}  // namespace

std::span<const embed::File> PostgresMigrations() { return pgmigrationfiles::All(); }

std::span<const embed::File> PostgresUpkeep() { return pgupkeep::All(); }

namespace {

// The name a generated statement creates (CREATE FUNCTION <name>() or CREATE TRIGGER <name> ...),
// with the function's body: what the catalogue holds of it.
std::string created(const std::string& stmt) {
  const bool fn = stmt.rfind("CREATE FUNCTION ", 0) == 0;
  const size_t from = fn ? 16 : stmt.find("TRIGGER ") + 8;
  const size_t end = stmt.find_first_of(" (", from);
  std::string out = (fn ? "f\t" : "t\t") + stmt.substr(from, end - from);
  if (fn) {
    // The body as pg_proc.prosrc holds it: all between the quotes.
    const std::string quote = "$upkeep$";
    const size_t b = stmt.find(quote), e = stmt.rfind(quote);
    if (b != std::string::npos && e > b) out += "\t" + stmt.substr(b + quote.size(), e - b - quote.size());
  }
  return out;
}

// Makes the kept figures' generated triggers and functions when the database's differ from them:
// drops every function named upkeep_* (and so their triggers) and creates the set anew, in one
// transaction, under the migrations' lock.
void makeUpkeep(Conn& c) {
  std::vector<std::string> stmts, want;
  for (const auto& f : PostgresUpkeep())
    for (auto& stmt : SplitUpkeepScript(f.data)) {
      while (!stmt.empty() && (stmt.back() == '\n' || stmt.back() == ' ')) stmt.pop_back();
      want.push_back(created(stmt));
      stmts.push_back(std::move(stmt));
    }
  std::sort(want.begin(), want.end());
  std::vector<std::string> have = c.rows(
      "SELECT x FROM (SELECT 'f' || chr(9) || p.proname || chr(9) || p.prosrc AS x FROM pg_proc p WHERE p.pronamespace "
      "= current_schema()::regnamespace AND p.proname LIKE 'upkeep\\_%' UNION ALL SELECT 't' || chr(9) || t.tgname FROM "
      "pg_trigger t JOIN pg_class r ON r.oid = t.tgrelid WHERE r.relnamespace = current_schema()::regnamespace AND "
      "NOT t.tgisinternal AND t.tgname LIKE 'upkeep\\_%') y ORDER BY x COLLATE \"C\"",
      "pgmigrate: read the kept upkeep");
  if (have == want) return;
  std::vector<std::string> functions = c.rows(
      "SELECT p.proname FROM pg_proc p WHERE p.pronamespace = current_schema()::regnamespace AND p.proname LIKE "
      "'upkeep\\_%'",
      "pgmigrate: read the kept upkeep");
  try {
    c.exec("BEGIN", "pgmigrate: begin the kept upkeep");
    for (const auto& f : functions) c.exec("DROP FUNCTION " + f + "() CASCADE", "pgmigrate: drop " + f);
    for (const auto& s : stmts)
      c.exec(s, "pgmigrate: kept upkeep " + created(s).substr(2, created(s).find('\t', 2) - 2));
    // A text index the database held no upkeep of may have missed writes, or never been filled:
    // made again from its content by its generated fill, as the operator (the migrating role is no
    // superuser: past no setting it reads no rows), before any write after this one.
    for (const auto& w : want) {
      if (w.rfind("t\t", 0) != 0) continue;
      const std::string index = TextIndexOfInsertTrigger(w.substr(2));
      if (index.empty() || std::find(have.begin(), have.end(), w) != have.end()) continue;
      c.exec("SELECT set_config('app.is_admin', 'true', true)", "pgmigrate: fill " + index);
      c.exec("SELECT " + TextIndexFill(index) + "()", "pgmigrate: fill " + index);
      c.exec("SELECT set_config('app.is_admin', 'false', true)", "pgmigrate: fill " + index);
    }
    c.exec("COMMIT", "pgmigrate: commit the kept upkeep");
  } catch (...) {
    c.rollback();
    throw;
  }
  logging::Info("pgstore: kept upkeep made", {{"statements", static_cast<int>(stmts.size())}});
}

}  // namespace

void MigratePostgres(const std::string& url) {
  Conn c(url);
  c.exec("SET client_min_messages = warning", "pgmigrate: session");
  migrateFiles(c, PostgresMigrations());
  try {
    makeUpkeep(c);
  } catch (...) {
    c.exec("SELECT pg_advisory_unlock(7246001)", "pgmigrate: unlock");
    throw;
  }
  c.exec("SELECT pg_advisory_unlock(7246001)", "pgmigrate: unlock");
}

void MigratePostgres(const std::string& url, std::span<const embed::File> files) {
  Conn c(url);
  c.exec("SET client_min_messages = warning", "pgmigrate: session");
  migrateFiles(c, files);
  c.exec("SELECT pg_advisory_unlock(7246001)", "pgmigrate: unlock");
}

}  // namespace store
