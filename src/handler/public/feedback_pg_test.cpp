// The feature-request board on PostgreSQL, as the application role.
#include <gtest/gtest.h>

#include "handler/public/feedback_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(FeedbackBoardPG, ModerationVotesDeleteAndOwnerIsolation) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = "aaaaaaaa-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002";
  auto db = pgtest::OpenWithTwoOwners("feedback_board", a, b, nullptr);
  handler::Handler h;
  h.DB = db.get();
  feedbacktest::Run(h, a, b);
  // The database's own policy: a statement that forgets the rule still shows B no hidden request,
  // and B cannot remove A's.
  auto hidden = [&](const std::string& owner) {
    long long n = -1;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM feature_requests WHERE NOT visible").Scan(n);
    });
    return n;
  };
  EXPECT_EQ(hidden(a), 1);
  EXPECT_EQ(hidden(b), 0);
  std::int64_t removed = -1;
  db->WithOwner(b, [&](store::Querier& q) {
    removed = q.Exec("DELETE FROM feature_requests WHERE owner_id <> $1::uuid", {q.OwnerID()});
  });
  EXPECT_EQ(removed, 0);
}
