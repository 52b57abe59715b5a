// The cloud bank-feed proxy on SQLite (scenarios shared with PostgreSQL).
#include "handler/banking/license_proxy_cases.h"
#include "store/testing/testdb.h"

namespace proxytest {
namespace {

TEST(LicenseProxy, ConnectSyncAndInstanceIsolation) {
  storetest::TestDB t;
  runtime::FakeClock clock{kNow};
  runtime::Config cfg;
  cfg.TokenEncryptionKey = std::string(64, 'c');
  handler::Handler h;
  h.DB = &t.db();
  h.Cfg = &cfg;
  h.Clock = &clock;
  ConnectAndSync(h, cfg, clock, t.AddOwner("a@example.com"), t.AddOwner("b@example.com"));
}

}  // namespace
}  // namespace proxytest
