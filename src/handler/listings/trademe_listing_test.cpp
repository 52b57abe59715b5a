// The Trade Me status card on a migrated SQLite database.
#include "handler/listings/trademe_listing_cases.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

TEST(TradeStatus, Cases) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  Handler h;
  h.DB = &t.db();
  h.Cfg = &cfg;
  h.Clock = &clock;
  tradecases::run(h, cfg, t.db(), t.AddOwner("a@example.com"), t.AddOwner("b@example.com"));
}

}  // namespace
}  // namespace handler
