// Reminders on SQLite: the JSON API.
#include <gtest/gtest.h>

#include "handler/reminders/reminders_scenario_test.h"
#include "handler/tenancies/tenancy_fixture_test.h"

TEST(RemindersAPI, RefusalsLifecycleAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  reminderstest::RunAPI(f.h, f.owner, b);
}
