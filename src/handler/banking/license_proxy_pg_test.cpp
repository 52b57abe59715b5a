// The cloud bank-feed proxy on PostgreSQL with row-level security, as the application role.
#include "handler/banking/license_proxy_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace proxytest {
namespace {

TEST(LicenseProxyPG, ConnectSyncAndInstanceIsolation) {
  const std::string a = "aaaaaaaa-0000-4000-8000-000000000001", b = "bbbbbbbb-0000-4000-8000-000000000002";
  runtime::FakeClock clock{kNow};
  auto db = pgtest::OpenWithTwoOwners("license_proxy", a, b, &clock);
  runtime::Config cfg;
  cfg.TokenEncryptionKey = std::string(64, 'c');
  handler::Handler h;
  h.DB = db.get();
  h.Cfg = &cfg;
  h.Clock = &clock;
  ConnectAndSync(h, cfg, clock, a, b);
}

}  // namespace
}  // namespace proxytest
