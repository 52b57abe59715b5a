// The sign-in pre-sync: payment-day windows, the look-back, and when a background Akahu sync
// starts (only after an earlier sync, not twice a New Zealand day, only on a payment day).
#include "handler/banking/presync.h"

#include <gtest/gtest.h>

#include <future>

#include "bankfeed/provider.h"
#include "bankfeed/testing/fakes.h"
#include "handler/banking/bank_sync.h"
#include "handler/handler.h"
#include "ledger/money_seed_testing.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

runtime::TimePoint at(int y, unsigned m, unsigned d, int hour) {
  return std::chrono::sys_days{std::chrono::year{y} / m / d} + std::chrono::hours(hour);
}

TEST(PreSync, PaymentDays) {
  struct Case {
    runtime::TimePoint now;
    const char* freq;
    const char* effective;
    bool due;
  } cases[] = {
      {at(2024, 3, 10, 1), "weekly", "2024-03-04", true},
      {at(2024, 3, 11, 1), "weekly", "2024-03-04", true},
      {at(2024, 3, 12, 1), "weekly", "2024-03-04", true},
      {at(2024, 3, 13, 1), "weekly", "2024-03-04", false},
      {at(2024, 3, 17, 1), "fortnightly", "2024-03-04", true},
      {at(2024, 3, 18, 1), "fortnightly", "2024-03-04", true},
      {at(2024, 3, 19, 1), "fortnightly", "2024-03-04", true},
      {at(2024, 3, 11, 1), "fortnightly", "2024-03-04", false},
      // Monthly on the 31st, New Zealand dates (01:00 UTC is the afternoon there).
      {at(2024, 4, 29, 1), "monthly", "2024-01-31", true},
      {at(2024, 4, 30, 1), "monthly", "2024-01-31", true},
      {at(2024, 5, 31, 1), "monthly", "2024-01-31", true},
      {at(2024, 5, 1, 1), "monthly", "2024-01-31", true},
      {at(2024, 5, 2, 1), "monthly", "2024-01-31", true},
      {at(2024, 4, 28, 1), "monthly", "2024-01-31", false},
      {at(2024, 5, 3, 1), "monthly", "2024-01-31", false},
      {at(2024, 5, 3, 1), "quarterly", "2024-01-31", true},
      {at(2024, 5, 3, 1), "", "2024-01-31", true},
      {at(2024, 5, 3, 1), "weekly", "soon", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(isPaymentDay(c.now, c.freq, c.effective), c.due) << c.freq << " " << bankfeed::NZDate(c.now);
  EXPECT_EQ(preSyncDays("2024-05-05", "2024-05-06"), 2);
  EXPECT_EQ(preSyncDays("2024-04-26", "2024-05-06"), 11);
  EXPECT_EQ(preSyncDays("2023-01-01", "2024-05-06"), 90);
}

TEST(PreSync, StartsOnlyWhenDue) {
  storetest::TestDB t;
  // Monday 2024-03-11, 14:00 in New Zealand: a weekly payer from Monday 2024-03-04 is due.
  runtime::FakeClock clock{at(2024, 3, 11, 1)};
  runtime::Config cfg;
  cfg.TokenEncryptionKey = std::string(64, 'd');
  Handler h;
  h.DB = &t.db();
  h.Cfg = &cfg;
  h.Clock = &clock;
  const std::string owner = t.AddOwner("a@example.com");
  bankfake::FakeAkahu fake;
  cfg.AkahuBaseURL = fake.baseURL();
  auto exec = [&](const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  const std::string conn = runtime::New(), prop = runtime::New();
  exec(
      "INSERT INTO bank_connections (id, owner_id, provider, display_name, account_id, user_token) VALUES ($1::uuid, "
      "$2::uuid, 'akahu', 'Rent', 'acc_1', $3)",
      {conn, owner, encryptToken(h, fake.userToken)});
  auto fetches = [&] {
    long n = 0;
    for (const auto& r : fake.requests()) n += r.target.find("/transactions") != std::string::npos;
    return n;
  };
  auto syncedAt = [&](runtime::TimePoint when) {
    exec("UPDATE bank_connections SET last_synced_at = $1::timestamptz WHERE id = $2::uuid", {when, conn});
  };

  std::promise<void> finished;
  auto done = [&finished] { finished.set_value(); };
  PreSyncForOwner(h, owner, done);  // no app token: nothing is read or started
  cfg.AkahuAppToken = fake.appToken;
  PreSyncForOwner(h, owner, done);  // never synced
  syncedAt(at(2024, 3, 10, 20));    // 09:00 today in New Zealand
  PreSyncForOwner(h, owner, done);
  EXPECT_EQ(fetches(), 0);

  // Last synced late yesterday (New Zealand), no tenancy: due, from the day before that sync.
  syncedAt(at(2024, 3, 10, 10));
  PreSyncForOwner(h, owner, done);
  finished.get_future().wait();
  EXPECT_EQ(fetches(), 1);
  EXPECT_EQ(fake.requests().back().target, "/v1/accounts/acc_1/transactions?start=2024-03-09");

  // A weekly tenancy due last Thursday is not due today.
  exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
       {prop, owner});
  const std::string tenant = runtime::New();
  exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Smith')", {tenant, owner});
  exec(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, $3::uuid, "
      "$4::uuid, '2024-02-29')",
      {runtime::New(), owner, prop, tenant});
  h.DB->WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, prop, "2024-02-29", 50000); });
  EXPECT_FALSE(shouldSyncToday(h, owner));
  syncedAt(at(2024, 3, 10, 10));
  PreSyncForOwner(h, owner, done);  // not due: nothing starts (a second set_value would throw)
  EXPECT_EQ(fetches(), 1);
}

}  // namespace
}  // namespace handler
