// Applies the numbered PostgreSQL migrations and records them in schema_migrations.
#include "store/postgres/migrate.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <vector>

#include "runtime/log.h"
#include "store/store.h"

namespace pgmigrationfiles {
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

 private:
  PGconn* c_;
};

struct Migration {
  int version;
  std::string name;
  std::string_view sql;
};

}  // namespace

std::span<const embed::File> PostgresMigrations() { return pgmigrationfiles::All(); }

void MigratePostgres(const std::string& url) { MigratePostgres(url, PostgresMigrations()); }

void MigratePostgres(const std::string& url, std::span<const embed::File> files) {
  Conn c(url);
  c.exec("SET client_min_messages = warning", "pgmigrate: session");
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
  c.exec("SELECT pg_advisory_unlock(7246001)", "pgmigrate: unlock");
}

}  // namespace store
