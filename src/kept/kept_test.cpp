// The kept figures against their definitions on SQLite.
#include <set>
#include "kept/kept_cases_test.h"

#include "store/testing/testdb.h"

TEST(Kept, MovesKeepEveryFigure) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunMovesKeepEveryFigure(db.db(), a, b);
}

TEST(Kept, CheckReportsAndRebuildRepairs) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunCheckReportsAndRebuildRepairs(db.db(), a, b);
}

// Every kept figure is listed once; one with a definition names its keys and figures.
TEST(Kept, RegistryListsEachFigureOnce) {
  std::set<std::string> seen;
  for (const auto& f : kept::Registry()) {
    EXPECT_TRUE(seen.insert(f.table).second) << f.table;
    EXPECT_FALSE(f.feeds.empty()) << f.table;
    EXPECT_EQ(f.definition.empty(), f.mark) << f.table;
    if (!f.mark) {
      EXPECT_FALSE(f.figures.empty()) << f.table;
    }
  }
}

TEST(Kept, EachFigureCorruptedIsReportedAndRebuilt) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunEachFigureCorruptedIsReportedAndRebuilt(db.db(), a, b);
}
