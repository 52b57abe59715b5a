// An injectable clock: code that needs "now" takes a Clock so tests can fix the time.
#pragma once
#include <atomic>
#include <chrono>

namespace runtime {
using TimePoint = std::chrono::system_clock::time_point;

class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
};

// The real wall clock.
const Clock& SystemClock();

// A clock that stands still until moved; safe to read from several threads.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint t) : t_(t.time_since_epoch().count()) {}
  TimePoint Now() const override { return TimePoint(TimePoint::duration(t_.load())); }
  void Set(TimePoint t) { t_.store(t.time_since_epoch().count()); }
  void Advance(TimePoint::duration d) { t_.fetch_add(d.count()); }

 private:
  std::atomic<TimePoint::duration::rep> t_;
};
}  // namespace runtime
