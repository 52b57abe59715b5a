// The self-updater: manifest, download with digest and signature checks, apply and re-exec.
#include "runtime/updater.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <system_error>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "runtime/encoding.h"
#include "runtime/files.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/release.h"

namespace runtime {
namespace {

namespace fs = std::filesystem;

constexpr size_t kManifestCap = 64 * 1024;
constexpr auto kManifestTimeout = std::chrono::seconds(15);
constexpr auto kDownloadTimeout = std::chrono::seconds(300);
constexpr std::string_view kTamperMessage = "binary signature verification failed: binary may have been tampered with";

std::string errnoText(int err) { return std::strerror(err); }

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

// A streaming SHA-256.
class StreamedSha256 {
 public:
  StreamedSha256() : ctx_(EVP_MD_CTX_new()) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) throw std::runtime_error("sha256: init failed");
  }
  ~StreamedSha256() { EVP_MD_CTX_free(ctx_); }
  StreamedSha256(const StreamedSha256&) = delete;
  StreamedSha256& operator=(const StreamedSha256&) = delete;
  void update(const char* p, size_t n) { EVP_DigestUpdate(ctx_, p, n); }
  // Finishes the digest, so it is called once, after the last update.
  std::string hex() {
    unsigned char d[32];
    unsigned int len = sizeof d;
    EVP_DigestFinal_ex(ctx_, d, &len);
    return Hex(std::string_view(reinterpret_cast<char*>(d), len));
  }

 private:
  EVP_MD_CTX* ctx_;
};

// A file descriptor closed on scope exit.
struct UpdaterFd {
  int fd = -1;
  explicit UpdaterFd(int f) : fd(f) {}
  ~UpdaterFd() {
    if (fd >= 0) ::close(fd);
  }
  UpdaterFd(const UpdaterFd&) = delete;
  UpdaterFd& operator=(const UpdaterFd&) = delete;
  // Hands the descriptor to the caller, who must close it. Used where the result of close matters,
  // since the destructor ignores it.
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

// Goes on after a short write or an interrupting signal. On false, errno holds the cause and part
// of the data may already be written.
bool writeAll(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads the file through the digest and, when to is open, copies it there. Throws with the cause.
std::string hashFile(const std::string& path, int to = -1) {
  UpdaterFd in(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.fd < 0) throw std::runtime_error("open " + path + ": " + errnoText(errno));
  StreamedSha256 sha;
  std::string buf(1 << 16, '\0');
  for (;;) {
    ssize_t r = ::read(in.fd, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("read " + path + ": " + errnoText(errno));
    }
    if (r == 0) break;
    // The same buffer is hashed and written, so the digest describes exactly the bytes copied,
    // even if the file changes meanwhile.
    sha.update(buf.data(), static_cast<size_t>(r));
    if (to >= 0 && !writeAll(to, buf.data(), static_cast<size_t>(r)))
      throw std::runtime_error("write: " + errnoText(errno));
  }
  return sha.hex();
}

// A GET whose body goes to sink (which returns false to stop reading). The answer's status, or
// the transport's failure text.
struct GetResult {
  long status = 0;
  std::string error;
  bool stoppedBySink = false;
};

// Shared by both curl callbacks through their user pointer. It lives on httpGet's stack and points
// at the caller's sink, which is enough because curl_easy_perform returns only when the transfer
// is over.
struct GetCtx {
  CURL* curl;
  const std::function<bool(const char*, size_t)>* sink;
  bool stoppedBySink = false;
  const StopSignal* stop;
};

// curl takes a return other than size * n as a write error and ends the transfer. The body of any
// status but 200 is swallowed, so the caller sees the status rather than a write error.
size_t onBody(char* p, size_t size, size_t n, void* ud) {
  auto* c = static_cast<GetCtx*>(ud);
  long status = 0;
  curl_easy_getinfo(c->curl, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) return size * n;  // an error page: read and dropped
  if (!(*c->sink)(p, size * n)) {
    c->stoppedBySink = true;
    return 0;
  }
  return size * n;
}

// A non-zero return makes curl abort, which is how a stopping process cuts a long download short.
// A null stop never cancels.
int onProgress(void* ud, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* c = static_cast<GetCtx*>(ud);
  return c->stop && c->stop->Stopped() ? 1 : 0;
}

// An HTTP status such as 404 is not an error here: error stays empty, and the caller has to check
// status as well.
GetResult httpGet(const std::string& url, const std::string& userAgent, std::chrono::seconds timeout,
                  const StopSignal* stop, const std::function<bool(const char*, size_t)>& sink) {
  GetResult out;
  std::unique_ptr<CURL, void (*)(CURL*)> c(curl_easy_init(), curl_easy_cleanup);
  if (!c) {
    out.error = "curl init failed";
    return out;
  }
  GetCtx ctx{c.get(), &sink, false, stop};
  curl_easy_setopt(c.get(), CURLOPT_URL, url.c_str());
  curl_easy_setopt(c.get(), CURLOPT_USERAGENT, userAgent.c_str());
  curl_easy_setopt(c.get(), CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c.get(), CURLOPT_MAXREDIRS, 10L);
  // Without these two limits a redirect could lead to another scheme that curl supports, such as
  // FTP.
  curl_easy_setopt(c.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(timeout).count()));
  curl_easy_setopt(c.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c.get(), CURLOPT_WRITEFUNCTION, onBody);
  curl_easy_setopt(c.get(), CURLOPT_WRITEDATA, &ctx);
  curl_easy_setopt(c.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c.get(), CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(c.get(), CURLOPT_XFERINFODATA, &ctx);
  CURLcode rc = curl_easy_perform(c.get());
  curl_easy_getinfo(c.get(), CURLINFO_RESPONSE_CODE, &out.status);
  out.stoppedBySink = ctx.stoppedBySink;
  // A write error that the sink asked for is left out of error; stoppedBySink reports it.
  if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && ctx.stoppedBySink)) {
    out.error = rc == CURLE_ABORTED_BY_CALLBACK ? std::string("cancelled: the process is stopping")
                                                : std::string(curl_easy_strerror(rc));
  }
  return out;
}

// A version text that can name a file: letters, digits, ".", "-", "+" and "_", not starting with
// a point, at most 64 characters.
bool fileSafeVersion(std::string_view v) {
  // With no slash allowed and no leading point, the text cannot step out of the folder it is put
  // in: "1.4.0-rc.1" passes, "../x" and "" do not.
  if (v.empty() || v.size() > 64 || v.front() == '.') return false;
  for (char c : v) {
    bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' ||
              c == '+' || c == '_';
    if (!ok) return false;
  }
  return true;
}

// Whether a new file can be created in the folder (a real attempt: permissions alone do not tell
// a read-only file system, and root passes every permission check).
bool folderWritable(const std::string& dir) {
  std::string probe = dir + "/.tallowbrook-update-probe-" + std::to_string(::getpid());
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      ::unlink(probe.c_str());
      return true;
    }
    // EEXIST means that a file of this name was left behind, say by an earlier process with the
    // same id; it is removed and the second round tries again. Other errors, such as a read-only
    // file system, end the test at once.
    if (errno != EEXIST) return false;
    ::unlink(probe.c_str());
  }
  return false;
}

// Picks the form by the largest unit that divides d: 3600 s gives "1h0m0s", 90 min "1h30m0s", 3605
// s "1h0m5s", 30 s "30s" and 1500 ms "1500ms".
std::string durationText(std::chrono::nanoseconds d) {
  using namespace std::chrono;
  if (d % hours(1) == nanoseconds(0)) return std::to_string(duration_cast<hours>(d).count()) + "h0m0s";
  if (d % minutes(1) == nanoseconds(0)) {
    auto m = duration_cast<minutes>(d).count();
    return (m >= 60 ? std::to_string(m / 60) + "h" : std::string()) + std::to_string(m % 60) + "m0s";
  }
  if (d % seconds(1) == nanoseconds(0)) {
    auto s = duration_cast<seconds>(d).count();
    std::string out;
    if (s >= 3600) out += std::to_string(s / 3600) + "h";
    if (s >= 60) out += std::to_string(s / 60 % 60) + "m";
    return out + std::to_string(s % 60) + "s";
  }
  return fmt::format("{}ms", duration_cast<milliseconds>(d).count());
}

}  // namespace

// Does not fail on odd text: what cannot be read counts as 0. "v1.4" gives 1.4.0, "1.2.3-rc1"
// gives 1.2.3 and "dev" gives 0.0.0.
Version parseVer(std::string_view text) {
  if (!text.empty() && text.front() == 'v') text.remove_prefix(1);
  std::uint64_t parts[3] = {0, 0, 0};
  for (int i = 0; i < 3; ++i) {
    size_t n = 0;
    std::uint64_t v = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') {
      // Digits that might overflow are passed over, so a very long number keeps its leading digits
      // and never wraps.
      if (v <= (std::numeric_limits<std::uint64_t>::max() - 9) / 10)
        v = v * 10 + static_cast<std::uint64_t>(text[n] - '0');
      ++n;
    }
    if (n == 0) break;
    parts[i] = v;
    text.remove_prefix(n);
    if (i < 2) {
      if (text.empty() || text.front() != '.') break;
      text.remove_prefix(1);
    }
  }
  return {parts[0], parts[1], parts[2]};
}

// Compares the parts as numbers, so 1.10.0 is newer than 1.9.9. Equal versions are not newer, nor
// is 1.2.3 newer than 1.2.3-rc1, since the suffix is dropped.
bool isNewer(std::string_view candidate, std::string_view current) {
  Version a = parseVer(candidate), b = parseVer(current);
  if (a.major != b.major) return a.major > b.major;
  if (a.minor != b.minor) return a.minor > b.minor;
  return a.patch > b.patch;
}

// Reads pairs of number and unit and adds them up: "1h30m" is 3600 s + 1800 s. Gives nullopt for
// empty text, a missing or unknown unit, or a sum beyond 64-bit nanoseconds.
std::optional<std::chrono::nanoseconds> parseDuration(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    neg = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return std::nullopt;
  long double total = 0;
  while (!s.empty()) {
    size_t i = 0;
    long double value = 0;
    bool digits = false;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') value = value * 10 + (s[i++] - '0'), digits = true;
    if (i < s.size() && s[i] == '.') {
      ++i;
      long double scale = 0.1L;
      while (i < s.size() && s[i] >= '0' && s[i] <= '9') value += (s[i++] - '0') * scale, scale /= 10, digits = true;
    }
    if (!digits) return std::nullopt;
    s.remove_prefix(i);
    size_t u = 0;
    while (u < s.size() && !(s[u] >= '0' && s[u] <= '9') && s[u] != '.') ++u;
    // The unit runs to the next digit or point, so "5ms" is 5 of "ms", and "1m30s" splits after
    // "m".
    std::string_view unit = s.substr(0, u);
    s.remove_prefix(u);
    long double ns;
    if (unit == "ns") ns = 1;
    else if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") ns = 1e3L;
    else if (unit == "ms") ns = 1e6L;
    else if (unit == "s") ns = 1e9L;
    else if (unit == "m") ns = 60e9L;
    else if (unit == "h") ns = 3600e9L;
    else return std::nullopt;
    total += value * ns;
    if (total > static_cast<long double>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
  }
  auto n = static_cast<std::int64_t>(std::llround(total));
  return std::chrono::nanoseconds(neg ? -n : n);
}

Manifest fetchManifest(const std::string& url, const std::string& userAgent, const StopSignal* stop) {
  std::string body;
  GetResult r = httpGet(url, userAgent, kManifestTimeout, stop, [&body](const char* p, size_t n) {
    // Takes no more than the room left, so body never passes kManifestCap. At the cap the sink
    // stops the transfer, and the cut text goes to the parser, which refuses it unless it happens
    // to be complete JSON.
    body.append(p, std::min(n, kManifestCap - body.size()));
    return body.size() < kManifestCap;
  });
  if (!r.error.empty()) throw std::runtime_error(r.error);
  if (r.status != 200) throw std::runtime_error(fmt::format("manifest HTTP {}", r.status));
  Manifest m;
  try {
    nlohmann::json j = nlohmann::json::parse(body);
    if (!j.is_object()) throw std::runtime_error("the manifest is not a JSON object");
    // A missing key and a null both give ""; a value of another type throws and is reported under
    // "decode manifest".
    auto text = [&](const nlohmann::json& o, const char* key) {
      auto it = o.find(key);
      return it == o.end() || it->is_null() ? std::string() : it->get<std::string>();
    };
    auto entry = [&](const char* key) {
      ReleaseEntry e;
      auto it = j.find(key);
      if (it == j.end() || it->is_null()) return e;
      if (!it->is_object()) throw std::runtime_error(std::string(key) + " is not an object");
      e.url = text(*it, "url");
      e.sha256 = text(*it, "sha256");
      e.sig = text(*it, "sig");
      if (auto s = it->find("size"); s != it->end() && !s->is_null()) e.size = s->get<std::int64_t>();
      return e;
    };
    m.version = text(j, "version");
    m.published = text(j, "published");
    m.windows = entry("windows");
    m.linux = entry("linux");
    m.darwin = entry("darwin");
    m.minVersion = text(j, "min_version");
    m.releaseNotes = text(j, "release_notes");
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("decode manifest: ") + e.what());
  }
  return m;
}

void CleanupOldBinary(const std::string& executablePath) {
  std::error_code ec;
  std::string exe = executablePath.empty() ? fs::read_symlink("/proc/self/exe", ec).string() : executablePath;
  if (ec || exe.empty()) return;
  fs::remove(exe + ".old", ec);
}

void cleanupUpdateDir(const std::string& dataDir) {
  std::error_code ec;
  for (fs::directory_iterator it(fs::path(dataDir) / "update", ec), end; !ec && it != end; it.increment(ec)) {
    // A separate code, because ec steers the loop and a failed delete would otherwise end it
    // early.
    std::error_code rm;
    fs::remove_all(it->path(), rm);
  }
}

SelfUpdater::SelfUpdater(UpdaterOptions opts) : opts_(std::move(opts)) {
  if (opts_.Platform.empty()) opts_.Platform = std::string(HostPlatform());
}

SelfUpdater::~SelfUpdater() {
  // ownStop_ wakes the waiting auto-apply thread; the join is needed because that thread uses this
  // object's members. An Apply already running is waited for.
  ownStop_.Stop();
  if (autoApplyThread_.joinable()) autoApplyThread_.join();
}

TimePoint SelfUpdater::now() const { return opts_.Now ? opts_.Now->Now() : SystemClock().Now(); }

std::string SelfUpdater::UpdateDir() const { return joinPath(opts_.DataDir, "update"); }

std::string SelfUpdater::BinaryPathFor(const std::string& version) const {
  return joinPath(UpdateDir(), "tallowbrook-" + version);
}

std::string SelfUpdater::executablePath() const {
  if (!opts_.ExecutablePath.empty()) return opts_.ExecutablePath;
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  if (ec) throw std::runtime_error("get executable path: " + ec.message());
  return p.string();
}

UpdateState SelfUpdater::State() const {
  std::lock_guard<std::mutex> lock(mu_);
  return state_;
}

// Replaces the state as a whole, so a field that st leaves unset does not keep its earlier value.
// verified_ is not touched.
void SelfUpdater::publish(UpdateState st) {
  std::lock_guard<std::mutex> lock(mu_);
  state_ = std::move(st);
}

void SelfUpdater::Run(const StopSignal& stop) {
  // Kept so that Check's transfers and the auto-apply thread can see the process stopping. stop
  // must outlive both.
  stop_ = &stop;
  do {
    try {
      Check();
    } catch (const std::exception& e) {
      logging::Error("updater: check failed", {{"err", e.what()}});
    }
  } while (!stop.WaitFor(opts_.CheckInterval));
}

// Gives the file's digest when it may be reused, and nullopt when it must be fetched again; an
// unreadable file counts as the latter.
std::optional<std::string> SelfUpdater::verifyExisting(const ReleaseEntry& e, const std::string& version,
                                                       const std::string& dest) {
  std::string digest;
  try {
    digest = hashFile(dest);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The manifest's digest is compared only if there is one; the signature is required either way.
  // It covers platform, version and digest, so a file signed for another version fails.
  if (!e.sha256.empty() && lower(e.sha256) != digest) return std::nullopt;
  auto sig = base64Decode(e.sig);
  if (e.sig.empty() || !sig || !Ed25519Verify(opts_.VerifyKey, ReleaseMessage(opts_.Platform, version, digest), *sig))
    return std::nullopt;
  return digest;
}

std::string SelfUpdater::download(const std::string& url, const std::string& sha256, const std::string& sig,
                                  const std::string& version, const std::string& dest) {
  // The download grows under another name in the same folder and is renamed once it has passed the
  // checks, so this method never leaves a partial file at dest.
  const std::string tmp = dest + ".tmp";
  // The fchmod below is needed because the umask trims the mode given to open, and a leftover file
  // keeps its old one.
  UpdaterFd out(::open(tmp.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0755));
  if (out.fd < 0) throw std::runtime_error("create temp: open " + tmp + ": " + errnoText(errno));
  ::fchmod(out.fd, 0755);
  // Closes and deletes the temporary file and returns the exception for the caller to throw. The
  // message is built before fail runs, so the clean-up cannot change the errno in it.
  auto fail = [&](const std::string& msg) -> std::runtime_error {
    if (out.fd >= 0) ::close(out.release());
    ::unlink(tmp.c_str());
    return std::runtime_error(msg);
  };
  StreamedSha256 hash;
  // errno is saved inside the sink, because curl's own calls may change it before httpGet returns.
  int writeErr = 0;
  GetResult r = httpGet(url, "TallowBrook-Self-Hosted/" + opts_.CurrentVersion, kDownloadTimeout, stop_.load(),
                        [&](const char* p, size_t n) {
                          hash.update(p, n);
                          if (!writeAll(out.fd, p, n)) {
                            writeErr = errno;
                            return false;
                          }
                          return true;
                        });
  // Comes first, since httpGet reports no error when the sink stops it.
  if (writeErr != 0) throw fail("write: " + errnoText(writeErr));
  if (!r.error.empty()) throw fail(r.error);
  if (r.status != 200) throw fail(fmt::format("HTTP {}", r.status));
  // Closed by hand before the rename because close can still report a failed write; release()
  // keeps fail and the destructor from closing it twice.
  if (::close(out.release()) != 0) throw fail("write: " + errnoText(errno));
  std::string digest = hash.hex();
  if (!sha256.empty() && lower(sha256) != digest)
    throw fail(fmt::format("sha256 mismatch: got {} want {}", digest, sha256));
  std::optional<std::string> raw = base64Decode(sig);
  if (!raw) throw fail("invalid signature encoding: not standard base64");
  // The signed text is built from the digest computed here, not from the manifest's, so the
  // signature speaks for the bytes received.
  if (sig.empty() || !Ed25519Verify(opts_.VerifyKey, ReleaseMessage(opts_.Platform, version, digest), *raw))
    throw fail(std::string(kTamperMessage));
  logging::Debug("updater: binary signature verified");
  if (::rename(tmp.c_str(), dest.c_str()) != 0) throw fail("rename: " + errnoText(errno));
  return digest;
}

// Runs one check from manifest to verified file. Failures of the fetch and the download go into
// st.Error and the log instead of being thrown, and a file is recorded for Apply only at the end.
void SelfUpdater::Check() {
  UpdateState st;
  st.LastChecked = now();
  Manifest m;
  try {
    m = fetchManifest(opts_.ManifestURL, "TallowBrook-Self-Hosted/" + opts_.CurrentVersion, stop_.load());
  } catch (const std::exception& e) {
    logging::Warn("updater: manifest fetch failed", {{"err", e.what()}});
    st.Error = e.what();
    publish(std::move(st));
    return;
  }
  st.LatestVersion = m.version;
  if (!isNewer(m.version, opts_.CurrentVersion)) {
    logging::Debug("updater: up to date", {{"current", opts_.CurrentVersion}, {"latest", m.version}});
    publish(std::move(st));
    return;
  }
  // The version names a file in the update folder.
  if (!fileSafeVersion(m.version)) {
    logging::Warn("updater: manifest version refused", {{"latest", m.version}});
    st.Error = "invalid version in manifest";
    publish(std::move(st));
    return;
  }
  logging::Info("updater: new version available", {{"latest", m.version}, {"current", opts_.CurrentVersion}});

  // An executable the user cannot replace (installed by a package) is the package manager's.
  std::string exe;
  try {
    exe = executablePath();
  } catch (const std::exception& e) {
    st.Error = e.what();
    publish(std::move(st));
    return;
  }
  // Apply creates a file beside the executable and renames within that folder, so the right that
  // counts is the folder's, not the file's.
  if (!folderWritable(fs::path(exe).parent_path().string())) {
    logging::Info("updater: executable folder not writable", {{"path", exe}});
    st.Error = "updates are left to the package manager";
    publish(std::move(st));
    return;
  }

  const ReleaseEntry& entry = m.linux;
  const std::string dest = BinaryPathFor(m.version);
  std::optional<std::string> digest;
  if (fileExists(dest)) {
    // A file left by an earlier check is used again if it still verifies, which saves later checks
    // the download.
    digest = verifyExisting(entry, m.version, dest);
    if (!digest) {
      logging::Warn("updater: file in the update folder failed verification, downloading anew", {{"path", dest}});
      std::error_code ec;
      fs::remove(dest, ec);
    }
  }
  if (!digest) {
    if (entry.url.empty()) {
      logging::Warn("updater: no download URL for this platform", {{"os", "linux"}});
      return;
    }
    try {
      makeDirs(UpdateDir(), 0700);
    } catch (const std::exception& e) {
      logging::Warn("updater: mkdir failed", {{"err", e.what()}});
      return;
    }
    try {
      digest = download(entry.url, entry.sha256, entry.sig, m.version, dest);
    } catch (const std::exception& e) {
      logging::Warn("updater: download failed", {{"err", e.what()}});
      st.Error = std::string("download failed: ") + e.what();
      publish(std::move(st));
      return;
    }
    logging::Info("updater: new binary ready", {{"path", dest}, {"version", m.version}});
  }
  st.UpdateReady = true;
  st.NewBinaryPath = dest;
  st.ReleaseNotes = m.releaseNotes;
  {
    // Path and digest change together with the state under one lock, so no thread can see the
    // update as ready before verified_ holds it.
    std::lock_guard<std::mutex> lock(mu_);
    verified_ = {dest, *digest};
    state_ = st;
  }
  scheduleAutoApply(st);
}

// autoApplyScheduled_ stays true while an apply waits or runs and after one succeeds. Stopping, a
// busy updater or a failure clears it, so a later check can try again.
void SelfUpdater::scheduleAutoApply(const UpdateState& st) {
  if (!opts_.AutoApply || !st.UpdateReady || st.NewBinaryPath.empty()) return;
  if (autoApplyScheduled_.exchange(true)) return;            // one pending apply is enough
  // Assigning to a std::thread that is still joinable would end the process, so the old one is
  // joined before the new one starts.
  if (autoApplyThread_.joinable()) autoApplyThread_.join();  // an earlier attempt, finished
  auto delay = opts_.AutoApplyDelay > std::chrono::nanoseconds(0) ? opts_.AutoApplyDelay
                                                                  : std::chrono::nanoseconds(std::chrono::seconds(30));
  logging::Info("updater: update ready, will auto-apply",
                {{"version", st.LatestVersion}, {"delay", durationText(delay)}});
  autoApplyThread_ = std::thread([this, delay, path = st.NewBinaryPath, version = st.LatestVersion] {
    auto deadline = std::chrono::steady_clock::now() + delay;
    while (std::chrono::steady_clock::now() < deadline) {
      // Only one signal can be waited on. ownStop_ ends the wait at once, while the process's
      // signal is looked at after each slice, so it is noticed within about 100 ms.
      auto slice = std::min<std::chrono::nanoseconds>(deadline - std::chrono::steady_clock::now(),
                                                      std::chrono::milliseconds(100));
      const StopSignal* process = stop_.load();
      if (ownStop_.WaitFor(slice) || (process && process->Stopped())) {
        autoApplyScheduled_ = false;
        return;
      }
    }
    logging::Info("updater: auto-applying update", {{"version", version}});
    try {
      // If a later check has verified another version meanwhile, Apply refuses this path and the
      // flag is cleared for a new attempt.
      Apply(path);
    } catch (const ApplyBusy&) {
      logging::Info("updater: auto-apply skipped, another apply holds the updater");
      autoApplyScheduled_ = false;
      return;
    } catch (const std::exception& e) {
      logging::Error("updater: auto-apply failed", {{"err", e.what()}});
      autoApplyScheduled_ = false;
      return;
    }
    logging::Info("updater: restart pending - signalling shutdown");
    if (opts_.OnRestartNeeded) opts_.OnRestartNeeded();
  });
}

void SelfUpdater::Apply(const std::string& newBinaryPath) {
  // A second caller gets ApplyBusy at once instead of waiting. After a success later calls are
  // refused too: they would move the new executable onto the ".old" copy that Reexec may need.
  std::unique_lock<std::mutex> one(applyMu_, std::try_to_lock);
  if (!one.owns_lock() || restartPending_) throw ApplyBusy();
  Verified v;
  {
    std::lock_guard<std::mutex> lock(mu_);
    v = verified_;
  }
  if (v.path.empty() || v.path != newBinaryPath) throw std::runtime_error("no verified update at " + newBinaryPath);
  const std::string exe = executablePath();
  const std::string staged = exe + ".new", old = exe + ".old";

  // The new executable is copied beside the running one (the update folder may lie on another
  // file system) and hashed on the way: what is put in place is what was verified.
  {
    UpdaterFd out(::open(staged.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0755));
    if (out.fd < 0) throw std::runtime_error("stage new binary: open " + staged + ": " + errnoText(errno));
    ::fchmod(out.fd, 0755);
    std::string digest;
    try {
      digest = hashFile(newBinaryPath, out.fd);
      // Puts the data on disk before the renames, so a crash right after the swap does not find an
      // executable whose contents were never written.
      if (::fsync(out.fd) != 0) throw std::runtime_error("sync: " + errnoText(errno));
    } catch (const std::exception& e) {
      ::unlink(staged.c_str());
      throw std::runtime_error(std::string("stage new binary: ") + e.what());
    }
    // The copy's digest must equal the one recorded by Check; a file altered in between is dropped
    // while the running executable is still untouched.
    if (::close(out.release()) != 0 || digest != v.digest) {
      ::unlink(staged.c_str());
      throw std::runtime_error("stage new binary: the file changed since it was verified");
    }
  }
  ::unlink(old.c_str());
  // Linux lets a running executable be renamed; the process goes on with the same file. errno is
  // saved first because the clean-up calls may overwrite it.
  if (::rename(exe.c_str(), old.c_str()) != 0) {
    int err = errno;
    ::unlink(staged.c_str());
    throw std::runtime_error("rename running exe: " + errnoText(err));
  }
  // For a moment no file stands at exe. If this rename fails, the old one is moved back.
  if (::rename(staged.c_str(), exe.c_str()) != 0) {
    int err = errno;
    ::rename(old.c_str(), exe.c_str());
    ::unlink(staged.c_str());
    throw std::runtime_error("rename new binary: " + errnoText(err));
  }
  // Reexec reads both paths, so it can only be called after a successful Apply.
  runningExe_ = exe;
  oldExe_ = old;
  restartPending_ = true;
  logging::Info("updater: new binary in place, restart pending", {{"path", exe}});
}

// Does not return: either execv replaces the process, or the old executable is moved back and the
// process exits with 1.
void SelfUpdater::Reexec(char** argv) {
  std::string exe = runningExe_;
  char* fallback[] = {exe.data(), nullptr};
  char** args = argv && argv[0] ? argv : fallback;
  std::fflush(nullptr);
  ::setenv("TALLOWBROOK_REEXEC", "1", 1);
  ::execv(exe.c_str(), args);
  int err = errno;
  // The new executable cannot start: the previous one goes back in place for the next start.
  ::rename(oldExe_.c_str(), exe.c_str());
  logging::Error("updater: restart into the new version failed, previous executable restored",
                 {{"path", exe}, {"err", errnoText(err)}});
  std::fflush(nullptr);
  // _Exit runs no destructors or exit handlers and need not flush stdio, hence the flush above.
  std::_Exit(1);
}

}  // namespace runtime
