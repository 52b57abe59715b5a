// For the calendar tests on both databases: the window walked a fortnight at a time through the
// page's own links, the days counted in the account's zone, and each property's events on the days
// of its own zone, the data made through the property, inspection and reminder forms and the
// reminders' JSON API.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "handler/dashboard/calendar.h"
#include "handler/dashboard/dashboard.h"
#include "handler/handler.h"
#include "handler/inspections/inspections.h"
#include "handler/properties/properties.h"
#include "handler/reminders/pages.h"
#include "handler/reminders/reminders.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "rent/periods.h"
#include "runtime/clock.h"
#include "store/store.h"

namespace calendartest {

using Fields = std::vector<std::pair<std::string, std::string>>;

// A request of the owner's with a body of the content type, signed in as the session signs it in.
inline http::Request request(store::Store& db, const std::string& owner, const std::string& method,
                             const std::string& target, const std::string& contentType, std::string body) {
  http::Request r;
  http::SetTarget(r, target);
  r.method = method;
  if (!owner.empty()) {
    EXPECT_TRUE(middleware::LoadSignedInAccount(db, r.ctx, owner)) << owner;
  }
  r.ctx.locale = "en";
  r.body = std::move(body);
  r.headers.Set("Content-Type", contentType);
  return r;
}

inline http::Response call(handler::Handler& h, void (*fn)(handler::Handler&, http::Request&, http::Response&),
                           const std::string& owner, const std::string& method, const std::string& target,
                           const Fields& fields = {}) {
  http::Values v;
  for (const auto& [k, val] : fields) v.Add(k, val);
  http::Request r = request(*h.DB, owner, method, target, "application/x-www-form-urlencoded", v.Encode());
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
    ASSERT_EQ(
        call(h, UIReminderCreate, owner, "POST", "/app/reminders", {{"title", title}, {"due_date", day(n)}}).status,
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
  EXPECT_EQ(periods,
            (std::vector<std::string>{"Sun 1 Mar 2026 to Sat 14 Mar 2026", "Sun 15 Mar 2026 to Sat 28 Mar 2026",
                                      "Sun 29 Mar 2026 to Sat 11 Apr 2026", "Sun 12 Apr 2026 to Sat 25 Apr 2026",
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
                 {{"address_line1", "5 Hay Street"},
                  {"city", "Perth"},
                  {"postcode", "6000"},
                  {"country", "AU"},
                  {"state", "WA"}})
                .status,
            303);
  ASSERT_EQ(call(h, UIPropertyCreate, nz, "POST", "/app/properties",
                 {{"address_line1", "9 Kowhai Road"}, {"city", "Napier"}, {"postcode", "4110"}})
                .status,
            303);
  for (const std::string& owner : {wa, nz})
    for (const auto& [title, due] : std::vector<std::pair<std::string, std::string>>{{"first", "2026-03-01"},
                                                                                     {"second", "2026-03-02"},
                                                                                     {"fourteenth", "2026-03-14"},
                                                                                     {"fifteenth", "2026-03-15"}})
      ASSERT_EQ(
          call(h, UIReminderCreate, owner, "POST", "/app/reminders", {{"title", title}, {"due_date", due}}).status, 303)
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

// The events of the page as "date label: days label", in page order.
inline std::vector<std::string> eventDaysOf(const std::string& page) {
  std::vector<std::string> out;
  const std::string open = "font-medium text-gray-900 truncate\">";
  for (size_t p = page.find(open); p != std::string::npos; p = page.find(open, p + 1)) {
    const size_t s = p + open.size();
    const std::string label = page.substr(s, page.find('<', s) - s);
    const std::string day = "block text-sm text-gray-700\">";
    const size_t d = page.find(day, s) + day.size();
    const size_t l = page.find("\">", page.find("block text-xs font-medium", d)) + 2;
    out.push_back(page.substr(d, page.find('<', d) - d) + " " + label + ": " + page.substr(l, page.find('<', l) - l));
  }
  return out;
}

// A Napier property and a Sydney (NSW) one, made through the property form.
inline void addNapierAndSydney(handler::Handler& h, const std::string& owner) {
  using namespace handler;
  ASSERT_EQ(call(h, UIPropertyCreate, owner, "POST", "/app/properties",
                 {{"address_line1", "9 Kowhai Road"}, {"city", "Napier"}, {"postcode", "4110"}})
                .status,
            303);
  ASSERT_EQ(call(h, UIPropertyCreate, owner, "POST", "/app/properties",
                 {{"address_line1", "5 George Street"},
                  {"city", "Sydney"},
                  {"postcode", "2000"},
                  {"country", "AU"},
                  {"state", "NSW"}})
                .status,
            303);
}

// One account with a property in New Zealand and one in New South Wales (the account follows the
// Australian state, as the property form has it): at 11:30 UTC on 10 January 2027 it is already
// the 11th in Auckland and still the 10th in Sydney. Each property's inspections and reminders
// are listed and counted from its own today, a reminder of no property from the account's (Sydney's).
inline void RunPropertyZones(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner,
                             const std::string& other) {
  using namespace handler;
  using namespace std::chrono;
  clock.Set(sys_days{year{2027} / 1 / 10} + hours{11} + minutes{30});
  addNapierAndSydney(h, owner);
  if (::testing::Test::HasFatalFailure()) return;
  std::map<std::string, std::string> id;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    auto rows = q.Query("SELECT city, id::text FROM properties WHERE owner_id = $1::uuid", {q.OwnerID()});
    while (rows.Next()) {
      std::string city, pid;
      rows.Scan(city, pid);
      id[city] = pid;
    }
  });
  ASSERT_EQ(id.size(), 2u);
  // Napier's yesterday; either side of the last day of the dashboard's fortnight ahead (Sydney's
  // 24th, Napier's 25th).
  for (const auto& [city, day] : std::vector<std::pair<std::string, std::string>>{{"Napier", "2027-01-10"},
                                                                                  {"Napier", "2027-01-11"},
                                                                                  {"Sydney", "2027-01-12"},
                                                                                  {"Napier", "2027-01-25"},
                                                                                  {"Sydney", "2027-01-25"}})
    ASSERT_EQ(call(h, UIInspectionCreate, owner, "POST", "/app/inspections",
                   {{"property_id", id[city]}, {"inspection_date", day}, {"inspection_type", "routine"}})
                  .status,
              303)
        << city;
  const auto remind = [&](const std::string& who, const std::string& title, const std::string& due,
                          const std::string& property) {
    http::Request r = request(*h.DB, who, "POST", "/api/reminders", "application/json",
                              "{\"title\": \"" + title + "\", \"due_date\": \"" + due + "\"" +
                                  (property.empty() ? std::string() : ", \"property_id\": \"" + property + "\"") + "}");
    http::Response res;
    CreateReminder(h, r, res);
    return res.status;
  };
  for (const auto& [title, due, city] : std::vector<std::tuple<std::string, std::string, std::string>>{
           {"Napier yesterday", "2027-01-10", "Napier"},
           {"Sydney today", "2027-01-10", "Sydney"},
           {"Account in two days", "2027-01-12", ""},
           {"Napier sixty", "2027-03-12", "Napier"},
           {"Sydney sixty-one", "2027-03-12", "Sydney"},
           {"Account sixty-one", "2027-03-12", ""},
       })
    ASSERT_EQ(remind(owner, title, due, city.empty() ? "" : id[city]), 201) << title;
  // Another account's property is not this one's to name.
  ASSERT_EQ(remind(other, "Not theirs", "2027-01-11", id["Napier"]), 404);

  auto first = call(h, UICalendarPage, owner, "GET", "/app/calendar");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(eventDaysOf(first.body), (std::vector<std::string>{
                                         "Sun 10 Jan 2027 Sydney today: Today",
                                         "Mon 11 Jan 2027 9 Kowhai Road, Napier: Today",
                                         "Tue 12 Jan 2027 5 George Street, Sydney: In 2 days",
                                         "Tue 12 Jan 2027 Account in two days: In 2 days",
                                     }));
  EXPECT_NE(first.body.find("Sun 10 Jan 2027 to Sat 23 Jan 2027"), std::string::npos);
  EXPECT_NE(first.body.find(">4 events<"), std::string::npos);
  // The window's last day is New Zealand's sixtieth: Sydney's and the account's end a day before.
  auto last = call(h, UICalendarPage, owner, "GET", "/app/calendar?from=2027-03-07");
  ASSERT_EQ(last.status, 200);
  EXPECT_EQ(eventDaysOf(last.body), (std::vector<std::string>{"Fri 12 Mar 2027 Napier sixty: In 60 days"}));
  EXPECT_NE(last.body.find("Sun 7 Mar 2027 to Fri 12 Mar 2027"), std::string::npos);

  // The dashboard's fortnight of inspections ahead holds each property's from its own today.
  auto home = call(h, UIDashboard, owner, "GET", "/app/");
  ASSERT_EQ(home.status, 200);
  const size_t card = home.body.find("bg-teal-50 border border-teal-200");
  ASSERT_NE(card, std::string::npos);
  const std::string inspections = home.body.substr(card, home.body.find("</section>", card) - card);
  std::vector<std::string> listed;
  const std::string addr = "<span class=\"truncate\">";
  for (size_t p = inspections.find(addr); p != std::string::npos; p = inspections.find(addr, p + 1))
    listed.push_back(inspections.substr(p + addr.size(), inspections.find('<', p + addr.size()) - p - addr.size()));
  EXPECT_EQ(listed,
            (std::vector<std::string>{"9 Kowhai Road, Napier", "5 George Street, Sydney", "9 Kowhai Road, Napier"}));

  // The reminders list: Napier's reminder of the 10th is overdue there, Sydney's not yet, and a tick
  // answers its row by the same day.
  auto list = call(h, UIRemindersList, owner, "GET", "/app/reminders");
  ASSERT_EQ(list.status, 200);
  const auto dueOf = [](const std::string& page, const std::string& title) {
    const size_t t = page.find(">" + title + "<");
    if (t == std::string::npos) return std::string("missing");
    const std::string due = "text-sm whitespace-nowrap ";
    const size_t d = page.find(due, t) + due.size();
    return page.substr(d, page.find('"', d) - d);
  };
  EXPECT_EQ(dueOf(list.body, "Napier yesterday"), "text-red-700 font-medium");
  EXPECT_EQ(dueOf(list.body, "Sydney today"), "text-gray-600");
  std::string napier;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM reminders WHERE owner_id = $1::uuid AND title = 'Napier yesterday'", {q.OwnerID()})
        .Scan(napier);
  });
  for (int i = 0; i < 2; ++i) {
    auto req =
        request(*h.DB, owner, "POST", "/app/reminders/" + napier + "/toggle", "application/x-www-form-urlencoded", "");
    req.params.emplace_back("id", napier);
    http::Response tick;
    UIReminderToggle(h, req, tick);
    ASSERT_EQ(tick.status, 200);
    if (i == 1) {
      EXPECT_EQ(dueOf(tick.body, "Napier yesterday"), "text-red-700 font-medium");
    }
  }

  // At midnight in Sydney every zone is on the 11th: the window starts there for all.
  clock.Set(sys_days{year{2027} / 1 / 10} + hours{13});
  auto next = call(h, UICalendarPage, owner, "GET", "/app/calendar");
  EXPECT_EQ(eventDaysOf(next.body), (std::vector<std::string>{
                                        "Mon 11 Jan 2027 9 Kowhai Road, Napier: Today",
                                        "Tue 12 Jan 2027 5 George Street, Sydney: Tomorrow",
                                        "Tue 12 Jan 2027 Account in two days: Tomorrow",
                                    }));
  EXPECT_NE(next.body.find("Mon 11 Jan 2027 to Sun 24 Jan 2027"), std::string::npos);
  // The other account sees none of it.
  EXPECT_TRUE(eventDaysOf(call(h, UICalendarPage, other, "GET", "/app/calendar").body).empty());
}

}  // namespace calendartest
