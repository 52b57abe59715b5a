// The bank-feed sync on SQLite (scenarios shared with PostgreSQL), and the token sealing.
#include "handler/banking/bank_sync_scenarios_test.h"
#include "store/testing/testdb.h"

namespace banksynctest {
namespace {

struct Lite {
  storetest::TestDB t;
  runtime::FakeClock clock{kNow};
  runtime::Config cfg;
  handler::Handler h;
  std::unique_ptr<Env> env;
  Lite() {
    cfg.TokenEncryptionKey = kTokenKey;
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    env.reset(new Env{h, cfg, t.AddOwner("a@example.com"), t.AddOwner("b@example.com")});
  }
};

TEST(BankSync, Akahu) {
  Lite l;
  AkahuSync(*l.env);
}

TEST(BankSync, AkahuCrashSafety) {
  Lite l;
  AkahuCrashSafety(*l.env);
}

TEST(BankSync, OpenBanking) {
  Lite l;
  CDRSync(*l.env);
}

TEST(BankSync, TokensSealedUnderTheKey) {
  runtime::Config cfg;
  handler::Handler h;
  h.Cfg = &cfg;
  cfg.TokenEncryptionKey = kTokenKey;
  const std::string sealed = handler::encryptToken(h, "user_token_1");
  EXPECT_EQ(sealed.find("user_token_1"), std::string::npos);
  EXPECT_EQ(handler::decryptToken(h, sealed), "user_token_1");
  EXPECT_NE(failure([&] { handler::decryptToken(h, "user_token_1"); }), "");  // plain text is refused
  cfg.TokenEncryptionKey = std::string(63, 'b') + "c";
  EXPECT_NE(failure([&] { handler::decryptToken(h, sealed); }), "");
  cfg.TokenEncryptionKey = std::string(64, 'x');
  EXPECT_EQ(failure([&] { handler::encryptToken(h, "t"); }).rfind("decode encryption key: ", 0), 0u);
}

}  // namespace
}  // namespace banksynctest
