// In-memory sliding-window rate limiting: per key, at most max accepted requests within the window.
// Refused requests are not recorded, so refusals never prolong the wait.
#pragma once
#include <chrono>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/clock.h"

namespace middleware {

class RateLimiter {
 public:
  // clock: "now" (the system clock when null). Idle keys are purged about once an hour, on a
  // later call, so the limiter needs no thread of its own.
  RateLimiter(std::chrono::seconds window, size_t max, const runtime::Clock* clock = nullptr);
  // True when the request may proceed (and it is recorded); false when the key already has max
  // requests later than now minus the window.
  bool Allow(std::string_view key);
  // Removes the keys without a request inside the window.
  void Purge();
  // Forgets every key.
  void Reset();
  size_t Keys() const;

 private:
  struct Bucket {
    std::mutex mu;
    std::deque<runtime::TimePoint> times;
  };
  runtime::TimePoint now() const { return clock_ ? clock_->Now() : runtime::SystemClock().Now(); }
  std::chrono::seconds window_;
  size_t max_;
  const runtime::Clock* clock_;
  mutable std::mutex mu_;
  std::unordered_map<std::string, std::shared_ptr<Bucket>> buckets_;
  runtime::TimePoint lastPurge_;
};

}  // namespace middleware
