// For the tenancy report's tests on both databases: an account with a property in Napier and one
// in Sydney (which makes the account's rules New South Wales'), at an instant when Napier is a day
// ahead. Each open tenancy's expected and received rent run to its own property's today; once
// Sydney is on the same day, both run to it. The data is made through the property, tenant,
// tenancy and transaction forms.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "handler/dashboard/calendar_cases.h"
#include "handler/ledger/transactions.h"
#include "handler/money/market_report.h"
#include "handler/money/reports.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenants/tenants.h"
#include "runtime/clock.h"
#include "store/store.h"

namespace tenancyreportzonestest {

// The report's rows as "address: expected, received, payments", in page order.
inline std::vector<std::string> reportRowsOf(const std::string& page) {
  std::vector<std::string> out;
  const std::string open = "<tr data-testid=\"tenancy-report-row\">";
  for (size_t p = page.find(open); p != std::string::npos; p = page.find(open, p + 1)) {
    const size_t end = page.find("</tr>", p);
    std::vector<std::string> cells;
    for (size_t c = page.find("<td", p); c != std::string::npos && c < end; c = page.find("<td", c + 1)) {
      const size_t s = page.find('>', c) + 1;
      cells.push_back(page.substr(s, page.find('<', s) - s));
    }
    if (cells.size() < 6) {
      out.push_back("short row");
      continue;
    }
    out.push_back(cells[0] + ": " + cells[3] + ", " + cells[4] + ", " + cells[5]);
  }
  return out;
}

// Reads `sql`'s (key, value) rows, $1 the owner, into `id`.
inline void readKeyed(handler::Handler& h, const std::string& owner, const std::string& sql,
                      std::map<std::string, std::string>& id) {
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    auto rows = q.Query(sql, {q.OwnerID()});
    while (rows.Next()) {
      std::string key, value;
      rows.Scan(key, value);
      id[key] = value;
    }
  });
}

// The Napier and Sydney properties and a tenant for each, through the forms; `id` gets each
// property's id by its city and each tenant's by name.
inline void addPropertiesAndTenants(handler::Handler& h, const std::string& owner,
                                    std::map<std::string, std::string>& id) {
  using namespace handler;
  using calendartest::call;
  calendartest::addNapierAndSydney(h, owner);
  if (::testing::Test::HasFatalFailure()) return;
  for (const auto& [name, email] : std::vector<std::pair<std::string, std::string>>{{"Ann Napier", "ann@example.com"},
                                                                                    {"Bob Sydney", "bob@example.com"}})
    ASSERT_EQ(call(h, UITenantCreate, owner, "POST", "/app/tenants", {{"full_name", name}, {"email", email}}).status,
              303)
        << name;
  readKeyed(h, owner,
            "SELECT city, id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 IN ('9 Kowhai Road', "
            "'5 George Street') UNION ALL SELECT full_name, id::text FROM tenants WHERE owner_id = $1::uuid",
            id);
  ASSERT_EQ(id.size(), 4u);
}

inline void RunTenancyReportZones(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner) {
  using namespace handler;
  using namespace std::chrono;
  using calendartest::call;
  // 00:30 on Monday the 11th in Napier, 22:30 on Sunday the 10th in Sydney.
  clock.Set(sys_days{year{2027} / 1 / 10} + hours{11} + minutes{30});
  std::map<std::string, std::string> id;
  addPropertiesAndTenants(h, owner, id);
  if (::testing::Test::HasFatalFailure()) return;
  const auto readIDs = [&](const std::string& sql) { readKeyed(h, owner, sql, id); };
  // At each property a tenancy from Monday 4 January at $500 a week.
  for (const auto& [city, tenant] :
       std::vector<std::pair<std::string, std::string>>{{"Napier", "Ann Napier"}, {"Sydney", "Bob Sydney"}})
    ASSERT_EQ(call(h, UITenancyCreate, owner, "POST", "/app/tenancies",
                   {{"property_id", id[city]},
                    {"tenant_id", id[tenant]},
                    {"start_date", "2027-01-04"},
                    {"weekly_rent", "500"},
                    {"payment_frequency", "weekly"}})
                  .status,
              303)
        << city;
  readIDs(
      "SELECT p.city || ' tenancy', t.id::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
      "p.owner_id = t.owner_id WHERE t.owner_id = $1::uuid");
  ASSERT_EQ(id.size(), 6u);
  // Napier's tenancy paid $100 on the 10th and $7 on the 11th, Sydney's $200 and $9.
  for (const auto& [city, day, amount] :
       std::vector<std::tuple<std::string, std::string, std::string>>{{"Napier", "2027-01-10", "100"},
                                                                      {"Napier", "2027-01-11", "7"},
                                                                      {"Sydney", "2027-01-10", "200"},
                                                                      {"Sydney", "2027-01-11", "9"}})
    ASSERT_EQ(call(h, UITransactionCreate, owner, "POST", "/app/transactions/new",
                   {{"txn_date", day},
                    {"description", "rent " + city + " " + day},
                    {"amount", amount},
                    {"tenancy_id", id[city + " tenancy"]}})
                  .headers.Get("Location"),
              "/app/transactions?flash=flash.txn_added")
        << city << " " << day;

  const struct Step {
    const char* when;
    sys_time<minutes> at;
    std::vector<std::string> rows;
  } steps[] = {
      // Napier's today is the 11th: the week due on the 4th (the one due today not yet counted)
      // and both payments; Sydney's the 10th: the same week and the payment of the 10th alone.
      {"Napier on the 11th, Sydney on the 10th",
       sys_days{year{2027} / 1 / 10} + hours{11} + minutes{30},
       {"5 George Street, Sydney: $500, $200, 1", "9 Kowhai Road, Napier: $500, $107, 2"}},
      // Both on the 11th.
      {"both on the 11th",
       sys_days{year{2027} / 1 / 10} + hours{13} + minutes{30},
       {"5 George Street, Sydney: $500, $209, 2", "9 Kowhai Road, Napier: $500, $107, 2"}},
  };
  for (const Step& s : steps) {
    clock.Set(s.at);
    auto res = call(h, UIReportsTenancyPage, owner, "GET", "/app/reports/tenancy");
    ASSERT_EQ(res.status, 200) << s.when;
    std::vector<std::string> rows = reportRowsOf(res.body);
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, s.rows) << s.when;
  }
}

// The property report's rows as "address: rent in force, this year's income", in page order.
inline std::vector<std::string> propertyReportRowsOf(const std::string& page) {
  std::vector<std::string> out;
  const std::string open = "<tr data-testid=\"property-report-row\">";
  for (size_t p = page.find(open); p != std::string::npos; p = page.find(open, p + 1)) {
    const size_t end = page.find("</tr>", p);
    std::vector<std::string> cells;
    for (size_t c = page.find("<td", p); c != std::string::npos && c < end; c = page.find("<td", c + 1)) {
      const size_t s = page.find('>', c) + 1;
      const size_t inner = page.compare(s, 2, "<p") == 0 ? page.find('>', s) + 1 : s;
      const size_t close = page.find('<', inner);
      cells.push_back(page.substr(inner, close - inner));
      if (close > end) break;
    }
    if (cells.size() < 4) {
      out.push_back("short row");
      continue;
    }
    out.push_back(cells[0] + ": " + cells[1] + ", " + cells[3]);
  }
  return out;
}

// The property report at New Year: at 11:30 UTC on 31 December 2026 Napier is in 2027 and Sydney
// still in 2026. Each property shows the rent in force on its own today (a tenancy to the 31st at
// $500, the next from the 1st at $600) and this year's income by its own year (a payment of the
// 31st is last year's in Napier, this year's in Sydney). The market rent report states the rent
// in force on the property's today too.
inline void RunPropertyReportZones(handler::Handler& h, runtime::FakeClock& clock, const std::string& owner) {
  using namespace handler;
  using namespace std::chrono;
  using calendartest::call;
  clock.Set(sys_days{year{2026} / 12 / 31} + hours{11} + minutes{30});
  std::map<std::string, std::string> id;
  addPropertiesAndTenants(h, owner, id);
  if (::testing::Test::HasFatalFailure()) return;
  const auto readIDs = [&](const std::string& sql) { readKeyed(h, owner, sql, id); };
  for (const auto& [city, tenant] :
       std::vector<std::pair<std::string, std::string>>{{"Napier", "Ann Napier"}, {"Sydney", "Bob Sydney"}}) {
    ASSERT_EQ(call(h, UITenancyCreate, owner, "POST", "/app/tenancies",
                   {{"property_id", id[city]},
                    {"tenant_id", id[tenant]},
                    {"start_date", "2026-12-01"},
                    {"end_date", "2026-12-31"},
                    {"weekly_rent", "500"},
                    {"payment_frequency", "weekly"}})
                  .status,
              303)
        << city;
    ASSERT_EQ(call(h, UITenancyCreate, owner, "POST", "/app/tenancies",
                   {{"property_id", id[city]},
                    {"tenant_id", id[tenant]},
                    {"start_date", "2027-01-01"},
                    {"weekly_rent", "600"},
                    {"payment_frequency", "weekly"}})
                  .status,
              303)
        << city;
  }
  // The Napier property's territorial authority, as the address look-up would set it.
  h.DB->WithOwner(owner, [&](store::Querier& q) {
    q.Exec("UPDATE properties SET territorial_authority = 'Napier City' WHERE owner_id = $1::uuid AND id = $2::uuid",
           {q.OwnerID(), id["Napier"]});
  });
  readIDs(
      "SELECT p.city || ' tenancy', t.id::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
      "p.owner_id = t.owner_id WHERE t.owner_id = $1::uuid AND t.start_date = '2026-12-01'");
  ASSERT_EQ(id.size(), 6u);
  // Napier's tenancy paid $100 on the 31st, Sydney's $90.
  for (const auto& [city, amount] :
       std::vector<std::pair<std::string, std::string>>{{"Napier", "100"}, {"Sydney", "90"}})
    ASSERT_EQ(call(h, UITransactionCreate, owner, "POST", "/app/transactions/new",
                   {{"txn_date", "2026-12-31"},
                    {"description", "rent " + city},
                    {"amount", amount},
                    {"tenancy_id", id[city + " tenancy"]}})
                  .headers.Get("Location"),
              "/app/transactions?flash=flash.txn_added")
        << city;

  const struct Step {
    const char* when;
    sys_time<minutes> at;
    std::vector<std::string> rows;
  } steps[] = {
      {"Napier on 1 January, Sydney on 31 December",
       sys_days{year{2026} / 12 / 31} + hours{11} + minutes{30},
       {"5 George Street, Sydney: $500/wk, $90", "9 Kowhai Road, Napier: $600/wk, $0"}},
      {"both on 1 January",
       sys_days{year{2026} / 12 / 31} + hours{13} + minutes{30},
       {"5 George Street, Sydney: $600/wk, $0", "9 Kowhai Road, Napier: $600/wk, $0"}},
  };
  for (const Step& s : steps) {
    clock.Set(s.at);
    auto res = call(h, UIReportsPropertyPage, owner, "GET", "/app/reports/property");
    ASSERT_EQ(res.status, 200) << s.when;
    // The two properties' rows (the account may hold others).
    std::vector<std::string> rows;
    for (auto& r : propertyReportRowsOf(res.body))
      if (r.starts_with("5 George Street,") || r.starts_with("9 Kowhai Road,")) rows.push_back(std::move(r));
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, s.rows) << s.when;
    // The market rent report's card of the Napier property (the one with bond figures) states the
    // rent in force on Napier's today.
    auto mr = call(h, UIMarketRentPage, owner, "GET", "/app/reports/market-rent");
    ASSERT_EQ(mr.status, 200) << s.when;
    const size_t card = mr.body.find("9 Kowhai Road, Napier");
    ASSERT_NE(card, std::string::npos) << s.when;
    const std::string napier = mr.body.substr(card, mr.body.find("</section>", card) - card);
    EXPECT_NE(napier.find(">$600"), std::string::npos) << s.when << "\n" << napier;
    EXPECT_EQ(napier.find(">$500"), std::string::npos) << s.when << "\n" << napier;
  }
}

}  // namespace tenancyreportzonestest
