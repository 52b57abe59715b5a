// The public demo on PostgreSQL (the cases are told in demo_cases.h).
#include "handler/public/demo_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// Member order matters: the store is opened with both owner ids and the clock's address, so those
// are initialised before it. Destruction runs in reverse, so the clock is still alive while the
// store closes.
struct PGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("demo", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(DemoPG, RequestAndMail) { democases::requestAndMail<PGEnv>(); }
TEST(DemoPG, UnavailableDemoSendsNothing) { democases::unavailableDemoSendsNothing<PGEnv>(); }
TEST(DemoPG, LinkPageAndButton) { democases::linkPageAndButton<PGEnv>(); }

}  // namespace
}  // namespace handler
