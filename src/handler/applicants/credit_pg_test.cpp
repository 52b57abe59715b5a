// Landlord-ordered credit checks on PostgreSQL (the cases are told in credit_cases.h).
#include "handler/applicants/credit_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Members are built in declaration order, so the clock and both owner ids exist before pg is
// opened with them. They are destroyed in reverse, so pg goes while the clock it was given still
// lives.
struct CreditPgPGEnv {
  runtime::FakeClock clock{applicantcases::at("2025-06-15 00:00:00")};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("applicant_credit", ownerA, ownerB, &clock);
  // Lends a pointer that pg still owns, valid only while this environment lives.
  store::Store* db() { return pg.get(); }
};

TEST(ApplicantCreditPG, Ordering) { creditcases::ordering<CreditPgPGEnv>(); }
TEST(ApplicantCreditPG, Settlement) { creditcases::settlement<CreditPgPGEnv>(); }
TEST(ApplicantCreditPG, ReportShown) { creditcases::reportShown<CreditPgPGEnv>(); }
TEST(ApplicantCreditPG, Sweep) { creditcases::sweep<CreditPgPGEnv>(); }
TEST(ApplicantCreditPG, Consent) { creditcases::consent<CreditPgPGEnv>(); }

}  // namespace
}  // namespace handler
