// Request metrics: requests counted per method and matched route pattern since the process
// started, for the operator console's metrics page.
#pragma once
#include <cstdint>
#include <map>
#include <mutex>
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

class Counter {
 public:
  explicit Counter(const runtime::Clock& clock = runtime::SystemClock()) : clock_(clock) {}
  // Counts one finished request under "METHOD pattern". "GET /app/ping" is not counted. Keys are
  // bounded by the route table, since the pattern and not the request path is counted.
  void Record(const http::Request& req);
  // The busiest keys first (equal counts in no fixed order); all of them when n <= 0.
  std::vector<Hit> Top(int n) const;

 private:
  struct Entry {
    std::int64_t count = 0;
    runtime::TimePoint lastHit;
  };
  const runtime::Clock& clock_;
  mutable std::mutex mu_;
  std::map<std::string, Entry, std::less<>> entries_;
};

// The process-wide counter.
Counter& Default();

// Runs the next handler, then counts the request.
http::Middleware Middleware(Counter& counter = Default());

}  // namespace metrics
