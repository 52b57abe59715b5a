// The bank-feed sync on PostgreSQL with row-level security, as the application role.
#include "handler/banking/bank_sync_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace banksynctest {
namespace {

// Both ids go to the store's set-up and to Env, so the two must name the same owners.
const std::string kBankSyncPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kBankSyncPgB = "bbbbbbbb-0000-4000-8000-000000000002";

// Members are destroyed in reverse order: env goes first, and clock outlives the store that was
// given its address.
struct BankSyncPgPG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  std::unique_ptr<Env> env;
  explicit BankSyncPgPG(const std::string& prefix) {
    db = pgtest::OpenWithTwoOwners(prefix, kBankSyncPgA, kBankSyncPgB, &clock);
    cfg.TokenEncryptionKey = kTokenKey;
    // The handler gets plain pointers; this struct keeps ownership, and all three are set before
    // Env is built from h.
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    env.reset(new Env{h, cfg, kBankSyncPgA, kBankSyncPgB});
  }
};

TEST(BankSyncPG, Akahu) {
  BankSyncPgPG p("banksync_akahu");
  AkahuSync(*p.env);
}

// Builds its own fixture, so clock and config changes don't carry over between tests.
TEST(BankSyncPG, AkahuCrashSafety) {
  BankSyncPgPG p("banksync_crash");
  AkahuCrashSafety(*p.env);
}

TEST(BankSyncPG, OpenBanking) {
  BankSyncPgPG p("banksync_cdr");
  CDRSync(*p.env);
}

}  // namespace
}  // namespace banksynctest
