// Two-party e-signing on SQLite.
#include "handler/documents/esign_cases_test.h"
#include "store/testing/testdb.h"

namespace {

struct Lite {
  storetest::TestDB db;
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  esigntest::Harness f{db.db(), a, b};
};

TEST(ESign, TokensAndAddresses) { esigntest::tokenCases(); }
TEST(ESignSQLite, Ceremony) {
  Lite l;
  esigntest::ceremonyCases(l.f);
}
TEST(ESignSQLite, Expiry) {
  Lite l;
  esigntest::expiryCases(l.f);
}
TEST(ESignSQLite, CancelAndResend) {
  Lite l;
  esigntest::cancelAndResendCases(l.f);
}
TEST(ESignSQLite, RefusalsIsolationAndSelfHosted) {
  Lite l;
  esigntest::refusalCases(l.f);
}
TEST(ESignSQLite, RacingPostsOfOneLink) {
  Lite l;
  esigntest::racingPostsCases(l.f);
}

}  // namespace
