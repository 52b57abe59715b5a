// Test databases on the throwaway cluster.
#include "store/postgres/testing.h"

#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace pgtest {

namespace {

struct URLParts {
  std::string host, port, db;
};

URLParts parse(const std::string& url) {
  static const std::regex re(R"(^postgres(?:ql)?://(?:[^@/]*@)?([^:/?]+)(?::(\d+))?/([^?]*))");
  std::smatch m;
  if (!std::regex_search(url, m, re)) throw std::runtime_error("pgtest: cannot read the URL " + url);
  return {m[1], m[2].matched ? std::string(m[2]) : "5432", m[3]};
}

std::string urlFor(const std::string& role, const URLParts& p, const std::string& db) {
  return "postgresql://" + role + "@" + p.host + ":" + p.port + "/" + db;
}

void exec(const std::string& url, const std::string& sql) {
  PGconn* c = PQconnectdb(url.c_str());
  if (PQstatus(c) != CONNECTION_OK) {
    std::string m = PQerrorMessage(c);
    PQfinish(c);
    throw std::runtime_error("pgtest: connect: " + m);
  }
  PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, sql.c_str());
  std::string err;
  if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) err = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!err.empty()) throw std::runtime_error("pgtest: " + err + " (" + sql.substr(0, 200) + ")");
}

}  // namespace

std::string AdminURL() {
  if (const char* u = std::getenv("TB_TEST_PG_URL"); u && *u) return u;
  if (const char* f = std::getenv("TB_TEST_PG_URL_FILE"); f && *f) {
    std::ifstream in(f);
    std::string url;
    std::getline(in, url);
    return url;
  }
  return {};
}

std::string NewDatabase(const std::string& prefix) {
  std::string admin = AdminURL();
  if (admin.empty()) throw std::runtime_error("pgtest: no test cluster (TB_TEST_PG_URL or TB_TEST_PG_URL_FILE)");
  static std::atomic<int> seq{0};
  std::string name = prefix + "_" + std::to_string(::getpid()) + "_" + std::to_string(++seq);
  exec(admin, std::string("DO $$ BEGIN CREATE ROLE ") + kAppRole +
                  " LOGIN NOSUPERUSER NOBYPASSRLS NOCREATEDB NOCREATEROLE; "
                  "EXCEPTION WHEN duplicate_object OR unique_violation THEN NULL; END $$");
  exec(admin, "DROP DATABASE IF EXISTS " + name);
  exec(admin, "CREATE DATABASE " + name + " OWNER " + kAppRole + " TEMPLATE template0 ENCODING 'UTF8'");
  // The application creates its tables in the public schema of its own database.
  exec(urlFor("postgres", parse(admin), name), std::string("ALTER SCHEMA public OWNER TO ") + kAppRole);
  return urlFor(kAppRole, parse(admin), name);
}

std::string NewMigratedDatabase(const std::string& prefix) {
  std::string url = NewDatabase(prefix);
  store::MigratePostgres(url);
  return url;
}

std::unique_ptr<store::PostgresStore> OpenWithTwoOwners(const std::string& prefix, const std::string& ownerA,
                                                        const std::string& ownerB, const runtime::Clock* clock) {
  store::PostgresOptions o;
  o.url = NewMigratedDatabase(prefix);
  o.poolSize = 2;
  o.clock = clock;
  auto db = store::PostgresStore::Open(o);
  db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
                {ownerA, ownerB});
  return db;
}

std::string AsAdmin(const std::string& appURL) {
  auto p = parse(appURL);
  return urlFor("postgres", p, p.db);
}

void AdminExec(const std::string& url, const std::string& sql) { exec(AsAdmin(url), sql); }

}  // namespace pgtest
