// The property manager's posts on a migrated SQLite database: linking a property to the manager's
// own landlord contact and unlinking it, and the listing with its public address, each refused
// for another account's property or contact.
#include "handler/pm/pm_properties.h"

#include <gtest/gtest.h>

#include "handler/pm/contact_counts_cases.h"
#include "handler/pm/pm_listing_cases.h"
#include "handler/properties/summary_seed_testing.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Exercises the contact and listing posts on SQLite, with a fresh Fixture in each test. The
// fixture holds a database with a property manager and a second account, and a Handler that points
// into the fixture's own members. Tests send forms through post, which signs the given account in
// and calls the handler directly, then read single values back with text to see what was stored.
// The clock stands before the database in the member order because the database is built with its
// address.
struct Fixture {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 5}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  Handler h;
  std::string pm, other;

  Fixture() {
    pm = t.AddOwner("pm@example.com", "NZ", "pm");
    other = t.AddOwner("other@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Does by hand what the server would do: loads the account into the request context, encodes the
  // fields as a form body and supplies the "id" path parameter. With an empty owner the request
  // stays signed out.
  http::Response post(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& owner,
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
  // Inserts without owner scoping, so a test can give either account a contact, and returns the
  // new id.
  std::string contact(const std::string& owner, const std::string& name) {
    std::string id = runtime::New();
    t->ExecNoRLS("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1, $2, $3)", {id, owner, name});
    return id;
  }
  // Reads one value as text. A NULL comes back as "<null>", so a missing value shows up in the
  // failed comparison.
  std::string text(const std::string& sql, store::Args args) {
    std::optional<std::string> v;
    t->QueryRowNoRLS(sql, args).Scan(v);
    return v.value_or("<null>");
  }
};

TEST(PMProperties, AssignAndRemoveContact) {
  Fixture f;
  std::string p = summaryseed::property(f.t.db(), f.pm, {});
  std::string mine = f.contact(f.pm, "Lee Landlord"), theirs = f.contact(f.other, "Not Mine");
  std::string summary = "/app/properties/" + p + "/summary";
  // The spaces around the id check that the handler trims it before testing its form.
  EXPECT_EQ(f.post(UIPMAssignContact, f.pm, p, {{"contact_id", " " + mine + " "}}).headers.Get("Location"),
            summary + "?flash=flash.contact_assigned");
  EXPECT_EQ(f.text("SELECT landlord_contact_id || ':' || is_pm_managed FROM properties WHERE id = $1", {p}),
            mine + ":1");
  EXPECT_EQ(f.post(UIPMAssignContact, f.pm, p, {{"contact_id", theirs}}).status, 404);
  // With an empty contact the contact lookup is skipped, so this 404 rests on the update alone,
  // which matches no property of the other account.
  EXPECT_EQ(f.post(UIPMAssignContact, f.other, p, {{"contact_id", ""}}).status, 404);
  // Dropping the first character makes the id malformed, and it is refused before the database is
  // asked.
  EXPECT_EQ(f.post(UIPMAssignContact, f.pm, p.substr(1), {{"contact_id", ""}}).status, 404);
  // The link is still the first one, so none of the three refused posts changed it.
  EXPECT_EQ(f.text("SELECT landlord_contact_id FROM properties WHERE id = $1", {p}), mine);
  EXPECT_EQ(f.post(UIPMAssignContact, f.pm, p, {{"contact_id", ""}}).headers.Get("Location"),
            summary + "?flash=flash.management_removed");
  // The COALESCE is needed because unlinking stores NULL, and NULL joined with || would make the
  // whole text NULL.
  EXPECT_EQ(f.text("SELECT COALESCE(landlord_contact_id, '-') || ':' || is_pm_managed FROM properties WHERE id = $1",
                   {p}),
            "-:0");
}

TEST(PMProperties, KeptCountsByContactFollowEveryWrite) {
  Fixture f;
  contactcountcases::keptCountsFollowEveryWrite(f.h, f.pm, f.other);
}

TEST(PMProperties, ListingWithItsPublicAddress) {
  Fixture f;
  std::string p = summaryseed::property(f.t.db(), f.pm, {.address = "12 Kauri St", .suburb = "Te Aro"});
  std::string twin = summaryseed::property(f.t.db(), f.other, {.address = "12 Kauri St", .suburb = "Te Aro"});
  std::string summary = "/app/properties/" + p + "/summary";
  // Covers three conversions at once: 450 dollars become 45000 cents, the description loses its
  // outer spaces, and the slug is made from address, suburb and the seed's default city.
  auto listed = f.post(UIPMListingUpdate, f.pm, p,
                       {{"listing_status", "listed"},
                        {"listing_asking_rent_cents", "450"},
                        {"listing_description", "  Sunny  "}});
  EXPECT_EQ(listed.headers.Get("Location"), summary + "?flash=flash.listing_listed");
  EXPECT_EQ(
      f.text("SELECT listing_slug || ':' || listing_asking_rent_cents || ':' || listing_description FROM properties "
             "WHERE id = $1",
             {p}),
      "12-kauri-st-te-aro-wellington:45000:Sunny");
  EXPECT_EQ(f.post(UIPMListingUpdate, f.other, p, {{"listing_status", "leased"}}).status, 404);
  // The same address in another account gets an address of its own.
  f.post(UIPMListingUpdate, f.other, twin, {{"listing_status", "listed"}});
  std::string slug = f.text("SELECT listing_slug FROM properties WHERE id = $1", {twin});
  // The suffix is random, so only the length is compared: 29 characters of address, a "-" and 4
  // hex digits make 34.
  EXPECT_EQ(slug.size(), std::string("12-kauri-st-te-aro-wellington-abcd").size()) << slug;
  // A rent that does not read, is negative or past $1,000,000 a week, or an unknown status: refused, nothing changed.
  for (auto [field, value] : {std::pair{"listing_asking_rent_cents", "-5"},
                              {"listing_asking_rent_cents", "1e9"},
                              {"listing_asking_rent_cents", "1000000.01"},
                              {"listing_status", "LISTED"}}) {
    // Each form holds one bad value. Where the bad field is not the status, a valid "leased" goes
    // with it, so a post accepted by mistake would show in the stored status checked after the
    // loop.
    std::vector<std::pair<std::string, std::string>> form{{field, value}};
    if (std::string_view(field) != "listing_status") form.emplace_back("listing_status", "leased");
    auto refused = f.post(UIPMListingUpdate, f.pm, p, form);
    EXPECT_EQ(refused.status, 422) << value;
    // A refusal draws the page again in the same response, so there must be no redirect.
    EXPECT_EQ(refused.headers.Get("Location"), "") << value;
  }
  // Still the values of the first post, which shows that the refused forms did not save even their
  // valid "leased".
  EXPECT_EQ(
      f.text(
          "SELECT listing_status || ':' || COALESCE(listing_asking_rent_cents, 'none') FROM properties WHERE id = $1",
          {p}),
      "listed:45000");
  // An empty rent is not a refusal: it clears the stored 45000, which the next check reads as
  // "none".
  EXPECT_EQ(f.post(UIPMListingUpdate, f.pm, p, {{"listing_status", "leased"}, {"listing_asking_rent_cents", ""}})
                .headers.Get("Location"),
            summary + "?flash=flash.listing_leased");
  EXPECT_EQ(
      f.text(
          "SELECT listing_status || ':' || COALESCE(listing_asking_rent_cents, 'none') FROM properties WHERE id = $1",
          {p}),
      "leased:none");
}

TEST(PMProperties, ListingSlugs) {
  Fixture f;
  pmlistingtest::RunSlugCases(
      f.t.db(),
      [&](const std::string& owner, const std::string& id, const pmlistingtest::Fields& fields) {
        return f.post(UIPMListingUpdate, owner, id, fields);
      },
      f.pm, f.other);
  // The empty suburb adds nothing, so the joined text is 100 letters, a "-" and "x", 102
  // characters, and is cut to 80.
  EXPECT_EQ(listingSlugBase(std::string(100, 'a'), "", "x").size(), 80u);
}

TEST(PMProperties, ListingFieldRefusals) {
  Fixture f;
  std::string p = summaryseed::property(f.t.db(), f.pm, {.address = "12 Kauri St"});
  // Linking the property to a contact comes first, since the summary page draws the listing form
  // for a managed property and the cases search that form in the 422 page.
  ASSERT_EQ(f.post(UIPMAssignContact, f.pm, p, {{"contact_id", f.contact(f.pm, "Lee Landlord")}}).status, 303);
  pmlistingtest::RunListingRefusals(
      [&](const pmlistingtest::Fields& fields) { return f.post(UIPMListingUpdate, f.pm, p, fields); },
      [&] {
        // Compared only with itself, before and after each refused post. One NULL part would turn
        // the whole text into "<null>" and hide a change in the others, so it counts that the
        // cases begin by filling all four fields.
        return f.text(
            "SELECT listing_status || ':' || listing_asking_rent_cents || ':' || listing_description || ':' || "
            "listing_available_date FROM properties WHERE id = $1",
            {p});
      });
}

}  // namespace
}  // namespace handler
