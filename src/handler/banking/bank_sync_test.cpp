// The bank-feed sync on SQLite (scenarios shared with PostgreSQL), sync processes killed mid-way,
// and the token sealing.
#include "handler/banking/bank_sync_cases.h"
#include "store/testing/testdb.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace banksynctest {
namespace {

struct BankSyncLite {
  storetest::TestDB t;
  runtime::FakeClock clock{kNow};
  runtime::Config cfg;
  handler::Handler h;
  std::unique_ptr<Env> env;
  BankSyncLite() {
    cfg.TokenEncryptionKey = kTokenKey;
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    env.reset(new Env{h, cfg, t.AddOwner("a@example.com"), t.AddOwner("b@example.com")});
  }
};

TEST(BankSync, Akahu) {
  BankSyncLite l;
  AkahuSync(*l.env);
}

TEST(BankSync, AkahuCrashSafety) {
  BankSyncLite l;
  AkahuCrashSafety(*l.env);
}

TEST(BankSync, OpenBanking) {
  BankSyncLite l;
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

// A sync process killed (SIGKILL) while it waits for Akahu's answer, and another killed after its
// 100th insert of 2,000: after them one sync stores each line once, and the next stores nothing.
TEST(BankSync, KilledProcessesLeaveEachLineForOneLaterSync) {
  BankSyncLite l;
  bankfake::FakeAkahu fake;
  l.cfg.AkahuBaseURL = fake.baseURL();
  l.cfg.AkahuAppToken = fake.appToken;
  l.env->connection(l.env->a, "akahu", "Rent", "acc_1", fake.userToken);
  json lines = json::array();
  for (int i = 0; i < 2000; ++i)
    lines.push_back(
        bankfake::FakeAkahu::Line("t" + std::to_string(i), "2024-04-01T01:00:00.000Z", 1 + i, "DEBIT", "x"));
  fake.pages = {lines};
  auto transactionRequests = [&] {
    long n = 0;
    for (const auto& r : fake.requests()) n += r.target.find("/transactions") != std::string::npos;
    return n;
  };
  // The child syncs through its own connection to the same database file.
  auto child = [&](const std::function<void(handler::BankSync&)>& setUp) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      auto db = store::SQLiteStore::Open(l.t.path());
      handler::Handler h = l.h;
      h.DB = db.get();
      handler::BankSync s(h);
      setUp(s);
      s.runAkahuSync({}, l.env->a, 90);
      std::_Exit(0);
    }
    return pid;
  };
  auto reaped = [](pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  };

  fake.delayMs = 5000;  // longer than the parent takes to see the request and kill the child
  pid_t waiting = child([](handler::BankSync&) {});
  for (int i = 0; i < 2000 && transactionRequests() == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(transactionRequests(), 1) << "the child never asked for the transactions";
  kill(waiting, SIGKILL);
  EXPECT_TRUE(reaped(waiting));
  fake.delayMs = 0;

  pid_t inserting = child([](handler::BankSync& s) {
    s.afterInsert = [](long n) {
      if (n == 100) raise(SIGKILL);
    };
  });
  EXPECT_TRUE(reaped(inserting));
  EXPECT_EQ(l.env->count(l.env->a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {l.env->a}), 0);

  handler::SyncResult r = l.env->sync.runAkahuSync({}, l.env->a, 90);
  EXPECT_FALSE(r.Err);
  EXPECT_EQ(r.Inserted, 2000);
  EXPECT_EQ(l.env->sync.runAkahuSync({}, l.env->a, 90).Inserted, 0);
  EXPECT_EQ(l.env->count(l.env->a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {l.env->a}), 2000);
}

}  // namespace
}  // namespace banksynctest
