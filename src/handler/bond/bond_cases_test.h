// The bond feature's cases, run on SQLite and on PostgreSQL (bond_test.cpp, bond_pg_test.cpp).
#pragma once
#include "handler/bond/bond_env_test.h"

#include <nlohmann/json.hpp>

#include "handler/banking/bank_sync.h"
#include "handler/bond/bond_connection.h"

namespace bondtest {

// The connection as a browser makes it: connect, the identity provider's consent, the callback.
// Waits (bounded) for the background registration a completed connection starts: the fake saw it
// and the owner's row holds its submission id.
inline void awaitRegistration(Env& e, const std::string& owner, size_t before) {
  // The submission id is written after the service has answered, so seeing the request is not
  // enough. The loop below polls the row as well.
  e.awaitRequests("/registration", before + 1);
  // At most 300 polls of 10 ms, about 3 seconds. The expected id follows the fake's count: with
  // before = 0 it is REG-1. On a time-out the function returns without a failure, and the caller's
  // own expectations then report the missing id.
  for (int i = 0; i < 300; ++i) {
    if (e.text("SELECT registration_submission_id FROM bond_connections WHERE owner_id = $1::uuid", {owner}) ==
        "REG-" + std::to_string(before + 1))
      return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Runs connect and callback through the same cookie jar and returns the callback's response. The
// registration count is taken before connecting, because the background task may reach the fake
// before this function looks again.
inline http::Response connectFlow(Env& e, const std::string& owner, const std::string& query = "") {
  const size_t before = e.fake.requests("/registration").size();
  auto start = e.call(handler::UIBondConnect, owner, "GET", "/api/bond/connect" + query);
  EXPECT_EQ(start.status, 302) << start.body;
  std::string back = e.fake.authorize(start.headers.Get("Location"));
  const auto q = back.find('?');
  // The callback is called with no owner: it must find the owner in the signed tb_bond_owner
  // cookie, not in the request context. Of the address the fake returns, just the query string is
  // used.
  auto res = e.call(handler::UIBondCallback, "", "GET", "/callback/bond" + back.substr(q));
  // Both flashes mean that the tokens were stored and a registration was started. For another
  // outcome there is nothing to wait for.
  if (res.headers.Get("Location").find("flash.bond_ts_connected") != std::string::npos ||
      res.headers.Get("Location").find("flash.bond_authenticated") != std::string::npos)
    awaitRegistration(e, owner, before);
  return res;
}

// Sets the lifetime the fake gives its tokens for this one connection, then puts back 3600 seconds
// so that a later refresh gets a full hour. An empty landlord leaves the row's number as it was.
// The jar is emptied last, so no flow cookie reaches the test that follows.
inline void Env::connect(const std::string& owner, std::chrono::seconds expiresIn, const std::string& landlord) {
  fake.setExpiresIn(expiresIn.count());
  auto res = connectFlow(*this, owner);
  EXPECT_EQ(res.headers.Get("Location"), "/app/settings?flash=flash.bond_ts_connected");
  fake.setExpiresIn(3600);
  if (!landlord.empty())
    exec(owner, "UPDATE bond_connections SET landlord_number = $2 WHERE owner_id = $1::uuid", {owner, landlord});
  jar.clear();
}

// The steps build on one another and count from a fresh fake: A's first registration has to be
// REG-1, and B must have no row until its own flow near the end.
inline void connectionCases(Env& e) {
  // Not configured: both routes answer 501 whatever the query.
  e.unconfigure();
  for (auto fn : {handler::UIBondConnect, handler::UIBondCallback}) {
    auto res = e.call(fn, kA, "GET", "/api/bond/connect?bond_choice=existing&code=x&state=y");
    EXPECT_EQ(res.status, 501);
    EXPECT_EQ(res.body, "Bond API not configured\n");
  }
  e.configure();

  // Connect: the authorisation URL with its keys in alphabetical order, and six flow cookies.
  auto start = e.call(handler::UIBondConnect, kA, "GET", "/api/bond/connect?bond_choice=existing&bond_lnl=+287094+&bond_name=Lee+Lim");
  // The assertion leaves the function on failure, since the steps below need the Location and its
  // cookies.
  ASSERT_EQ(start.status, 302);
  const std::string loc = start.headers.Get("Location");
  // The state is random, so the comparison stops at "&state=".
  EXPECT_TRUE(loc.starts_with(e.fake.authorizeURL() + "?client_id=bond-client&p=b2c_1a_api_consent_susi&redirect_uri=https%3A%2F%2Fexample.test%2Fcallback%2Fbond&response_type=code&scope=" +
                              http::QueryEscape(e.fake.origin() + "/sandbox/BOND:manage offline_access") + "&state="))
      << loc;
  auto cookies = start.headers.Values("Set-Cookie");
  // Six, because connect is called directly here. The seventh cookie, tb_bond_return, is set by
  // startBondOAuth.
  ASSERT_EQ(cookies.size(), 6u);
  for (const auto& c : cookies) {
    EXPECT_TRUE(c.starts_with("tb_bond_")) << c;
    EXPECT_TRUE(has(c, "Max-Age=600") && has(c, "HttpOnly") && has(c, "SameSite=Lax") && has(c, "Domain=example.test")) << c;
  }
  // "+287094+" in the query decodes to the number with a space on both sides, and connect trims it
  // before it goes into the cookie.
  EXPECT_EQ(e.jar["tb_bond_lnl"], "287094");
  EXPECT_EQ(e.jar["tb_bond_choice"], "existing");

  // A state that differs ends in the time-out flash; the cookies stay for the real return.
  auto wrong = e.call(handler::UIBondCallback, "", "GET", "/callback/bond?state=other&code=c");
  EXPECT_EQ(wrong.headers.Get("Location"), "/app/settings?flash=flash.bond_timeout");

  // The real return: tokens stored sealed, the landlord number normalised, one registration.
  std::string back = e.fake.authorize(loc);
  auto done = e.call(handler::UIBondCallback, "", "GET", "/callback/bond" + back.substr(back.find('?')));
  EXPECT_EQ(done.headers.Get("Location"), "/app/settings?flash=flash.bond_ts_connected");
  awaitRegistration(e, kA, 0);
  const std::string issued = e.fake.issuedAccessTokens().back();
  const std::string stored = e.text("SELECT access_token FROM bond_connections WHERE owner_id = $1::uuid", {kA});
  // Three checks on the sealing: the column is not the token, does not contain it, and opens to it
  // again.
  EXPECT_NE(stored, issued);
  EXPECT_FALSE(has(stored, issued));
  EXPECT_EQ(handler::decryptToken(e.h, stored), issued);
  EXPECT_EQ(e.text("SELECT landlord_number FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "LNL-00287094");
  // Exactly one registration also shows that the callback with the wrong state started none.
  ASSERT_EQ(e.fake.requests("/registration").size(), 1u);
  auto reg = nlohmann::json::parse(e.fake.requests("/registration")[0].body);
  EXPECT_EQ(reg["landlord"]["landlordId"], "LNL-00287094");
  // "Lee Lim" went through the cookie as "Lee+Lim", was unescaped and then split at the first
  // space. The typed name takes the place of the one on the owner's record.
  EXPECT_EQ(reg["landlordContact"]["firstName"], "Lee");
  EXPECT_EQ(reg["landlord"]["contactPhone"], "0000000000");
  EXPECT_EQ(e.text("SELECT registration_submission_id FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "REG-1");
  for (const char* c : {"tb_bond_state", "tb_bond_owner", "tb_bond_choice", "tb_bond_lnl", "tb_bond_email", "tb_bond_name"})
    EXPECT_EQ(e.jar.count(c), 0u) << c;
  EXPECT_EQ(e.count("SELECT COUNT(*) FROM bond_connections WHERE owner_id = $1::uuid", {kB}), 0);
  EXPECT_TRUE(handler::hasValidBondConnection(e.h, kA));
  EXPECT_FALSE(handler::hasValidBondConnection(e.h, kB));

  // A reconnection keeps the landlord number and the registration id.
  auto again = connectFlow(e, kA);
  EXPECT_EQ(again.headers.Get("Location"), "/app/settings?flash=flash.bond_ts_connected");
  EXPECT_EQ(e.text("SELECT landlord_number FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "LNL-00287094");

  // An owner token older than 5 minutes; the provider's refusal; a return cookie off the application.
  e.call(handler::UIBondConnect, kB, "GET", "/api/bond/connect");
  // Six minutes is past the owner token's limit but within the cookies' 600 seconds. The state
  // still matches, so it is the owner token that is refused.
  e.clock.Advance(std::chrono::minutes{6});
  auto late = e.call(handler::UIBondCallback, "", "GET", "/callback/bond?state=" + e.jar["tb_bond_state"] + "&code=c");
  EXPECT_EQ(late.headers.Get("Location"), "/app/settings?flash=flash.bond_invalid_session");
  e.clock.Set(kNow);
  // The refusal is answered before the state is looked at, so it needs no matching cookie. The "|"
  // between flash key and description arrives as %7C.
  auto denied = e.call(handler::UIBondCallback, "", "GET", "/callback/bond?error=access_denied&error_description=User+cancelled");
  EXPECT_EQ(denied.headers.Get("Location"), "/app/settings?flash=flash.bond_connect_failed%7CUser+cancelled");
  e.jar.clear();
  e.jar["tb_bond_return"] = "https://evil.test/";
  auto evil = connectFlow(e, kB);
  EXPECT_EQ(evil.headers.Get("Location"), "/app/settings?flash=flash.bond_ts_connected");
  // The callback before this one cleared the return cookie, so it is set again, now with a path
  // the application accepts.
  e.jar["tb_bond_return"] = "/app/tenancies/" + kTenancy + "/bond-lodge";
  auto home = connectFlow(e, kB);
  EXPECT_EQ(home.headers.Get("Location"), "/app/tenancies/" + kTenancy + "/bond-lodge?flash=flash.bond_authenticated");
  EXPECT_EQ(e.text("SELECT landlord_number FROM bond_connections WHERE owner_id = $1::uuid", {kB}), "<null>");
  e.jar.clear();
}

// Walks one connection across the 5-minute margin by moving the fake clock, and counts the
// requests to /token to tell a reused token from a refreshed one.
inline void refreshCases(Env& e) {
  // 6 minutes left: used as it is. 4 minutes left: refreshed once, then used.
  e.connect(kA, std::chrono::minutes{6});
  // Counted after connecting, because the code exchange is itself a request to /token.
  const size_t grants = e.fake.requests("/token").size();
  const std::string first = e.fake.issuedAccessTokens().back();
  EXPECT_EQ(handler::getValidBondToken(e.h, kA), first);
  EXPECT_EQ(e.fake.requests("/token").size(), grants);
  EXPECT_TRUE(handler::hasValidBondConnection(e.h, kA));
  e.clock.Advance(std::chrono::minutes{2});
  EXPECT_FALSE(handler::hasValidBondConnection(e.h, kA));
  const std::string fresh = handler::getValidBondToken(e.h, kA);
  EXPECT_NE(fresh, first);
  EXPECT_EQ(e.fake.requests("/token").size(), grants + 1);
  EXPECT_TRUE(has(e.fake.requests("/token").back().body, "grant_type=refresh_token"));
  // The same token again shows that the refreshed one was stored: the second call reads it from
  // the row.
  EXPECT_EQ(handler::getValidBondToken(e.h, kA), fresh);
  EXPECT_TRUE(handler::hasValidBondConnection(e.h, kA));

  // A refresh refused: the connection is marked expired and no token is had.
  e.clock.Advance(std::chrono::hours{2});
  e.fake.script("token", 400, R"({"error":"invalid_grant"})");
  try {
    handler::getValidBondToken(e.h, kA);
    ADD_FAILURE() << "a token without a refresh";
  } catch (const handler::NoBondToken& err) {
    EXPECT_TRUE(std::string(err.what()).starts_with("refresh failed: ")) << err.what();
  }
  EXPECT_EQ(e.text("SELECT token_status FROM bond_connections WHERE owner_id = $1::uuid", {kA}), "EXPIRED");
  EXPECT_FALSE(handler::hasValidBondConnection(e.h, kA));
  EXPECT_THROW(handler::getValidBondToken(e.h, kB), handler::NoBondToken);
  // The clock belongs to the shared Env, so it goes back to kNow for whatever runs next.
  e.clock.Set(kNow);
}

}  // namespace bondtest
