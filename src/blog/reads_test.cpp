// The beacon's checks and hash, and the batched writer on SQLite.
#include "blog/reads_cases.h"
#include "store/testing/testdb.h"

namespace blog {
namespace {

TEST(BlogReads, Milestones) {
  for (const char* ok : {"1", "5", "05", "01", "0003"}) EXPECT_NE(ParseBlogMilestone(ok), 0) << ok;
  EXPECT_EQ(ParseBlogMilestone("05"), 5);
  for (const char* bad : {"0", "6", "-1", "+1", "1.0", " 1", "1 ", "", "\xd9\xa1", "99999999999999999999999", "00"})
    EXPECT_EQ(ParseBlogMilestone(bad), 0) << bad;
}

TEST(BlogReads, AddressAndHash) {
  EXPECT_EQ(BlogReadAddress("203.0.113.7"), "203.0.113.7");
  EXPECT_EQ(BlogReadAddress("203.0.113.7:51234"), "203.0.113.7");
  EXPECT_EQ(BlogReadAddress("2001:db8::1"), "2001:db8::1");
  EXPECT_EQ(BlogReadAddress("[2001:db8::1]:443"), "2001:db8::1");
  EXPECT_EQ(BlogReadHash("203.0.113.7", "2026-05-24", "tenant-rights-nz"), "f92a61f5ad519e0c");
  // The New Zealand date: 12:30 UTC on 23 May is already 24 May in Auckland.
  const auto t =
      runtime::TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 5 / 23)) + std::chrono::minutes(750);
  EXPECT_EQ(NZDay(t), "2026-05-24");
}

TEST(BlogReads, WritesInBatches) {
  storetest::TestDB db;
  readscases::writesInBatches(db.db());
}

TEST(BlogReads, FullQueueDrops) {
  storetest::TestDB db;
  readscases::fullQueueDrops(db.db());
}

}  // namespace
}  // namespace blog
