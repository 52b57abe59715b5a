// The listings board, the listing page and the viewing request on a migrated SQLite database.
#include "handler/listings/public_listings_cases.h"
#include "handler/listings/vacancies_cases.h"
#include "runtime/clock.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

// A handler on a fresh database, on 8 March 2025.
struct Env {
  runtime::FakeClock clock{std::chrono::sys_days{std::chrono::year{2025} / 3 / 8}};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  Handler h;
  Env() {
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};

TEST(PublicListings, Cases) {
  Env e;
  auto& [clock, t, cfg, h] = e;
  publiccases::Owners o{t.AddOwner("acme@example.com"), "acme@example.com", t.AddOwner("bare@example.com"),
                        t.AddOwner("lord@example.com")};
  publiccases::run(h, cfg, t.db(), o);
}

TEST(PublicListings, Pages) {
  Env e;
  auto& [clock, t, cfg, h] = e;
  publiccases::pages(h, cfg, t.db(),
                     {t.AddOwner("acme@example.com"), "acme@example.com", t.AddOwner("beta@example.com"), ""});
}

TEST(Vacancies, Cases) {
  Env e;
  auto& [clock, t, cfg, h] = e;
  vacancycases::run(h, cfg, t.db(), t.AddOwner("acme@example.com"), t.AddOwner("other@example.com"));
}

}  // namespace
}  // namespace handler
