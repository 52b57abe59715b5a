// An applicant's bank connection for income on PostgreSQL, as the application role (the scenarios
// are told in applicant_income_cases.h).
#include "handler/applicant_income/applicant_income_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace applicantincometest {
namespace {

struct PGEnv {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> pg =
      pgtest::OpenWithTwoOwners("applicant_income", "aaaaaaaa-0000-4000-8000-000000000001",
                                "bbbbbbbb-0000-4000-8000-000000000002", &clock);
  store::Store* db() { return pg.get(); }
};

TEST(ApplicantIncomePG, ConnectRefreshDisconnect) { connectRefreshDisconnect<PGEnv>(); }
TEST(ApplicantIncomePG, ExpiredState) { expiredState<PGEnv>(); }

}  // namespace
}  // namespace applicantincometest
