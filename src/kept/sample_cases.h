// For the sample check's tests on both databases: three owners, each with a tenancy and a matched
// payment, taken two at a time in id order; rows corrupted by hand in one owner's figures are
// found when that owner's turn comes, logged without the text a person wrote, repaired and kept as
// the run's result; a run stopped before its first owner keeps the turn where it was.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "kept/kept.h"
#include "kept/sample.h"
#include "ledger/money_seed_testing.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace kepttest {

// A property let from 2026-01-01 with one matched payment of $660 on 2026-02-03; the tenancy's id.
inline std::string letWithPayment(store::Store& db, const std::string& owner,
                                  const std::string& tenancy = runtime::New()) {
  const std::string property = runtime::New(), tenant = runtime::New();
  db.WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Kent St', "
        "'Napier')",
        {property, owner});
    moneyseed::rent(q, owner, property, "2026-01-01", 66000);
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {tenant, owner});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-01'::date, NOW())",
        {tenancy, owner, property, tenant});
    moneyseed::payment(q, owner, tenancy, "2026-02-03", 66000, "rent");
  });
  return tenancy;
}

// Every difference of every figure of the owner, one per line.
inline std::string ownerDifferences(store::Store& db, const std::string& owner) {
  std::string out;
  for (const auto& f : kept::Registry())
    if (f.scope == kept::Scope::Owner)
      for (const auto& d : kept::Check(db, f, owner)) out += d.table + " [" + d.key + "]\n";
  return out;
}

inline void RunSampleCheckFindsLogsAndRepairs(store::Store& db, std::vector<std::string> owners) {
  using namespace std::chrono_literals;
  ASSERT_EQ(owners.size(), 3u);
  std::vector<std::string> tenancies;
  for (const auto& o : owners) tenancies.push_back(letWithPayment(db, o));
  std::sort(owners.begin(), owners.end());
  const runtime::TimePoint t0 = std::chrono::sys_days(std::chrono::year(2026) / 3 / 2) + 9h;
  EXPECT_FALSE(kept::LastSampleCheck(db)) << "no run yet";

  // The third owner's payment row carries a person's text, and its income since the start is off.
  std::string third;
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query("SELECT tenancy_id FROM tenancy_payments WHERE owner_id = $1::uuid", {owners[2]});
    ASSERT_TRUE(rows.Next());
    rows.Scan(third);
  });
  db.WithAdmin([&](store::Querier& q) {
    EXPECT_EQ(q.Exec("UPDATE tenancy_payments SET description = 'Rent J Smith 12-3456-7890123-00' WHERE owner_id = "
                     "$1::uuid",
                     {owners[2]}),
              1);
    EXPECT_EQ(q.Exec("UPDATE tenancy_income_since_start SET income_cents = 12345 WHERE owner_id = $1::uuid",
                     {owners[2]}),
              1);
  });
  ASSERT_NE(ownerDifferences(db, owners[2]), "");

  // The first run takes the first two owners: nothing differs.
  std::string log;
  logging::SetCapture(&log);
  const kept::SampleRun first = kept::SampleCheck(db, 2, "2026-03-02T09", t0);
  EXPECT_EQ(first.owners, 2);
  EXPECT_EQ(first.found, 0);
  EXPECT_TRUE(first.tables.empty());
  EXPECT_EQ(log.find("figure differs"), std::string::npos) << log;

  // A run stopped before its first owner checks none and keeps the turn.
  const kept::SampleRun stopped = kept::SampleCheck(db, 2, "2026-03-02T10", t0 + 1h, [] { return true; });
  EXPECT_EQ(stopped.owners, 0);

  // The next takes the third owner and the first again: both rows found, logged, repaired.
  const kept::SampleRun second = kept::SampleCheck(db, 2, "2026-03-02T11", t0 + 2h);
  logging::SetCapture(nullptr);
  EXPECT_EQ(second.owners, 2);
  EXPECT_EQ(second.found, 2);
  EXPECT_EQ(second.repaired, 2);
  EXPECT_EQ(second.failed, 0);
  EXPECT_EQ(second.tables, (std::vector<std::string>{"tenancy_income_since_start", "tenancy_payments"}));
  EXPECT_EQ(ownerDifferences(db, owners[2]), "");
  size_t lines = 0;
  for (size_t at = log.find("kept: figure differs"); at != std::string::npos;
       at = log.find("kept: figure differs", at + 1))
    ++lines;
  EXPECT_EQ(lines, 2u) << log;
  EXPECT_NE(log.find("table=tenancy_income_since_start"), std::string::npos) << log;
  EXPECT_NE(log.find("owner=" + owners[2]), std::string::npos) << log;
  EXPECT_NE(log.find("kept=12345"), std::string::npos) << log;
  EXPECT_NE(log.find("worked=66000"), std::string::npos) << log;
  EXPECT_NE(log.find(third), std::string::npos) << "the row's key is logged: " << log;
  EXPECT_NE(log.find("[text]"), std::string::npos) << log;
  EXPECT_EQ(log.find("Smith"), std::string::npos) << log;
  EXPECT_EQ(log.find("7890123"), std::string::npos) << log;

  // The console's last run is the second, as kept.
  const auto last = kept::LastSampleCheck(db);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->runKey, "2026-03-02T11");
  EXPECT_EQ(std::chrono::floor<std::chrono::seconds>(last->checkedAt), t0 + 2h);
  EXPECT_EQ(last->owners, 2);
  EXPECT_EQ(last->found, 2);
  EXPECT_EQ(last->repaired, 2);
  EXPECT_EQ(last->tables, second.tables);

  // The turn goes on with the second and third owners, and finds nothing left.
  const kept::SampleRun third_run = kept::SampleCheck(db, 2, "2026-03-02T12", t0 + 3h);
  EXPECT_EQ(third_run.owners, 2);
  EXPECT_EQ(third_run.found, 0);
  // More owners asked for than there are: each once.
  EXPECT_EQ(kept::SampleCheck(db, 10, "2026-03-02T13", t0 + 4h).owners, 3);
}

// A large owner (six lets, taken one id to a slice: a property, a tenancy and a tenant each, eighteen
// slices) is checked in short steps, each a slice or a part of a figure; a run stopped part way
// through the owner counts nothing and keeps the turn at it; the next finds the corruption in the
// last slice and repairs it, while a payment written between two of its steps is not taken for a
// difference.
inline void RunLargeOwnerInSteps(store::Store& db, const std::string& owner) {
  using namespace std::chrono_literals;
  const std::string last = "ffffffff-ffff-4fff-bfff-ffffffffffff";  // the owner's greatest id
  for (int i = 0; i < 5; ++i) letWithPayment(db, owner);
  letWithPayment(db, owner, last);
  const std::vector<kept::Slice> slices = kept::OwnerSlices(db, owner, 1);
  ASSERT_EQ(slices.size(), 18u);
  EXPECT_EQ(slices.back().from, last) << "the corrupted tenancy is in the last slice";
  db.WithAdmin([&](store::Querier& q) {
    EXPECT_EQ(q.Exec("UPDATE tenancy_income_since_start SET income_cents = 12345 WHERE tenancy_id = $1::uuid", {last}),
              1);
  });
  size_t checkSteps = 0;
  for (const auto& f : kept::Registry())
    if (!f.mark && !f.scheduled && f.scope == kept::Scope::Owner)
      checkSteps += kept::TakenInSlices(f) || kept::Parted(f) ? slices.size() : 1;
  ASSERT_GT(checkSteps, slices.size());

  const runtime::TimePoint t0 = std::chrono::sys_days(std::chrono::year(2026) / 3 / 2) + 9h;
  int asked = 0;
  const kept::SampleRun cut = kept::SampleCheck(
      db, 1, "2026-03-02T09", t0, [&] { return ++asked > 3; }, 1);
  EXPECT_EQ(cut.owners, 0);
  EXPECT_EQ(cut.steps, 3);
  EXPECT_EQ(cut.found, 0);

  // A payment of the first tenancy written between two steps of the next run.
  std::string first;
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query("SELECT id FROM tenancies WHERE owner_id = $1::uuid AND id <> $2::uuid ORDER BY id LIMIT 1",
                        {owner, last});
    ASSERT_TRUE(rows.Next());
    rows.Scan(first);
  });
  asked = 0;
  const kept::SampleRun run = kept::SampleCheck(
      db, 1, "2026-03-02T10", t0 + 1h,
      [&] {
        if (++asked == 4)
          db.WithAdmin([&](store::Querier& q) { moneyseed::payment(q, owner, first, "2026-02-10", 66000, "rent"); });
        return false;
      },
      1);
  EXPECT_EQ(run.owners, 1);
  EXPECT_EQ(run.found, 1);
  EXPECT_EQ(run.repaired, 1);
  EXPECT_EQ(run.failed, 0);
  EXPECT_EQ(run.tables, (std::vector<std::string>{"tenancy_income_since_start"}));
  // Every slice checked, the one slice rebuilt, every slice checked again.
  EXPECT_EQ(run.steps, static_cast<int>(2 * checkSteps + 1));
  EXPECT_EQ(ownerDifferences(db, owner), "");
  db.WithAdmin([&](store::Querier& q) {
    long long cents = 0;
    q.QueryRow("SELECT income_cents FROM tenancy_income_since_start WHERE tenancy_id = $1::uuid", {first}).Scan(cents);
    EXPECT_EQ(cents, 132000) << "the payment written between steps is kept";
  });
}

// With its rows taken away, every figure of an owner of six lets (and an expense each, and a payment
// two years before the others) is found missing row for row by the check a run makes, slice by
// slice, part by part or range by range, as by the whole check: each slice's, part's or range's
// bound takes each row of the definition once, none twice.
inline void RunSlicesFindWhatTheWholeFinds(store::Store& db, const std::string& owner) {
  std::vector<std::string> properties;
  for (int i = 0; i < 5; ++i) letWithPayment(db, owner);
  const std::string early = letWithPayment(db, owner);
  db.WithAdmin([&](store::Querier& q) { moneyseed::payment(q, owner, early, "2024-02-03", 66000, "rent"); });
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query("SELECT id FROM properties WHERE owner_id = $1::uuid ORDER BY id", {owner});
    while (rows.Next()) rows.Scan(properties.emplace_back());
    for (const auto& p : properties)
      q.Exec(
          "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, 'repairs', 'Tap', 12000, '2026-02-10')",
          {runtime::New(), owner, p});
  });
  const std::vector<kept::Slice> slices = kept::OwnerSlices(db, owner, 1);
  ASSERT_EQ(slices.size(), 18u) << "a property, a tenancy and a tenant each";
  EXPECT_EQ(kept::OwnerSlices(db, owner, 1000).size(), 1u) << "every id in one slice";
  int parted = 0, sliced = 0, ranged = 0, whole = 0;  // the figures that had rows to miss
  for (const auto& f : kept::Registry()) {
    if (f.mark || f.scheduled || f.scope != kept::Scope::Owner) continue;
    ASSERT_TRUE(kept::Check(db, f, owner).empty()) << f.table;
    db.WithAdmin([&](store::Querier& q) { q.Exec("DELETE FROM " + f.table + " WHERE owner_id = $1::uuid", {owner}); });
    std::vector<std::string> want, got;
    for (const auto& d : kept::Check(db, f, owner)) want.push_back(d.key + " " + d.worked);
    if (kept::Parted(f) || kept::Ranged(f)) {
      int asked = 0;
      const auto d = kept::CheckInParts(db, f, owner, slices, [&] { return ++asked > 1000; });
      ASSERT_TRUE(d) << f.table;
      if (kept::Parted(f)) EXPECT_EQ(asked, static_cast<int>(slices.size())) << f.table;
      // The lines' dates span two years: more than the first range's month.
      else EXPECT_GE(asked, 2) << f.table;
      for (const auto& x : *d) got.push_back(x.key + " " + x.worked);
    } else if (kept::TakenInSlices(f)) {
      for (const auto& s : slices)
        for (const auto& x : kept::Check(db, f, owner, s)) got.push_back(x.key + " " + x.worked);
    } else {
      got = want;
    }
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want) << f.table;
    if (!want.empty())
      (kept::Parted(f) ? parted : kept::Ranged(f) ? ranged : kept::TakenInSlices(f) ? sliced : whole) += 1;
    kept::Rebuild(db, f, owner);
    EXPECT_TRUE(kept::Check(db, f, owner).empty()) << f.table;
  }
  EXPECT_GE(parted, 4) << "the owner's sums over its properties";
  EXPECT_GE(ranged, 1) << "the bank line counts";
  EXPECT_GE(sliced, 8) << whole;
}

}  // namespace kepttest
