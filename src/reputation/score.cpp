// The payment-reputation score model and its storage.
#include "reputation/score.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <set>
#include <stdexcept>

#include "store/store.h"

namespace reputation {
namespace {

// Turns a tenant's stored observations into a score from 0 to 10 and writes it back. Recompute
// takes a list of identities and calls RecomputeIdentity for each, which loads the observations,
// runs Compute and saves the result. Compute and its helpers touch no database and take the
// current time as an argument, so equal input gives equal results. Recomputing an identity
// replaces its stored row. Runs of Recompute are serialised by one process-wide mutex.
double hoursBetween(runtime::TimePoint from, runtime::TimePoint to) {
  return std::chrono::duration<double, std::ratio<3600>>(to - from).count();
}

// The calendar month in UTC, such as "2026-01". A payment near midnight can therefore fall in
// another month than on a local calendar.
std::string monthKey(runtime::TimePoint t) {
  const auto ymd = std::chrono::year_month_day{std::chrono::floor<std::chrono::days>(t)};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u", int(ymd.year()), unsigned(ymd.month()));
  return buf;
}

std::mutex& runMutex() {
  static std::mutex m;
  return m;
}

}  // namespace

// Age is in years and the weight halves with each: 1 at zero, 0.5 after one, 0.25 after two. Just
// before three it is about 0.125, then it drops straight to 0. An observation dated in the future
// counts as new.
double decayWeight(double age) {
  if (age < 0) age = 0;
  if (age >= 3) return 0;
  return std::exp(-std::log(2.0) * age);
}

// Scores how little the on-time rate varies from month to month. Rates between 0 and 1 have a
// variance of at most 0.25, so 4 * var stays within 0 to 1. Rates of 1, 1 and 0.5 have variance
// 0.056 and score about 7.8; rates of 1 and 0 score 0.
double stabilityScore(const std::map<std::string, MonthStat>& months) {
  std::vector<double> rates;
  for (const auto& [_, m] : months)
    if (m.total > 0) rates.push_back(double(m.onTime) / double(m.total));
  if (rates.empty()) return 0;
  // One month has no spread to measure, so its rate itself is scaled to 10.
  if (rates.size() == 1) return 10 * rates[0];
  double mean = 0;
  for (double r : rates) mean += r;
  mean /= double(rates.size());
  double var = 0;
  for (double r : rates) var += (r - mean) * (r - mean);
  var /= double(rates.size());
  return std::max(0.0, 10 * (1 - 4 * var));
}

Result Compute(const std::vector<Observation>& obs, runtime::TimePoint now) {
  Result r;
  std::set<std::string> tenancies;
  std::map<std::string, MonthStat> months;
  std::int64_t periods = 0, onTime = 0;
  bool haveWindow = false, haveOnTime = false;
  runtime::TimePoint lastOnTime{};
  double notices = 0, packs = 0;
  for (const auto& o : obs) {
    if (o.Dormant || o.ExcludedFromScore) continue;
    // 8766 hours is a year of 365.25 days.
    const double w = decayWeight(hoursBetween(o.ObservedAt, now) / 8766.0);
    // Observations three years old or older are left out of everything below, including the window
    // and the tenancy count.
    if (w == 0) continue;
    if (!o.TenancyID.empty()) tenancies.insert(o.TenancyID);
    if (!haveWindow || o.ObservedAt < r.WindowStart) r.WindowStart = o.ObservedAt;
    if (!haveWindow || o.ObservedAt > r.WindowEnd) r.WindowEnd = o.ObservedAt;
    haveWindow = true;
    // Bank matches are counted whole, whatever their age. The decay weight scales only the two
    // penalty sums below.
    if (o.Type == "bank_match") {
      ++periods;
      // Up to two days late still counts as on time, and so does an early payment.
      const bool ok = o.DaysLate <= 2;
      auto& m = months[monthKey(o.ObservedAt)];
      ++m.total;
      if (ok) {
        ++onTime;
        ++m.onTime;
        if (!haveOnTime || o.ObservedAt > lastOnTime) lastOnTime = o.ObservedAt;
        haveOnTime = true;
      }
    } else if (o.Type == "formal_notice") {
      // Old notices fade: 4 points from a year ago add 2.
      notices += w * o.SeverityPoints;
    } else if (o.Type == "tt_doc_pack") {
      packs += w * o.SeverityPoints;
    }
  }
  r.ObservedTenancies = std::int64_t(tenancies.size());
  r.ObservedPeriods = periods;
  double windowDays = 0;
  if (haveWindow && periods > 1) {
    const double span = hoursBetween(r.WindowStart, r.WindowEnd) / 24.0;
    // n payments enclose n - 1 gaps, so one average gap is added to cover the last period.
    // Thirteen weekly payments span 84 days and count as 91. Requiring more than one period keeps
    // the divisor above zero.
    windowDays = span + span / double(periods - 1);
  }
  // Both conditions must be met for a score. Twelve weekly payments give 77 + 7 = 84 days and stay
  // below. The counts and window are already set by then, so they are saved even without a score.
  if (periods < 10 || windowDays < 85) {
    r.BelowThreshold = true;
    return r;
  }
  r.Frequency = double(onTime) * 10 / double(periods);
  if (haveOnTime) {
    const double days = hoursBetween(lastOnTime, now) / 24.0;
    // Full marks for 14 days after the last on-time payment, then a straight fall to 0 at day 720.
    // After 367 days it is 10 * (1 - 353/706) = 5.
    r.Recency = days <= 14 ? 10 : std::max(0.0, 10 * (1 - (days - 14) / 706));
  }
  r.Stability = stabilityScore(months);
  // The cap limits notices to 1 point off the score; the next line limits packs to 2.
  r.NoticesPenalty = std::min(notices, 10.0) * 0.1;
  r.TTPackPenalty = std::min(packs, 10.0) * 0.2;
  // The three weights add up to 1, so components of 10 give 10. Recency 10, frequency 9 and
  // stability 8 give 3 + 4.5 + 1.6 = 9.1 before penalties.
  double s = 0.3 * r.Recency + 0.5 * r.Frequency;
  s += 0.2 * r.Stability;
  s -= r.NoticesPenalty;
  s -= r.TTPackPenalty;
  // Penalties can exceed a low weighted sum, so the result is held at 0.
  r.Score = std::clamp(s, 0.0, 10.0);
  return r;
}

std::vector<Observation> LoadObservations(store::Store& db, const std::string& identityID) {
  std::vector<Observation> out;
  try {
    db.WithAdmin([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT observation_type, observed_at, COALESCE(days_late, 0), COALESCE(severity_points, 0), dormant, "
          "excluded_from_score, COALESCE(CAST(tenancy_id AS TEXT), '') FROM tenant_reputation_observations "
          "WHERE identity_id = $1 ORDER BY observed_at",
          {identityID});
      while (rows.Next()) {
        Observation o;
        rows.Scan(o.Type, o.ObservedAt, o.DaysLate, o.SeverityPoints, o.Dormant, o.ExcludedFromScore, o.TenancyID);
        out.push_back(std::move(o));
      }
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("pomrel: load observations: ") + e.what());
  }
  return out;
}

void SaveScore(store::Store& db, const std::string& identityID, bool realmeLinked, const Result& r) {
  // A window end still at the default time point means nothing was counted, and is stored as NULL
  // rather than as 1970.
  auto when = [](runtime::TimePoint t) { return t == runtime::TimePoint{} ? store::Arg(nullptr) : store::Arg(t); };
  try {
    db.WithAdmin([&](store::Querier& q) {
      // One row per identity: a second save overwrites each listed column. Below the threshold
      // score_v1 is NULL, so "no score yet" cannot be mistaken for a score of 0.
      q.Exec(
          "INSERT INTO tenant_reputation_scores (identity_id, score_v1, below_threshold, recency_component, "
          "frequency_component, stability_component, notices_penalty, tt_pack_penalty, observed_tenancies_count, "
          "observed_periods_count, observation_window_start, observation_window_end, realme_linked, model_version, "
          "computed_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15) "
          "ON CONFLICT (identity_id) DO UPDATE SET score_v1 = excluded.score_v1, below_threshold = excluded.below_threshold, "
          "recency_component = excluded.recency_component, frequency_component = excluded.frequency_component, "
          "stability_component = excluded.stability_component, notices_penalty = excluded.notices_penalty, "
          "tt_pack_penalty = excluded.tt_pack_penalty, observed_tenancies_count = excluded.observed_tenancies_count, "
          "observed_periods_count = excluded.observed_periods_count, "
          "observation_window_start = excluded.observation_window_start, "
          "observation_window_end = excluded.observation_window_end, realme_linked = excluded.realme_linked, "
          "model_version = excluded.model_version, computed_at = excluded.computed_at",
          {identityID, r.BelowThreshold ? store::Arg(nullptr) : store::Arg(r.Score), r.BelowThreshold, r.Recency,
           r.Frequency, r.Stability, r.NoticesPenalty, r.TTPackPenalty, r.ObservedTenancies, r.ObservedPeriods,
           when(r.WindowStart), when(r.WindowEnd), realmeLinked, r.ModelVersion, runtime::SystemClock().Now()});
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("pomrel: save score: ") + e.what());
  }
}

// Loading, the link check and saving are separate database calls. An exception in either of the
// first two leaves the stored score as it was.
Result RecomputeIdentity(store::Store& db, const std::string& identityID, runtime::TimePoint now) {
  auto obs = LoadObservations(db, identityID);
  std::string flt;
  try {
    db.WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT COALESCE(realme_flt, '') FROM tenant_reputation_identities WHERE id = $1", {identityID})
          .Scan(flt);
    });
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("pomrel: check realme link: ") + e.what());
  }
  Result r = Compute(obs, now);
  SaveScore(db, identityID, !flt.empty(), r);
  return r;
}

RecomputeOutcome Recompute(store::Store& db, const std::vector<std::string>& identityIDs, runtime::TimePoint now) {
  // Held until return, so a second call in this process waits for the first to finish.
  std::lock_guard<std::mutex> one(runMutex());
  std::vector<std::string> ids = identityIDs;
  // An empty list means every identity that has observations; one without any is not visited.
  if (ids.empty()) {
    try {
      db.WithAdmin([&](store::Querier& q) {
        auto rows = q.Query("SELECT DISTINCT CAST(identity_id AS TEXT) FROM tenant_reputation_observations");
        while (rows.Next()) {
          std::string id;
          rows.Scan(id);
          ids.push_back(std::move(id));
        }
      });
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("pomrel: recompute all query: ") + e.what());
    }
  }
  RecomputeOutcome out;
  for (const auto& id : ids) {
    try {
      RecomputeIdentity(db, id, now);
      ++out.recomputed;
    } catch (const std::exception& e) {
      // One identity's failure is noted with its id and the loop goes on, so the others still get
      // their scores. A failure to list the identities throws instead.
      out.failures.push_back(id + ": " + e.what());
    }
  }
  return out;
}

}  // namespace reputation
