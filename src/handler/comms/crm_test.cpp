// The communications log on SQLite.
#include <gtest/gtest.h>

#include "handler/comms/crm_scenario_test.h"
#include "handler/tenancies/tenancy_fixture_test.h"

TEST(CRMAPI, RefusalsLifecycleTimesAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  crmtest::RunAPI(f.h, f.owner, b);
}
