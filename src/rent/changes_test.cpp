// The rent service's writes on SQLite.
#include "rent/changes_cases.h"

#include "store/testing/testdb.h"

namespace {

// Members are initialised in the order declared, and a and b call t.AddOwner, so t has to stay
// first. Each test builds its own Two.
struct Two {
  storetest::TestDB t;
  std::string a = t.AddOwner("a@example.com"), b = t.AddOwner("b@example.com");
};

}  // namespace

TEST(RentChanges, ChecksTheAccountAndCorrectsOrRefusesASameDate) {
  Two s;
  rentchangestest::ChecksTheAccountAndCorrectsOrRefusesASameDate(s.t.db(), s.a, s.b);
}

TEST(RentChanges, AChangeDatedInThePastIsWrittenOnlyOnceConfirmed) {
  Two s;
  rentchangestest::AChangeDatedInThePastIsWrittenOnlyOnceConfirmed(s.t.db(), s.a, s.b);
}

TEST(RentChanges, HandsOverAndDeletesAPropertysRows) {
  Two s;
  rentchangestest::HandsOverAndDeletesAPropertysRows(s.t.db(), s.a, s.b);
}

TEST(RentChanges, AYearOfRentInForceIsTheRentFunctions) {
  Two s;
  rentchangestest::AYearOfRentInForceIsTheRentFunctions(s.t.db(), s.a, s.b);
}

// SQLite keeps a row's rowid through an ordinary update, so this stamp changes only when a row is
// deleted and inserted under another number; PostgreSQL's xmin also changes on an update.
TEST(RentChanges, RowsThatComeBackTheSameStay) {
  Two s;
  // The lets are kept WITHOUT ROWID on SQLite: nothing stamps their rows.
  rentchangestest::RowsThatComeBackTheSameStay(s.t.db(), s.a, s.b,
                                               {{"property_rent_in_force_changes", "CAST(rowid AS TEXT)"}});
}
