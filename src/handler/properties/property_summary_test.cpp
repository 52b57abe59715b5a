// The property summary on a migrated SQLite database: the figures (vacancy, yields, rent position,
// cohort percentiles, schools), the page built from an owner's rows, id checks and owner isolation.
#include "handler/properties/property_summary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "handler/properties/rent_cohort_cases.h"
#include "handler/properties/summary_seed_testing.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"
#include "templates/properties/property_summary.h"

namespace handler {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
namespace propertySummarySeed = summaryseed;

// 2025-01-01 09:00 in New Zealand.
const runtime::TimePoint kPropertySummaryNow =
    std::chrono::sys_days{std::chrono::year{2024} / 12 / 31} + std::chrono::hours{20};

// A rent less than 2% above the median reads as at market: 50990 against 50000 is +1.98%, while
// 51000 is exactly +2% and gets a figure. 48750 is -2.5% and shows as -3%, so a half rounds away
// from zero. A median of 0 gives a dash, not a division by zero.
TEST(SummaryFigures, RentDeltaLabel) {
  struct Case {
    std::int64_t rent, median;
    std::string want;
  } cases[] = {{55000, 50000, "+10%"}, {50990, 50000, "at market"}, {51000, 50000, "+2%"},
               {48750, 50000, "-3%"},  {44000, 50000, "-12%"},      {50000, 0, "-"}};
  for (const auto& c : cases) EXPECT_EQ(rentDeltaLabel(c.rent, c.median), c.want) << c.rent << "/" << c.median;
}

// The period runs from the earliest start to today, and the end date itself is not a let day: 1
// January to 30 June is 181 days and 1 August to 1 January 153, which leaves 32 of 366 empty. The
// newest let comes first here, so the earliest start cannot be read from the front.
TEST(SummaryFigures, VacancyCountsCalendarDaysToTheLocalToday) {
  // 366 days since 1 Jan 2024, 334 of them let.
  EXPECT_EQ(vacancyRatePct({{"2024-08-01", ""}, {"2024-01-01", "2024-06-30"}}, "2025-01-01"), "8.7%");
  // Without a tenancy there is no start to count from, so the result is a dash and not 0% or 100%.
  EXPECT_EQ(vacancyRatePct({}, "2025-01-01"), "-");
  // The period is zero days long, yet the property is let, so this must be 0.0% and not a dash.
  EXPECT_EQ(vacancyRatePct({{"2025-01-01", ""}}, "2025-01-01"), "0.0%");                                // started today
  // The second let lies inside the first. Adding its 184 days to the 366 would give more let days
  // than the period has, and a negative rate.
  EXPECT_EQ(vacancyRatePct({{"2024-01-01", ""}, {"2024-03-01", "2024-09-01"}}, "2025-01-01"), "0.0%");  // overlap
  // Counted to its real end this let would be 731 days in a period of 366.
  EXPECT_EQ(vacancyRatePct({{"2024-01-01", "2026-01-01"}}, "2025-01-01"), "0.0%");  // a future end counts as today
  // Across New Zealand's daylight-saving change (29 Sep 2024) every day is still a whole day.
  EXPECT_EQ(vacancyRatePct({{"2024-09-01", "2024-09-16"}}, "2024-10-01"), "50.0%");
  // A start that does not parse gives the same dash as no history, and nothing is thrown.
  EXPECT_EQ(vacancyRatePct({{"bad", ""}}, "2025-01-01"), "-");
}

TEST(SummaryFigures, YieldsPercentilesLabels) {
  // The rent is weekly and a year counts 52 weeks: 60000 x 52 = 3120000, over 66000000 is 4.73%.
  EXPECT_EQ(grossYieldPct(60000, 66000000), "4.7%");
  // A zero on either side means the figure is unknown, so neither case may print 0.0% or divide by
  // zero.
  EXPECT_EQ(grossYieldPct(0, 66000000), "-");
  EXPECT_EQ(grossYieldPct(60000, 0), "-");
  std::vector<std::int64_t> rents = {40000, 45000, 50000, 52000, 60000};
  // With five values in ascending order the position is p x 4, so 0.25, 0.5 and 0.75 fall exactly
  // on indexes 1, 2 and 3. The two-value cases below fall halfway and have to interpolate.
  EXPECT_EQ(percentileCont(rents, 0.25), 45000);
  EXPECT_EQ(percentileCont(rents, 0.5), 50000);
  EXPECT_EQ(percentileCont(rents, 0.75), 52000);
  EXPECT_EQ(percentileCont({1, 2}, 0.5), 2);  // 1.5 rounds to the even neighbour
  EXPECT_EQ(percentileCont({3, 4}, 0.5), 4);  // 3.5 as well
  EXPECT_EQ(percentileCont({5, 6}, 0.5), 6);
  // An empty list gives 0, which rentDeltaLabel in turn shows as a dash.
  EXPECT_EQ(percentileCont({}, 0.5), 0);
  EXPECT_EQ(rentCohortLabel(3, "house", "Hamilton"), "3-bed house in Hamilton");
  // Zero bedrooms is a real count with its own cohort. Only a missing count gives the "all" label
  // below.
  EXPECT_EQ(rentCohortLabel(0, "unit", "Hamilton"), "0-bed unit in Hamilton");
  EXPECT_EQ(rentCohortLabel(std::nullopt, "house", "Hamilton"), "all house in Hamilton");

  html::PropertySummaryData d;
  EXPECT_EQ(d.tenancySinceLabel(), "Total tenancies recorded on this property");
  d.TenancyHistory = {{"B", "2022-05-01"}, {"A", "2019-04-01"}};
  // The label takes the earliest start, which is the last entry of this newest-first list.
  EXPECT_EQ(d.tenancySinceLabel(), "Total tenancies since 01/04/2019");
  d.AnnualRentCents = 2600000, d.AnnualExpensesCents = 350000, d.AnnualRatesCents = 250000,
  d.PropertyValueCents = 65000000;
  // 2600000 - 350000 - 250000 leaves 2000000, and over 65000000 that is 3.08%.
  EXPECT_EQ(html::calcNetYield(d), "3.1%");
  d.AnnualRentCents = 1560000, d.AnnualExpensesCents = 900000, d.AnnualRatesCents = 760000,
  d.PropertyValueCents = 52000000;
  // Costs exceed the rent by 100000, so the yield is -0.19%: a loss keeps its sign and is not cut
  // to zero.
  EXPECT_EQ(html::calcNetYield(d), "-0.2%");
  // The pairs sit on both sides of each limit (440/441, 480/481, 520/521), so a comparison that is
  // off by one fails here. Zero has a grey of its own, apart from the green of the low figures.
  for (auto [eqi, band] : {std::pair{0, "gray-100"},
                           {440, "green"},
                           {441, "blue"},
                           {480, "blue"},
                           {481, "gray-200"},
                           {520, "gray-200"},
                           {521, "amber"}})
    EXPECT_THAT(html::eqiColor(eqi), HasSubstr(band)) << eqi;
}

// The clock must stay declared before the database, whose options take its address. The handler
// holds plain pointers to the database, config and clock of this same object, so a copied fixture
// would still point into the one it was copied from.
struct PropertySummaryFixture {
  // This moment is 20:00 UTC on 31 December 2024, so a figure worked out on the UTC date instead
  // of the local one would be a day short.
  runtime::FakeClock clock{kPropertySummaryNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  Handler h;
  std::string a, b;

  PropertySummaryFixture() {
    a = t.AddOwner("a@example.com");
    b = t.AddOwner("b@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Calls the page handler directly. No router runs in between, so the id goes into the target
  // and, by hand, into the route parameters. Each call builds a new request, so a test can change
  // rows or config and simply ask again.
  http::Response summary(const std::string& owner, const std::string& id) {
    http::Request r;
    http::SetTarget(r, "/app/properties/" + id + "/summary");
    r.method = "GET";
    // An empty owner leaves the request signed out.
    if (!owner.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    r.ctx.locale = "en";
    r.params.push_back({"id", id});
    http::Response res;
    UIPropertySummary(h, r, res);
    return res;
  }
};

TEST(PropertySummary, LetPropertyFiguresAndSections) {
  PropertySummaryFixture f;
  auto& db = f.t.db();
  std::string p = propertySummarySeed::property(db, f.a, {.capitalValue = 66000000});
  std::string t1 = propertySummarySeed::tenancy(db, f.a, p, propertySummarySeed::tenant(db, f.a, "Ann Old"),
                                                "2024-01-01", "2024-06-30");
  std::string jo = propertySummarySeed::tenant(db, f.a, "Jo Current");
  std::string t2 = propertySummarySeed::tenancy(db, f.a, p, jo, "2024-08-01", "", "fixed");
  // "Al Second" sorts before "Jo Current", so the order expected further down cannot come from
  // sorting by name.
  propertySummarySeed::coTenant(db, f.a, t2, propertySummarySeed::tenant(db, f.a, "Al Second"));
  propertySummarySeed::rent(db, f.a, p, "2024-08-01", 60000);
  // If this rent were picked up, the yield would be 7.8% and the weekly rent $990.
  propertySummarySeed::rent(db, f.a, p, "2025-06-01", 99000);  // not yet in force
  // The total spans the ended and the current tenancy: 120000 + 60000 + 60000 = 240000 cents.
  // Netting off the refund would show $2,350 instead.
  propertySummarySeed::matchedCredit(db, f.a, t1, 120000, "2024-02-01");
  propertySummarySeed::matchedCredit(db, f.a, t2, 60000, "2024-08-08");
  propertySummarySeed::matchedCredit(db, f.a, t2, 60000, "2024-08-15");
  propertySummarySeed::matchedCredit(db, f.a, t2, -5000, "2024-08-20");  // a refund is not rent received
  propertySummarySeed::maintenance(db, f.a, p, "reported");
  propertySummarySeed::maintenance(db, f.a, p, "reported");
  propertySummarySeed::maintenance(db, f.a, p, "on_hold");

  auto res = f.summary(f.a, p);
  ASSERT_EQ(res.status, 200) << res.body;
  const auto& b = res.body;
  EXPECT_THAT(b, HasSubstr("1 Main St, Wellington"));
  EXPECT_THAT(b, HasSubstr(">8.7%<"));
  EXPECT_THAT(b, HasSubstr(">4.7%<"));
  EXPECT_THAT(b, HasSubstr(">$2,400<"));  // total received
  EXPECT_THAT(b, HasSubstr("Total tenancies since 01/01/2024"));
  EXPECT_THAT(b, HasSubstr("Jo Current, Al Second"));  // the tenant of record first
  EXPECT_THAT(b, HasSubstr("Fixed term"));
  EXPECT_THAT(b, HasSubstr("$600/wk"));
  EXPECT_THAT(b, HasSubstr("01/08/2024 - present"));
  EXPECT_THAT(b, HasSubstr("01/01/2024 - 30/06/2024"));
  EXPECT_THAT(b, HasSubstr("2 active"));  // open maintenance; the unknown status is not counted
  EXPECT_THAT(b, HasSubstr("Cannot delete - this property has an active tenancy."));
  EXPECT_THAT(b, Not(HasSubstr("id=\"rent-index\"")));  // a cohort of one
  // The calculator needs a value and a rent: the capital value serves.
  EXPECT_THAT(b, HasSubstr("data-property-value=\"66000000\""));
  // This is 60000 x 52 with nothing taken off, as no expense is seeded for this property.
  EXPECT_THAT(b, HasSubstr("data-net-income=\"3120000\""));
}

TEST(PropertySummary, CalculatorAndMarketHint) {
  PropertySummaryFixture f;
  auto& db = f.t.db();
  std::string p = propertySummarySeed::property(
      db, f.a,
      {.suburb = "Hillcrest", .city = "Hamilton", .bedrooms = 3, .estimatedValue = 65000000, .annualRates = 250000});
  propertySummarySeed::tenancy(db, f.a, p, propertySummarySeed::tenant(db, f.a, "Jo"), "2024-06-01");
  propertySummarySeed::rent(db, f.a, p, "2024-06-01", 50000);
  propertySummarySeed::expense(db, f.a, p, 200000, "2024-03-01");
  // Dated on the local today, so this checks that the last day of the window is included.
  propertySummarySeed::expense(db, f.a, p, 150000, "2025-01-01");
  propertySummarySeed::expense(db, f.a, p, 999999, "2023-12-31");  // older than twelve months
  // Auckland's row is newer and spells the suburb exactly as the property does, so a lookup by
  // suburb alone would be drawn to it. Hamilton's row is found only if the suburb is compared
  // without regard to case.
  f.t->ExecNoRLS(
      "INSERT INTO market_rent_data (id, suburb, city, bedrooms, median_rent_cents, sample_count, period_start, "
      "period_end) VALUES ('m1', 'hillcrest', 'Hamilton', 3, 57000, 40, '2024-01-01', '2024-06-30'), "
      "('m2', 'Hillcrest', 'Auckland', 3, 90000, 40, '2024-07-01', '2024-12-31')");
  auto res = f.summary(f.a, p);
  ASSERT_EQ(res.status, 200);
  const auto& b = res.body;
  // 50000 x 52 = 2600000, less the two expenses inside the window (350000) and the rates (250000).
  EXPECT_THAT(b, HasSubstr("data-net-income=\"2000000\""));
  EXPECT_THAT(b, HasSubstr("data-property-value=\"65000000\""));
  EXPECT_THAT(b, HasSubstr(">3.1%<"));
  EXPECT_THAT(b, HasSubstr("text-green-700 font-semibold\">$20,000<"));
  EXPECT_THAT(b, HasSubstr("Based on 40 active bonds in Hillcrest."));  // Hamilton's row, not Auckland's
  // 50000 against 57000 is -12.3%, shown without its sign because the sentence says "below".
  EXPECT_THAT(b, HasSubstr("Your rent ($500/wk) is 12% below the median for 3-bed in Hillcrest ($570/wk)."));
  EXPECT_THAT(b, HasSubstr("s.24 Residential Tenancies Act"));

  // The notice hint is New Zealand law: an Australian property gets no hint.
  f.t->ExecNoRLS("UPDATE properties SET country = 'AU', state = 'QLD' WHERE id = $1", {p});
  EXPECT_THAT(f.summary(f.a, p).body, Not(HasSubstr("Rent review opportunity")));
}

TEST(PropertySummary, EmptyPropertyShowsEmptyStates) {
  PropertySummaryFixture f;
  std::string p = propertySummarySeed::property(f.t.db(), f.a, {});
  auto res = f.summary(f.a, p);
  ASSERT_EQ(res.status, 200);
  EXPECT_THAT(res.body, HasSubstr("No tenancy history for this property."));
  EXPECT_THAT(res.body, HasSubstr("No active tenancy."));
  EXPECT_THAT(res.body, HasSubstr("No maintenance requests for this property."));
  EXPECT_THAT(res.body, HasSubstr("Total tenancies recorded on this property"));
  // The calculator needs both a value and a rent, and this property has neither.
  EXPECT_THAT(res.body, Not(HasSubstr("invest-calc")));
  EXPECT_THAT(res.body, Not(HasSubstr("nearby-schools")));
  // With no active tenancy the delete action is offered, where the let property above shows the
  // refusal text.
  EXPECT_THAT(res.body, HasSubstr("/delete\""));
}

TEST(PropertySummary, IdsAreCheckedAndOwnersIsolated) {
  PropertySummaryFixture f;
  std::string p = propertySummarySeed::property(f.t.db(), f.a, {});
  std::string upper = p;
  // The cast matters because std::toupper is undefined for a negative char.
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(f.summary(f.a, upper).status, 200);
  std::string misplaced = p;
  // Index 8 is the first hyphen of the id. Swapping it with the next digit keeps the length and
  // the characters and breaks only the layout, which a check of those two alone would let through.
  std::swap(misplaced[8], misplaced[9]);
  // In turn: one character short, one too many, a letter that is not hexadecimal at the right
  // length, and the misplaced hyphen.
  for (const std::string& bad : {p.substr(1), p + "a", "g" + p.substr(1), misplaced}) {
    auto res = f.summary(f.a, bad);
    EXPECT_EQ(res.status, 404) << bad;
    EXPECT_EQ(res.body.substr(0, 18), "404 page not found");
  }
  // The status is the same as for a malformed id, so the answer does not reveal that the property
  // exists.
  EXPECT_EQ(f.summary(f.b, p).status, 404);  // another owner's property
}

// The seed gives nine counted lets for the houses and seven for the apartments: a property let
// twice counts twice, one without a rent not at all.
TEST(PropertySummary, CohortFiguresAsTheWholeCohort) {
  PropertySummaryFixture f;
  rentcohortcases::sameFiguresAsTheWholeCohort(f.h, f.a, f.b);
}

// The cap is on properties, not lets. With four of the five apartments sampled, the figures rest
// on five or six lets while the count stays at seven.
TEST(PropertySummary, CohortCountBeyondTheSample) {
  PropertySummaryFixture f;
  rentcohortcases::countIsTheWholeCohortsBeyondTheSample(f.h, f.a, f.b);
}

// Each step is checked on four days from mid-2024 to March 2026. A first rent from 2025-06-01, for
// instance, must move the count on the last two days and leave the first two alone.
TEST(PropertySummary, CohortCountKeptAfterEveryWrite) {
  PropertySummaryFixture f;
  rentcohortcases::keptCountFollowsEveryWrite(f.h, f.a, f.b);
}

// The cohort is shared by both accounts: a owns three members and b two. Were only the viewer's
// own properties read, three would be too few and the comparison would vanish.
TEST(PropertySummary, CohortAcrossAccounts) {
  PropertySummaryFixture f;
  auto& db = f.t.db();
  std::vector<std::string> cohort;
  long long rents[] = {50000, 40000, 45000, 52000, 60000};
  for (int i = 0; i < 5; ++i) {
    const std::string& owner = i % 2 ? f.b : f.a;
    std::string p =
        propertySummarySeed::property(db, owner,
                                      {.address = std::to_string(i) + " Grey St", .city = "Hamilton", .bedrooms = 3});
    propertySummarySeed::tenancy(db, owner, p, propertySummarySeed::tenant(db, owner, "T"), "2024-01-01");
    propertySummarySeed::rent(db, owner, p, "2024-01-01", rents[i]);
    cohort.push_back(p);
  }
  const std::string& subject = cohort[0];
  // Not in the cohort: another city's case, a let property without rent, an ended tenancy.
  std::string other = propertySummarySeed::property(db, f.a, {.city = "hamilton", .bedrooms = 3});
  // Current and with a rent in force, so only the spelling of the city keeps this one out. Its
  // 10000 would pull the lower quartile down.
  propertySummarySeed::tenancy(db, f.a, other, propertySummarySeed::tenant(db, f.a, "T"), "2024-01-01");
  propertySummarySeed::rent(db, f.a, other, "2024-01-01", 10000);
  std::string norent = propertySummarySeed::property(db, f.b, {.city = "Hamilton", .bedrooms = 3});
  propertySummarySeed::tenancy(db, f.b, norent, propertySummarySeed::tenant(db, f.b, "T"), "2024-01-01");
  std::string ended = propertySummarySeed::property(db, f.b, {.city = "Hamilton", .bedrooms = 3});
  // Ended the day before the local today, the closest an ended tenancy can come to still counting.
  propertySummarySeed::tenancy(db, f.b, ended, propertySummarySeed::tenant(db, f.b, "T"), "2023-01-01", "2024-12-31");
  propertySummarySeed::rent(db, f.b, ended, "2023-01-01", 99000);

  auto b = f.summary(f.a, subject).body;
  EXPECT_THAT(b, HasSubstr("Comparing against: 3-bed house in Hamilton (5 active tenancies)"));
  EXPECT_THAT(b, HasSubstr(">$500/wk<"));
  // Sorted, the rents are 40000, 45000, 50000, 52000 and 60000, so the quartiles are the second
  // and fourth. The subject's own 50000 is the median, hence "at market" below.
  EXPECT_THAT(b, HasSubstr(">$450-$520<"));
  EXPECT_THAT(b, HasSubstr(">at market<"));
  // A vacant property of the cohort with a rent in force is placed in it too (no member: no let).
  std::string vacant =
      propertySummarySeed::property(db, f.a, {.address = "9 Grey St", .city = "Hamilton", .bedrooms = 3});
  propertySummarySeed::rent(db, f.a, vacant, "2024-01-01", 70000);
  b = f.summary(f.a, vacant).body;
  EXPECT_THAT(b, HasSubstr("Comparing against: 3-bed house in Hamilton (5 active tenancies)"));
  EXPECT_THAT(b, HasSubstr(">$700/wk<"));
  // 70000 against the median of 50000. Had the vacant property joined the cohort, the median would
  // have moved to 51000 and the count to six.
  EXPECT_THAT(b, HasSubstr(">+40%<"));

  // Four members are not enough.
  f.t->ExecNoRLS("UPDATE tenancies SET end_date = '2024-06-30' WHERE property_id = $1", {cohort[1]});
  // The tenancy just ended belongs to the other account, yet it removes the comparison from this
  // owner's page.
  EXPECT_THAT(f.summary(f.a, subject).body, Not(HasSubstr("id=\"rent-index\"")));
}

TEST(NearbySchools, NearestPerLevelWithinFiveKilometres) {
  PropertySummaryFixture f;
  auto& db = f.t.db();
  const double lat = -37.78, lng = 175.28;
  // Degrees of latitude in one kilometre on a sphere of radius 6371 km. Moving a school only north
  // or south by a multiple of this gives its distance exactly, which the tight tolerance below
  // relies on.
  const double degPerKm = 180 / (6371 * 3.14159265358979323846);
  propertySummarySeed::school(db, 1, "Far Primary", "Full Primary", lat + 1.2 * degPerKm, lng, 400);
  propertySummarySeed::school(db, 2, "Near Primary", "Contributing", lat - 0.8 * degPerKm, lng, 450);
  // Just inside the limit, while the next school is just outside it at 5.01 km.
  propertySummarySeed::school(db, 3, "Edge College", "Secondary (Year 9-15)", lat + 4.99999 * degPerKm, lng);
  propertySummarySeed::school(db, 4, "Beyond Intermediate", "Intermediate", lat - 5.01 * degPerKm, lng);
  // This school and the next are only metres away, so their absence from the result shows that
  // their types are left out, not that they are too far.
  propertySummarySeed::school(db, 5, "Special", "Specialist School", lat, lng + 0.0001);
  propertySummarySeed::school(db, 6, "Kura", "Kura Kaupapa", lat, lng + 0.0002);
  auto got = nearbySchools(f.h, lat, lng);
  // One school per level: the nearer of the two primaries and the college. The only intermediate
  // is out of range, so that level is absent.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].Name, "Near Primary");
  EXPECT_NEAR(got[0].DistanceKm, 0.8, 1e-6);
  EXPECT_EQ(got[1].Name, "Edge College");
  EXPECT_TRUE(nearbySchools(f.h, 0, lng).empty());

  // At 41 degrees south the box reaches 5 km east and west as well.
  const double south = -41.0;
  // A degree of longitude shrinks with the cosine of the latitude, so 4.5 km east is about 0.054
  // degrees here. A box with the same 0.045 degrees on all sides would miss this school.
  double eastDeg = 4.5 * degPerKm / std::cos(41.0 * 3.14159265358979323846 / 180);
  propertySummarySeed::school(db, 7, "East School", "Composite", south, 174.0 + eastDeg);
  auto east = nearbySchools(f.h, south, 174.0);
  ASSERT_EQ(east.size(), 1u);
  // The tolerance is wider than above because the offset was measured along the parallel, not
  // along the shortest path.
  EXPECT_NEAR(east[0].DistanceKm, 4.5, 0.01);

  // On the page, from the property's national address.
  propertySummarySeed::address(db, 99, lat, lng);
  std::string p = propertySummarySeed::property(db, f.a, {.linzAddressID = 99});
  auto b = f.summary(f.a, p).body;
  EXPECT_THAT(b, HasSubstr("Nearby Schools (2)"));
  EXPECT_THAT(b, HasSubstr("0.8 km"));
  EXPECT_THAT(b, HasSubstr(">Primary<"));
  // No tile key configured: the map's place says what is missing.
  EXPECT_THAT(b, Not(HasSubstr("id=\"tb-map\"")));
  EXPECT_THAT(b, HasSubstr("it needs a LINZ Basemaps key (LINZ_BASEMAPS_API_KEY)"));
  // The handler holds a pointer to this config, so the next request already sees the key.
  f.cfg.LinzBasemapsAPIKey = "k";
  b = f.summary(f.a, p).body;
  EXPECT_THAT(b, HasSubstr("id=\"tb-map\""));
  EXPECT_THAT(
      b, HasSubstr(
             "data-tile-url=\"https://basemaps.linz.govt.nz/v1/tiles/aerial/WebMercatorQuad/{z}/{x}/{y}.webp?api=k\""));
  EXPECT_THAT(b, Not(HasSubstr("tb-map-not-configured")));
  // The amenities around the address are pinned on the map, with their category in the legend.
  db.ExecNoRLS(
      "INSERT INTO amenities (id, category, name, lat, lng) VALUES ('00000000-0000-4000-8000-0000000000aa', "
      "'pharmacy', 'Corner Chemist', $1, $2)",
      {lat + 0.001, lng});
  // The amenity lies about 110 metres north of the address.
  b = f.summary(f.a, p).body;
  EXPECT_THAT(b, HasSubstr("Corner Chemist"));
  EXPECT_THAT(b, HasSubstr(">Pharmacies<"));
}

}  // namespace
}  // namespace handler
