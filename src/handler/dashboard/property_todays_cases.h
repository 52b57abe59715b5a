// For the home page and tasks hub tests on both databases: an account with a property in Napier
// and one in Sydney (which makes the account's rules New South Wales'), at an instant when Napier
// is a day ahead. Which tenancies are current, what they owe, their rent statuses, the bonds to
// lodge and the reminders' states are each read on the tenancy's or reminder's own property's
// today, a reminder of no property on the account's; once Sydney is on the same day, on that day.
// The data is made through the property, tenant and tenancy forms and the reminders' JSON API.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "arrears/keep_figures.h"
#include "handler/dashboard/calendar_cases.h"
#include "handler/dashboard/counts.h"
#include "handler/dashboard/dashboard.h"
#include "handler/dashboard/portfolio_figures_kept_cases.h"
#include "handler/dashboard/tasks_hub.h"
#include "handler/properties/properties.h"
#include "handler/reminders/reminders.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenants/tenants.h"
#include "runtime/clock.h"
#include "store/store.h"
#include "templates/dashboard/dashboard.h"
#include "templates/helpers.h"

namespace propertytodaystest {

// The rent status list's rows in page order: "address: status".
inline std::vector<std::string> rentRowsOf(const std::string& page) {
  std::vector<std::string> out;
  const size_t list = page.find("id=\"rent-status\"");
  if (list == std::string::npos) return out;
  const size_t end = page.find("</section>", list);
  const std::string addr = "block text-sm font-medium text-gray-900 truncate\">";
  const std::string pill = "rounded-full text-xs font-medium whitespace-nowrap ";
  for (size_t p = page.find(addr, list); p != std::string::npos && p < end; p = page.find(addr, p + 1)) {
    const size_t a = p + addr.size();
    std::string row = page.substr(a, page.find('<', a) - a) + ": ";
    const size_t next = page.find(addr, a);
    const size_t s = page.find(pill, a);
    if (s != std::string::npos && s < std::min(next, end)) {
      const size_t t = page.find("\">", s) + 2;
      row += page.substr(t, page.find('<', t) - t);
    }
    out.push_back(row);
  }
  return out;
}

// The reminders panel's rows whose title holds `mark`: "title: row class", by title.
inline std::vector<std::string> reminderRowsOf(const std::string& page, const std::string& mark) {
  std::vector<std::string> out;
  const std::string row = "<li class=\"flex items-center justify-between gap-3 px-4 py-3 ";
  const std::string title = "<p class=\"text-sm font-medium ";
  for (size_t p = page.find(row); p != std::string::npos; p = page.find(row, p + 1)) {
    const size_t c = p + row.size();
    const std::string cls = page.substr(c, page.find('"', c) - c);
    const size_t t = page.find("\">", page.find(title, c)) + 2;
    const std::string name = page.substr(t, page.find('<', t) - t);
    if (name.find(mark) != std::string::npos) out.push_back(name + ": " + (cls.empty() ? "plain" : cls));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The text of the element that ends with `marker`, or "" when the page lacks it.
inline std::string numberBefore(const std::string& page, const std::string& marker) {
  const size_t m = page.find(marker);
  if (m == std::string::npos || m == 0) return "";
  const size_t s = page.rfind('>', m - 1) + 1;
  return page.substr(s, m - s);
}

// A weekly tenancy of the tenant at the property from `start` (to `end`, "" for none), made
// through the tenancy form as `owner`: the form's answer's status.
inline int letWeekly(handler::Handler& h, const std::string& owner, const std::string& propertyID,
                     const std::string& tenantID, const std::string& start, const std::string& end,
                     const std::string& rent, const std::string& bond) {
  return calendartest::call(h, handler::UITenancyCreate, owner, "POST", "/app/tenancies",
                            {{"property_id", propertyID},
                             {"tenant_id", tenantID},
                             {"start_date", start},
                             {"end_date", end},
                             {"weekly_rent", rent},
                             {"payment_frequency", "weekly"},
                             {"bond_amount", bond}})
      .status;
}

inline void RunPropertyTodays(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner) {
  using namespace handler;
  using namespace std::chrono;
  using calendartest::call;
  using calendartest::request;
  // 00:30 on the 11th in Napier, 22:30 on the 10th in Sydney.
  clock.Set(sys_days{year{2027} / 1 / 10} + hours{11} + minutes{30});
  calendartest::addNapierAndSydney(h, owner);
  if (::testing::Test::HasFatalFailure()) return;
  for (const auto& [name, email] : std::vector<std::pair<std::string, std::string>>{{"Ann Napier", "ann@example.com"},
                                                                                    {"Bob Sydney", "bob@example.com"}})
    ASSERT_EQ(call(h, UITenantCreate, owner, "POST", "/app/tenants", {{"full_name", name}, {"email", email}}).status,
              303)
        << name;
  std::map<std::string, std::string> id;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT city, id::text FROM properties WHERE owner_id = $1::uuid UNION ALL SELECT full_name, "
        "id::text FROM tenants WHERE owner_id = $1::uuid",
        {q.OwnerID()});
    while (rows.Next()) {
      std::string key, value;
      rows.Scan(key, value);
      id[key] = value;
    }
  });
  ASSERT_EQ(id.size(), 4u);
  // At each property a tenancy from Monday 7 December ending on the 10th, at $400 a week with an
  // unlodged bond and nothing paid, then one from the 11th at $500 a week.
  struct Tenancy {
    std::string city, tenant, start, end, rent, bond;
  };
  for (const auto& t : std::vector<Tenancy>{{"Napier", "Ann Napier", "2026-12-07", "2027-01-10", "400", "1600"},
                                            {"Sydney", "Bob Sydney", "2026-12-07", "2027-01-10", "400", "1600"},
                                            {"Napier", "Ann Napier", "2027-01-11", "", "500", ""},
                                            {"Sydney", "Bob Sydney", "2027-01-11", "", "500", ""}})
    ASSERT_EQ(letWeekly(h, owner, id[t.city], id[t.tenant], t.start, t.end, t.rent, t.bond), 303)
        << t.city << " " << t.start;
  for (const auto& [title, city] : std::vector<std::pair<std::string, std::string>>{{"Napier on the 10th", "Napier"},
                                                                                    {"Sydney on the 10th", "Sydney"},
                                                                                    {"Account on the 10th", ""}}) {
    http::Request r = request(*h.DB, owner, "POST", "/api/reminders", "application/json",
                              "{\"title\": \"" + title + "\", \"due_date\": \"2027-01-10\"" +
                                  (city.empty() ? std::string() : ", \"property_id\": \"" + id[city] + "\"") + "}");
    http::Response res;
    CreateReminder(h, r, res);
    ASSERT_EQ(res.status, 201) << title;
  }

  struct Step {
    const char* when;
    sys_seconds at;
    std::vector<std::string> rows, reminders;
    // The home page's count of current tenancies and arrears card; the tasks hub's count lines
    // (empty: none shown); the bonds to lodge (the hub shows them to a New Zealand account alone).
    std::string tenanted, arrears, active, inArrears;
    int bonds;
  };
  const std::vector<Step> steps = {
      // Napier's first tenancy ended yesterday there, and its second starts today, owing nothing
      // yet. Sydney's first ends today there, owing its five weeks from 7 December, and its second
      // starts tomorrow.
      {"Napier a day ahead",
       sys_days{year{2027} / 1 / 10} + hours{11} + minutes{30},
       {"5 George Street, Sydney: Overdue", "5 George Street, Sydney: Starts 11 Jan 2027",
        "9 Kowhai Road, Napier: Received"},
       {"Account on the 10th: bg-amber-50", "Napier on the 10th: bg-red-50", "Sydney on the 10th: bg-amber-50"},
       "3",
       "Arrears: $2,000",
       "3 active tenancies",
       "1 tenancy in arrears",
       1},
      // Midnight in Sydney: both first tenancies have ended, both second ones start today.
      {"the same day in both",
       sys_days{year{2027} / 1 / 10} + hours{13} + minutes{30},
       {"5 George Street, Sydney: Received", "9 Kowhai Road, Napier: Received"},
       {"Account on the 10th: bg-red-50", "Napier on the 10th: bg-red-50", "Sydney on the 10th: bg-red-50"},
       "2",
       "",
       "2 active tenancies",
       "",
       0},
  };
  // Each step before and after the scheduled job keeps the day's arrears figures (a figure that
  // changes between the places' two dates holds for neither, and that tenancy is read in full).
  for (const Step& s : steps) {
    for (const bool kept : {false, true}) {
      SCOPED_TRACE(std::string(s.when) + (kept ? ", figures kept" : ""));
      clock.Set(s.at);
      if (kept) arrears::KeepFigures(*h.DB, h.clock().Now());
      auto home = call(h, UIDashboard, owner, "GET", "/app/");
      ASSERT_EQ(home.status, 200);
      EXPECT_EQ(rentRowsOf(home.body), s.rows);
      EXPECT_EQ(reminderRowsOf(home.body, "on the 10th"), s.reminders);
      EXPECT_EQ(numberBefore(home.body, "</strong> tenanted"), s.tenanted);
      const size_t arrears = home.body.find("Arrears: ");
      EXPECT_EQ(arrears == std::string::npos ? "" : home.body.substr(arrears, home.body.find('<', arrears) - arrears),
                s.arrears);
      auto tasks = call(h, UITasksHub, owner, "GET", "/tasks");
      ASSERT_EQ(tasks.status, 200);
      for (const auto& [line, what] : std::vector<std::pair<std::string, std::string>>{{s.active, " active tenanc"},
                                                                                       {s.inArrears, " in arrears<"}}) {
        if (line.empty()) {
          EXPECT_EQ(tasks.body.find(what), std::string::npos) << what;
        } else {
          EXPECT_NE(tasks.body.find(">" + line + "<"), std::string::npos) << line;
        }
      }
      EXPECT_EQ(countTenanciesNeedingBondLodge(h, owner), s.bonds);
    }
  }
}

// The texts of the home page's portfolio line (its bold figures, in order: properties, current
// tenancies, then the week's rent when there is any).
inline std::vector<std::string> overviewOf(const std::string& page) {
  std::vector<std::string> out;
  const size_t line = page.find("<div class=\"mb-6 rounded-lg bg-white border border-gray-200 px-4 py-3 text-sm");
  if (line == std::string::npos) return out;
  const size_t end = page.find("</div>", line);
  const std::string strong = "<strong class=\"font-semibold text-gray-900\">";
  for (size_t p = page.find(strong, line); p != std::string::npos && p < end; p = page.find(strong, p + 1)) {
    const size_t a = p + strong.size();
    out.push_back(page.substr(a, page.find('<', a) - a));
  }
  return out;
}

// The home page's totals against the same worked out in full from every property, tenancy and rent
// row (each property's on its own today) and from every current tenancy's arrears, at instants when
// the account's places are on two dates, on one, and when the world is on two dates but every
// property of the other account is in New Zealand (so its page reads one). Each tenancy's dates and
// rents change the figures between the two dates; the data is made through the property, tenant and
// tenancy forms. Each instant before and after the scheduled job keeps the arrears figures.
inline void RunHomeTotalsOnEachToday(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner,
                                     const std::string& other) {
  using namespace handler;
  using namespace std::chrono;
  using calendartest::call;
  clock.Set(sys_days{year{2027} / 1 / 10} + hours{11} + minutes{30});
  calendartest::addNapierAndSydney(h, owner);
  if (::testing::Test::HasFatalFailure()) return;
  for (const char* line1 : {"3 Rata Street", "4 Rata Street"})
    ASSERT_EQ(call(h, UIPropertyCreate, other, "POST", "/app/properties",
                   {{"address_line1", line1}, {"city", "Napier"}, {"postcode", "4110"}})
                  .status,
              303);
  // Each account's properties and tenants by city or address, and by name.
  std::map<std::string, std::string> id;
  const auto ids = [&](const std::string& who) {
    h.DB->WithOwnerRead(who, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT address_line1, id::text FROM properties WHERE owner_id = $1::uuid UNION ALL SELECT "
          "full_name, id::text FROM tenants WHERE owner_id = $1::uuid",
          {q.OwnerID()});
      while (rows.Next()) {
        std::string key, value;
        rows.Scan(key, value);
        id[key] = store::NormalizeID(value);
      }
    });
  };
  for (const auto& [who, name, email] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{owner, "Ann Napier", "ann@example.com"},
                                                                      {owner, "Bob Sydney", "bob@example.com"},
                                                                      {other, "Cy Rata", "cy@example.com"}})
    ASSERT_EQ(call(h, UITenantCreate, who, "POST", "/app/tenants", {{"full_name", name}, {"email", email}}).status, 303)
        << name;
  ids(owner);
  ids(other);
  struct Let {
    std::string who, property, tenant, start, end, rent, bond;
  };
  // At each property a tenancy ending on the 10th and one from the 11th at another rent, nothing
  // paid; the other account's second property is let from the 11th alone.
  for (const Let& t :
       std::vector<Let>{{owner, "9 Kowhai Road", "Ann Napier", "2026-12-07", "2027-01-10", "400", "1600"},
                        {owner, "9 Kowhai Road", "Ann Napier", "2027-01-11", "", "520", ""},
                        {owner, "5 George Street", "Bob Sydney", "2026-12-14", "2027-01-10", "450", "1800"},
                        {owner, "5 George Street", "Bob Sydney", "2027-01-11", "", "610", ""},
                        {other, "3 Rata Street", "Cy Rata", "2026-12-21", "2027-01-10", "300", "1200"},
                        {other, "4 Rata Street", "Cy Rata", "2027-01-11", "", "350", ""}})
    ASSERT_EQ(letWeekly(h, t.who, id[t.property], id[t.tenant], t.start, t.end, t.rent, t.bond), 303)
        << t.property << " " << t.start;
  const std::string sydney = id["5 George Street"];

  struct Instant {
    const char* when;
    sys_seconds at;
    std::string napier, sydney;  // each place's today
  };
  const std::vector<Instant> instants = {
      {"both on the 10th", sys_days{year{2027} / 1 / 10} + hours{10} + minutes{30}, "2027-01-10", "2027-01-10"},
      {"Napier a day ahead", sys_days{year{2027} / 1 / 10} + hours{11} + minutes{30}, "2027-01-11", "2027-01-10"},
      {"both on the 11th", sys_days{year{2027} / 1 / 10} + hours{13} + minutes{30}, "2027-01-11", "2027-01-11"},
  };
  http::RequestContext ctx;
  ctx.locale = "en";
  for (const Instant& at : instants)
    for (const bool kept : {false, true})
      for (const std::string& who : {owner, other}) {
        SCOPED_TRACE(std::string(at.when) + (kept ? ", figures kept" : "") +
                     (who == owner ? "" : ", the other account"));
        clock.Set(at.at);
        if (kept) arrears::KeepFigures(*h.DB, h.clock().Now());
        PortfolioFigures worked;
        h.DB->WithOwnerRead(who, [&](store::Querier& q) {
          worked = portfoliofigurestest::workedFigures(q, [&](const std::string& property) {
            return property == sydney ? at.sydney : at.napier;
          });
        });
        std::int64_t owed = 0;
        for (const auto& [_, a] : loadOwnerArrears(h, who)) owed += std::max<std::int64_t>(0, a.ArrearsCents);
        std::vector<std::string> want = {std::to_string(worked.properties), std::to_string(worked.tenancies)};
        if (worked.weeklyCents > 0) want.push_back(html::portfolioRentDisplay(ctx, worked.weeklyCents));
        auto home = call(h, UIDashboard, who, "GET", "/app/");
        ASSERT_EQ(home.status, 200);
        EXPECT_EQ(overviewOf(home.body), want);
        const std::int64_t vacant = worked.properties - worked.occupied;
        const std::string vacantPill = html::Tf(ctx, "ll.dash.attn_vacant", std::to_string(vacant)),
                          owingPill = html::Tf(ctx, "ll.dash.attn_arrears", html::centsToNZD(owed));
        EXPECT_EQ(home.body.find(vacantPill) != std::string::npos, vacant > 0) << vacantPill;
        EXPECT_EQ(home.body.find(owingPill) != std::string::npos, owed > 0) << owingPill;
      }
}

}  // namespace propertytodaystest
