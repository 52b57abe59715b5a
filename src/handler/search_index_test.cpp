// The search boxes that read the search index, on SQLite.
#include "handler/search_index_cases.h"

#include "store/testing/testdb.h"

namespace searchindextest {
namespace {

struct SQLiteEnv : Env {
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  SQLiteEnv() {
    init(&t.db());
    t->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
        {kA, kB});
  }
};

TEST(SearchIndex, AnswersAsOneStatementOverEveryRow) {
  SQLiteEnv e;
  answersAsOneStatementOverEveryRowCases(e);
}

TEST(SearchIndex, FindsARowByWhatItHoldsNow) {
  SQLiteEnv e;
  foundByWhatItHoldsNowCases(e);
}

}  // namespace
}  // namespace searchindextest
