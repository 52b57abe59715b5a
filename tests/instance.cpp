// The black-box test instance.
#include "instance.h"

#include "store/testing/testdb.h"

#include <openssl/sha.h>

#include <arpa/inet.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace tbtest {

std::string HttpResult::Header(const std::string& name) const {
  for (auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
  return {};
}
std::vector<std::string> HttpResult::Headers(const std::string& name) const {
  std::vector<std::string> out;
  for (auto& [k, v] : headers)
    if (strcasecmp(k.c_str(), name.c_str()) == 0) out.push_back(v);
  return out;
}

std::string BinaryPath() {
  const char* b = std::getenv("TB_BUILD_DIR");
  return std::string(b ? b : "build") + "/src/cmd/self_hosted/tallowbrook";
}

int FreePort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, "127.0.1.120", &a.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  close(fd);
  return ntohs(a.sin_port);
}

namespace {

// The folders TempDir made, removed when the process ends (after any static instance using one
// has stopped, since such an instance finished its TempDir call before it was constructed).
struct MadeFolders {
  std::mutex mu;
  std::vector<std::string> paths;
  ~MadeFolders() {
    std::error_code ec;
    for (const auto& p : paths) std::filesystem::remove_all(p, ec);
  }
};

MadeFolders& madeFolders() {
  static MadeFolders made;
  return made;
}

}  // namespace

std::string TempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  if (!mkdtemp(buf.data())) throw std::runtime_error("mkdtemp failed");
  auto& made = madeFolders();
  std::lock_guard<std::mutex> lock(made.mu);
  made.paths.emplace_back(buf.data());
  return buf.data();
}

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void WriteFile(const std::string& path, const std::string& data) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f << data;
}

Instance::Instance(Options opts) : opts_(std::move(opts)) {
  if (opts_.dataDir.empty()) {
    std::string base = TempDir("tb-instance");
    dataDir_ = base + "/data";
    ownDir_ = true;
  } else {
    dataDir_ = opts_.dataDir;
  }
  outFile_ = dataDir_ + ".out";
  if (opts_.migrated && !std::filesystem::exists(dataDir_ + "/tallowbrook.db")) {
    std::filesystem::create_directories(dataDir_);
    std::filesystem::permissions(dataDir_, std::filesystem::perms::owner_all);
    storetest::CopyMigratedDatabase(dataDir_ + "/tallowbrook.db");
  }
  ownPort_ = !opts_.env.count("SH_PORT");
  port_ = ownPort_ ? FreePort() : std::atoi(opts_.env["SH_PORT"].c_str());
}

Instance::~Instance() {
  if (pid_ > 0) Stop(5000);
  // A call into the Store from inside one of its scope functions is a fault of the code, whatever
  // the page answered (a caller may have logged it and carried on): every black-box test fails on it.
  if (!outFile_.empty()) {
    const std::string out = Output();
    EXPECT_EQ(out.find("called again from inside a scope function"), std::string::npos)
        << "the server called the Store from inside a scope function:\n"
        << out.substr(0, 4000);
  }
  if (ownDir_) std::filesystem::remove_all(std::filesystem::path(dataDir_).parent_path());
}

namespace {
// The server's word when another process took its port between the pick and the listen.
bool lostPortRace(const std::string& output, size_t from) {
  return output.find("Address already in use", from) != std::string::npos;
}
}  // namespace

void Instance::Start() {
  for (int attempt = 0;; ++attempt) {
    const size_t before = Output().size();
    if (startOnce(attempt < 4)) return;
    // Only a port this instance picked itself may be picked again.
    if (!ownPort_ || attempt >= 4 || pid_ > 0 || !lostPortRace(Output(), before)) {
      FAIL() << "server did not become healthy:\n" << Output();
    }
    port_ = FreePort();
  }
}

// One start; returns whether the server became healthy (true at once without waitHealthy).
// With mayRetry, a server that exited during start is left for the caller to judge.
bool Instance::startOnce(bool mayRetry) {
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    size_t eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  env["TALLOWBROOK_DATA_DIR"] = dataDir_;
  env["SH_PORT"] = std::to_string(port_);
  env["TALLOWBROOK_REEXEC"] = "1";
  // Update checks go to a closed loopback port, never to the real cloud.
  env["UPDATE_MANIFEST_URL"] = "http://127.0.0.1:9/latest.json";
  // A cloud node stopped by a test stops accepting at once (a test of the drain sets its own).
  env["DRAIN_SECONDS"] = "0";
  for (auto& [k, v] : opts_.env) env[k] = v;
  std::vector<std::string> kvs;
  for (auto& [k, v] : env) kvs.push_back(k + "=" + v);
  std::vector<char*> envp;
  for (auto& s : kvs) envp.push_back(s.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, outFile_.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&fa, 1, 2);
  std::string bin = opts_.binary.empty() ? BinaryPath() : opts_.binary;
  char* argv[] = {bin.data(), nullptr};
  int rc = posix_spawn(&pid_, bin.c_str(), &fa, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << bin;
    return true;
  }
  if (!opts_.waitHealthy) return true;
  // A server migrating a new database on a busy two-core machine can take well over 15 s.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!Running()) {
      if (!mayRetry) ADD_FAILURE() << "server exited during start:\n" << Output();
      return !mayRetry;
    }
    if (std::filesystem::exists(CAFile())) {
      auto r = Get("/healthz");
      if (r.status > 0) return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

bool StartOnFreePort(Instance& in, const std::string& portEnv, int& port, const std::function<bool()>& healthy) {
  for (int attempt = 0;; ++attempt) {
    const size_t before = in.Output().size();
    in.SetEnv(portEnv, std::to_string(port));
    in.Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
      // Until this process says it listens, an answer on the port may come from another test's server
      // that holds the port this one is about to fail to bind.
      if (in.Output().find("msg=listening", before) != std::string::npos && healthy()) return true;
      if (!in.Running()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (in.Running() || attempt >= 4 || !lostPortRace(in.Output(), before)) return false;
    port = FreePort();
  }
}

bool Instance::Running() {
  if (pid_ <= 0) return false;
  int status;
  pid_t r = waitpid(pid_, &status, WNOHANG);
  if (r == pid_) {
    pid_ = -1;
    return false;
  }
  return true;
}

int Instance::WaitExit(int timeoutMs) {
  if (pid_ <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    int status;
    pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      pid_ = -1;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      const int sig = WTERMSIG(status);
      // Killed by a fault (not by a test's own SIGKILL): the server's report (the signal and the
      // stack) is at the end of its output, which the test's log shows.
      if (sig == SIGSEGV || sig == SIGBUS || sig == SIGABRT || sig == SIGILL || sig == SIGFPE) {
        const std::string out = Output();
        ADD_FAILURE() << "the server died of signal " << sig << "; the end of its output:\n"
                      << out.substr(out.size() > 6000 ? out.size() - 6000 : 0);
      }
      return 128 + sig;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return -1;
}

int Instance::Stop(int timeoutMs) {
  if (pid_ <= 0) return -1;
  kill(pid_, SIGTERM);
  int rc = WaitExit(timeoutMs);
  if (rc == -1 && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  return rc;
}

std::string Instance::Output() const { return ReadFile(outFile_); }

bool SplitHeaderLine(std::string_view line, std::string& name, std::string& value) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  name = std::string(line.substr(0, colon));
  for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  value = std::string(line.substr(colon + 1));
  if (!value.empty() && value[0] == ' ') value.erase(0, 1);
  return true;
}

std::string URLEscape(const std::string& v) {
  CURL* c = curl_easy_init();
  char* e = curl_easy_escape(c, v.data(), static_cast<int>(v.size()));
  std::string out = e;
  curl_free(e);
  curl_easy_cleanup(c);
  return out;
}

std::string URLUnescape(const std::string& v) {
  CURL* c = curl_easy_init();
  int n = 0;
  char* d = curl_easy_unescape(c, v.data(), static_cast<int>(v.size()), &n);
  std::string out(d, static_cast<size_t>(n));
  curl_free(d);
  curl_easy_cleanup(c);
  return out;
}

namespace {
size_t writeBody(char* p, size_t s, size_t n, void* ud) {
  static_cast<std::string*>(ud)->append(p, s * n);
  return s * n;
}
size_t writeHeader(char* p, size_t s, size_t n, void* ud) {
  auto* r = static_cast<HttpResult*>(ud);
  std::string line(p, s * n);
  if (line.rfind("HTTP/", 0) == 0) {
    r->headers.clear();
    return s * n;
  }
  size_t colon = line.find(':');
  if (colon != std::string::npos) {
    std::string v = line.substr(colon + 1);
    while (!v.empty() && (v.front() == ' ')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n')) v.pop_back();
    r->headers.emplace_back(line.substr(0, colon), v);
  }
  return s * n;
}
}  // namespace

HttpResult Instance::Request(const std::string& method, const std::string& path,
                             const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body,
                             const std::string& from, long timeoutSec) {
  HttpResult r;
  CURL* c = curl_easy_init();
  std::string url = BaseURL() + path;
  std::string resolve = "tallowbrook:" + std::to_string(port_) + ":127.0.1.120";
  curl_slist* res = curl_slist_append(nullptr, resolve.c_str());
  curl_slist* hs = nullptr;
  for (auto& [k, v] : headers) hs = curl_slist_append(hs, (k + ": " + v).c_str());
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_RESOLVE, res);
  curl_easy_setopt(c, CURLOPT_CAINFO, CAFile().c_str());
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, hs);
  curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, method.c_str());
  if (method == "HEAD") curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  if (!body.empty() || method == "POST" || method == "PUT") {
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
  }
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, writeBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &r.body);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, writeHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(c, CURLOPT_TIMEOUT, timeoutSec);
  const std::string source = "host!" + from;
  if (!from.empty()) curl_easy_setopt(c, CURLOPT_INTERFACE, source.c_str());
  CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) r.error = curl_easy_strerror(rc);
  else curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &r.status);
  curl_slist_free_all(hs);
  curl_slist_free_all(res);
  curl_easy_cleanup(c);
  return r;
}

}  // namespace tbtest

namespace tbtest {

std::string AntispamForm(const std::string& page) {
  const std::string marker = "id=\"antispam-tok\" value=\"";
  size_t at = page.find(marker);
  if (at == std::string::npos) return "";
  at += marker.size();
  const std::string tok = page.substr(at, page.find('"', at) - at);
  for (long n = 0;; ++n) {
    const std::string text = tok + ":" + std::to_string(n);
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    if (d[0] == 0 && d[1] == 0) return "_tok=" + tok + "&_pow=" + std::to_string(n);
  }
}

}  // namespace tbtest
