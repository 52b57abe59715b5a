// Page views and app events: the user-agent parser, the dedupers, the bounded writer queue and
// the two middlewares.
#include "middleware/analytics.h"

#include <openssl/sha.h>

#include <array>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <variant>
#include <vector>

#include "auth/cookies.h"
#include "auth/token.h"
#include "middleware/ratelimit.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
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
    {"Googlebot", "Googlebot"}, {"Google-InspectionTool", "Google-InspectionTool"},
    {"Storebot-Google", "Storebot-Google"}, {"GoogleOther", "GoogleOther"}, {"bingbot", "Bingbot"},
    {"Slurp", "Yahoo Slurp"}, {"DuckDuckBot", "DuckDuckBot"}, {"Baiduspider", "Baiduspider"},
    {"YandexBot", "YandexBot"}, {"ChatGPT-User", "ChatGPT-User"}, {"GPTBot", "GPTBot"},
    {"Claude-Web", "Claude-Web"}, {"ClaudeBot", "ClaudeBot"}, {"anthropic-ai", "Anthropic"},
    {"CCBot", "Common Crawl"}, {"cohere-ai", "Cohere"}, {"PerplexityBot", "PerplexityBot"},
    {"Bytespider", "Bytespider"}, {"AhrefsBot", "AhrefsBot"}, {"SemrushBot", "SemrushBot"},
    {"MJ12bot", "MJ12bot"}, {"DotBot", "DotBot"}, {"PetalBot", "PetalBot"}, {"UptimeRobot", "UptimeRobot"},
    {"StatusCake", "StatusCake"}, {"Pingdom", "Pingdom"}, {"facebookexternalhit", "Facebook"},
    {"Twitterbot", "Twitterbot"}, {"LinkedInBot", "LinkedInBot"}, {"Slackbot", "Slackbot"},
    {"WhatsApp", "WhatsApp"}, {"TelegramBot", "TelegramBot"}, {"Nmap", "Nmap"}, {"sqlmap", "sqlmap"},
    {"Nikto", "Nikto"}, {"masscan", "masscan"}, {"zgrab", "zgrab"}, {"ZmEu", "ZmEu"}, {"bot", "Unknown bot"},
    {"Bot", "Unknown bot"}, {"crawl", "Unknown crawler"}, {"Crawl", "Unknown crawler"},
    {"spider", "Unknown spider"}, {"Spider", "Unknown spider"}, {"scraper", "Unknown scraper"},
    {"curl", "curl"}, {"wget", "wget"}, {"python-requests", "python-requests"},
    {"Go-http-client", "Go-http-client"}, {"Java/", "Java"}, {"Apache-HttpClient", "Apache-HttpClient"},
    {"libwww-perl", "libwww-perl"}, {"Scrapy", "Scrapy"}, {"node-fetch", "node-fetch"}, {"axios", "axios"},
    {"http.rb", "http.rb"},
}};

constexpr auto kWindow = seconds(30);
constexpr auto kBotWindow = minutes(5);
constexpr size_t kMaxField = 500;
constexpr size_t kBatch = 100;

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

// Remembers when each key was last recorded; a key is recorded again once its window has passed.
class Deduper {
 public:
  explicit Deduper(const runtime::Clock* clock) : clock_(clock) {}
  bool Allow(const std::string& key, runtime::TimePoint::duration window) {
    const auto t = clock_ ? clock_->Now() : runtime::SystemClock().Now();
    std::lock_guard<std::mutex> lock(mu_);
    if (t - lastPurge_ >= minutes(5)) {
      for (auto it = seen_.begin(); it != seen_.end();) it = t - it->second > minutes(10) ? seen_.erase(it) : std::next(it);
      lastPurge_ = t;
    }
    auto it = seen_.find(key);
    if (it != seen_.end() && t - it->second < window) return false;
    seen_[key] = t;
    return true;
  }

 private:
  const runtime::Clock* clock_;
  std::mutex mu_;
  std::unordered_map<std::string, runtime::TimePoint> seen_;
  runtime::TimePoint lastPurge_{};
};

std::string rfc3339Local(std::int64_t unixSeconds) {
  std::time_t t = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[40];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  long off = tm.tm_gmtoff;
  std::string out = buf;
  if (off == 0) return out + "Z";
  char sign = off < 0 ? '-' : '+';
  if (off < 0) off = -off;
  char zone[24];
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, off / 3600, off / 60 % 60);
  return out + zone;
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
         p == "/sitemap.xml" || p == "/healthz" || p == "/sw.js" || p == "/app/ping";
}

std::string deriveSessionID(std::string_view ownerID, std::int64_t sessionStart) {
  std::string text = std::string(ownerID) + rfc3339Local(sessionStart);
  unsigned char d[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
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
  store::Store& db;
  const runtime::Clock* clock;
  size_t capacity;
  std::mutex mu;
  std::condition_variable cv;
  std::deque<std::variant<PageView, AppEvent>> queue;
  bool busy = false;
  bool stop = false;
  bool exited = false;
  std::uint64_t dropped = 0;
  std::uint64_t droppedSinceWarn = 0;
  std::chrono::steady_clock::time_point lastWarn{};

  State(store::Store& d, const runtime::Clock* c, size_t cap) : db(d), clock(c), capacity(cap) {}
  runtime::TimePoint now() const { return clock ? clock->Now() : runtime::SystemClock().Now(); }

  bool push(std::variant<PageView, AppEvent> row) {
    std::lock_guard<std::mutex> lock(mu);
    if (queue.size() >= capacity) {
      ++dropped;
      ++droppedSinceWarn;
      auto t = std::chrono::steady_clock::now();
      if (lastWarn == std::chrono::steady_clock::time_point{} || t - lastWarn >= minutes(1)) {
        logging::Warn("analytics: queue full, rows dropped",
                      {{"dropped", static_cast<unsigned long long>(droppedSinceWarn)}, {"capacity", static_cast<unsigned long>(capacity)}});
        droppedSinceWarn = 0;
        lastWarn = t;
      }
      return false;
    }
    // Only an empty queue can have the writer asleep: a wake-up per row would cost every request
    // a system call.
    const bool wasEmpty = queue.empty();
    queue.push_back(std::move(row));
    if (wasEmpty) cv.notify_all();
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
      for (store::Arg a : {store::Arg(r.path), store::Arg("GET"), store::Arg(r.status), store::Arg(r.ip),
                           store::Arg(r.userAgent), store::Arg(r.referer), store::Arg(r.ua.Browser), store::Arg(r.ua.OS),
                           store::Arg(r.ua.Device), store::Arg(r.ua.IsBot), store::Arg(r.ua.BotName), store::Arg(t)})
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
      sql += (i ? ", ($" : "($") + std::to_string(b + 1) + ", $" + std::to_string(b + 2) + ", $" + std::to_string(b + 3) +
             ", $" + std::to_string(b + 4) + ")";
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

  void write(std::deque<std::variant<PageView, AppEvent>>& batch) {
    std::vector<PageView> views;
    std::vector<AppEvent> events;
    for (auto& row : batch) {
      if (auto* v = std::get_if<PageView>(&row)) views.push_back(std::move(*v));
      else events.push_back(std::move(std::get<AppEvent>(row)));
    }
    writePageViews(views);
    writeAppEvents(events);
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
    std::unique_lock<std::mutex> lock(mu);
    for (;;) {
      cv.wait_until(lock, nextPrune, [&] { return stop || !queue.empty(); });
      if (!queue.empty()) {
        std::deque<std::variant<PageView, AppEvent>> batch;
        while (!queue.empty() && batch.size() < kBatch) {
          batch.push_back(std::move(queue.front()));
          queue.pop_front();
        }
        busy = true;
        lock.unlock();
        write(batch);
        lock.lock();
        busy = false;
        cv.notify_all();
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
    cv.notify_all();
  }
};

AnalyticsWriter::AnalyticsWriter(store::Store& db, const runtime::Clock* clock, size_t capacity)
    : s_(std::make_shared<State>(db, clock, capacity)) {
  runtime::GoLongLived("analytics:writer", [s = s_] { s->run(); });
}

AnalyticsWriter::~AnalyticsWriter() {
  std::unique_lock<std::mutex> lock(s_->mu);
  s_->stop = true;
  s_->cv.notify_all();
  s_->cv.wait(lock, [&] { return s_->exited; });
}

bool AnalyticsWriter::Enqueue(PageView v) { return s_->push(std::move(v)); }
bool AnalyticsWriter::Enqueue(AppEvent e) { return s_->push(std::move(e)); }

void AnalyticsWriter::Flush() {
  std::unique_lock<std::mutex> lock(s_->mu);
  s_->cv.wait(lock, [&] { return (s_->queue.empty() && !s_->busy) || s_->exited; });
}

void AnalyticsWriter::Prune() { s_->prune(); }

std::uint64_t AnalyticsWriter::Dropped() const {
  std::lock_guard<std::mutex> lock(s_->mu);
  return s_->dropped;
}

// ---- the middlewares ----

http::Middleware NewPageViewMiddleware(std::weak_ptr<AnalyticsWriter> w, const runtime::Clock* clock) {
  auto dedup = std::make_shared<Deduper>(clock);
  return [w, dedup](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (req.method != "GET" || analyticsSkipsPath(req.path)) return next(req, res);
    next(req, res);
    const std::string ua = req.Header("User-Agent");
    AnalyticsWriter::PageView v;
    v.ua = ParseUA(ua);
    // The chain's client address, without the connection's port.
    v.ip = RateLimitClientKey(req);
    if (!dedup->Allow(v.ip + "|" + req.path, v.ua.IsBot ? runtime::TimePoint::duration(kBotWindow) : kWindow)) return;
    v.path = req.path;
    v.status = res.status;
    v.userAgent = cutUTF8(ua, kMaxField);
    v.referer = cutUTF8(req.Header("Referer"), kMaxField);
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
    if (!dedup->Allow(claims->ownerID + "|" + req.path, kWindow)) return;
    if (auto writer = w.lock())
      writer->Enqueue(AnalyticsWriter::AppEvent{claims->ownerID, deriveSessionID(claims->ownerID, claims->sessionStart), req.path});
  };
}

}  // namespace middleware
