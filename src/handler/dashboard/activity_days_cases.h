// For the activity list's days on both databases: entries made through the property form at
// moments either side of midnight, read a day of the owner's zone at a time.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "handler/dashboard/activity.h"
#include "handler/dashboard/calendar_cases.h"
#include "handler/properties/properties.h"
#include "runtime/clock.h"

namespace activitydaystest {

// a and b are owners of the store; a has no property yet, so its zone is New Zealand's.
inline void RunDays(handler::Handler& h, runtime::FakeClock& clock, const std::string& a, const std::string& b) {
  using namespace std::chrono;
  using calendartest::call;
  const auto at = [](int d, int hh, int mm) { return sys_days{year{2026} / 2 / d} + hours{hh} + minutes{mm}; };
  // The log stamps an entry with the database's own time: each is moved to its moment afterwards.
  const auto add = [&](const std::string& owner, const std::string& address, runtime::TimePoint when) {
    clock.Set(when);
    ASSERT_EQ(call(h, handler::UIPropertyCreate, owner, "POST", "/app/properties",
                   {{"address_line1", address}, {"city", "Napier"}, {"postcode", "4110"}})
                  .status,
              303)
        << address;
    std::int64_t moved = 0;
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      moved = q.Exec(
          "UPDATE activity_log SET created_at = $2 WHERE owner_id = $1::uuid AND property_id = (SELECT id FROM "
          "properties WHERE owner_id = $1::uuid AND address_line1 = $3)",
          {q.OwnerID(), when, address});
    });
    ASSERT_EQ(moved, 1) << address;
  };
  // New Zealand is 13 hours ahead of UTC in February.
  add(a, "1 Late Road", at(26, 10, 59));    // 23:59 on 26 February
  add(a, "2 Early Road", at(26, 11, 1));    // 00:01 on 27 February, still the 26th in UTC
  add(a, "3 Morning Road", at(27, 20, 0));  // 09:00 on 28 February
  add(a, "4 Noon Road", at(27, 23, 0));     // 12:00 on 28 February
  add(b, "9 Their Road", at(27, 20, 0));
  clock.Set(at(28, 21, 0));  // 10:00 on 1 March: today

  const auto page = [&](const std::string& target) {
    auto res = call(h, handler::UIActivityList, a, "GET", target);
    EXPECT_EQ(res.status, 200) << target;
    return res.body;
  };
  const auto between = [](const std::string& s, const std::string& open, const std::string& close) {
    const size_t o = s.find(open);
    if (o == std::string::npos) return std::string();
    const size_t t = s.find('>', o) + 1;
    return s.substr(t, s.find(close, t) - t);
  };
  const auto rel = [](const std::string& s, const std::string& r) {
    const size_t at = s.find("rel=\"" + r + "\"");
    if (at == std::string::npos) return std::string();
    const size_t href = s.rfind("href=\"", at) + 6;
    std::string out = s.substr(href, s.find('"', href) - href);
    for (size_t p; (p = out.find("&amp;")) != std::string::npos;) out.replace(p, 5, "&");
    return out;
  };
  const auto roads = [](const std::string& s) {
    std::vector<std::string> out;
    for (size_t p = s.find(" Road, Napier<"); p != std::string::npos; p = s.find(" Road, Napier<", p + 1)) {
      const size_t start = s.rfind('>', p) + 1;
      out.push_back(s.substr(start, p - start));
    }
    return out;
  };
  struct Case {
    std::string target, shown, count;
    std::vector<std::string> roads;
    std::string previous, next;
  };
  for (const Case& c : std::vector<Case>{
           {"?day=2026-02-26", "26/02/2026", "1 entry", {"1 Late"}, "?day=2026-02-25", "?day=2026-02-27"},
           {"?day=2026-02-27", "27/02/2026", "1 entry", {"2 Early"}, "?day=2026-02-26", "?day=2026-02-28"},
           {"?day=2026-02-28",
            "28/02/2026",
            "2 entries",
            {"4 Noon", "3 Morning"},
            "?day=2026-02-27",
            "?day=2026-03-01"},
           {"?day=2026-02-25", "25/02/2026", "0 entries", {}, "?day=2026-02-24", "?day=2026-02-26"},
           // Today, with nothing later; a day after today or not a day is the usual list.
           {"?day=2026-03-01", "01/03/2026", "0 entries", {}, "?day=2026-02-28", ""},
           {"", "01/03/2026", "0 entries", {"4 Noon", "3 Morning", "2 Early", "1 Late"}, "?day=2026-02-28", ""},
           {"?day=2026-03-02",
            "01/03/2026",
            "0 entries",
            {"4 Noon", "3 Morning", "2 Early", "1 Late"},
            "?day=2026-02-28",
            ""},
           {"?day=junk",
            "01/03/2026",
            "0 entries",
            {"4 Noon", "3 Morning", "2 Early", "1 Late"},
            "?day=2026-02-28",
            ""},
       }) {
    const std::string s = page("/app/activity" + c.target);
    const std::string bar = s.substr(s.find("id=\"activity-days\""), 1200);
    EXPECT_EQ(between(bar, "<span class=\"font-medium\"", "<"), c.shown) << c.target;
    EXPECT_EQ(between(bar, "id=\"activity-day-count\"", "<"), c.count) << c.target;
    EXPECT_EQ(roads(s), c.roads) << c.target;
    EXPECT_EQ(rel(bar, "prev"), "/app/activity" + c.previous) << c.target;
    EXPECT_EQ(rel(bar, "next"), c.next.empty() ? "" : "/app/activity" + c.next) << c.target;
    EXPECT_EQ(s.find("9 Their Road"), std::string::npos) << c.target;
  }
  EXPECT_NE(page("/app/activity?day=2026-02-25").find("No activity on 25/02/2026."), std::string::npos);

  // The filters hold on the day and are kept by its links; the other owner counts its own.
  std::string early;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = '2 Early Road'",
               {q.OwnerID()})
        .Scan(early);
  });
  early = store::NormalizeID(early);
  const std::string filtered = page("/app/activity?property_id=" + early + "&day=2026-02-28");
  EXPECT_EQ(between(filtered, "id=\"activity-day-count\"", "<"), "0 entries");
  EXPECT_EQ(rel(filtered, "prev"), "/app/activity?property_id=" + early + "&day=2026-02-27");
  EXPECT_EQ(between(page("/app/activity?property_id=" + early + "&day=2026-02-27"), "id=\"activity-day-count\"", "<"),
            "1 entry");
  auto theirs = call(h, handler::UIActivityList, b, "GET", "/app/activity?day=2026-02-28").body;
  EXPECT_EQ(between(theirs, "id=\"activity-day-count\"", "<"), "1 entry");
  EXPECT_EQ(roads(theirs), (std::vector<std::string>{"9 Their"}));
}

}  // namespace activitydaystest
