// The batched blog_reads writer on PostgreSQL (the cases are told in reads_cases.h).
#include "blog/reads_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace blog {
namespace {

std::unique_ptr<store::PostgresStore> open() {
  return pgtest::OpenWithTwoOwners("blogreads", "aaaaaaaa-0000-4000-8000-000000000001",
                                   "bbbbbbbb-0000-4000-8000-000000000002", nullptr);
}

TEST(BlogReadsPG, WritesInBatches) { readscases::writesInBatches(*open()); }
TEST(BlogReadsPG, FullQueueDrops) { readscases::fullQueueDrops(*open()); }

}  // namespace
}  // namespace blog
