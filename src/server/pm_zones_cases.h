// The property manager's pages read each property's dates against its own property's today, through
// the whole router (cloud edition) with accounts made the way people make them: a manager signs up
// in New Zealand and manages a house in Perth and one in Napier for a landlord, each let on a fixed
// term ending on 10 January 2027. Perth is five hours behind New Zealand in January, so at 01:00 in
// New Zealand the two are on different dates, whichever of them the account's own today follows.
// Told once, run on SQLite and PostgreSQL.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <tuple>
#include <vector>

#include "arrears/keep_figures.h"
#include "handler/pm/managed_tenancies.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "kept/kept.h"
#include "model/money_format.h"
#include "server/console_refusals_cases.h"
#include "templates/list_pages.h"

namespace pmzones {

using consolerefusals::alertOf;
using consolerefusals::Fields;

struct Site : consolerefusals::Site {
  std::string perth, napier, perthTenancy, napierTenancy;

  explicit Site(store::Store& db) : consolerefusals::Site(db) {}

  // The manager's sign-up, the landlord, the two houses and their tenancies, all through the forms
  // at 14:00 on 9 January in New Zealand (09:00 in Perth).
  void setUp() {
    clock.Set(overlordtest::at(2027, 1, 9, 1));
    signUpManager();
    if (::testing::Test::HasFatalFailure()) return;

    auto contact = post(pmSession, "/app/pm/contacts/new", {{"name", "Lee Landlord"}, {"email", "lee@example.nz"}});
    ASSERT_EQ(contact.status, 303) << alertOf(contact.body);
    const std::string lee =
        store::NormalizeID(one("SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid", {pm}));
    const auto house = [&](const std::string& street, const std::string& city, const std::string& country,
                           const std::string& state) {
      auto made = post(pmSession, "/app/properties",
                       {{"address_line1", street},
                        {"city", city},
                        {"postcode", "6000"},
                        {"country", country},
                        {"state", state},
                        {"property_type", "residential"},
                        {"bedrooms", "3"},
                        {"bathrooms", "1"}});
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
      const std::string tenantID = store::NormalizeID(
          one("SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND full_name = $2", {pm, name}));
      auto tenancy = post(pmSession, "/app/tenancies",
                          {{"property_id", property},
                           {"tenant_id", tenantID},
                           {"start_date", "2026-01-05"},
                           {"end_date", "2027-01-10"},
                           {"weekly_rent", weeklyRent},
                           {"payment_frequency", "weekly"},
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
    const char* vacant;        // the overview's vacant properties
    bool perthLet, napierLet;  // the portfolio shows the tenant (else "Vacant") and the lease end
  };
  const Case cases[] = {
      // 01:00 on the 10th in New Zealand, 20:00 on the 9th in Perth: the Napier term runs no later
      // than today, the Perth one runs on tomorrow; both are current.
      {"New Zealand on the 10th, Perth on the 9th", overlordtest::at(2027, 1, 9, 12), "1", true, true},
      // 01:00 on the 11th in New Zealand, 20:00 on the 10th in Perth: the Napier term has ended,
      // the Perth one ends today.
      {"New Zealand on the 11th, Perth on the 10th", overlordtest::at(2027, 1, 10, 12), "2", true, false},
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
    for (const Row& r :
         {Row{"Perth", s.perth, "Ben Ng", c.perthLet}, Row{"Napier", s.napier, "Ana Lee", c.napierLet}}) {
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
      {"both current", overlordtest::at(2027, 1, 9, 12), "RENT ANA LEE JAN", "430.00", "2027-01-09", s.napierTenancy},
      {"Perth's term ends today", overlordtest::at(2027, 1, 10, 12), "RENT BEN NG JAN", "500.00", "2027-01-10",
       s.perthTenancy},
      {"Napier's term has ended", overlordtest::at(2027, 1, 10, 12), "RENT ANA LEE LAST", "430.00", "2027-01-10", ""},
  };
  for (const Credit& c : credits) {
    s.clock.Set(c.at);
    s.pmSession = s.signIn("pat@example.nz");
    auto made =
        s.post(s.pmSession, "/app/transactions/new",
               {{"txn_date", c.date}, {"description", c.description}, {"amount", c.amount}, {"txn_type", "CREDIT"}});
    EXPECT_EQ(made.status, 303) << c.when << ": " << alertOf(made.body);
    EXPECT_EQ(matchedTenancy(s, c.description), c.tenancy) << c.when;
  }
}

// The overview's tenancies in arrears on each page (id, amount, days behind, in the list's order)
// against every managed tenancy worked out in full, on each row's own property's today; and how
// many of those shown owe by a kept figure that holds for both places' todays.
inline void expectOverviewArrearsAsWorkedOut(Site& s, const std::string& when, bool someByFigures) {
  SCOPED_TRACE(when);
  s.pmSession = s.signIn("pat@example.nz");
  using Shown = std::tuple<std::string, std::string, std::string>;
  std::vector<Shown> want, got;
  for (const auto& t : handler::loadManagedTenancies(s.h, s.pm, handler::ManagedDetail::Names))
    if (t.ArrearsCents > 0)
      want.emplace_back(t.ID, model::FormatMoneyCentsExact(t.ArrearsCents),
                        std::to_string(t.DaysInArrears) + (t.DaysInArrears == 1 ? " day behind" : " days behind"));
  ASSERT_GT(want.size(), static_cast<size_t>(html::kListPageSize)) << "more than a page owe";
  for (int page = 1; page <= 2; ++page) {
    const auto res = s.get("/app/pm/overview?arrears_page=" + std::to_string(page));
    ASSERT_EQ(res.status, 200);
    const size_t from = res.body.find("id=\"in-arrears\""), to = res.body.find("id=\"renewals\"");
    ASSERT_TRUE(from != std::string::npos && to != std::string::npos && from < to);
    const std::string list = res.body.substr(from, to - from);
    const auto between = [&list](size_t at, const std::string& open) {
      const size_t b = list.find(open, at);
      return b == std::string::npos ? std::string()
                                    : list.substr(b + open.size(), list.find('<', b + open.size()) - b - open.size());
    };
    const std::string link = "href=\"/app/tenancies/";
    for (size_t at = list.find(link); at != std::string::npos; at = list.find(link, at + 1))
      got.emplace_back(list.substr(at + link.size(), 36), between(at, "font-bold text-red-700\">"),
                       between(at, "text-xs text-red-700\">"));
  }
  EXPECT_EQ(got, want);
  // The rows shown by their kept figures: current for both todays, with the day they count from.
  const auto todays = jurisdiction::Todays::At(s.clock.Now(), jurisdiction::GetByCode("NZ"));
  const std::string kept = s.one(
      "SELECT COUNT(*)::text FROM tenancy_arrears_watch WHERE owner_id = $1::uuid AND kept_arrears_cents > 0 AND "
      "kept_overdue_since IS NOT NULL AND kept_until >= $2::date AND kept_on <= $3::date",
      {s.pm, todays.Latest(), todays.Earliest()});
  EXPECT_EQ(kept != "0", someByFigures) << kept << " owe by their kept figures";
}

// The overview's tenancies in arrears over more than a page, behind by different amounts (rents,
// frequencies and starts apart; some start later and owe nothing): with no kept arrears figures,
// once the scheduled job has kept them (the rows then shown by them), after edits that leave some
// rows without one, and days later at an hour when Perth and New Zealand are on two dates, before
// and after the job runs again.
inline void RunOverviewArrearsAsWorkedOut(store::Store& db) {
  Site s(db);
  s.setUp();
  if (::testing::Test::HasFatalFailure()) return;
  const std::string lee =
      store::NormalizeID(s.one("SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid", {s.pm}));
  struct Let {
    std::string property, tenant, tenancy;
  };
  std::vector<Let> lets;
  const auto tenancyForm = [&](const Let& l, const std::string& start, int rent, const char* frequency) {
    return Fields{{"property_id", l.property},
                  {"tenant_id", l.tenant},
                  {"start_date", start},
                  {"end_date", ""},
                  {"weekly_rent", std::to_string(rent)},
                  {"payment_frequency", frequency},
                  {"tenancy_type", "periodic"}};
  };
  const auto frequencyOf = [](int i) { return i % 7 == 3 ? "fortnightly" : i % 11 == 5 ? "monthly" : "weekly"; };
  for (int i = 0; i < 64; ++i) {
    char street[32];
    std::snprintf(street, sizeof street, "%02d Tui Street", i * 37 % 64);
    auto made = s.post(s.pmSession, "/app/properties",
                       {{"address_line1", street},
                        {"city", "Napier"},
                        {"postcode", "4110"},
                        {"country", "NZ"},
                        {"state", ""},
                        {"property_type", "residential"},
                        {"bedrooms", "2"},
                        {"bathrooms", "1"}});
    ASSERT_EQ(made.status, 303) << alertOf(made.body);
    Let l;
    l.property =
        store::NormalizeID(s.one("SELECT id::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = $2",
                                 {s.pm, std::string(street)}));
    ASSERT_EQ(s.post(s.pmSession, "/app/pm/properties/" + l.property + "/assign-contact", {{"contact_id", lee}}).status,
              303);
    const std::string name = "Tui Tenant " + std::to_string(i);
    ASSERT_EQ(s.post(s.pmSession, "/app/tenants", {{"full_name", name}, {"phone", "021555000"}}).status, 303);
    l.tenant = store::NormalizeID(
        s.one("SELECT id::text FROM tenants WHERE owner_id = $1::uuid AND full_name = $2", {s.pm, name}));
    // Most started in November or December, each on its own day; every ninth starts in February.
    char start[16];
    std::snprintf(start, sizeof start,
                  i % 9 == 0 ? "2027-02-%02d"
                  : i % 2    ? "2026-12-%02d"
                             : "2026-11-%02d",
                  1 + i % 28);
    auto let = s.post(s.pmSession, "/app/tenancies", tenancyForm(l, start, 300 + 15 * i, frequencyOf(i)));
    ASSERT_EQ(let.status, 303) << i << ": " << alertOf(let.body);
    l.tenancy =
        store::NormalizeID(s.one("SELECT id::text FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid",
                                 {s.pm, l.property}));
    lets.push_back(l);
  }
  expectOverviewArrearsAsWorkedOut(s, "no figure kept", false);
  ASSERT_GT(arrears::KeepFigures(*s.h.DB, s.h.clock().Now()), 0);
  expectOverviewArrearsAsWorkedOut(s, "every figure kept", true);
  // A rent lowered from the 13th, a start moved into February, one moved back to owe more: their
  // figures go.
  struct Edit {
    int i;
    std::string start;
    int rent;
  };
  for (const Edit& e : {Edit{4, "2026-11-05", 200}, Edit{7, "2027-02-10", 375}, Edit{10, "2026-10-20", 435}}) {
    Fields f = tenancyForm(lets[static_cast<size_t>(e.i)], e.start, e.rent, frequencyOf(e.i));
    f.emplace_back("rent_from", "2027-01-13");
    const auto res = s.post(s.pmSession, "/app/tenancies/" + lets[static_cast<size_t>(e.i)].tenancy, f);
    ASSERT_EQ(res.status, 303) << e.i << ": " << alertOf(res.body);
  }
  expectOverviewArrearsAsWorkedOut(s, "three edited since the figures were kept", true);
  // 01:00 on the 15th in New Zealand, 20:00 on the 14th in Perth: some figures' runs have ended.
  s.clock.Set(overlordtest::at(2027, 1, 14, 12));
  expectOverviewArrearsAsWorkedOut(s, "five days on, the places on two dates", true);
  arrears::KeepFigures(*s.h.DB, s.h.clock().Now());
  expectOverviewArrearsAsWorkedOut(s, "five days on, kept again", true);

  // What the list's order comes from moves under the kept figures: a second landlord of the same
  // name takes some houses (their rows then go by the landlords' ids), the first is renamed to come
  // after it, and houses are renamed onto one address or moved to another town; each time the page
  // is as worked out in full, and the kept rows are as their definition gives them.
  const auto keptAsDefined = [&](const std::string& when) {
    const kept::Figure* watch = kept::Find("tenancy_arrears_watch");
    ASSERT_NE(watch, nullptr);
    for (const auto& d : kept::Check(*s.h.DB, *watch, s.pm))
      ADD_FAILURE() << when << ": " << d.key << " kept " << d.kept << ", worked out " << d.worked;
  };
  auto second = s.post(s.pmSession, "/app/pm/contacts/new", {{"name", "Lee Landlord"}, {"email", "lee2@example.nz"}});
  ASSERT_EQ(second.status, 303) << alertOf(second.body);
  const std::string lee2 = store::NormalizeID(
      s.one("SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid AND id <> $2::uuid", {s.pm, lee}));
  for (size_t i = 0; i < lets.size(); i += 3)
    ASSERT_EQ(s.post(s.pmSession, "/app/pm/properties/" + lets[i].property + "/assign-contact", {{"contact_id", lee2}})
                  .status,
              303);
  expectOverviewArrearsAsWorkedOut(s, "two landlords of one name", true);
  keptAsDefined("two landlords of one name");
  auto renamed =
      s.post(s.pmSession, "/app/pm/contacts/" + lee + "/edit", {{"name", "Lee Zeng"}, {"email", "lee@example.nz"}});
  ASSERT_EQ(renamed.status, 303) << alertOf(renamed.body);
  ASSERT_EQ(s.one("SELECT name FROM landlord_contacts WHERE id = $1::uuid", {lee}), "Lee Zeng");
  expectOverviewArrearsAsWorkedOut(s, "the first landlord renamed", true);
  keptAsDefined("the first landlord renamed");
  for (size_t i = 1; i < lets.size(); i += 4) {
    const bool sameStreet = i % 8 == 1;
    auto moved =
        s.post(s.pmSession, "/app/properties/" + lets[i].property,
               {{"address_line1", sameStreet ? "07 Tui Street" : "Unit " + std::to_string(i) + ", 9 Kowhai Road"},
                {"city", sameStreet ? "Napier" : "Ahuriri"},
                {"postcode", "4110"},
                {"country", "NZ"},
                {"state", ""},
                {"property_type", "residential"},
                {"bedrooms", "2"},
                {"bathrooms", "1"}});
    ASSERT_EQ(moved.status, 303) << i << ": " << alertOf(moved.body);
  }
  ASSERT_EQ(s.one("SELECT COUNT(*)::text FROM properties WHERE owner_id = $1::uuid AND address_line1 = '07 Tui Street'",
                  {s.pm}),
            "9");
  expectOverviewArrearsAsWorkedOut(s, "houses renamed onto one address and moved", true);
  keptAsDefined("houses renamed onto one address and moved");
  arrears::KeepFigures(*s.h.DB, s.h.clock().Now());
  expectOverviewArrearsAsWorkedOut(s, "moved, kept again", true);
}

}  // namespace pmzones
