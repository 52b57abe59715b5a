// Test databases on the throwaway cluster.
#include "store/postgres/testing.h"

#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <vector>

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
  PQsetNoticeProcessor(
      c, [](void*, const char*) {}, nullptr);
  PGresult* r = PQexec(c, sql.c_str());
  std::string err;
  if (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK) err = PQresultErrorMessage(r);
  PQclear(r);
  PQfinish(c);
  if (!err.empty()) throw std::runtime_error("pgtest: " + err + " (" + sql.substr(0, 200) + ")");
}

// The databases this process made. A full run makes several hundred of about 16 MB each, so each
// test's are dropped when the test ends (see test_main.cpp) and the rest when the process exits;
// connections still open to them are ended first.
std::mutex createdMu;
std::vector<std::pair<std::string, std::string>>* created = nullptr;  // (admin URL, database)
pid_t createdBy = 0;

void dropSince(std::size_t mark) {
  std::vector<std::pair<std::string, std::string>> names;
  {
    std::lock_guard<std::mutex> lock(createdMu);
    if (!created || ::getpid() != createdBy) return;  // a forked child leaves them to its parent
    if (mark >= created->size()) return;
    names.assign(created->begin() + static_cast<std::ptrdiff_t>(mark), created->end());
    created->resize(mark);
  }
  for (const auto& [admin, name] : names) {
    try {
      exec(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "pgtest: could not drop %s: %s\n", name.c_str(), e.what());
    }
  }
}

void remember(const std::string& admin, const std::string& name) {
  std::lock_guard<std::mutex> lock(createdMu);
  if (!created) {
    created = new std::vector<std::pair<std::string, std::string>>();
    createdBy = ::getpid();
    std::atexit([] { dropSince(0); });
  }
  created->emplace_back(admin, name);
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
  remember(admin, name);
  // The application creates its tables in the public schema of its own database.
  exec(urlFor("postgres", parse(admin), name), std::string("ALTER SCHEMA public OWNER TO ") + kAppRole);
  return urlFor(kAppRole, parse(admin), name);
}

namespace {

// A connection of the superuser that holds a session advisory lock until it is destroyed.
class LockedSession {
 public:
  LockedSession(const std::string& url, std::int64_t key) : c_(PQconnectdb(url.c_str())) {
    if (PQstatus(c_) != CONNECTION_OK) {
      std::string m = PQerrorMessage(c_);
      PQfinish(c_);
      throw std::runtime_error("pgtest: connect: " + m);
    }
    std::string k = std::to_string(key);
    const char* params[] = {k.c_str()};
    PGresult* r = PQexecParams(c_, "SELECT pg_advisory_lock($1::bigint)", 1, nullptr, params, nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string err = ok ? "" : PQresultErrorMessage(r);
    PQclear(r);
    if (!ok) {
      PQfinish(c_);
      throw std::runtime_error("pgtest: advisory lock: " + err);
    }
  }
  ~LockedSession() { PQfinish(c_); }
  LockedSession(const LockedSession&) = delete;
  LockedSession& operator=(const LockedSession&) = delete;

  bool databaseExists(const std::string& name) {
    const char* params[] = {name.c_str()};
    PGresult* r =
        PQexecParams(c_, "SELECT 1 FROM pg_database WHERE datname = $1", 1, nullptr, params, nullptr, nullptr, 0);
    bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
    std::string err = ok ? "" : PQresultErrorMessage(r);
    bool found = ok && PQntuples(r) > 0;
    PQclear(r);
    if (!ok) throw std::runtime_error("pgtest: " + err);
    return found;
  }

 private:
  PGconn* c_;
};

// The name of a database on the cluster migrated to the newest version, made once per cluster
// and set of migrations (the first process to need it migrates it; the others wait for it).
// Copying it is several times faster than migrating each test's database.
std::string migratedTemplate(const std::string& admin) {
  static std::mutex mu;
  static std::string made;
  static std::string madeFor;
  std::lock_guard<std::mutex> lock(mu);
  if (!made.empty() && madeFor == admin) return made;
  std::uint64_t fp = embed::Fingerprint(store::PostgresMigrations()) * 31 + embed::Fingerprint(store::PostgresUpkeep());
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fp));
  std::string name = std::string("tb_migrated_") + hex;
  {
    LockedSession session(admin, static_cast<std::int64_t>(fp & 0x7fffffffffffffffull));
    if (!session.databaseExists(name)) {
      std::string building = NewDatabase("tb_migrating");
      store::MigratePostgres(building);
      exec(admin, "ALTER DATABASE " + parse(building).db + " RENAME TO " + name);
    }
  }
  made = name;
  madeFor = admin;
  return made;
}

}  // namespace

std::string NewMigratedDatabase(const std::string& prefix) {
  std::string admin = AdminURL();
  if (admin.empty()) throw std::runtime_error("pgtest: no test cluster (TB_TEST_PG_URL or TB_TEST_PG_URL_FILE)");
  std::string tmpl = migratedTemplate(admin);
  static std::atomic<int> seq{0};
  std::string name = prefix + "_m" + std::to_string(::getpid()) + "_" + std::to_string(++seq);
  exec(admin, "DROP DATABASE IF EXISTS " + name);
  // FILE_COPY copies the template's files as they are; the default (WAL_LOG) writes every block of
  // the template's ~1,300 relations through the write-ahead log, about half again the CPU of a run's
  // PostgreSQL tests.
  exec(admin,
       "CREATE DATABASE " + name + " OWNER " + kAppRole + " TEMPLATE " + tmpl + " ENCODING 'UTF8' STRATEGY FILE_COPY");
  remember(admin, name);
  return urlFor(kAppRole, parse(admin), name);
}

std::unique_ptr<store::PostgresStore> OpenWithTwoOwners(const std::string& prefix, const std::string& ownerA,
                                                        const std::string& ownerB, const runtime::Clock* clock) {
  store::PostgresOptions o;
  o.url = NewMigratedDatabase(prefix);
  o.poolSize = 2;
  o.clock = clock;
  auto db = store::PostgresStore::Open(o);
  db->ExecNoRLS(
      "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
      {ownerA, ownerB});
  return db;
}

std::string DatabaseName(const std::string& url) { return parse(url).db; }

std::string AsAdmin(const std::string& appURL) {
  auto p = parse(appURL);
  return urlFor("postgres", p, p.db);
}

void AdminExec(const std::string& url, const std::string& sql) { exec(AsAdmin(url), sql); }

}  // namespace pgtest

// Called by the test main around each test (weak there: executables without this library do not
// have them).
extern "C" std::size_t tb_pgtest_databases_made() {
  std::lock_guard<std::mutex> lock(pgtest::createdMu);
  return pgtest::created ? pgtest::created->size() : 0;
}
extern "C" void tb_pgtest_drop_databases_since(std::size_t mark) { pgtest::dropSince(mark); }
