// The sample check of the kept figures: a few owners at a time, taken in turn in id order, each
// owner's figures compared with their definitions, each difference logged and repaired, and each
// run's result kept for the operator (kept_check_runs).
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kept/kept.h"

namespace store {
class Store;
}

namespace kept {

// An owner's properties, tenancies, tenants, landlord contacts and tradespeople per slice of its
// rows that a step of the sample check takes, a property counted once for itself and once for each
// of its tenancies (what a property's figures are worked from is its tenancies' rows), and a tenant,
// contact or tradesperson kTextWeight times (the search pieces of its name and email, keyed by its
// id): at 2,000 properties, 25 to 50 tenancies or about 17 tenants, a step of about 1-5 ms on either
// database.
inline constexpr int kIdsPerSlice = 50;
inline constexpr int kTextWeight = 3;

// One run of the sample check, as kept_check_runs holds it.
struct SampleRun {
  std::string runKey;  // the claimed run's key (scheduled_job_runs)
  std::chrono::system_clock::time_point checkedAt;
  int owners = 0;    // the owners whose figures were checked
  int found = 0;     // rows that differed from their definitions
  int repaired = 0;  // of those, the rows that equal their definitions after the rebuild
  int failed = 0;    // figures of an owner whose check or rebuild failed, or that still differ (each logged)
  int steps = 0;     // the steps taken (each a slice of a figure checked or rebuilt, in its own transaction)
  // The tables where rows differed, in the registry's order.
  std::vector<std::string> tables;
};

// Checks every figure of an owner that has a definition (the platform's figures are checked whole,
// by `tallowbrook kept check`; a scheduled figure is left to its job) for the next `owners` owners
// after the previous run's last, from the first again once the last owner is passed. Logs each
// difference (its table, owner, key and figures, any text of the figures left out); rebuilds an
// owner's differing figures in the registry's order and checks all of its figures again (what a
// feeder's rebuild moved is rebuilt in a second pass); and keeps the run under runKey (replacing a
// run of that key that was cut short). A figure whose check or rebuild fails, or that still
// differs, is logged and counted, and the run goes on, so one failing figure does not hold the
// turn at the same owners.
//
// The work is taken in short steps: each figure of an owner a slice of its rows at a time (by a
// range of its first key, an id: OwnerSlices), each slice checked in its own read-only transaction
// and rebuilt in its own write, so that a large owner's check never holds the database for long
// and a write between two steps is seen whole by the next; a figure of sums over the owner's
// properties (Parted) a part at a time, and a count of the rows of one table (Ranged) a range of
// their dates at a time, its parts summed within one read-only transaction and rebuilt whole when
// it differs. `between`, asked before each step, may
// wait there (on the caller's thread) and answers whether to stop: the run then ends with the
// owners it checked whole, and the owner it was in the middle of comes first in the next run.
SampleRun SampleCheck(store::Store& db, int owners, const std::string& runKey,
                      std::chrono::system_clock::time_point now, const std::function<bool()>& between = {},
                      int idsPerSlice = kIdsPerSlice);

// The slices a run takes the owner's figures in: the owner's property, tenancy, tenant, landlord
// contact and tradesperson ids in order, parted so that each slice holds at most idsPerSlice of
// them as counted above (an id that counts for more on its own alone in its slice).
std::vector<Slice> OwnerSlices(store::Store& db, const std::string& ownerID, int idsPerSlice = kIdsPerSlice);

// Whether a run takes the figure a slice at a time, each slice checked in its own transaction: a
// Sliced figure that is not Parted. A Parted figure is taken a part (a slice) at a time within one
// read-only transaction (CheckInParts), each part a step; any other figure is taken whole, in one
// step. The definitions' marks carry each slice's bound into the statements that read the rows,
// so that a slice costs its part of the whole on both databases, under a plan made for any bounds.
bool TakenInSlices(const Figure& f);

// The latest run kept, or none.
std::optional<SampleRun> LastSampleCheck(store::Store& db);

// A difference as the log shows it: each part of its key and figures as it stands when it is a
// number, a date or time, an id or a flag, and "[text]" otherwise (an address, a bank line's
// description: nothing a person wrote reaches the log).
std::string LoggedParts(const std::string& joined);

}  // namespace kept
