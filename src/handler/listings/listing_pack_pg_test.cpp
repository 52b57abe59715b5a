// The listing pack on PostgreSQL with row-level security, as the application role.
#include "handler/listings/listing_pack_cases.h"
#include "runtime/clock.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

TEST(ListingPackPG, Cases) {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  auto db = pgtest::OpenWithTwoOwners("listingpack", kA, kB, &clock);
  runtime::Config cfg;
  packcases::MemoryDocs docs;
  Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  h.DocumentStore = &docs;
  packcases::run(h, docs, *db, kA, kB);
}

}  // namespace
}  // namespace handler
