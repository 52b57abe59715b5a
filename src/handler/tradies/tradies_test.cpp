// The contractor address book on SQLite.
#include "handler/tradies/tradies_cases.h"

#include "store/testing/testdb.h"

namespace mainttest {
namespace {

// Each test gives its Env a separate SQLite database that runs on the Env's clock, then hands over
// to one shared group of cases.
TEST(Contractors, AddressBook) {
  Env e;
  storetest::TestDB t{store::SQLiteOptions{&e.clock}};
  e.start(&t.db());
  // Both owners must exist before the cases run, since the properties and contacts made there
  // belong to them.
  t->ExecNoRLS(
      "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
      {kA, kB});
  contractorCases(e);
}

TEST(Contractors, PropertiesPastAListsWorthAreSearched) {
  Env e;
  storetest::TestDB t{store::SQLiteOptions{&e.clock}};
  e.start(&t.db());
  t->ExecNoRLS(
      "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
      {kA, kB});
  contractorPropertyPickerCases(e);
}

}  // namespace
}  // namespace mainttest
