/*
 * Checks the attribution code from both ends: the label rules through direct calls to classify,
 * and the cookie by writing it with SetCookie, copying its name and value into a second request
 * and passing that to Read. The helpers build requests and pick out the first Set-Cookie line, so
 * the tests play the browser's part between the two calls. A small fake route table stands in for
 * the site's routes and lets the referrer tests show which path segments are masked.
 */
#include "auth/signup_source.h"

#include <gtest/gtest.h>

#include "auth/token.h"

using namespace signupsource;

// Each row gives referrer, source, medium and campaign, then the label. Mixed-case inputs such as
// "CPC" and "LinkedIn" show that matching ignores case and that the "utm_" label is lower-cased.
TEST(SignupSource, Classify) {
  const std::pair<Context, std::string> cases[] = {
      {{"", "", "cpc", ""}, "direct"},  // a medium without a source does not count
      {{"", "Facebook", "CPC", ""}, "google_ads"},
      {{"", "facebook", "social", ""}, "facebook"},
      {{"", "fb", "", ""}, "facebook"},
      {{"", "Google", "", ""}, "google_organic"},
      {{"", "google", "organic", ""}, "google_organic"},
      {{"", "google", "display", ""}, "utm_google"},
      {{"", "instagram", "", ""}, "instagram"},
      {{"", "Newsletter", "Email", ""}, "email"},
      {{"", "LinkedIn", "", ""}, "utm_linkedin"},
      {{"https://www.bing.com/search?q=x", "newsletter", "", ""}, "utm_newsletter"},  // campaign rules alone
      {{"https://www.google.co.nz/search", "", "", ""}, "google_organic"},
      {{"https://www.bing.com/search?q=rent", "", "", ""}, "search_other"},
      {{"https://duckduckgo.com/", "", "", ""}, "search_other"},
      {{"https://m.facebook.com/", "", "", ""}, "facebook"},
      {{"https://www.instagram.com/p/1", "", "", ""}, "instagram"},
      {{"https://tallowbrook.test/switch-from-x", "", "", ""}, "switch_page"},
      {{"https://other.example/blog/post", "", "", ""}, "blog"},
      {{"https://tallowbrook.test/", "", "", ""}, "direct"},
      {{"https://other.example/page", "", "", ""}, "referral_link"},
  };
  for (const auto& [c, want] : cases)
    EXPECT_EQ(classify(c, "tallowbrook.test"), want) << c.Referrer << "|" << c.UTMSource;
}

namespace {
// An empty referer adds no header at all, which stands for a visitor who typed the address.
http::Request landing(const std::string& target, const std::string& referer = "") {
  http::Request req;
  http::SetTarget(req, target);
  if (!referer.empty()) req.headers.Add("Referer", referer);
  return req;
}
// Gives the first Set-Cookie line, or an empty string when the response sets none, so a test can
// compare against "" for "nothing written".
std::string cookieOf(const http::Response& res) {
  auto v = res.headers.Values("Set-Cookie");
  return v.empty() ? "" : v.front();
}
}  // namespace

TEST(SignupSource, CookieRoundTripAndDeletion) {
  http::Response none;
  // There is neither a Referer nor a utm_source here, so the medium alone must not produce a
  // cookie.
  SetCookie(none, landing("/register?utm_medium=cpc"));
  EXPECT_EQ(cookieOf(none), "");

  http::Response set;
  http::Request req =
      landing("/register?utm_source=Newsletter&utm_medium=Email&utm_campaign=a%22b%2C%20c", "https://x.example/?q=1");
  req.headers.Add("X-Forwarded-Proto", "https");
  SetCookie(set, req);
  const std::string line = cookieOf(set);
  EXPECT_NE(line.find("; Path=/"), std::string::npos) << line;
  EXPECT_NE(line.find("Max-Age=1800"), std::string::npos) << line;
  EXPECT_NE(line.find("HttpOnly"), std::string::npos);
  EXPECT_NE(line.find("Secure"), std::string::npos);
  // Takes what lies between the first "=" and the first ";". In "tb_signup_ctx=abc; Path=/" these
  // are at 13 and 17, which leaves 17 - 13 - 1 = 3 characters.
  const std::string value = line.substr(line.find('=') + 1, line.find(';') - line.find('=') - 1);
  // The base64url alphabet has no "=", quote, comma or space, so the quote and comma in the
  // campaign cannot break the cookie syntax.
  EXPECT_EQ(value.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);

  // Like a browser, the second request returns the name and value without the attributes.
  http::Request back = landing("/app/auth/register");
  back.headers.Add("Cookie", "tb_signup_ctx=" + value);
  http::Response out;
  Source s = Read(out, back, "tallowbrook.test");
  EXPECT_EQ(s.Label, "email");
  // The label comes from lower-cased copies; the stored campaign values keep the case they arrived
  // in.
  EXPECT_EQ(s.UTMSource, "Newsletter");
  EXPECT_EQ(s.UTMCampaign, "a\"b, c");
  EXPECT_EQ(s.Referrer, "https://x.example/");
  // Read sets maxAge to -1, which is expected in the header as Max-Age=0, together with an empty
  // value.
  EXPECT_EQ(cookieOf(out), "tb_signup_ctx=; Path=/; Max-Age=0");

  http::Request junk = landing("/");
  // All eight characters belong to the base64url alphabet, so the value decodes and is refused
  // later, by the JSON parser. The deletion is still expected.
  junk.headers.Add("Cookie", "tb_signup_ctx=not-json");
  http::Response out2;
  EXPECT_EQ(Read(out2, junk, "tallowbrook.test").Label, "direct");
  EXPECT_EQ(cookieOf(out2), "tb_signup_ctx=; Path=/; Max-Age=0");
}

TEST(SignupSource, LongValuesAreCut) {
  http::Response set;
  // The source has 300 bytes and the referrer 18 + 2000 = 2018, both past their caps of 200 and
  // 1000.
  SetCookie(set,
            landing("/register?utm_source=" + std::string(300, 'x'), "https://r.example/" + std::string(2000, 'y')));
  const std::string line = cookieOf(set);
  http::Request back = landing("/");
  back.headers.Add("Cookie", line.substr(0, line.find(';')));
  http::Response out;
  Source s = Read(out, back, "tallowbrook.test");
  EXPECT_EQ(s.UTMSource.size(), 200u);
  EXPECT_EQ(s.Referrer.size(), 1000u);
}

namespace {
// The routes of a site where "/invite/{token}" and "/t/{id}/{accessToken}" carry tokens.
struct FakeRoutes : http::RouteLookup {
  bool Has(std::string_view, std::string_view) const override { return true; }
  std::vector<std::string> TokensIn(std::string_view path) const override {
    // "/invite/" is 8 characters long, so the token is the rest of the path.
    if (path.starts_with("/invite/")) return {std::string(path.substr(8))};
    // The token is the last segment: in "/t/42/abc" the last slash is at 5 and "abc" follows it.
    if (path.starts_with("/t/")) return {std::string(path.substr(path.rfind('/') + 1))};
    return {};
  }
};
}  // namespace

// A page carrying a token that links to the sign-up page must not leave that token in the account.
TEST(SignupSource, ReferrerKeepsNoQueryFragmentOrToken) {
  const FakeRoutes routes;
  const std::pair<std::string, std::string> cases[] = {
      {"https://tallowbrook.test/receipts?token=abcdefghijklmnopqrstuvwxyz", "https://tallowbrook.test/receipts"},
      {"https://tallowbrook.test/page#secret=abcdefghijklmnopqrstuvwxyz", "https://tallowbrook.test/page"},
      {"https://tallowbrook.test/invite/abcdefghijklmnopqrstuvwxyz?x=1", "https://tallowbrook.test/invite/[token]"},
      {"https://tallowbrook.test/t/42/abcdefghijklmnopqrstuvwxyz", "https://tallowbrook.test/t/42/[token]"},
      {"https://www.google.com/", "https://www.google.com/"},
      {"https://x.example", "https://x.example"},
      {"https://x.example?q=1", "https://x.example"},
      {"/blog/a-post?ref=abc", "/blog/a-post"},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(KeptReferrer(in, &routes), want) << in;

  // The cookie written at the landing keeps the referrer so, and so does the account it reads into.
  http::Request req = landing("/register", "https://tallowbrook.test/invite/abcdefghijklmnopqrstuvwxyz?a=b#c");
  // Only the landing request is given routes. The one passed to Read gets none, so the "[token]"
  // seen there must already have been in the cookie.
  req.ctx.routes = &routes;
  http::Response set;
  SetCookie(set, req);
  const std::string line = cookieOf(set);
  ASSERT_FALSE(line.empty());
  http::Request back = landing("/app/auth/register");
  back.headers.Add("Cookie", line.substr(0, line.find(';')));
  http::Response out;
  EXPECT_EQ(Read(out, back, "tallowbrook.test").Referrer, "https://tallowbrook.test/invite/[token]");

  // A cookie written before, with a query, is read without it.
  Context old{"https://tallowbrook.test/p?token=abcdefghijklmnopqrstuvwxyz", "", "", ""};
  http::Request before = landing("/app/auth/register");
  // The JSON is put together by hand to get round SetCookie, which would have cut the query
  // itself; this way the cut made by Read is what is tested.
  before.headers.Add("Cookie", "tb_signup_ctx=" + auth::Base64URLRaw(R"({"r":")" + old.Referrer + R"("})"));
  http::Response out2;
  EXPECT_EQ(Read(out2, before, "tallowbrook.test").Referrer, "https://tallowbrook.test/p");
}
