// Random sequences of every money write keep every kept figure equal to its definition, on SQLite.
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
