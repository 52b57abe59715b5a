// An applicant's bank connection for income on SQLite (the scenarios are told in
// applicant_income_cases.h), and the categorising rule.
#include "handler/applicant_income/applicant_income_cases.h"
#include "store/testing/testdb.h"

namespace applicantincometest {
namespace {

struct SQLiteEnv {
  runtime::FakeClock clock{kNow};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  store::Store* db() { return &test.db(); }
};

TEST(ApplicantIncome, ConnectRefreshDisconnect) { connectRefreshDisconnect<SQLiteEnv>(); }
TEST(ApplicantIncome, ExpiredState) { expiredState<SQLiteEnv>(); }

TEST(ApplicantIncome, CategorizeIncome) {
  const std::pair<const char*, const char*> cases[] = {
      {"ACME PAYROLL WAGES", "salary"},
      {"Monthly Salary", "salary"},
      {"MSD BENEFIT", "benefit"},
      {"WINZ payment", "benefit"},
      {"INVOICE 7 SALARY TOP-UP", "salary"},  // the first rule wins
      {"Invoice 7 paid", "freelance"},
      {"freelancer.com payout", "freelance"},
      {"TRANSFER FROM J SMITH", "other"},
      {"", "other"},
  };
  for (const auto& [description, category] : cases)
    EXPECT_EQ(handler::categorizeIncome(description), category) << description;
}

}  // namespace
}  // namespace applicantincometest
