// The claims of the scheduled jobs' runs, told once and run on SQLite and on PostgreSQL: a run's
// lease keeps it its node's while renewed, a run cut short is taken over once its lease ran out and
// finished, a finished run, or one of an earlier day, is never run again, and a run whose claim
// could not be written is claimed again once the database answers. A test file defines its Env
// (db(), clock) before including this.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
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

// The store of a database that stops answering while down is set: each statement outside a scope
// fails, as the pool fails it while the server is out of reach.
class OutageStore : public store::Store {
 public:
  explicit OutageStore(store::Store& db) : db_(db) {}
  std::atomic<bool> down{false};
  std::int64_t ExecNoRLS(std::string_view sql, store::Args args) override {
    if (down) throw store::Error("pgstore: primary pool: the database is not answering");
    return db_.ExecNoRLS(sql, std::move(args));
  }
  void Ping() override { db_.Ping(); }
  store::Rows QueryNoRLS(std::string_view sql, store::Args args) override {
    if (down) throw store::Error("pgstore: primary pool: the database is not answering");
    return db_.QueryNoRLS(sql, std::move(args));
  }
  store::SingleRow QueryRowNoRLS(std::string_view sql, store::Args args) override {
    return db_.QueryRowNoRLS(sql, std::move(args));
  }
  void WithAdmin(store::ScopeFn fn) override { db_.WithAdmin(fn); }
  void WithOwner(std::string_view owner, store::ScopeFn fn) override { db_.WithOwner(owner, fn); }
  void WithOwnerRead(std::string_view owner, store::ScopeFn fn) override { db_.WithOwnerRead(owner, fn); }
  void WithOwnerTx(std::string_view owner, store::TxOptions opts, store::ScopeFn fn) override {
    db_.WithOwnerTx(owner, opts, fn);
  }
  void WithProfile(std::string_view profile, store::ScopeFn fn) override { db_.WithProfile(profile, fn); }

 private:
  store::Store& db_;
};

// Jobs due while the database is out of reach: their claims fail, and each run is claimed again by
// the next round of takeOverRuns once the database answers, and run once; a run whose day has gone
// by meanwhile is dropped, as the next day's run does its work.
template <class Env>
void unclaimedRunsClaimedAgain() {
  Env env;
  OutageStore db(*env.db());
  Handler h;
  h.DB = &db;
  h.Clock = &env.clock;
  runtime::StopSignal stop;
  std::map<std::string, int> ran;
  ClaimedJobs jobs;
  auto unclaimed = std::make_shared<UnclaimedRuns>();
  const auto job = [&](const char* name, RunEvery every) {
    return runOnce(
        h, name, every, [&ran, name](const runtime::StopSignal&) { ++ran[name]; }, &jobs, unclaimed);
  };
  const scheduler::Job reminders = job("reminders", RunEvery::Day);
  const scheduler::Job check = job("kept figures check", RunEvery::Hour);
  const scheduler::Job uploads = job("abandoned uploads", RunEvery::Day);
  const std::string today = jobRunKey(env.clock.Now(), RunEvery::Day);
  const std::string hour = jobRunKey(env.clock.Now(), RunEvery::Hour);

  db.down = true;
  reminders(stop);
  check(stop);
  EXPECT_TRUE(ran.empty());
  EXPECT_EQ(takeOverRuns(h, jobs, stop, unclaimed.get()), 0) << "the database still out of reach";
  db.down = false;
  EXPECT_EQ(takeOverRuns(h, jobs, stop, unclaimed.get()), 2);
  EXPECT_EQ(ran, (std::map<std::string, int>{{"reminders", 1}, {"kept figures check", 1}}));
  EXPECT_EQ(runState(env, "reminders", today), "finished|us");
  EXPECT_EQ(runState(env, "kept figures check", hour), "finished|us");
  EXPECT_EQ(takeOverRuns(h, jobs, stop, unclaimed.get()), 0) << "each run once";
  reminders(stop);
  EXPECT_EQ(ran["reminders"], 1) << "a finished run is not run again";

  // Out of reach until the next day: yesterday's run is dropped, and the new day's is made.
  db.down = true;
  uploads(stop);
  env.clock.Advance(std::chrono::hours(24));
  db.down = false;
  EXPECT_EQ(takeOverRuns(h, jobs, stop, unclaimed.get()), 0);
  EXPECT_EQ(ran.count("abandoned uploads"), 0u);
  EXPECT_EQ(runState(env, "abandoned uploads", today), "none");
  uploads(stop);
  EXPECT_EQ(ran["abandoned uploads"], 1);
}

}  // namespace handler::jobcases
