// The notification centre on SQLite: bell, preferences with the test mail, unsubscribe; the ages.
#include <gtest/gtest.h>

#include "handler/notifications/notifications_cases.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "templates/notifications/notifications.h"

// Runs the shared scenarios, each over a fresh fixture with a second owner added as the other
// account, and then checks the age text of a notification at its boundaries.
TEST(NotificationBell, BadgePanelOrderActionsAndOwnerIsolation) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  notiftest::RunBell(f.h, f.clock, f.owner, b);
}

TEST(NotificationPrefs, DefaultsSavesAndTestMail) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  notiftest::RunPrefsAndTestMail(f.h, f.cfg, f.owner, b);
}

TEST(NotificationUnsubscribe, AsksThenWritesAndRefusesBadLinks) {
  tenancytest::Fixture f;
  std::string b = f.t.AddOwner("b@example.com");
  notiftest::RunUnsubscribe(f.h, f.cfg, f.owner, b);
}

TEST(NotificationAge, Boundaries) {
  using namespace std::chrono;
  http::RequestContext ctx;
  ctx.locale = "en";
  // Noon UTC on 10 March is already 01:00 on 11 March in Auckland. Seven days earlier is 3 March
  // in UTC but 4 March there, so "4 Mar" shows that the date is taken in the given zone.
  const auto now = sys_days{year{2026} / 3 / 10} + hours{12};
  const auto zone = jurisdiction::Zone::Named("Pacific/Auckland");
  struct Case {
    system_clock::duration ago;
    const char* text;
  } cases[] = {{seconds(59), "just now"},
               {seconds(60), "1m ago"},
               {minutes(59) + seconds(59), "59m ago"},
               {hours(1), "1h ago"},
               {hours(23) + minutes(59), "23h ago"},
               {hours(24), "1d ago"},
               {hours(24 * 6 + 23), "6d ago"},
               {hours(24 * 7), "4 Mar"},
               {-hours(1), "just now"}};
  // The negative age stands for a time one hour ahead.
  for (const auto& c : cases) EXPECT_EQ(html::notifAge(ctx, now - c.ago, now, zone), c.text) << c.text;
}
