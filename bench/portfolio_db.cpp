// Writes the benchmark portfolio (bench/portfolio.h) into a SQLite database through the store, for
// the load test (bench/load.sh): the database is created and migrated, an owner who signs in with
// the given e-mail and password (an unpeppered hash, upgraded at the first sign-in) is added, and
// the portfolio is generated for it. Prints "tenancy <id>" (a current tenancy) and "property <id>".
//
//   portfolio <database file> [email] [password]
#include <cstdio>
#include <exception>
#include <string>

#include "portfolio.h"
#include "handler/auth/passwords.h"
#include "store/migrations/migrate.h"
#include "store/sqlite/sqlite_store.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <database file> [email] [password]\n", argv[0]);
    return 2;
  }
  const std::string path = argv[1];
  const std::string email = argc > 2 ? argv[2] : "bench@example.com";
  const std::string password = argc > 3 ? argv[3] : "Bench-portfolio-1";
  try {
    auto db = store::SQLiteStore::Open(path);
    migrations::Migrate(db->RawDB());
    db->ResetStatements();
    const std::string owner = "b0000000-0000-4000-8000-000000000001";
    db->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction) "
        "VALUES ($1, $2, 'Benchmark Owner', $3, 0, 'NZ')",
        {owner, email, handler::hashPassword(password)});
    auto p = benchdata::GeneratePortfolio(*db, owner);
    db->Optimize();
    std::printf("tenancy %s\nproperty %s\n", p.currentTenancies.back().c_str(), p.properties.back().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "portfolio: %s\n", e.what());
    return 1;
  }
  return 0;
}
