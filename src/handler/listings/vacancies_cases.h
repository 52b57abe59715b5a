// The vacancies console and the public vacancies board on each database: which properties each
// shows and in what order, the links that depend on the subdomain and the status, the redirects of
// hosts that name no account.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "handler/listings/public_listings_cases.h"
#include "handler/listings/vacancies.h"

namespace handler::vacancycases {

using publiccases::account;
using publiccases::call;
using ::testing::HasSubstr;
using ::testing::Not;

// A property of owner with the console's fields; managed by default, linked to contact if given.
struct Managed {
  std::string address, city = "Wellington", status = "unlisted", slug;
  std::optional<std::string> available;
  std::optional<long long> rent;
  std::optional<std::string> contact;
  bool pmManaged = true;
  std::optional<int> bedrooms = 2;
};

inline std::string managed(store::Store& db, const std::string& owner, const Managed& m) {
  const std::string id = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, property_type, country, bedrooms, bathrooms, "
        "listing_status, listing_slug, listing_available_date, listing_asking_rent_cents, landlord_contact_id, is_pm_managed) "
        "VALUES ($1::uuid, $2::uuid, $3, $4, 'house', 'NZ', $5, NULL, $6, $7, $8, $9, $10, $11)",
        {id, owner, m.address, m.city, m.bedrooms ? store::Arg(*m.bedrooms) : store::Arg(nullptr), m.status,
         m.slug.empty() ? store::Arg(nullptr) : store::Arg(m.slug), m.available,
         m.rent ? store::Arg(*m.rent) : store::Arg(nullptr), m.contact ? store::Arg(*m.contact) : store::Arg(nullptr),
         m.pmManaged});
  });
  return id;
}

inline http::Response console(Handler& h, const std::string& owner) {
  http::Request r;
  http::SetTarget(r, "/app/pm/vacancies");
  r.method = "GET";
  r.host = "tallowbrook.test";
  r.ctx.locale = "en";
  r.ctx.ownerID = owner;
  http::Response res;
  UIPMVacanciesList(h, r, res);
  return res;
}

inline void run(Handler& h, runtime::Config& cfg, store::Store& db, const std::string& acme, const std::string& other) {
  cfg.AppDomain = "tallowbrook.test";
  // An account without a subdomain and no managed property: both board lines, the empty state.
  account(db, acme, "pm", std::nullopt, "");
  auto empty = console(h, acme);
  ASSERT_EQ(empty.status, 200) << empty.body;
  EXPECT_THAT(empty.body, HasSubstr("No PM-managed properties yet."));
  EXPECT_THAT(empty.body, HasSubstr("href=\"/app/properties\""));
  EXPECT_THAT(empty.body, HasSubstr("href=\"https://listings.tallowbrook.test\""));
  EXPECT_THAT(empty.body, HasSubstr("Set a subdomain in Settings to get a public vacancy board URL."));

  std::string contact = runtime::New();
  db.WithOwner(acme, [&](store::Querier& q) {
    q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, 'Hine <Landlord>')",
           {contact, acme});
  });
  const std::string leased =
      managed(db, acme, {.address = "A Leased Rd", .status = "leased", .slug = "a-leased", .rent = 45000});
  const std::string zed = managed(db, acme,
                                  {.address = "Z Listed St",
                                   .status = "listed",
                                   .slug = "z-listed",
                                   .available = "2025-03-07",
                                   .rent = 45050,
                                   .contact = contact});
  managed(db, acme, {.address = "B Listed St", .status = "listed", .slug = "b-listed", .rent = 45000});
  managed(db, acme, {.address = "C Plain St"});
  managed(db, acme, {.address = "Own Home", .status = "listed", .slug = "own-home", .pmManaged = false});
  managed(db, other, {.address = "Other Manager St", .status = "listed", .slug = "other-st"});

  // No subdomain yet: the listed rows show no public link.
  auto before = console(h, acme);
  ASSERT_EQ(before.status, 200);
  EXPECT_THAT(before.body, Not(HasSubstr("/rent/z-listed")));
  EXPECT_THAT(before.body, HasSubstr("Set a subdomain in Settings"));

  account(db, acme, "pm", "acme", "Acme PM");
  auto page = console(h, acme);
  ASSERT_EQ(page.status, 200);
  const std::string& b = page.body;
  auto at = [&](const std::string& s) { return b.find(s); };
  // Listed first, then leased, then the rest, each group by address; other owners' properties and
  // the account's own unmanaged ones never.
  EXPECT_LT(at("B Listed St"), at("Z Listed St"));
  EXPECT_LT(at("Z Listed St"), at("A Leased Rd"));
  EXPECT_LT(at("A Leased Rd"), at("C Plain St"));
  EXPECT_EQ(at("Own Home"), std::string::npos);
  EXPECT_EQ(at("Other Manager St"), std::string::npos);
  EXPECT_THAT(b, HasSubstr("href=\"https://acme.tallowbrook.test/vacancies\""));
  EXPECT_THAT(b, HasSubstr("$450.50/wk"));
  EXPECT_THAT(b, HasSubstr("$450/wk"));
  EXPECT_THAT(b, HasSubstr("07/03/2025"));
  EXPECT_THAT(b, HasSubstr("Hine &lt;Landlord&gt;"));
  EXPECT_THAT(b, HasSubstr("href=\"https://acme.tallowbrook.test/rent/z-listed\""));
  EXPECT_THAT(b, HasSubstr("href=\"/app/pm/viewings/new?property_id=" + zed + "\""));
  // Leased: its Edit link, but neither a public link nor a viewing to schedule.
  EXPECT_THAT(b, HasSubstr("href=\"/app/properties/" + leased + "/summary\""));
  EXPECT_THAT(b, Not(HasSubstr("/rent/a-leased")));
  EXPECT_THAT(b, Not(HasSubstr("property_id=" + leased)));
  EXPECT_THAT(b, HasSubstr(">Leased<"));
  EXPECT_THAT(b, HasSubstr(">Unlisted<"));

  // The public board on the account's subdomain: listed ones only, soonest first, undated last.
  managed(db, acme,
          {.address = "D Early St",
           .status = "listed",
           .slug = "d-early",
           .available = "2025-02-01",
           .bedrooms = std::nullopt});
  auto board = call(h, UIPMPublicVacancies, "GET", "Acme.tallowbrook.test:443", "/vacancies", "");
  ASSERT_EQ(board.status, 200) << board.body;
  const std::string& v = board.body;
  auto on = [&](const std::string& s) { return v.find(s); };
  EXPECT_THAT(v, HasSubstr("<title>Available rentals - Acme PM</title>"));
  EXPECT_LT(on("D Early St"), on("Z Listed St"));
  EXPECT_LT(on("Z Listed St"), on("B Listed St"));
  for (const char* absent : {"A Leased Rd", "C Plain St", "Other Manager St"})
    EXPECT_EQ(on(absent), std::string::npos) << absent;
  EXPECT_THAT(v, HasSubstr("href=\"https://acme.tallowbrook.test/rent/z-listed\""));
  EXPECT_THAT(v, HasSubstr("Available 7 Mar 2025"));
  EXPECT_THAT(v, HasSubstr("href=\"https://apply.tallowbrook.test\""));
  // Own Home is listed though not managed: the board shows every listed property of the account.
  EXPECT_NE(on("Own Home"), std::string::npos);

  // Hosts that name no account.
  struct Case {
    std::string host, location;
  };
  for (const auto& c : std::vector<Case>{{"tallowbrook.test", "/"},
                                         {"www.tallowbrook.test", "/"},
                                         {"elsewhere.example", "/"},
                                         {"nobody.tallowbrook.test", "https://tallowbrook.test/"}}) {
    auto r = call(h, UIPMPublicVacancies, "GET", c.host, "/vacancies", "");
    EXPECT_EQ(r.status, 301) << c.host;
    EXPECT_EQ(r.headers.Get("Location"), c.location) << c.host;
  }

  // An account without company name or full name shows its address; no listing: the empty text.
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE owners SET subdomain = 'bare', pm_company_name = NULL, full_name = '' WHERE id = $1::uuid", {other});
    q.Exec("UPDATE properties SET listing_status = 'leased' WHERE owner_id = $1::uuid", {other});
  });
  std::string email;
  db.WithAdmin(
      [&](store::Querier& q) { q.QueryRow("SELECT email FROM owners WHERE id = $1::uuid", {other}).Scan(email); });
  auto bare = call(h, UIPMPublicVacancies, "GET", "bare.tallowbrook.test", "/vacancies", "");
  ASSERT_EQ(bare.status, 200);
  EXPECT_THAT(bare.body, HasSubstr("<title>Available rentals - " + email + "</title>"));
  EXPECT_THAT(bare.body, HasSubstr("No properties currently available. Check back soon."));
}

}  // namespace handler::vacancycases
