// The provider registry: exact names, one entry per name, country lists in name order; the
// placeholder's refusal; typed errors kept through wrapping.
#include <gtest/gtest.h>

#include "bankfeed/provider.h"

namespace bankfeed {
namespace {

// Exercises the registry, the placeholder's refusal and the error code through the public
// functions. The registry is shared by the whole process, so the first test empties it before and
// after itself. The names helper turns a provider list into names, which lets order and duplicates
// be checked in one comparison.
std::vector<std::string> names(const std::vector<std::shared_ptr<const Provider>>& ps) {
  std::vector<std::string> out;
  for (const auto& p : ps) out.push_back(p->Name());
  return out;
}

TEST(Registry, ForCountryGetAndReplace) {
  ResetRegistry();
  EXPECT_TRUE(ForCountry("NZ").empty());
  RegisterSelfHostedPlaceholders();
  // NZ is listed twice to show that a provider still appears once per country.
  Register(std::make_shared<Stub>("zed", "Zed", std::vector<std::string>{"NZ", "NZ", "AU"}));
  EXPECT_EQ(names(ForCountry("NZ")), (std::vector<std::string>{"asb", "cdr", "zed"}));
  for (const char* code : {"nz", "", "US"}) EXPECT_TRUE(ForCountry(code).empty()) << code;
  EXPECT_EQ(names(ForCountry("AU")), std::vector<std::string>{"zed"});
  EXPECT_EQ(Get("CDR"), nullptr);
  ASSERT_NE(Get("cdr"), nullptr);
  EXPECT_EQ(Get("cdr")->DisplayName(), "NZ Open Banking (CDR)");
  // Same name as an earlier entry, so the count below stays at 3.
  Register(std::make_shared<Stub>("cdr", "Other", std::vector<std::string>{"NZ"}));
  EXPECT_EQ(Get("cdr")->DisplayName(), "Other");
  EXPECT_EQ(ForCountry("NZ").size(), 3u);
  try {
    Get("asb")->FetchTransactions({}, "t", "a", {});
    FAIL();
  } catch (const Error& e) {
    EXPECT_STREQ(
        e.what(),
        "bankprovider \"asb\" is proxy-only: call /api/license/proxy/cdr/sync instead of the provider directly");
  }
  ResetRegistry();
}

TEST(Errors, UnauthorizedSurvivesWrapping) {
  Error wrapped = Wrap("akahu fetch (conn x): ", ErrUnauthorized());
  EXPECT_TRUE(IsUnauthorized(wrapped));
  EXPECT_STREQ(wrapped.what(), "akahu fetch (conn x): akahu: user token has been revoked or is invalid");
  // Same text but the default code Other: the code decides, not the message.
  EXPECT_FALSE(IsUnauthorized(Error("akahu: user token has been revoked or is invalid")));
  EXPECT_FALSE(IsUnauthorized(std::runtime_error("x")));
}

}  // namespace
}  // namespace bankfeed
