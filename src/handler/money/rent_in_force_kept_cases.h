// For the money tests on both databases: the accounting page's expected rent (a year of the rent in
// force on a date, summed over the owner's properties, less the managed ones') read from the
// owner's kept changes against the figure worked afresh from every schedule row, on dates before,
// on and between the rows' dates, after each kind of write to the schedule: a row added, a later
// one, a backdated one and a row between two; a rent, an amount per period and a frequency
// changed; a row re-dated past another; several rows of a property written and changed in one
// statement; the app's own upsert; rows removed; a property with its rows moved to the other
// owner; a property removed. At each step some figure must have changed (so that a stale kept
// total would show), and the other owner's figures must agree too. The properties and rows are
// made as the owner makes them; the statements no page issues (several rows in one, every row of
// the owner changed at once, rows moved between owners) are written as such.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "handler/handler.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/properties/properties.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "middleware/session_auth.h"
#include "rent/changes.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace rentkepttest {

// The figure worked afresh: every row of the owner dated on or before `on`, the last of each
// property in force, a year of it summed over the properties not left out.
inline std::int64_t workedAnnualRent(store::Querier& q, const std::string& on,
                                     const std::vector<std::string>& leftOut) {
  std::map<std::string, rent::RentChange> in;
  auto rows = q.Query("SELECT r.property_id::text, " + std::string(rent::kScheduleRentColumns) +
                          " FROM rent_schedule r WHERE r.owner_id = $1::uuid AND r.effective_date <= $2::date "
                          "ORDER BY r.effective_date",
                      {q.OwnerID(), on});
  std::string id;
  while (rows.Next()) {
    rent::RentChange r;
    rows.Scan(id, r.weeklyCents, r.periodCents, r.frequency);
    in[store::NormalizeID(id)] = r;
  }
  for (const auto& p : leftOut) in.erase(store::NormalizeID(p));
  std::int64_t cents = 0;
  for (const auto& [_, r] : in) cents += rent::AnnualRentOf(r);
  return cents;
}

inline void CheckKeptAnnualRent(handler::Handler& h, const std::string& owner, const std::string& other) {
  // A write of the owner's rent rows through the rent service, or one the fixture writes as rows.
  auto money = [&](const std::function<void(store::Querier&)>& write) { h.DB->WithOwner(owner, write); };
  // The properties through their form, the rent rows through the rent schedule's JSON API (and a
  // monthly row through the app's own upsert, as the tenancy's rent is recorded).
  auto request = [&](const std::string& who, const std::string& path, std::string body, const char* type) {
    http::Request r;
    r.method = "POST";
    r.path = path;
    if (!who.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, who)) << who;
    }
    r.ctx.locale = "en";
    r.body = std::move(body);
    r.headers.Set("Content-Type", type);
    return r;
  };
  auto property = [&](const std::string& who, const std::string& line1) {
    http::Values v;
    v.Add("address_line1", line1);
    v.Add("city", "Napier");
    v.Add("postcode", "4110");
    http::Request r = request(who, "/app/properties", v.Encode(), "application/x-www-form-urlencoded");
    http::Response res;
    handler::UIPropertyCreate(h, r, res);
    EXPECT_EQ(res.status, 303) << line1 << ": " << res.body.substr(0, 300);
    std::string id;
    h.DB->WithOwnerRead(who, [&](store::Querier& q) {
      q.QueryRow("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2",
                 {q.OwnerID(), line1})
          .Scan(id);
    });
    return store::NormalizeID(id);
  };
  auto row = [&](const std::string& who, const std::string& prop, const std::string& date, int weekly) {
    http::Request r = request(who, "/api/v1/rent-schedule/" + prop,
                              fmt::format(R"({{"effective_date": "{}", "weekly_rent_cents": {}}})", date, weekly),
                              "application/json");
    r.params.emplace_back("propertyID", prop);
    http::Response res;
    handler::CreateRentScheduleEntry(h, r, res);
    EXPECT_EQ(res.status, 201) << date << ": " << res.body;
  };
  const std::string a = property(owner, "1 First St"), b = property(owner, "2 Second St"),
                    managed = property(owner, "3 Managed St"), theirs = property(other, "4 Their St");
  row(owner, a, "2025-01-01", 50000);
  row(owner, a, "2025-07-01", 55000);
  // The app's own correcting write, as the tenancy pages record a rent (confirmed, were it to re-price).
  auto upsert = [&](const std::string& prop, const char* date, std::int64_t cents, const char* frequency) {
    rent::Step s;
    s.effectiveDate = date;
    s.centsPerPeriod = cents;
    s.frequency = frequency;
    rent::Own(*h.DB, owner, rent::RecordChange, prop, s, rent::SameDate::Correct, *rent::ParseDate(date),
              rent::Confirmation{{}, true});
  };
  upsert(b, "2025-03-01", 200000, "monthly");
  row(owner, managed, "2025-02-01", 70000);
  row(other, theirs, "2025-01-01", 30000);

  const std::vector<std::string> dates = {"2024-12-31", "2025-01-01", "2025-01-20", "2025-02-28", "2025-03-01",
                                          "2025-06-30", "2025-07-01", "2025-12-31", "2026-03-31", "2027-12-31"};
  std::string before;
  auto agree = [&](const std::string& step, bool changes) {
    std::string now;
    for (const auto& [who, leftOut] : {std::pair{owner, std::vector<std::string>{managed}},
                                       {owner, std::vector<std::string>{}},
                                       {other, std::vector<std::string>{}}})
      for (const auto& on : dates) {
        std::int64_t kept = 0, worked = 0;
        h.DB->WithOwnerRead(who, [&](store::Querier& q) {
          kept = rent::AnnualRentInForceCents(q, on, leftOut);
          worked = workedAnnualRent(q, on, leftOut);
        });
        EXPECT_EQ(kept, worked) << step << ": " << (who == owner ? "owner" : "other") << " on " << on << " less "
                                << leftOut.size();
        now += fmt::format("{} ", worked);
      }
    if (changes) {
      EXPECT_NE(now, before) << step << ": the step changes a figure";
    }
    before = now;
  };
  agree("at first", true);
  // On 2025-12-31, less the managed property: $550 a week for 52 weeks and $2,000 a month for 12.
  EXPECT_NE(before.find(" 5260000 "), std::string::npos) << before;

  const struct {
    std::string step;
    bool changes;
    std::function<void()> write;
  } steps[] = {
      {"a later rise", true, [&] { row(owner, a, "2026-01-01", 60000); }},
      {"a backdated first row", true, [&] { row(owner, b, "2025-01-15", 40000); }},
      {"a row between two", true, [&] { row(owner, a, "2025-05-01", 52000); }},
      {"a rent changed", true,
       [&] {
         money([&](store::Querier& q) {
           moneyseed::rentCorrected(q, owner, a, "2025-05-01", 53000, std::nullopt, 53000);
         });
       }},
      {"an amount per period and its frequency changed", true,
       [&] {
         money([&](store::Querier& q) {
           std::int64_t weekly = 0;
           q.QueryRow(
                "SELECT weekly_rent_cents FROM rent_schedule WHERE property_id = $1::uuid AND effective_date = "
                "'2025-03-01'",
                {b})
               .Scan(weekly);
           moneyseed::rentCorrected(q, owner, b, "2025-03-01", weekly, "fortnightly", 90000);
         });
       }},
      {"a row re-dated past the next", true,
       [&] {
         money([&](store::Querier& q) {
           moneyfixture::rentRowMoved(q, owner, moneyfixture::rentRowAt(q, owner, a, "2025-05-01"), "2025-09-01");
         });
       }},
      {"two rows of a property in one statement", true,
       [&] {
         money([&](store::Querier& q) {
           moneyfixture::rentRowsInOneStatement(q, {{runtime::New(), owner, b, "2025-02-01", 41000},
                                                    {runtime::New(), owner, b, "2025-11-01", 43000}});
         });
       }},
      {"every row of the owner changed in one statement", true,
       [&] { money([&](store::Querier& q) { moneyfixture::everyRentRowRaisedInOneStatement(q, owner, 100); }); }},
      {"the app's upsert of a row there", true, [&] { upsert(a, "2025-07-01", 250000, "monthly"); }},
      {"the app's upsert of a new row", true, [&] { upsert(b, "2025-12-01", 180000, "fortnightly"); }},
      {"a row between two removed", true,
       [&] {
         money([&](store::Querier& q) {
           moneyfixture::rentRowRemoved(q, owner, moneyfixture::rentRowAt(q, owner, a, "2025-07-01"));
         });
       }},
      {"a first row removed", true,
       [&] {
         money([&](store::Querier& q) {
           moneyfixture::rentRowRemoved(q, owner, moneyfixture::rentRowAt(q, owner, b, "2025-01-15"));
         });
       }},
      {"the managed property's rent changed", true,
       [&] {
         money([&](store::Querier& q) {
           moneyseed::rentCorrected(q, owner, managed, "2025-02-01", 80000, std::nullopt, 80000);
         });
       }},
      {"a property and its rows moved to the other owner", true,
       [&] {
         h.DB->WithAdmin([&](store::Querier& q) {
           q.Exec("UPDATE properties SET owner_id = $1::uuid WHERE id = $2::uuid", {other, b});
           rent::MoveScheduleToOwner(q, owner, b, other);
         });
       }},
      {"rows of the other owner's", true, [&] { row(other, theirs, "2025-06-01", 35000); }},
      {"a property removed", true,
       [&] {
         h.DB->WithOwner(owner, [&](store::Querier& q) { handler::deletePropertyTx(q, owner, a, "2026-03-10"); });
       }},
      {"every row removed", true,
       [&] {
         h.DB->WithAdmin([&](store::Querier& q) { moneyfixture::everyRentRowRemovedInOneStatement(q, owner, other); });
       }},
  };
  for (const auto& s : steps) {
    s.write();
    agree(s.step, s.changes);
  }
  EXPECT_EQ(before.find_first_not_of("0 "), std::string::npos) << before;
  // Nothing left but rows whose change is 0 gone.
  std::int64_t left = -1;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*)::bigint FROM owner_rent_in_force_changes WHERE owner_id = $1::uuid", {owner})
        .Scan(left);
  });
  EXPECT_EQ(left, 0);
}

}  // namespace rentkepttest
