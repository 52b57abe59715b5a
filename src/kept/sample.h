// The sample check of the kept figures: a few owners at a time, taken in turn in id order, each
// owner's figures compared with their definitions, each difference logged and repaired, and each
// run's result kept for the operator (kept_check_runs).
#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace store {
class Store;
}

namespace kept {

// One run of the sample check, as kept_check_runs holds it.
struct SampleRun {
  std::string runKey;  // the claimed run's key (scheduled_job_runs)
  std::chrono::system_clock::time_point checkedAt;
  int owners = 0;    // the owners whose figures were checked
  int found = 0;     // rows that differed from their definitions
  int repaired = 0;  // of those, the rows that equal their definitions after the rebuild
  int failed = 0;    // figures of an owner whose check or rebuild failed, or that still differ (each logged)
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
// turn at the same owners. stopped, asked between owners, ends the run early with what it checked.
SampleRun SampleCheck(store::Store& db, int owners, const std::string& runKey,
                      std::chrono::system_clock::time_point now, const std::function<bool()>& stopped = {});

// The latest run kept, or none.
std::optional<SampleRun> LastSampleCheck(store::Store& db);

// A difference as the log shows it: each part of its key and figures as it stands when it is a
// number, a date or time, an id or a flag, and "[text]" otherwise (an address, a bank line's
// description: nothing a person wrote reaches the log).
std::string LoggedParts(const std::string& joined);

}  // namespace kept
