// The depreciation schedule and land tax on SQLite with two owners: the year's deductions on the
// Queensland tax year with whole days, the page and its three posts, the land-tax record and its
// estimate, and another owner's or a New Zealand property turned away.
#include "handler/money/depreciation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "http/url.h"
#include "jurisdiction/config.h"

using namespace handler;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using tenancytest::Fields;

// Builds an asset with just the fields the deduction is worked out from. Leaving out disposed
// keeps it empty, which stands for an asset still held.
html::DepreciationAsset asset(const char* method, std::int64_t cost, int life, const char* bought,
                              std::optional<std::string> disposed = std::nullopt) {
  html::DepreciationAsset a;
  a.Method = method;
  a.CostCents = cost;
  a.EffectiveLifeYrs = life;
  a.PurchaseDate = bought;
  a.DisposedDate = std::move(disposed);
  return a;
}

// Runs the calculation on a schedule holding this one asset and reads back the figure written onto
// it. The bounds and the zone both come from the Queensland rules, so the year starts and ends at
// that state's midnight and its days are counted there too.
std::int64_t deduction(html::DepreciationAsset a, int year) {
  const auto& qld = jurisdiction::GetByCode("QLD");
  html::DepreciationData d;
  d.Assets.push_back(std::move(a));
  computeDepreciation(d, qld.TaxYearBounds(year), qld.Location());
  return d.Assets[0].AnnualDeduction;
}

// The schedule has no assets here, so the Division 43 total is the deduction of this one entry.
std::int64_t capitalWorks(std::int64_t cost, double rate, const char* built, int year) {
  const auto& qld = jurisdiction::GetByCode("QLD");
  html::DepreciationData d;
  // The entry is optional, so it has to be created before the lines below can write through it.
  d.CapitalWorks = html::CapitalWorksEntry{};
  d.CapitalWorks->ConstructionCents = cost;
  d.CapitalWorks->DeductionRatePct = rate;
  d.CapitalWorks->ConstructionDate = built;
  computeDepreciation(d, qld.TaxYearBounds(year), qld.Location());
  return d.TotalDiv43Cents;
}

// Whole days on the Queensland year: a year held whole is 365/365, 15 September to 30 June 289 days.
TEST(ComputeDepreciation, WholeDaysOnTheQueenslandTaxYear) {
  // DV takes 200% over the life of what is left: 250000 over 10 years gives 20%, so 50000, then
  // 20% of 200000 is 40000, then 20% of 160000 is 32000. PC takes an even share of the cost:
  // 400000 / 10 = 40000, and 40000 * 289 / 365 = 31671 for the part year. The year ending June
  // 2024 has 366 days and still gives exactly 50000, so the day fraction stops at one. Disposal on
  // the year's first day still gives the full 40000.
  const struct {
    html::DepreciationAsset a;
    int year;
    std::int64_t want;
  } cases[] = {
      {asset("DV", 250000, 10, "2023-07-01"), 2024, 50000},
      {asset("DV", 250000, 10, "2023-07-01"), 2025, 40000},
      {asset("DV", 250000, 10, "2023-07-01"), 2026, 32000},
      {asset("PC", 400000, 10, "2024-09-15"), 2025, 31671},
      {asset("PC", 400000, 10, "2024-09-15"), 2026, 40000},
      {asset("DV", 100000, 1, "2024-07-01"), 2025, 100000},  // never more than is left
      {asset("DV", 100000, 1, "2024-07-01"), 2026, 0},
      {asset("PC", 400000, 10, "2026-09-15"), 2025, 0},                // bought after the year
      {asset("DV", 250000, 10, "2023-07-01", "2024-06-30"), 2025, 0},  // disposed before the year
      {asset("DV", 250000, 10, "2023-07-01", "2024-07-01"), 2025, 40000},
      {asset("DV", 250000, 10, "not a date"), 2025, 0},
  };
  // The date, method and year are printed on failure because several rows share the same cost and
  // life.
  for (const auto& c : cases)
    EXPECT_EQ(deduction(c.a, c.year), c.want) << c.a.PurchaseDate << " " << c.a.Method << " " << c.year;

  // A whole year at 2.5% of 35000000 cents is 875000, and at 4% it is 1400000. The last two lines
  // pin the construction cut-off to the day: work dated 14 September 1987 deducts nothing, and one
  // day later it does.
  EXPECT_EQ(capitalWorks(35000000, 2.5, "2015-03-01", 2025), 875000);
  EXPECT_EQ(capitalWorks(35000000, 4, "2015-03-01", 2025), 1400000);
  EXPECT_EQ(capitalWorks(35000000, 2.5, "1987-09-14", 2025), 0);
  EXPECT_GT(capitalWorks(35000000, 2.5, "1987-09-15", 2025), 0);
}

// A tax year is named by the calendar year it ends in, so 2025 is labelled 2024-25. Rates are
// shown with two decimals even when whole, which the page tests below rely on.
TEST(DepreciationLabels, YearAndRate) {
  EXPECT_EQ(html::taxYearLabel(2025), "2024-25");
  EXPECT_EQ(html::taxYearLabel(2050), "2049-50");
  EXPECT_EQ(html::fmtRatePct(2.5), "2.50%");
  EXPECT_EQ(html::fmtRatePct(3), "3.00%");
}

// The members are built in the order written, after the fixture base, so its database and first
// owner exist before the second owner and the two properties are added. The property created
// without a country serves as the New Zealand one.
struct Depreciation : tenancytest::Fixture, ::testing::Test {
  std::string other = t.AddOwner("other@example.com");
  std::string au = property(owner, "7 Wattle St", "AU", "QLD");
  std::string nz = property(owner, "1 Kauri Rd");

  // Calls the handler directly, with no routing, so the path values id and assetId are supplied
  // here and the path itself matters only for its query string.
  http::Response call(Fn fn, const std::string& who, const std::string& path, const std::string& id, Fields fields = {},
                      const std::string& assetID = "") {
    // The method follows from the function: the two pages are GET and everything else is a POST.
    // Another page handler tested through here has to be added to this condition.
    const bool post = fn != UIDepreciationPage && fn != UILandTaxPage;
    http::Request r =
        tenancytest::request(who, post ? "POST" : "GET", path, fields, {{"id", id}, {"assetId", assetID}});
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // The query is appended as given, so callers include the question mark.
  std::string page(const std::string& query = "") {
    auto res = call(UIDepreciationPage, owner, "/x" + query, au);
    EXPECT_EQ(res.status, 200) << res.body;
    return res.body;
  }
  // Accepted and refused posts both answer 303, so the status cannot tell them apart. Callers
  // compare the returned Location, which carries either a flash key or the error text.
  std::string addAsset(const std::string& name, const std::string& cost, const std::string& life,
                       const std::string& method, const std::string& date, const std::string& prop = "") {
    auto res =
        call(UIDepreciationAssetCreate, owner, "/x", prop.empty() ? au : prop,
             {{"name", name}, {"cost", cost}, {"effective_life", life}, {"method", method}, {"purchase_date", date}});
    EXPECT_EQ(res.status, 303) << res.body;
    return res.headers.Get("Location");
  }
  // The description is sent as blanks on purpose; the schedule test then expects the page to show
  // "Building construction" in its place.
  std::string saveWorks(const std::string& cost, const std::string& rate, const std::string& date = "2015-03-01") {
    auto res = call(
        UICapitalWorksUpdate, owner, "/x", au,
        {{"description", "  "}, {"construction_date", date}, {"construction_cost", cost}, {"deduction_rate", rate}});
    return res.headers.Get("Location");
  }
  // A tax paid or date left out is posted as an empty field, which is stored as NULL rather than
  // as zero.
  std::string landTax(const std::string& year, const std::string& value, const std::string& paid = "",
                      const std::string& date = "") {
    auto res =
        call(UILandTaxUpdate, owner, "/x", au,
             {{"assessment_year", year}, {"assessed_land_value", value}, {"tax_paid", paid}, {"payment_date", date}});
    return res.headers.Get("Location");
  }
  // Builds the address a refused post redirects to: the page named by tail, with the message
  // escaped into err exactly as the handler must escape it.
  std::string err(const std::string& tail, const std::string& msg) {
    return "/app/properties/" + au + tail + "?err=" + http::QueryEscape(msg);
  }
};

TEST_F(Depreciation, TheScheduleOfTheYearAsked) {
  const std::string ok = "/app/properties/" + au + "/depreciation?flash=flash.asset_added";
  EXPECT_EQ(addAsset("Carpet", "$2,500.00", "10", "DV", "2023-07-01"), ok);
  EXPECT_EQ(addAsset("Blinds", "4000", "10", "PC", "2024-09-15"), ok);
  EXPECT_EQ(saveWorks("350000", "2.50"), "/app/properties/" + au + "/depreciation?flash=flash.capital_works_saved");
  // The typed "$2,500.00" must be stored as 250000 cents, and the form sends no new-asset field,
  // so that flag is 0.
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_depreciation_assets WHERE cost_cents = 250000 AND method = 'DV' AND "
                  "is_new_asset = 0 AND owner_id = $1",
                  {owner}),
            1);

  // For 2025 the carpet is in its second year at $400 and the blinds have 289 days at $316.71,
  // together $716.71. Capital works add 2.5% of $350,000, which is $8,750, for a total of
  // $9,466.71.
  std::string body = page("?year=2025");
  for (const char* s : {"$400", "$316.71", "$716.71", "2.50% = $8,750", "$9,466.71", "Building construction",
                        "<option value=\"2025\" selected>2024-25</option>", "1 Jul 2024 - 30 Jun 2025"})
    EXPECT_THAT(body, HasSubstr(s));
  // A year later the carpet falls to $320 while the blinds reach their full $400. The angle
  // brackets make the figure match a whole cell and not the start of a longer amount.
  body = page("?year=2026");
  EXPECT_THAT(body, HasSubstr("$320"));
  EXPECT_THAT(body, HasSubstr(">$400<"));
  EXPECT_THAT(page("?year=2024"), HasSubstr("$500"));
  // Out of range: the current year (1 March 2026 ends tax year 2026).
  EXPECT_THAT(page("?year=2051"), HasSubstr("<option value=\"2026\" selected>"));
  // A year that is not a number falls back the same way as one out of range, with no error shown.
  EXPECT_THAT(page("?year=abc"), HasSubstr("<option value=\"2026\" selected>"));

  // The second save changes the rate of the existing entry: 4% of $350,000 is $14,000, and the
  // count below shows that the property still has one row.
  EXPECT_EQ(saveWorks("350000", "4.00"), "/app/properties/" + au + "/depreciation?flash=flash.capital_works_saved");
  EXPECT_THAT(page("?year=2025"), HasSubstr("4.00% = $14,000"));
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_capital_works WHERE property_id = $1", {au}), 1);
}

TEST_F(Depreciation, PostsRefuseWhatDoesNotRead) {
  // An amount that does not read and one that reads as zero get different messages, as "0.004" and
  // "0" show. The life must be plain digits, so a decimal, a sign or a leading space is refused,
  // and 30 February fails although it has the right shape.
  const struct {
    std::string cost, life, date, msg;
  } assets[] = {
      {"0.004", "10", "2024-01-01", "Cost: enter an amount such as 550 or $1,250.50."},
      {"0", "10", "2024-01-01", "Cost must be greater than zero"},
      {"2500", "10.5", "2024-01-01", "Effective life must be a positive number"},
      {"2500", "-3", "2024-01-01", "Effective life must be a positive number"},
      {"2500", " 10", "2024-01-01", "Effective life must be a positive number"},
      {"2500", "10", "2024-02-30", "Enter dates as YYYY-MM-DD."},
      {"2500", "10", "0001-01-01", "Purchase date: enter a date from the year 1678 to 2261."},
      {"", "10", "2024-01-01", "All fields are required"},
  };
  for (const auto& c : assets)
    EXPECT_EQ(addAsset("Oven", c.cost, c.life, "DV", c.date), err("/depreciation", c.msg)) << c.msg;
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_depreciation_assets"), 0);

  // The method is matched by case, so "pc" is not taken as PC and is stored as DV instead of being
  // refused.
  addAsset("Oven", "19.99", "99", "pc", "2024-01-01");
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_depreciation_assets WHERE method = 'DV' AND cost_cents = 1999"), 1);

  EXPECT_EQ(saveWorks("", "2.5"), err("/depreciation", "Construction date and cost are required"));
  EXPECT_EQ(saveWorks("abc", "2.5"),
            err("/depreciation", "Construction cost: enter an amount such as 550 or $1,250.50."));
  EXPECT_EQ(saveWorks("0", "2.5"), err("/depreciation", "Construction cost must be greater than zero"));
  EXPECT_EQ(saveWorks("1000", "2.5", "15/03/2015"), err("/depreciation", "Enter dates as YYYY-MM-DD."));
  EXPECT_EQ(saveWorks("1000", "2.5", "9999-01-01"),
            err("/depreciation", "Construction date: enter a date from the year 1678 to 2261."));
  // A rate that is unreadable, not above zero or over 4 is not refused: the entry is saved at 2.5.
  for (const char* rate : {"4.01", "0", "-1", "abc", ""}) {
    saveWorks("1000", rate);
    EXPECT_EQ(count("SELECT COUNT(*) FROM au_capital_works WHERE deduction_rate_pct = 2.5"), 1) << rate;
  }
  // Any rate within the range is kept as typed, not only the usual two, and then the 2.50 choice
  // must not be shown as selected.
  saveWorks("1000", "3");
  EXPECT_THAT(page(), HasSubstr("3.00% = "));
  EXPECT_THAT(page(), Not(HasSubstr("<option value=\"2.50\" selected>")));

  // The refused posts stored nothing, so the Oven is the only asset and the query needs no
  // condition.
  std::string id;
  t->QueryRowNoRLS("SELECT id FROM au_depreciation_assets", {}).Scan(id);
  auto del = call(UIDepreciationAssetDelete, owner, "/x", au, {}, id);
  EXPECT_EQ(del.headers.Get("Location"), "/app/properties/" + au + "/depreciation?flash=flash.asset_deleted");
  // Deleting the same asset again finds no row and answers 404 rather than repeating the success
  // message.
  EXPECT_EQ(call(UIDepreciationAssetDelete, owner, "/x", au, {}, id).status, 404);
}

TEST_F(Depreciation, OtherOwnersAndNewZealandPropertiesAreTurnedAway) {
  addAsset("Carpet", "2500", "10", "DV", "2023-07-01");
  std::string assetID;
  t->QueryRowNoRLS("SELECT id FROM au_depreciation_assets", {}).Scan(assetID);
  // All three forms would be accepted for an Australian property of the owner, so the answers
  // below can only come from the ownership and country checks.
  Fields assetForm = {{"name", "X"}, {"cost", "1"}, {"effective_life", "1"}, {"purchase_date", "2024-01-01"}};
  Fields worksForm = {{"construction_date", "2015-03-01"}, {"construction_cost", "1"}};
  Fields taxForm = {{"assessment_year", "2025"}, {"assessed_land_value", "1"}};
  for (Fn fn : {UIDepreciationPage, UILandTaxPage}) EXPECT_EQ(call(fn, other, "/x", au).status, 404);
  EXPECT_EQ(call(UIDepreciationAssetCreate, other, "/x", au, assetForm).status, 404);
  EXPECT_EQ(call(UICapitalWorksUpdate, other, "/x", au, worksForm).status, 404);
  EXPECT_EQ(call(UILandTaxUpdate, other, "/x", au, taxForm).status, 404);
  EXPECT_EQ(call(UIDepreciationAssetDelete, other, "/x", au, {}, assetID).status, 404);
  EXPECT_EQ(call(UIDepreciationPage, owner, "/x", "not-a-uuid").status, 404);

  // The New Zealand property does belong to this owner, so the answer is a redirect to its summary
  // and not a 404.
  const std::string summary = "/app/properties/" + nz + "/summary";
  EXPECT_EQ(call(UIDepreciationPage, owner, "/x", nz).headers.Get("Location"), summary);
  EXPECT_EQ(call(UILandTaxPage, owner, "/x", nz).headers.Get("Location"), summary);
  EXPECT_EQ(call(UIDepreciationAssetCreate, owner, "/x", nz, assetForm).headers.Get("Location"), summary);
  EXPECT_EQ(call(UICapitalWorksUpdate, owner, "/x", nz, worksForm).headers.Get("Location"), summary);
  EXPECT_EQ(call(UILandTaxUpdate, owner, "/x", nz, taxForm).headers.Get("Location"), summary);

  // The one asset left is the carpet added at the start, so neither the foreign delete nor any of
  // the turned-away posts changed a table.
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_depreciation_assets"), 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_capital_works"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_land_tax"), 0);
}

TEST_F(Depreciation, LandTaxKeepsOneRecordAYearAndEstimatesFromTheLatest) {
  const std::string saved = "/app/properties/" + au + "/land-tax?flash=flash.land_tax_saved";
  EXPECT_EQ(landTax("2025", "1500000"), saved);
  // The older year is saved last, so the page checks below tell the latest assessment year apart
  // from the latest save.
  EXPECT_EQ(landTax("2023", "$450,000.00", "1200", "2023-09-01"), saved);
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM au_land_tax WHERE assessed_land_value_cents = 45000000 AND tax_paid_cents = 120000 "
            "AND payment_date = '2023-09-01'"),
      1);
  auto res = call(UILandTaxPage, owner, "/x?state=NSW", au);
  ASSERT_EQ(res.status, 200);
  EXPECT_LT(res.body.find(">2025<"), res.body.find(">2023<"));
  EXPECT_THAT(res.body, HasSubstr("$6,800"));
  EXPECT_THAT(res.body, HasSubstr("Estimated annual land tax (NSW)"));
  EXPECT_THAT(res.body, HasSubstr("Not recorded"));

  // The state code is matched by case, so "nsw" gives no estimate, just like no state at all. A
  // land value of $100 in NSW gives no card either, instead of a card showing zero.
  const struct {
    const char* state;
    const char* value;
    const char* want;  // empty: no estimate card
  } estimates[] = {
      {"VIC", "700000", "$1,100"}, {"TAS", "100000", "$71.50"}, {"QLD", "4000000", "$49,500"},
      {"NT", "4000000", ""},       {"nsw", "4000000", ""},      {"", "4000000", ""},
      {"NSW", "100", ""},
  };
  // Each round saves 2025 again, and since that is the latest year on record, its new value is the
  // one estimated from.
  for (const auto& e : estimates) {
    landTax("2025", e.value);
    auto page = call(UILandTaxPage, owner, std::string("/x?state=") + e.state, au);
    if (*e.want)
      EXPECT_THAT(page.body, HasSubstr(std::string("data-testid=\"land-tax-estimate\">") + e.want)) << e.state;
    else EXPECT_THAT(page.body, Not(HasSubstr("land-tax-estimate"))) << e.state;
  }
  EXPECT_THAT(call(UILandTaxPage, owner, "/x?state=NT", au).body, HasSubstr("does not levy land tax"));

  // The whole text must be digits and the year within range: a sign, a decimal or a stray letter
  // is refused. 2100 is accepted further down, so 2101 is the first year too late.
  for (const char* year : {"2101", "1999", "20a5", "2025.0", "+2025"})
    EXPECT_EQ(landTax(year, "1"), err("/land-tax", "Invalid assessment year")) << year;
  EXPECT_EQ(landTax("", "1"), err("/land-tax", "Assessment year and land value are required"));
  EXPECT_EQ(landTax("2024", "-1"), err("/land-tax", "Land value must be zero or positive"));
  EXPECT_EQ(landTax("2024", "1", "", "2024-13-01"), err("/land-tax", "Enter dates as YYYY-MM-DD."));
  // A value or a tax paid that does not read, or is negative, is refused (never kept as $0.00).
  EXPECT_EQ(landTax("2100", "abc"), err("/land-tax", "Land value: enter an amount such as 550 or $1,250.50."));
  EXPECT_EQ(landTax("2100", "0.004"), err("/land-tax", "Land value: enter an amount such as 550 or $1,250.50."));
  EXPECT_EQ(landTax("2100", "1", "-5"), err("/land-tax", "Tax paid: enter an amount such as 550 or $1,250.50."));
  // Zero is a valid land value, unlike an asset's cost, which must be above zero.
  EXPECT_EQ(landTax("2100", "0", "1"), saved);
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_land_tax WHERE assessment_year = 2100 AND assessed_land_value_cents = 0 "
                  "AND tax_paid_cents = 100"),
            1);
  // Saving a year again replaces its value, tax paid and date.
  landTax("2023", "500000");
  EXPECT_EQ(
      count("SELECT COUNT(*) FROM au_land_tax WHERE assessment_year = 2023 AND assessed_land_value_cents = 50000000 "
            "AND tax_paid_cents IS NULL AND payment_date IS NULL"),
      1);
  // The three rows are 2023, 2025 and 2100. Both posts for 2024 were refused and left nothing
  // behind.
  EXPECT_EQ(count("SELECT COUNT(*) FROM au_land_tax"), 3);
}

}  // namespace
