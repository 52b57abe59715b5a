// Replica-lag breaker: one prober per interval, a 30-second fallback to the primary when tripped.
#include "store/postgres/lag_breaker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>

#include "runtime/log.h"

namespace store {

std::int64_t LagBreaker::nowUnix() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_.Now().time_since_epoch()).count();
}

// A caller that loses the exchange gets false at once and reads the replica, without waiting for
// the winner's probe to finish.
bool LagBreaker::shouldProbe(std::int64_t now) {
  std::int64_t last = probeLastUnix_.load();
  if (now - last < kProbeIntervalSec) return false;
  return probeLastUnix_.compare_exchange_strong(last, now);
}

void LagBreaker::trip(std::int64_t now, std::int64_t lagSec) {
  fallbackUntilUnix_.store(now + kOpenForSec);
  lastObservedLagSec_.store(lagSec);
}

std::chrono::milliseconds LagBreaker::ReadYourWritesWindow() const {
  // A measured lag of 2.9 s gives 2900 + 1000 = 3900 ms; 10 s is capped at 3000 and gives 4000.
  // Before a first measurement the result is 1000 ms.
  const std::int64_t ms = std::min<std::int64_t>(lastLagMs_.load(), kMaxLagSec * 1000);
  return std::chrono::milliseconds(ms + 1000);
}

LagBreaker::Target LagBreaker::Choose(const Probe& probe) {
  std::int64_t now = nowUnix();
  // Tested before shouldProbe, so reads during the fallback don't claim the probe slot and the
  // first read after it can probe.
  if (now < fallbackUntilUnix_.load()) return Target::Primary;
  if (!shouldProbe(now)) return Target::Replica;
  std::optional<double> lag;
  try {
    lag = probe();
  } catch (const std::exception& e) {
    // lastLagMs_ keeps its earlier value here, so a failed probe leaves ReadYourWritesWindow
    // unchanged.
    trip(now, -1);
    logging::Warn("db: replica probe failed, reads falling back to primary",
                  {{"err", e.what()}, {"open_for_sec", kOpenForSec}});
    return Target::Primary;
  }
  // Stored before the trip decision, so a lag that trips the breaker also widens
  // ReadYourWritesWindow; a negative lag counts as zero.
  if (lag && std::isfinite(*lag)) lastLagMs_.store(static_cast<std::int64_t>(std::max(0.0, *lag) * 1000.0));
  // Whole seconds: a lag of 2.9 s counts as 2.
  if (!lag || !std::isfinite(*lag) || std::trunc(*lag) < double(kMaxLagSec)) return Target::Replica;
  std::int64_t sec = static_cast<std::int64_t>(std::trunc(*lag));
  trip(now, sec);
  logging::Warn("db: replica lag breaker tripped, reads falling back to primary",
                {{"lag_sec", sec}, {"open_for_sec", kOpenForSec}});
  return Target::Primary;
}

}  // namespace store
