// Page views and app events: the user-agent parser, the dedupers, the bounded writer queue and
// the two middlewares.
#include "middleware/analytics.h"
#include "middleware/acl.h"

#include <openssl/sha.h>

#include <array>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <variant>
#include <vector>

#include "auth/cookies.h"
#include "auth/token.h"
#include "http/url.h"
#include "middleware/key_table.h"
#include "middleware/ratelimit.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/sha256.h"
#include "store/store.h"

namespace middleware {
namespace {

using std::chrono::minutes;
using std::chrono::seconds;

struct Bot {
  std::string_view pattern;
  std::string_view name;
};
constexpr std::array<Bot, 56> kKnownBots = {{
    {"Googlebot", "Googlebot"},
    {"Google-InspectionTool", "Google-InspectionTool"},
    {"Storebot-Google", "Storebot-Google"},
    {"GoogleOther", "GoogleOther"},
    {"bingbot", "Bingbot"},
    {"Slurp", "Yahoo Slurp"},
    {"DuckDuckBot", "DuckDuckBot"},
    {"Baiduspider", "Baiduspider"},
    {"YandexBot", "YandexBot"},
    {"ChatGPT-User", "ChatGPT-User"},
    {"GPTBot", "GPTBot"},
    {"Claude-Web", "Claude-Web"},
    {"ClaudeBot", "ClaudeBot"},
    {"anthropic-ai", "Anthropic"},
    {"CCBot", "Common Crawl"},
    {"cohere-ai", "Cohere"},
    {"PerplexityBot", "PerplexityBot"},
    {"Bytespider", "Bytespider"},
    {"AhrefsBot", "AhrefsBot"},
    {"SemrushBot", "SemrushBot"},
    {"MJ12bot", "MJ12bot"},
    {"DotBot", "DotBot"},
    {"PetalBot", "PetalBot"},
    {"UptimeRobot", "UptimeRobot"},
    {"StatusCake", "StatusCake"},
    {"Pingdom", "Pingdom"},
    {"facebookexternalhit", "Facebook"},
    {"Twitterbot", "Twitterbot"},
    {"LinkedInBot", "LinkedInBot"},
    {"Slackbot", "Slackbot"},
    {"WhatsApp", "WhatsApp"},
    {"TelegramBot", "TelegramBot"},
    {"Nmap", "Nmap"},
    {"sqlmap", "sqlmap"},
    {"Nikto", "Nikto"},
    {"masscan", "masscan"},
    {"zgrab", "zgrab"},
    {"ZmEu", "ZmEu"},
    {"bot", "Unknown bot"},
    {"Bot", "Unknown bot"},
    {"crawl", "Unknown crawler"},
    {"Crawl", "Unknown crawler"},
    {"spider", "Unknown spider"},
    {"Spider", "Unknown spider"},
    {"scraper", "Unknown scraper"},
    {"curl", "curl"},
    {"wget", "wget"},
    {"python-requests", "python-requests"},
    {"Go-http-client", "Go-http-client"},
    {"Java/", "Java"},
    {"Apache-HttpClient", "Apache-HttpClient"},
    {"libwww-perl", "libwww-perl"},
    {"Scrapy", "Scrapy"},
    {"node-fetch", "node-fetch"},
    {"axios", "axios"},
    {"http.rb", "http.rb"},
}};

constexpr auto kWindow = seconds(30);
constexpr auto kBotWindow = minutes(5);
constexpr size_t kMaxField = 500;
constexpr size_t kBatch = 100;
// How long the writer lets a burst gather before writing it (unless a batch is full sooner).
constexpr auto kGather = std::chrono::milliseconds(50);

bool has(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

std::string osOf(std::string_view ua) {
  if (has(ua, "Windows")) return "Windows";
  if (has(ua, "iPhone") || has(ua, "iPad")) return "iOS";
  if (has(ua, "Macintosh") || has(ua, "Mac OS")) return "macOS";
  if (has(ua, "Android")) return "Android";
  if (has(ua, "CrOS")) return "ChromeOS";
  if (has(ua, "Linux")) return "Linux";
  if (has(ua, "FreeBSD")) return "FreeBSD";
  return "Other";
}

std::string browserOf(std::string_view ua) {
  if (has(ua, "Edg/")) return "Edge";
  if (has(ua, "OPR/") || has(ua, "Opera")) return "Opera";
  if (has(ua, "Vivaldi")) return "Vivaldi";
  if (has(ua, "Brave")) return "Brave";
  if (has(ua, "SamsungBrowser")) return "Samsung Browser";
  if (has(ua, "UCBrowser")) return "UC Browser";
  if (has(ua, "Chrome/") && !has(ua, "Chromium")) return "Chrome";
  if (has(ua, "Chromium")) return "Chromium";
  if (has(ua, "Firefox/")) return "Firefox";
  if (has(ua, "Safari/") && has(ua, "Version/")) return "Safari";
  if (has(ua, "MSIE") || has(ua, "Trident")) return "Internet Explorer";
  return "Other";
}

std::string deviceOf(std::string_view ua) {
  if (has(ua, "iPad") || has(ua, "Tablet")) return "tablet";
  if (has(ua, "Mobile") || has(ua, "iPhone") || has(ua, "Android"))
    return has(ua, "Android") && !has(ua, "Mobile") ? "tablet" : "mobile";
  return "desktop";
}

// Remembers when each pair (an address or owner, and a path) was last recorded; a pair is
// recorded again once its window has passed. Pairs are known by a 64-bit hash of both parts (two
// pairs with the same hash would share one memory: at worst a page view left out, at odds of
// about one in 10^14 per request), so a new pair costs 16 bytes and no copy. The pairs are spread
// over shards with a lock each; each shard drops its pairs idle for ten minutes every five, so no
// request walks them all.
class Deduper {
 public:
  explicit Deduper(const runtime::Clock* clock) : clock_(clock) {}
  bool Allow(std::string_view who, std::string_view path, runtime::TimePoint::duration window) {
    const auto t = clock_ ? clock_->Now() : runtime::SystemClock().Now();
    const size_t h = mix(std::hash<std::string_view>{}(who) ^ mix(std::hash<std::string_view>{}(path)));
    Shard& s = shards_[h % kShards];
    std::lock_guard<std::mutex> lock(s.mu);
    if (t - s.lastPurge >= minutes(5)) {
      s.seen.retain([&](runtime::TimePoint last) { return !(t - last > minutes(10)); });
      s.lastPurge = t;
    }
    runtime::TimePoint& last = s.seen.at({}, h);
    // A new pair holds the epoch, far outside any window.
    if (last != runtime::TimePoint{} && t - last < window) return false;
    last = t;
    return true;
  }

 private:
  static constexpr size_t kShards = 16;
  // The finalizer of SplitMix64: every bit of the result depends on every bit of x.
  static size_t mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27)) * 0x94d049bb133111ebULL;
    return static_cast<size_t>(x ^ (x >> 31));
  }
  struct Shard {
    std::mutex mu;
    KeyTable<runtime::TimePoint, false> seen;
    runtime::TimePoint lastPurge{};
  };
  const runtime::Clock* clock_;
  std::array<Shard, kShards> shards_;
};

// The instant in RFC 3339 UTC: the same text on every node, whatever its process's zone.
std::string rfc3339UTC(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

}  // namespace

ParsedUA ParseUA(std::string_view ua) {
  ParsedUA p;
  if (ua.empty()) {
    p.Browser = "Empty";
    p.Device = "bot";
    p.IsBot = true;
    p.BotName = "Empty UA";
    return p;
  }
  for (const Bot& b : kKnownBots) {
    if (has(ua, b.pattern)) {
      p.Browser = p.BotName = std::string(b.name);
      p.OS = osOf(ua);
      p.Device = "bot";
      p.IsBot = true;
      return p;
    }
  }
  p.Browser = browserOf(ua);
  p.OS = osOf(ua);
  p.Device = deviceOf(ua);
  return p;
}

bool analyticsSkipsPath(std::string_view p) {
  return p.starts_with("/static/") || p.starts_with("/overlord") || p == "/favicon.ico" || p == "/robots.txt" ||
         p.starts_with("/sitemap") || p == "/healthz" || p == "/healthz/live" || p == "/sw.js" || p == "/app/ping";
}

std::string deriveSessionID(std::string_view ownerID, std::int64_t sessionStart) {
  std::string text = std::string(ownerID) + rfc3339UTC(sessionStart);
  unsigned char d[SHA256_DIGEST_LENGTH];
  runtime::Sha256(text, d);
  return runtime::Hex(std::string_view(reinterpret_cast<const char*>(d), sizeof d)).substr(0, 16);
}

std::string cutUTF8(std::string_view s, size_t max) {
  if (s.size() <= max) return std::string(s);
  size_t end = max;
  // Step back over continuation bytes to the start of the character that does not fit whole.
  while (end > 0 && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) --end;
  return std::string(s.substr(0, end));
}

// ---- the writer ----

struct AnalyticsWriter::State {
  using Row = std::variant<PageView, AppEvent>;
  store::Store& db;
  const runtime::Clock* clock;
  size_t capacity;
  std::mutex mu;
  std::condition_variable wake;  // the writer waits on it
  std::condition_variable done;  // Flush and the destructor wait on it
  // Rows waiting; the writer takes them all at once (a swap, so a request never waits on a copy).
  std::vector<Row> queue;
  size_t inFlight = 0;  // rows the writer has taken and not yet written: they count against capacity
  bool idle = false;    // the writer sleeps with nothing queued: the next row wakes it
  int flushing = 0;
  bool stop = false;
  bool exited = false;
  std::uint64_t dropped = 0;
  std::uint64_t droppedSinceWarn = 0;
  std::chrono::steady_clock::time_point lastWarn{};

  State(store::Store& d, const runtime::Clock* c, size_t cap) : db(d), clock(c), capacity(cap) {}
  runtime::TimePoint now() const { return clock ? clock->Now() : runtime::SystemClock().Now(); }
  size_t wakeAt() const { return std::max<size_t>(1, capacity / 2); }

  bool push(Row row) {
    std::lock_guard<std::mutex> lock(mu);
    if (stop) return false;  // the store may be closing: nothing is written after the stop
    if (queue.size() + inFlight >= capacity) {
      ++dropped;
      ++droppedSinceWarn;
      auto t = std::chrono::steady_clock::now();
      if (lastWarn == std::chrono::steady_clock::time_point{} || t - lastWarn >= minutes(1)) {
        logging::Warn("analytics: queue full, rows dropped",
                      {{"dropped", static_cast<unsigned long long>(droppedSinceWarn)},
                       {"capacity", static_cast<unsigned long>(capacity)}});
        droppedSinceWarn = 0;
        lastWarn = t;
      }
      return false;
    }
    queue.push_back(std::move(row));
    // A wake-up is a system call (and, on a busy core, a switch to the writer in the middle of a
    // request): only the first row after a quiet spell and a half-full queue wake the writer; rows
    // in between wait for its next round.
    if ((idle && queue.size() == 1) || queue.size() == wakeAt()) wake.notify_one();
    return true;
  }

  void writePageViews(const std::vector<PageView>& rows) {
    if (rows.empty()) return;
    std::string sql =
        "INSERT INTO page_views (path, method, status_code, ip_addr, user_agent, referer, browser, os, device, is_bot, "
        "bot_name, created_at) VALUES ";
    std::vector<store::Arg> args;
    const auto t = now();
    for (size_t i = 0; i < rows.size(); ++i) {
      const auto& r = rows[i];
      size_t b = i * 12;
      sql += i ? ", (" : "(";
      for (size_t k = 1; k <= 12; ++k) sql += (k > 1 ? ", $" : "$") + std::to_string(b + k);
      sql += ")";
      for (store::Arg a :
           {store::Arg(r.path), store::Arg("GET"), store::Arg(r.status), store::Arg(r.ip), store::Arg(r.userAgent),
            store::Arg(r.referer), store::Arg(r.ua.Browser), store::Arg(r.ua.OS), store::Arg(r.ua.Device),
            store::Arg(r.ua.IsBot), store::Arg(r.ua.BotName), store::Arg(t)})
        args.push_back(std::move(a));
    }
    try {
      db.ExecNoRLS(sql, args);
    } catch (const std::exception& e) {
      logging::Error("analytics: insert page_view", {{"err", e.what()}, {"path", rows.front().path}});
    }
  }

  void writeAppEvents(const std::vector<AppEvent>& rows) {
    if (rows.empty()) return;
    std::string sql = "INSERT INTO app_events (owner_id, session_id, path, created_at) VALUES ";
    std::vector<store::Arg> args;
    const auto t = now();
    for (size_t i = 0; i < rows.size(); ++i) {
      size_t b = i * 4;
      sql += (i ? ", ($" : "($") + std::to_string(b + 1) + ", $" + std::to_string(b + 2) + ", $" +
             std::to_string(b + 3) + ", $" + std::to_string(b + 4) + ")";
      args.emplace_back(rows[i].ownerID);
      args.emplace_back(rows[i].sessionID);
      args.emplace_back(rows[i].path);
      args.emplace_back(t);
    }
    try {
      db.ExecNoRLS(sql, args);
    } catch (const std::exception& e) {
      logging::Error("app_events: insert", {{"err", e.what()}, {"path", rows.front().path}});
    }
  }

  // Rows in batches of kBatch, one statement per table and batch.
  void write(std::vector<Row>& rows) {
    std::vector<PageView> views;
    std::vector<AppEvent> events;
    for (size_t from = 0; from < rows.size(); from += kBatch) {
      views.clear();
      events.clear();
      for (size_t i = from; i < std::min(rows.size(), from + kBatch); ++i) {
        if (auto* v = std::get_if<PageView>(&rows[i])) views.push_back(std::move(*v));
        else events.push_back(std::move(std::get<AppEvent>(rows[i])));
      }
      writePageViews(views);
      writeAppEvents(events);
    }
  }

  void prune() {
    const auto t = now();
    try {
      db.ExecNoRLS("DELETE FROM page_views WHERE created_at < $1", {t - std::chrono::hours(24 * 90)});
    } catch (const std::exception& e) {
      logging::Error("analytics: prune old rows", {{"err", e.what()}});
    }
    try {
      db.ExecNoRLS("DELETE FROM app_events WHERE created_at < $1", {t - std::chrono::hours(24 * 180)});
    } catch (const std::exception& e) {
      logging::Error("app_events: prune old rows", {{"err", e.what()}});
    }
  }

  void run() {
    auto nextPrune = std::chrono::steady_clock::now() + std::chrono::hours(1);
    std::vector<Row> taken;
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      if (queue.empty() && !stop) {
        idle = true;
        wake.wait_until(lock, nextPrune, [&] { return stop || !queue.empty(); });
        idle = false;
      }
      if (!queue.empty()) {
        // The rows of a burst go together: a little wait for more, unless the queue is half full
        // or a flush or the stop wants them now.
        wake.wait_for(lock, kGather, [&] { return stop || flushing > 0 || queue.size() >= wakeAt(); });
        taken.swap(queue);
        inFlight = taken.size();
        lock.unlock();
        write(taken);
        taken.clear();
        lock.lock();
        inFlight = 0;
        done.notify_all();
        continue;
      }
      if (stop) break;
      if (std::chrono::steady_clock::now() >= nextPrune) {
        lock.unlock();
        prune();
        lock.lock();
        nextPrune = std::chrono::steady_clock::now() + std::chrono::hours(1);
      }
    }
    exited = true;
    done.notify_all();
  }
};

AnalyticsWriter::AnalyticsWriter(store::Store& db, const runtime::Clock* clock, size_t capacity)
    : s_(std::make_shared<State>(db, clock, capacity)) {
  runtime::GoLongLived("analytics:writer", [s = s_] { s->run(); });
}

AnalyticsWriter::~AnalyticsWriter() { Stop(); }

void AnalyticsWriter::Stop() {
  std::unique_lock<std::mutex> lock(s_->mu);
  s_->stop = true;
  s_->wake.notify_all();
  s_->done.wait(lock, [&] { return s_->exited; });
}

bool AnalyticsWriter::Enqueue(PageView v) { return s_->push(std::move(v)); }
bool AnalyticsWriter::Enqueue(AppEvent e) { return s_->push(std::move(e)); }

void AnalyticsWriter::Flush() {
  std::unique_lock<std::mutex> lock(s_->mu);
  ++s_->flushing;
  s_->wake.notify_all();
  s_->done.wait(lock, [&] { return (s_->queue.empty() && s_->inFlight == 0) || s_->exited; });
  --s_->flushing;
}

void AnalyticsWriter::Prune() { s_->prune(); }

std::uint64_t AnalyticsWriter::Dropped() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->dropped;
}

// ---- the middlewares ----

namespace {

// The first value of a header field (as Headers::Get), without a copy.
std::string_view headerOf(const http::Request& req, std::string_view name) {
  for (const auto& f : req.headers.Fields())
    if (http::EqualFold(f.first, name)) return f.second;
  return {};
}

// ParseUA through a small memory per thread: browsers send the same few user agents again and
// again, and the parse is some sixty substring searches. Direct-mapped on the text's hash; an
// entry answers only for the same text.
ParsedUA parseUAKept(std::string_view ua) {
  constexpr size_t kSlots = 64, kMaxKept = 512;
  struct Entry {
    bool used = false;
    std::string ua;
    ParsedUA parsed;
  };
  thread_local std::array<Entry, kSlots> kept;
  if (ua.size() > kMaxKept) return ParseUA(ua);
  Entry& e = kept[std::hash<std::string_view>{}(ua) % kSlots];
  if (!e.used || e.ua != ua) {
    e.parsed = ParseUA(ua);
    e.ua.assign(ua);
    e.used = true;
  }
  return e.parsed;
}

// An absolute or rooted URL with its target redacted as the logs keep it: the token parameters
// of the route its path matches on the routes serving this request.
std::string redactURL(std::string_view url, const http::RouteLookup* routes) {
  size_t from = 0;
  if (size_t scheme = url.find("://"); scheme != std::string_view::npos) {
    from = url.find('/', scheme + 3);
    if (from == std::string_view::npos) return std::string(url);
  } else if (!url.starts_with('/')) {
    return std::string(url);
  }
  const std::string_view target = url.substr(from);
  const std::vector<std::string> tokens = routes ? routes->TokensIn(target) : std::vector<std::string>();
  return std::string(url.substr(0, from)) + http::RedactTarget(target, tokens);
}

}  // namespace

http::Middleware NewPageViewMiddleware(std::weak_ptr<AnalyticsWriter> w, const runtime::Clock* clock,
                                       std::string secretKey) {
  auto dedup = std::make_shared<Deduper>(clock);
  return [w, dedup, clock, secret = std::move(secretKey)](http::Request& req, http::Response& res,
                                                          const http::HandlerFunc& next) {
    if (req.method != "GET" || analyticsSkipsPath(req.path)) return next(req, res);
    next(req, res);
    // Visitors of the shared read-only demo change nothing, not even the site's traffic count.
    if (!secret.empty()) {
      if (auto cookie = req.Cookie(auth::kSessionCookie); cookie && !cookie->empty()) {
        auto claims = auth::VerifyTokenWithIssuedAt(*cookie, secret, clock ? *clock : runtime::SystemClock());
        if (claims && claims->ownerID == kDemoOwnerID) return;
      }
    }
    const std::string_view ua = headerOf(req, "User-Agent");
    AnalyticsWriter::PageView v;
    v.ua = parseUAKept(ua);
    // The chain's client address, without the connection's port.
    v.ip = RateLimitClientKey(req);
    // A link's token never reaches the table: not in the path, nor in the page it came from.
    std::string path = req.RedactedPath();
    if (!dedup->Allow(v.ip, path, v.ua.IsBot ? runtime::TimePoint::duration(kBotWindow) : kWindow)) return;
    v.path = std::move(path);
    v.status = res.status;
    v.userAgent = cutUTF8(ua, kMaxField);
    v.referer = cutUTF8(redactURL(headerOf(req, "Referer"), req.ctx.routes), kMaxField);
    if (auto writer = w.lock()) writer->Enqueue(std::move(v));
  };
}

http::Middleware NewAppEventsMiddleware(std::weak_ptr<AnalyticsWriter> w, std::string secretKey,
                                        const runtime::Clock* clock) {
  auto dedup = std::make_shared<Deduper>(clock);
  return [w, dedup, secret = std::move(secretKey), clock](http::Request& req, http::Response& res,
                                                          const http::HandlerFunc& next) {
    next(req, res);
    if (req.method != "GET") return;
    if (req.path != "/app" && !req.path.starts_with("/app/")) return;
    if (req.Header("HX-Request") == "true" || req.path.starts_with("/app/ping")) return;
    auto cookie = req.Cookie(auth::kSessionCookie);
    if (!cookie || cookie->empty()) return;
    auto claims = auth::VerifyTokenWithIssuedAt(*cookie, secret, clock ? *clock : runtime::SystemClock());
    if (!claims || claims->ownerID.empty()) return;
    // The shared read-only demo is no customer's usage, and its visitors change nothing of it.
    if (claims->ownerID == kDemoOwnerID) return;
    std::string path = req.RedactedPath();
    if (!dedup->Allow(claims->ownerID, path, kWindow)) return;
    if (auto writer = w.lock())
      writer->Enqueue(AnalyticsWriter::AppEvent{claims->ownerID, deriveSessionID(claims->ownerID, claims->sessionStart),
                                                std::move(path)});
  };
}

}  // namespace middleware
