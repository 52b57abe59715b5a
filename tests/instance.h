// A running server for black-box tests: the built executable started on a temporary data
// directory and a free port, reached over HTTPS with the instance's own CA, stopped with SIGTERM.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tbtest {

struct HttpResult {
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string error;  // transport failure, if any
  std::string Header(const std::string& name) const;
  std::vector<std::string> Headers(const std::string& name) const;
};

struct Options {
  std::map<std::string, std::string> env;  // extra environment
  std::string dataDir;                     // reuse a folder (otherwise a new temp one)
  bool waitHealthy = true;
  std::string binary;  // another executable than the build's (a copy of it)
  // The data directory starts with a database already migrated to the newest version, for a test
  // about what the server does once running rather than about its first start (migrating a
  // database from nothing is most of a start's work).
  bool migrated = false;
};

class Instance {
 public:
  explicit Instance(Options opts = {});
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  // Starts the process; with waitHealthy, waits until /healthz answers (fails the test otherwise).
  void Start();
  // SIGTERM and wait; returns the exit status (or -1 on timeout, after which it is killed).
  int Stop(int timeoutMs = 15000);
  // Waits for the process to exit by itself; returns its status, or -1 on timeout.
  int WaitExit(int timeoutMs);
  bool Running();
  // Changes one setting for the next Start.
  void SetEnv(const std::string& name, const std::string& value) { opts_.env[name] = value; }

  // A request to https://tallowbrook:PORT with the instance's CA; from names the loopback address
  // it leaves from (127.x.y.z), so one machine can act as several clients; timeoutSec bounds the
  // whole exchange (a large backup on a busy two-core machine needs more than the default).
  HttpResult Request(const std::string& method, const std::string& path,
                     const std::vector<std::pair<std::string, std::string>>& headers = {}, const std::string& body = "",
                     const std::string& from = "", long timeoutSec = 20);
  HttpResult Get(const std::string& path) { return Request("GET", path); }

  std::string Output() const;  // what the process wrote to stdout/stderr so far
  const std::string& DataDir() const { return dataDir_; }
  int Port() const { return port_; }
  int Pid() const { return pid_; }
  std::string BaseURL() const { return "https://tallowbrook:" + std::to_string(port_); }
  std::string CAFile() const { return dataDir_ + "/certs/ca.crt"; }

 private:
  Options opts_;
  std::string dataDir_;
  std::string outFile_;
  int port_ = 0;
  int pid_ = -1;
  bool ownDir_ = false;
  bool ownPort_ = false;  // SH_PORT picked here, not given

  bool startOnce(bool mayRetry);
};

// The anti-spam fields a browser sends with a form of page (the cloud's sign-in): "_tok=...&_pow=..."
// with the proof of work solved; "" when the page has no token.
std::string AntispamForm(const std::string& page);

// The built executable.
std::string BinaryPath();
// A port free on 127.0.1.120 right now. Another process may take it before the server listens on
// it: start servers through Instance::Start or StartOnFreePort, which pick again when that happens.
int FreePort();
// Starts in, whose setting portEnv names the port it listens on (port, updated here), and waits
// until healthy() holds or the process exits. When the server could not listen because the port
// was taken in the meantime, picks another port and starts again. Returns whether it is healthy.
bool StartOnFreePort(Instance& in, const std::string& portEnv, int& port, const std::function<bool()>& healthy);
// A new empty temporary folder, removed with what it holds when the test process ends.
std::string TempDir(const std::string& prefix);
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& data);

// For a test that reads answers by hand with curl (keeping its own cookie jar): a header line as
// curl hands it over, split into the lower-cased name and the value (one leading space and the line's
// end taken off); false for a line without a colon (the status line, the blank line).
bool SplitHeaderLine(std::string_view line, std::string& name, std::string& value);
// A CURLOPT_HEADERFUNCTION filling an answer A: its headers map holds each header's last value under
// the lower-cased name, its setCookies every Set-Cookie value.
template <class A>
size_t CollectHeaderLine(char* p, size_t s, size_t n, void* u) {
  auto* a = static_cast<A*>(u);
  std::string name, value;
  if (SplitHeaderLine(std::string_view(p, s * n), name, value)) {
    if (name == "set-cookie") a->setCookies.push_back(value);
    a->headers[name] = value;
  }
  return s * n;
}
// v percent-encoded for a URL or a form (as curl encodes it); URLUnescape undoes that.
std::string URLEscape(const std::string& v);
std::string URLUnescape(const std::string& v);

}  // namespace tbtest
