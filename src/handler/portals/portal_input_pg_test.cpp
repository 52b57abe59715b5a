// Refused input on the portal and screening forms on PostgreSQL (the cases are told in portal_input_cases.h).
#include "handler/portals/portal_input_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

struct PortalInputPGEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  std::string ownerA = "aaaaaaaa-0000-4000-8000-000000000001", ownerB = "bbbbbbbb-0000-4000-8000-000000000002";
  std::unique_ptr<store::PostgresStore> pg = pgtest::OpenWithTwoOwners("portalinput", ownerA, ownerB, &clock);
  store::Store* db() { return pg.get(); }
};

TEST(PortalInputPG, RefusedInputChangesNothing) { portalinput::refusedInputChangesNothing<PortalInputPGEnv>(); }

}  // namespace
}  // namespace handler
