// Request metrics.
#include "metrics/metrics.h"

#include <algorithm>
#include <mutex>
#include <string_view>

namespace metrics {

void Counter::Record(const http::Request& req) {
  // Only a request with neither part is dropped: a GET that matched no route still counts, under
  // "GET " with its trailing blank.
  if (req.method.empty() && req.routePattern.empty()) return;
  // The key built in a buffer on the stack: no allocation for a key already counted.
  char buf[256];
  // Declared outside the branch because key may view it until the insertion below.
  std::string owned;
  std::string_view key;
  const std::size_t size = req.method.size() + 1 + req.routePattern.size();
  // A three-letter method with a 252-character pattern makes exactly 256 and still fits; one more
  // character takes the allocating branch.
  if (size <= sizeof buf) {
    std::copy(req.method.begin(), req.method.end(), buf);
    buf[req.method.size()] = ' ';
    std::copy(req.routePattern.begin(), req.routePattern.end(), buf + req.method.size() + 1);
    key = std::string_view(buf, size);
  } else {
    owned = req.method + " " + req.routePattern;
    key = owned;
  }
  if (key == "GET /app/ping") return;
  const auto now = clock_.Now().time_since_epoch().count();
  Entry* e = nullptr;
  {
    std::shared_lock lock(mu_);
    if (auto it = entries_.find(key); it != entries_.end()) e = it->second.get();
  }
  if (!e) {
    std::unique_lock lock(mu_);
    // Looked up again because another thread may have inserted the key between the two locks.
    auto it = entries_.find(key);
    if (it == entries_.end()) it = entries_.emplace(std::string(key), std::make_unique<Entry>()).first;
    e = it->second.get();
  }
  e->count.fetch_add(1, std::memory_order_relaxed);
  // The latest time wins when two requests of one key finish together.
  auto last = e->lastHit.load(std::memory_order_relaxed);
  // A failed exchange reloads last: with now 5 and last 3, if another thread stores 7 first, last
  // becomes 7 and the loop ends without moving the time back.
  while (last < now && !e->lastHit.compare_exchange_weak(last, now, std::memory_order_relaxed)) {
  }
}

namespace {
struct Ref {
  std::int64_t count;
  runtime::TimePoint::rep lastHit;
  const std::string* key;
};
Hit hitOf(const Ref& r) { return Hit{*r.key, r.count, runtime::TimePoint(runtime::TimePoint::duration(r.lastHit))}; }
}  // namespace

Summary Counter::Summarize(int n) const {
  std::vector<Ref> refs;
  {
    // The lock holds off insertions, but counts may still rise meanwhile. Each is read once, so
    // Total and Top come from the same numbers.
    std::shared_lock lock(mu_);
    refs.reserve(entries_.size());
    for (const auto& [k, e] : entries_)
      refs.push_back({e->count.load(std::memory_order_relaxed), e->lastHit.load(std::memory_order_relaxed), &k});
  }
  Summary s;
  s.Routes = refs.size();
  for (const Ref& r : refs) s.Total += r.count;
  const std::size_t keep = n > 0 ? std::min(refs.size(), static_cast<std::size_t>(n)) : refs.size();
  const auto busier = [](const Ref& a, const Ref& b) { return a.count > b.count; };
  // Only the first keep places are put in order; the rest stay unsorted and are not copied.
  std::partial_sort(refs.begin(), refs.begin() + static_cast<std::ptrdiff_t>(keep), refs.end(), busier);
  s.Top.reserve(keep);
  for (std::size_t i = 0; i < keep; ++i) s.Top.push_back(hitOf(refs[i]));
  return s;
}

std::vector<Hit> Counter::Top(int n) const { return Summarize(n).Top; }

Counter& Default() {
  static Counter c;
  return c;
}

http::Middleware Middleware(Counter& counter) {
  // The counter is held by reference and must outlive the middleware. A handler that throws out of
  // next is not counted.
  return [&counter](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    next(req, res);
    counter.Record(req);
  };
}

}  // namespace metrics
