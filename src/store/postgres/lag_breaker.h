// The replica-lag breaker: decides whether an owner read may go to the read replica, probing the
// replica's lag at most once per interval and sending reads to the primary while it lags.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include "runtime/clock.h"

namespace store {

class LagBreaker {
 public:
  static constexpr std::int64_t kProbeIntervalSec = 5;
  static constexpr std::int64_t kOpenForSec = 30;
  static constexpr std::int64_t kMaxLagSec = 3;

  enum class Target { Primary, Replica };

  // The replica's lag in seconds, or nothing when the replica reports none. Throws on failure.
  using Probe = std::function<std::optional<double>()>;

  explicit LagBreaker(const runtime::Clock& clock) : clock_(clock) {}

  // Where an owner read goes now (the caller has already sent sticky requests and stores without
  // a replica to the primary). Probes when a probe is due, and trips the breaker for kOpenForSec
  // on a failed probe or a lag of kMaxLagSec whole seconds or more.
  Target Choose(const Probe& probe);

  // The replica could not be reached outside a probe: reads go to the primary for kOpenForSec.
  void TripUnreachable() { trip(nowUnix(), -1); }

  // True for exactly one caller per probe interval (compare-and-swap on the last probe second).
  bool shouldProbe(std::int64_t nowUnix);
  void trip(std::int64_t nowUnix, std::int64_t lagSec);

  std::int64_t probeLastUnix() const { return probeLastUnix_.load(); }
  std::int64_t fallbackUntilUnix() const { return fallbackUntilUnix_.load(); }
  // The lag that last tripped the breaker; -1 after a failed probe.
  std::int64_t lastObservedLagSec() const { return lastObservedLagSec_.load(); }
  // The lag the last successful probe measured, in milliseconds.
  std::int64_t lastLagMs() const { return lastLagMs_.load(); }
  // How long a writer's reads stay on the primary: the measured lag and a second, at most the lag
  // at which the breaker sends every read to the primary anyway, and a second.
  std::chrono::milliseconds ReadYourWritesWindow() const;

 private:
  std::int64_t nowUnix() const;

  const runtime::Clock& clock_;
  std::atomic<std::int64_t> probeLastUnix_{0};
  std::atomic<std::int64_t> fallbackUntilUnix_{0};
  std::atomic<std::int64_t> lastObservedLagSec_{0};
  std::atomic<std::int64_t> lastLagMs_{0};
};

}  // namespace store
