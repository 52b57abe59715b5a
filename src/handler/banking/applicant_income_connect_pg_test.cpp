// An applicant's bank connection for income on PostgreSQL, as the application role (the scenarios
// are told in applicant_income_connect_scenarios_test.h).
#include "handler/banking/applicant_income_connect_scenarios_test.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace applicantbanktest {
namespace {

struct PGEnv {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> pg =
      pgtest::OpenWithTwoOwners("applicant_bank", "aaaaaaaa-0000-4000-8000-000000000001",
                                "bbbbbbbb-0000-4000-8000-000000000002", &clock);
  store::Store* db() { return pg.get(); }
};

TEST(ApplicantBankPG, ConnectRefreshDisconnect) { connectRefreshDisconnect<PGEnv>(); }
TEST(ApplicantBankPG, ExpiredState) { expiredState<PGEnv>(); }

}  // namespace
}  // namespace applicantbanktest
