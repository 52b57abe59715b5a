// The bureau client against the loopback fake: the request it sends and each kind of answer.
#include "centrix/client.h"

#include <gtest/gtest.h>

#include "centrix/testing/fake_centrix.h"

namespace centrix {
namespace {

TEST(Centrix, RequestCarriesKeyHeadersAndOrderedBody) {
  centrixfake::FakeCentrix fake("k1");
  auto c = NewHTTPClient(fake.origin(), "k1");
  auto r = c->GetCreditReport({}, "Jane", "Doe", "1990-05-01", "jane@example.com");
  ASSERT_TRUE(r.ok()) << r.Error;
  ASSERT_EQ(fake.requests().size(), 1u);
  const auto seen = fake.requests()[0];
  EXPECT_EQ(seen.path, "/v1/enquiry");
  EXPECT_EQ(seen.authorization, "Bearer k1");
  EXPECT_EQ(seen.contentType, "application/json");
  EXPECT_EQ(seen.accept, "application/json");
  EXPECT_EQ(seen.body,
            R"({"dateOfBirth":"1990-05-01","email":"jane@example.com","firstName":"Jane","lastName":"Doe"})");
  // No date of birth: the member is absent; empty names and address are still sent.
  c->GetCreditReport({}, "", "", "", "");
  EXPECT_EQ(fake.requests()[1].body, R"({"email":"","firstName":"","lastName":""})");
  // Another key is refused by the bureau.
  auto refused = NewHTTPClient(fake.origin(), "other")->GetCreditReport({}, "J", "D", "", "j@example.com");
  EXPECT_EQ(refused.Error, R"(centrix: status 401: {"error":"unauthorized"})");
  EXPECT_FALSE(refused.Report);
}

TEST(Centrix, AnswersByMode) {
  centrixfake::FakeCentrix fake;
  struct Case {
    const char* mode;
    std::string errorPrefix;  // empty: success
    std::optional<long long> score;
    size_t rawSize;  // 0: no raw body expected
  };
  const std::string full =
      R"({"referenceId":"R-1","enquiryId":"E-1","applicationId":"A-1","score":712,"status":"complete","detail":{"referenceId":"keep","b":1,"a":2}})";
  const std::vector<Case> cases = {
      {"ok", "", 712, full.size()},
      {"ok-no-score", "", std::nullopt, 0},
      {"bad-json", "centrix: parse response: ", std::nullopt, 8},
      {"bad-score", "centrix: parse response: ", std::nullopt, 0},
      {"created", "centrix: status 201: ", std::nullopt, full.size()},
      {"error500", "centrix: status 500: ", std::nullopt, 500},
  };
  auto c = NewHTTPClient(fake.origin(), "centrix-key");
  for (const auto& k : cases) {
    SCOPED_TRACE(k.mode);
    fake.setMode(k.mode);
    auto r = c->GetCreditReport({}, "Jane", "Doe", "", "jane@example.com");
    if (k.errorPrefix.empty()) {
      ASSERT_TRUE(r.ok()) << r.Error;
      ASSERT_TRUE(r.Report);
      EXPECT_EQ(r.Report->ReferenceID, "R-1");
      EXPECT_EQ(r.Report->Status, "complete");
      EXPECT_EQ(r.Report->Score, k.score);
    } else {
      EXPECT_EQ(r.Error.rfind(k.errorPrefix, 0), 0u) << r.Error;
      EXPECT_FALSE(r.Report);
    }
    ASSERT_TRUE(r.Raw);
    if (k.rawSize) {
      EXPECT_EQ(r.Raw->size(), k.rawSize);
    }
    if (std::string(k.mode) == "ok") {
      EXPECT_EQ(*r.Raw, full);
    }
    if (std::string(k.mode) == "error500") {
      // The message holds the first 200 bytes of the body only.
      EXPECT_EQ(r.Error, "centrix: status 500: " + r.Raw->substr(0, 200));
    }
  }
}

TEST(Centrix, TransportFailuresGiveNoBody) {
  centrixfake::FakeCentrix fake;
  fake.setMode("hang");
  auto r = NewHTTPClient(fake.origin(), "centrix-key", std::chrono::milliseconds(300))
               ->GetCreditReport({}, "Jane", "Doe", "", "jane@example.com");
  EXPECT_EQ(r.Error.rfind("centrix: http: ", 0), 0u) << r.Error;
  EXPECT_FALSE(r.Raw);
  // A stop request ends a call at once.
  std::stop_source stop;
  stop.request_stop();
  auto cancelled = NewHTTPClient(fake.origin(), "centrix-key")->GetCreditReport(stop.get_token(), "J", "D", "", "");
  EXPECT_EQ(cancelled.Error.rfind("centrix: http: ", 0), 0u) << cancelled.Error;
  // The base URL is used as it stands: a trailing slash gives a double one (not found here).
  fake.setMode("ok");
  auto slash = NewHTTPClient(fake.origin() + "/", "centrix-key")->GetCreditReport({}, "J", "D", "", "");
  EXPECT_EQ(slash.Error.rfind("centrix: status 404: ", 0), 0u) << slash.Error;
}

}  // namespace
}  // namespace centrix
