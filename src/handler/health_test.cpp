#include "handler/health.h"

#include "store/migrations/migrate.h"
#include "store/testing/testdb.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

using namespace handler;

namespace {
// Finds a port with no listener: the zeroed sin_port makes the kernel pick a free one at bind,
// getsockname reads the choice back, and the socket is closed without ever listening, so a dial to
// it is refused.
unsigned short closedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  // sin_port is in network byte order; without ntohs port 8080 (0x1F90) would read as 36895
  // (0x901F) on a little-endian machine.
  return ntohs(a.sin_port);
}
std::string readFile(const std::string& p) {
  std::ifstream f(p);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}
}  // namespace

// h.DB is left unset, so the database check fails and alone decides the 503; the refused SMTP dial
// shows up in the same body with the prefix WARN instead of FAIL.
TEST(Health, SelfHostedWithoutDatabaseIsDegradedAndSMTPIsOnlyAWarning) {
  runtime::Config cfg;
  cfg.SMTPHost = "127.0.0.1";
  cfg.SMTPPort = std::to_string(closedPort());
  Handler h;
  h.Cfg = &cfg;
  http::Request req;
  http::Response res;
  Health(h, req, res);
  EXPECT_EQ(res.status, 503);
  auto j = nlohmann::json::parse(res.body);
  EXPECT_EQ(j["status"], "degraded");
  // rfind with position 0 can only match at the start, so a result of 0 means "begins with". The
  // rest of the message is left open because it depends on the system.
  EXPECT_EQ(j["checks"]["database"].get<std::string>().rfind("FAIL: ", 0), 0u);
  EXPECT_EQ(j["checks"]["smtp"].get<std::string>().rfind("WARN: dial 127.0.0.1:" + cfg.SMTPPort + ": ", 0), 0u)
      << j["checks"]["smtp"];
  // With no database to ask, the schema version falls back to the build's required number, so both
  // members show 297. A new migration changes this figure here and in the unpingable case below.
  EXPECT_EQ(j["migration"], 297);
  EXPECT_EQ(j["binary_requires_migration"], 297);
  EXPECT_EQ(j["read_pool"], "not_configured");
  EXPECT_EQ(j["geoip_probe"], "not_configured");
  EXPECT_EQ(j["asn_probe"], "off");
  EXPECT_EQ(j["role"], "");
  // Members come out in alphabetical order.
  EXPECT_LT(res.body.find("\"asn_probe\""), res.body.find("\"binary_requires_migration\""));
  EXPECT_LT(res.body.find("\"role\""), res.body.find("\"status\""));
}

TEST(JWKS, BuildsFromFileOrInlinePEMAndRefusesOtherKeys) {
  // The process id in the directory name keeps test runs going on at the same time from
  // overwriting each other's keys.
  auto dir = std::filesystem::temp_directory_path() / ("jwks-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  std::string rsa = (dir / "cdr.pem").string(), ec = (dir / "ec.pem").string();
  // std::system gives 0 when the shell command succeeded. ASSERT ends the test at once, since
  // everything below needs the key files.
  ASSERT_EQ(std::system(
                ("openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out " + rsa + " 2>/dev/null").c_str()),
            0);
  ASSERT_EQ(std::system(
                ("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + ec + " 2>/dev/null").c_str()),
            0);

  auto fromFile = buildJWKS(rsa, "");
  ASSERT_TRUE(fromFile);
  auto doc = nlohmann::json::parse(*fromFile);
  auto k = doc["keys"][0];
  EXPECT_EQ(k["kid"], "tallowbrook-cdr-1");
  EXPECT_EQ(k["e"], "AQAB");
  EXPECT_EQ(k["alg"], "PS512");
  // The document is compact JSON, so not a single space may appear, the key ID included.
  EXPECT_EQ(fromFile->find(' '), std::string::npos);
  // Compared as raw text because parsing would lose the member order: kty, use, alg, kid is not
  // alphabetical, so a plain nlohmann::json object, which sorts its keys, could not have written
  // it.
  EXPECT_EQ(fromFile->rfind("{\"keys\":[{\"kty\":\"RSA\",\"use\":\"sig\",\"alg\":\"PS512\",\"kid\":", 0), 0u);

  std::string oneLine;
  // Each line break becomes the two characters backslash and n, which puts the whole PEM on one
  // line. The builder has to undo this and arrive at the same document, byte for byte, as from the
  // file.
  for (char c : readFile(rsa)) oneLine += c == '\n' ? std::string("\\n") : std::string(1, c);
  auto inlineDoc = buildJWKS(oneLine, "");
  ASSERT_TRUE(inlineDoc);
  EXPECT_EQ(*inlineDoc, *fromFile);

  // An EC key is a well-formed private key of the wrong kind: the answer is nothing, not a
  // document with an empty key list.
  EXPECT_FALSE(buildJWKS(ec, "k"));
  EXPECT_FALSE(buildJWKS("", "k"));
  EXPECT_FALSE(buildJWKS("/no/such/file.pem", "k"));
  std::filesystem::remove_all(dir);
}

namespace {
// A database that answers nothing: every call fails.
class DownStore : public store::Store {
 public:
  std::int64_t ExecNoRLS(std::string_view, store::Args) override { throw store::Error("down"); }
  // The wording differs from the "down" of the other calls, so the test can tell that the ping's
  // own message is what reaches the body.
  void Ping() override { throw store::Error("sqlitestore: ping: disk I/O error"); }
  store::Rows QueryNoRLS(std::string_view, store::Args) override { throw store::Error("down"); }
  // The call itself returns normally and the error travels inside the row, unlike the other
  // overrides, which throw at the call.
  store::SingleRow QueryRowNoRLS(std::string_view, store::Args) override {
    return store::SingleRow(std::make_exception_ptr(store::Error("down")));
  }
  void WithAdmin(store::ScopeFn) override { throw store::Error("down"); }
  void WithOwner(std::string_view, store::ScopeFn) override { throw store::Error("down"); }
  void WithOwnerRead(std::string_view, store::ScopeFn) override { throw store::Error("down"); }
  void WithOwnerTx(std::string_view, store::TxOptions, store::ScopeFn) override { throw store::Error("down"); }
  void WithProfile(std::string_view, store::ScopeFn) override { throw store::Error("down"); }
};
}  // namespace

TEST(Health, MigratedDatabaseIsOKAndAnUnpingableOneDegraded) {
  runtime::Config cfg;
  cfg.AppEnv = "self-hosted";
  storetest::TestDB db;
  Handler h;
  h.Cfg = &cfg;
  h.DB = &db.db();
  http::Request req;
  http::Response res;
  Health(h, req, res);
  EXPECT_EQ(res.status, 200) << res.body;
  auto j = nlohmann::json::parse(res.body);
  EXPECT_EQ(j["status"], "ok");
  // The whole checks object is compared, so this also proves that an SMTP host left unconfigured
  // adds no entry of its own.
  EXPECT_EQ(j["checks"], nlohmann::json({{"database", "ok"}}));
  EXPECT_EQ(j["migration"], migrations::Latest());

  DownStore down;
  h.DB = &down;
  http::Response bad;
  // This Handler has no monitor, so the swapped store is checked within this very call.
  Health(h, req, bad);
  EXPECT_EQ(bad.status, 503);
  auto k = nlohmann::json::parse(bad.body);
  EXPECT_EQ(k["status"], "degraded");
  EXPECT_EQ(k["checks"]["database"], "FAIL: sqlitestore: ping: disk I/O error");
  EXPECT_EQ(k["migration"], 297) << "neither migrations table can be read";
}

namespace {
// A store that passes its ping and counts the pings.
class CountingStore : public DownStore {
 public:
  // Only the ping is overridden; queries still fail as in the base class. The 200 answers below
  // therefore show that a reachable database is enough, even when its schema version cannot be
  // read.
  void Ping() override { ++pings; }
  // Atomic because the monitor's thread counts while the test's thread reads.
  std::atomic<int> pings{0};
};
}  // namespace

TEST(Health, MonitorAnswersFromItsLatestChecksAndNoticesAFailure) {
  runtime::Config cfg;
  cfg.AppEnv = "self-hosted";
  // Both stores are declared before the Handler, so they are destroyed after it, also when an
  // ASSERT leaves the test early with the monitor still running.
  CountingStore counting;
  DownStore down;
  Handler h;
  h.Cfg = &cfg;
  h.DB = &counting;
  // The constructor finishes a first round of checks before it returns, so even the first request
  // below finds a result.
  h.Monitor = std::make_shared<HealthMonitor>(h, std::chrono::milliseconds(200), std::chrono::milliseconds(20));
  http::Request req;
  // A flood of health requests costs no database work of its own.
  for (int i = 0; i < 2000; ++i) {
    http::Response res;
    Health(h, req, res);
    ASSERT_EQ(res.status, 200) << res.body;
  }
  // One ping per round every 200 ms makes 20 pings last for nearly four seconds of requests;
  // checks run per request would have counted 2000.
  EXPECT_LE(counting.pings.load(), 20);
  EXPECT_EQ(nlohmann::json::parse([&] {
              http::Response res;
              Health(h, req, res);
              return res.body;
            }())["checks"]["database"],
            "ok");

  // A failing database shows up at the next round, without any request starting it.
  h.DB = &down;
  int status = 200;
  // Polls for at most 300 times 20 ms, six seconds, and stops at the first answer other than 200,
  // so a slow machine gets time and a quick one does not wait.
  for (int i = 0; i < 300 && status == 200; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    http::Response res;
    Health(h, req, res);
    status = res.status;
  }
  EXPECT_EQ(status, 503);
  h.Monitor.reset();  // stops its loop before the stores go
}
