// Mileage claims on SQLite with two owners: the rates, this tax year's total by the owner's
// jurisdiction, the vehicle and distance posts, and another owner's property turned away.
#include "handler/money/mileage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "handler/money/mileage_pages_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "jurisdiction/config.h"
#include "ledger/money_seed_testing.h"
#include "templates/money/mileage.h"

using namespace handler;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using tenancytest::Fields;

// Each row checks the rate and the validity side by side, since they differ for unknown text:
// "lpg" is not a valid type yet still has the lowest rate.
TEST(MileageRate, ByVehicleType) {
  const struct {
    const char* type;
    int cents;
    bool valid;
  } cases[] = {{"diesel", 126, true}, {"petrol", 117, true}, {"electric", 108, true}, {"petrol_hybrid", 86, true},
               {"", 86, false},       {"Diesel", 86, false}, {"lpg", 86, false}};
  for (const auto& c : cases) {
    EXPECT_EQ(mileageRateCents(c.type), c.cents) << c.type;
    EXPECT_EQ(validVehicleType(c.type), c.valid) << c.type;
  }
  // Whole dollars are shown without cents, other amounts with two decimals, and thousands are
  // grouped.
  EXPECT_EQ(html::mileageDollars(12600), "$126");
  EXPECT_EQ(html::mileageDollars(86), "$0.86");
  EXPECT_EQ(html::mileageDollars(123456), "$1,234.56");
}

// The base fixture supplies the handler, store, clock and first owner; it is constructed before
// the members here, so their initialisers can use t and owner. The second owner starts with no
// property.
struct Mileage : tenancytest::Fixture, ::testing::Test {
  std::string other = t.AddOwner("other@example.com");
  std::string home = property(owner, "23 Totara Rd");

  // Calls the handler directly, without routing, so the property id has to be passed as a path
  // parameter. The method follows from the function: GET for the page, POST for the two saves.
  http::Response call(Fn fn, const std::string& who, Fields fields = {}, const std::string& id = "") {
    http::Request r =
        tenancytest::request(who, fn == UIMileagePage ? "GET" : "POST", "/app/mileage", fields, {{"id", id}});
    http::Response res;
    fn(h, r, res);
    return res;
  }
  std::string page(const std::string& who) {
    auto res = call(UIMileagePage, who);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.body;
  }
  // An inspection's mileage claim at `home`, or (another owner's) at a property of theirs.
  void visit(const std::string& date, int cents, const std::string& who = "") {
    // With no `who` the visit is booked at the shared `home`; naming an owner adds a new property
    // for them on each call.
    const std::string by = who.empty() ? owner : who;
    const std::string at = who.empty() ? home : property(who, "9 Their Rd");
    t->WithOwner(by, [&](store::Querier& q) {
      moneyseed::expense(q, by, at, date, cents, "vehicle_mileage", "Inspection visit",
                         "mileage:insp:" + runtime::New());
    });
  }
  // Midnight plus an hour on a New Zealand calendar day (NZDT/NZST as the date has it).
  void nzDay(int y, unsigned m, unsigned d) {
    clock.Set(jurisdiction::GetByCode("NZ").Location().StartOf(std::chrono::year{y} / m / d) + std::chrono::hours{1});
  }
  std::string location(const http::Response& r) { return r.headers.Get("Location"); }
};

// Starts with no vehicle, saves one, sends a run of refused values and then books visits, so the
// figures at the end also show that the refusals left the saved vehicle alone.
TEST_F(Mileage, TheYearsClaimAndTheRateOfTheVehicle) {
  std::string body = page(owner);
  EXPECT_THAT(body, HasSubstr("$0.86 per km"));
  EXPECT_THAT(body, HasSubstr("No vehicle type set yet"));
  EXPECT_THAT(body, Not(HasSubstr(" selected>")));

  EXPECT_EQ(location(call(UIMileageVehicleTypeSave, owner, {{"vehicle_type", " diesel "}})),
            "/app/mileage?flash=flash.mileage_vehicle_saved");
  EXPECT_EQ(location(call(UIMileageVehicleTypeSave, owner, {{"vehicle_type", "Diesel"}})),
            "/app/mileage?flash=ERR%3Aflash.mileage_vehicle_invalid");
  // Unreadable, over-long and unknown choices are refused with the page's one message; nothing changes.
  for (const std::string& bad :
       {std::string("Bad\xFF\xFE"), std::string(100'000, 'x'), std::string("castle"), std::string()}) {
    EXPECT_EQ(location(call(UIMileageVehicleTypeSave, owner, {{"vehicle_type", bad}})),
              "/app/mileage?flash=ERR%3Aflash.mileage_vehicle_invalid")
        << bad.substr(0, 10);
    // An empty distance is a valid post that clears the value, so the empty case is swapped for
    // "10000", which is one digit too long.
    EXPECT_EQ(location(call(UIMileagePropertyKmSave, owner, {{"km", bad.empty() ? "10000" : bad}}, home)),
              "/app/mileage?flash=ERR%3Aflash.mileage_km_invalid");
  }
  // The diesel saved at the start is still stored after the refused choices, and the distance was
  // never written.
  EXPECT_EQ(count("SELECT COUNT(*) FROM owners WHERE id = $1 AND vehicle_type = 'diesel'", {owner}), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM properties WHERE id = $1 AND km_from_base IS NULL", {home}), 1);

  // Two visits lie inside the year from 1 April 2025, one on the day before it and one on the
  // first day after it. Only the two inside count: 5796 + 5796 = 11592 cents, shown as $115.92 for
  // 2 trips.
  visit("2025-05-14", 5796);
  visit("2026-02-01", 5796);
  visit("2025-03-31", 9999);  // the year before
  visit("2026-04-01", 9999);  // the year after
  visit("2025-06-01", 7777, other);
  body = page(owner);
  EXPECT_THAT(body, HasSubstr("$1.26 per km"));
  EXPECT_THAT(body, Not(HasSubstr("No vehicle type set yet")));
  EXPECT_THAT(body, HasSubstr("<option value=\"diesel\" selected>"));
  EXPECT_THAT(body, HasSubstr("data-testid=\"mileage-claim\">$115.92<"));
  EXPECT_THAT(body, HasSubstr("data-testid=\"mileage-trips\">2<"));
  EXPECT_THAT(body, HasSubstr("tax year from 1 Apr 2025"));
}

// The clock stands at one in the morning in New Zealand, when the UTC date is still the day
// before: 1 April 2026 there is 31 March 12:00 UTC. A year chosen by the UTC date would fail the
// second check.
TEST_F(Mileage, TheTaxYearOfTheOwnersJurisdiction) {
  nzDay(2026, 3, 31);
  EXPECT_THAT(page(owner), HasSubstr("tax year from 1 Apr 2025"));
  nzDay(2026, 4, 1);
  EXPECT_THAT(page(owner), HasSubstr("tax year from 1 Apr 2026"));
  // With the jurisdiction changed to Victoria the year starts on 1 July, so the same March day
  // falls in the year from 1 July 2025.
  t->ExecNoRLS("UPDATE owners SET jurisdiction = 'VIC' WHERE id = $1", {owner});
  nzDay(2026, 3, 31);
  EXPECT_THAT(page(owner), HasSubstr("tax year from 1 Jul 2025"));
}

TEST_F(Mileage, DistancesAreWholeKilometresOfTheOwnersProperties) {
  const std::string saved = "/app/mileage?flash=flash.mileage_km_saved";
  const std::string invalid = "/app/mileage?flash=ERR%3Aflash.mileage_km_invalid";
  // Reads the column as text outside the owner's scope, with 'null' for an unset distance, so that
  // a cleared value can be told from 0, which the page would show alike.
  auto km = [&] {
    std::string v;
    t->QueryRowNoRLS("SELECT COALESCE(CAST(km_from_base AS TEXT), 'null') FROM properties WHERE id = $1", {home})
        .Scan(v);
    return v;
  };
  EXPECT_EQ(location(call(UIMileagePropertyKmSave, owner, {{"km", " 42 "}}, home)), saved);
  EXPECT_EQ(km(), "42");
  // After each refusal the stored 42 is read again, so a value that was both refused and written
  // would be caught.
  for (const char* bad : {"10000", "-5", "abc", "12.7", "1e3"}) {
    EXPECT_EQ(location(call(UIMileagePropertyKmSave, owner, {{"km", bad}}, home)), invalid) << bad;
    EXPECT_EQ(km(), "42") << bad;
  }
  EXPECT_THAT(page(owner), HasSubstr("value=\"42\""));
  EXPECT_EQ(location(call(UIMileagePropertyKmSave, owner, {{"km", "9999"}}, home)), saved);
  EXPECT_EQ(km(), "9999");
  EXPECT_EQ(location(call(UIMileagePropertyKmSave, owner, {{"km", ""}}, home)), saved);
  EXPECT_EQ(km(), "null");

  // Another owner's property, an id that doesn't exist and a malformed id all answer 404. The
  // distance was cleared just before, so a 5 written by any of them would show in the last check.
  EXPECT_EQ(call(UIMileagePropertyKmSave, other, {{"km", "5"}}, home).status, 404);
  EXPECT_EQ(call(UIMileagePropertyKmSave, owner, {{"km", "5"}}, runtime::New()).status, 404);
  EXPECT_EQ(call(UIMileagePropertyKmSave, owner, {{"km", "5"}}, "nope").status, 404);
  EXPECT_EQ(km(), "null");

  // Archived properties are left out; one without a city is "Property".
  property(owner, "No City Rd");
  t->ExecNoRLS("UPDATE properties SET city = '' WHERE address_line1 = 'No City Rd'", {});
  const std::string gone = property(owner, "Gone St");
  t->ExecNoRLS("UPDATE properties SET archived_at = '2026-01-01 00:00:00' WHERE id = $1", {gone});
  std::string body = page(owner);
  // The label of the property whose city was emptied; the street alone isn't shown.
  EXPECT_THAT(body, HasSubstr(">Property</label>"));
  EXPECT_THAT(body, Not(HasSubstr("Gone St")));
  EXPECT_THAT(page(other), HasSubstr("You have no properties yet."));
}

TEST_F(Mileage, PagesOfPropertiesWithTheYearsClaimOverEveryTrip) {
  // The shared case does the seeding and checking; the two functions below give it this fixture's
  // way to load a page and to post a distance.
  moneytest::MileagePagesCoverEveryTrip(
      owner, other, moneytest::ExecIn(t.db()), moneytest::ScopeIn(t.db()), moneytest::NumberIn(t.db()),
      [&](const std::string& who, const std::string& target) {
        // The target is passed whole, since the case asks for "?page=2" as well as the first page.
        http::Request r = tenancytest::request(who, "GET", target);
        http::Response res;
        UIMileagePage(h, r, res);
        EXPECT_EQ(res.status, 200) << target;
        return res.body;
      },
      [&](const std::string& who, const std::string& id, const std::string& body) {
        // The case supplies an already encoded form such as "km=42&page=2", so it is set as the
        // body instead of going through the field list.
        http::Request r = tenancytest::request(who, "POST", "/app/mileage/property/" + id, {}, {{"id", id}});
        r.body = body;
        http::Response res;
        UIMileagePropertyKmSave(h, r, res);
        return res.headers.Get("Location");
      });
}

}  // namespace
