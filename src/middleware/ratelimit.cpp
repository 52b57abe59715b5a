// The sliding-window rate limiter.
#include "middleware/ratelimit.h"

namespace middleware {

RateLimiter::RateLimiter(std::chrono::seconds window, size_t max, const runtime::Clock* clock)
    : window_(window), max_(max), clock_(clock), lastPurge_(now()) {}

bool RateLimiter::Allow(std::string_view key) {
  const auto t = now();
  bool purge;
  {
    std::lock_guard<std::mutex> lock(mu_);
    purge = t - lastPurge_ >= std::chrono::hours(1);
  }
  if (purge) Purge();
  std::shared_ptr<Bucket> b;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto& slot = buckets_[std::string(key)];
    if (!slot) slot = std::make_shared<Bucket>();
    b = slot;
  }
  std::lock_guard<std::mutex> lock(b->mu);
  while (!b->times.empty() && b->times.front() <= t - window_) b->times.pop_front();
  if (b->times.size() >= max_) return false;
  b->times.push_back(t);
  return true;
}

void RateLimiter::Purge() {
  const auto t = now();
  std::lock_guard<std::mutex> lock(mu_);
  lastPurge_ = t;
  for (auto it = buckets_.begin(); it != buckets_.end();) {
    bool recent = false;
    {
      std::lock_guard<std::mutex> bl(it->second->mu);
      for (auto ts : it->second->times)
        if (ts > t - window_) recent = true;
    }
    it = recent ? std::next(it) : buckets_.erase(it);
  }
}

void RateLimiter::Reset() {
  std::lock_guard<std::mutex> lock(mu_);
  buckets_.clear();
}

size_t RateLimiter::Keys() const {
  std::lock_guard<std::mutex> lock(mu_);
  return buckets_.size();
}

}  // namespace middleware
