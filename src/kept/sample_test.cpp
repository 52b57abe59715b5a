// The sample check of the kept figures on SQLite.
#include "kept/sample_cases.h"

#include "store/testing/testdb.h"

TEST(KeptSample, FindsLogsAndRepairsInTurn) {
  storetest::TestDB db;
  kepttest::RunSampleCheckFindsLogsAndRepairs(db.db(), {db.AddOwner("a@example.com"), db.AddOwner("b@example.com"),
                                                        db.AddOwner("c@example.com")});
}

TEST(KeptSample, LargeOwnerInSteps) {
  storetest::TestDB db;
  kepttest::RunLargeOwnerInSteps(db.db(), db.AddOwner("a@example.com"));
}

TEST(KeptSample, SlicesFindWhatTheWholeFinds) {
  storetest::TestDB db;
  kepttest::RunSlicesFindWhatTheWholeFinds(db.db(), db.AddOwner("a@example.com"));
}

// Slices cover every id once, in order: the first from the start, the last to the end, each beginning where the one
// before ends.
TEST(KeptSample, SlicesCoverEveryId) {
  const std::string a = "10000000-0000-4000-8000-000000000000", b = "b0000005-0000-4000-8000-000000001387";
  const std::pair<std::vector<std::string>, std::vector<std::pair<std::string, std::string>>> cases[] = {
      {{}, {{"", ""}}},
      {{a}, {{"", a}, {a, ""}}},
      {{a, b}, {{"", a}, {a, b}, {b, ""}}},
  };
  for (const auto& [bounds, want] : cases) {
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& s : kept::Slices(bounds)) got.emplace_back(s.from, s.to);
    EXPECT_EQ(got, want) << bounds.size();
  }
}

// What reaches the log of a difference: numbers, dates, times, ids and empty parts as they stand,
// any other text left out.
TEST(KeptSample, LoggedPartsLeaveOutText) {
  const std::string id = "0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b";
  const std::pair<std::string, std::string> cases[] = {
      {"66000|-120|1.5", "66000|-120|1.5"},
      {"2026-03|2026-03-02|2026-03-02 09:10:11.5+13:00|2026-03-02T09:10:11Z",
       "2026-03|2026-03-02|2026-03-02 09:10:11.5+13:00|2026-03-02T09:10:11Z"},
      {id + "||" + id, id + "||" + id},
      {"66000|Rent J Smith", "66000|[text]"},
      {"12-3456-7890123-00|1 Kent St|Napier", "[text]|[text]|[text]"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(kept::LoggedParts(in), out) << in;
}
