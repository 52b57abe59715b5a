// Writes the benchmark portfolio (bench/portfolio.h) through the store into a SQLite database file
// or a PostgreSQL database (a postgres:// or postgresql:// URL of the application role), for the
// load test (bench/load.sh): the database is migrated, an owner who signs in with the given
// e-mail and password (an unpeppered hash, upgraded at the first sign-in) is added, and the
// portfolio is generated for it. Its ledger ends on the owner's today (New Zealand's date now), as
// a server running on the real clock sees it, or on the day given with --ledger-end. A property
// manager's account ("pm-" before the owner's e-mail, the same password) gets a portfolio of the
// same size of its own, every property linked to one of its 50 client landlords, so the console
// reaches 500 properties, 5,000 tenancies and 100,000 transactions; the owner's rows are the same
// as without it. Prints "ledger-end <YYYY-MM-DD>", "tenancy <id>" (a current tenancy of the owner),
// "property <id>" (one of the owner's) and "manager <e-mail>".
//
// With --history-years N the ledger runs back N years instead of about three, at the same density
// (the history-heavy set). With --properties N the portfolio (and the manager's) has N properties
// instead of 500 and everything else in proportion: ten tenancies and 200 bank lines a property, and
// the activity, communications, reminders, inspections and client landlords at the same ratios.
//
//   portfolio [--ledger-end YYYY-MM-DD] [--history-years N] [--properties N]
//             <database file | PostgreSQL URL> [email] [password]
#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "portfolio.h"
#include "handler/auth/passwords.h"
#include "jurisdiction/config.h"
#include "store/migrations/migrate.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/sqlite/sqlite_store.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  benchdata::PortfolioSize size;
  size.ledgerEnd = *rent::ParseDate(jurisdiction::GetByCode("NZ").Now().DateText());
  int properties = size.properties, years = 0;
  while (args.size() >= 2 && (args[0] == "--ledger-end" || args[0] == "--history-years" || args[0] == "--properties")) {
    if (args[0] == "--properties") {
      try {
        properties = std::stoi(args[1]);
      } catch (const std::exception&) {
        properties = 0;
      }
      if (properties < 10 || properties > 20000) {
        std::fprintf(stderr, "portfolio: --properties wants a number from 10 to 20000, not \"%s\"\n", args[1].c_str());
        return 2;
      }
    } else if (args[0] == "--ledger-end") {
      auto day = rent::ParseDate(args[1]);
      if (!day) {
        std::fprintf(stderr, "portfolio: --ledger-end wants a date YYYY-MM-DD, not \"%s\"\n", args[1].c_str());
        return 2;
      }
      size.ledgerEnd = *day;
    } else {
      // The history-heavy set: the ledger runs back this many years at the default set's density
      // (100,000 lines in 1,100 days), so ten years is 331,818 lines.
      try {
        years = std::stoi(args[1]);
      } catch (const std::exception&) {
        years = 0;
      }
      if (years < 1 || years > 30) {
        std::fprintf(stderr, "portfolio: --history-years wants a number of years from 1 to 30, not \"%s\"\n",
                     args[1].c_str());
        return 2;
      }
    }
    args.erase(args.begin(), args.begin() + 2);
  }
  // Everything in proportion to the default set's 500 properties (100,000 lines in 1,100 days).
  const auto scaled = [&](long n) { return static_cast<int>(n * properties / 500); };
  if (years > 0) size.historyDays = 365 * years;
  size.properties = properties;
  size.transactions = static_cast<int>(scaled(100000) * static_cast<long long>(size.historyDays) / 1100);
  size.unmatchedCredits = scaled(size.unmatchedCredits);
  size.activityRows = scaled(size.activityRows);
  size.communications = scaled(size.communications);
  size.reminders = scaled(size.reminders);
  size.inspections = scaled(size.inspections);
  const int contacts = std::max(1, scaled(50));
  if (args.empty()) {
    std::fprintf(stderr,
                 "usage: %s [--ledger-end YYYY-MM-DD] [--history-years N] [--properties N] <database file | "
                 "PostgreSQL URL> [email] [password]\n",
                 argv[0]);
    return 2;
  }
  const std::string target = args[0];
  const std::string email = args.size() > 1 ? args[1] : "bench@example.com";
  const std::string password = args.size() > 2 ? args[2] : "Bench-portfolio-1";
  const std::string owner = "b0000000-0000-4000-8000-000000000001";
  const std::string manager = "b0000000-0001-4000-8000-000000000001", managerEmail = "pm-" + email;
  benchdata::PortfolioSize managed = size;
  managed.idSpace = 1;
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
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction, email_verified_at, "
          "account_type) VALUES ($1::uuid, $2, 'Benchmark Manager', $3, 0, 'NZ', now(), 'pm')",
          {manager, managerEmail, handler::hashPassword(password)});
      p = benchdata::GeneratePortfolio(*db, owner, size);
      benchdata::LinkLandlordContacts(*db, manager, benchdata::GeneratePortfolio(*db, manager, managed), managed.idSpace,
                                      contacts);
      db->ExecNoRLS("ANALYZE");
    } else {
      auto db = store::SQLiteStore::Open(target);
      migrations::Migrate(db->RawDB());
      db->ResetStatements();
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction) "
          "VALUES ($1, $2, 'Benchmark Owner', $3, 0, 'NZ')",
          {owner, email, handler::hashPassword(password)});
      db->ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, password_hash, password_peppered, jurisdiction, account_type) "
          "VALUES ($1, $2, 'Benchmark Manager', $3, 0, 'NZ', 'pm')",
          {manager, managerEmail, handler::hashPassword(password)});
      p = benchdata::GeneratePortfolio(*db, owner, size);
      benchdata::LinkLandlordContacts(*db, manager, benchdata::GeneratePortfolio(*db, manager, managed), managed.idSpace,
                                      contacts);
      db->Optimize();
    }
    std::printf("ledger-end %s\ntenancy %s\nproperty %s\nmanager %s\n", rent::FormatDate(size.ledgerEnd).c_str(),
                p.currentTenancies.back().c_str(), p.properties.back().c_str(), managerEmail.c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "portfolio: %s\n", e.what());
    return 1;
  }
  return 0;
}
