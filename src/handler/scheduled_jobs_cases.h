// The claims of the scheduled jobs' runs, told once and run on SQLite and on PostgreSQL: a run's
// lease keeps it its node's while renewed, a run cut short is taken over once its lease ran out and
// finished, and a finished run, or one of an earlier day, is never run again. A test file defines
// its Env (db(), clock) before including this.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "handler/scheduled_jobs.h"
#include "runtime/stop_signal.h"
#include "store/store.h"

namespace handler::jobcases {

using namespace std::chrono_literals;

template <class Env>
std::string runState(Env& env, const std::string& job, const std::string& key) {
  std::string state;
  if (!env.db()
           ->QueryRowNoRLS(
               "SELECT CASE WHEN finished_at IS NOT NULL THEN 'finished' WHEN lease_until > $3 THEN 'leased' "
               "ELSE 'expired' END || '|' || CASE WHEN node = 'gone:1' THEN 'gone' ELSE 'us' END FROM "
               "scheduled_job_runs WHERE job = $1 AND run_key = $2",
               {job, key, env.clock.Now()})
           .TryScan(state))
    return "none";
  return state;
}

template <class Env>
void leasesAndTakeover() {
  Env env;
  Handler h;
  h.DB = env.db();
  h.Clock = &env.clock;
  runtime::StopSignal stop;
  const runtime::TimePoint start = env.clock.Now();
  const std::string today = jobRunKey(start, RunEvery::Day);
  const std::string yesterday = jobRunKey(start - 24h, RunEvery::Day);
  std::map<std::string, int> ran;
  ClaimedJobs jobs;
  for (const char* name : {"reminders", "signing-request expiry", "abandoned uploads"})
    jobs.emplace_back(name, ClaimedJob{RunEvery::Day, [&ran, name](const runtime::StopSignal&) { ++ran[name]; }});

  // A node that stopped under today's reminder run, its lease still live; an unfinished run of
  // yesterday; a run from before leases, begun a minute ago and never finished.
  auto insert = [&](const std::string& job, const std::string& key, runtime::TimePoint started,
                    std::optional<runtime::TimePoint> lease) {
    env.db()->ExecNoRLS(
        "INSERT INTO scheduled_job_runs (job, run_key, node, started_at, lease_until) VALUES ($1, $2, "
        "'gone:1', $3, $4)",
        {job, key, started, lease});
  };
  insert("reminders", today, start, start + kJobRunLease);
  insert("signing-request expiry", yesterday, start - 24h, start - 24h + kJobRunLease);
  insert("abandoned uploads", today, start - 1min, std::nullopt);

  EXPECT_FALSE(claimJobRun(h, "reminders", today)) << "a live lease is its node's";
  EXPECT_EQ(takeOverRuns(h, jobs, stop), 1) << "only the run from before leases";
  EXPECT_EQ(ran, (std::map<std::string, int>{{"abandoned uploads", 1}}));
  EXPECT_EQ(runState(env, "abandoned uploads", today), "finished|us");
  EXPECT_EQ(runState(env, "reminders", today), "leased|gone");

  // The lease runs out: the run is taken over, run where it stopped and finished, once.
  env.clock.Advance(kJobRunLease + 1s);
  EXPECT_EQ(takeOverRuns(h, jobs, stop), 1);
  EXPECT_EQ(ran["reminders"], 1);
  EXPECT_EQ(runState(env, "reminders", today), "finished|us");
  EXPECT_EQ(takeOverRuns(h, jobs, stop), 0);
  EXPECT_FALSE(claimJobRun(h, "reminders", today)) << "a finished run is never run again";
  EXPECT_EQ(ran["reminders"], 1);
  // Yesterday's run is left: today's run does its work.
  EXPECT_EQ(ran.count("signing-request expiry"), 0u);
  EXPECT_EQ(runState(env, "signing-request expiry", yesterday), "expired|gone");

  // A run whose node renews its lease stays its node's past the first lease; unrenewed, it goes.
  const std::string key = jobRunKey(env.clock.Now(), RunEvery::TenMinutes);
  ASSERT_TRUE(claimJobRun(h, "stale credit-check sweep", key));
  env.clock.Advance(kJobRunLease - 10s);
  EXPECT_TRUE(renewJobRun(h, "stale credit-check sweep", key));
  env.clock.Advance(30s);
  EXPECT_EQ(runState(env, "stale credit-check sweep", key), "leased|us");
  env.clock.Advance(kJobRunLease);
  EXPECT_EQ(runState(env, "stale credit-check sweep", key), "expired|us");
  // Once another node has taken it over, this one's renewal fails and its end is not noted.
  env.db()->ExecNoRLS("UPDATE scheduled_job_runs SET node = 'gone:1' WHERE job = 'stale credit-check sweep'");
  EXPECT_FALSE(renewJobRun(h, "stale credit-check sweep", key));
  finishJobRun(h, "stale credit-check sweep", key);
  EXPECT_EQ(runState(env, "stale credit-check sweep", key), "expired|gone");

  // A claimed run's job runs under its lease, and its end is noted even when the job throws.
  const std::string month = jobRunKey(env.clock.Now(), RunEvery::Month);
  ASSERT_TRUE(claimJobRun(h, "rent-increase reminders", month));
  EXPECT_THROW(runClaimed(
                   h, "rent-increase reminders", month,
                   [&](const runtime::StopSignal&) {
                     EXPECT_EQ(runState(env, "rent-increase reminders", month), "leased|us");
                     throw std::runtime_error("mail server gone");
                   },
                   stop),
               std::runtime_error);
  EXPECT_EQ(runState(env, "rent-increase reminders", month), "finished|us");
}

}  // namespace handler::jobcases
