// The rate limits and the spent anti-spam tokens counted in the database.
#include "middleware/shared_counts.h"

#include <atomic>
#include <chrono>

#include "runtime/log.h"
#include "store/store.h"
#include "store/wait_cap.h"

namespace middleware {
namespace {

using Rep = runtime::TimePoint::rep;

// The longest a rate-limit count waits on the database before it counts in this node's memory
// instead; and how long after such a failure the counts stay in memory without asking it.
constexpr std::chrono::milliseconds kCountWait{50};
constexpr std::chrono::seconds kAwayFor{1};

// Once an hour one caller wins the exchange and runs the clean-up on its way.
bool purgeDue(std::atomic<Rep>& last, runtime::TimePoint now) {
  Rep seen = last.load(std::memory_order_relaxed);
  if (now - runtime::TimePoint(runtime::TimePoint::duration(seen)) < std::chrono::hours(1)) return false;
  return last.compare_exchange_strong(seen, now.time_since_epoch().count());
}

// A warning at most every ten seconds: an unreachable database would otherwise log one per request.
void warnThrottled(std::atomic<Rep>& last, runtime::TimePoint now, std::string_view msg, const std::exception& e) {
  Rep seen = last.load(std::memory_order_relaxed);
  if (now - runtime::TimePoint(runtime::TimePoint::duration(seen)) < std::chrono::seconds(10)) return;
  if (last.compare_exchange_strong(seen, now.time_since_epoch().count())) logging::Warn(msg, {{"err", e.what()}});
}

class StoreLimits final : public Limits {
 public:
  StoreLimits(store::Store& db, const runtime::Clock* clock, std::int64_t maxScale)
      : db_(db),
        clock_(clock),
        maxScale_(maxScale < 1 ? 1 : maxScale),
        lastPurge_(now().time_since_epoch().count()),
        local_(NewMemoryLimits(maxScale_)) {}

  bool Allow(Limit which, std::string_view key) override {
    const LimitRule& rule = RuleOf(which);
    const runtime::TimePoint t = now();
    // While the database is away the request is counted in this node's memory, so a page that
    // needs no database (the sign-in form) answers without waiting on it.
    const auto steady = std::chrono::steady_clock::now().time_since_epoch().count();
    if (steady < awayUntil_.load(std::memory_order_relaxed)) return local_->Allow(which, key);
    if (purgeDue(lastPurge_, t)) purge(t);
    try {
      store::WaitAtMost shortWait(kCountWait);
      // A window that began a full window ago or more starts again with this request; otherwise
      // the request is counted while the window has room. No row back: refused, and not counted.
      std::int64_t hits = 0;
      return db_
          .QueryRowNoRLS(
              "INSERT INTO rate_limit_counters (limiter, counter_key, window_start, hits) VALUES ($1, $2, $3, 1) "
              "ON CONFLICT (limiter, counter_key) DO UPDATE SET "
              "hits = CASE WHEN rate_limit_counters.window_start <= $4 THEN 1 ELSE rate_limit_counters.hits + 1 END, "
              "window_start = CASE WHEN rate_limit_counters.window_start <= $4 THEN $3 "
              "ELSE rate_limit_counters.window_start END "
              "WHERE rate_limit_counters.window_start <= $4 OR rate_limit_counters.hits < $5 RETURNING hits",
              {rule.name, key, t, t - rule.window, static_cast<std::int64_t>(rule.max) * maxScale_})
          .TryScan(hits);
    } catch (const std::exception& e) {
      warnThrottled(lastWarn_, t, "ratelimit: count failed, counted on this node", e);
      awayUntil_.store((std::chrono::steady_clock::now() + kAwayFor).time_since_epoch().count(),
                       std::memory_order_relaxed);
      return local_->Allow(which, key);
    }
  }

  void Reset() override {
    local_->Reset();
    db_.ExecNoRLS("DELETE FROM rate_limit_counters");
  }

 private:
  runtime::TimePoint now() const { return clock_ ? clock_->Now() : runtime::SystemClock().Now(); }

  void purge(runtime::TimePoint t) {
    try {
      for (Limit l : kAllLimits)
        db_.ExecNoRLS("DELETE FROM rate_limit_counters WHERE limiter = $1 AND window_start <= $2",
                      {RuleOf(l).name, t - RuleOf(l).window});
    } catch (const std::exception& e) {
      logging::Warn("ratelimit: purge failed", {{"err", e.what()}});
    }
  }

  store::Store& db_;
  const runtime::Clock* clock_;
  const std::int64_t maxScale_;
  std::atomic<Rep> lastPurge_;
  std::atomic<Rep> lastWarn_{0};
  std::unique_ptr<Limits> local_;  // the counts while the database is away
  std::atomic<std::chrono::steady_clock::rep> awayUntil_{0};
};

class StoreSpentTokens final : public antispam::SpentTokens {
 public:
  explicit StoreSpentTokens(store::Store& db) : db_(db) {}

  bool Spend(std::string_view token, runtime::TimePoint now) override {
    if (purgeDue(lastPurge_, now)) {
      try {
        // A token lives kMaxAge after it was issued, and it was issued before it was spent.
        db_.ExecNoRLS("DELETE FROM antispam_spent_tokens WHERE spent_at < $1", {now - antispam::kMaxAge});
      } catch (const std::exception& e) {
        logging::Warn("antispam: purge failed", {{"err", e.what()}});
      }
    }
    try {
      return db_.ExecNoRLS(
                 "INSERT INTO antispam_spent_tokens (token, spent_at) VALUES ($1, $2) ON CONFLICT (token) DO NOTHING",
                 {token, now}) == 1;
    } catch (const std::exception& e) {
      warnThrottled(lastWarn_, now, "antispam: spend failed, token refused", e);
      return false;
    }
  }

 private:
  store::Store& db_;
  std::atomic<Rep> lastPurge_{0};
  std::atomic<Rep> lastWarn_{0};
};

}  // namespace

std::int64_t LimitScaleSetting(std::string_view appEnv, std::string_view setting) {
  if (appEnv != "test" || setting.empty() || setting.size() > 12) return 1;
  std::int64_t n = 0;
  for (char c : setting) {
    if (c < '0' || c > '9') return 1;
    n = n * 10 + (c - '0');
  }
  return n < 1 ? 1 : n;
}

std::unique_ptr<Limits> NewStoreLimits(store::Store& db, const runtime::Clock* clock, std::int64_t maxScale) {
  return std::make_unique<StoreLimits>(db, clock, maxScale);
}

std::unique_ptr<antispam::SpentTokens> NewStoreSpentTokens(store::Store& db) {
  return std::make_unique<StoreSpentTokens>(db);
}

}  // namespace middleware
