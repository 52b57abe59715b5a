// The tenant portal on SQLite (the cases are told in tenant_portal_cases.h).
#include "handler/tenant_portal/maintenance.h"
#include "handler/tenant_portal/tenant_portal_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the shared tenant portal cases on SQLite through this environment type, then checks the
// portal's text and parsing functions directly, without a store. The clock is declared first
// because the database options take its address, and the owners come last because adding them
// needs the open database.
struct TenantPortalSQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  // The lambda runs during member initialisation, when the clock already exists; moving this
  // member above the clock would hand over the address of an object not yet built.
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.com");
  std::string ownerB = test.AddOwner("b@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(TenantPortal, RentStatusAndLink) { tenantcases::rentStatusAndLink<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, RecentPayments) { tenantcases::recentPayments<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, FutureTenancy) { tenantcases::futureTenancy<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, AustralianTenancy) { tenantcases::australianTenancy<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, Messages) { tenantcases::messages<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, Receipts) { tenantcases::receipts<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, Documents) { tenantcases::documents<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, Inspections) { tenantcases::inspections<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, Maintenance) { tenantcases::maintenance<TenantPortalSQLiteEnv>(); }
TEST(TenantPortal, Neighbourhood) { tenantcases::neighbourhood<TenantPortalSQLiteEnv>(); }

// The age texts of a maintenance row.
TEST(TenantPortal, HumanisedAge) {
  using namespace std::chrono;
  // A fixed instant, 01:00 UTC on 23 March 2025, keeps the expected calendar date independent of
  // the day the test runs.
  const auto now = sys_days{year{2025} / March / 23} + hours(1);
  // Pairs sit on both sides of each change of unit. Ages are cut, not rounded: 119 minutes is
  // still 1 hour. From exactly 14 days the text becomes a date, and a time 5 minutes ahead reads
  // as "just now".
  const std::pair<system_clock::duration, std::string> cases[] = {
      {seconds(59), "just now"},
      {seconds(60), "1 minute ago"},
      {minutes(59), "59 minutes ago"},
      {minutes(119), "1 hour ago"},
      {minutes(23 * 60 + 59), "23 hours ago"},
      {hours(24), "1 day ago"},
      {hours(13 * 24 + 23), "13 days ago"},
      {hours(14 * 24), "9 Mar 2025"},
      {-minutes(5), "just now"},
  };
  for (const auto& [ago, text] : cases) EXPECT_EQ(humanisedAge(now - ago, now), text) << text;
}

// The page functions of the cards.
TEST(TenantPortal, PageFunctions) {
  html::TenantRentStatus s;
  s.PropertyAddress = "12 Kauri Road, Auckland";
  EXPECT_EQ(html::tenancyNeighbourhoodURL(s), "/apply/neighbourhood?address=12+Kauri+Road%2C+Auckland");
  // With both coordinates set, the link gains them with six decimals; the first expectation shows
  // that it works from the address alone.
  s.PropertyLat = -36.8485;
  s.PropertyLng = 174.7633;
  EXPECT_EQ(html::tenancyNeighbourhoodURL(s),
            "/apply/neighbourhood?address=12+Kauri+Road%2C+Auckland&lat=-36.848500&lng=174.763300");
  EXPECT_EQ(html::tenantCentsToStr(125050), "$1,250.50");
  EXPECT_EQ(html::tenantCentsToStr(-150), "-$1.50");
  EXPECT_EQ(html::tenantCentsToStr(123456789), "$1,234,567.89");
  EXPECT_EQ(html::tenantMaintStatusBadgeClass("in_progress"), "bg-blue-100 text-blue-700");
  EXPECT_EQ(html::tenantMaintStatusBadgeClass("assigned"), "bg-amber-100 text-amber-700");
  // The expected 3 is a total over both entries. The first has one cent of arrears and a bond not
  // marked as lodged; the second has a lodged bond and two inspections that differ in their last
  // flag.
  std::vector<html::TenantRentStatus> all(2);
  all[0].ArrearsCents = 1;
  all[0].Bond.AmountCents = 1;
  all[1].Bond.AmountCents = 1;
  all[1].Bond.Lodged = true;
  all[1].Inspections = {{"i", "2025-03-01", "routine", "completed", true, false}, {"j", "", "", "", true, true}};
  EXPECT_EQ(html::needsAttentionCount(all), 3);
  // Ids: either case in, lower case out; nothing else.
  EXPECT_EQ(tenantPortalID("ABCDEF01-2345-4789-8abc-def012345678").value_or(""),
            "abcdef01-2345-4789-8abc-def012345678");
  // In order: far too short, one digit short in the last group, a digit where the first hyphen
  // belongs, and a brace in place of the first digit. The last two have the full 36 characters, so
  // a length check alone would let them through.
  for (std::string_view bad : {"1234", "abcdef01-2345-4789-8abc-def01234567", "abcdef0112345-4789-8abc-def012345678",
                               "{bcdef01-2345-4789-8abc-def012345678"})
    EXPECT_FALSE(tenantPortalID(bad)) << bad;
}

}  // namespace
}  // namespace handler

namespace handler {
namespace {

// A photo's stored name: the last element, cleaned, at most 100 bytes, "photo.jpg" when nothing is left.
TEST(TenantPortal, MaintenancePhotoName) {
  // Backslashes separate elements as slashes do, and control bytes are dropped. In the last case
  // the two-byte character would end at byte 101, so the name stops at 99 instead of keeping half
  // a character.
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\Users\\tia\\IMG 1.jpg", "IMG 1.jpg"},
      {"a/b/tap.png", "tap.png"},
      {"", "photo.jpg"},
      {"..", "photo.jpg"},
      {"x/.", "photo.jpg"},
      {"ta\r\np\x01.jpg", "tap.jpg"},
      {"\x7f", "photo.jpg"},
      {std::string(99, 'a') + "\xc4\x81" + ".jpg", std::string(99, 'a')},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(maintenancePhotoName(in), out) << in;
}

}  // namespace
}  // namespace handler

namespace handler {
namespace {

// Distances, walking times and sub-type keys as the explorer shows them.
TEST(TenantPortal, NeighbourhoodTexts) {
  http::RequestContext ctx;
  ctx.locale = "en";
  // Metres are cut, not rounded: 0.9999 km gives 999m, never 1000m, and kilometres start at
  // exactly 1.
  const std::pair<double, std::string> dist[] = {
      {0.35, "350m"}, {0.9999, "999m"}, {1, "1.0km"}, {2.01, "2.0km"}, {12.34, "12.3km"}};
  for (const auto& [km, text] : dist) EXPECT_EQ(html::fmtDist(ctx, km), text) << km;
  // The values fit 12 minutes a kilometre, cut to whole minutes: 0.35 km is 4.2, shown as 4. Zero
  // still shows one minute, and past 2 km there is no text.
  const std::pair<double, std::string> walk[] = {
      {0, "~1 min walk"}, {0.35, "~4 min walk"}, {1, "~12 min walk"}, {2, "~24 min walk"}, {2.01, ""}};
  for (const auto& [km, text] : walk) EXPECT_EQ(html::fmtWalkTime(ctx, km), text) << km;
  // A run of other characters becomes one underscore, so the two bytes of the accented letter
  // leave a single one, and a closing bracket leaves none at the end.
  EXPECT_EQ(html::subTypeKey("Te K\xc5\x8dhanga Reo"), "te_k_hanga_reo");
  EXPECT_EQ(html::subTypeKey("Secondary (Year 9-15)"), "secondary_year_9_15");
  EXPECT_EQ(html::neighbourhoodSubTypeLabel(ctx, "Secondary (Year 9-15)"), "Secondary");
  EXPECT_EQ(html::neighbourhoodSubTypeLabel(ctx, "Marae"), "Marae");
  EXPECT_EQ(html::neighbourhoodCatLabel(ctx, "library", "Libraries"), "Libraries");
  // Coordinates: plain decimals within range only.
  EXPECT_EQ(parseCoordinate("-36.8485", 90).value_or(0), -36.8485);
  // General number readers such as strtod take the first four spellings, so the parser has to
  // refuse them itself. "-91" is well formed but beyond the limit of 90.
  for (std::string_view bad : {"nan", "inf", "0x10", "1e2", "-91", "12abc", "", "."})
    EXPECT_FALSE(parseCoordinate(bad, 90)) << bad;
}

}  // namespace
}  // namespace handler
