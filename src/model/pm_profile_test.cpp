// The areas served read back as stored, in either database's form, and the round trip through the
// embedded database.
#include "model/pm_profile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "store/testing/testdb.h"

namespace model {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The expected lists pin the edge cases: a comma inside quotes does not split an element, a bare
// NULL is dropped while a quoted one stays, and JSON elements that are not strings are skipped.
TEST(PMProfile, SuburbsInEitherStoredForm) {
  struct Case {
    std::string text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"", {}},
      {"[]", {}},
      {R"(["Karori","Aro Valley","Te Aro \"CBD\""])", {"Karori", "Aro Valley", "Te Aro \"CBD\""}},
      {"{}", {}},
      {"{Karori,Kelburn}", {"Karori", "Kelburn"}},
      {R"({Karori,"Aro Valley","a,b","q\"x",NULL,"NULL"})", {"Karori", "Aro Valley", "a,b", "q\"x", "NULL"}},
      {"{Ōtāhuhu}", {"Ōtāhuhu"}},
      {"not a list", {}},
      {R"(["a", 1, null])", {"a"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parsePMSuburbs(c.text), c.want) << c.text;
}

TEST(PMProfile, SuburbsRoundTripAndEmptyIsNull) {
  storetest::TestDB t;
  // Neither insert sets hidden or opted_out_at, so the reads below find their rows only if the
  // column defaults count as visible.
  t->ExecNoRLS("INSERT INTO public_pm_profiles (id, name, slug, suburbs) VALUES ($1, 'A', 'a', $2::text[])",
               {"0b6e8a5c-1111-4222-8333-444455556666", pmSuburbsArg({"Karori", "Aro \"Valley\"", "a,b"})});
  t->ExecNoRLS("INSERT INTO public_pm_profiles (id, name, slug, suburbs) VALUES ($1, 'B', 'b', $2::text[])",
               {"0b6e8a5c-1111-4222-8333-444455556667", pmSuburbsArg({})});
  PMSuburbs a, b;
  // This read uses the visibility rule without an alias; the next one uses it with "p".
  t->QueryRowNoRLS("SELECT suburbs FROM public_pm_profiles WHERE slug = 'a' AND " + pmProfileVisible(), {}).Scan(a);
  EXPECT_THAT(a.items, ElementsAre("Karori", "Aro \"Valley\"", "a,b"));
  // Starts with a value, so an empty optional afterwards proves that the scan cleared it.
  std::optional<std::string> raw = "x";
  t->QueryRowNoRLS("SELECT suburbs FROM public_pm_profiles p WHERE slug = 'b' AND " + pmProfileVisible("p"), {})
      .Scan(raw);
  // Reading into PMSuburbs could not tell NULL from a stored empty list, hence the check on the
  // raw column.
  EXPECT_FALSE(raw.has_value());
  t->QueryRowNoRLS("SELECT suburbs FROM public_pm_profiles WHERE slug = 'b'", {}).Scan(b);
  EXPECT_THAT(b.items, IsEmpty());
}

}  // namespace
}  // namespace model
