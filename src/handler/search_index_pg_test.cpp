// The search boxes that read the search index, on PostgreSQL with row-level security, as the
// application role.
#include <memory>

#include "handler/search_index_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace searchindextest {
namespace {

struct PGEnv : Env {
  std::unique_ptr<store::PostgresStore> pg;
  PGEnv() {
    pg = pgtest::OpenWithTwoOwners("searchindex", kA, kB, &clock);
    init(pg.get());
  }
};

TEST(SearchIndexPG, AnswersAsOneStatementOverEveryRow) {
  PGEnv e;
  answersAsOneStatementOverEveryRowCases(e);
}

TEST(SearchIndexPG, FindsARowByWhatItHoldsNow) {
  PGEnv e;
  foundByWhatItHoldsNowCases(e);
}

}  // namespace
}  // namespace searchindextest
