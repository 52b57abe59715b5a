// The contractor address book on PostgreSQL with row-level security, as the application role.
#include <memory>

#include "handler/tradies/tradies_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace mainttest {
namespace {

TEST(ContractorsOnPostgres, AddressBook) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  Env e;
  auto pg = pgtest::OpenWithTwoOwners("contractors", kA, kB, &e.clock);
  e.start(pg.get());
  contractorCases(e);
}

TEST(ContractorsOnPostgres, PropertiesPastAListsWorthAreSearched) {
  Env e;
  auto pg = pgtest::OpenWithTwoOwners("contractorpick", kA, kB, &e.clock);
  e.start(pg.get());
  contractorPropertyPickerCases(e);
}

}  // namespace
}  // namespace mainttest
