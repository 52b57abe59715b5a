// For the arrears page tests on both databases: the page's figures and rows, read through the kept
// rows of tenancy_arrears_watch, against every current tenancy worked out in full
// (loadActiveTenancyRows), after each kind of write that changes what arrears are computed from and
// on each day of the weeks that follow (the kept bound must hold whatever today is).
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "handler/handler.h"
#include "handler/tenancies/tenancies.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/list_pages.h"

namespace arrearswatchtest {

// A row as both loaders give it, in one line.
inline std::string rowText(const html::TenancyRow& r) {
  return r.Tenancy.ID + " " + r.PropertyAddress + " " + r.AllTenantNames + " " + std::to_string(r.WeeklyRentCents) + "/" +
         std::to_string(r.RentCentsPerPeriod) + "/" + r.PaymentFrequency + " owes " + std::to_string(r.ArrearsCents) + " for " +
         std::to_string(r.DaysInArrears);
}

// The page's figures and every page's rows in turn equal the rows worked out in full.
inline void expectPageAsWorkedOut(handler::Handler& h, const std::string& owner, const std::string& when) {
  SCOPED_TRACE(when);
  const std::vector<html::TenancyRow> all = handler::loadActiveTenancyRows(h, owner);
  std::int64_t inArrears = 0, owed = 0;
  std::vector<std::string> want, got;
  for (const auto& r : all) {
    want.push_back(rowText(r));
    if (r.ArrearsCents > 0) {
      ++inArrears;
      owed += r.ArrearsCents;
    }
  }
  for (int page = 1;; ++page) {
    const handler::ArrearsOverview o = handler::loadArrearsOverview(h, owner, page);
    if (o.Page != page) break;  // past the last page
    EXPECT_EQ(o.Active, static_cast<std::int64_t>(all.size()));
    EXPECT_EQ(o.InArrears, inArrears);
    EXPECT_EQ(o.ArrearsCents, owed);
    for (const auto& r : o.Rows) got.push_back(rowText(r));
    if (o.Rows.size() < static_cast<size_t>(html::kListPageSize)) break;
  }
  EXPECT_EQ(got, want);
}

// Owner a's tenancies of every kind; after each write, the page on each of the next 45 days.
inline void RunKeptRowsFollowEveryWrite(handler::Handler& h, runtime::FakeClock& clock, const std::string& a,
                                        const std::string& other) {
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(a, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto property = [&](const std::string& address) {
    std::string id = runtime::New();
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {id, a, address});
    return id;
  };
  auto tenancy = [&](const std::string& prop, const std::string& start, bool live = true) {
    std::string tenant = runtime::New(), id = runtime::New();
    exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Tenant ' || $3)", {tenant, a, start});
    exec(std::string("INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
                     "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, ") +
             (live ? "NOW())" : "NULL)"),
         {id, a, prop, tenant, start});
    return id;
  };
  auto rent = [&](const std::string& prop, const std::string& from, int weekly, const std::string& freq, int perPeriod = 0) {
    exec("INSERT INTO rent_schedule (owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, "
         "rent_cents_per_period) VALUES ($1::uuid, $2::uuid, $3::date, $4, $5, NULLIF($6, 0))",
         {a, prop, from, weekly, freq, perPeriod});
  };
  auto pay = [&](const std::string& tenancyID, const std::string& date, int cents) {
    std::string txn = runtime::New();
    exec("INSERT INTO transactions (id, owner_id, txn_date, amount_cents, description, match_status) VALUES "
         "($1::uuid, $2::uuid, $3::date, $4, 'rent', 'matched')",
         {txn, a, date, cents});
    exec("INSERT INTO transaction_matches (owner_id, transaction_id, tenancy_id, match_type) VALUES ($1::uuid, "
         "$2::uuid, $3::uuid, 'manual')",
         {a, txn, tenancyID});
    return txn;
  };
  const runtime::TimePoint start = clock.Now();
  // Each day from today (2026-03-01 in New Zealand) for 45 days, then back to today.
  auto sweep = [&](const std::string& after) {
    for (int day = 0; day < 45; ++day) {
      clock.Set(start + std::chrono::days{day});
      expectPageAsWorkedOut(h, a, after + ", day " + std::to_string(day));
      if (::testing::Test::HasFailure()) break;
    }
    clock.Set(start);
  };

  const std::string weekly = property("1 Weekly St"), fortnightly = property("2 Fortnightly St"),
                    monthly = property("3 Monthly St"), rising = property("4 Rising St"), tracked = property("5 Tracked St"),
                    draft = property("6 Draft St"), free = property("7 Free St"), ending = property("8 Ending St"),
                    ahead = property("9 Ahead St"), twin = property("1 Weekly St");
  const std::string tWeekly = tenancy(weekly, "2026-01-05");  // 8 weeks due on 1 March, 7 paid
  rent(weekly, "2026-01-05", 50000, "weekly");
  pay(tWeekly, "2026-01-05", 350000);
  const std::string tFortnightly = tenancy(fortnightly, "2026-02-02");  // paid two fortnights ahead
  rent(fortnightly, "2026-02-02", 40000, "fortnightly", 80000);
  const std::string fortnightPay = pay(tFortnightly, "2026-02-02", 320000);
  const std::string tMonthly = tenancy(monthly, "2026-01-31");  // month-end start, three months paid
  rent(monthly, "2026-01-31", 46154, "monthly", 200000);
  pay(tMonthly, "2026-01-31", 600000);
  const std::string tRising = tenancy(rising, "2026-02-01");  // a rise after today
  rent(rising, "2026-02-01", 30000, "weekly");
  rent(rising, "2026-03-20", 90000, "weekly");
  pay(tRising, "2026-02-01", 210000);
  const std::string tTracked = tenancy(tracked, "2025-06-02");  // tracked from February only
  rent(tracked, "2025-06-02", 45000, "weekly");
  exec("UPDATE tenancies SET arrears_from = '2026-02-02'::date WHERE id = $1::uuid", {tTracked});
  pay(tTracked, "2026-01-20", 900000);  // before the tracking start: does not count
  pay(tTracked, "2026-02-03", 180000);
  const std::string tDraft = tenancy(draft, "2026-02-01", false);
  rent(draft, "2026-02-01", 40000, "weekly");
  const std::string tFree = tenancy(free, "2026-02-01");  // rent cut to 0: not a row
  rent(free, "2026-02-01", 40000, "weekly");
  rent(free, "2026-02-15", 0, "weekly");
  const std::string tEnding = tenancy(ending, "2026-02-01");  // ends within the weeks swept
  rent(ending, "2026-02-01", 35000, "weekly");
  exec("UPDATE tenancies SET end_date = '2026-03-25'::date WHERE id = $1::uuid", {tEnding});
  const std::string tAhead = tenancy(ahead, "2026-04-06");  // starts after today
  rent(ahead, "2026-04-06", 38000, "weekly");
  const std::string tTwin = tenancy(twin, "2026-02-23");  // the same address as another property
  rent(twin, "2026-02-23", 20000, "weekly");
  // Many more paid-up tenancies than a page, so that the page walk crosses pages.
  for (int i = 0; i < 55; ++i) {
    const std::string p = property("Lane " + std::to_string(10 + i));
    rent(p, "2026-02-02", 30000 + 1000 * i, i % 3 == 0 ? "monthly" : i % 3 == 1 ? "fortnightly" : "weekly");
    pay(tenancy(p, "2026-02-02"), "2026-02-02", 400000 + 10000 * i);
  }
  // Another owner's tenancy, never on a's page.
  h.DB->WithOwner(other, [&](store::Querier& q) {
    std::string prop = runtime::New(), tenant = runtime::New();
    q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '0 Other St', 'Napier')",
           {prop, other});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Other')", {tenant, other});
    q.Exec("INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES "
           "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-05'::date, NOW())",
           {runtime::New(), other, prop, tenant});
    q.Exec("INSERT INTO rent_schedule (owner_id, property_id, effective_date, weekly_rent_cents) VALUES "
           "($1::uuid, $2::uuid, '2026-01-05'::date, 50000)",
           {other, prop});
  });
  sweep("made");
  const handler::ArrearsOverview first = handler::loadArrearsOverview(h, a, 1);
  EXPECT_GT(first.InArrears, 0);
  EXPECT_EQ(first.Page, 1);

  struct Write {
    const char* what;
    std::string sql;
    std::vector<std::string> args;
  };
  const std::string lateTxn = pay(tWeekly, "2026-03-02", 50000);
  sweep("a payment matched");
  const std::vector<Write> writes = {
      {"a payment's amount changed", "UPDATE transactions SET amount_cents = 20000 WHERE id = $1::uuid", {lateTxn}},
      {"a payment moved to another tenancy", "UPDATE transaction_matches SET tenancy_id = $2::uuid WHERE transaction_id = $1::uuid",
       {fortnightPay, tTwin}},
      {"a match removed", "DELETE FROM transaction_matches WHERE transaction_id = $1::uuid", {lateTxn}},
      {"a tracking start moved", "UPDATE tenancies SET arrears_from = '2026-01-15'::date WHERE id = $1::uuid", {tTracked}},
      {"an end date moved", "UPDATE tenancies SET end_date = '2026-04-30'::date WHERE id = $1::uuid", {tEnding}},
      {"a draft gone live", "UPDATE tenancies SET activated_at = NOW() WHERE id = $1::uuid", {tDraft}},
      {"a start moved", "UPDATE tenancies SET start_date = '2026-01-19'::date WHERE id = $1::uuid", {tMonthly}},
      {"a rent raised", "UPDATE rent_schedule SET weekly_rent_cents = 70000, rent_cents_per_period = NULL WHERE property_id = $1::uuid",
       {weekly}},
      {"a frequency changed", "UPDATE rent_schedule SET payment_frequency = 'weekly', rent_cents_per_period = NULL "
                              "WHERE property_id = $1::uuid",
       {monthly}},
      {"a rise brought forward", "UPDATE rent_schedule SET effective_date = '2026-03-02'::date WHERE property_id = $1::uuid "
                                 "AND effective_date = '2026-03-20'::date",
       {rising}},
      {"a rent row removed", "DELETE FROM rent_schedule WHERE property_id = $1::uuid AND weekly_rent_cents = 0", {free}},
      {"a matched line deleted", "DELETE FROM transactions WHERE id = $1::uuid", {fortnightPay}},
      {"a tenancy deleted", "DELETE FROM tenancies WHERE id = $1::uuid", {tTwin}},
  };
  for (const auto& w : writes) {
    std::vector<store::Arg> args;
    for (const auto& v : w.args) args.emplace_back(v);
    exec(w.sql, args);
    sweep(w.what);
    if (::testing::Test::HasFailure()) return;
  }
  // A rent added for a property that had none left, and a new tenancy there.
  rent(free, "2026-03-10", 41000, "fortnightly");
  tenancy(free, "2026-03-03");
  sweep("a rent row added");

  // Every tenancy has its kept row, of its own owner, with its end date; none for the deleted one.
  long long tenancies = 0, kept = 0, agree = 0;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM tenancies WHERE owner_id = $1::uuid", {a}).Scan(tenancies);
    q.QueryRow("SELECT COUNT(*) FROM tenancy_arrears_watch WHERE owner_id = $1::uuid", {a}).Scan(kept);
    q.QueryRow("SELECT COUNT(*) FROM tenancy_arrears_watch w JOIN tenancies t ON t.id = w.tenancy_id AND t.owner_id = "
               "w.owner_id AND t.property_id = w.property_id AND COALESCE(t.end_date::text, '') = COALESCE(w.end_date::text, '') "
               "WHERE w.owner_id = $1::uuid",
               {a})
        .Scan(agree);
  });
  EXPECT_EQ(kept, tenancies);
  EXPECT_EQ(agree, tenancies);
}

}  // namespace arrearswatchtest
