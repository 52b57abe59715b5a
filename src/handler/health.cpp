// Health and key-set endpoints.
#include "handler/health.h"

#include "middleware/geo.h"

#include <netdb.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cloudlink/link.h"
#include "handler/json.h"
#include "runtime/buildinfo.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/replica.h"
#include "store/s3/s3store.h"
#include "store/store.h"

namespace handler {
namespace {

// How long /healthz waits for its checks.
constexpr std::chrono::seconds kHealthTimeout{8};

// A blocking line-oriented SMTP conversation with a deadline.
class SMTPConn {
 public:
  // Takes over the socket: the destructor closes it, so the caller must not.
  explicit SMTPConn(int fd) : fd_(fd) {}
  ~SMTPConn() {
    // The TLS shutdown writes to the socket, so it has to come before the close. SSL_set_fd leaves
    // the descriptor to its owner, so SSL_free does not close it as well.
    if (ssl_) {
      SSL_shutdown(ssl_);
      SSL_free(ssl_);
    }
    if (ctx_) SSL_CTX_free(ctx_);
    if (fd_ >= 0) ::close(fd_);
  }
  // One absolute limit for all replies together, not one per reply. It must be set before the
  // first read: deadline_ starts at the clock's epoch, which counts as expired. Writes and the
  // handshake do not look at it.
  void setDeadline(std::chrono::steady_clock::time_point d) { deadline_ = d; }

  // Reads one reply (with continuation lines); returns its code, or -1 with err set.
  int readReply(std::string& text, std::string& err) {
    text.clear();
    // "250-SIZE" has a dash in fourth place and announces another line; "250 OK" ends the reply
    // and gives 250. A bare "250" is only three characters long and counts as a short reply. A
    // line that does not begin with digits gives 0, which matches no code the caller expects.
    while (true) {
      std::string line;
      if (!readLine(line, err)) return -1;
      text += line + "\n";
      if (line.size() < 4) {
        err = "short reply";
        return -1;
      }
      if (line[3] != '-') return std::atoi(line.substr(0, 3).c_str());
    }
  }
  bool send(const std::string& s, std::string& err) {
    size_t off = 0;
    // A write may take only part of the data, so the loop goes on from off. MSG_NOSIGNAL turns a
    // connection closed by the peer into an error here instead of a SIGPIPE, whose default is to
    // end the process.
    while (off < s.size()) {
      ssize_t n = ssl_ ? SSL_write(ssl_, s.data() + off, static_cast<int>(s.size() - off))
                       : ::send(fd_, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) {
        err = "write failed";
        return false;
      }
      off += n;
    }
    return true;
  }
  bool startTLS(const std::string& host, std::string& err) {
    ctx_ = SSL_CTX_new(TLS_client_method());
    SSL_CTX_set_default_verify_paths(ctx_);
    // With peer verification on, SSL_connect itself fails on a certificate that does not chain to
    // the system's roots or, through SSL_set1_host below, does not match host.
    SSL_CTX_set_verify(ctx_, SSL_VERIFY_PEER, nullptr);
    ssl_ = SSL_new(ctx_);
    SSL_set_tlsext_host_name(ssl_, host.c_str());
    SSL_set1_host(ssl_, host.c_str());
    SSL_set_fd(ssl_, fd_);
    // The socket is blocking with receive/send timeouts set; one handshake attempt.
    if (SSL_connect(ssl_) != 1) {
      unsigned long e = ERR_get_error();
      char buf[256];
      ERR_error_string_n(e, buf, sizeof buf);
      // A certificate problem is reported by its own text, which says more than the general
      // handshake error from the queue.
      long v = SSL_get_verify_result(ssl_);
      err = v != X509_V_OK ? std::string("tls: ") + X509_verify_cert_error_string(v) : std::string("tls: ") + buf;
      SSL_free(ssl_);
      // Reset so that the destructor neither shuts down nor frees the object again; ctx_ is left
      // for it to free.
      ssl_ = nullptr;
      return false;
    }
    // Bytes that arrived in plain text before the handshake must not be read as replies from the
    // encrypted session.
    buf_.clear();
    return true;
  }

 private:
  bool readLine(std::string& line, std::string& err) {
    while (true) {
      // One read may bring several lines. What follows the newline stays in buf_ for the next
      // call, so the socket is read only when no whole line is waiting.
      size_t nl = buf_.find('\n');
      if (nl != std::string::npos) {
        line = buf_.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        buf_.erase(0, nl + 1);
        return true;
      }
      // Worked out anew on each turn, so a server that sends its reply byte by byte cannot stretch
      // the deadline.
      auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
      if (left <= 0) {
        err = "i/o timeout";
        return false;
      }
      // Bytes that OpenSSL has already decrypted no longer make the socket readable; polling for
      // them would wait in vain.
      if (!ssl_ || SSL_pending(ssl_) == 0) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) {
          err = "i/o timeout";
          return false;
        }
      }
      char tmp[1024];
      ssize_t n = ssl_ ? SSL_read(ssl_, tmp, sizeof tmp) : ::recv(fd_, tmp, sizeof tmp, 0);
      // A closed connection, a read error and an expired receive timeout all end up here as "EOF".
      if (n <= 0) {
        err = "EOF";
        return false;
      }
      buf_.append(tmp, n);
    }
  }
  int fd_;
  SSL_CTX* ctx_ = nullptr;
  SSL* ssl_ = nullptr;
  // Received bytes not yet handed out as lines.
  std::string buf_;
  std::chrono::steady_clock::time_point deadline_;
};

// Connects within the timeout; returns the socket or -1 with err set.
int dialTimeout(const std::string& host, const std::string& port, int timeoutMs, std::string& err) {
  addrinfo hints{}, *res = nullptr;
  // The address family stays unspecified, so IPv4 and IPv6 addresses are both tried, in the
  // resolver's order.
  hints.ai_socktype = SOCK_STREAM;
  int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
  if (rc != 0) {
    err = std::string("lookup ") + host + ": " + gai_strerror(rc);
    return -1;
  }
  int fd = -1;
  // Each failed connection attempt overwrites this, so the last one is reported. After a success
  // err may still hold the text of an earlier address; the returned descriptor alone tells the
  // outcome.
  err = "no addresses";
  for (addrinfo* ai = res; ai; ai = ai->ai_next) {
    fd = ::socket(ai->ai_family, ai->ai_socktype, ai->ai_protocol);
    if (fd < 0) continue;
    int flags = fcntl(fd, F_GETFL, 0);
    // In non-blocking mode connect returns at once and poll can bound the wait. timeoutMs applies
    // to each address in turn, and the name lookup above is outside it.
    fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    int c = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
    if (c != 0 && errno == EINPROGRESS) {
      pollfd p{fd, POLLOUT, 0};
      if (poll(&p, 1, timeoutMs) <= 0) {
        err = "i/o timeout";
        ::close(fd);
        fd = -1;
        continue;
      }
      // poll also wakes when the connection is refused; SO_ERROR tells success (0) from failure.
      int soerr = 0;
      socklen_t len = sizeof soerr;
      getsockopt(fd, SOL_SOCKET, SO_ERROR, &soerr, &len);
      if (soerr != 0) {
        err = std::strerror(soerr);
        ::close(fd);
        fd = -1;
        continue;
      }
    } else if (c != 0) {
      err = std::strerror(errno);
      ::close(fd);
      fd = -1;
      continue;
    }
    // Back to blocking mode, which the reads, writes and single handshake attempt of SMTPConn rely
    // on.
    fcntl(fd, F_SETFL, flags);
    break;
  }
  freeaddrinfo(res);
  return fd;
}

std::string lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 0x7F are where char is signed.
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Writes the number as a JSON Web Key wants it: big-endian bytes without leading zeros, in
// base64url without padding. The common exponent 65537 is the bytes 01 00 01 and becomes "AQAB".
std::string bnToB64URL(const BIGNUM* bn) {
  std::string bytes(BN_num_bytes(bn), '\0');
  BN_bn2bin(bn, reinterpret_cast<unsigned char*>(bytes.data()));
  std::string b64 = runtime::base64URLEncode(bytes);
  while (!b64.empty() && b64.back() == '=') b64.pop_back();
  return b64;
}

}  // namespace

long long requiredMigration() {
  long long v = 0;
  // Collects the digits wherever they stand: "0042_name" would give 42. Text without a digit gives
  // 0, and the health report then leaves binary_requires_migration out.
  for (char c : buildinfo::kRequiredMigration)
    if (c >= '0' && c <= '9') v = v * 10 + (c - '0');
  return v;
}

// Asks the two version tables in turn. A missing table throws and an empty one gives 0; both lead
// on to the next. When neither answers, the number this binary requires is returned, so the value
// alone does not prove that the database was read.
long long currentSchemaVersion(Handler& h) {
  if (h.DB) {
    for (const char* sql : {"SELECT COALESCE(MAX(version), 0) FROM schema_migrations",
                            "SELECT COALESCE(MAX(version), 0) FROM schema_version"}) {
      try {
        std::int64_t v = 0;
        h.DB->QueryRowNoRLS(sql).Scan(v);
        if (v > 0) return v;
      } catch (const std::exception&) {
      }
    }
  }
  return requiredMigration();
}

std::optional<std::string> checkS3(const std::string& bucket, const std::string& region, const std::string& endpoint) {
  s3store::Options o;
  o.bucket = bucket;
  o.region = region;
  o.endpoint = endpoint;
  return s3store::CheckBucket(o);
}

// Goes through a conversation up to QUIT without logging in or sending mail. Nothing returned
// means it passed; otherwise the text names the step that failed.
std::optional<std::string> checkSMTP(const std::string& host, const std::string& port) {
  std::string addr = host + ":" + port;
  std::string err;
  int fd = dialTimeout(host, port, 3000, err);
  if (fd < 0) return "dial " + addr + ": " + err;
  // From here c owns fd and closes it on every return below.
  SMTPConn c(fd);
  c.setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(2));
  timeval tv{2, 0};
  // These bound the writes and the TLS handshake, which the deadline does not cover.
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::string text;
  int code = c.readReply(text, err);
  if (code != 220) return "smtp client " + addr + ": " + (code < 0 ? err : text);
  if (!c.send("EHLO localhost\r\n", err)) return "smtp client " + addr + ": " + err;
  code = c.readReply(text, err);
  if (code != 250) return "smtp client " + addr + ": " + (code < 0 ? err : text);
  // Encryption is tested only when the EHLO reply offers it; a server without STARTTLS can still
  // pass. A bad certificate fails the check here, as startTLS verifies it against host.
  if (lower(text).find("starttls") != std::string::npos) {
    if (!c.send("STARTTLS\r\n", err)) return "starttls: " + err;
    code = c.readReply(text, err);
    if (code != 220) return "starttls: " + (code < 0 ? err : text);
    if (!c.startTLS(host, err)) return "starttls: " + err;
  }
  if (!c.send("QUIT\r\n", err)) return err;
  code = c.readReply(text, err);
  if (code < 0) return err;
  if (code != 221) return text;
  return std::nullopt;
}

// Not file-local: HealthMonitor::State holds the latest one.
struct HealthReport {
  // The HTTP status to answer with; HealthMonitor replaces it with 503 while draining.
  int code = 200;
  nlohmann::json body;
  bool failed = false;  // some check, hard or soft, did not pass
};

namespace {

// Runs every check that applies, in parallel within kHealthTimeout, and builds the answer. The
// node is ready (200) while its database answers: every page needs it. A failed object storage or
// read replica degrades the node (uploads fail; reads fall back to the primary) and is reported
// in the body, never as a failing status: a load balancer probing every node would otherwise take
// them all out at once for what none of them can mend.
HealthReport runHealthChecks(Handler& h) {
  const auto& cfg = h.cfg();
  struct Check {
    std::string name;
    bool hard;                                          // a failure reads "FAIL: " and degrades the node; else "WARN: "
    bool required;                                      // a failure makes the node not ready (503)
    std::function<std::optional<std::string>()> probe;  // the failure's message, or nothing
  };
  std::vector<Check> checks;
  // The probes capture copies of settings and plain pointers, never locals by reference: a task
  // that outlasts the wait still runs after this function has returned.
  checks.push_back({"database", true, true, [db = h.DB]() -> std::optional<std::string> {
                      if (!db) return "no database configured";
                      // A failure is reported by throwing; the task below turns the exception into
                      // the check's text.
                      db->Ping();
                      return std::nullopt;
                    }});
  if (!cfg.SMTPHost.empty())
    checks.push_back(
        {"smtp", false, false, [host = cfg.SMTPHost, port = cfg.SMTPPort] { return checkSMTP(host, port); }});
  if (!cfg.AWSS3Bucket.empty())
    checks.push_back(
        {"s3", true, false, [bucket = cfg.AWSS3Bucket, region = cfg.AWSRegion, endpoint = cfg.AWSEndpointURL] {
           return checkS3(bucket, region, endpoint);
         }});
  // A linked instance: the last call to the cloud, soft (the instance works on without it).
  if (cfg.IsSelfHosted() && h.DB && cloudlink::Linked(*h.DB))
    checks.push_back({"cloud", false, false, [db = h.DB]() -> std::optional<std::string> {
                        // Reads the error stored in the database and makes no call to the cloud
                        // itself.
                        std::string err = cloudlink::tbConfigGet(*db, cloudlink::kLastErrorKey);
                        if (err.empty()) return std::nullopt;
                        return err;
                      }});
  // The cloud store's replica; the store lives for the process, so a late task may still use it.
  if (auto* replica = dynamic_cast<store::ReadPool*>(h.CloudDB); replica && replica->HasReadPool())
    checks.push_back({"read_pool_check", true, false, [replica]() -> std::optional<std::string> {
                        replica->PingRead();
                        return std::nullopt;
                      }});

  // Each check runs as its own task and reports into shared state; the answer waits at most
  // kHealthTimeout, so a hanging dependency cannot hold the request (its task finishes later).
  struct Results {
    std::mutex mu;
    std::condition_variable cv;
    std::map<std::string, std::string> values;
  };
  // Shared ownership lets a late task store its result after the request has been answered; the
  // last holder frees it.
  auto results = std::make_shared<Results>();
  for (const auto& c : checks) {
    runtime::Go("health:" + c.name, [results, c] {
      std::string value;
      try {
        auto err = c.probe();
        value = err ? (c.hard ? "FAIL: " : "WARN: ") + *err : "ok";
      } catch (const std::exception& e) {
        value = (c.hard ? "FAIL: " : "WARN: ") + std::string(e.what());
      }
      std::lock_guard<std::mutex> lock(results->mu);
      // Results are keyed by name, so check names must be distinct: with a duplicate the map would
      // never reach checks.size() and each run would wait the full timeout.
      results->values[c.name] = value;
      results->cv.notify_all();
    });
  }
  std::map<std::string, std::string> values;
  {
    std::unique_lock<std::mutex> lock(results->mu);
    results->cv.wait_for(lock, kHealthTimeout, [&] { return results->values.size() == checks.size(); });
    // Copied under the lock, so a result that arrives later cannot change the report while it is
    // being built.
    values = results->values;
  }

  std::string status = "ok";
  bool ready = true;
  nlohmann::json checkObj = nlohmann::json::object();
  nlohmann::json degraded = nlohmann::json::array();
  std::string readPool = "not_configured";
  for (const auto& c : checks) {
    auto it = values.find(c.name);
    // A check without a result is one still running when the wait ended.
    std::string value = it != values.end() ? it->second : std::string(c.hard ? "FAIL: " : "WARN: ") + "timed out";
    if (c.name == "read_pool_check") readPool = value;
    else checkObj[c.name] = value;
    // A refused SMTP connection reads "WARN: ..." and leaves the status "ok". A failed S3 check
    // makes it "degraded", still with 200. A failed database makes it "degraded" with 503.
    if (c.hard && value != "ok") {
      status = "degraded";
      degraded.push_back(c.name == "read_pool_check" ? "read_pool" : c.name);
    }
    if (c.required && value != "ok") ready = false;
  }
  int code = ready ? 200 : 503;
  nlohmann::json out = {
      {"status", status},
      {"ready", ready},
      {"degraded", degraded},
      {"version", std::string(buildinfo::kVersion)},
      {"migration", currentSchemaVersion(h)},
      {"checks", checkObj},
      {"role", cfg.NodeRole},
      {"read_pool", readPool},
      {"geoip_probe", "not_configured"},
      {"asn_probe", "off"},
  };
  // The geo-blocker's database probes change the reported status, never the HTTP status.
  if (const auto& g = h.GeoBlocker) {
    // A failed probe takes precedence over a loaded database.
    std::string geo = !g->ProbeFailReason().empty() ? "FAIL: " + g->ProbeFailReason()
                      : g->CountryDBLoaded()        ? "ok"
                                                    : "not_configured";
    // A working lookup reads "ok:" followed by the mode, so the test below looks for "FAIL" rather
    // than comparing with "ok".
    std::string asn = g->ASNMode() == "off"              ? "off"
                      : !g->ASNProbeFailReason().empty() ? "FAIL: " + g->ASNProbeFailReason()
                      : g->ASNDBLoaded()                 ? "ok:" + g->ASNMode()
                                                         : "not_configured";
    out["geoip_probe"] = geo;
    out["asn_probe"] = asn;
    if (geo != "ok" && geo != "not_configured") out["degraded"].push_back("geoip");
    if (asn.starts_with("FAIL")) out["degraded"].push_back("asn");
    if (!out["degraded"].empty()) out["status"] = "degraded";
  }
  if (requiredMigration() > 0) out["binary_requires_migration"] = requiredMigration();
  // A read node reports how far its replay trails what it has received.
  if (cfg.NodeRole == "read" && h.DB) {
    // A NULL difference reads as 0; a query that fails leaves the field out and does not affect
    // readiness.
    try {
      std::int64_t lag = 0;
      h.DB->QueryRowNoRLS("SELECT COALESCE(pg_wal_lsn_diff(pg_last_wal_receive_lsn(), pg_last_wal_replay_lsn()), 0)")
          .Scan(lag);
      out["replication_lag_bytes"] = lag;
    } catch (const std::exception&) {
    }
  }
  // Soft failures and timeouts count too, which makes HealthMonitor check again after its shorter
  // or longer retry wait. The geo-blocker's probes and the replication lag do not count.
  bool anyFailed = false;
  for (const auto& [name, value] : values)
    if (value != "ok") anyFailed = true;
  if (values.size() != checks.size()) anyFailed = true;
  return HealthReport{code, std::move(out), anyFailed};
}

}  // namespace

// Shared between the checking thread and the request handlers; mu guards every field. Only
// finished results are kept here, so requests need not run checks.
struct HealthMonitor::State {
  std::mutex mu;
  std::condition_variable cv;
  bool stop = false;
  // Goes from false to true in Drain and is not set back.
  bool draining = false;
  HealthReport latest;
  http::Response answer;  // latest, written once per round

  void publish(HealthReport r) {  // with mu held
    // A dependency that goes down or comes back is logged once, when it changes.
    const auto names = [](const HealthReport& x) {
      // Before the first round the body is null, which contains nothing, so dependencies already
      // down at start-up are each logged as degraded.
      std::vector<std::string> out;
      if (x.body.contains("degraded"))
        for (const auto& d : x.body["degraded"]) out.push_back(d.get<std::string>());
      return out;
    };
    const std::vector<std::string> was = names(latest), now = names(r);
    for (const auto& d : now)
      if (std::find(was.begin(), was.end(), d) == was.end())
        logging::Warn("health: dependency degraded", {{"dependency", d}});
    for (const auto& d : was)
      if (std::find(now.begin(), now.end(), d) == now.end())
        logging::Info("health: dependency recovered", {{"dependency", d}});
    // latest starts with code 200, so a node that is ready from the start logs no change.
    if (r.code != latest.code) logging::Info("health: readiness changed", {{"ready", r.code == 200}});
    degraded = now;
    // Must follow the comparisons above, which need the previous report and the body of r, and
    // precede write, which reads latest.
    latest = std::move(r);
    write();
  }
  void write() {  // with mu held
    // Starts from an empty response so that nothing of the previous answer stays in it.
    answer = http::Response();
    if (!draining) return writeJSON(answer, latest.code, latest.body);
    // Changes a copy: latest keeps the real result, and the check details still appear in the
    // draining answer.
    nlohmann::json body = latest.body;
    body["status"] = "draining";
    body["ready"] = false;
    writeJSON(answer, 503, body);
  }
  // The names from the last report, kept apart from the JSON for Degraded.
  std::vector<std::string> degraded;
};

HealthMonitor::HealthMonitor(Handler& h, std::chrono::milliseconds interval, std::chrono::milliseconds retry)
    : state_(std::make_shared<State>()) {
  // The first answer is a real one: run the checks once before serving from the results.
  state_->publish(runHealthChecks(h));
  // The thread keeps a reference to h, so h must outlive the monitor.
  loop_ = std::thread([this, &h, interval, retry] {
    runtime::MarkBackgroundThread();
    std::unique_lock<std::mutex> lock(state_->mu);
    for (;;) {
      auto wait = state_->latest.failed ? retry : interval;
      // Waiting releases the lock. The condition is tested before and after the wait, so a stop
      // requested while checks were running ends the loop at once.
      if (state_->cv.wait_for(lock, wait, [this] { return state_->stop; })) return;
      // The checks may take seconds; without the lock, requests go on getting the previous answer
      // meanwhile.
      lock.unlock();
      HealthReport next;
      try {
        next = runHealthChecks(h);
      } catch (const std::exception& e) {
        logging::Error("health: checks failed", {{"err", e.what()}});
        // The top of the loop reads latest and waits with the lock held. The previous report stays
        // in place, and with it the choice between retry and interval.
        lock.lock();
        continue;
      }
      lock.lock();
      state_->publish(std::move(next));
    }
  });
}

// A round already under way is not interrupted: join waits until it ends and the thread sees stop.
HealthMonitor::~HealthMonitor() {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->stop = true;
  }
  state_->cv.notify_all();
  if (loop_.joinable()) loop_.join();
}

void HealthMonitor::Answer(http::Response& res) const {
  std::lock_guard<std::mutex> lock(state_->mu);
  // As writeJSON would: the status, its headers on top of those already set, the body.
  res.status = state_->answer.status;
  for (const auto& [name, value] : state_->answer.headers.Fields()) res.headers.Set(name, value);
  res.body = state_->answer.body;
}

void HealthMonitor::Drain() {
  // The stored answer is rewritten right away instead of at the next round. Later rounds keep the
  // 503 because write looks at draining each time.
  std::lock_guard<std::mutex> lock(state_->mu);
  if (state_->draining) return;
  state_->draining = true;
  state_->write();
  logging::Info("health: draining, readiness answers 503");
}

std::vector<std::string> HealthMonitor::Degraded() const {
  // Returns a copy made under the lock, so the caller can keep it while the next round replaces
  // the list.
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->degraded;
}

void Health(Handler& h, http::Request&, http::Response& res) {
  // With a monitor the request costs only a copy of the stored answer. Without one it runs the
  // checks itself and may wait up to kHealthTimeout for them.
  if (h.Monitor) return h.Monitor->Answer(res);
  HealthReport r = runHealthChecks(h);
  writeJSON(res, r.code, r.body);
}

void Live(Handler&, http::Request&, http::Response& res) {
  // Touches no dependency, so it answers 200 even while the database is down or the node is
  // draining. no-store keeps a cache from answering for a process that has gone.
  res.headers.Set("Cache-Control", "no-store");
  writeJSON(res, 200, nlohmann::json{{"status", "alive"}, {"version", std::string(buildinfo::kVersion)}});
}

// Returns the key set document for the public half of an RSA private key, given as a file path or
// as the PEM text itself. An unreadable file, a text without a PEM block, a key that does not
// parse and a key of another type all give nothing.
std::optional<std::string> buildJWKS(const std::string& source, const std::string& keyID) {
  if (source.empty()) return std::nullopt;
  std::string pem;
  if (source.front() == '/' || source.ends_with(".pem") || source.ends_with(".key")) {
    std::ifstream f(source, std::ios::binary);
    if (!f) return std::nullopt;
    std::stringstream ss;
    ss << f.rdbuf();
    pem = ss.str();
  } else {
    pem = source;
    // A PEM text kept on one line may spell its line breaks as a backslash and an "n"; each pair
    // becomes a real newline, so the PEM lines can be told apart.
    size_t p = 0;
    while ((p = pem.find("\\n", p)) != std::string::npos) pem.replace(p, 2, "\n");
  }
  auto block = runtime::firstPemBlock(pem);
  if (!block) return std::nullopt;
  // d2i_AutoPrivateKey moves the pointer it is given, hence a separate variable; block must live
  // until the call is done.
  const unsigned char* der = reinterpret_cast<const unsigned char*>(block->bytes.data());
  EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &der, static_cast<long>(block->bytes.size()));
  if (!key) return std::nullopt;
  std::optional<std::string> out;
  if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
    // Must start as null: OpenSSL then allocates the numbers, and they are freed below. BN_free
    // accepts null, so a failure after the first of them needs no special case.
    BIGNUM *n = nullptr, *e = nullptr;
    if (EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_N, &n) &&
        EVP_PKEY_get_bn_param(key, OSSL_PKEY_PARAM_RSA_E, &e)) {
      // Only the modulus n and the exponent e go into the document, no private part of the key.
      // The ordered JSON type keeps the members as written here.
      nlohmann::ordered_json k = {{"kty", "RSA"},       {"use", "sig"},
                                  {"alg", "PS512"},     {"kid", keyID.empty() ? "tallowbrook-cdr-1" : keyID},
                                  {"n", bnToB64URL(n)}, {"e", bnToB64URL(e)}};
      nlohmann::ordered_json doc = {{"keys", nlohmann::ordered_json::array({k})}};
      out = doc.dump();
    }
    BN_free(n);
    BN_free(e);
  }
  EVP_PKEY_free(key);
  return out;
}

void JWKS(Handler& h, http::Request&, http::Response& res) {
  static std::once_flag once;
  static std::optional<std::string> doc;
  // Built once per process, on the first request, and only read afterwards, so no further lock is
  // needed. A missing result is kept as well: a changed key or a file that appears later takes
  // effect after a restart.
  std::call_once(once, [&h] { doc = buildJWKS(h.cfg().CDRPrivateKey, h.cfg().CDRKeyID); });
  if (!doc) {
    writeJSONError(res, 404, "JWKS not configured");
    return;
  }
  res.headers.Set("Content-Type", "application/json");
  // Clients may keep the document for an hour, so a new key can reach them that much later.
  res.headers.Set("Cache-Control", "public, max-age=3600");
  res.body = *doc;
}

}  // namespace handler
