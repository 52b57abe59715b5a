/*
 * Exercises the self-updater end to end: a loopback HTTP server plays the cloud, and a temporary
 * folder holds the executable and the data directory. A test publishes a manifest signed with the
 * repository's test key, calls Check, then reads State, the update folder and the server's request
 * log. Apply tests go on from a verified download, since Apply accepts just the path that Check
 * has made ready. The last test lets a restart fail in a forked child and looks at the files it
 * leaves behind.
 */
#include "runtime/updater.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "http/server.h"
#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/ids.h"
#include "runtime/release.h"
#include "runtime/runtime_testing.h"

using namespace runtime;
namespace fs = std::filesystem;

namespace {

// The version table below turns on this patch number: parts compare as numbers from the left, so
// v0.69.9 is older (9 < 93) and so is v0.68.100 (68 < 69 decides before the patch is looked at).
const std::string kCurrent = "v0.69.93";
const std::string kNext = "v0.70.0";
const std::string kBinary = "#!/bin/sh\necho new build\n";

// Without TB_SOURCE_DIR the path is taken from the working directory, so the tests then have to be
// started in the source root.
std::string sourceFile(const std::string& rel) {
  const char* src = std::getenv("TB_SOURCE_DIR");
  return readFile(std::string(src ? src : ".") + "/" + rel);
}
// Read on first use and kept for the rest of the run. It has to stay the private half of
// release-test.pub, or each check that expects an accepted signature fails.
const std::string& testKey() {
  static const std::string k = sourceFile("tests/keys/release-test.key");
  return k;
}
std::string testPublicKey() { return *Ed25519PublicKeyFromPEM(sourceFile("tests/keys/release-test.pub")); }

// A key the build does not trust.
std::string otherKeyPEM() {
  // A null pointer makes EVP_PKEY_keygen allocate the key, which this function then owns and
  // frees.
  EVP_PKEY* k = nullptr;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(ctx);
  EVP_PKEY_keygen(ctx, &k);
  EVP_PKEY_CTX_free(ctx);
  BIO* b = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(b, k, nullptr, nullptr, 0, nullptr, nullptr);
  char* p = nullptr;
  // p points into the BIO's own buffer, so the text is copied into out before BIO_free.
  long n = BIO_get_mem_data(b, &p);
  std::string out(p, static_cast<size_t>(n));
  BIO_free(b);
  EVP_PKEY_free(k);
  return out;
}

std::string sha256Hex(const std::string& data) {
  unsigned char d[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), d, &len, EVP_sha256(), nullptr);
  return Hex(std::string_view(reinterpret_cast<char*>(d), len));
}

// The signature covers platform, version and digest together, not the raw data. Changing any one
// of the three gives another message, which is what the refusal cases rely on.
std::string sign(const std::string& platform, const std::string& version, const std::string& data,
                 const std::string& key = testKey()) {
  return base64Encode(Ed25519SignWithPEM(key, ReleaseMessage(platform, version, sha256Hex(data))));
}

// The cloud on loopback: the manifest and the executable, with the User-Agent of each request.
struct ReleaseServer {
  // Held by the handler for a whole request and by publish while it swaps the manifest, because
  // requests are served on other threads than the test's.
  std::mutex mu;
  int manifestStatus = 200;
  std::string manifest;
  std::string binary = kBinary;
  std::vector<std::string> agents;
  int downloads = 0;
  std::unique_ptr<http::Server> srv;
  std::thread serving;

  ReleaseServer() {
    http::ServerOptions o;
    o.address = "127.0.0.1";
    // Port 0 lets the system pick a free port; url() asks the server for the number.
    o.port = 0;
    o.tls = false;
    o.ioThreads = 1;
    o.workerThreads = 2;
    srv = std::make_unique<http::Server>(o, [this](http::Request& req, http::Response& res) {
      std::lock_guard<std::mutex> lock(mu);
      // Logged before the path is looked at, so requests answered with 404 are recorded too.
      agents.push_back(req.Header("User-Agent"));
      if (req.path == "/latest.json") {
        res.status = manifestStatus;
        res.body = manifest;
      } else if (req.path == "/tallowbrook-linux-amd64") {
        ++downloads;
        res.body = binary;
      } else {
        res.Error("404 page not found", 404);
      }
    });
    // Listen comes before the thread starts, so the port is settled when the constructor returns
    // and url() can be used at once.
    srv->Listen();
    serving = std::thread([this] { srv->Serve(); });
  }
  ~ReleaseServer() { stop(); }
  // May be called twice: a test can stop the server early and the destructor then finds srv null.
  // The serving thread uses srv, so the join has to come before the reset. url() must not be
  // called afterwards, as it dereferences srv.
  void stop() {
    if (!srv) return;
    srv->Shutdown(std::chrono::seconds(1));
    serving.join();
    srv.reset();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(srv->Port()) + path; }
  // A manifest naming version with the linux entry's digest and signature.
  void publish(const std::string& version, const std::string& sha256, const std::string& sig) {
    // The linux size of 10 is not the length of kBinary, which is 25 bytes, yet the download is
    // accepted: digest and signature decide, not this number.
    nlohmann::json m = {{"version", version},
                        {"published", "2025-03-01T00:00:00Z"},
                        {"min_version", "v0.59.0"},
                        {"release_notes", "Faster rent matching."},
                        {"windows", {{"url", ""}, {"sha256", ""}, {"size", 0}, {"sig", ""}}},
                        {"linux",
                         {{"url", url("/tallowbrook-linux-amd64")}, {"sha256", sha256}, {"size", 10}, {"sig", sig}}}};
    std::lock_guard<std::mutex> lock(mu);
    manifest = m.dump();
  }
  // Hashes and signs binary as it is now, so a test that wants another executable assigns it
  // before this call.
  void publishGood(const std::string& version = kNext) {
    publish(version, sha256Hex(binary), sign("linux-amd64", version, binary));
  }
};

// Members are destroyed in reverse order: the updater goes first, while its server and folder
// still exist. Keep up declared last.
struct Fixture {
  testutil::TempDir dir;
  ReleaseServer cloud;
  std::string exe;
  std::unique_ptr<SelfUpdater> up;

  // A path passed in is used as it stands and no file is created there; just the default
  // executable is written.
  explicit Fixture(std::string exePath = "") {
    makeDirs(dir / "bin");
    exe = exePath.empty() ? dir / "bin/tallowbrook" : exePath;
    if (exePath.empty()) writeFile(exe, "old build", 0755);
    make();
  }
  // Calling this again replaces the updater, dropping the state and verified file the former one
  // knew of. The short delay keeps an automatic apply within a test's patience.
  void make(bool autoApply = false, std::function<void()> onRestart = nullptr) {
    UpdaterOptions o;
    o.ManifestURL = cloud.url("/latest.json");
    o.CurrentVersion = kCurrent;
    o.DataDir = dir / "data";
    o.AutoApply = autoApply;
    o.AutoApplyDelay = std::chrono::milliseconds(50);
    o.OnRestartNeeded = std::move(onRestart);
    o.VerifyKey = testPublicKey();
    o.Platform = "linux-amd64";
    o.ExecutablePath = exe;
    up = std::make_unique<SelfUpdater>(o);
  }
  std::vector<std::string> updateFolder() {
    std::vector<std::string> names;
    // With the error code a missing folder gives an empty list instead of an exception, so "empty"
    // covers both a cleared folder and one never made.
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir / "data/update", ec)) names.push_back(e.path().filename().string());
    return names;
  }
};

}  // namespace

TEST(Updater, VersionsAndDurations) {
  for (auto [v, newer] : std::vector<std::pair<const char*, bool>>{{"v0.69.93", false},
                                                                   {"v0.69.94", true},
                                                                   {"v0.70.0", true},
                                                                   {"v1.0.0", true},
                                                                   {"v0.69.9", false},
                                                                   {"v0.68.100", false}})
    EXPECT_EQ(isNewer(v, kCurrent), newer) << v;
  auto parts = [](const char* t) {
    Version v = parseVer(t);
    return std::vector<std::uint64_t>{v.major, v.minor, v.patch};
  };
  EXPECT_EQ(parts("v1.4"), (std::vector<std::uint64_t>{1, 4, 0}));
  EXPECT_EQ(parts("1.2.3-beta"), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(parts("x"), (std::vector<std::uint64_t>{0, 0, 0}));

  using namespace std::chrono;
  // A bare "0" is the one number accepted without a unit; "10" is refused. The bytes C2 B5 are the
  // UTF-8 micro sign, so 1.5 of them make 1500 ns.
  for (auto [text, want] :
       std::vector<std::pair<const char*, std::optional<nanoseconds>>>{{"15m", minutes(15)},
                                                                       {"1h30m", minutes(90)},
                                                                       {"2.5h", minutes(150)},
                                                                       {"45m", minutes(45)},
                                                                       {"0s", nanoseconds(0)},
                                                                       {"0", nanoseconds(0)},
                                                                       {"-1h", -hours(1)},
                                                                       {"1.5\xC2\xB5s", nanoseconds(1500)},
                                                                       {"abc", std::nullopt},
                                                                       {"", std::nullopt},
                                                                       {"10", std::nullopt},
                                                                       {"1d", std::nullopt},
                                                                       {"h", std::nullopt}})
    EXPECT_EQ(parseDuration(text), want) << text;
}

TEST(Updater, ManifestFailuresAndUpToDate) {
  Fixture f;
  f.cloud.manifestStatus = 404;
  f.up->Check();
  UpdateState st = f.up->State();
  EXPECT_EQ(st.Error, "manifest HTTP 404");
  EXPECT_EQ(st.LatestVersion, "");
  EXPECT_FALSE(st.UpdateReady);
  // A failed round still counts as a check and stamps its time.
  EXPECT_NE(st.LastChecked, TimePoint{});

  // Only the first 64 KiB are read: a longer document is cut and does not decode.
  f.cloud.manifestStatus = 200;
  // 70000 characters exceed the 65536 bytes read, so the cut falls inside the release_notes string
  // and leaves it unterminated.
  f.cloud.manifest = nlohmann::json({{"version", kNext}, {"release_notes", std::string(70000, 'x')}}).dump();
  f.up->Check();
  // Just the prefix is compared, since the text after it comes from the JSON parser.
  EXPECT_EQ(f.up->State().Error.rfind("decode manifest: ", 0), 0u) << f.up->State().Error;

  // Correctly signed but equal to the running version, so the round ends without a download or an
  // error.
  f.cloud.publishGood(kCurrent);
  f.up->Check();
  st = f.up->State();
  EXPECT_EQ(st.Error, "");
  EXPECT_EQ(st.LatestVersion, kCurrent);
  EXPECT_FALSE(st.UpdateReady);
  EXPECT_EQ(f.cloud.downloads, 0);
  EXPECT_EQ(f.cloud.agents.back(), "TallowBrook-Self-Hosted/" + kCurrent);
}

TEST(Updater, RefusedDownloadsLeaveNothing) {
  Fixture f;
  const std::string digest = sha256Hex(kBinary);
  // As long as a real SHA-256 in hex, so the refusal comes from the comparison and not from a
  // malformed value.
  const std::string wrong(64, 'a');
  const std::string tamper =
      "download failed: binary signature verification failed: binary may have been tampered with";
  struct Case {
    const char* name;
    std::string sha256, sig, error;
  };
  for (const Case& c : std::vector<Case>{
           {"wrong digest", wrong, sign("linux-amd64", kNext, kBinary),
            "download failed: sha256 mismatch: got " + digest + " want " + wrong},
           {"no signature", digest, "", tamper},
           {"another key", digest, sign("linux-amd64", kNext, kBinary, otherKeyPEM()), tamper},
           {"another version", digest, sign("linux-amd64", "v0.69.94", kBinary), tamper},
           {"another platform", digest, sign("linux-arm64", kNext, kBinary), tamper},
           {"signature of the digest alone", digest, base64Encode(Ed25519SignWithPEM(testKey(), std::string(32, '\0'))),
            tamper},
           {"not base64", digest, "%%%", "download failed: invalid signature encoding: not standard base64"},
       }) {
    // All cases share one updater and one folder, so a file left by one round would reach the
    // next. LatestVersion is still reported because the manifest itself was readable.
    f.cloud.publish(kNext, c.sha256, c.sig);
    f.up->Check();
    UpdateState st = f.up->State();
    EXPECT_EQ(st.Error, c.error) << c.name;
    EXPECT_EQ(st.LatestVersion, kNext) << c.name;
    EXPECT_FALSE(st.UpdateReady) << c.name;
    EXPECT_TRUE(f.updateFolder().empty()) << c.name;
  }
}

TEST(Updater, VerifiedDownloadIsReadyAndAFileAlreadyThereIsCheckedAgain) {
  Fixture f;
  // The digest's letter case does not matter.
  std::string upper = sha256Hex(kBinary);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The signature is made over sha256Hex's own spelling, so the signed message must not depend on
  // how the manifest writes the digest.
  f.cloud.publish(kNext, upper, sign("linux-amd64", kNext, kBinary));
  f.up->Check();
  UpdateState st = f.up->State();
  EXPECT_EQ(st.Error, "");
  EXPECT_TRUE(st.UpdateReady);
  EXPECT_EQ(st.NewBinaryPath, f.dir / "data/update/tallowbrook-v0.70.0");
  EXPECT_EQ(st.ReleaseNotes, "Faster rent matching.");
  EXPECT_EQ(readFile(st.NewBinaryPath), kBinary);
  EXPECT_EQ(f.cloud.agents.back(), "TallowBrook-Self-Hosted/" + kCurrent);
  EXPECT_EQ(f.cloud.downloads, 1);
  struct stat sb {};
  ASSERT_EQ(::stat(st.NewBinaryPath.c_str(), &sb), 0);
  // st_mode also carries the file type, hence the mask. The execute bits matter because this file
  // later takes the executable's place and is started.
  EXPECT_EQ(sb.st_mode & 0777, 0755u);

  // The next round finds the verified file and does not download it again.
  f.up->Check();
  EXPECT_TRUE(f.up->State().UpdateReady);
  EXPECT_EQ(f.cloud.downloads, 1);

  // A file planted under that name fails verification and is replaced by a fresh download.
  writeFile(st.NewBinaryPath, "tampered", 0755);
  f.up->Check();
  EXPECT_TRUE(f.up->State().UpdateReady);
  EXPECT_EQ(readFile(st.NewBinaryPath), kBinary);
  EXPECT_EQ(f.cloud.downloads, 2);
}

TEST(Updater, UnwritableExecutableFolderIsLeftToThePackageManager) {
  Fixture f("/sys/tallowbrook");  // a folder nobody can create files in, root included
  f.cloud.publishGood();
  f.up->Check();
  UpdateState st = f.up->State();
  EXPECT_EQ(st.Error, "updates are left to the package manager");
  EXPECT_EQ(st.LatestVersion, kNext);
  EXPECT_EQ(f.cloud.downloads, 0);
  EXPECT_TRUE(f.updateFolder().empty());
}

TEST(Updater, ApplyPutsTheVerifiedFileInPlaceOnce) {
  Fixture f;
  f.cloud.publishGood();
  // The path is the very one a download would get, but no Check has verified anything there yet.
  EXPECT_THROW(f.up->Apply(f.up->BinaryPathFor(kNext)), std::runtime_error) << "nothing verified yet";
  f.up->Check();
  const std::string ready = f.up->State().NewBinaryPath;
  // Any path other than the verified one is refused, and a refusal must not use up the single
  // apply: the next call still succeeds.
  EXPECT_THROW(f.up->Apply(f.dir / "bin/other"), std::runtime_error);
  EXPECT_FALSE(f.up->RestartPending());

  f.up->Apply(ready);
  EXPECT_TRUE(f.up->RestartPending());
  EXPECT_EQ(readFile(f.exe), kBinary);
  EXPECT_EQ(readFile(f.exe + ".old"), "old build");
  EXPECT_FALSE(fs::exists(f.exe + ".new"));
  // A second apply (endpoint, tray or the automatic one) is refused while the restart is pending.
  EXPECT_THROW(f.up->Apply(ready), ApplyBusy);

  // The new process removes the previous executable and the download.
  CleanupOldBinary(f.exe);
  cleanupUpdateDir(f.dir / "data");
  EXPECT_FALSE(fs::exists(f.exe + ".old"));
  EXPECT_TRUE(f.updateFolder().empty());
  EXPECT_TRUE(fs::exists(f.dir / "data/update"));
}

TEST(Updater, AFileChangedAfterVerificationIsNotApplied) {
  Fixture f;
  f.cloud.publishGood();
  f.up->Check();
  const std::string ready = f.up->State().NewBinaryPath;
  // UpdateReady is still set from the earlier Check, so Apply has to look at the file's content
  // again before it touches the executable.
  writeFile(ready, "swapped after the check", 0755);
  EXPECT_THROW(f.up->Apply(ready), std::runtime_error);
  EXPECT_FALSE(f.up->RestartPending());
  EXPECT_EQ(readFile(f.exe), "old build");
  EXPECT_FALSE(fs::exists(f.exe + ".old"));
  EXPECT_FALSE(fs::exists(f.exe + ".new"));
}

TEST(Updater, AutoApplyAfterTheDelaySignalsTheRestart) {
  Fixture f;
  std::atomic<bool> restart{false};
  // Replaces the fixture's manual updater. The flag is atomic because the callback may run on the
  // updater's own thread.
  f.make(true, [&] { restart = true; });
  f.cloud.publishGood();
  f.up->Check();
  // Waits at most 200 x 20 ms = 4 s for an apply due after 50 ms, and stops as soon as the
  // callback has fired.
  for (int i = 0; i < 200 && !restart; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(restart.load());
  EXPECT_TRUE(f.up->RestartPending());
  EXPECT_EQ(readFile(f.exe), kBinary);
}

TEST(UpdaterDeathTest, AFailedRestartPutsThePreviousExecutableBack) {
  Fixture f;
  // Set before publishGood so that digest and signature match it: the file passes verification and
  // fails only when started.
  f.cloud.binary = "not an executable";  // execve refuses it
  f.cloud.publishGood();
  f.up->Check();
  f.up->Apply(f.up->State().NewBinaryPath);
  f.cloud.stop();  // no server threads while the child is forked
  // Reexec runs in a child process, so its exit does not end the test. Its file changes are
  // visible here, while this process's updater object stays as it was. The empty pattern accepts
  // whatever is logged.
  EXPECT_EXIT(f.up->Reexec(nullptr), testing::ExitedWithCode(1), "");
  EXPECT_EQ(readFile(f.exe), "old build");
  EXPECT_FALSE(fs::exists(f.exe + ".old"));
}
