// The calendar on SQLite: the 60-day window on the account's dates, urgency, order and sources.
#include "handler/dashboard/calendar.h"
#include "handler/dashboard/calendar_cases.h"

#include <gtest/gtest.h>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "rent/periods.h"

using namespace handler;

namespace {

// Checks the calendar's event list, its cursor pages and its HTML page against rows inserted into
// a fresh fixture for each test. Cal adds one property and helpers that write inspections,
// reminders and tenancy ends by day offset, so a test states its data as distances from the
// fixture's today. The rows must be in place before the load functions or the page handler run,
// since the tests compare what those return. Cases about periods through links and about time
// zones are handed to shared calendartest functions, which get a plain fixture and a second owner.
struct Cal : tenancytest::Fixture {
  // Every inspection and tenancy of a test hangs on this one property, which is why their labels
  // all begin with "1 Main St, Napier".
  std::string prop = property();
  // Today is 2026-03-01 in New Zealand (the fixture's clock); dates are days from it.
  static std::string day(int n) { return rent::FormatDate(*rent::ParseDate("2026-03-01") + std::chrono::days{n}); }
  // Stored with a time of 10:00, so a row on day 0 also checks that a date with a time still
  // counts as today.
  void inspection(int n, const std::string& status = "scheduled") {
    t->ExecNoRLS(
        "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type, status) VALUES ($1, $2, $3, $4, 'routine', $5)",
        {runtime::New(), owner, prop, day(n) + " 10:00:00", status});
  }
  // Linked to no property or tenancy, so the expected label is the title alone.
  void reminder(int n, const std::string& title, bool done = false) {
    t->ExecNoRLS("INSERT INTO reminders (id, owner_id, title, due_date, completed) VALUES ($1, $2, $3, $4, $5)",
                 {runtime::New(), owner, title, day(n), done ? 1 : 0});
  }
  // An empty n stores a null end date, a tenancy with no end to show. The start is fixed in 2025,
  // so each one has begun before the window opens.
  void tenancyEnd(const std::optional<int>& n, const std::string& tenantName) {
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES ($1, $2, $3, "
        "$4, '2025-01-01', $5)",
        {runtime::New(), owner, prop, tenant(tenantName), n ? std::optional<std::string>(day(*n)) : std::nullopt});
  }
};

}  // namespace

// Offsets sit on both sides of each limit: 60 (30 April) is in and 61 (1 May) is out, while 3/4
// and 7/8 straddle the changes of colour. Yesterday's reminder, the done one, the completed
// inspection and the open-ended tenancy must all be missing.
TEST(Calendar, WindowUrgencyAndOrder) {
  Cal f;
  f.reminder(3, "three");
  f.reminder(4, "four");
  f.reminder(7, "seven");
  f.reminder(8, "eight");
  f.reminder(60, "sixty");
  f.reminder(61, "sixty-one");
  f.reminder(-1, "yesterday");
  f.reminder(1, "done", true);
  // Inserted before the other two events of day 10 but expected after them, so insertion order
  // cannot pass for the right order.
  f.reminder(10, "same day");
  f.tenancyEnd(10, "Ann Lee");
  f.tenancyEnd(std::nullopt, "Never Ends");
  // An empty tenant name must drop the brackets from the label, not leave "()".
  f.tenancyEnd(20, "");
  f.inspection(10);
  f.inspection(0);
  f.inspection(5, "completed");
  auto events = loadCalendarEvents(f.h, f.owner, "2026-03-01");
  std::vector<std::string> got;
  for (const auto& e : events) got.push_back(std::to_string(e.DaysUntil) + " " + e.Kind + " " + e.Label);
  std::vector<std::string> want = {
      "0 inspection 1 Main St, Napier",
      "3 reminder three",
      "4 reminder four",
      "7 reminder seven",
      "8 reminder eight",
      "10 inspection 1 Main St, Napier",
      "10 tenancy_end 1 Main St, Napier (Ann Lee)",
      "10 reminder same day",
      "20 tenancy_end 1 Main St, Napier",
      "60 reminder sixty",
  };
  EXPECT_EQ(got, want);
  EXPECT_EQ(events.front().DisplayDate, "Sun 1 Mar 2026");
  EXPECT_EQ(events.front().LinkURL.rfind("/app/inspections/", 0), 0u);
  EXPECT_EQ(events[1].LinkURL, "/app/reminders");

  auto req = tenancytest::request(f.owner, "GET", "/app/calendar");
  http::Response res;
  UICalendarPage(f.h, req, res);
  ASSERT_EQ(res.status, 200);
  const auto& b = res.body;
  EXPECT_NE(b.find("text-red-600\">Today<"), std::string::npos);
  EXPECT_NE(b.find("text-red-600\">In 3 days<"), std::string::npos);
  EXPECT_NE(b.find("text-amber-700\">In 4 days<"), std::string::npos);
  EXPECT_NE(b.find("text-amber-700\">In 7 days<"), std::string::npos);
  EXPECT_NE(b.find("text-gray-500\">In 8 days<"), std::string::npos);
  EXPECT_NE(b.find("Tenancy ends"), std::string::npos);

  // A second owner with no rows must get the empty message and nothing of the first owner's
  // property.
  std::string other = f.t.AddOwner("other@example.com");
  auto theirs = tenancytest::request(other, "GET", "/app/calendar");
  http::Response empty;
  UICalendarPage(f.h, theirs, empty);
  EXPECT_NE(empty.body.find("Nothing scheduled in the next 60 days."), std::string::npos);
  EXPECT_EQ(empty.body.find("Main St"), std::string::npos);
}

TEST(Calendar, APageAtATimeInTheWindowsOrder) {
  Cal f;
  // 130 events: two inspections a day at different times and a reminder on each of 40 days, and
  // ten tenancy ends, so that pages end inside a day and between sources.
  for (int n = 0; n < 40; ++n) {
    // The 15:00 row goes in before the 09:00 one, so insertion order differs from time order. Both
    // rows share the owner $2 and property $3.
    f.t->ExecNoRLS(
        "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type, status) VALUES "
        "($1, $2, $3, $4, 'routine', 'scheduled'), ($5, $2, $3, $6, 'routine', 'scheduled')",
        {runtime::New(), f.owner, f.prop, Cal::day(n) + " 15:00:00", runtime::New(), Cal::day(n) + " 09:00:00"});
    f.reminder(n, "r" + std::to_string(n));
  }
  for (int n = 0; n < 10; ++n) f.tenancyEnd(n * 4, "T" + std::to_string(n));
  const auto all = loadCalendarEvents(f.h, f.owner, "2026-03-01");
  ASSERT_EQ(all.size(), 130u);
  std::vector<std::string> walked;
  std::vector<size_t> sizes;
  CalendarCursor after;
  // Three rounds are enough for 130 events; the bound stops a cursor that never runs out from
  // looping forever, and the sizes check then fails.
  for (int guard = 0; guard < 10; ++guard) {
    auto page = loadCalendarPage(f.h, f.owner, "2026-03-01", after, 50);
    sizes.push_back(page.Events.size());
    for (const auto& e : page.Events) walked.push_back(e.Kind + " " + e.ID + " " + e.DateStr);
    if (page.LaterCursor.empty()) break;
    after = calendarCursor(page.LaterCursor);
    ASSERT_TRUE(after) << page.LaterCursor;
  }
  // Days 0 to 14 hold 49 events, so the first page ends between the two inspections of day 15.
  // Days 0 to 29 hold 98, so the second ends after day 30's inspections, before its reminder.
  EXPECT_EQ(sizes, (std::vector<size_t>{50, 50, 30}));
  std::vector<std::string> expected;
  for (const auto& e : all) expected.push_back(e.Kind + " " + e.ID + " " + e.DateStr);
  // Equality with the unpaged list shows that no event is skipped or repeated where pages meet.
  EXPECT_EQ(walked, expected);
  // On each day: inspections, then tenancy ends, then reminders.
  const auto rank = [](const std::string& kind) { return kind == "inspection" ? 0 : kind == "tenancy_end" ? 1 : 2; };
  for (size_t i = 1; i < all.size(); ++i)
    if (all[i].DateStr == all[i - 1].DateStr) {
      EXPECT_LE(rank(all[i - 1].Kind), rank(all[i].Kind)) << i;
    }

  // The page shows the first fortnight (46 events) and links to the next one, not back to the
  // first; a cursor that is not one reads the first page.
  auto req = tenancytest::request(f.owner, "GET", "/app/calendar");
  http::Response first;
  UICalendarPage(f.h, req, first);
  // Days 0 to 13 give 14 x 3 = 42 events plus the tenancy ends of days 0, 4, 8 and 12, hence 46;
  // the next period starts on day 14, 15 March.
  EXPECT_NE(first.body.find("href=\"/app/calendar?from=2026-03-15\" rel=\"next\""), std::string::npos);
  EXPECT_EQ(first.body.find(">Back to today<"), std::string::npos);
  for (const char* bad : {"2026-03-01|9|x|y", "nonsense", "2026-03-01|1|2026-03-01"})
    EXPECT_FALSE(calendarCursor(bad)) << bad;
}

TEST(Calendar, AFortnightAtATimeThroughThePagesLinks) {
  tenancytest::Fixture f;
  calendartest::RunPeriods(f.h, f.owner, f.t.AddOwner("other@example.com"));
}

TEST(Calendar, DaysOfTheAccountsZone) {
  tenancytest::Fixture f;
  calendartest::RunAccountZone(f.h, f.clock, f.owner, f.t.AddOwner("other@example.com"));
}

TEST(Calendar, PeriodsOfTheWindow) {
  struct Case {
    std::string from;
    CalendarPeriod want;
  };
  // A period is 14 days counting both ends, cut to the window of 1 March to 30 April: from 20
  // April it would reach 3 May, so it stops at 30 April with no later link. From 2 March the
  // earlier link is held at 1 March. A start outside the window, or no real date such as 30
  // February, gives the first period.
  for (const Case& c : std::vector<Case>{
           {"", {"2026-03-01", "2026-03-14", "", "2026-03-15"}},
           {"2026-03-01", {"2026-03-01", "2026-03-14", "", "2026-03-15"}},
           {"2026-03-02", {"2026-03-02", "2026-03-15", "2026-03-01", "2026-03-16"}},
           {"2026-03-20", {"2026-03-20", "2026-04-02", "2026-03-06", "2026-04-03"}},
           {"2026-04-20", {"2026-04-20", "2026-04-30", "2026-04-06", ""}},
           {"2026-04-30", {"2026-04-30", "2026-04-30", "2026-04-16", ""}},
           {"2026-05-01", {"2026-03-01", "2026-03-14", "", "2026-03-15"}},
           {"2026-02-28", {"2026-03-01", "2026-03-14", "", "2026-03-15"}},
           {"2026-02-30", {"2026-03-01", "2026-03-14", "", "2026-03-15"}},
       }) {
    const CalendarPeriod p = calendarPeriod(calendarWindow("2026-03-01"), c.from);
    EXPECT_EQ(std::vector<std::string>({p.From, p.To, p.Earlier, p.Later}),
              std::vector<std::string>({c.want.From, c.want.To, c.want.Earlier, c.want.Later}))
        << c.from;
  }
}

TEST(Calendar, EachPropertyOnTheDaysOfItsZone) {
  tenancytest::Fixture f;
  calendartest::RunPropertyZones(f.h, f.clock, f.owner, f.t.AddOwner("other@example.com"));
}
