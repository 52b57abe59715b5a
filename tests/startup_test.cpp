// Start-up, TLS, key files and shutdown, seen from outside the process.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "instance.h"

using namespace tbtest;
namespace fs = std::filesystem;

namespace {
// The mask keeps only the permission bits, so a directory and a file compare alike: 0700 or 0600
// without the type bits. The struct starts zeroed, so a path that does not exist gives mode 0 and
// fails every comparison made here.
unsigned mode(const std::string& p) {
  struct stat st {};
  stat(p.c_str(), &st);
  return st.st_mode & 0777;
}
// The command goes through the shell, which is why callers can use pipes and quotes. Only standard
// output is collected, so a caller that needs the error stream adds 2>&1. The exit status is
// dropped; the tests judge by the text alone.
std::string startupRun(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}
}  // namespace

TEST(Startup, FreshDataDirectoryServesHTTPSAndStopsCleanly) {
  Instance in;
  in.Start();
  const std::string d = in.DataDir();
  EXPECT_EQ(mode(d), 0700u);
  for (auto f : {"secret.key", "machine.key", "tallowbrook.log", "certs/ca.crt", "certs/ca.key", "certs/server.crt",
                 "certs/server.key"})
    EXPECT_EQ(mode(d + "/" + f), 0600u) << f;
  EXPECT_EQ(mode(d + "/certs"), 0700u);
  EXPECT_EQ(ReadFile(d + "/secret.key").size(), 64u);

  std::string out = in.Output();
  EXPECT_NE(out.find("msg=listening addr=https://127.0.1.120:" + std::to_string(in.Port())), std::string::npos) << out;
  EXPECT_NE(out.find("msg=\"TallowBrook self-hosted starting\""), std::string::npos);
  EXPECT_NE(out.find("os=linux"), std::string::npos);
  // The log file holds the same lines.
  EXPECT_NE(ReadFile(d + "/tallowbrook.log").find("msg=listening"), std::string::npos);

  auto r = in.Get("/healthz");
  EXPECT_EQ(r.status, 200) << r.error << r.body;
  EXPECT_EQ(r.Header("Content-Type"), "application/json");

  // Router defaults over the real server.
  auto head = in.Request("HEAD", "/healthz");
  // HEAD is not served as a GET: the route must answer 405 and name GET as the one method allowed.
  EXPECT_EQ(head.status, 405);
  EXPECT_EQ(head.Header("Allow"), "GET");
  // A GET would meet the first-run redirect; the CSRF token lets the post through to the router.
  const std::string tok(64, 'c');
  auto missing = in.Request("POST", "/no/such/page", {{"Cookie", "tb_csrf=" + tok}, {"X-CSRF-Token", tok}});
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body, "404 page not found\n");

  // TLS 1.2 and later only.
  std::string addr = "127.0.1.120:" + std::to_string(in.Port());
  // The echo gives s_client an end of input, so it leaves after the handshake instead of waiting.
  // SECLEVEL=0 lets the client itself offer TLS 1.1; without it the client could refuse first and
  // the server's own refusal would go untested.
  std::string tls11 = startupRun("echo | openssl s_client -connect " + addr +
                                 " -tls1_1 -cipher 'DEFAULT:@SECLEVEL=0' 2>&1 | grep -c 'BEGIN CERTIFICATE'");
  EXPECT_EQ(std::atoi(tls11.c_str()), 0) << "TLS 1.1 handshake succeeded";
  // With the instance's own CA as trust root, return code 0 shows that the served chain verifies,
  // not merely that a handshake took place.
  std::string tls12 =
      startupRun("echo | openssl s_client -connect " + addr + " -servername tallowbrook -tls1_2 -CAfile " +
                 in.CAFile() + " 2>&1 | grep 'Verify return code'");
  EXPECT_NE(tls12.find("Verify return code: 0 (ok)"), std::string::npos) << tls12;

  // The certificate profiles.
  std::string ca = startupRun("openssl x509 -noout -text -in " + in.CAFile());
  EXPECT_NE(ca.find("Subject: O = TallowBrook NZ, CN = TallowBrook Local CA"), std::string::npos) << ca;
  // A path length of 0 lets this CA sign server certificates but no further CA below it.
  EXPECT_NE(ca.find("CA:TRUE, pathlen:0"), std::string::npos) << ca;
  EXPECT_NE(ca.find("X509v3 Name Constraints: critical"), std::string::npos) << ca;
  std::string leaf = startupRun("openssl x509 -noout -text -in " + d + "/certs/server.crt");
  // This is one contiguous search, so the order of the names matters as well as their presence.
  EXPECT_NE(leaf.find("DNS:localhost, DNS:tallowbrook, IP Address:127.0.1.120, IP Address:127.0.0.1"),
            std::string::npos)
      << leaf;
  EXPECT_NE(leaf.find("TLS Web Server Authentication"), std::string::npos);

  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(in.Stop(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(12));
}

// A server held to some of the machine's cores (taskset, a container's cpuset) sizes its database
// readers by those cores (two each), not by the machine's: each reader keeps its own schema and
// statements.
TEST(Startup, SizesItsReadersByTheCoresItMayUse) {
  // The full set is kept for two uses: restoring the thread's affinity later and working out the
  // reader count expected without a restriction.
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof(all), &all), 0);
  // Core 0 may lie outside the allowed set. With cores 4 to 7 allowed, the search stops at 4, a
  // core the thread can really be pinned to.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  // Returns the text from "readers=" to the end of the store's line, so that field must stay last
  // on it. Without a store line the whole output comes back, which makes the failed comparison
  // readable.
  auto readersOf = [](Instance& in) {
    const std::string out = in.Output();
    const auto at = out.find("msg=\"sqlitestore: opened\"");
    if (at == std::string::npos) return std::string("no store line in:\n") + out;
    const auto r = out.find("readers=", at);
    return out.substr(r, out.find('\n', r) - r);
  };
  {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof(one), &one), 0);  // the child inherits this thread's set
    Instance in;
    in.Start();
    // Affinity outlasts the block, so it is restored here; otherwise the second instance would
    // inherit the single core too.
    ASSERT_EQ(sched_setaffinity(0, sizeof(all), &all), 0);
    EXPECT_EQ(readersOf(in), "readers=2");
    EXPECT_EQ(in.Stop(), 0);
  }
  Instance in;
  in.Start();
  // Four allowed cores expect readers=8, one core readers=2.
  EXPECT_EQ(readersOf(in), "readers=" + std::to_string(std::max(2, 2 * CPU_COUNT(&all))));
  EXPECT_EQ(in.Stop(), 0);
}

TEST(Startup, SecondStartKeepsKeysAndRotatesTheLog) {
  std::string base = TempDir("tb-restart");
  std::string d = base + "/data";
  {
    // Both instances are given the same directory, and the block ends the first before the second
    // opens it.
    Instance first({.dataDir = d});
    first.Start();
    EXPECT_EQ(first.Stop(), 0);
  }
  std::string secret = ReadFile(d + "/secret.key"), machine = ReadFile(d + "/machine.key");
  std::string ca = ReadFile(d + "/certs/ca.crt");
  {
    Instance second({.dataDir = d});
    second.Start();
    EXPECT_EQ(second.Stop(), 0);
  }
  EXPECT_EQ(ReadFile(d + "/secret.key"), secret);
  EXPECT_EQ(ReadFile(d + "/machine.key"), machine);
  EXPECT_EQ(ReadFile(d + "/certs/ca.crt"), ca);
  // The first run's lines must have moved to the numbered file while the second run writes a new
  // one, so both hold a listening line.
  EXPECT_NE(ReadFile(d + "/tallowbrook.1.log").find("msg=listening"), std::string::npos);
  EXPECT_NE(ReadFile(d + "/tallowbrook.log").find("msg=listening"), std::string::npos);
  EXPECT_EQ(mode(d + "/tallowbrook.1.log"), 0600u);
  fs::remove_all(base);
}

TEST(Startup, FailuresEndWithStatusOne) {
  struct Case {
    std::string name;
    std::function<void(const std::string& dataDir)> prepare;
    std::map<std::string, std::string> env;
    std::string wantLog;
    bool nothingMade = false;  // no certificate, document folder or machine key was made
  };
  std::vector<Case> cases = {
      {"machine key of another kind",
       [](const std::string& d) {
         fs::create_directories(d);
         // A P-256 key is a well-formed private key of the wrong algorithm, so this case reaches
         // the check of the key's kind rather than a parsing error.
         std::system(
             ("openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:P-256 -out " + d + "/machine.key 2>/dev/null")
                 .c_str());
       },
       {},
       "machine.key: not an Ed25519 key"},
      {"short secret key file",
       [](const std::string& d) {
         fs::create_directories(d);
         WriteFile(d + "/secret.key", "too short");
       },
       {},
       "secret.key"},
      {"garbage database file",
       [](const std::string& d) {
         fs::create_directories(d);
         // These bytes lack the SQLite header, so the file cannot be opened as a database.
         WriteFile(d + "/tallowbrook.db", std::string(8192, 'x'));
       },
       {},
       "level=ERROR",
       true},
      {"short secret in the environment",
       [](const std::string&) {},
       {{"TALLOWBROOK_SECRET_KEY", "short"}},
       "TALLOWBROOK_SECRET_KEY"},
  };
  for (auto& c : cases) {
    std::string base = TempDir("tb-fail");
    std::string d = base + "/data";
    c.prepare(d);
    Instance in({.env = c.env, .dataDir = d, .waitHealthy = false});
    in.Start();
    // Most cases fail only after the first start has migrated a new database, which takes several
    // times longer on a busy machine: the wait ends as soon as the process does.
    EXPECT_EQ(in.WaitExit(60000), 1) << c.name << "\n" << in.Output();
    EXPECT_NE(in.Output().find(c.wantLog), std::string::npos) << c.name << "\n" << in.Output();
    EXPECT_NE(in.Output().find("level=ERROR"), std::string::npos) << c.name;
    // Set for the garbage database alone: the store has to fail before certificates, documents or
    // the machine key are created.
    if (c.nothingMade) {
      EXPECT_FALSE(fs::exists(d + "/certs")) << c.name;
      EXPECT_FALSE(fs::exists(d + "/documents")) << c.name;
      EXPECT_FALSE(fs::exists(d + "/machine.key")) << c.name;
    }
    fs::remove_all(base);
  }
}

TEST(Startup, PortAlreadyHeldIsAServerError) {
  Instance first;
  first.Start();
  // A health check on this port would be answered by the first server, so only the second's exit
  // status and output count.
  Instance second({.env = {{"SH_PORT", std::to_string(first.Port())}}, .waitHealthy = false});
  second.Start();
  EXPECT_EQ(second.WaitExit(60000), 1) << second.Output();
  EXPECT_NE(second.Output().find("msg=\"server error\""), std::string::npos) << second.Output();
  EXPECT_EQ(first.Get("/healthz").status, 200);
}

TEST(Startup, OpensTheBrowserOnceTLSIsReadyUnlessReExecuted) {
  std::string bin = TempDir("tb-xdg");
  std::string marker = bin + "/opened";
  WriteFile(bin + "/xdg-open", "#!/bin/sh\necho \"$1\" >> " + marker + "\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  // The script's directory comes first so that it is found before any installed xdg-open.
  std::string path = bin + ":" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
  {
    Instance in({.env = {{"PATH", path}, {"TALLOWBROOK_REEXEC", ""}}});
    in.Start();
    // The script's shell makes the file before it writes the line: wait for the whole line.
    auto opened = [&] { return fs::exists(marker) && ReadFile(marker).ends_with("\n"); };
    // Waits at most 200 times 50 ms, ten seconds, and stops as soon as the line is complete.
    for (int i = 0; i < 200 && !opened(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(ReadFile(marker), in.BaseURL() + "/app/\n");
  }
  // A marker left from the first run would make the check for no opening fail.
  fs::remove(marker);
  {
    Instance in({.env = {{"PATH", path}, {"TALLOWBROOK_REEXEC", "1"}}});
    in.Start();
    // An opening that must not happen gives nothing to wait for, so a fixed time is allowed for it
    // to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_FALSE(fs::exists(marker));
  }
  fs::remove_all(bin);
}
