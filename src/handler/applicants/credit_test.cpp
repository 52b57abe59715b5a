// Landlord-ordered credit checks on SQLite (the cases are told in credit_cases.h).
#include "handler/applicants/credit_cases.h"

#include "store/testing/testdb.h"

namespace handler {
namespace {

struct CreditSQLiteEnv {
  runtime::FakeClock clock{applicantcases::at("2025-06-15 00:00:00")};
  storetest::TestDB test{[this] {
    store::SQLiteOptions o;
    o.clock = &clock;
    return o;
  }()};
  std::string ownerA = test.AddOwner("a@example.nz"), ownerB = test.AddOwner("b@example.nz");
  store::Store* db() { return &test.db(); }
};

TEST(ApplicantCredit, Ordering) { creditcases::ordering<CreditSQLiteEnv>(); }
TEST(ApplicantCredit, Settlement) { creditcases::settlement<CreditSQLiteEnv>(); }
TEST(ApplicantCredit, ReportShown) { creditcases::reportShown<CreditSQLiteEnv>(); }
TEST(ApplicantCredit, Sweep) { creditcases::sweep<CreditSQLiteEnv>(); }
TEST(ApplicantCredit, Consent) { creditcases::consent<CreditSQLiteEnv>(); }

// The stored report: reference ids gone from the top level only, members in name order, values
// as received less white space; anything but an object unchanged.
TEST(ApplicantCredit, StoredReportForm) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"({"referenceId":"R-1","enquiryId":"E-1","applicationId":"A-1","score":712,"status":"complete","detail":{"referenceId":"keep","b":1,"a":2}})",
       R"({"detail":{"referenceId":"keep","b":1,"a":2},"score":712,"status":"complete"})"},
      {"{ \"b\" : [ 1 , 2.50 ] ,\n \"a\" : \"x y\\\"}\" }", R"({"a":"x y\"}","b":[1,2.50]})"},
      {R"({"z":1e2,"m":"\u00e9"})", R"({"m":"\u00e9","z":1e2})"},
      {"{}", "{}"},
      {"[1,2]", "[1,2]"},
      {"not json", "not json"},
      {R"({"a":1,)", R"({"a":1,)"},
  };
  for (const auto& c : cases) EXPECT_EQ(applicants::stripCentrixReferenceIDs(c.in), c.out) << c.in;
}

// What the landlord is shown of a stored answer: the score when the bureau gave a number, its
// status, and its findings in the bureau's order, nested values as their JSON.
TEST(ApplicantCredit, ReportAsShown) {
  auto r = applicants::ParseCreditReport(
      R"({"detail":{"referenceId":"keep","b":1,"a":{"x":[1]}},"score":712,"status":"complete"})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->Score, 712);
  EXPECT_EQ(r->Status, "complete");
  using F = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(r->Findings, (F{{"referenceId", "keep"}, {"b", "1"}, {"a", R"({"x":[1]})"}}));
  r = applicants::ParseCreditReport(R"({"status":"complete","defaults":0})");
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Score);
  EXPECT_EQ(r->Findings, (F{{"defaults", "0"}}));
  EXPECT_FALSE(applicants::ParseCreditReport(R"({"score":"712"})")->Score);
  EXPECT_FALSE(applicants::ParseCreditReport("not json"));
  EXPECT_FALSE(applicants::ParseCreditReport("[1]"));
}

// The origin the landlord pages' forms may be sent on to for payment.
TEST(ApplicantCredit, CheckoutOrigin) {
  const struct {
    const char* key;
    const char* base;
    const char* origin;
  } cases[] = {
      {"", "", ""},
      {"sk_live", "", "https://checkout.stripe.com"},
      {"sk_live", "https://api.stripe.com", "https://checkout.stripe.com"},
      {"sk_test", "http://127.0.0.1:4242/v1x", "http://127.0.0.1:4242"},
      {"sk_test", "http://a.test;script-src *", ""},
      {"sk_test", "no scheme", ""},
  };
  for (const auto& c : cases) {
    runtime::Config cfg;
    cfg.StripeSecretKey = c.key;
    cfg.StripeAPIBase = c.base;
    EXPECT_EQ(creditCheckoutOrigin(cfg), c.origin) << c.base;
  }
}

}  // namespace
}  // namespace handler
