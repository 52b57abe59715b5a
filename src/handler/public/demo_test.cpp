// The public demo on SQLite (the cases are told in demo_cases.h).
#include "handler/public/demo_cases.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

struct SQLiteEnv {
  runtime::FakeClock clock{std::chrono::system_clock::now()};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  store::Store* db() { return &test.db(); }
};

TEST(Demo, RequestAndMail) { democases::requestAndMail<SQLiteEnv>(); }
TEST(Demo, UnavailableDemoSendsNothing) { democases::unavailableDemoSendsNothing<SQLiteEnv>(); }
TEST(Demo, LinkPageAndButton) { democases::linkPageAndButton<SQLiteEnv>(); }

}  // namespace
}  // namespace handler
