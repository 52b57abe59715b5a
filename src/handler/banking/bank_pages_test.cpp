// The bank pages and connection flows on SQLite (scenarios shared with PostgreSQL).
#include "handler/banking/bank_pages_cases.h"
#include "store/testing/testdb.h"

namespace bankpagestest {
namespace {

// The clock is declared before the database because the database's initializer takes its address;
// swapping them would pass a pointer to an object not yet constructed.
struct Lite {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::unique_ptr<Env> env;
  Lite() {
    cfg.TokenEncryptionKey = kTokenKey;
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    // The elements of a braced list are evaluated left to right, so owner a is added before owner
    // b, and both before Env exists.
    env.reset(new Env{h, cfg, clock, t.AddOwner("a@example.com"), t.AddOwner("b@example.com")});
  }
};

TEST(BankPages, ConnectionsPage) {
  Lite l;
  ConnectionsPage(*l.env);
}

TEST(BankPages, AkahuConnect) {
  Lite l;
  AkahuConnect(*l.env);
}

TEST(BankPages, OpenBankingConsent) {
  Lite l;
  OpenBankingConsent(*l.env);
}

TEST(BankPages, SelfHostedProxy) {
  Lite l;
  SelfHostedProxy(*l.env);
}

TEST(BankPages, JARMConsent) {
  Lite l;
  JARMConsent(*l.env);
}

TEST(BankPages, SelfHostedThroughCloud) {
  Lite l;
  SelfHostedThroughCloud(*l.env);
}

}  // namespace
}  // namespace bankpagestest
