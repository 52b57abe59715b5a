// The bank pages and connection flows on PostgreSQL with row-level security, as the application role.
#include "handler/banking/bank_pages_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace bankpagestest {
namespace {

// Two fixed owner ids, handed both to the database setup and to Env so that the scenarios act as
// owners that exist there.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

// Members are destroyed in reverse order, so the handler, which holds raw pointers to the store,
// config and clock, goes before them.
struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  std::unique_ptr<Env> env;
  // Each test passes its own prefix. The handler's pointers are filled in before env is built from
  // it.
  explicit PG(const std::string& prefix) {
    db = pgtest::OpenWithTwoOwners(prefix, kA, kB, &clock);
    cfg.TokenEncryptionKey = kTokenKey;
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    env.reset(new Env{h, cfg, clock, kA, kB});
  }
};

TEST(BankPagesPG, ConnectionsPage) {
  PG p("bankpages_list");
  ConnectionsPage(*p.env);
}

TEST(BankPagesPG, AkahuConnect) {
  PG p("bankpages_akahu");
  AkahuConnect(*p.env);
}

TEST(BankPagesPG, OpenBankingConsent) {
  PG p("bankpages_cdr");
  OpenBankingConsent(*p.env);
}

TEST(BankPagesPG, SelfHostedProxy) {
  PG p("bankpages_sh");
  SelfHostedProxy(*p.env);
}

TEST(BankPagesPG, JARMConsent) {
  PG p("bankpages_jarm");
  JARMConsent(*p.env);
}

TEST(BankPagesPG, SelfHostedThroughCloud) {
  PG p("bankpages_shcloud");
  SelfHostedThroughCloud(*p.env);
}

}  // namespace
}  // namespace bankpagestest
