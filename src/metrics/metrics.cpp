// Request metrics.
#include "metrics/metrics.h"

#include <algorithm>

namespace metrics {

void Counter::Record(const http::Request& req) {
  std::string key = req.method + " " + req.routePattern;
  if (key == " " || key == "GET /app/ping") return;
  auto now = clock_.Now();
  std::lock_guard<std::mutex> lock(mu_);
  auto it = entries_.find(key);
  if (it == entries_.end()) it = entries_.emplace(std::move(key), Entry{}).first;
  ++it->second.count;
  it->second.lastHit = now;
}

std::vector<Hit> Counter::Top(int n) const {
  std::vector<Hit> out;
  {
    std::lock_guard<std::mutex> lock(mu_);
    out.reserve(entries_.size());
    for (const auto& [k, e] : entries_) out.push_back(Hit{k, e.count, e.lastHit});
  }
  std::sort(out.begin(), out.end(), [](const Hit& a, const Hit& b) { return a.Count > b.Count; });
  if (n > 0 && static_cast<size_t>(n) < out.size()) out.resize(n);
  return out;
}

Counter& Default() {
  static Counter c;
  return c;
}

http::Middleware Middleware(Counter& counter) {
  return [&counter](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    next(req, res);
    counter.Record(req);
  };
}

}  // namespace metrics
