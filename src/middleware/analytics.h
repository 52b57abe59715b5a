// Request analytics: one page_views row per page request (GET) with its status, client address
// and parsed user agent, and one app_events row per application page an owner opens, with an
// anonymous session id. Bursts are deduplicated in memory (30 seconds, 5 minutes for bots); rows
// go through a bounded queue to one writer, so a request never waits on the database and a flood
// cannot pile up work; each table is pruned hourly (page views after 90 days, app events 180).
#pragma once
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "http/router.h"
#include "runtime/clock.h"

namespace store {
class Store;
}

namespace middleware {

struct ParsedUA {
  std::string Browser;
  std::string OS;
  std::string Device;  // "desktop", "mobile", "tablet" or "bot"
  bool IsBot = false;
  std::string BotName;
};
// Reads a User-Agent: known bots first (56 patterns, the first match wins), then browser,
// operating system and device by substring rules.
ParsedUA ParseUA(std::string_view ua);

// Paths page views ignore: /static/*, /overlord*, /favicon.ico, /robots.txt, /sitemap*,
// /healthz, /sw.js and /app/ping.
bool analyticsSkipsPath(std::string_view path);

// 16 hex characters of SHA-256 over the owner id and the session start (RFC 3339 in the process's
// time zone): every page of one sign-in shares it, and it names no one.
std::string deriveSessionID(std::string_view ownerID, std::int64_t sessionStart);

// The first max bytes of s, shortened further so no UTF-8 character is cut in two.
std::string cutUTF8(std::string_view s, size_t max);

// The bounded queue of analytics rows and the one background writer that drains it. When the
// queue is full a new row is dropped (one Warn a minute says how many). Also prunes both tables
// once an hour.
class AnalyticsWriter {
 public:
  static constexpr size_t kDefaultCapacity = 1000;
  AnalyticsWriter(store::Store& db, const runtime::Clock* clock = nullptr, size_t capacity = kDefaultCapacity);
  // Stops the writer after it has written what is queued (Stop).
  ~AnalyticsWriter();
  AnalyticsWriter(const AnalyticsWriter&) = delete;
  AnalyticsWriter& operator=(const AnalyticsWriter&) = delete;

  struct PageView {
    std::string path{};
    int status = 200;
    std::string ip{};
    std::string userAgent{};
    std::string referer{};
    ParsedUA ua{};
  };
  struct AppEvent {
    std::string ownerID;
    std::string sessionID;
    std::string path;
  };
  // False when the queue is full and the row was dropped.
  bool Enqueue(PageView v);
  bool Enqueue(AppEvent e);
  // Waits until every queued row has been written (tests, shutdown).
  void Flush();
  // Writes what is queued and ends the writer; rows after that are dropped. The owner calls it
  // before the store closes, whoever else still holds the writer. A second call does nothing.
  void Stop();
  // Deletes page views older than 90 days and app events older than 180 days.
  void Prune();
  // Rows dropped because the queue was full, since start.
  std::uint64_t Dropped() const;

  struct State;

 private:
  std::shared_ptr<State> s_;
};

// The two middlewares of the landlord router's global chain (after the geo-blocker and the
// request metrics). The client address is the chain start's; the clock decides the dedup windows.
// They hold the writer weakly: its owner decides when it stops (before the store closes), and
// rows after that are not recorded.
// With the session key, the shared read-only demo account's visits are not recorded.
http::Middleware NewPageViewMiddleware(std::weak_ptr<AnalyticsWriter> w, const runtime::Clock* clock = nullptr,
                                       std::string secretKey = "");
// Records GET pages under /app of a verified tb_session (not partial updates, not /app/ping),
// under the session's owner.
http::Middleware NewAppEventsMiddleware(std::weak_ptr<AnalyticsWriter> w, std::string secretKey,
                                        const runtime::Clock* clock = nullptr);

}  // namespace middleware
