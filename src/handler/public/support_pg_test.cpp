// Support from inside the application and the exit survey on PostgreSQL, cloud edition, as the application role.
#include <gtest/gtest.h>

#include "handler/public/exit_survey_cases.h"
#include "handler/public/support_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
// Runs the shared contact, bug-report and exit-survey cases on PostgreSQL, each test with a store
// opened under its own name, and stops at once when no cluster address is set. The handler holds
// plain pointers to the store and the Config, so both are declared before it and live to the end
// of the test.
const std::string kSupportPgA = "aaaaaaaa-0000-4000-8000-000000000001", kB = "bbbbbbbb-0000-4000-8000-000000000002";
}

TEST(SupportPG, ContactAndBugReport) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  auto db = pgtest::OpenWithTwoOwners("support", kSupportPgA, kB, nullptr);
  runtime::Config cfg;
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  // Both runs use the same owner; each counts only its own table, so the first does not disturb
  // the second.
  supporttest::RunContact(h, cfg, kSupportPgA);
  supporttest::RunBugReport(h, cfg, kSupportPgA);
}

TEST(ExitSurveyPG, LinkAnswersAndAddressHashAndAFailedInsert) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  auto db = pgtest::OpenWithTwoOwners("exit_survey", kSupportPgA, kB, nullptr);
  runtime::Config cfg;
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  exitsurveytest::Run(h, cfg);
  exitsurveytest::RunFailedInsert(h, cfg);
}
