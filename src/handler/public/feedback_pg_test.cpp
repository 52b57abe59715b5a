// The feature-request board on PostgreSQL, as the application role.
#include <gtest/gtest.h>

#include "handler/public/feedback_cases_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

TEST(FeedbackBoardPG, ModerationVotesDeleteAndOwnerIsolation) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = "aaaaaaaa-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002";
  auto db = pgtest::OpenWithTwoOwners("feedback_board", a, b, nullptr);
  handler::Handler h;
  h.DB = db.get();
  feedbacktest::Run(h, a, b);
}
