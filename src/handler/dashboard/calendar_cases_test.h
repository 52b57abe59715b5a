// For the calendar tests on both databases: the window walked a fortnight at a time through the
// page's own links, and the days counted in the account's zone, the data made through the
// property, inspection and reminder forms.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "handler/dashboard/calendar.h"
#include "handler/handler.h"
#include "handler/inspections/inspections.h"
#include "handler/properties/properties.h"
#include "handler/reminders/pages.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "rent/periods.h"
#include "runtime/clock.h"
#include "store/store.h"

namespace calendartest {

using Fields = std::vector<std::pair<std::string, std::string>>;

inline http::Response call(handler::Handler& h, void (*fn)(handler::Handler&, http::Request&, http::Response&),
                           const std::string& owner, const std::string& method, const std::string& target,
                           const Fields& fields = {}) {
  http::Request r;
  http::SetTarget(r, target);
  r.method = method;
  r.ctx.ownerID = owner;
  r.ctx.ownerAccountType = "landlord";
  r.ctx.locale = "en";
  http::Values v;
  for (const auto& [k, val] : fields) v.Add(k, val);
  r.body = v.Encode();
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  http::Response res;
  fn(h, r, res);
  return res;
}

// The href of the first link after `marker` in the page, its "&amp;" read back; empty for none.
inline std::string linkAfter(const std::string& page, const std::string& marker) {
  const size_t m = page.find(marker);
  if (m == std::string::npos) return {};
  // The marker's element must be a link (a period at the window's end is plain text).
  const size_t tag = page.rfind('<', m);
  if (tag == std::string::npos || page.compare(tag, 3, "<a ") != 0) return {};
  const size_t a = page.find("href=\"", tag);
  if (a == std::string::npos || a > m) return {};
  std::string href = page.substr(a + 6, page.find('"', a + 6) - a - 6);
  for (size_t p; (p = href.find("&amp;")) != std::string::npos;) href.replace(p, 5, "&");
  return href;
}

// The labels of the page's events with their days ("Sun 1 Mar 2026 r3"), in page order.
inline std::vector<std::string> eventsOf(const std::string& page) {
  std::vector<std::string> out;
  const std::string open = "font-medium text-gray-900 truncate\">";
  for (size_t p = page.find(open); p != std::string::npos; p = page.find(open, p + 1)) {
    const size_t s = p + open.size();
    std::string label = page.substr(s, page.find('<', s) - s);
    const std::string day = "block text-sm text-gray-700\">";
    const size_t d = page.find(day, s) + day.size();
    out.push_back(page.substr(d, page.find('<', d) - d) + " " + label);
  }
  return out;
}

// Today is 2026-03-01 in New Zealand on the handler's clock; a and b are owners of the store.
inline void RunPeriods(handler::Handler& h, const std::string& a, const std::string& b) {
  using namespace handler;
  const auto day = [](int n) { return rent::FormatDate(*rent::ParseDate("2026-03-01") + std::chrono::days{n}); };
  ASSERT_EQ(call(h, UIPropertyCreate, a, "POST", "/app/properties",
                 {{"address_line1", "9 Kowhai Road"}, {"city", "Napier"}, {"postcode", "4110"}})
                .status,
            303);
  std::string property;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM properties WHERE owner_id = $1::uuid", {q.OwnerID()}).Scan(property);
  });
  const auto remind = [&](const std::string& owner, int n, const std::string& title) {
    ASSERT_EQ(call(h, UIReminderCreate, owner, "POST", "/app/reminders", {{"title", title}, {"due_date", day(n)}}).status,
              303)
        << title;
  };
  // Days from today: the window's first and last days, either side of each fortnight's edge
  // (13/14, 27/28), none from 42 to 55 (the fourth fortnight), outside the window (-1, 61), and
  // 60 on day 15 so the second fortnight takes two pages.
  for (int n : {0, 5, 13, 14, 27, 28, 41, 56, 60, -1, 61}) remind(a, n, "r" + std::to_string(n));
  for (int i = 0; i < 60; ++i) remind(a, 15, "many" + std::to_string(i));
  for (int n : {13, 29})
    ASSERT_EQ(call(h, UIInspectionCreate, a, "POST", "/app/inspections",
                   {{"property_id", property}, {"inspection_date", day(n)}, {"inspection_type", "routine"}})
                  .status,
              303);
  remind(b, 2, "theirs");

  // Every event of the window in its order, as the whole window's read has them.
  std::vector<std::string> want;
  for (const auto& e : loadCalendarEvents(h, a, "2026-03-01")) want.push_back(e.DisplayDate + " " + e.Label);
  ASSERT_EQ(want.size(), 71u);

  // Walked from the first page: each page's "Later events", then "Later fortnight".
  std::vector<std::string> walked, periods;
  std::map<std::string, int> counted, shown;
  std::string target = "/app/calendar", period;
  for (int guard = 0; guard < 20 && !target.empty(); ++guard) {
    auto res = call(h, UICalendarPage, a, "GET", target);
    ASSERT_EQ(res.status, 200) << target;
    const std::string& page = res.body;
    const size_t c = page.find("id=\"calendar-count\"");
    ASSERT_NE(c, std::string::npos) << target;
    const size_t s = page.find('>', c) + 1;
    const std::string count = page.substr(s, page.find('<', s) - s);
    const size_t lp = page.find("<span class=\"font-medium\">") + 26;
    const std::string label = page.substr(lp, page.find('<', lp) - lp);
    if (label != period) periods.push_back(period = label);
    counted[period] = std::stoi(count);
    for (auto& e : eventsOf(page)) {
      walked.push_back(e);
      ++shown[period];
    }
    EXPECT_EQ(page.find("theirs"), std::string::npos);
    const std::string later = linkAfter(page, ">Later events<");
    target = !later.empty() ? later : linkAfter(page, ">Later fortnight");
    if (label.rfind("Sun 1 Mar 2026", 0) != 0) {
      EXPECT_NE(page.find(">Back to today<"), std::string::npos) << target;
    }
  }
  EXPECT_EQ(walked, want);
  EXPECT_EQ(periods, (std::vector<std::string>{"Sun 1 Mar 2026 to Sat 14 Mar 2026", "Sun 15 Mar 2026 to Sat 28 Mar 2026",
                                               "Sun 29 Mar 2026 to Sat 11 Apr 2026",
                                               "Sun 12 Apr 2026 to Sat 25 Apr 2026",
                                               "Sun 26 Apr 2026 to Thu 30 Apr 2026"}));
  // The counts come from the database, one period at a time, whatever the page shows of it.
  for (const auto& p : periods) EXPECT_EQ(counted[p], shown[p]) << p;
  EXPECT_EQ(counted[periods[1]], 62);

  // Earlier links step back a fortnight; the fourth fortnight is empty and says so; a day that is
  // not in the window reads the first fortnight.
  auto second = call(h, UICalendarPage, a, "GET", "/app/calendar?from=" + day(14)).body;
  EXPECT_EQ(linkAfter(second, ">\u2190 Earlier fortnight<"), "/app/calendar");
  auto fourth = call(h, UICalendarPage, a, "GET", "/app/calendar?from=" + day(42)).body;
  EXPECT_NE(fourth.find("Nothing scheduled from Sun 12 Apr 2026 to Sat 25 Apr 2026."), std::string::npos);
  EXPECT_EQ(linkAfter(fourth, ">\u2190 Earlier fortnight<"), "/app/calendar?from=" + day(28));
  EXPECT_EQ(linkAfter(fourth, ">Later fortnight"), "/app/calendar?from=" + day(56));
  for (const std::string& from : {day(-1), day(61), std::string("2026-13-01"), std::string("x")}) {
    auto page = call(h, UICalendarPage, a, "GET", "/app/calendar?from=" + http::QueryEscape(from)).body;
    EXPECT_NE(page.find("Sun 1 Mar 2026 to Sat 14 Mar 2026"), std::string::npos) << from;
    EXPECT_EQ(page.find(">Back to today<"), std::string::npos) << from;
  }
  // The other owner's fortnight holds their own reminder alone.
  auto theirs = call(h, UICalendarPage, b, "GET", "/app/calendar").body;
  EXPECT_EQ(eventsOf(theirs), (std::vector<std::string>{"Tue 3 Mar 2026 theirs"}));
  EXPECT_NE(theirs.find(">1 event<"), std::string::npos);
}

// An owner whose property is in Western Australia (the account follows the property's state)
// counts the calendar's days in Perth, one in New Zealand in Auckland: at instants either side of
// midnight in Auckland and in Perth, each page's today, its fortnight and the link to the next one
// are its owner's.
inline void RunAccountZone(handler::Handler& h, runtime::FakeClock& clock, const std::string& wa,
                           const std::string& nz) {
  using namespace handler;
  using namespace std::chrono;
  ASSERT_EQ(call(h, UIPropertyCreate, wa, "POST", "/app/properties",
                 {{"address_line1", "5 Hay Street"}, {"city", "Perth"}, {"postcode", "6000"}, {"country", "AU"},
                  {"state", "WA"}})
                .status,
            303);
  ASSERT_EQ(call(h, UIPropertyCreate, nz, "POST", "/app/properties",
                 {{"address_line1", "9 Kowhai Road"}, {"city", "Napier"}, {"postcode", "4110"}})
                .status,
            303);
  for (const std::string& owner : {wa, nz})
    for (const auto& [title, due] : std::vector<std::pair<std::string, std::string>>{
             {"first", "2026-03-01"}, {"second", "2026-03-02"}, {"fourteenth", "2026-03-14"}, {"fifteenth", "2026-03-15"}})
      ASSERT_EQ(call(h, UIReminderCreate, owner, "POST", "/app/reminders", {{"title", title}, {"due_date", due}}).status,
                303)
          << title;

  // Today 1 March, or 2 March: the fortnight, its events and the next fortnight's first day.
  struct Day {
    std::string period;
    std::vector<std::string> events;
    std::string later;
  };
  const Day first{"Sun 1 Mar 2026 to Sat 14 Mar 2026",
                  {"Sun 1 Mar 2026 first", "Mon 2 Mar 2026 second", "Sat 14 Mar 2026 fourteenth"},
                  "/app/calendar?from=2026-03-15"};
  const Day second{"Mon 2 Mar 2026 to Sun 15 Mar 2026",
                   {"Mon 2 Mar 2026 second", "Sat 14 Mar 2026 fourteenth", "Sun 15 Mar 2026 fifteenth"},
                   "/app/calendar?from=2026-03-16"};
  // March: Auckland is 13 hours ahead of UTC, Perth 8.
  const sys_days day = sys_days{year{2026} / 3 / 1};
  const struct Case {
    std::string when;
    sys_time<minutes> at;
    const Day& perth;
    const Day& napier;
  } cases[] = {
      {"23:59 in Auckland, 18:59 in Perth", day + hours{10} + minutes{59}, first, first},
      {"midnight in Auckland, 19:00 in Perth", day + hours{11}, first, second},
      {"23:59 in Perth", day + hours{15} + minutes{59}, first, second},
      {"midnight in Perth", day + hours{16}, second, second},
  };
  for (const Case& c : cases) {
    clock.Set(c.at);
    for (const auto& [owner, want] : {std::pair<std::string, const Day&>{wa, c.perth}, {nz, c.napier}}) {
      const std::string who = c.when + (owner == wa ? ", the Perth owner" : ", the Napier owner");
      auto res = call(h, UICalendarPage, owner, "GET", "/app/calendar");
      ASSERT_EQ(res.status, 200) << who;
      const std::string& page = res.body;
      const size_t lp = page.find("<span class=\"font-medium\">") + 26;
      EXPECT_EQ(page.substr(lp, page.find('<', lp) - lp), want.period) << who;
      EXPECT_EQ(eventsOf(page), want.events) << who;
      EXPECT_NE(page.find(">Today<"), std::string::npos) << who;
      EXPECT_EQ(linkAfter(page, ">Later fortnight"), want.later) << who;
    }
  }
}

}  // namespace calendartest
