// Two-party e-signing on SQLite.
#include "handler/documents/esign_cases.h"
#include "store/testing/testdb.h"

namespace {

// Members initialise in declaration order: db must exist before AddOwner supplies the two owner
// ids, and f needs all three.
struct EsignLite {
  storetest::TestDB db;
  std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  esigntest::Harness f{db.db(), a, b};
};

// Takes no harness, so it needs no store and runs here once instead of again in the PostgreSQL
// tests.
TEST(ESign, TokensAndAddresses) { esigntest::tokenCases(); }
TEST(ESignSQLite, Ceremony) {
  EsignLite l;
  esigntest::ceremonyCases(l.f);
}
TEST(ESignSQLite, Expiry) {
  EsignLite l;
  esigntest::expiryCases(l.f);
}
TEST(ESignSQLite, CancelAndResend) {
  EsignLite l;
  esigntest::cancelAndResendCases(l.f);
}
TEST(ESignSQLite, RefusalsIsolationAndSelfHosted) {
  EsignLite l;
  esigntest::refusalCases(l.f);
}
TEST(ESignSQLite, RacingPostsOfOneLink) {
  EsignLite l;
  esigntest::racingPostsCases(l.f);
}

}  // namespace
