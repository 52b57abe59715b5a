// The passes over what a write changed, on SQLite.
#include "matching/narrow_pass_cases.h"
#include "store/testing/testdb.h"

TEST(NarrowPass, RentChangesMatchAsTheWholePass) {
  storetest::TestDB t;
  const std::string a = t.AddOwner("a@example.com"), b = t.AddOwner("b@example.com");
  matchingtest::RunRentChangesMatchAsTheWholePass(t.db(), a, b);
}

TEST(NarrowPass, NewLinesMatchAsTheWholePass) {
  storetest::TestDB t;
  const std::string a = t.AddOwner("a@example.com"), b = t.AddOwner("b@example.com");
  matchingtest::RunNewLinesMatchAsTheWholePass(t.db(), a, b);
}

TEST(NarrowPass, LetsMatchAsTheWholePass) {
  storetest::TestDB t;
  const std::string a = t.AddOwner("a@example.com"), b = t.AddOwner("b@example.com");
  matchingtest::RunLetsMatchAsTheWholePass(t.db(), a, b);
}
