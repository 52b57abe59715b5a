// The property manager's pages read each property's dates against its own property's today, through
// the whole router (cloud edition) with accounts made the way people make them: a manager signs up
// in New Zealand and manages a house in Perth and one in Napier for a landlord, each let on a fixed
// term ending on 10 January 2027. Perth is five hours behind New Zealand in January, so at 01:00 in
// New Zealand the two are on different dates, whichever of them the account's own today follows.
// Told once, run on SQLite and PostgreSQL.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "server/console_refusals_cases_test.h"

namespace pmzones {

using consolerefusals::alertOf;
using consolerefusals::Fields;

struct Site : consolerefusals::Site {
  std::string perth, napier, perthTenancy, napierTenancy;

  explicit Site(store::Store& db) : consolerefusals::Site(db) {}

  // The manager's sign-up, the landlord, the two houses and their tenancies, all through the forms
  // at 14:00 on 9 January in New Zealand (09:00 in Perth).
  void setUp() {
    clock.Set(consoletest::at(2027, 1, 9, 1));
    signUpManager();
    if (::testing::Test::HasFatalFailure()) return;

    auto contact = post(pmSession, "/app/pm/contacts/new", {{"name", "Lee Landlord"}, {"email", "lee@example.nz"}});
    ASSERT_EQ(contact.status, 303) << alertOf(contact.body);
    const std::string lee = store::NormalizeID(one("SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid", {pm}));
    const auto house = [&](const std::string& street, const std::string& city, const std::string& country,
                           const std::string& state) {
      auto made = post(pmSession, "/app/properties",
                       {{"address_line1", street}, {"city", city}, {"postcode", "6000"}, {"country", country}, {"state", state},
                        {"property_type", "residential"}, {"bedrooms", "3"}, {"bathrooms", "1"}});
      EXPECT_EQ(made.status, 303) << alertOf(made.body);
      const std::string id = store::NormalizeID(
          one("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2", {pm, street}));
      auto managed = post(pmSession, "/app/pm/properties/" + id + "/assign-contact", {{"contact_id", lee}});
      EXPECT_EQ(managed.status, 303) << alertOf(managed.body);
      return id;
    };
    perth = house("1 Hay Street", "Perth", "AU", "WA");
    napier = house("2 Rata Street", "Napier", "NZ", "");
    const auto let = [&](const std::string& property, const std::string& name, const std::string& weeklyRent) {
      auto tenant = post(pmSession, "/app/tenants", {{"full_name", name}, {"phone", "021555000"}});
      EXPECT_EQ(tenant.status, 303) << alertOf(tenant.body);
      const std::string tenantID =
          store::NormalizeID(one("SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND full_name = $2", {pm, name}));
      auto tenancy = post(pmSession, "/app/tenancies",
                          {{"property_id", property}, {"tenant_id", tenantID}, {"start_date", "2026-01-05"},
                           {"end_date", "2027-01-10"}, {"weekly_rent", weeklyRent}, {"payment_frequency", "weekly"},
                           {"tenancy_type", "fixed"}});
      EXPECT_EQ(tenancy.status, 303) << alertOf(tenancy.body);
      return store::NormalizeID(
          one("SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid", {pm, property}));
    };
    perthTenancy = let(perth, "Ben Ng", "500");
    napierTenancy = let(napier, "Ana Lee", "430");
    // The account follows its Australian property: its own today is Perth's, and the Napier rows
    // are those on another place's date.
    ASSERT_EQ(one("SELECT jurisdiction FROM owners WHERE id = $1::uuid", {pm}), "WA");
  }

  http::Response get(const std::string& path) { return call("GET", path, pmSession); }
};

// The figure over a KPI tile's label on the overview.
inline std::string kpi(const std::string& page, const std::string& label) {
  const size_t at = page.find("<div class=\"text-xs\">" + label + "</div>");
  if (at == std::string::npos) return "(no tile)";
  const std::string open = "<div class=\"text-lg font-bold\">";
  const size_t value = page.rfind(open, at);
  if (value == std::string::npos) return "(no figure)";
  return page.substr(value + open.size(), page.find("</div>", value) - value - open.size());
}

// A property's row of the portfolio.
inline std::string portfolioRow(const std::string& page, const std::string& propertyID) {
  const size_t at = page.find("data-href=\"/app/properties/" + propertyID + "/summary\"");
  if (at == std::string::npos) return "(no row)";
  return page.substr(at, page.find("</tr>", at) - at);
}

// The tenancy a credit entered on the transaction form was matched to ("" when none).
inline std::string matchedTenancy(Site& s, const std::string& description) {
  const std::string id = s.one(
      "SELECT COALESCE(tm.tenancy_id::text, '') FROM transactions t LEFT JOIN transaction_matches tm ON "
      "tm.transaction_id = t.id AND tm.owner_id = t.owner_id WHERE t.owner_id = $1::uuid AND t.description = $2",
      {s.pm, description});
  return id == "<none>" ? id : store::NormalizeID(id);
}

inline void RunPagesReadEachPropertyOnItsOwnToday(store::Store& db) {
  Site s(db);
  s.setUp();
  if (::testing::Test::HasFatalFailure()) return;
  struct Case {
    const char* when;
    runtime::TimePoint at;
    const char* vacant;         // the overview's vacant properties
    bool perthLet, napierLet;   // the portfolio shows the tenant (else "Vacant") and the lease end
  };
  const Case cases[] = {
      // 01:00 on the 10th in New Zealand, 20:00 on the 9th in Perth: the Napier term runs no later
      // than today, the Perth one runs on tomorrow; both are current.
      {"New Zealand on the 10th, Perth on the 9th", consoletest::at(2027, 1, 9, 12), "1", true, true},
      // 01:00 on the 11th in New Zealand, 20:00 on the 10th in Perth: the Napier term has ended,
      // the Perth one ends today.
      {"New Zealand on the 11th, Perth on the 10th", consoletest::at(2027, 1, 10, 12), "2", true, false},
  };
  for (const Case& c : cases) {
    s.clock.Set(c.at);
    s.pmSession = s.signIn("pat@example.nz");
    const auto overview = s.get("/app/pm/overview");
    ASSERT_EQ(overview.status, 200) << c.when;
    EXPECT_EQ(kpi(overview.body, "Vacant"), c.vacant) << c.when;

    const auto portfolio = s.get("/app/pm/properties");
    ASSERT_EQ(portfolio.status, 200) << c.when;
    struct Row {
      const char* name;
      std::string id, tenant;
      bool let;
    };
    for (const Row& r : {Row{"Perth", s.perth, "Ben Ng", c.perthLet}, Row{"Napier", s.napier, "Ana Lee", c.napierLet}}) {
      const std::string row = portfolioRow(portfolio.body, r.id);
      EXPECT_EQ(row.find(r.tenant) != std::string::npos, r.let) << c.when << ": " << r.name << ": " << row;
      EXPECT_EQ(row.find(">Vacant<") != std::string::npos, !r.let) << c.when << ": " << r.name << ": " << row;
      EXPECT_EQ(row.find("10 Jan 2027") != std::string::npos || row.find("10/01/2027") != std::string::npos ||
                    row.find("2027-01-10") != std::string::npos,
                r.let)
          << c.when << ": " << r.name << " lease end: " << row;
    }
  }

  // The matcher pays a credit to a tenancy current on its own property's today: each credit entered
  // on the transaction form with no tenancy, as a bank line would come.
  struct Credit {
    const char* when;
    runtime::TimePoint at;
    std::string description, amount, date;
    std::string tenancy;  // "" for none
  };
  const Credit credits[] = {
      {"both current", consoletest::at(2027, 1, 9, 12), "RENT ANA LEE JAN", "430.00", "2027-01-09", s.napierTenancy},
      {"Perth's term ends today", consoletest::at(2027, 1, 10, 12), "RENT BEN NG JAN", "500.00", "2027-01-10",
       s.perthTenancy},
      {"Napier's term has ended", consoletest::at(2027, 1, 10, 12), "RENT ANA LEE LAST", "430.00", "2027-01-10", ""},
  };
  for (const Credit& c : credits) {
    s.clock.Set(c.at);
    s.pmSession = s.signIn("pat@example.nz");
    auto made = s.post(s.pmSession, "/app/transactions/new",
                       {{"txn_date", c.date}, {"description", c.description}, {"amount", c.amount}, {"txn_type", "CREDIT"}});
    EXPECT_EQ(made.status, 303) << c.when << ": " << alertOf(made.body);
    EXPECT_EQ(matchedTenancy(s, c.description), c.tenancy) << c.when;
  }
}

}  // namespace pmzones
