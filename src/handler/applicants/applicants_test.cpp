// The landlord's applicant pipeline on SQLite (the cases are told in applicants_cases.h).
#include "handler/applicants/applicants_cases.h"
#include "handler/applicants/references_cases.h"

#include <set>

#include "store/testing/testdb.h"

namespace handler {
namespace {

// Runs the same case templates as the PostgreSQL tests, here with a SQLite test database as the
// environment. The clock is declared first because the database options take its address, and the
// owners come last because adding them needs the open database. Reordering these members would use
// one before it is constructed.
struct SQLiteEnv {
  // 15 June 2025, noon in New Zealand.
  runtime::FakeClock clock{applicantcases::at("2025-06-15 00:00:00")};
  // The lambda is called on the spot: the options need a statement to set their clock, which a
  // member initialiser can't hold by itself. Capturing this is fine at that point because only the
  // already built clock is touched.
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  // AddOwner returns the new owner's id, kept for the cases to act as either landlord.
  std::string ownerA = test.AddOwner("a@example.nz"), ownerB = test.AddOwner("b@example.nz");
  store::Store* db() { return &test.db(); }
};

TEST(Applicants, ListAndBadge) { applicantcases::listAndBadge<SQLiteEnv>(); }
TEST(Applicants, BadgeCapAndPaging) { applicantcases::badgeCapAndPaging<SQLiteEnv>(); }
TEST(Applicants, ReadinessChips) { applicantcases::readinessChips<SQLiteEnv>(); }
TEST(Applicants, BankIncomeOnTheApplicantsDate) { applicantcases::bankIncomeOnTheApplicantsDate<SQLiteEnv>(); }
TEST(Applicants, AddressHistoryMonths) { applicantcases::addressHistoryMonths<SQLiteEnv>(); }
TEST(Applicants, CompletenessOnListAndDetail) { applicantcases::completenessOnListAndDetail<SQLiteEnv>(); }
TEST(Applicants, DetailAndDocuments) { applicantcases::detailAndDocuments<SQLiteEnv>(); }
TEST(Applicants, DecisionsAndNotes) { applicantcases::decisionsAndNotes<SQLiteEnv>(); }
TEST(Applicants, AcceptIntoDraft) { applicantcases::acceptIntoDraft<SQLiteEnv>(); }
TEST(Applicants, AgreementSentOnDetail) { applicantcases::agreementSentOnDetail<SQLiteEnv>(); }
TEST(Applicants, AcceptWithoutAPropertyOfItsOwn) { applicantcases::acceptWithoutAPropertyOfItsOwn<SQLiteEnv>(); }
TEST(Applicants, AcceptAmongManyProperties) { applicantcases::acceptAmongManyProperties<SQLiteEnv>(); }
TEST(Applicants, AcceptOnThePropertysToday) { applicantcases::acceptOnThePropertysToday<SQLiteEnv>(); }
TEST(Applicants, ApplicationsWithoutAShare) { applicantcases::applicationsWithoutAShare<SQLiteEnv>(); }
TEST(Applicants, Invitations) { applicantcases::invitations<SQLiteEnv>(); }
TEST(Applicants, ApplicantCheck) { applicantcases::applicantCheck<SQLiteEnv>(); }
TEST(Applicants, ReferenceCards) { applicantcases::referenceCards<SQLiteEnv>(); }
TEST(Applicants, RefereeQuestionnaire) { applicantcases::refereeQuestionnaire<SQLiteEnv>(); }
TEST(Applicants, ReferenceCardsOnDetail) { applicantcases::referenceCardsOnDetail<SQLiteEnv>(); }
// This case takes no environment type, so it is not tied to a backend and is registered just here.
TEST(Applicants, OwnerOnlyPaths) { applicantcases::ownerOnlyPaths(); }

}  // namespace
}  // namespace handler
