// The landlord's home and work hubs on PostgreSQL with row-level security, as the application
// role: each page shows owner A's rows to A and none of them to owner B.
#include <gtest/gtest.h>

#include <chrono>

#include "handler/dashboard/activity.h"
#include "handler/dashboard/activity_days_cases.h"
#include "handler/dashboard/arrears_figures_cases.h"
#include "handler/dashboard/calendar.h"
#include "handler/dashboard/calendar_cases.h"
#include "handler/dashboard/dashboard.h"
#include "handler/dashboard/feed.h"
#include "handler/dashboard/income_panels_cases.h"
#include "handler/dashboard/portfolio_figures_kept_cases.h"
#include "handler/dashboard/property_todays_cases.h"
#include "handler/dashboard/tasks_hub.h"
#include "http/url.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "money/expense_months_cases.h"
#include "money/expenses_cases.h"
#include "money/ledger_counts_cases.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// 2026-03-01 10:00 in New Zealand (21:00 UTC the day before).
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};
// Tests write mostly as A and then ask for the same page as B, who must see nothing of it; several
// shared checks further down swap the roles.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// A handler over a database where A has one property, one tenant and one tenancy, and B is given
// nothing. The clock is declared before the database that holds its address, so it is built first
// and destroyed last.
struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;
  // The ids are made up front so that the constructor can link the rows and the tests can refer to
  // them afterwards.
  std::string prop = runtime::New(), jane = runtime::New(), tenancy = runtime::New();

  PG() {
    db = pgtest::OpenWithTwoOwners("dashboard", kA, kB, &clock);
    exec(
        kA,
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '12 Rata Street', 'Napier')",
        {prop, kA});
    exec(kA, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Smith')", {jane, kA});
    // The tenancy ends on 2026-03-01, which is today in New Zealand on the fake clock, so the
    // tests built on it sit on the last day that still counts as current.
    exec(kA,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
         "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-05', '2026-03-01', NOW())",
         {tenancy, kA, prop, jane});
    // Rent is $450 a week from 5 January. Eight weeks fall due by 1 March (5 January to 23
    // February), $3,600 in all, the amount some tests pay to bring the tenancy up to date.
    db->WithOwner(kA, [&](store::Querier& q) { moneyseed::rent(q, kA, prop, "2026-01-05", 45000); });
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Runs a handler directly, with no routing or sign-in: the owner goes straight into the request
  // context, and path values such as id come through params. Tests that use only params pass "/x"
  // as the target.
  http::Response call(Fn fn, const std::string& owner, const std::string& target,
                      std::vector<std::pair<const char*, std::string>> params = {}) {
    http::Request r;
    http::SetTarget(r, target);
    r.method = "GET";
    r.ctx.ownerID = owner;
    // The assertions look for English text, so the locale is fixed.
    r.ctx.locale = "en";
    for (const auto& [k, v] : params) r.params.emplace_back(k, v);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // Statements run in the given owner's scope under row-level security, so an UPDATE without an
  // owner condition touches that owner's rows alone.
  void exec(const std::string& owner, const std::string& sql, store::Args args) {
    db->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
};

}  // namespace

TEST(WorkHubsOnPostgres, ActivityPagesShowOneOwnersRows) {
  PG f;
  f.exec(kA,
         "INSERT INTO activity_log (owner_id, tenancy_id, property_id, action, summary, actor_owner_id, created_at) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, 'bond.lodge', 'Bond lodged', $1::uuid, '2026-02-28 01:00:00+00')",
         {kA, f.tenancy, f.prop});
  // Logged at 02:00 UTC, an hour after the bond entry, which makes it the newer of the two on the
  // tenancy's tab.
  f.exec(kA,
         "INSERT INTO crm_log (owner_id, tenancy_id, entry_type, body, logged_at) VALUES ($1::uuid, $2::uuid, 'phone', "
         "'Rang Jane', '2026-02-28 02:00:00+00')",
         {kA, f.tenancy});

  auto list = f.call(UIActivityList, kA, "/app/activity?tenancy_id=" + f.tenancy + "&actor_id=" + kA);
  ASSERT_EQ(list.status, 200) << list.body;
  EXPECT_NE(list.body.find("Bond lodged"), std::string::npos);
  EXPECT_NE(list.body.find("28 Feb 2026 14:00"), std::string::npos);  // 01:00 UTC in New Zealand
  EXPECT_NE(list.body.find("12 Rata Street, Napier"), std::string::npos);
  EXPECT_NE(list.body.find("by A"), std::string::npos);

  auto tab = f.call(UITenancyActivity, kA, "/x", {{"id", f.tenancy}});
  ASSERT_EQ(tab.status, 200) << tab.body;
  EXPECT_NE(tab.body.find("Rang Jane"), std::string::npos);
  // The tab merges both logs with the newest first. The presence of "Rang Jane" is checked
  // beforehand, and a missing "Bond lodged" would give npos and pass here unnoticed.
  EXPECT_LT(tab.body.find("Rang Jane"), tab.body.find("Bond lodged"));
  EXPECT_NE(tab.body.find("Jane Smith"), std::string::npos);

  // B asks with the id of A's tenancy. The list treats it as a filter that matches nothing and
  // answers 200, while the tab further down is a page about that tenancy and answers 404.
  auto theirs = f.call(UIActivityList, kB, "/app/activity?tenancy_id=" + f.tenancy);
  ASSERT_EQ(theirs.status, 200);
  EXPECT_EQ(theirs.body.find("Bond lodged"), std::string::npos);
  EXPECT_NE(theirs.body.find("No communications recorded yet."), std::string::npos);
  EXPECT_EQ(f.call(UITenancyActivity, kB, "/x", {{"id", f.tenancy}}).status, 404);
}

TEST(WorkHubsOnPostgres, TasksHubAndCalendarCountOneOwnersRows) {
  PG f;
  // This is the one bond the hub should count: recorded, not lodged, on a tenancy that is still
  // current today.
  f.exec(kA, "UPDATE tenancies SET bond_amount_cents = 180000, bond_lodged = false WHERE id = $1::uuid", {f.tenancy});
  f.exec(kA,
         "INSERT INTO inspections (owner_id, property_id, inspection_date, inspection_type, status) VALUES ($1::uuid, "
         "$2::uuid, '2026-03-04', 'routine', 'scheduled')",
         {kA, f.prop});
  f.exec(kA, "INSERT INTO reminders (owner_id, title, due_date) VALUES ($1::uuid, 'Check smoke alarms', '2026-03-09')",
         {kA});

  // The tenancy ends today: it still counts, and its bond waits to be lodged. An open-ended one
  // owing rent on a second property counts too; one that ended yesterday with its bond not lodged
  // counts nowhere. Both current tenancies owe rent.
  std::string prop2 = runtime::New();
  f.exec(
      kA,
      "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '3 Kowhai Road', 'Napier')",
      {prop2, kA});
  f.exec(kA,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
         "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-02-02', NULL, NOW())",
         {runtime::New(), kA, prop2, f.jane});
  f.db->WithOwner(kA, [&](store::Querier& q) { moneyseed::rent(q, kA, prop2, "2026-02-02", 30000); });
  // Ended on 28 February, yesterday on the fake clock. Were it counted, the hub would show three
  // active tenancies and two bonds to lodge.
  f.exec(kA,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at, "
         "bond_amount_cents, bond_lodged) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-06-02', '2026-02-28', "
         "NOW(), 90000, false)",
         {runtime::New(), kA, f.prop, f.jane});
  auto hub = f.call(UITasksHub, kA, "/tasks");
  ASSERT_EQ(hub.status, 200);
  // The fixture's tenancy and the open-ended one are both current, and no payment has been made on
  // either, so the same two are in arrears.
  EXPECT_NE(hub.body.find("2 active tenancies"), std::string::npos);
  EXPECT_NE(hub.body.find("2 tenancies in arrears"), std::string::npos);
  EXPECT_NE(hub.body.find("1 bond to lodge"), std::string::npos);
  auto theirHub = f.call(UITasksHub, kB, "/tasks");
  // The cut-off word matches both "tenancy" and "tenancies", so any count at all would be caught.
  EXPECT_EQ(theirHub.body.find("active tenanc"), std::string::npos);
  EXPECT_EQ(theirHub.body.find("to lodge"), std::string::npos);
  EXPECT_EQ(theirHub.body.find("in arrears"), std::string::npos);

  auto events = loadCalendarEvents(f.h, kA, "2026-03-01");
  // Three dated things lie ahead: the tenancy ending on 1 March, the inspection on the 4th and the
  // reminder on the 9th. The open-ended tenancy and the one already ended add none. ASSERT guards
  // the indexing that follows.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].Kind, "tenancy_end");
  EXPECT_EQ(events[0].Label, "12 Rata Street, Napier (Jane Smith)");
  EXPECT_EQ(events[1].Kind, "inspection");
  EXPECT_EQ(events[1].DaysUntil, 3);
  EXPECT_EQ(events[2].Label, "Check smoke alarms");
  EXPECT_TRUE(loadCalendarEvents(f.h, kB, "2026-03-01").empty());
  // A page at a time: the same events, one by one from each page's cursor.
  std::vector<std::string> walked;
  // A default cursor starts the walk at the first event.
  CalendarCursor after;
  // Three events at one a page need three passes. The bound of five ends the loop if the cursor
  // never comes back empty, and the comparison below then fails.
  for (int guard = 0; guard < 5; ++guard) {
    auto one = loadCalendarPage(f.h, kA, "2026-03-01", after, 1);
    for (const auto& e : one.Events) walked.push_back(e.Label);
    // An empty later cursor marks the last page; otherwise the text is turned back into the cursor
    // that the next read starts from.
    if (one.LaterCursor.empty()) break;
    after = calendarCursor(one.LaterCursor);
  }
  EXPECT_EQ(walked, (std::vector<std::string>{events[0].Label, events[1].Label, events[2].Label}));
  auto page = f.call(UICalendarPage, kA, "/app/calendar");
  ASSERT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("In 3 days"), std::string::npos);
}

TEST(WorkHubsOnPostgres, DashboardShowsOneOwnersPortfolio) {
  PG f;
  f.db->WithOwner(kA, [&](store::Querier& q) {
    // $3,600 is exactly the eight weeks of $450 due by today, which leaves nothing owing.
    const std::string txn = moneyseed::payment(q, kA, f.tenancy, "2026-02-20", 360000, "rent");
    // The match is stamped 20:00 UTC, 9:00 AM on 1 March in New Zealand, and the feed shows it as
    // "Today, 9:00 AM".
    moneyfixture::matchMadeAt(q, kA, txn, "2026-02-28 20:00:00+00");
    // A bank line left without a match, the one behind "1 unmatched".
    moneyseed::line(q, kA, "2026-02-21", -5000, "power");
  });
  // With a value of $1,000,000, the year's rent of 52 x $450 = $23,400 gives a yield of 2.34%,
  // shown as 2.3%.
  f.exec(kA, "UPDATE properties SET capital_value_cents = 100000000", {});

  auto a = f.call(UIDashboard, kA, "/app/");
  ASSERT_EQ(a.status, 200) << a.body;
  const auto& b = a.body;
  EXPECT_NE(b.find(">Received<"), std::string::npos);  // the tenancy ends today and is paid up
  EXPECT_NE(b.find(">1</strong> tenanted"), std::string::npos);
  EXPECT_NE(b.find("1 unmatched"), std::string::npos);
  EXPECT_NE(b.find("2.3%</strong> gross yield"), std::string::npos);
  EXPECT_NE(b.find("Rent received: $3,600 - 12 Rata Street"), std::string::npos);
  EXPECT_NE(b.find("Tenancies ending soon"), std::string::npos);
  // Twelve months ending with the current one: March 2026 is the last entry and still empty, so
  // the payment of 20 February stands in the eleventh, in cents.
  EXPECT_NE(b.find("data-income=\"[0,0,0,0,0,0,0,0,0,0,360000,0]\""), std::string::npos);
  EXPECT_NE(b.find("Today, 9:00 AM"), std::string::npos);

  auto theirs = f.call(UIDashboard, kB, "/app/");
  ASSERT_EQ(theirs.status, 200);
  EXPECT_EQ(theirs.body.find("Rata"), std::string::npos);
  EXPECT_EQ(theirs.body.find("unmatched"), std::string::npos);
  EXPECT_TRUE(loadDashboardFeed(f.h, kB).Items.empty());
}

// With 52 more properties (53 rows by address, 12 Rata Street first) the rent status list shows 50 a
// page; the figures above it count every property on each page, and owner B sees none of them.
TEST(WorkHubsOnPostgres, DashboardRentStatusListIsPaged) {
  PG f;
  f.db->WithOwner(kA, [&](store::Querier& q) {
    // The numbers are padded to two digits so that ordering by address follows the numbers.
    // Without it "Paged St 10" would sort before "Paged St 2" and the page boundaries below would
    // shift.
    q.Exec(
        "INSERT INTO properties (owner_id, address_line1, city) SELECT $1::uuid, 'Paged St ' || "
        "lpad(n::text, 2, '0'), 'Napier' FROM generate_series(1, 52) AS n",
        {kA});
  });
  // Page one holds 12 Rata Street and Paged St 01 to 49; page two holds 50 to 52. Page three lies
  // past the end and is answered with the last page, hence the same three rows.
  const struct {
    std::string path;
    size_t rows;
    std::string showing, lastShown, hidden;
  } cases[] = {
      {"/app/", 49, "Showing 1-50 of 53", "Paged St 49", "Paged St 50"},  // and 12 Rata Street
      {"/app/?page=2", 3, "Showing 51-53 of 53", "Paged St 52", "Paged St 49"},
      {"/app/?page=3", 3, "Showing 51-53 of 53", "Paged St 50", "Paged St 49"},
  };
  for (const auto& c : cases) {
    auto res = f.call(UIDashboard, kA, c.path);
    ASSERT_EQ(res.status, 200) << c.path << res.body;
    size_t rows = 0;
    // Counts the rows by the occurrences of their address, which works as long as the page prints
    // each of these addresses once.
    for (size_t at = res.body.find("Paged St "); at != std::string::npos; at = res.body.find("Paged St ", at + 1))
      ++rows;
    EXPECT_EQ(rows, c.rows) << c.path;
    EXPECT_NE(res.body.find(c.showing), std::string::npos) << c.path;
    // The closing "<" ties the match to the end of the address as the list prints it.
    EXPECT_NE(res.body.find(c.lastShown + ", Napier<"), std::string::npos) << c.path;
    EXPECT_EQ(res.body.find(c.hidden + ", Napier<"), std::string::npos) << c.path;
    EXPECT_NE(res.body.find(">53</strong> properties"), std::string::npos) << c.path;
    EXPECT_NE(res.body.find("52 vacant"), std::string::npos) << c.path;
  }
  auto theirs = f.call(UIDashboard, kB, "/app/?page=2");
  ASSERT_EQ(theirs.status, 200);
  EXPECT_EQ(theirs.body.find("Paged St"), std::string::npos);
}

// The figures above the list count the tenancies of every page (as the SQLite test tells): 12 Rata
// Street paid up and 49 vacant properties on the first page; on the second one tenancy owing, one
// that starts later with a rent change dated ahead, one ending soon without rent.
TEST(WorkHubsOnPostgres, DashboardFiguresCountTheRowsOfEveryPage) {
  PG f;
  auto property = [&](const std::string& address) {
    const std::string id = runtime::New();
    f.exec(kA, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
           {id, kA, address});
    return id;
  };
  // An empty end becomes NULL through NULLIF, which makes the tenancy open-ended.
  auto tenancy = [&](const std::string& prop, const std::string& start, const std::string& end) {
    const std::string id = runtime::New();
    f.exec(kA,
           "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
           "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NULLIF($6, '')::date, NOW())",
           {id, kA, prop, f.jane, start, end});
    return id;
  };
  auto rent = [&](const std::string& prop, const std::string& date, int cents) {
    f.db->WithOwner(kA, [&](store::Querier& q) { moneyseed::rent(q, kA, prop, date, cents); });
  };
  // Records a payment together with its match, so that it counts as rent received by the tenancy.
  auto pay = [&](const std::string& tenancyID, int cents, const std::string& date) {
    f.db->WithOwner(kA, [&](store::Querier& q) {
      const std::string txn = moneyseed::payment(q, kA, tenancyID, date, cents, "rent");
      moneyfixture::matchMadeAt(q, kA, txn, "2026-02-28 20:00:00+00");
    });
  };
  pay(f.tenancy, 360000, "2026-02-20");
  // These 49 and 12 Rata Street fill the first page of 50. Xen, Yew and Zed sort after them and
  // land on the second, so figures added up from one page's rows would come out wrong.
  for (int i = 1; i <= 49; ++i) property("Paged St " + std::string(i < 10 ? "0" : "") + std::to_string(i));
  const std::string xen = property("Xen Rd"), yew = property("Yew Rd"), zed = property("Zed Rd");
  // A current tenancy with no rent set: it counts as tenanted and as ending soon, yet adds nothing
  // to the weekly rent or the arrears.
  tenancy(xen, "2025-06-01", "2026-03-31");
  tenancy(xen, "2024-01-01", "2026-02-28");  // ended yesterday: not counted
  const std::string upcoming = tenancy(yew, "2026-03-21", "");
  // The tenancy has not begun, so its rent is taken on its start date: $650.50, and not the $700
  // that applies from 10 April.
  rent(yew, "2026-03-21", 65050);
  rent(yew, "2026-04-10", 70000);
  f.exec(kA, "UPDATE tenancies SET bond_amount_cents = 260000 WHERE id = $1::uuid", {upcoming});
  const std::string owing = tenancy(zed, "2026-02-02", "");
  // Four weeks at $500 are due from 2 to 23 February, $2,000 in all. Less the $1 paid below, that
  // leaves the $1,999 of arrears; the rise to $600 on 11 March is still ahead and must not show.
  rent(zed, "2026-02-02", 50000);
  rent(zed, "2026-03-11", 60000);
  pay(owing, 100, "2026-02-28");
  // One property alone has a value, so the yield sets the rent of all tenancies against this
  // $1,000,000.
  f.exec(kA, "UPDATE properties SET capital_value_cents = 100000000 WHERE id = $1::uuid", {zed});
  for (const std::string page : {"", "2"}) {
    auto res = f.call(UIDashboard, kA, page.empty() ? "/app/" : "/app/?page=" + page);
    ASSERT_EQ(res.status, 200) << page << res.body;
    const std::string& b = res.body;
    EXPECT_NE(b.find(">53</strong> properties"), std::string::npos) << page;
    EXPECT_NE(b.find(">4</strong> tenanted"), std::string::npos) << page;
    EXPECT_NE(b.find("49 vacant"), std::string::npos) << page;
    EXPECT_NE(b.find("Arrears: $1,999"), std::string::npos) << page;
    // $450 for Rata Street, $650.50 for Yew Rd and $500 for Zed Rd add up to $1,600.50.
    EXPECT_NE(b.find(">$1,600.50 a week, all tenancies<"), std::string::npos) << page;
    EXPECT_NE(b.find(">8.3%</strong> gross yield"), std::string::npos) << page;  // 52 x $1,600.50 / $1,000,000
    EXPECT_NE(b.find("Xen Rd, Napier"), std::string::npos) << page;              // ending soon
    // Compares two truths: the row is missing exactly when a page number is given, so it must
    // appear on page one and be absent from page two.
    EXPECT_EQ(b.find("Paged St 49, Napier<") == std::string::npos, !page.empty()) << page;
  }
  auto second = f.call(UIDashboard, kA, "/app/?page=2").body;
  EXPECT_NE(second.find("Showing 51-53 of 53"), std::string::npos);
  EXPECT_NE(second.find(">Starts 21 Mar 2026<"), std::string::npos);
  for (const char* shown : {">$650.50/wk<", ">$500/wk<"}) EXPECT_NE(second.find(shown), std::string::npos) << shown;
  auto theirs = f.call(UIDashboard, kB, "/app/?page=2");
  ASSERT_EQ(theirs.status, 200);
  EXPECT_EQ(theirs.body.find("Zed Rd"), std::string::npos);
  EXPECT_EQ(theirs.body.find("Arrears:"), std::string::npos);
}

TEST(WorkHubsOnPostgres, IncomePanelsCountTheSameTwelveWholeMonths) {
  PG f;
  f.clock.Set(kNow + std::chrono::days{14});  // 2026-03-15 in New Zealand: the panels start on 2025-04-01
  for (auto [date, cents] : {std::pair{"2025-04-14", 1000}, {"2025-04-15", 2000}, {"2025-05-20", 4000}}) {
    f.db->WithOwner(kA, [&](store::Querier& q) { moneyseed::payment(q, kA, f.tenancy, date, cents, "rent"); });
  }
  // An ended tenancy of the same property counts towards it.
  const std::string ended = runtime::New();
  // This tenancy ended in December, inside the twelve months shown, so its payment belongs in the
  // panels although the tenancy is no longer current.
  f.exec(kA,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES "
         "($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-01-01', '2025-12-31')",
         {ended, kA, f.prop, f.jane});
  f.db->WithOwner(kA, [&](store::Querier& q) { moneyseed::payment(q, kA, ended, "2025-06-10", 700, "rent"); });
  auto a = f.call(UIDashboard, kA, "/app/");
  ASSERT_EQ(a.status, 200) << a.body;
  // April adds 1000 and 2000, May has 4000 and June the ended tenancy's 700. The property's slice
  // is their sum, 7700 cents, shown as $77.
  EXPECT_NE(a.body.find("data-income=\"[3000,4000,700,0,0,0,0,0,0,0,0,0]\""), std::string::npos);
  EXPECT_NE(a.body.find("data-values=\"[7700]\""), std::string::npos);
  EXPECT_NE(a.body.find("data-testid=\"chart-total-income\">$77<"), std::string::npos);
  EXPECT_NE(a.body.find("12 months from 01/04/2025 to today"), std::string::npos);
  auto theirs = f.call(UIDashboard, kB, "/app/");
  EXPECT_EQ(theirs.body.find("tb-chart-monthly"), std::string::npos);
}

TEST(WorkHubsOnPostgres, ExpenseChartSumsTheOwnersExpenseLinesByMonth) {
  PG f;
  f.clock.Set(kNow + std::chrono::days{14});  // 2026-03-15 in New Zealand
  // The test adds no expense lines of its own, so the page read afterwards must show those this
  // check leaves behind. The clock is moved first because the chart's months depend on it.
  expensetest::CheckSumsByMonthEqualTheLines(*f.db, kA, kB);
  auto a = f.call(UIDashboard, kA, "/app/");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find(expensetest::kChartExpenses), std::string::npos);
}

// Tenancies ending soon: the owner's current tenancies ending from today to 60 days on, by end
// date, each with its property and tenant; none of another owner's.
TEST(WorkHubsOnPostgres, DashboardTenanciesEndingSoon) {
  PG f;
  // The window runs from 1 March for 60 days: 30 April is day 60 and still shown, 1 May is day 61
  // and not. The other two fail by having ended yesterday and by belonging to B.
  const struct {
    const char* address;
    const char* end;
    const char* owner;
    bool shown;
  } cases[] = {
      {"2 Last Day St", "2026-04-30", kA.c_str(), true},
      {"3 Too Late St", "2026-05-01", kA.c_str(), false},
      {"4 Ended St", "2026-02-28", kA.c_str(), false},
      {"5 Their St", "2026-03-02", kB.c_str(), false},
  };
  f.exec(kA, "UPDATE tenancies SET end_date = '2026-03-01' WHERE id = $1::uuid", {f.tenancy});  // today
  // Each property, tenant and tenancy is written in the scope of the owner it belongs to, as
  // row-level security requires.
  for (const auto& c : cases) {
    const std::string prop = runtime::New(), tenant = runtime::New();
    f.exec(c.owner,
           "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
           {prop, c.owner, c.address});
    f.exec(c.owner, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann Lee')",
           {tenant, c.owner});
    f.exec(c.owner,
           "INSERT INTO tenancies (owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
           "($1::uuid, $2::uuid, $3::uuid, '2025-01-05', $4::date, NOW())",
           {c.owner, prop, tenant, c.end});
  }
  const auto res = f.call(UIDashboard, kA, "/app/");
  ASSERT_EQ(res.status, 200);
  const size_t at = res.body.find("Tenancies ending soon");
  ASSERT_NE(at, std::string::npos);
  // Only this card is searched. A's hidden addresses can still appear in the rent status list on
  // the same page, and a search of the whole body would find them there.
  const std::string card = res.body.substr(at, res.body.find("</section>", at) - at);
  const size_t today = card.find("12 Rata Street, Napier - Jane Smith"),
               last = card.find("2 Last Day St, Napier - Ann Lee");
  // Both must be found before their positions are compared, since a missing second entry would be
  // npos and pass as the later one.
  ASSERT_NE(today, std::string::npos);
  ASSERT_NE(last, std::string::npos);
  EXPECT_LT(today, last);
  EXPECT_NE(card.find("30 Apr 2026"), std::string::npos);
  for (const auto& c : cases)
    if (!c.shown) {
      EXPECT_EQ(card.find(c.address), std::string::npos) << c.address;
    }
}

// A panel whose read fails is left empty and the page shows every other one (a failed statement
// ends a PostgreSQL transaction's use: the page is read again with each panel under a savepoint).
TEST(WorkHubsOnPostgres, DashboardPanelThatFailsLeavesTheOthers) {
  // Each case names the table to drop, the texts of other panels that must survive and the text of
  // its own panel that must go.
  const struct {
    const char* table;
    std::vector<std::string> shown, gone;
  } cases[] = {
      {"inspections", {"1 new maintenance", "12 Rata Street, Napier - Jane Smith", "21 Mar 2026"}, {"Wed 04 Mar"}},
      {"maintenance_requests",
       {"12 Rata Street, Napier - Jane Smith", "21 Mar 2026", "Wed 04 Mar"},
       {"new maintenance"}},
  };
  for (const auto& c : cases) {
    // A new fixture for each case, because the dropped table does not come back.
    PG f;
    f.exec(kA, "UPDATE tenancies SET end_date = '2026-03-21' WHERE id = $1::uuid", {f.tenancy});
    f.exec(kA, "INSERT INTO maintenance_requests (owner_id, property_id, title) VALUES ($1::uuid, $2::uuid, 'Leak')",
           {kA, f.prop});
    f.exec(
        kA,
        "INSERT INTO inspections (owner_id, property_id, inspection_date, inspection_type, status) VALUES ($1::uuid, "
        "$2::uuid, '2026-03-04', 'routine', 'scheduled')",
        {kA, f.prop});
    const auto before = f.call(UIDashboard, kA, "/app/");
    ASSERT_EQ(before.status, 200) << c.table;
    // The texts must be on the page before the table goes; otherwise their absence afterwards
    // would prove nothing.
    for (const auto& text : c.gone) EXPECT_NE(before.body.find(text), std::string::npos) << c.table << ": " << text;
    // Taking the table away makes the panel's statement fail outright, unlike an empty table,
    // which would read normally. CASCADE also removes what depends on it, such as foreign keys.
    f.db->ExecNoRLS(std::string("DROP TABLE ") + c.table + " CASCADE");
    const auto after = f.call(UIDashboard, kA, "/app/");
    ASSERT_EQ(after.status, 200) << c.table;
    for (const auto& text : c.shown) EXPECT_NE(after.body.find(text), std::string::npos) << c.table << ": " << text;
    for (const auto& text : c.gone) EXPECT_EQ(after.body.find(text), std::string::npos) << c.table << ": " << text;
  }
}

TEST(WorkHubsOnPostgres, ExpenseMonthsAreKeptAsTheLinesChange) {
  PG f;
  expensemonthtest::CheckKeptMonthsFollowTheLines(*f.db, kA, kB);
}

TEST(WorkHubsOnPostgres, UnmatchedLineCountIsKeptAsTheLinesChange) {
  PG f;
  // The check runs before the pages are read, and the rows it leaves decide what they show: two
  // unmatched lines for A and none for B.
  ledgercounttest::CheckUnmatchedCountFollowsTheLines(*f.db, kA, kB);
  auto a = f.call(UIDashboard, kA, "/app/"), b = f.call(UIDashboard, kB, "/app/");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_NE(a.body.find(">2 unmatched<"), std::string::npos);
  EXPECT_EQ(b.body.find(" unmatched<"), std::string::npos);
}

}  // namespace handler

TEST(WorkHubsOnPostgres, IncomePanelsFollowEachWriteToTheMatchedRent) {
  PG f;
  // The callback renders B's page anew whenever the check calls it, so what a write changed can be
  // compared with what the page then shows. The fixture gives B no property whose income could mix
  // in.
  incomepanelstest::CheckIncomePanelsFollowWrites(f.h, kB, [&] {
    auto res = f.call(UIDashboard, kB, "/app/");
    // EXPECT is used because an ASSERT returns without a value and cannot stand in a lambda that
    // returns the body.
    EXPECT_EQ(res.status, 200);
    return res.body;
  });
  // Runs on the same database as the check above, so it starts from the rows that one left.
  incomepanelstest::CheckIncomeSlicesOfManyProperties(f.h, kB, [&] {
    auto res = f.call(UIDashboard, kB, "/app/");
    EXPECT_EQ(res.status, 200);
    return res.body;
  });
  incomepanelstest::CheckKeptYearIncomeFollowsThePropertysOwner(f.h, kB, kA);
}

TEST(WorkHubsOnPostgres, ArrearsFigureFollowsEachWriteToWhatTheTenanciesOwe) {
  PG f;
  // B starts without tenancies from the fixture, so the arrears on the page come from what the
  // check itself writes.
  arrearsfigurestest::CheckArrearsFiguresFollowWrites(f.h, kB, [&] {
    auto res = f.call(UIDashboard, kB, "/app/");
    EXPECT_EQ(res.status, 200);
    return res.body;
  });
}

// The figures over every property and current tenancy read from the owner's kept steps equal those
// worked afresh from every row, after each kind of write to the properties, tenancies and rents.
TEST(WorkHubsOnPostgres, PortfolioFiguresKeptEqualWorkedAfterEachWrite) {
  PG f;
  portfoliofigurestest::CheckKeptPortfolioFigures(f.h, kB, kA);
}

namespace handler {

namespace {

// A handler on a database of its own holding owners A and B, on the fake clock.
struct OwnDB {
  // Unlike PG it adds no property, tenant or tenancy, which leaves the shared cases to bring their
  // own rows. The clock again precedes the database that points to it.
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;
  explicit OwnDB(const char* name) : db(pgtest::OpenWithTwoOwners(name, kA, kB, &clock)) {
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};

}  // namespace

TEST(WorkHubsOnPostgres, CalendarAFortnightAtATime) {
  // Checked before the database is opened, so that a run without a cluster stops with this
  // message.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  OwnDB f("calendar_periods");
  calendartest::RunPeriods(f.h, kA, kB);
}

TEST(WorkHubsOnPostgres, CalendarDaysOfTheAccountsZone) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  OwnDB f("calendar_zone");
  // The clock is handed over along with the handler, since which day it is for an account depends
  // on both the instant and the zone.
  calendartest::RunAccountZone(f.h, f.clock, kA, kB);
}

TEST(WorkHubsOnPostgres, CalendarEachPropertyOnTheDaysOfItsZone) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  OwnDB f("calendar_property_zones");
  calendartest::RunPropertyZones(f.h, f.clock, kA, kB);
}

TEST(WorkHubsOnPostgres, DashboardEachTenancyAndReminderOnItsPropertysToday) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  OwnDB f("property_todays");
  propertytodaystest::RunPropertyTodays(f.h, f.clock, kA);
}

TEST(WorkHubsOnPostgres, DashboardTotalsEqualTheFullWorkOutOnEachPropertysToday) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  // Each of these tests opens its database under a name of its own, which keeps one case's rows
  // out of another's figures.
  OwnDB f("home_totals_todays");
  propertytodaystest::RunHomeTotalsOnEachToday(f.h, f.clock, kA, kB);
}

TEST(WorkHubsOnPostgres, ActivityADayAtATime) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  // Declared ahead of the database and the handler, which keep its address, so it is still there
  // when they are destroyed.
  runtime::FakeClock clock{kNow};
  auto db = pgtest::OpenWithTwoOwners("activity_days", kA, kB, &clock);
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  activitydaystest::RunDays(h, clock, kA, kB);
}

}  // namespace handler
