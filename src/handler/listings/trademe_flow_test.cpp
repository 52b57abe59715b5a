// The listing site end to end on a migrated SQLite database.
#include "handler/listings/trademe_flow_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

TEST(TradeFlow, ConnectPublishWithdrawAndPlaces) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  Handler h;
  h.DB = &t.db();
  h.Cfg = &cfg;
  h.Clock = &clock;
  tradeflow::run(h, cfg, clock, t.db(), t.AddOwner("a@example.com"), t.AddOwner("b@example.com"));
}

}  // namespace
}  // namespace handler
