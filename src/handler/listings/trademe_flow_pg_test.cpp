// The listing site end to end on PostgreSQL with row-level security, as the application role.
#include "handler/listings/trademe_flow_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kTrademeFlowPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kTrademeFlowPgB = "bbbbbbbb-0000-4000-8000-000000000002";

TEST(TradeFlowPG, ConnectPublishWithdrawAndPlaces) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  auto db = pgtest::OpenWithTwoOwners("trademe_flow", kTrademeFlowPgA, kTrademeFlowPgB, &clock);
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  tradeflow::run(h, cfg, clock, *db, kTrademeFlowPgA, kTrademeFlowPgB);
}

}  // namespace
}  // namespace handler
