// The bank-feed sync on PostgreSQL with row-level security, as the application role.
#include "handler/banking/bank_sync_scenarios_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace banksynctest {
namespace {

const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  std::unique_ptr<Env> env;
  explicit PG(const std::string& prefix) {
    db = pgtest::OpenWithTwoOwners(prefix, kA, kB, &clock);
    cfg.TokenEncryptionKey = kTokenKey;
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    env.reset(new Env{h, cfg, kA, kB});
  }
};

TEST(BankSyncPG, Akahu) {
  PG p("banksync_akahu");
  AkahuSync(*p.env);
}

TEST(BankSyncPG, AkahuCrashSafety) {
  PG p("banksync_crash");
  AkahuCrashSafety(*p.env);
}

TEST(BankSyncPG, OpenBanking) {
  PG p("banksync_cdr");
  CDRSync(*p.env);
}

}  // namespace
}  // namespace banksynctest
