// For the money tests on both databases: the rent reconciliation page as read from the owner's kept
// report against the report worked afresh, after each kind of write it is worked from (payments
// matched, re-dated and unmatched; rent rows added, changed and removed; a tracking start set, a
// start moved, an end set and cleared; a tenancy added, moved to another property, removed; a
// property's address and zone changed, the property removed; a property with its tenancy moved to
// another owner) and after days pass. At each step the figures must have changed (so a stale kept
// report would show), and a second read must come from the kept report. A write of another owner
// leaves the owner's kept report as it was. Run on a migrated database at 2026-03-01 in New Zealand
// with two owners.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "handler/handler.h"
#include "handler/money/reconciliation.h"
#include "handler/properties/properties.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace recontest {

// Every figure of the page's rows and sums, in order, as one text (so that a difference shows).
inline std::string pageText(const html::ReconciliationData& d) {
  std::string out = fmt::format("{} of {}: expected {} paid {} short {} over {}; {} short {} ahead {} reconciled\n",
                                d.List.Page, d.List.All, d.TotalExpectedCents, d.TotalPaidCents, d.TotalShortfallCents,
                                d.TotalOverpaidCents, d.ShortCount, d.AheadCount, d.ReconciledCount);
  for (const auto& r : d.Rows) {
    out += fmt::format("{} {} {} [{}] {} {} {} {} {}", store::NormalizeID(r.TenancyID), store::NormalizeID(r.PropertyID),
                       r.PropertyAddress, r.TenantNames, r.Status, r.ExpectedCents, r.PaidCents, r.ShortfallCents,
                       r.OverpaidCents);
    for (const auto& g : r.Gaps)
      out += fmt::format(" ({} {} {} {} {})", g.DueDate, g.DueAmountCents, g.PaidAmountCents, g.ShortfallCents, g.DaysLate);
    out += "\n";
  }
  return out;
}

// The page worked afresh from every active tenancy (loadReconciliationData), as the kept report
// must give it.
inline std::string workedPage(handler::Handler& h, const std::string& owner, int page) {
  const auto rows = handler::loadReconciliationData(h, owner);
  html::ReconciliationData d;
  d.List.Matched = d.List.All = static_cast<std::int64_t>(rows.size());
  html::listPagesFor(d.List, page);
  const size_t first = static_cast<size_t>(html::listPageOffset(d.List));
  for (size_t i = 0; i < rows.size(); ++i) {
    const auto& r = rows[i];
    d.TotalExpectedCents += r.ExpectedCents;
    d.TotalPaidCents += r.PaidCents;
    d.TotalShortfallCents += r.ShortfallCents;
    d.TotalOverpaidCents += r.OverpaidCents;
    if (r.Status == "short") ++d.ShortCount;
    else if (r.Status == "ahead") ++d.AheadCount;
    else ++d.ReconciledCount;
    if (i >= first && i < first + html::kListPageSize) d.Rows.push_back(r);
  }
  return pageText(d);
}

inline void CheckKeptReconciliation(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner,
                                    const std::string& other) {
  auto exec = [&](const std::string& who, const std::string& sql, store::Args args) {
    h.DB->WithOwner(who, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto property = [&](const std::string& who, const std::string& line1, const std::string& from, int weekly,
                      const std::string& frequency) {
    const std::string id = runtime::New();
    exec(who, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {id, who, line1});
    exec(who,
         "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5, $6)",
         {runtime::New(), who, id, from, weekly, frequency});
    return id;
  };
  auto tenancy = [&](const std::string& who, const std::string& prop, const std::string& start, const std::string& name) {
    const std::string tenant = runtime::New(), id = runtime::New();
    exec(who, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {tenant, who, name});
    exec(who,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, $3::uuid, "
         "$4::uuid, $5::date)",
         {id, who, prop, tenant, start});
    return id;
  };
  auto pay = [&](const std::string& who, const std::string& tn, const std::string& date, int cents) {
    const std::string txn = runtime::New();
    exec(who,
         "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status) "
         "VALUES ($1::uuid, $2::uuid, $3::date, 'RENT', $4, 'matched')",
         {txn, who, date, cents});
    exec(who,
         "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, 'manual')",
         {runtime::New(), who, txn, tn});
    return txn;
  };

  // 51 tenancies that paid all or a week of three weeks' rent, so that the report has two pages,
  // and those the steps change (their addresses sort first and last).
  for (int i = 0; i < 51; ++i) {
    char line1[16];
    std::snprintf(line1, sizeof line1, "%02d Long Rd", i + 1);
    const std::string p = property(owner, line1, "2026-02-08", 10000, "weekly");
    pay(owner, tenancy(owner, p, "2026-02-08", "T" + std::to_string(i)), "2026-02-08", i % 3 ? 30000 : 10000);
  }
  const std::string p1 = property(owner, "00 First St", "2026-01-04", 50000, "weekly");
  const std::string p2 = property(owner, "99 Last St", "2025-12-01", 40000, "monthly");
  const std::string t1 = tenancy(owner, p1, "2026-01-04", "Ann");
  const std::string t2 = tenancy(owner, p2, "2025-12-01", "Bob");
  pay(owner, t1, "2026-01-04", 200000);
  const std::string theirs = property(other, "1 Their St", "2026-02-01", 30000, "weekly");
  const std::string theirTenancy = tenancy(other, theirs, "2026-02-01", "Cy");

  std::string before[2];
  auto agree = [&](const std::string& step, bool changes) {
    for (int page : {1, 2}) {
      const std::string want = workedPage(h, owner, page);
      bool first = false, second = false;
      EXPECT_EQ(pageText(handler::loadReconciliationPage(h, owner, page, &first)), want) << step << ", page " << page;
      EXPECT_EQ(pageText(handler::loadReconciliationPage(h, owner, page, &second)), want) << step << ", page " << page;
      EXPECT_TRUE(second) << step << ": read again from the kept report, page " << page;
      if (page == 1 && changes) {
        EXPECT_NE(want, before[0]) << step << ": the step changes what the page shows";
      }
      before[page - 1] = want;
    }
  };
  agree("at first", true);
  EXPECT_NE(before[1].find("of 53"), std::string::npos) << before[1];

  std::string moving, dee;
  const struct {
    std::string step;
    bool changes;
    std::function<void()> write;
  } steps[] = {
      {"a payment matched", true, [&] { moving = pay(owner, t1, "2026-02-20", 50000); }},
      {"the payment dated before the start", true,
       [&] { exec(owner, "UPDATE transactions SET txn_date = '2025-12-20' WHERE id = $1::uuid", {moving}); }},
      {"the payment unmatched", true,
       [&] { exec(owner, "DELETE FROM transaction_matches WHERE transaction_id = $1::uuid", {moving}); }},
      {"a rent rise", true,
       [&] {
         exec(owner,
              "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency) "
              "VALUES ($1::uuid, $2::uuid, $3::uuid, '2026-02-15', 60000, 'weekly')",
              {runtime::New(), owner, p1});
       }},
      {"the rise changed", true,
       [&] {
         exec(owner, "UPDATE rent_schedule SET weekly_rent_cents = 70000 WHERE property_id = $1::uuid "
                     "AND effective_date = '2026-02-15'", {p1});
       }},
      {"the rise removed", true,
       [&] { exec(owner, "DELETE FROM rent_schedule WHERE property_id = $1::uuid AND effective_date = '2026-02-15'", {p1}); }},
      {"a tracking start set", true,
       [&] { exec(owner, "UPDATE tenancies SET arrears_from = '2026-02-01' WHERE id = $1::uuid", {t1}); }},
      {"the start moved", true,
       [&] { exec(owner, "UPDATE tenancies SET start_date = '2026-01-01' WHERE id = $1::uuid", {t2}); }},
      {"an end before today", true,
       [&] { exec(owner, "UPDATE tenancies SET end_date = '2026-02-27' WHERE id = $1::uuid", {t2}); }},
      {"the end cleared", true, [&] { exec(owner, "UPDATE tenancies SET end_date = NULL WHERE id = $1::uuid", {t2}); }},
      {"a tenancy added", true, [&] {
         dee = tenancy(owner, p1, "2026-02-22", "Dee");
         pay(owner, dee, "2026-02-22", 1000);
       }},
      {"moved to another property", true,
       [&] { exec(owner, "UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {p2, t1}); }},
      {"an address changed", true,
       [&] { exec(owner, "UPDATE properties SET address_line1 = '98 Late St' WHERE id = $1::uuid", {p2}); }},
      {"a property in another zone", false,
       [&] { exec(owner, "UPDATE properties SET country = 'AU', state = 'WA' WHERE id = $1::uuid", {p2}); }},
      {"a week on", true, [&] { clock.Advance(std::chrono::hours{24 * 7}); }},
      {"a day on", true, [&] { clock.Advance(std::chrono::hours{24}); }},
      {"a tenancy removed", true, [&] { exec(owner, "DELETE FROM tenancies WHERE id = $1::uuid", {t2}); }},
      {"a property removed", true,
       [&] {
         exec(owner, "UPDATE tenancies SET end_date = '2026-03-05' WHERE id = $1::uuid", {dee});
         h.DB->WithOwner(owner, [&](store::Querier& q) { handler::deletePropertyTx(q, owner, p1, "2026-03-10"); });
       }},
      {"a property and its tenancy moved to the other owner", true,
       [&] {
         h.DB->WithAdmin([&](store::Querier& q) {
           q.Exec("UPDATE properties SET owner_id = $1::uuid WHERE id = $2::uuid", {other, p2});
           q.Exec("UPDATE tenancies SET owner_id = $1::uuid WHERE property_id = $2::uuid", {other, p2});
           q.Exec("UPDATE rent_schedule SET owner_id = $1::uuid WHERE property_id = $2::uuid", {other, p2});
         });
       }},
  };
  // The other owner's report kept before the steps, so that a move to it must show there too.
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, other, 1)), workedPage(h, other, 1));
  for (const auto& s : steps) {
    s.write();
    agree(s.step, s.changes);
  }
  const std::string theirsNow = workedPage(h, other, 1);
  EXPECT_NE(theirsNow.find("98 Late St"), std::string::npos) << theirsNow;
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, other, 1)), theirsNow);

  // The other owner's write leaves this owner's kept report in use.
  pay(other, theirTenancy, "2026-02-01", 30000);
  bool kept = false;
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, owner, 1, &kept)), workedPage(h, owner, 1));
  EXPECT_TRUE(kept);
  EXPECT_EQ(pageText(handler::loadReconciliationPage(h, other, 1, &kept)), workedPage(h, other, 1));
  EXPECT_FALSE(kept);
}

}  // namespace recontest
