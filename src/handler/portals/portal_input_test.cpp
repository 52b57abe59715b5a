// Refused input on the portal and screening forms on SQLite (the cases are told in portal_input_cases.h).
#include "handler/portals/portal_input_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct PortalInputSQLiteEnv {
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

TEST(PortalInput, RefusedInputChangesNothing) { portalinput::refusedInputChangesNothing<PortalInputSQLiteEnv>(); }

}  // namespace
}  // namespace handler
