// The payment-reputation score, model "v1.0": from an identity's observations (rent periods with
// their lateness, formal notices, tenancy-document packs) a score from 0 to 10 made of how often,
// how recently and how steadily rent was paid on time, less the penalties; and the routines that
// load, compute and store it for one identity or for the identities of a push.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "runtime/clock.h"

namespace store {
class Store;
}

namespace reputation {

struct Observation {
  std::string Type;  // "bank_match", "formal_notice", "tt_doc_pack", or another kind
  runtime::TimePoint ObservedAt{};
  std::int64_t DaysLate = 0;
  double SeverityPoints = 0;
  bool Dormant = false;
  bool ExcludedFromScore = false;
  std::string TenancyID;
};

struct Result {
  double Score = 0;
  bool BelowThreshold = false;
  double Frequency = 0, Recency = 0, Stability = 0;
  double NoticesPenalty = 0, TTPackPenalty = 0;
  std::int64_t ObservedTenancies = 0, ObservedPeriods = 0;
  runtime::TimePoint WindowStart{}, WindowEnd{};  // the epoch when nothing was counted
  std::string ModelVersion = "v1.0";
};

struct MonthStat {
  int total = 0, onTime = 0;
};

// The weight of an observation of the given age in years: halves every year, 0 from three years.
double decayWeight(double ageYears);
// 10 × (1 − 4 × variance) of the months' on-time rates (10 × the rate for one month, 0 for none).
double stabilityScore(const std::map<std::string, MonthStat>& months);
// The model; pure.
Result Compute(const std::vector<Observation>& observations, runtime::TimePoint now);

// The identity's observations, oldest first. Throws std::runtime_error "pomrel: ...".
std::vector<Observation> LoadObservations(store::Store& db, const std::string& identityID);
// Writes (or overwrites) the identity's score row.
void SaveScore(store::Store& db, const std::string& identityID, bool realmeLinked, const Result& r);
// Loads, computes and stores one identity's score.
Result RecomputeIdentity(store::Store& db, const std::string& identityID, runtime::TimePoint now);

struct RecomputeOutcome {
  int recomputed = 0;
  std::vector<std::string> failures;  // "<identity>: <error>", one per identity that failed
};
// Recomputes the given identities (all that have observations when the list is empty), going on
// past an identity that fails. One run at a time in this process: a run started while another is
// running waits for it.
RecomputeOutcome Recompute(store::Store& db, const std::vector<std::string>& identityIDs, runtime::TimePoint now);

}  // namespace reputation
