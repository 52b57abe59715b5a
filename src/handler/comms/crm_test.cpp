// The communications log on SQLite.
#include <gtest/gtest.h>

#include "handler/comms/crm_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"

TEST(CRMAPI, RefusalsLifecycleTimesAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  crmtest::RunAPI(f.h, f.owner, b);
}

TEST(CRMPages, ListFiltersFormAndDelete) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  crmtest::RunPages(f.h, f.owner, b);
}

TEST(CRMPages, Search) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  crmtest::RunSearch(f.h, f.owner, b);
}

// On SQLite UICRMList can find a search of three or more characters through the text index; on
// PostgreSQL it walks the log.
TEST(CRMPages, SearchAnswersAsAPlainMatch) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  crmtest::RunSearchAsPlain(f.h, f.owner, b);
}

TEST(CRMPages, Subjects) {
  // Exactly 80 bytes stay whole, and dropping the later lines adds no dots; one byte more is cut
  // and marked.
  EXPECT_EQ(html::crmSubject(std::string(80, 'a') + "\nrest"), std::string(80, 'a'));
  EXPECT_EQ(html::crmSubject(std::string(81, 'a')), std::string(80, 'a') + "...");
  // "ā" is two bytes across byte 80: the cut comes before it.
  EXPECT_EQ(html::crmSubject(std::string(79, 'a') + "\xc4\x81" + "bc"), std::string(79, 'a') + "...");
  // An empty first line gives an empty subject, not the next line.
  EXPECT_EQ(html::crmSubject("\nbody"), "");
  // Empty dates are left out. Unescaped, the "&" would end q and the "#" would start a fragment.
  EXPECT_EQ(html::crmSearchParams("a&b #", "", "2025-03-05"), "?q=a%26b+%23&to=2025-03-05");
  EXPECT_EQ(html::crmSearchSuffix("", "2025-03-01", ""), "&from=2025-03-01");
}

TEST(CRMPages, AMonthAtATime) {
  tenancytest::Fixture f;
  // Without a from day UICRMList shows the clock's month: here 2026-03, between 2026-02 and
  // 2026-04.
  f.clock.Set(std::chrono::sys_days{std::chrono::year{2026} / 3 / 9} + std::chrono::hours{21});
  std::string b = f.t.AddOwner("b@example.com");
  crmtest::RunMonths(f.h, f.owner, b);
}
