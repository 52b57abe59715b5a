// Import of a migration document on SQLite (the cases in importer_cases.h), and the readers of
// dates and timestamps.
#include "migration/importer_cases.h"
#include "store/testing/testdb.h"

namespace migration {
namespace {

TEST(MigrationImport, RowsArriveUnderTheOwnerOnceAndOnlyTheirs) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("kiri@example.nz");
  const std::string other = t.AddOwner("other@example.nz");
  // The ts argument cuts the stored text to its first 19 characters, the length of "2026-01-02
  // 03:04:05", so a fraction or zone after the seconds doesn't matter to the comparison, while a T
  // in place of the space would fail it.
  cases::rowsArriveUnderTheOwnerOnceAndOnlyTheirs(t.db(), owner, other,
                                                  [](std::string c) { return "substr(" + c + ", 1, 19)"; });
}

TEST(MigrationImport, OfficeArrivesLinkedAndExportsAgain) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("pm@example.nz");
  const std::string other = t.AddOwner("other@example.nz");
  cases::officeArrivesLinkedAndExportsAgain(t.db(), owner, other);
}

TEST(MigrationImport, KeptFiguresFollowTheImport) {
  storetest::TestDB t;
  const std::string owner = t.AddOwner("kiri@example.nz");
  const std::string other = t.AddOwner("other@example.nz");
  cases::keptFiguresFollowTheImport(t.db(), owner, other);
}

TEST(MigrationImport, TimestampsAndDates) {
  using namespace std::chrono;
  // 03:04:05 UTC; a text without a zone is read as UTC too.
  const auto base = sys_days{year{2026} / 1 / 2} + hours(3) + minutes(4) + seconds(5);
  EXPECT_EQ(parseTimestamp("2026-01-02T03:04:05Z"), base);
  EXPECT_EQ(parseTimestamp("2026-01-02 03:04:05"), base);
  EXPECT_EQ(parseTimestamp("2026-01-02 03:04:05.25"), base + milliseconds(250));
  // An offset is taken away to reach UTC: 16:04:05 less 13 hours, and below 05:34:05 less 2 hours
  // 30, both give 03:04:05.
  EXPECT_EQ(parseTimestamp("2026-01-02 16:04:05+13"), base);
  EXPECT_EQ(parseTimestamp("2026-01-02T05:34:05+02:30"), base);
  EXPECT_EQ(parseTimestamp("2026-01-02"), sys_days{year{2026} / 1 / 2});
  // In turn: a month past 12, text left over after a whole date, another order of parts, an hour
  // of one digit, and nothing at all.
  for (auto bad : {"2026-13-02", "2026-01-02x", "02/01/2026", "2026-01-02T3:04:05Z", ""})
    EXPECT_FALSE(parseTimestamp(bad).has_value()) << bad;
  EXPECT_EQ(normaliseDate("2026-02-28T00:00:00Z"), "2026-02-28");
  // Well formed but not a day of the calendar: February 2026 ends on the 28th.
  EXPECT_FALSE(normaliseDate("2026-02-30").has_value());
}

}  // namespace
}  // namespace migration
