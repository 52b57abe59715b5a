// The landlord's task pickers on each row's own property's today and after every kind of write, on
// SQLite in the self-hosted edition.
#include "server/task_pickers_cases.h"
#include "store/testing/testdb.h"

namespace {

struct SQLiteSite {
  runtime::FakeClock clock{propertyzones::utc(2027, 1, 10, 2, 0)};
  storetest::TestDB db{store::SQLiteOptions{&clock}};
  std::string owner = db.AddOwner("pickers@example.com");
};

}  // namespace

TEST(TaskPickers, EachRowOnItsOwnToday) {
  SQLiteSite s;
  taskpickers::RunPickersReadEachRowOnItsOwnToday(s.db.db(), s.clock, s.owner, true);
}

TEST(TaskPickers, FollowEveryWrite) {
  SQLiteSite s;
  taskpickers::RunPickersFollowEveryWrite(s.db.db(), s.clock, s.owner, true);
}

TEST(TaskPickers, ArrearsNoticePickerAsWorkedOut) {
  SQLiteSite s;
  taskpickers::RunArrearsNoticePickerAsWorkedOut(s.db.db(), s.clock, s.owner, true);
}
