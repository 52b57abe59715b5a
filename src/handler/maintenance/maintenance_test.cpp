// The maintenance cases on SQLite, and the form reader on its own.
#include "handler/maintenance/maintenance_cases.h"

#include "runtime/go.h"
#include "store/testing/testdb.h"

namespace mainttest {
namespace {

struct SQLiteEnv : Env {
  // As a member, the store is destroyed only after the destructor body returns, so the wait there
  // runs while the store is still open.
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  // A status change tells the tenant in a background task: it finishes before the store closes.
  ~SQLiteEnv() { runtime::WaitForBackgroundTasks(std::chrono::seconds(10)); }
  SQLiteEnv() {
    start(&t.db());
    // One statement adds both owners, kA bound to $1 and kB to $2, the same ids the PostgreSQL
    // environment passes to its setup.
    t->ExecNoRLS(
        "INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A'), ($2, 'b@example.com', 'B')",
        {kA, kB});
  }
};

TEST(Maintenance, Create) {
  SQLiteEnv e;
  createCases(e);
}
TEST(Maintenance, List) {
  SQLiteEnv e;
  listCases(e);
}
TEST(Maintenance, Status) {
  SQLiteEnv e;
  statusCases(e);
}
TEST(Maintenance, Update) {
  SQLiteEnv e;
  updateCases(e);
}
TEST(Maintenance, CompletedCostPushedOnce) {
  SQLiteEnv e;
  accountingCases(e);
}
TEST(Maintenance, Delete) {
  SQLiteEnv e;
  deleteCases(e);
}
TEST(Maintenance, TenancyTabAndIsolation) {
  SQLiteEnv e;
  tenancyAndIsolationCases(e);
}
TEST(Maintenance, TenancyPickerByPropertyDate) {
  SQLiteEnv e;
  pickerCases(e);
}
TEST(Maintenance, SearchPickersForLargePortfolios) {
  SQLiteEnv e;
  searchPickerCases(e);
}

TEST(MaintenanceTemplates, BadgesLabelsAndDollars) {
  // No amount gives an empty string, while a real zero still prints as $0.
  EXPECT_EQ(html::centsToDollars(std::nullopt), "");
  EXPECT_EQ(html::centsToDollars(0), "$0");
  // Whole dollars drop the cents: 15000 / 100 = 150 with nothing left over.
  EXPECT_EQ(html::centsToDollars(15000), "$150");
  // Cents are padded to two digits, so 5 is $0.05 and not $0.5.
  EXPECT_EQ(html::centsToDollars(5), "$0.05");
  // The minus sign goes before the dollar sign.
  EXPECT_EQ(html::centsToDollars(-250), "-$2.50");
  EXPECT_EQ(html::centsToDollars(123456789), "$1,234,567.89");
  EXPECT_EQ(html::statusBadge("Completed"), "bg-gray-100 text-gray-600");
  EXPECT_EQ(html::priorityBadge("low"), "bg-gray-100 text-gray-600");
  EXPECT_EQ(html::priorityBadge("urgent"), "bg-red-100 text-red-700");
  http::RequestContext ctx;
  ctx.locale = "en";
  EXPECT_EQ(html::statusLabel(ctx, "in_progress"), "In Progress");
  // This status has no English label here, so its raw key comes back unchanged.
  EXPECT_EQ(html::statusLabel(ctx, "on_hold"), "on_hold");
}

}  // namespace
}  // namespace mainttest
