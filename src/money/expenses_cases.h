// For the tests on both databases: an owner's expense lines at the edges of the period and of its
// months (hand-entered lines on a month's first and last day and on the period's, bank lines booked
// as expenses with a debit and with an amount above 0, bank lines not counted, completed jobs around
// midnight in New Zealand), and another owner's lines, one of them booked to the other's property.
// The sums by month and by property must equal what the walk over the lines adds up, the months
// those worked out by hand, and the walk of the costs alone the walk's lines; each owner sees only
// its own.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "money/expenses.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace expensetest {

// A period that starts and ends inside months: from 2025-04-15 to the end of March 2026.
inline money::ExpensePeriod Period() {
  return {"2025-04-15", "2026-04-01", jurisdiction::Zone::Named("Pacific/Auckland")};
}
// The dashboard chart's expenses on that day: the whole months April 2025 to March 2026 (April's
// lines before the 15th count too).
inline constexpr const char* kChartExpenses = "data-expenses=\"[52000,6200,16100,32000,0,0,0,0,0,0,0,8010]\"";

inline void CheckSumsByMonthEqualTheLines(store::Store& db, const std::string& owner, const std::string& other) {
  using namespace std::chrono;
  auto exec = [&](const std::string& who, const std::string& sql, store::Args args) {
    db.WithOwner(who, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto property = [&](const std::string& who) {
    std::string id = runtime::New();
    exec(
        who,
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Edge St', 'Napier')",
        {id, who});
    return id;
  };
  const std::string mine = property(owner), theirs = property(other);
  auto entered = [&](const std::string& who, const std::string& prop, const std::string& date, long long cents) {
    exec(who,
         "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
         "($1::uuid, $2::uuid, $3::uuid, 'repairs', 'fix', $4, $5::date)",
         {runtime::New(), who, prop, cents, date});
  };
  auto bank = [&](const std::string& who, const std::string& prop, const std::string& date, long long cents,
                  const std::string& status, const std::string& category) {
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = "line";
    line.AmountCents = cents;
    line.MatchStatus = status;  // "matched": a line kept for history, with no match row
    if (!prop.empty()) line.ExpensePropertyID = prop;
    if (!category.empty()) line.ExpenseCategory = category;
    db.WithOwner(who, [&](store::Querier& q) { ledger::RecordLine(q, who, line, ledger::Repeat::Store); });
  };
  // A job's completion as a UTC instant (New Zealand is 12 hours ahead in winter, 13 until 5 April 2026).
  auto job = [&](const std::string& who, const std::string& prop, sys_days day, minutes at, long long cents,
                 const std::string& status) {
    exec(who,
         "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status, actual_cost_cents, completed_at) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, 'job', $4, $5, $6::timestamptz)",
         {runtime::New(), who, prop, status, cents, store::TimePoint{day + at}});
  };
  entered(owner, mine, "2025-04-14", 700);   // the day before the period
  entered(owner, mine, "2025-04-15", 1000);  // its first day
  entered(owner, mine, "2025-05-01", 2000);  // a month's first day
  entered(owner, mine, "2025-05-31", 4000);  // and its last
  entered(owner, mine, "2026-03-31", 8000);  // the period's last day
  entered(owner, mine, "2026-04-01", 900);   // the day after
  bank(owner, mine, "2025-06-30", -16000, "expense", "repairs");
  bank(owner, mine, "2025-07-01", 32000, "expense", "mileage");  // above 0: counted at its size
  bank(owner, mine, "2025-07-02", -500, "ignored", "repairs");
  bank(owner, mine, "2025-07-03", -600, "expense", "");       // no category
  bank(owner, "", "2025-07-04", -800, "expense", "repairs");  // no property
  bank(owner, mine, "2025-07-05", 64000, "matched", "");      // rent
  db.WithOwner(owner, [&](store::Querier& q) {                // on another owner's property: nowhere
    moneyfixture::expenseOnAnotherAccountsProperty(q, owner, theirs, "2025-06-11", -999, "repairs");
  });
  job(owner, mine, sys_days{2025y / 4 / 14}, hours{11} + minutes{30}, 50000, "completed");  // 23:30 on 14 April
  job(owner, mine, sys_days{2025y / 4 / 14}, hours{12} + minutes{30}, 300, "completed");    // 00:30 on 15 April
  job(owner, mine, sys_days{2025y / 5 / 31}, hours{11} + minutes{30}, 200, "completed");    // 23:30 on 31 May
  job(owner, mine, sys_days{2025y / 5 / 31}, hours{12} + minutes{30}, 100, "completed");    // 00:30 on 1 June
  job(owner, mine, sys_days{2025y / 8 / 1}, hours{1}, 400, "in_progress");
  job(owner, mine, sys_days{2025y / 8 / 2}, hours{1}, 0, "completed");
  job(owner, mine, sys_days{2026y / 3 / 31}, hours{10} + minutes{59}, 10, "completed");  // 23:59 on 31 March
  job(owner, mine, sys_days{2026y / 3 / 31}, hours{11}, 20000, "completed");             // 00:00 on 1 April
  entered(other, theirs, "2025-05-10", 128000);
  bank(other, theirs, "2025-06-10", -256000, "expense", "repairs");
  job(other, theirs, sys_days{2025y / 7 / 10}, hours{1}, 512000, "completed");

  const std::map<std::string, long long> expected{
      {"2025-04", 1300}, {"2025-05", 6200}, {"2025-06", 16100}, {"2025-07", 32000}, {"2026-03", 8010}};
  const std::map<std::string, long long> theirsExpected{{"2025-05", 128000}, {"2025-06", 256000}, {"2025-07", 512000}};
  for (const auto& [who, want] : {std::pair{owner, expected}, {other, theirsExpected}}) {
    std::map<std::string, long long> walked, summed;
    std::vector<std::string> order;
    // Each line as (property, address, day, cents), in the walk's order: the walk of the costs alone
    // gives the same lines in the same order.
    std::vector<std::tuple<std::string, std::string, std::string, long long>> lines, costs;
    std::map<std::string, long long> walkedByProperty, byProperty;
    db.WithOwnerRead(who, [&](store::Querier& q) {
      money::forEachExpense(q, Period(), [&](const money::ExpenseLine& l) {
        walked[l.Date.substr(0, 7)] += l.Cents;
        walkedByProperty[l.PropertyID] += l.Cents;
        lines.emplace_back(l.PropertyID, l.AddressLine1, l.Date, l.Cents);
      });
      for (const auto& p : money::expensesByProperty(q, Period()))
        EXPECT_TRUE(byProperty.emplace(p.PropertyID, p.Cents).second) << p.PropertyID << " twice";
      money::forEachExpenseCost(q, Period(), [&](const money::ExpenseCost& c) {
        costs.emplace_back(std::string(c.PropertyID), std::string(c.AddressLine1), std::string(c.Date), c.Cents);
      });
      for (const auto& m : money::expensesByMonth(q, Period())) {
        EXPECT_TRUE(summed.emplace(m.Month, m.Cents).second) << m.Month << " twice";
        order.push_back(m.Month);
      }
    });
    EXPECT_EQ(costs, lines) << who;
    EXPECT_EQ(byProperty, walkedByProperty) << who;
    EXPECT_EQ(summed, walked) << who;
    EXPECT_EQ(summed, want) << who;
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
  }
}

}  // namespace expensetest
