// The self-updater from outside: a copy of the built executable updates itself to a signed
// release served on loopback, then starts the new executable in the same process.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sqlite3.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <thread>

#include "auth/token.h"
#include "http/server.h"
#include "instance.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "runtime/release.h"

using namespace tbtest;
namespace fs = std::filesystem;

namespace {

// The instance gets this as TALLOWBROOK_SECRET_KEY and the test signs its session cookie with it,
// so both sides must use the same value.
const std::string kUpdaterSecret = "5f483e8c7985736ec86ede6ebbeafec2fcdf2e395d49cf1ecb4538eb9e9ebe0c";
const std::string kUpdaterOwner = "0b6c8f5e-2f7d-4c51-9a57-5f0e2a7f1c11";
// Part of the signed message as well as of the manifest, so a manifest naming another version
// would not match the signature.
const std::string kUpdaterRelease = "v999.0.0";

std::string updaterSha256Hex(const std::string& data) {
  unsigned char d[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), d, &len, EVP_sha256(), nullptr);
  return runtime::Hex(std::string_view(reinterpret_cast<char*>(d), len));
}

// The cloud's release endpoints on loopback: a manifest naming kRelease until the executable has
// been downloaded once, then the running version (so the restarted process finds itself current).
struct ReleaseServer {
  // Guards the fields that both the server's handler and the test's thread touch: served,
  // currentVersion, manifestStatus and agents.
  std::mutex mu;
  std::string binary, sig, currentVersion;
  int manifestStatus = 200;
  bool served = false;
  std::vector<std::string> agents;
  std::unique_ptr<http::Server> srv;
  std::thread serving;

  ReleaseServer() : binary(ReadFile(BinaryPath())) {
    const char* src = std::getenv("TB_SOURCE_DIR");
    std::string key = ReadFile(std::string(src ? src : ".") + "/tests/keys/release-test.key");
    // The signature covers platform, version and digest together, so it has to be made after
    // binary is loaded and holds for these exact bytes only.
    sig = runtime::base64Encode(
        runtime::Ed25519SignWithPEM(key, runtime::ReleaseMessage(runtime::HostPlatform(), kUpdaterRelease,
                                                                 updaterSha256Hex(binary))));
    http::ServerOptions o;
    o.address = "127.0.0.1";
    // Port 0 lets the kernel pick a free port; url() asks the server for the real one, so it is of
    // use only after Listen().
    o.port = 0;
    o.tls = false;
    o.maxBodyBytes = 1 << 20;
    srv = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) { answer(req, res); });
    // Listening before the thread starts means the port is known, and connections are queued, by
    // the time the constructor returns.
    srv->Listen();
    serving = std::thread([this] { srv->Serve(); });
  }
  ~ReleaseServer() {
    // Shutdown comes first so that Serve() returns and the join can finish; destroying a thread
    // that is still joinable would end the test program.
    srv->Shutdown(std::chrono::seconds(1));
    serving.join();
  }
  void answer(http::Request& req, http::Response& res) {
    std::lock_guard<std::mutex> lock(mu);
    agents.push_back(req.Header("User-Agent"));
    if (req.path == "/latest.json") {
      // The body is a full manifest whatever the status, so with 404 the status alone has to make
      // the updater turn it down.
      res.status = manifestStatus;
      nlohmann::json entry = {{"url", url("/tallowbrook-linux-amd64")},
                              {"sha256", updaterSha256Hex(binary)},
                              {"size", binary.size()},
                              {"sig", sig}};
      res.body = nlohmann::json({{"version", served ? currentVersion : kUpdaterRelease}, {"linux", entry}}).dump();
    } else if (req.path == "/tallowbrook-linux-amd64") {
      // From the next manifest request on, currentVersion is announced. The served executable is a
      // copy of the running one and still reports the old version, so naming v999.0.0 again would
      // offer the same update after every restart.
      served = true;
      res.body = binary;
    } else {
      res.Error("404 page not found", 404);
    }
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(srv->Port()) + path; }
};

// A copy of the built executable in a folder of its own, which the update may replace, started
// as a user would (so it opens the browser: a stand-in that notes each call).
struct Installed {
  // Declared before exe and marker, which are built from it: members are initialised in order of
  // declaration.
  std::string dir = TempDir("tb-installed");
  std::string exe = dir + "/tallowbrook";
  std::string marker = dir + "/browser-opened";
  Installed() {
    fs::copy_file(BinaryPath(), exe);
    fs::permissions(exe, fs::perms::owner_all);
    fs::create_directory(dir + "/path");
    // The script appends one line per call, so a second opening of the browser would show as a
    // second line in marker.
    WriteFile(dir + "/path/xdg-open", "#!/bin/sh\necho \"$1\" >> " + marker + "\n");
    fs::permissions(dir + "/path/xdg-open", fs::perms::owner_all);
  }
  ~Installed() { fs::remove_all(dir); }
  Options options(const ReleaseServer& cloud) const {
    Options o;
    o.binary = exe;
    o.env["UPDATE_MANIFEST_URL"] = cloud.url("/latest.json");
    // Overrides a value inherited from the test's own environment, so that reexecuted() cannot
    // match before the restart.
    o.env["TALLOWBROOK_REEXEC"] = "";
    o.env["PATH"] = dir + "/path:" + std::string(std::getenv("PATH"));
    return o;
  }
};

// Any answer but 200 gives an empty object, so callers that poll with value(name, default) get the
// default and try again, for instance while the server restarts.
nlohmann::json updateStatus(Instance& in) {
  auto r = in.Get("/internal/update-status");
  return r.status == 200 ? nlohmann::json::parse(r.body) : nlohmann::json::object();
}

// Polls every 50 ms, 20 times a second: 30 seconds make 600 tries. The time cond itself takes
// comes on top, so the limit is approximate.
bool waitFor(const std::function<bool()>& cond, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

// Whether the process runs with TALLOWBROOK_REEXEC=1 (its environment as the kernel holds it).
bool reexecuted(int pid) {
  std::string env = ReadFile("/proc/" + std::to_string(pid) + "/environ");
  std::stringstream ss(env);
  // Entries are separated by NUL bytes and compared whole, so an empty "TALLOWBROOK_REEXEC=" does
  // not count.
  for (std::string kv; std::getline(ss, kv, '\0');)
    if (kv == "TALLOWBROOK_REEXEC=1") return true;
  return false;
}

// After the update: the same process serves again as the new executable, with the download and
// the previous executable removed.
void expectRestartedInPlace(Instance& in, const Installed& app, int pid) {
  // The environment is checked before /healthz, because the old executable answers /healthz too
  // and would pass for the new one. A failed ASSERT leaves only this function; the calling test
  // goes on to Stop().
  ASSERT_TRUE(waitFor([&] { return in.Running() && reexecuted(pid); }, 60)) << in.Output();
  ASSERT_TRUE(waitFor([&] { return in.Get("/healthz").status == 200; }, 60)) << in.Output();
  // Replacing the program by exec keeps the pid, while a newly spawned process would have another.
  EXPECT_EQ(in.Pid(), pid);
  EXPECT_TRUE(fs::is_empty(in.DataDir() + "/update"));
  EXPECT_FALSE(fs::exists(app.exe + ".old"));
  EXPECT_EQ(ReadFile(app.exe), ReadFile(BinaryPath()));
  std::string out = in.Output();
  EXPECT_NE(out.find("restarting into the new version"), std::string::npos);
  size_t starts = 0;
  for (size_t at = out.find("TallowBrook self-hosted starting"); at != std::string::npos;
       at = out.find("TallowBrook self-hosted starting", at + 1))
    ++starts;
  EXPECT_EQ(starts, 2u);
  // The browser was opened by the first start only.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_EQ(ReadFile(app.marker), in.BaseURL() + "/app/\n");
}

}  // namespace

TEST(SelfUpdate, VerifiedDownloadIsAppliedAndTheProcessStartsItAnew) {
  ReleaseServer cloud;
  Installed app;
  Options o = app.options(cloud);
  // Long enough for the 50 ms polling to see update_ready before the restart, which here comes
  // without any request to apply.
  o.env["UPDATE_AUTO_APPLY_DELAY"] = "3s";
  Instance in(o);
  in.Start();
  const int pid = in.Pid();

  nlohmann::json st;
  ASSERT_TRUE(waitFor(
      [&] {
        st = updateStatus(in);
        return st.value("update_ready", false);
      },
      30))
      << in.Output();
  EXPECT_EQ(st["latest_version"], kUpdaterRelease);
  EXPECT_EQ(st["error"], "");
  {
    std::lock_guard<std::mutex> lock(cloud.mu);
    // The download has been served by now, so the manifest already announces this field; it must
    // be filled before the delay runs out and the restarted process asks.
    cloud.currentVersion = st["current_version"];
    ASSERT_FALSE(cloud.agents.empty());
    EXPECT_EQ(cloud.agents.front(), "TallowBrook-Self-Hosted/" + cloud.currentVersion);
  }
  expectRestartedInPlace(in, app, pid);
  EXPECT_EQ(in.Stop(), 0);
}

TEST(SelfUpdate, ApplyEndpointRestartsWithAReadyUpdateOnly) {
  ReleaseServer cloud;
  // Set before the instance starts, so no request can be running yet and the lock is not needed.
  cloud.manifestStatus = 404;
  Installed app;
  Options o = app.options(cloud);
  o.env["TALLOWBROOK_SECRET_KEY"] = kUpdaterSecret;
  o.env["UPDATE_CHECK_INTERVAL"] = "1s";
  // Far longer than the test runs, so a restart can only come from the endpoint.
  o.env["UPDATE_AUTO_APPLY_DELAY"] = "1h";
  Instance in(o);
  in.Start();
  const int pid = in.Pid();
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((in.DataDir() + "/tallowbrook.db").c_str(), &db), SQLITE_OK);
    // The running server has the same database open; wait up to 10 seconds for its lock instead of
    // failing at once.
    sqlite3_busy_timeout(db, 10000);
    std::string sql = "INSERT INTO owners (id, email, full_name, jurisdiction) VALUES ('" + kUpdaterOwner +
                      "', 'owner@example.com', 'Owner', 'NZ')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  std::string csrf;
  for (auto& c : in.Get("/login").Headers("Set-Cookie"))
    if (c.rfind("tb_csrf=", 0) == 0) csrf = c.substr(8, c.find(';') - 8);
  // Also catches a missing cookie, which would leave csrf empty and make the later refusals
  // meaningless.
  ASSERT_EQ(csrf.size(), 64u);
  auto apply = [&] {
    return in.Request("POST", "/app/sh/apply-update",
                      {{"Cookie", "tb_session=" + auth::SignToken(kUpdaterOwner, kUpdaterSecret) + "; tb_csrf=" + csrf},
                       {"Content-Type", "application/x-www-form-urlencoded"}},
                      "_csrf=" + csrf);
  };

  // Waiting for the failed check proves that the updater has run and has nothing ready, so the 409
  // below is not just a matter of timing.
  ASSERT_TRUE(waitFor([&] { return updateStatus(in).value("error", "") == "manifest HTTP 404"; }, 30)) << in.Output();
  auto none = apply();
  EXPECT_EQ(none.status, 409);
  EXPECT_EQ(none.body, "no update ready\n");

  {
    std::lock_guard<std::mutex> lock(cloud.mu);
    // Version and status change under one lock, so no manifest goes out with status 200 and the
    // version still unset.
    cloud.currentVersion = updateStatus(in)["current_version"];
    cloud.manifestStatus = 200;
  }
  ASSERT_TRUE(waitFor([&] { return updateStatus(in).value("update_ready", false); }, 30)) << in.Output();
  auto ready = apply();
  EXPECT_EQ(ready.status, 202) << ready.body;
  EXPECT_EQ(ready.body, "");
  expectRestartedInPlace(in, app, pid);
  EXPECT_EQ(in.Stop(), 0);
}

// The tests' build carries the test release key, whose private half is public: it never takes an
// update from a manifest off this machine.
TEST(SelfUpdate, TheTestKeyTakesUpdatesFromThisMachineOnly) {
  Options o;
  // The .invalid domain is reserved and never resolves, so the test cannot reach a real host.
  o.env["UPDATE_MANIFEST_URL"] = "https://updates.example.invalid/latest.json";
  Instance in(o);
  in.Start();
  EXPECT_EQ(in.Get("/healthz").status, 200);
  EXPECT_EQ(in.Stop(), 0);
  // Read after Stop(), when the process has written all its output.
  EXPECT_NE(in.Output().find("updater: this build carries the test release key"), std::string::npos) << in.Output();
}

TEST(ReleaseSign, WritesDigestAndSignatureFilesForTheCloud) {
  const char* src = std::getenv("TB_SOURCE_DIR");
  const std::string keys = std::string(src ? src : ".") + "/tests/keys/";
  const char* build = std::getenv("TB_BUILD_DIR");
  const std::string sign = std::string(build ? build : "build") + "/src/cmd/release_sign/release_sign";
  std::string dir = TempDir("tb-release");
  const std::string file = dir + "/tallowbrook-linux-arm64";
  WriteFile(file, "arm build");
  auto run = [&](const std::string& args) {
    int rc = std::system((sign + " -key " + keys + "release-test.key " + args + " >/dev/null 2>&1").c_str());
    // std::system returns a wait status, not the exit code; -1 stands for a run that did not exit
    // normally.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  };
  ASSERT_EQ(run("-version v1.2.3 " + file), 0);
  const std::string digest = updaterSha256Hex("arm build");
  EXPECT_EQ(ReadFile(file + ".sha256"), digest + "  tallowbrook-linux-arm64\n");
  std::string sig = ReadFile(file + ".sig");
  ASSERT_FALSE(sig.empty());
  // Drops the file's last character, the line end; the check above keeps size() - 1 from wrapping
  // on an empty file.
  auto raw = runtime::base64Decode(sig.substr(0, sig.size() - 1));
  ASSERT_TRUE(raw);
  auto pub = *runtime::Ed25519PublicKeyFromPEM(ReadFile(keys + "release-test.pub"));
  EXPECT_TRUE(runtime::Ed25519Verify(pub, runtime::ReleaseMessage("linux-arm64", "v1.2.3", digest), *raw));
  // The same signature must fail for another platform, so an arm64 release cannot be passed off as
  // an amd64 one.
  EXPECT_FALSE(runtime::Ed25519Verify(pub, runtime::ReleaseMessage("linux-amd64", "v1.2.3", digest), *raw));

  WriteFile(dir + "/other.exe", "x");
  EXPECT_EQ(run("-version v1.2.3 " + dir + "/other.exe"), 1) << "not a release executable";
  // Exit code 2 marks a bad argument, as against 1 for a file that is refused.
  EXPECT_EQ(run("-version 1.2 " + file), 2) << "not a version tag";
  EXPECT_FALSE(fs::exists(dir + "/other.exe.sig"));
  fs::remove_all(dir);
}
