// Request metrics: requests counted per method and matched route pattern since the process
// started, for the operator console's metrics page.
#pragma once
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "http/router.h"
#include "runtime/clock.h"

namespace metrics {

struct Hit {
  std::string Route;  // method, a blank, and the route pattern
  std::int64_t Count = 0;
  runtime::TimePoint LastHit;
};

// What the metrics page shows: every key's requests added up, how many keys there are, and the
// busiest of them.
struct Summary {
  std::int64_t Total = 0;
  std::size_t Routes = 0;
  std::vector<Hit> Top;
};

class Counter {
 public:
  explicit Counter(const runtime::Clock& clock = runtime::SystemClock()) : clock_(clock) {}
  // Counts one finished request under "METHOD pattern". "GET /app/ping" is not counted. Keys are
  // bounded by the route table, since the pattern and not the request path is counted. A key
  // already seen is counted under a shared lock (its count and time are atomics), so requests on
  // several threads do not wait on one another.
  void Record(const http::Request& req);
  // The busiest keys first (equal counts in no fixed order); all of them when n <= 0.
  std::vector<Hit> Top(int n) const;
  // The total, the number of keys and the n busiest (all when n <= 0), copying only those n keys.
  Summary Summarize(int n) const;

 private:
  struct Entry {
    std::atomic<std::int64_t> count{0};
    std::atomic<runtime::TimePoint::rep> lastHit{0};
  };
  // Keys are never removed, so an entry's key and counts stay where they are once inserted.
  const runtime::Clock& clock_;
  mutable std::shared_mutex mu_;
  std::map<std::string, std::unique_ptr<Entry>, std::less<>> entries_;
};

// The process-wide counter.
Counter& Default();

// Runs the next handler, then counts the request.
http::Middleware Middleware(Counter& counter = Default());

}  // namespace metrics
