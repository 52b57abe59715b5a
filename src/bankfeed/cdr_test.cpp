// The open-banking provider against the loopback bank: line conversion and hashes, the account
// and transaction calls with their statuses and pages, and the consent flow with its signed
// tokens (verified by the fake with the public key), PKCE, PAR and the code exchange.
#include <gtest/gtest.h>

#include "bankfeed/cdr.h"
#include "bankfeed/http.h"
#include "bankfeed/testing/fakes.h"
#include "http/url.h"

namespace bankfeed {
namespace {

using bankfake::FakeBank;
using bankfake::json;

// The static local makes the RSA pair once per test process, on first use, so the tests share it.
// The first half is the PEM text the provider signs with; the second goes to the fake, which
// checks signatures with it. Both must come from the same pair, or signed tokens would be
// rejected.
const std::pair<std::string, std::string>& key() {
  static const auto k = bankfake::NewRSAKey();
  return k;
}

// Returns the exception's text, or "" when nothing was thrown, so comparing with an expected
// message also fails if the call succeeds. Exceptions not derived from std::exception pass
// through.
std::string cdrFailure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// Member order matters: the fake is built first because its origin becomes the base URL, and it is
// destroyed last, after the provider that talks to it. The provider keeps its own copy of the
// config, so editing cfg later does not reach p; a test wanting other settings builds a new
// provider from cfg.
struct Bank {
  FakeBank fake{"client-1", key().second};
  CdrConfig cfg;
  std::unique_ptr<CdrProvider> p;
  explicit Bank(bool pkce = true, bool withKey = true) {
    cfg.BaseURL = fake.origin();
    cfg.PrivateKeyPEM = withKey ? key().first : "";
    cfg.KeyID = "kid-1";
    cfg.ClientID = "client-1";
    cfg.UsePKCE = pkce;
    p = std::make_unique<CdrProvider>(cfg);
  }
};

// The dates rest on New Zealand being twelve hours ahead of UTC in May: 20:00 UTC on 1 May is
// 08:00 on 2 May, while 01:00 UTC is 13:00 the same day, and a bare date, read as midnight UTC,
// falls at noon on that day. "1.005" must give 101 cents; going through a binary double would
// yield just under 100.5 and round to 100.
TEST(CdrConvert, AmountsDatesAndHash) {
  struct Case {
    const char* amount;
    const char* indicator;
    const char* booking;
    std::int32_t cents;
    const char* type;
    const char* date;
  } cases[] = {
      {"12.345", "Credit", "2024-05-01T01:00:00Z", 1235, "CREDIT", "2024-05-01"},
      {"0.005", "Credit", "2024-05-01T01:00:00Z", 1, "CREDIT", "2024-05-01"},
      {"1.005", "Credit", "2024-05-01T01:00:00Z", 101, "CREDIT", "2024-05-01"},
      {"12.50", "Debit", "2024-05-01T20:00:00Z", -1250, "DEBIT", "2024-05-02"},
      {"12.50", "DEBIT", "2024-05-01T20:00:00Z", 1250, "CREDIT", "2024-05-02"},
      {"12.50", "debit", "2024-05-01T20:00:00.123+00:00", 1250, "CREDIT", "2024-05-02"},
      {"5", "Credit", "2024-05-01T20:00:00", 500, "CREDIT", "2024-05-02"},
      {"5", "Credit", "2024-05-01", 500, "CREDIT", "2024-05-01"},
  };
  for (const auto& c : cases) {
    // The braces fill ApiTransaction by position, and its fields are all strings, so reordering
    // the struct would still compile but shift values. The amount comes last here, although it
    // leads the case table.
    BankTxn t = convertTransaction("acc-1", {"tx-1", "", c.indicator, "Booked", c.booking, "info", c.amount});
    EXPECT_EQ(t.AmountCents, c.cents) << c.amount;
    EXPECT_EQ(t.Type, c.type) << c.amount;
    EXPECT_EQ(t.DateText, c.date) << c.booking;
    // An empty bank reference leaves the field unset instead of holding an empty text.
    EXPECT_FALSE(t.Reference) << c.amount;
  }
  BankTxn t = convertTransaction("acc-1", {"tx-1", "REF", "Debit", "Booked", "2024-05-01T20:00:00Z", "x", "12.50"});
  // The literal digest catches a change in what is hashed or how it is formatted, which comparing
  // two freshly computed hashes could miss.
  EXPECT_EQ(t.Hash, "5d3f6a009283bed3564d7d0979c2b5d2bbfb2574d70423e828c000a4dfb60d26");
  EXPECT_EQ(t.Reference, "REF");
  EXPECT_NE(convertTransaction("acc-2", {"tx-1", "", "Debit", "", "2024-05-01T20:00:00Z", "", "12.50"}).Hash, t.Hash);
  // rfind with position 0 is a prefix test: the message must begin with the quoted bad value, and
  // what follows is left open.
  EXPECT_EQ(cdrFailure([] {
              convertTransaction("a", {"t", "", "Credit", "", "2024-05-01", "", "abc"});
            }).rfind("parse amount \"abc\"", 0),
            0u);
  EXPECT_EQ(cdrFailure([] {
              convertTransaction("a", {"t", "", "Credit", "", "May 2024", "", "1"});
            }).rfind("parse date \"May 2024\"", 0),
            0u);
  // 99999999.00 is 9,999,999,900 cents, above the 32-bit maximum of 2,147,483,647, so conversion
  // must throw instead of wrapping.
  EXPECT_NE(cdrFailure([] { convertTransaction("a", {"t", "", "Credit", "", "2024-05-01", "", "99999999.00"}); }), "");
}

TEST(Cdr, PKCE) {
  // This pair is the worked example of RFC 7636, so the check does not depend on our own hashing.
  EXPECT_EQ(PKCEChallenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  PKCE a = CdrProvider::GeneratePKCE(), b = CdrProvider::GeneratePKCE();
  // 43 characters is the unpadded base64url length of 32 bytes: 256 bits at 6 per character,
  // rounded up. It is also the shortest verifier the standard allows.
  EXPECT_EQ(a.Verifier.size(), 43u);
  EXPECT_EQ(a.Challenge, PKCEChallenge(a.Verifier));
  EXPECT_EQ(a.Verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_NE(a.Verifier, b.Verifier);
}

TEST(Cdr, AccountsAndTransactions) {
  Bank b;
  const auto ctx = Context::WithTimeout(std::chrono::seconds(10));
  auto accounts = b.p->ListAccounts(ctx, "at-1");
  ASSERT_EQ(accounts.size(), 1u);
  EXPECT_EQ(accounts[0].AccountName, "Rent");
  EXPECT_EQ(accounts[0].Provider, "cdr");
  EXPECT_EQ(b.p->VerifyAndGetAccount(ctx, "at-1", "").AccountID, "acc-1");  // the proxy's empty id
  // Blanking one field at a time walks the display name's fallbacks: nickname, then description,
  // then the account id.
  b.fake.accounts[0]["Nickname"] = "";
  EXPECT_EQ(b.p->VerifyAndGetAccount(ctx, "at-1", "acc-1").AccountName, "Cheque");
  b.fake.accounts[0]["Description"] = "";
  EXPECT_EQ(b.p->VerifyAndGetAccount(ctx, "at-1", "acc-1").AccountName, "acc-1");
  b.fake.accountNull = true;
  EXPECT_EQ(cdrFailure([&] { b.p->VerifyAndGetAccount(ctx, "at-1", "acc-1"); }), "no account data returned");
  // A 403 on the account list keeps the status and the bank's wording, whereas on transactions,
  // further down, it reads as a revoked token. The flag stays set until the subscription-key step
  // resets it.
  b.fake.accounts403 = true;
  EXPECT_EQ(cdrFailure([&] { b.p->ListAccounts(ctx, "at-1"); }),
            "CDR API returned 403: consent does not cover accounts");
  EXPECT_EQ(cdrFailure([&] { b.p->VerifyAndGetAccount(ctx, "nope", "acc-1"); }), "unauthorized: token may be revoked");

  json first = json::array();
  for (int i = 0; i < 10; ++i)
    first.push_back(FakeBank::Txn("tx-" + std::to_string(i), i % 2 ? "Debit" : "Credit", i == 3 ? "abc" : "12.50",
                                  "2024-05-01T20:00:00Z"));
  b.fake.pages = {first, json::array({FakeBank::Txn("tx-p", "Credit", "1", "2024-05-02", "", "Pending"),
                                      FakeBank::Txn("tx-10", "DEBIT", "3.00", "2024-05-02T08:00:00")})};
  const auto since = std::chrono::sys_days{std::chrono::year{2024} / 2 / 1};
  // Forgets the earlier account calls, so the two requests counted below are exactly the two
  // pages.
  b.fake.clear();
  auto lines = b.p->FetchTransactions(ctx, "at-1", "acc-1", since);
  ASSERT_EQ(lines.size(), 10u);  // one bad amount and one pending line left out
  // Nine lines survive the first page (tx-3 has the bad amount), which puts tx-10 at index 9. Its
  // upper-case "DEBIT" is not the exact "Debit", hence plus 300.
  EXPECT_EQ(lines[9].ProviderID, "tx-10");
  EXPECT_EQ(lines[9].AmountCents, 300);
  auto seen = b.fake.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].target,
            "/open-banking-nz/v2.3/accounts/acc-1/transactions?fromBookingDateTime=2024-02-01T00:00:00Z");
  EXPECT_EQ(seen[0].headers.count("ocp-apim-subscription-key"), 0u);
  EXPECT_TRUE(b.fake.problems().empty()) << b.fake.problems()[0];

  b.fake.foreignNext = "http://127.0.0.2:1/x";
  b.fake.clear();
  // A next link to another host must throw, not quietly return the first page's lines as if
  // complete. The fake sees one request, that first page.
  EXPECT_NE(cdrFailure([&] { b.p->FetchTransactions(ctx, "at-1", "acc-1", since); }).find("outside"),
            std::string::npos);
  EXPECT_EQ(b.fake.requests().size(), 1u);
  b.fake.foreignNext.clear();
  for (int status : {401, 403}) {
    b.fake.txnStatus = status;
    EXPECT_EQ(cdrFailure([&] { b.p->FetchTransactions(ctx, "at-1", "acc-1", since); }),
              "unauthorized: token may be revoked");
  }
  b.fake.txnStatus = 500;
  EXPECT_EQ(cdrFailure([&] { b.p->FetchTransactions(ctx, "at-1", "acc-1", since); }),
            "CDR API returned 500: bank says no");

  // The subscription key goes on every account call once configured.
  b.cfg.SubscriptionKey = "sub-1";
  b.fake.subscriptionKey = "sub-1";
  b.fake.txnStatus = 200;
  b.fake.accounts403 = false;
  // A second provider is needed because b.p still holds the config without the key.
  CdrProvider withKey(b.cfg);
  EXPECT_EQ(withKey.ListAccounts(ctx, "at-1").size(), 1u);
  EXPECT_TRUE(b.fake.problems().empty()) << b.fake.problems()[0];
}

TEST(Cdr, ConsentFlowWithPAR) {
  Bank b;
  const auto ctx = Context::WithTimeout(std::chrono::seconds(10));
  OAuthConfig o = b.p->OAuth();
  EXPECT_EQ(o.TokenURL, b.fake.origin() + "/oauth/v2.0/token");
  std::string cc = b.p->GetClientToken(ctx, o);
  EXPECT_EQ(cc, "cc-1");
  ConsentResponse consent = b.p->CreateConsent(ctx, cc);
  EXPECT_EQ(consent.ConsentID, "consent-1");
  json body = json::parse(b.fake.lastConsentBody());
  // Searching the raw body pins the key order and spacing, which the parsed JSON would hide.
  EXPECT_EQ(b.fake.lastConsentBody().find(R"({"Data":{"Consent":{"Permissions":["ReadAccountsBasic",)"), 0u);
  EXPECT_EQ(body["Data"]["Consent"]["Permissions"].size(), 7u);
  EXPECT_EQ(body["Data"]["Consent"]["ExpirationDateTime"].get<std::string>().back(), 'Z');

  // The same pair must serve both ends: the challenge goes into the signed request, the verifier
  // into the code exchange.
  PKCE pk = CdrProvider::GeneratePKCE();
  std::string url = b.p->BuildAuthorizeURLSigned(o, "https://cloud.example/cb", "st-1", consent.ConsentID, pk);
  http::Values q = http::ParseQuery(url.substr(url.find('?') + 1));
  // With a pushed request the URL carries just these two parameters; state, redirect and scope
  // travel in the pushed object.
  EXPECT_EQ(q.Pairs().size(), 2u);
  EXPECT_EQ(q.Get("client_id"), "client-1");
  EXPECT_EQ(q.Get("request_uri"), "urn:fake:par:1");

  HttpRequest r;
  r.url = url;
  auto a = Send({}, r);
  EXPECT_EQ(a.status, 302);
  TokenResponse t = b.p->ExchangeCode(ctx, o, "c1", "https://cloud.example/cb", pk.Verifier);
  EXPECT_EQ(t.AccessToken, "at-1");
  EXPECT_EQ(t.RefreshToken, "rt-1");
  EXPECT_EQ(t.ExpiresIn, 3600);
  EXPECT_NE(b.fake.lastTokenBody().find("client-assertion-type%3Ajwt-bearer"), std::string::npos);
  b.fake.refreshWithoutRefresh = true;
  TokenResponse renewed = b.p->RefreshToken(ctx, o, "rt-1");
  EXPECT_EQ(renewed.AccessToken, "at-1-renewed");
  // The old token is not filled in when the bank sends no new one, so a caller has to keep "rt-1"
  // itself.
  EXPECT_EQ(renewed.RefreshToken, "");
  EXPECT_TRUE(b.fake.problems().empty()) << b.fake.problems()[0];

  // A verifier that does not match the challenge is noticed by the bank.
  b.p->ExchangeCode(ctx, o, "c1", "https://cloud.example/cb", CdrProvider::GeneratePKCE().Verifier);
  // The fake records the mismatch but still answers, so the exchange does not throw. The count is
  // one because the list was checked empty just before.
  EXPECT_EQ(b.fake.problems().size(), 1u);
}

TEST(Cdr, FailuresAndFallbacks) {
  Bank b(/*pkce=*/false);
  const auto ctx = Context::WithTimeout(std::chrono::seconds(10));
  OAuthConfig o = b.p->OAuth();
  // When the push is refused, the URL falls back to carrying the signed request object itself in
  // "request", beside the ordinary parameters.
  b.fake.par400 = true;
  std::string url = b.p->BuildAuthorizeURLSigned(o, "https://cloud.example/cb", "st-1", "consent-1", {});
  http::Values q = http::ParseQuery(url.substr(url.find('?') + 1));
  EXPECT_FALSE(q.Get("request").empty());
  EXPECT_EQ(q.Get("response_type"), "code");
  EXPECT_EQ(q.Get("scope"), "openid accounts");
  EXPECT_FALSE(q.Has("request_uri"));
  HttpRequest r;
  r.url = url;
  EXPECT_EQ(Send({}, r).status, 302);  // the fake checks the request object too
  b.fake.par400 = false;
  // Here the push succeeds but its answer lacks the URI; called directly, the step throws and
  // quotes the body.
  b.fake.parNoURI = true;
  EXPECT_EQ(cdrFailure([&] { b.p->pushAuthorizationRequest(o, "x"); }),
            "PAR response missing request_uri: {\"expires_in\":90}");

  b.fake.clientCredsFail = true;
  EXPECT_EQ(cdrFailure([&] { b.p->GetClientToken(ctx, o); }), "client credentials returned 401: invalid_client");
  // A 202 counts as failure despite being a 2xx status.
  b.fake.consent202 = true;
  EXPECT_EQ(cdrFailure([&] { b.p->CreateConsent(ctx, "cc-1"); }),
            "consent creation returned 202: {\"Data\":{\"Status\":\"Pending\"}}");
  b.fake.tokenFail = true;
  EXPECT_EQ(cdrFailure([&] { b.p->ExchangeCode(ctx, o, "c1", "https://cloud.example/cb", ""); }),
            "token endpoint returned 400: {\"error\":\"invalid_grant\"}");
  EXPECT_TRUE(b.fake.problems().empty()) << b.fake.problems()[0];

  // Without a key, steps needing a client assertion fail, while the plain authorize URL, which
  // signs nothing, still works.
  Bank keyless(false, false);
  EXPECT_EQ(cdrFailure([&] { keyless.p->GetClientToken(ctx, keyless.p->OAuth()); }),
            "build client assertion: private key not configured");
  std::string plain = keyless.p->BuildAuthorizeURL(keyless.p->OAuth(), "https://x/cb", "s", {});
  EXPECT_EQ(plain, keyless.fake.origin() +
                       "/oauth/v2.0/authorize?client_id=client-1&redirect_uri=https%3A%2F%2Fx%2Fcb&response_type=code&"
                       "scope=openid+accounts&state=s");
}

}  // namespace
}  // namespace bankfeed
