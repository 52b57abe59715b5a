// Letters from templates on SQLite.
#include "handler/documents/comm_templates_cases.h"
#include "store/testing/testdb.h"

namespace {
// Runs the same template cases as the PostgreSQL tests on SQLite, with a new Lite for each test;
// db must stay the first member, because the two owners are added to it before the harness takes
// all three.
struct Lite {
  storetest::TestDB db;
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  lettertest::Harness f{db.db(), a, b};
};
}  // namespace

TEST(CommTemplatesSQLite, FillPage) {
  Lite l;
  tpltest::fillPageCases(l.f);
  tpltest::monthlyRentCases(l.f);
}
TEST(CommTemplatesSQLite, Chooser) {
  Lite l;
  tpltest::chooserCases(l.f);
}
TEST(CommTemplatesSQLite, Print) {
  Lite l;
  tpltest::printCases(l.f);
}
TEST(CommTemplatesSQLite, Send) {
  Lite l;
  tpltest::sendCases(l.f);
}
TEST(CommTemplatesSQLite, FillRefusals) {
  Lite l;
  tpltest::fillRefusalCases(l.f);
}
TEST(CommTemplatesSQLite, CustomLetters) {
  Lite l;
  tpltest::customCases(l.f);
}
