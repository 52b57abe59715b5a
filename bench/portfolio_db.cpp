// Writes the benchmark portfolio (bench/portfolio.h) through the store into a SQLite database file
// or a PostgreSQL database (a postgres:// or postgresql:// URL of the application role), for the
// load test (bench/load.sh): the database is migrated, an owner who signs in with the given
// e-mail and password (an unpeppered hash, upgraded at the first sign-in) is added, and the
// portfolio is generated for it. Prints "tenancy <id>" (a current tenancy) and "property <id>".
//
//   portfolio <database file | PostgreSQL URL> [email] [password]
#include <cstdio>
#include <exception>
#include <string>

#include "portfolio.h"
#include "handler/auth/passwords.h"
#include "store/migrations/migrate.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/sqlite/sqlite_store.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <database file | PostgreSQL URL> [email] [password]\n", argv[0]);
    return 2;
  }
  const std::string target = argv[1];
  const std::string email = argc > 2 ? argv[2] : "bench@example.com";
  const std::string password = argc > 3 ? argv[3] : "Bench-portfolio-1";
  const std::string owner = "b0000000-0000-4000-8000-000000000001";
  try {
    benchdata::Portfolio p;
    if (target.rfind("postgres://", 0) == 0 || target.rfind("postgresql://", 0) == 0) {
      store::MigratePostgres(target);
      store::PostgresOptions o;
      o.url = target;
      auto db = store::PostgresStore::Open(o);
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction, email_verified_at) "
          "VALUES ($1::uuid, $2, 'Benchmark Owner', $3, 0, 'NZ', now())",
          {owner, email, handler::hashPassword(password)});
      p = benchdata::GeneratePortfolio(*db, owner);
      db->ExecNoRLS("ANALYZE");
    } else {
      auto db = store::SQLiteStore::Open(target);
      migrations::Migrate(db->RawDB());
      db->ResetStatements();
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction) "
          "VALUES ($1, $2, 'Benchmark Owner', $3, 0, 'NZ')",
          {owner, email, handler::hashPassword(password)});
      p = benchdata::GeneratePortfolio(*db, owner);
      db->Optimize();
    }
    std::printf("tenancy %s\nproperty %s\n", p.currentTenancies.back().c_str(), p.properties.back().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "portfolio: %s\n", e.what());
    return 1;
  }
  return 0;
}
