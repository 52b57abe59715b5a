// The landlord's applicant pipeline on PostgreSQL (the cases are told in applicants_cases.h).
#include <set>

#include "handler/applicants/applicants_cases.h"
#include "handler/applicants/references_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Runs the shared applicant and reference cases against a PostgreSQL store. Each TEST passes this
// environment type to a case template, so what is checked lives in the case headers and the
// backend is chosen here. Members initialise in declaration order: the clock and both owner ids
// must stand above pg, whose opening call takes all three. Destruction runs the other way, so the
// store is gone before the clock whose address it was given.
struct PGEnv {
  runtime::FakeClock clock{applicantcases::at("2025-06-15 00:00:00")};
  // The ids are fixed here and handed to the opening call, whereas the SQLite environment gets its
  // ids back from AddOwner.
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("applicants", ownerA, ownerB, &clock);
  // Lends a plain pointer; pg keeps ownership, so the result must not outlive this environment.
  store::Store* db() { return pg.get(); }
};

TEST(ApplicantsPG, ListAndBadge) { applicantcases::listAndBadge<PGEnv>(); }
TEST(ApplicantsPG, BadgeCapAndPaging) { applicantcases::badgeCapAndPaging<PGEnv>(); }
TEST(ApplicantsPG, ReadinessChips) { applicantcases::readinessChips<PGEnv>(); }
TEST(ApplicantsPG, BankIncomeOnTheApplicantsDate) { applicantcases::bankIncomeOnTheApplicantsDate<PGEnv>(); }
TEST(ApplicantsPG, AddressHistoryMonths) { applicantcases::addressHistoryMonths<PGEnv>(); }
TEST(ApplicantsPG, CompletenessOnListAndDetail) { applicantcases::completenessOnListAndDetail<PGEnv>(); }
TEST(ApplicantsPG, DetailAndDocuments) { applicantcases::detailAndDocuments<PGEnv>(); }
TEST(ApplicantsPG, DecisionsAndNotes) { applicantcases::decisionsAndNotes<PGEnv>(); }
TEST(ApplicantsPG, AcceptIntoDraft) { applicantcases::acceptIntoDraft<PGEnv>(); }
TEST(ApplicantsPG, AgreementSentOnDetail) { applicantcases::agreementSentOnDetail<PGEnv>(); }
TEST(ApplicantsPG, AcceptWithoutAPropertyOfItsOwn) { applicantcases::acceptWithoutAPropertyOfItsOwn<PGEnv>(); }
TEST(ApplicantsPG, AcceptAmongManyProperties) { applicantcases::acceptAmongManyProperties<PGEnv>(); }
TEST(ApplicantsPG, AcceptOnThePropertysToday) { applicantcases::acceptOnThePropertysToday<PGEnv>(); }
TEST(ApplicantsPG, ApplicationsWithoutAShare) { applicantcases::applicationsWithoutAShare<PGEnv>(); }
TEST(ApplicantsPG, Invitations) { applicantcases::invitations<PGEnv>(); }
TEST(ApplicantsPG, ApplicantCheck) { applicantcases::applicantCheck<PGEnv>(); }
TEST(ApplicantsPG, ReferenceCards) { applicantcases::referenceCards<PGEnv>(); }
TEST(ApplicantsPG, RefereeQuestionnaire) { applicantcases::refereeQuestionnaire<PGEnv>(); }
TEST(ApplicantsPG, ReferenceCardsOnDetail) { applicantcases::referenceCardsOnDetail<PGEnv>(); }

}  // namespace
}  // namespace handler
