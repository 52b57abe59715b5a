// The batched blog_reads writer, told once and run on SQLite and on PostgreSQL: rows arrive in
// batches with their hash and time; a full queue drops rows instead of queuing them.
#pragma once
#include <gtest/gtest.h>

#include "blog/reads.h"
#include "store/store.h"

namespace blog {
namespace readscases {

inline std::int64_t count(store::Store& db, const std::string& where = "1 = 1") {
  std::int64_t n = 0;
  auto rows = db.QueryNoRLS("SELECT COUNT(*) FROM blog_reads WHERE " + where);
  if (rows.Next()) rows.Scan(n);
  return n;
}

inline void writesInBatches(store::Store& db) {
  const auto at = runtime::TimePoint(std::chrono::sys_days(std::chrono::year(2026) / 5 / 23)) + std::chrono::hours(13);
  {
    BlogReadsWriter w(db);
    for (int i = 0; i < 450; ++i)
      ASSERT_TRUE(
          w.Enqueue({"tenant-rights-nz", 1 + i % 5, BlogReadHash("203.0.113.7", NZDay(at), "tenant-rights-nz"), at}));
    w.Flush();
    EXPECT_EQ(count(db), 450);
    EXPECT_EQ(count(db, "milestone = 5 AND ip_hash = 'f92a61f5ad519e0c'"), 90);
  }  // the destructor writes what is left
  std::string created;
  auto rows = db.QueryNoRLS("SELECT MIN(created_at), MAX(created_at) FROM blog_reads WHERE created_at < $1",
                            {at + std::chrono::seconds(1)});
  ASSERT_TRUE(rows.Next());
  runtime::TimePoint lo, hi;
  rows.Scan(lo, hi);
  EXPECT_EQ(lo, at);
  EXPECT_EQ(hi, at);
}

inline void fullQueueDrops(store::Store& db) {
  BlogReadsWriter w(db, 3);
  int accepted = 0;
  for (int i = 0; i < 50; ++i) accepted += w.Enqueue({"x", 1, "0000000000000000", runtime::SystemClock().Now()});
  w.Flush();
  EXPECT_GE(accepted, 3);
  EXPECT_EQ(w.Dropped(), static_cast<std::uint64_t>(50 - accepted));
  EXPECT_EQ(count(db, "slug = 'x'"), accepted);
}

}  // namespace readscases
}  // namespace blog
