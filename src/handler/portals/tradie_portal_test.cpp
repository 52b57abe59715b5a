// The tradesperson's job portal and the landlord's quote and invoice actions on SQLite (the cases
// are told in tradie_portal_cases.h).
#include "handler/portals/tradie_portal_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct TradiePortalSQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.com");
  std::string ownerB = test.AddOwner("b@example.com");
  store::Store* db() { return &test.db(); }
};

TEST(TradiePortal, JobsAndStatus) { tradiecases::jobsAndStatus<TradiePortalSQLiteEnv>(); }
TEST(TradiePortal, Photos) { tradiecases::photos<TradiePortalSQLiteEnv>(); }
TEST(TradiePortal, Quotes) { tradiecases::quotes<TradiePortalSQLiteEnv>(); }
TEST(TradiePortal, Invoices) { tradiecases::invoices<TradiePortalSQLiteEnv>(); }
TEST(TradiePortal, LandlordActions) { tradiecases::landlordActions<TradiePortalSQLiteEnv>(); }
TEST(TradiePortal, TradieAccounts) { tradiecases::tradieAccounts<TradiePortalSQLiteEnv>(); }

// Which stored invoice files a browser is asked to show rather than save.
TEST(TradiePortal, InvoiceShownInline) {
  for (std::string_view t : {"application/pdf", "image/jpeg", "image/png", "image/gif", "image/webp"})
    EXPECT_TRUE(tradieInvoiceShownInline(t)) << t;
  for (std::string_view t : {"text/html; charset=utf-8", "image/x-icon", "text/xml", "application/octet-stream", ""})
    EXPECT_FALSE(tradieInvoiceShownInline(t)) << t;
}

}  // namespace
}  // namespace handler
