// Random sequences of every money write keep every kept figure equal to its definition, on SQLite.
#include <cstdio>
#include <cstdlib>

#include "handler/ledger/kept_money_writes_cases.h"

TEST(KeptMoneyWrites, EveryFigureEqualsItsDefinitionAfterEveryWrite) {
  tenancytest::Fixture f;
  const std::string other = f.t.AddOwner("other@example.com");
  keptwrites::RunSeeds(f.h, {f.owner, other}, {1, 2, 3, 4, 5, 6}, 70);
}

TEST(KeptMoneyWrites, FiguresReadInTheWritingTransactionEqualTheirDefinitions) {
  tenancytest::Fixture f;
  keptwrites::RunFiguresReadInTheWritingTransaction(f.h, f.owner);
}

// Every public entry point of the ledger and rent services is made by a kind of random write, or
// is left out with its reason (printed, so what is not driven shows).
TEST(KeptMoneyWrites, ServiceEntryPointsEachHaveAWrite) {
  const char* src = std::getenv("TB_SOURCE_DIR");
  ASSERT_NE(src, nullptr) << "TB_SOURCE_DIR is not set (run through ctest)";
  EXPECT_EQ(keptwrites::entryPointFaults(src), "");
  for (const auto& [name, why] : keptwrites::LeftOut()) std::printf("left out: %s: %s\n", name.c_str(), why.c_str());
}
