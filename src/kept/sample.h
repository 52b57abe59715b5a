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

// An owner's properties and tenancies per slice of its rows that a step of the sample check takes.
inline constexpr int kIdsPerSlice = 500;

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
// and a write between two steps is seen whole by the next. `between`, asked before each step, may
// wait there (on the caller's thread) and answers whether to stop: the run then ends with the
// owners it checked whole, and the owner it was in the middle of comes first in the next run.
SampleRun SampleCheck(store::Store& db, int owners, const std::string& runKey,
                      std::chrono::system_clock::time_point now, const std::function<bool()>& between = {},
                      int idsPerSlice = kIdsPerSlice);

// The slices a run takes the owner's figures in: parted at every idsPerSlice-th of the owner's
// property and tenancy ids in order, so that each holds about that many of them.
std::vector<Slice> OwnerSlices(store::Store& db, const std::string& ownerID, int idsPerSlice = kIdsPerSlice);

// Whether a run takes the figure a slice at a time (else whole, in one step): a Sliced figure whose
// slices each cost a small part of the whole. Taken whole, as measured at 2,000 properties: the
// tenancies' payment totals (on PostgreSQL a slice of 500 ids reads a third of what the whole
// does, 61 of 183 ms), the rent awaiting a statement (a slice costs the whole on SQLite, 12 ms on
// PostgreSQL), and the properties' tenancy steps and month expenses (a slice's plan, once
// PostgreSQL plans the statement for any bounds, reads more than the whole: 1.9-4.4 s and 0.7 s),
// and the properties' month and year income (on SQLite the bounds do not reach the inner sums, so
// each slice costs the whole, 1.0 and 1.5 s: 41 slices of them made the run 133 s against 18 s).
bool TakenInSlices(const Figure& f);

// The latest run kept, or none.
std::optional<SampleRun> LastSampleCheck(store::Store& db);

// A difference as the log shows it: each part of its key and figures as it stands when it is a
// number, a date or time, an id or a flag, and "[text]" otherwise (an address, a bank line's
// description: nothing a person wrote reaches the log).
std::string LoggedParts(const std::string& joined);

}  // namespace kept
