// The rent service's writes on PostgreSQL, as the application role.
#include "rent/changes_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

// Takes any callable, so a shared case can be passed as it is, or wrapped in a lambda when it
// needs further arguments.
template <class Case>
void onPostgres(const char* prefix, Case run) {
  // A fatal assertion returns from this helper only, before a store is opened; the tests do
  // nothing after calling it, so they end as failed too.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners(prefix, a, b, nullptr);
  run(*db, a, b);
}

}  // namespace

TEST(RentChangesPG, ChecksTheAccountAndCorrectsOrRefusesASameDate) {
  onPostgres("rent_changes_account", rentchangestest::ChecksTheAccountAndCorrectsOrRefusesASameDate);
}

TEST(RentChangesPG, AChangeDatedInThePastIsWrittenOnlyOnceConfirmed) {
  onPostgres("rent_changes_past", rentchangestest::AChangeDatedInThePastIsWrittenOnlyOnceConfirmed);
}

TEST(RentChangesPG, HandsOverAndDeletesAPropertysRows) {
  onPostgres("rent_changes_handover", rentchangestest::HandsOverAndDeletesAPropertysRows);
}

TEST(RentChangesPG, AYearOfRentInForceIsTheRentFunctions) {
  onPostgres("rent_changes_annual", rentchangestest::AYearOfRentInForceIsTheRentFunctions);
}

TEST(RentChangesPG, RowsThatComeBackTheSameStay) {
  onPostgres("rent_changes_same", [](store::Store& db, const std::string& a, const std::string& b) {
    // xmin is the transaction that wrote the row version. PostgreSQL writes a new version on every
    // update, so a row rewritten with equal values still shows another xmin.
    rentchangestest::RowsThatComeBackTheSameStay(db, a, b,
                                                 {{"rent_cohort_lets", "xmin::text"},
                                                  {"property_rent_in_force_changes", "xmin::text"}});
  });
}
