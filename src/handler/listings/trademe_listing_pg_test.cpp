// The Trade Me status card on PostgreSQL with row-level security, as the application role.
#include "handler/listings/trademe_listing_cases.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kTrademeListingPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kTrademeListingPgB = "bbbbbbbb-0000-4000-8000-000000000002";

TEST(TradeStatusPG, Cases) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  auto db = pgtest::OpenWithTwoOwners("trademe", kTrademeListingPgA, kTrademeListingPgB, &clock);
  runtime::Config cfg;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  tradecases::run(h, cfg, *db, kTrademeListingPgA, kTrademeListingPgB);
}

}  // namespace
}  // namespace handler
