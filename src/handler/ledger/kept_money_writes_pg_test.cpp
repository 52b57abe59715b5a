// Random sequences of every money write keep every kept figure equal to its definition, on
// PostgreSQL with row-level security, as the application role.
#include "handler/ledger/kept_money_writes_cases.h"
#include "runtime/config.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

// Both tests drive the shared keptwrites cases through a Handler wired by hand to a PostgreSQL
// store holding two owners. The first interleaves seeded writes for both owners, and the second
// checks figures inside a transaction that is still writing. Without a cluster address, each stops
// before opening a store.
TEST(KeptMoneyWritesPG, EveryFigureEqualsItsDefinitionAfterEveryWrite) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  runtime::FakeClock clock{tenancytest::kNow};
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_money_writes", a, b, &clock);
  runtime::Config cfg;
  cfg.AppDomain = "tallowbrook.test";
  handler::Handler h;
  // The handler keeps plain pointers, so the store, config and clock are declared before it and
  // outlive it.
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  keptwrites::RunSeeds(h, {a, b}, {1, 2, 3, 4, 5, 6}, 70);
}

TEST(KeptMoneyWritesPG, FiguresReadInTheWritingTransactionEqualTheirDefinitions) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  runtime::FakeClock clock{tenancytest::kNow};
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_writes_tx", a, b, &clock);
  runtime::Config cfg;
  cfg.AppDomain = "tallowbrook.test";
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  // Only the first owner is used; the second exists because the opener takes two.
  keptwrites::RunFiguresReadInTheWritingTransaction(h, a);
}
