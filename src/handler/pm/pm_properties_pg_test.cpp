// The property manager's posts on PostgreSQL with row-level security, as the application role: the
// contact link and the listing, whose public address is checked against every account.
#include <gtest/gtest.h>

#include <chrono>

#include "handler/pm/contact_counts_cases.h"
#include "handler/pm/pm_listing_cases.h"
#include "handler/pm/pm_properties.h"
#include "handler/properties/summary_seed_testing.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the contact and listing posts against PostgreSQL with two accounts, A made a property
// manager and B left as created. Each test opens its own database, wires a Handler to it by hand
// and calls the handler functions directly through post. Two of the tests work through the slug
// and refusal cases of pm_listing_cases.h, passing lambdas that post the form or read the stored
// row. What is checked above all is that one account cannot touch the other's rows, while listing
// addresses stay unique across both.
const std::string kPmPropertiesPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kPmPropertiesPgB = "bbbbbbbb-0000-4000-8000-000000000002";

// Calls the handler without a router, so the "id" path parameter is pushed by hand and the target
// "/x" has no influence on which handler runs. An empty owner leaves the request signed out.
http::Response post(Handler& h, void (*fn)(Handler&, http::Request&, http::Response&), const std::string& owner,
                    const std::string& id, const std::vector<std::pair<std::string, std::string>>& fields) {
  http::Request r;
  http::SetTarget(r, "/x");
  r.method = "POST";
  if (!owner.empty()) {
    EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
  }
  http::Values v;
  for (const auto& [k, val] : fields) v.Add(k, val);
  r.body = v.Encode();
  r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  r.params.push_back({"id", id});
  http::Response res;
  fn(h, r, res);
  return res;
}

TEST(PMPropertiesPG, ContactAndListing) {
  // Declared before the database and the handler, which both keep a pointer to it, so that it is
  // destroyed after them.
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}};
  auto db = pgtest::OpenWithTwoOwners("pmprops", kPmPropertiesPgA, kPmPropertiesPgB, &clock);
  db->ExecNoRLS("UPDATE owners SET account_type = \'pm\' WHERE id = $1::uuid", {kPmPropertiesPgA});
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  std::string p = summaryseed::property(*db, kPmPropertiesPgA, {.address = "12 Kauri St"});
  // B's property has the same address as A's, so both derive the same slug and the second to be
  // listed must take a suffix.
  std::string twin = summaryseed::property(*db, kPmPropertiesPgB, {.address = "12 Kauri St"});
  std::string contact = runtime::New(), theirs = runtime::New();
  db->WithOwner(kPmPropertiesPgA, [&](store::Querier& q) {
    q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, 'Lee')",
           {contact, kPmPropertiesPgA});
  });
  db->WithOwner(kPmPropertiesPgB, [&](store::Querier& q) {
    q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, 'Not mine')",
           {theirs, kPmPropertiesPgB});
  });
  // The property is A's but the contact is B's: the contact lookup finds no row for this owner,
  // and the handler answers 404 before its update.
  EXPECT_EQ(post(h, UIPMAssignContact, kPmPropertiesPgA, p, {{"contact_id", theirs}}).status, 404);
  EXPECT_EQ(post(h, UIPMAssignContact, kPmPropertiesPgA, p, {{"contact_id", contact}}).headers.Get("Location"),
            "/app/properties/" + p + "/summary?flash=flash.contact_assigned");
  // Here the form is valid and the property belongs to the other account, so the 404 comes from an
  // update that matched no row.
  EXPECT_EQ(post(h, UIPMListingUpdate, kPmPropertiesPgB, p, {{"listing_status", "listed"}}).status, 404);
  // The order matters: A lists first and gets the plain address, B lists second and finds it
  // taken.
  ASSERT_EQ(post(h, UIPMListingUpdate, kPmPropertiesPgA, p, {{"listing_status", "listed"}}).status, 303);
  ASSERT_EQ(post(h, UIPMListingUpdate, kPmPropertiesPgB, twin, {{"listing_status", "listed"}}).status, 303);
  std::string a, b;
  // Read as admin because the two rows belong to different accounts.
  db->WithAdmin([&](store::Querier& q) {
    q.QueryRow("SELECT listing_slug FROM properties WHERE id = $1::uuid", {p}).Scan(a);
    q.QueryRow("SELECT listing_slug FROM properties WHERE id = $1::uuid", {twin}).Scan(b);
  });
  // The seed was given no city, so "wellington" is its default.
  EXPECT_EQ(a, "12-kauri-st-wellington");
  EXPECT_NE(b, a);
  // rfind from position 0 can match only at the start, which makes this a "starts with" test; the
  // suffix itself is random.
  EXPECT_EQ(b.rfind(a + "-", 0), 0u) << b;
}

// The steps are in contact_counts_cases.h and are shared with the SQLite test of the same name.
TEST(PMPropertiesPG, KeptCountsByContactFollowEveryWrite) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}};
  auto db = pgtest::OpenWithTwoOwners("pmcounts", kPmPropertiesPgA, kPmPropertiesPgB, &clock);
  db->ExecNoRLS("UPDATE owners SET account_type = \'pm\' WHERE id = $1::uuid", {kPmPropertiesPgA});
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  contactcountcases::keptCountsFollowEveryWrite(h, kPmPropertiesPgA, kPmPropertiesPgB);
}

TEST(PMPropertiesPG, ListingFieldRefusals) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}};
  auto db = pgtest::OpenWithTwoOwners("pmlisting", kPmPropertiesPgA, kPmPropertiesPgB, &clock);
  db->ExecNoRLS("UPDATE owners SET account_type = \'pm\' WHERE id = $1::uuid", {kPmPropertiesPgA});
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  std::string p = summaryseed::property(*db, kPmPropertiesPgA, {.address = "12 Kauri St"});
  const std::string contact = runtime::New();
  db->WithOwner(kPmPropertiesPgA, [&](store::Querier& q) {
    q.Exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, 'Lee')",
           {contact, kPmPropertiesPgA});
  });
  // The property must be managed for a contact, or the summary page would not draw the listing
  // form whose fields the refusal cases look for.
  ASSERT_EQ(post(h, UIPMAssignContact, kPmPropertiesPgA, p, {{"contact_id", contact}}).status, 303);
  pmlistingtest::RunListingRefusals(
      [&](const pmlistingtest::Fields& fields) { return post(h, UIPMListingUpdate, kPmPropertiesPgA, p, fields); },
      [&] {
        std::string v;
        db->WithAdmin([&](store::Querier& q) {
          // Joining with || gives NULL as soon as one part is NULL, and v is a plain string. It
          // works because the cases first save a listing with all four fields filled; a rent typed
          // as 450 reads back as 45000.
          q.QueryRow(
               "SELECT listing_status || ':' || listing_asking_rent_cents || ':' || listing_description || ':' || "
               "listing_available_date::text FROM properties WHERE id = $1::uuid",
               {p})
              .Scan(v);
        });
        return v;
      });
}

TEST(PMPropertiesPG, ListingSlugs) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}};
  auto db = pgtest::OpenWithTwoOwners("pmslugs", kPmPropertiesPgA, kPmPropertiesPgB, &clock);
  db->ExecNoRLS("UPDATE owners SET account_type = \'pm\' WHERE id = $1::uuid", {kPmPropertiesPgA});
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  // The accounts are passed in the order a, b: the cases let the first one take
  // "12-queen-st-auckland" and expect a suffix of four hex digits for the second.
  pmlistingtest::RunSlugCases(
      *db,
      [&](const std::string& owner, const std::string& id, const pmlistingtest::Fields& fields) {
        return post(h, UIPMListingUpdate, owner, id, fields);
      },
      kPmPropertiesPgA, kPmPropertiesPgB);
}

}  // namespace
}  // namespace handler
