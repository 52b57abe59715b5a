// The cloud bank-feed proxy's scenarios, run on SQLite and on PostgreSQL: instance X (owner A)
// connects an account through the loopback bank and syncs it; instance Y (owner B) never
// reaches X's connections.
#pragma once
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bankfeed/cdr.h"
#include "bankfeed/http.h"
#include "bankfeed/testing/fakes.h"
#include "cloudlink/link.h"
#include "handler/banking/license_proxy.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace proxytest {

using json = nlohmann::json;
using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// Monday 2024-05-06, 12:00 in New Zealand.
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2024} / 5 / 6};

// Calls one handler directly, without routing, so the target matters only for what the handler
// itself reads from it, such as a query; that is why many calls below pass just "/". An empty
// grant leaves the Authorization header out altogether.
inline http::Response call(handler::Handler& h, Fn fn, const std::string& method, const std::string& target,
                           const std::string& grant, const std::string& body = "") {
  http::Request r;
  http::SetTarget(r, target);
  r.method = method;
  r.body = body;
  if (!grant.empty()) r.headers.Set("Authorization", "Bearer " + grant);
  http::Response res;
  fn(h, r, res);
  return res;
}

// The table gets only the SHA-256 of the grant, so a caller must keep the plain text to send as
// the bearer token. The grant runs out 30 days after kNow, well beyond the one day by which the
// scenario moves the clock.
inline std::string instance(handler::Handler& h, const std::string& owner, const std::string& grant) {
  const std::string id = runtime::New();
  h.DB->WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO sh_instances (id, owner_id, machine_key, grant_hash, grant_expires_at) VALUES ($1::uuid, "
        "$2::uuid, $3, $4, $5::timestamptz)",
        {id, owner, "mk-" + grant, cloudlink::Sha256Hex(grant), kNow + std::chrono::hours(24 * 30)});
  });
  return id;
}

// One ordered scenario: each step builds on the connection, state and sync count left by those
// before it, so steps can't be reordered freely. `cfg` and `clock` must be the objects `h` points
// to, because both are changed here after the caller has set up `h`.
inline void ConnectAndSync(handler::Handler& h, runtime::Config& cfg, runtime::FakeClock& clock, const std::string& a,
                           const std::string& b) {
  using namespace handler;
  // One key pair per process, shared by later runs; the fake bank and the client configuration
  // must get halves of the same pair.
  static const auto key = bankfake::NewRSAKey();
  bankfake::FakeBank bank("client-1", key.second);
  bankfeed::CdrConfig c;
  c.BaseURL = bank.origin();
  c.PrivateKeyPEM = key.first;
  c.KeyID = "kid-1";
  c.ClientID = "client-1";
  c.UsePKCE = true;
  // Start with no providers, which the "unknown CDR provider" check needs. A failed ASSERT returns
  // early and skips the reset at the end, so this one also clears what such a run left behind.
  bankfeed::ResetRegistry();
  cfg.AppEnv = "production";
  cfg.SHLinkEnabled = true;
  cfg.AppDomain = "cloud.example";
  instance(h, a, "grant-x");
  instance(h, b, "grant-y");
  const std::string done = "https://tallowbrook/app/bank/sh/cdr/done?x=1";
  const std::string start = json{{"provider", "cdr"}, {"callback_url", done}}.dump();

  auto res = call(h, LicenseProxyCDROAuthStart, "POST", "/api/license/proxy/cdr/oauth/start", "", start);
  EXPECT_EQ(res.status, 401);
  EXPECT_EQ(json::parse(res.body)["error"], "Authorization: Bearer <grant-token> required");
  res = call(h, LicenseProxyCDROAuthStart, "POST", "/api/license/proxy/cdr/oauth/start", "grant-z", start);
  EXPECT_EQ(json::parse(res.body)["error"], "Invalid or expired grant token - call /api/sh/heartbeat to renew");
  // The grant is good here but nothing is registered yet, so this check has to come before
  // Register.
  res = call(h, LicenseProxyCDROAuthStart, "POST", "/api/license/proxy/cdr/oauth/start", "grant-x", start);
  EXPECT_EQ(res.status, 400);
  EXPECT_EQ(json::parse(res.body)["error"], "unknown CDR provider \"cdr\"");
  bankfeed::Register(std::make_shared<bankfeed::CdrProvider>(c));
  // One fault each: the scheme is not https, the path is not kProxyCallbackPath, and there is user
  // information before the host.
  for (const char* bad : {"http://tallowbrook/app/bank/sh/cdr/done", "https://tallowbrook/elsewhere",
                          "https://evil@tallowbrook/app/bank/sh/cdr/done"}) {
    res = call(h, LicenseProxyCDROAuthStart, "POST", "/", "grant-x",
               json{{"provider", "cdr"}, {"callback_url", bad}}.dump());
    EXPECT_EQ(json::parse(res.body)["error"], "invalid callback_url") << bad;
  }
  res = call(h, LicenseProxyCDROAuthStart, "POST", "/", "grant-x", "{}");
  EXPECT_EQ(json::parse(res.body)["error"], "provider and callback_url required");

  res = call(h, LicenseProxyCDROAuthStart, "POST", "/", "grant-x", start);
  ASSERT_EQ(res.status, 200) << res.body;
  const std::string authURL = json::parse(res.body)["auth_url"];
  EXPECT_EQ(authURL.rfind(bank.origin() + "/oauth/v2.0/authorize?client_id=client-1&request_uri=", 0), 0u);

  // The customer consents at the bank, which sends the browser to the cloud's callback.
  bank.accounts[0]["Nickname"] = "A & B #1";
  // Send hands back the 302 instead of following it, so the bank's redirect can be inspected and
  // its code and state passed to the callback by hand.
  bankfeed::HttpRequest follow;
  follow.url = authURL;
  auto at = bankfeed::Send({}, follow);
  ASSERT_EQ(at.status, 302);
  ASSERT_EQ(at.location.rfind("https://cloud.example/api/license/proxy/cdr/oauth/callback?code=c1&state=sh-", 0), 0u)
      << at.location;
  const std::string query = at.location.substr(at.location.find('?'));
  // The returning browser carries no grant; the state in the query is what ties it to the instance
  // that started.
  res = call(h, LicenseProxyCDROAuthCallback, "GET", "/callback/license/cdr" + query, "");
  EXPECT_EQ(res.status, 302);
  // The return URL already has a query (x=1), so the results are appended with "&". The name is
  // form-encoded, otherwise its own "&" and "#" would cut the URL short.
  EXPECT_EQ(res.headers.Get("Location"),
            "https://tallowbrook/app/bank/sh/cdr/done?x=1&status=ok&account_id=acc-1&account_name=A+%26+B+%231");
  // A state works once: the same query again finds nothing.
  res = call(h, LicenseProxyCDROAuthCallback, "GET", "/callback/license/cdr" + query, "");
  EXPECT_EQ(res.status, 400);
  EXPECT_NE(res.body.find("state not found or expired"), std::string::npos);
  EXPECT_TRUE(bank.problems().empty()) << bank.problems()[0];

  res = call(h, LicenseProxyCDRConnections, "GET", "/", "grant-x");
  json conns = json::parse(res.body);
  ASSERT_EQ(conns.size(), 1u);
  EXPECT_EQ(conns[0]["account_name"], "A & B #1");
  EXPECT_FALSE(conns[0].contains("last_synced_at"));
  EXPECT_EQ(json::parse(call(h, LicenseProxyCDRConnections, "GET", "/", "grant-y").body), json::array());

  // Instance Y asks for X's account: not found, and nothing of X's changes.
  const std::string syncBody =
      json{{"provider", "cdr"}, {"account_id", "acc-1"}, {"since", "2024-04-01T00:00:00Z"}}.dump();
  // Y's refused calls must not use up X's daily syncs either: X still gets its two below.
  res = call(h, LicenseProxyCDRSync, "POST", "/", "grant-y", syncBody);
  EXPECT_EQ(res.status, 404);
  EXPECT_EQ(call(h, LicenseProxyCDRDisconnect, "DELETE", "/", "grant-y", json{{"provider", "cdr"}}.dump()).status, 404);

  // 20:00 UTC on 1 May is 08:00 on 2 May in New Zealand, hence the date expected below; a debit of
  // 12.50 becomes -1250 cents. The second line has an empty id and is still counted.
  bank.pages = {json::array({bankfake::FakeBank::Txn("tx-1", "Debit", "12.50", "2024-05-01T20:00:00Z", "power"),
                             {{"TransactionId", ""},
                              {"CreditDebitIndicator", "Credit"},
                              {"BookingDateTime", "2024-05-01"},
                              {"Amount", {{"Amount", "1.00"}}}}})};
  res = call(h, LicenseProxyCDRSync, "POST", "/", "grant-x", syncBody);
  ASSERT_EQ(res.status, 200) << res.body;
  json got = json::parse(res.body);
  EXPECT_EQ(got["count"], 2);
  EXPECT_EQ(got["since"], "2024-04-01T00:00:00Z");
  EXPECT_EQ(got["transactions"][0], (json{{"id", "tx-1"},
                                          {"date", "2024-05-02"},
                                          {"description", "power"},
                                          {"amount_cents", -1250},
                                          {"type", "DEBIT"}}));
  bank.pages = {json::array()};
  // This uses the second of the day's two syncs although the body is refused, so the valid request
  // after it gets 429.
  res = call(h, LicenseProxyCDRSync, "POST", "/", "grant-x", "not json");  // counts, then refused
  EXPECT_EQ(res.status, 400);
  res = call(h, LicenseProxyCDRSync, "POST", "/", "grant-x", syncBody);
  EXPECT_EQ(res.status, 429);
  EXPECT_EQ(json::parse(res.body)["error"], "Daily CDR sync limit reached (2 per day).");
  // Noon on 7 May in New Zealand: a new date, so the allowance starts again.
  clock.Advance(std::chrono::hours(24));
  // A `since` that can't be read falls back to three months before now instead of failing: 7 May
  // gives 7 February.
  res = call(h, LicenseProxyCDRSync, "POST", "/", "grant-x",
             json{{"provider", "cdr"}, {"account_id", "acc-1"}, {"since", "yesterday"}}.dump());
  ASSERT_EQ(res.status, 200) << res.body;
  got = json::parse(res.body);
  // With no lines from the bank the field is null, not an empty array.
  EXPECT_TRUE(got["transactions"].is_null());
  EXPECT_EQ(got["since"], "2024-02-07T00:00:00Z");  // three months before now
  EXPECT_TRUE(
      json::parse(call(h, LicenseProxyCDRConnections, "GET", "/", "grant-x").body)[0].contains("last_synced_at"));

  EXPECT_EQ(call(h, LicenseProxyCDRDisconnect, "DELETE", "/", "grant-x", json{{"provider", "cdr"}}.dump()).status, 200);
  EXPECT_EQ(call(h, LicenseProxyCDRDisconnect, "DELETE", "/", "grant-x", json{{"provider", "cdr"}}.dump()).status, 404);
  // The registered provider points at `bank`, which is gone once this function returns.
  bankfeed::ResetRegistry();
}

}  // namespace proxytest
