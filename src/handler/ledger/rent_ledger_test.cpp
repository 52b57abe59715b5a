// The rent ledger through its pages and API on SQLite with a fixed clock: the loader, the tenancy
// overview, the rent summary and its CSV, the monthly chart, the tenancy list's arrears and the
// rent schedule API.
#include "handler/ledger/rent_ledger.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "arrears/arrears.h"
#include "handler/ledger/rent_schedule_cases.h"
#include "handler/tenancies/rent_increase.h"
#include "handler/tenancies/summary.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "ledger/money_seed_testing.h"
#include "store/sqlite/query_plan_testing.h"
#include "templates/html.h"
#include "tenancy/recent_activity.h"

using namespace handler;
using nlohmann::json;

namespace {

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// 00:00 UTC: the afternoon of the same date in New Zealand.
runtime::TimePoint nzMidday(int y, unsigned m, unsigned d) {
  // New Zealand is 12 hours ahead of UTC in winter and 13 in summer, so this instant is 12:00 or
  // 13:00 there and 10:00 in Queensland: a property in either place has the given date as its
  // today.
  return std::chrono::sys_days{std::chrono::year{y} / m / d} + std::chrono::hours{0};
}

// Seeds through the owner's scope and calls handlers directly with no router between, so page()
// and api() put the path's id into the request parameters themselves. Set the clock before
// seeding, because tenancy() hands it to createTenancyTx.
struct L : tenancytest::Fixture {
  std::string ann = tenant("Ann");

  // Asks for a property per tenancy, so a rent row posted for one tenancy's property leaves the
  // others' rent alone.
  std::string tenancy(const std::string& start, int weekly, const std::string& frequency = "weekly",
                      std::optional<std::string> arrearsFrom = std::nullopt, const std::string& country = "NZ",
                      const std::string& state = "") {
    TenancyParams p;
    p.PropertyID = property(owner, "1 Main St", country, state);
    p.TenantID = ann;
    p.StartDate = start;
    p.TenancyType = "periodic";
    p.PaymentFrequency = frequency;
    p.WeeklyRentCents = weekly;
    p.ArrearsFrom = arrearsFrom;
    std::string id;
    t->WithOwner(owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, clock); });
    return id;
  }
  // A negative amount seeds a refund.
  void pay(const std::string& tenancy, long long cents, const std::string& date, const std::string& desc = "") {
    t->WithOwner(owner, [&](store::Querier& q) { moneyseed::payment(q, owner, tenancy, date, cents, desc); });
  }
  // An empty `who` asks as the fixture's owner; another owner's id asks as that account, which is
  // how the 404 checks are made.
  http::Response page(Fn fn, const std::string& path, const std::string& id, const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, "GET", path, {}, {{"id", id}});
    http::Response res;
    fn(h, req, res);
    return res;
  }
  // `query` is appended to the path as it stands, so it must bring its own question mark.
  http::Response api(Fn fn, const std::string& method, const std::string& prop, const std::string& body = "",
                     const std::string& query = "", const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, method, "/rent-schedule/" + prop + query, {},
                                    {{"propertyID", prop}});
    req.body = body;
    http::Response res;
    fn(h, req, res);
    return res;
  }
  std::string propertyOf(const std::string& tenancy) {
    std::string p;
    // tenancy() returns only the tenancy's id, so the property the schedule API needs is read back
    // from the row.
    t->QueryRowNoRLS("SELECT property_id FROM tenancies WHERE id = $1", {tenancy}).Scan(p);
    return p;
  }
};

bool has(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }

}  // namespace

TEST(RentLedger, OverviewSummaryAndCSVOfOneWeeklyTenancy) {
  L f;
  f.clock.Set(nzMidday(2024, 4, 1));
  std::string id = f.tenancy("2024-03-04", 50000);
  // The note starts with an equals sign, which a spreadsheet would run as a formula; the CSV
  // expected below has an apostrophe in front of it.
  f.pay(id, 50000, "2024-03-04", "=cmd|' /C calc'!A0");
  f.pay(id, 50000, "2024-03-12", "rent, March");
  // The 18 March period is settled in two parts, 30000 and 20000. It counts as paid on the day the
  // second part completes it, the 19th, and so one day late.
  f.pay(id, 30000, "2024-03-18");
  f.pay(id, 20000, "2024-03-19");
  f.pay(id, -7000, "2024-03-28", "refund");  // a refund: neither a payment nor the last one

  auto d = loadRentSummaryData(f.h, f.owner, id);
  // Four periods before today make 200000, less 150000 paid, leaving 50000. Had the refund
  // counted, the figure would be 57000. The 1 April period falls due today and is not in arrears
  // yet, so the days run from 25 March: 7.
  EXPECT_EQ(d.Stats.TotalArrearsCents, 50000);
  EXPECT_EQ(d.Stats.DaysInArrears, 7);
  EXPECT_EQ(d.Periods.size(), 5u);

  auto overview = f.page(UITenancySummary, "/app/tenancies/" + id, id);
  ASSERT_EQ(overview.status, 200) << overview.body;
  const std::string& o = overview.body;
  EXPECT_TRUE(has(o, "text-red-700\">$500</p><p class=\"text-xs mt-1 text-gray-600\">Arrears (7 days)")) << o;
  EXPECT_TRUE(has(o, "In Arrears"));
  EXPECT_TRUE(has(o, ">$1,500</p>")) << "total received";
  EXPECT_TRUE(has(o, "19/03/2024")) << "last payment";
  EXPECT_FALSE(has(o, "28/03/2024"));
  // Takes the 400 characters from the first place the date appears. A date missing from the page
  // makes substr throw, which fails the test.
  auto row = [&](const char* due) { return o.substr(o.find(due), 400); };
  EXPECT_TRUE(has(row("01/04/2024"), "UNPAID") && has(row("01/04/2024"), ">-</td>"));
  EXPECT_TRUE(has(row("25/03/2024"), "7d overdue"));
  EXPECT_TRUE(has(row("18/03/2024"), ">+1</td>"));
  EXPECT_TRUE(has(row("11/03/2024"), ">+1</td>"));
  // The closing tag ties the search to a table cell, since the tenancy's start is the same date
  // and could match elsewhere.
  EXPECT_TRUE(has(row("04/03/2024</td>"), ">0</td>"));
  // The page lists periods newest first.
  EXPECT_LT(o.find("01/04/2024"), o.find("25/03/2024"));
  // Four periods of $500 fall due in March and $1,500 of that came in, hence a bar of 75%.
  auto marchAt = o.find("text-[10px] text-red-700\">$1,500</span>");
  ASSERT_NE(marchAt, std::string::npos) << o;
  auto march = o.substr(marchAt, 300);
  EXPECT_TRUE(has(march, "height: 75%") && has(march, ">Mar 24<")) << march;
  // The window opens at March's label, so what follows is April's bar; nothing was received for
  // April, and it shows the 4px height.
  auto april = o.substr(o.find(">Mar 24<"), 300);
  EXPECT_TRUE(has(april, "height: 4px")) << april;
  EXPECT_TRUE(has(o, "/app/tenancies/" + id + "/rent-summary"));
  // One character too many makes the id no tenancy's, which must give a 404 and not a server
  // error.
  EXPECT_EQ(f.page(UITenancySummary, "/", id + "x").status, 404);

  auto summary = f.page(UITenancyRentSummary, "/", id);
  ASSERT_EQ(summary.status, 200);
  for (const char* figure : {">$500</p>", ">7</p>", ">75%</p>", ">2.2</p>"})
    EXPECT_TRUE(has(summary.body, figure)) << figure;
  // Searching from the table's id onward keeps dates shown higher on the page from deciding the
  // order.
  const auto table = summary.body.find("id=\"rent-periods\"");
  EXPECT_LT(summary.body.find("01/04/2024", table), summary.body.find("04/03/2024", table));

  auto csv = f.page(UITenancyRentSummaryCSV, "/", id);
  EXPECT_EQ(csv.headers.Get("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv.headers.Get("Content-Disposition"), "attachment; filename=\"rent-summary-" + id + ".csv\"");
  // The byte order mark lets spreadsheet programs recognise UTF-8. Rows run oldest first, the
  // reverse of the pages; a note holding a comma is quoted, and an unpaid period leaves its paid
  // date and days late empty.
  EXPECT_EQ(csv.body,
            "\xEF\xBB\xBF"
            "Due Date,Amount Due (NZD),Paid Date,Days Late,Notes\n"
            "2024-03-04,500.00,2024-03-04,0,'=cmd|' /C calc'!A0\n"
            "2024-03-11,500.00,2024-03-12,1,\"rent, March\"\n"
            "2024-03-18,500.00,2024-03-19,1,\n"
            "2024-03-25,500.00,,,\n"
            "2024-04-01,500.00,,,\n");

  // Another owner sees none of it.
  std::string other = f.t.AddOwner("b@example.com");
  for (Fn fn : {UITenancySummary, UITenancyRentSummary, UITenancyRentSummaryCSV})
    EXPECT_EQ(f.page(fn, "/", id, other).status, 404);

  // An Australian property's CSV names its currency.
  std::string au = f.tenancy("2024-03-04", 50000, "weekly", std::nullopt, "AU", "QLD");
  // rfind from position 0 matches only at the start, so this is a prefix test.
  EXPECT_EQ(f.page(UITenancyRentSummaryCSV, "/", au)
                .body.rfind("\xEF\xBB\xBF"
                            "Due Date,Amount Due (AUD),",
                            0),
            0u);

  // Paid up: the arrears figure reads $0.
  f.pay(id, 100000, "2024-03-28");
  // The further 100000 covers both open periods, 25 March and 1 April.
  EXPECT_TRUE(has(f.page(UITenancyRentSummary, "/", id).body, ">$0</p>"));
}

// Every case is worked out by the page's loader and again by the tenancy list's, and both must
// give the same cents and days, so a change to one calculation shows up here.
TEST(RentLedger, OneArrearsFigureForLedgerCalcArrearsAndTheList) {
  L f;
  f.clock.Set(nzMidday(2024, 6, 1));
  struct Case {
    const char* name;
    const char* start;
    const char* frequency;
    // Periods and payments before this date are left out. In the case from 20 May, the periods of
    // 20 and 27 May count and the payment of 1 April does not; the one of 21 May settles the
    // first, leaving 46154.
    std::optional<std::string> arrearsFrom;
    std::vector<std::pair<const char*, long long>> pays;
    // A later rent row as date and weekly cents. 60000 a week is 60000 * 52 / 12 = 260000 a month,
    // so the periods of 30 April and 31 May leave 520000 open while the three before stay at
    // 200001.
    std::optional<std::pair<const char*, int>> rise;
    long long arrears;
    // Days from the oldest period not fully paid to today, 1 June. The fortnightly case pays 50000
    // of the 92308 due on 13 May, so that period stays open and the count is 19, not the 5 since
    // 27 May.
    long days;
  } cases[] = {
      // $461.54 a week is $2,000.0067 a month: $2,000.01 rounded half away from zero.
      {"monthly from the 31st",
       "2024-01-31",
       "monthly",
       std::nullopt,
       {{"2024-01-31", 200001}, {"2024-03-02", 200001}, {"2024-03-31", 200001}},
       std::pair{"2024-04-01", 60000},
       520000,
       32},
      {"prepaid before the start",
       "2024-05-06",
       "weekly",
       std::nullopt,
       {{"2024-05-01", 46154 * 3}},
       std::nullopt,
       46154,
       5},
      {"arrears from",
       "2024-04-01",
       "weekly",
       std::string("2024-05-20"),
       {{"2024-04-01", 46154}, {"2024-05-21", 46154}},
       std::nullopt,
       46154,
       5},
      {"part payment",
       "2024-05-13",
       "fortnightly",
       std::nullopt,
       {{"2024-05-13", 50000}},
       std::nullopt,
       92308 * 2 - 50000,
       19},
  };
  for (const auto& c : cases) {
    std::string id = f.tenancy(c.start, 46154, c.frequency, c.arrearsFrom);
    if (c.rise) {
      // The rise is dated 1 April, before today, and re-prices two periods already due, so without
      // the confirmation the API would answer 422.
      auto res = f.api(
          CreateRentScheduleEntry, "POST", f.propertyOf(id),
          json({{"effective_date", c.rise->first}, {"weekly_rent_cents", c.rise->second}, {"confirm_reprice", true}})
              .dump());
      ASSERT_EQ(res.status, 201) << res.body;
    }
    for (const auto& [date, cents] : c.pays) f.pay(id, cents, date);
    auto d = loadRentSummaryData(f.h, f.owner, id);
    EXPECT_EQ(d.Stats.TotalArrearsCents, c.arrears) << c.name;
    EXPECT_EQ(d.Stats.DaysInArrears, c.days) << c.name;
    if (std::string(c.name) == "monthly from the 31st") {
      std::vector<std::string> due;
      for (const auto& p : d.Periods) due.push_back(p.DueDate);
      // The start's day 31 is kept for every month and cut to the month's last day: February gives
      // the 29th and March returns to the 31st.
      EXPECT_EQ(due, (std::vector<std::string>{"2024-01-31", "2024-02-29", "2024-03-31", "2024-04-30", "2024-05-31"}));
      EXPECT_EQ(d.PaymentFrequency, "monthly");
    }
    std::vector<html::TenancyRow> rows;
    html::TenancyRow r;
    // The row is filled from the loader's own result, so the list starts from the same start date,
    // arrears date, rent and frequency, and a difference can only come from the calculation.
    r.Tenancy.ID = id;
    r.Tenancy.StartDate = d.StartDate;
    r.Tenancy.ArrearsFrom = d.ArrearsFrom;
    r.WeeklyRentCents = d.WeeklyRentCents;
    r.PaymentFrequency = d.PaymentFrequency;
    rows.push_back(r);
    loadTenanciesArrears(f.h, f.owner, rows);
    EXPECT_EQ(rows[0].ArrearsCents, c.arrears) << c.name << " on the tenancy list";
    EXPECT_EQ(rows[0].DaysInArrears, c.days) << c.name << " on the tenancy list";
  }

  // A start that cannot be read gives no periods.
  std::string bad = f.tenancy("2024-05-06", 46154);
  // SQLite stores the text without complaint, so the loader really meets a start it cannot parse.
  f.t->ExecNoRLS("UPDATE tenancies SET start_date = 'soon' WHERE id = $1", {bad});
  EXPECT_TRUE(loadRentSummaryData(f.h, f.owner, bad).Periods.empty());
}

// A tenancy's history grows its activity by a row a write, many of them in the same second (the
// embedded database keeps activity times to the second): the overview reads its five latest from
// the tenancy's index in the order shown, ties included, never the history sorted.
TEST(RentLedger, OverviewReadsItsLatestActivityInTheIndexOrder) {
  L f;
  f.clock.Set(nzMidday(2026, 3, 1));
  const std::string id = f.tenancy("2025-03-03", 50000);
  // Twelve writes are more than the five the page shows, so both the limit and the order matter.
  for (int i = 0; i < 12; ++i) {
    auto req = tenancytest::request(f.owner, "POST", "/app/tenancies/" + id + "/rent-increase/record",
                                    {{"new_rent_cents", std::to_string(51000 + i * 100)},
                                     {"effective_date", "2026-06-01"},
                                     {"payment_frequency", "weekly"}},
                                    {{"id", id}});
    http::Response res;
    UIRentIncreaseRecord(f.h, req, res);
    ASSERT_EQ(res.status, 303) << res.body;
  }
  // Exactly one row per recorded increase; the tenancy's creation through the fixture adds none.
  ASSERT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE tenancy_id = $1", {id}), 12);
  // Plans the SQL constant itself and not a copy, so an edit to that query is tested here.
  const auto plan = [&] {
    std::string out;
    f.t->WithOwnerRead(f.owner, [&](store::Querier& q) {
      out += store::sqlitetest::QueryPlan(q, std::string(tenancy::kRecentActivitySQL), {id, q.OwnerID()});
    });
    return out;
  };
  // The planner may choose another index once it has statistics. The unrefreshed pass has to come
  // first, as the refresh lasts for the rest of the test.
  for (const bool refreshed : {false, true}) {
    SCOPED_TRACE(refreshed ? "statistics refreshed" : "statistics of before the writes");
    if (refreshed) f.t->RefreshStatistics();
    const std::string p = plan();
    EXPECT_TRUE(has(p, "USING INDEX idx_activity_log_tenancy_latest (tenancy_id=?)")) << p;
    // SQLite names a TEMP B-TREE in the plan when it has to sort; without one the index already
    // delivers the rows in order.
    EXPECT_FALSE(has(p, "TEMP B-TREE")) << p;
  }
  // The page shows five of them, newest first by time and then id.
  std::vector<std::string> latest;
  f.t->WithOwnerRead(f.owner, [&](store::Querier& q) {
    // Rows of the same second are ordered by id, so the expected five are fixed even when the
    // times tie.
    auto rows = q.Query(
        "SELECT summary FROM activity_log WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid "
        "ORDER BY created_at DESC, id LIMIT 5",
        {id, q.OwnerID()});
    while (rows.Next()) {
      std::string summary;
      rows.Scan(summary);
      latest.push_back(summary);
    }
  });
  ASSERT_EQ(latest.size(), 5u);
  auto overview = f.page(UITenancySummary, "/app/tenancies/" + id, id);
  ASSERT_EQ(overview.status, 200) << overview.body;
  size_t at = 0;
  for (const auto& summary : latest) {
    // Each search starts where the last match was found, so a summary shown out of order is not
    // found. The text is escaped first because the page holds it as HTML.
    at = overview.body.find(html::Escape(summary), at);
    ASSERT_NE(at, std::string::npos) << summary;
  }
}

TEST(RentLedger, ChartHasTwelveNewZealandMonths) {
  std::vector<rent::RentPeriodRow> periods = {
      {"2023-03-31", 100, 0, "", 0, true, false, ""},    // thirteen months back: left out
      {"2023-04-30", 200, 200, "", 0, true, false, ""},  // the first bar
      {"2024-03-05", 300, 100, "", 0, false, false, ""},
      {"2024-03-12", 300, 300, "", 0, true, false, ""},
      {"bad", 5, 5, "", 0, true, false, ""},
  };
  // The window runs from April 2023 to March 2024 and crosses the year between bars 8 and 9. The
  // period with an unreadable date is passed over and adds nothing to any bar.
  auto bars = buildMonthlyRentChart(periods, *rent::ParseDate("2024-03-31"));
  ASSERT_EQ(bars.size(), 12u);
  EXPECT_EQ(bars[0].Label, "Apr 23");
  EXPECT_EQ(bars[0].ExpectedCents, 200);
  EXPECT_EQ(bars[8].Label, "Dec 23");
  EXPECT_EQ(bars[9].Label, "Jan 24");
  EXPECT_EQ(bars[11].Label, "Mar 24");
  // Two periods of 300 fall in March and are summed into one bar.
  EXPECT_EQ(bars[11].ExpectedCents, 600);
  EXPECT_EQ(bars[11].ReceivedCents, 400);  // the part payment of the unpaid period counts
  EXPECT_TRUE(buildMonthlyRentChart({}, *rent::ParseDate("2024-03-31")).empty());
}

TEST(RentScheduleAPI, APastDatedRowAsksForConfirmation) {
  L f;
  rentscheduletest::CheckPastDatedRowAsksForConfirmation(f.h, f.clock, f.owner, f.t.AddOwner("b@example.com"));
}

TEST(RentScheduleAPI, RentInForceAndRefusals) {
  L f;
  std::string prop = f.property();
  // No tenancy is on this property, so rows dated in the past re-price nothing and need no
  // confirm_reprice.
  auto add = [&](const json& body) { return f.api(CreateRentScheduleEntry, "POST", prop, body.dump()); };
  ASSERT_EQ(add({{"effective_date", "2024-01-01"}, {"weekly_rent_cents", 50000}, {"notes", "first"}}).status, 201);
  auto second = add({{"effective_date", "2024-07-01"}, {"weekly_rent_cents", 55000}, {"notes", nullptr}});
  ASSERT_EQ(second.status, 201);
  json s = json::parse(second.body);
  EXPECT_EQ(s["gst_inclusive"], false);
  // A null note is taken as no note, and the answer leaves the key out.
  EXPECT_FALSE(s.contains("notes"));

  struct Case {
    const char* date;
    int status;
    int cents;
  } inForce[] = {{"2024-06-30", 200, 50000}, {"2024-07-01", 200, 55000}, {"2023-12-31", 404, 0}, {"", 200, 55000}};
  // A row holds from its own date on: 30 June still finds the January rent, 1 July the new one,
  // and a date before the first row finds none. The empty date stands for today, which the
  // fixture's starting clock must put on or after 1 July 2024.
  for (const auto& c : inForce) {
    auto res = f.api(GetEffectiveRent, "GET", prop, "", std::string("?date=") + c.date);
    EXPECT_EQ(res.status, c.status) << c.date;
    if (c.status == 200) {
      EXPECT_EQ(json::parse(res.body)["weekly_rent_cents"], c.cents) << c.date;
    }
  }
  EXPECT_EQ(json::parse(f.api(GetEffectiveRent, "GET", prop, "", "?date=2024-02-30").body)["error"],
            "date must be a date (YYYY-MM-DD)");

  struct Refusal {
    json body;
    int status;
    const char* error;
  } refusals[] = {
      {{{"effective_date", "2024-07-01"}, {"weekly_rent_cents", 1}},
       409,
       "a rent schedule entry already exists for that date"},
      {{{"effective_date", "2024-08-01"}, {"weekly_rent_cents", 3000000000LL}}, 400, "invalid JSON"},
      {{{"effective_date", "2024-08-01"}, {"weekly_rent_cents", -100}}, 422, "weekly_rent_cents must be > 0"},
      {{{"effective_date", "2024-08-01"}, {"weekly_rent_cents", 0}}, 422, "weekly_rent_cents must be > 0"},
      {{{"effective_date", "2024-02-30"}, {"weekly_rent_cents", 100}},
       422,
       "effective_date must be a date (YYYY-MM-DD)"},
      {{{"weekly_rent_cents", 100}}, 422, "effective_date required"},
  };
  // An amount beyond 32 bits is refused as bad JSON, before any rule on values; -100 fits the type
  // and fails on its value. The date is checked ahead of the amount.
  for (const auto& r : refusals) {
    auto res = add(r.body);
    EXPECT_EQ(res.status, r.status) << r.body.dump();
    EXPECT_EQ(json::parse(res.body)["error"], r.error) << r.body.dump();
  }
  // The refused duplicate carried 1 cent, so finding 55000 shows that it did not overwrite the
  // row.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_schedule WHERE weekly_rent_cents = 55000 AND effective_date = "
                    "'2024-07-01'"),
            1);
  json list = json::parse(f.api(GetRentSchedule, "GET", prop).body);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["effective_date"], "2024-07-01");
  EXPECT_EQ(json::parse(f.api(GetRentSchedule, "GET", "nope").body)["error"], "invalid property id");

  std::string other = f.t.AddOwner("b@example.com");
  // Another owner's list comes back empty, not as a 404; asking for the rent in force or adding a
  // row does give 404.
  EXPECT_EQ(f.api(GetRentSchedule, "GET", prop, "", "", other).body, "[]\n");
  EXPECT_EQ(f.api(GetEffectiveRent, "GET", prop, "", "?date=2024-07-01", other).status, 404);
  auto foreign = f.api(CreateRentScheduleEntry, "POST", prop,
                       json({{"effective_date", "2025-01-01"}, {"weekly_rent_cents", 1}}).dump(), "", other);
  EXPECT_EQ(foreign.status, 404);
  // Only the two rows added at the top exist: no refusal and no foreign request wrote anything.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM rent_schedule"), 2);
}
