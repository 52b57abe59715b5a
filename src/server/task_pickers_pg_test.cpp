// The landlord's task pickers on each row's own property's today and after every kind of write, on
// PostgreSQL in the cloud edition, as the application role.
#include "runtime/ids.h"
#include "server/task_pickers_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {

struct PGSite {
  runtime::FakeClock clock{propertyzones::utc(2027, 1, 10, 2, 0)};
  std::string owner = runtime::New();
  std::unique_ptr<store::PostgresStore> db = pgtest::OpenWithTwoOwners("task_pickers", owner, runtime::New(), &clock);
};

}  // namespace

TEST(TaskPickersPG, EachRowOnItsOwnToday) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGSite s;
  taskpickers::RunPickersReadEachRowOnItsOwnToday(*s.db, s.clock, s.owner, false);
}

TEST(TaskPickersPG, FollowEveryWrite) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGSite s;
  taskpickers::RunPickersFollowEveryWrite(*s.db, s.clock, s.owner, false);
}

TEST(TaskPickersPG, ArrearsNoticePickerAsWorkedOut) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PGSite s;
  taskpickers::RunArrearsNoticePickerAsWorkedOut(*s.db, s.clock, s.owner, false);
}
