// The listing site (Trade Me) end to end against its loopback fake, run on each database: the
// answers without a consumer key, connect and callback (the signed request-token header, the
// sealed connection row, reconnecting, a lapsed owner token, missing cookies, failed steps),
// the new-listing form, publish (the listing document, photos, a second publish refused, each
// failure the site can answer), withdraw (only the property's live listing), the place pickers
// and the operator's reload of the places, and another account kept out of all of it.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "auth/token.h"
#include "crypto/crypto.h"
#include "handler/banking/bank_sync.h"
#include "handler/listings/trademe_listing.h"
#include "handler/properties/summary_seed_testing.h"
#include "http/url.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/store.h"
#include "templates/layout.h"
#include "trademe/client.h"
#include "trademe/testing/fake_trademe.h"

namespace handler::tradeflow {

using ::testing::HasSubstr;
using ::testing::Not;
namespace fake = trademefake;

// Plays one long scenario through the listing handlers, calling them as plain functions with
// hand-built requests and reading back the redirect, the page, the database rows and the requests
// the fake site recorded. The steps share one site, one database, one property and one clock, and
// each builds on the state the last one left: the callback stores the connection that publishing
// needs, the reload stores the places the pickers read, and a withdrawal frees the property for
// the next publish. Moving or removing a step can therefore break later ones.
constexpr const char* kDomain = "app.tallowbrook.test";

// Keeps objects in a map, so a test can add a photo by writing to objects directly and leave one
// out to stand for a lost file. A second put under the same key replaces the first, and deleting
// an absent key does nothing.
class MemoryDocs : public store::DocumentStore {
 public:
  std::map<std::string, std::string> objects;
  void Delete(std::string_view key) override { objects.erase(std::string(key)); }
  // map::at throws std::out_of_range for a key that was not stored, so a read of a lost photo
  // fails with an exception and not with empty data.
  std::string GetObject(std::string_view key) override { return objects.at(std::string(key)); }
  std::string PresignGet(std::string_view key, std::string_view) override { return "/docs/" + std::string(key); }
  std::string PresignGetInline(std::string_view key, std::string_view) override { return "/docs/" + std::string(key); }
  std::string PresignPut(std::string_view, std::string_view) override { return ""; }
  void PutObject(std::string_view key, std::string_view, std::string_view data) override {
    objects[std::string(key)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// The console operator the console's route is called as (its change is recorded under it).
inline const std::string kOperator = "a0000000-0000-4000-8000-00000000000a";

// An empty field leaves that part out of the request: no owner means nobody is signed in, no
// cookies means no Cookie header. Designated initialisers must follow the order of declaration, so
// reordering these fields stops the callers below from compiling.
struct Call {
  std::string method = "GET", target, owner, cookies, body;
  std::string admin;  // the console operator of the request, for the console's routes
  std::vector<std::pair<std::string, std::string>> params;
};

// Runs the handler without a router, so whatever a route would supply has to come from the Call:
// path parameters go in params, and the operator goes straight into the context. The account is
// loaded from h.DB, which must already hold the owner.
inline http::Response call(Handler& h, Fn fn, const Call& c) {
  http::Request r;
  http::SetTarget(r, c.target);
  r.method = c.method;
  r.host = kDomain;
  r.tls = true;
  if (!c.owner.empty()) {
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void. After a
    // failure here the handler still runs, without a loaded account.
    EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, c.owner)) << c.owner;
  }
  r.ctx.adminID = c.admin;
  r.ctx.locale = "en";
  r.params = c.params;
  if (!c.cookies.empty()) r.headers.Add("Cookie", c.cookies);
  // The form content type goes with a body only, so a POST without fields, such as the disconnect,
  // carries neither.
  if (!c.body.empty()) {
    r.headers.Add("Content-Type", "application/x-www-form-urlencoded");
    r.body = c.body;
  }
  http::Response res;
  fn(h, r, res);
  return res;
}

// Sends GET only for the action "new" without a body, and POST for the rest, even when the body is
// empty. The id is given twice, in the path and in params, since no router takes it out of the
// path.
inline http::Response onProperty(Handler& h, Fn fn, const std::string& owner, const std::string& id,
                                 const std::string& action, const std::string& body = "") {
  return call(h, fn,
              {.method = body.empty() && action == "new" ? "GET" : "POST",
               .target = "/app/properties/" + id + "/trademe/" + action,
               .owner = owner,
               .body = body,
               .params = {{"id", id}}});
}

inline std::string location(const http::Response& r) { return r.headers.Get("Location"); }

// The text a redirect's flash shows, as the page shell renders it.
inline std::string flashText(const http::Response& r) {
  std::string loc = location(r);
  auto q = loc.find('?');
  if (q == std::string::npos) return "";
  std::string query = loc.substr(q + 1);
  // The fragment has to go before parsing, or it would become part of the last value:
  // "flash=flash.trademe_disconnected#integrations" must give "flash.trademe_disconnected". A
  // location without a query has already returned an empty text.
  if (auto hash = query.find('#'); hash != std::string::npos) query.resize(hash);
  http::RequestContext ctx;
  ctx.locale = "en";
  html::Html out;
  html::flashBanner(out, ctx, http::ParseQuery(query).Get("flash"));
  return out.str();
}

// Takes the text between "name=" and the first semicolon: in "tb_tm_rts=RTS; Path=/" the value
// starts at 10 and the semicolon is at 13, so 13 - 9 - 1 = 3 characters, "RTS". Without a
// semicolon the length is huge and substr stops at the end. A missing cookie and an empty one both
// give "".
inline std::string cookieValue(const http::Response& r, const std::string& name) {
  for (const auto& v : r.headers.Values("Set-Cookie"))
    if (v.rfind(name + "=", 0) == 0) return v.substr(name.size() + 1, v.find(';') - name.size() - 1);
  return "";
}

// Starts at -1 so that a query which writes no result cannot pass for a count of 0. The read runs
// as the given owner, so row-level security applies to it where the database has it.
inline std::int64_t count(store::Store& db, const std::string& owner, const std::string& sql, store::Args args = {}) {
  std::int64_t n = -1;
  db.WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
  return n;
}

// Returns a marker for a missing attribute, so a failed check tells it from an empty value.
// get<std::string> throws if the value is a JSON number or boolean, so the checks also hold the
// document to text values such as "450" and "false".
inline std::string attribute(const nlohmann::json& doc, const std::string& name) {
  for (const auto& a : doc["Attributes"])
    if (a["Name"] == name) return a["Value"].get<std::string>();
  return "<absent>";
}

// Points the three site addresses at the fake. The consumer key and secret must equal those the
// fake is built with in run, and the secret has a space and an ampersand so that the signature
// check covers escaping. The token key is derived from SecretKey, so it has to be set after it.
inline void configure(runtime::Config& cfg, const std::string& origin) {
  cfg.AppDomain = kDomain;
  cfg.SecretKey = "trademe-flow-secret-key-of-32-characters!";
  cfg.TokenEncryptionKey = crypto::TokenKeyFromSecret(cfg.SecretKey);
  cfg.TradeConsumerKey = "ck";
  cfg.TradeConsumerSecret = "a b&c";
  cfg.TradeSandbox = false;
  cfg.TradeOAuthURL = origin;
  cfg.TradeAPIURL = origin + "/v1";
  cfg.TradeWebURL = origin + "/web";
}

// cfg and clock must be the same objects h points to, because the scenario changes both while it
// runs and expects the handlers to notice. Both owners must exist already; a goes through the
// whole flow, and b is the account that must be kept out.
inline void run(Handler& h, runtime::Config& cfg, runtime::FakeClock& clock, store::Store& db, const std::string& a,
                const std::string& b) {
  fake::FakeTradeMe site("ck", "a b&c", std::string("https://") + kDomain + "/callback/trademe");
  configure(cfg, site.origin());
  // Eight bedrooms is deliberately above the 6 that the listing attribute is expected to carry,
  // which the publish step checks.
  const std::string p =
      summaryseed::property(db, a, {.address = "12 Queen St", .city = "Auckland", .type = "townhouse", .bedrooms = 8});
  // Signed at the starting time and reused by the callbacks below, so they must run before the
  // clock is moved past its lifetime.
  const std::string own = auth::SignTradeOwnerToken(a, cfg.SecretKey, clock);
  const std::string callback = "/callback/trademe?oauth_token=RT&oauth_verifier=V";

  // Without a consumer key nothing reaches the site and nothing claims success.
  cfg.TradeConsumerKey.clear();
  {
    EXPECT_EQ(call(h, TradeConnect, {.target = "/app/settings/integrations/trademe/connect", .owner = a}).status, 404);
    EXPECT_EQ(call(h, TradeCallback, {.target = callback, .cookies = "tb_tm_rts=RTS; tb_tm_own=" + own}).status, 404);
    for (auto [fn, action] : {std::pair{Fn(TradeNewPage), "new"}, std::pair{Fn(TradePublish), "publish"},
                              std::pair{Fn(TradeWithdraw), "withdraw"}}) {
      // action is a C string, so one side is made a std::string to compare text and not addresses.
      // The empty body for "new" is also what makes onProperty send a GET.
      auto res = onProperty(h, fn, a, p, action, action == std::string("new") ? "" : "tm_suburb_id=111&listing_id=5");
      EXPECT_EQ(location(res), "/app/properties/" + p + "/summary?flash=ERR:flash.trademe_not_configured") << action;
    }
    EXPECT_EQ(location(call(h, OverlordTradeSeedLocations,
                            {.method = "POST", .target = "/overlord/trademe/seed-locations", .admin = kOperator})),
              "/overlord/?flashErr=TradeMe+not+configured+(TRADEME_CONSUMER_KEY+unset)");
    // Disconnecting needs neither the key nor an existing connection: the owner has no row yet and
    // still gets the ordinary success flash.
    auto off = call(h, TradeDisconnect,
                    {.method = "POST", .target = "/app/settings/integrations/trademe/disconnect", .owner = a});
    EXPECT_EQ(off.status, 303);
    EXPECT_EQ(location(off), "/app/settings?flash=flash.trademe_disconnected#integrations");
    // Covers the whole block: connect, callback, the three property actions, the reload and the
    // disconnect made no request.
    EXPECT_TRUE(site.requests().empty());
  }
  cfg.TradeConsumerKey = "ck";

  // Connect: the request token under the PLAINTEXT header, then the site's authorisation page.
  {
    auto res = call(h, TradeConnect, {.target = "/app/settings/integrations/trademe/connect", .owner = a});
    ASSERT_EQ(res.status, 302) << res.body;
    EXPECT_EQ(location(res), site.origin() + "/Oauth/Authorize?oauth_token=RT");
    EXPECT_EQ(cookieValue(res, "tb_tm_rts"), "RTS");
    EXPECT_EQ(auth::VerifyTradeOwnerToken(cookieValue(res, "tb_tm_own"), cfg.SecretKey, clock).value_or(""), a);
    // The same secret signs both kinds of owner token, so this checks that a token made for one
    // service is not accepted for the other.
    EXPECT_FALSE(auth::VerifyXeroOwnerToken(cookieValue(res, "tb_tm_own"), cfg.SecretKey, clock).has_value());
    // Counts a cookie only if it has every attribute at once, so 2 means that both flow cookies
    // last 600 seconds, are HttpOnly and Secure, and cover the domain with its subdomains.
    int flowCookies = 0;
    for (const auto& v : res.headers.Values("Set-Cookie"))
      if (v.rfind("tb_tm_", 0) == 0 && v.find("Max-Age=600") != std::string::npos &&
          v.find("HttpOnly") != std::string::npos && v.find("Secure") != std::string::npos &&
          v.find(std::string("Domain=.") + kDomain) != std::string::npos)
        ++flowCookies;
    EXPECT_EQ(flowCookies, 2);
    auto seen = site.requests("/Oauth/RequestToken");
    ASSERT_EQ(seen.size(), 1u);
    // The signature is the escaped consumer secret, an ampersand, then the token secret, which is
    // still empty at this step. "a b&c" becomes "a+b%26c", so the one bare ampersand left is the
    // separator.
    EXPECT_THAT(seen[0].authorization, HasSubstr("oauth_signature=\"a+b%26c&\""));
    EXPECT_THAT(seen[0].authorization,
                HasSubstr("oauth_callback=\"https%3A%2F%2Fapp.tallowbrook.test%2Fcallback%2Ftrademe\""));
  }
  struct ConnectFailure {
    const char* name;
    std::string scriptStatus, scriptBody;  // empty status: the site refuses the connection
  } connectFailures[] = {
      {"500 with a body", "500", "oops"},
      {"200 without a token", "200", "oauth_callback_confirmed=true"},
      {"connection refused", "", ""},
  };
  for (const auto& f : connectFailures) {
    // The address is swapped for one that refuses connections, and the end of the loop body puts
    // it back so the callbacks reach the fake again.
    if (f.scriptStatus.empty()) cfg.TradeOAuthURL = fake::FakeTradeMe::RefusingOrigin();
    else site.script(fake::kRequestToken, std::stoi(f.scriptStatus), f.scriptBody);
    auto res = call(h, TradeConnect, {.target = "/app/settings/integrations/trademe/connect", .owner = a});
    EXPECT_EQ(res.status, 303) << f.name;
    EXPECT_EQ(location(res), "/app/settings?flash=ERR:flash.trademe_connect_error#integrations") << f.name;
    // A failed start must not leave flow cookies behind, since the callback takes them as proof
    // that a connection is under way.
    EXPECT_TRUE(res.headers.Values("Set-Cookie").empty()) << f.name;
    cfg.TradeOAuthURL = site.origin();
  }

  // Callback: the access token, sealed, in one row per owner.
  struct CallbackCase {
    // An empty scriptStatus leaves the fake's own answer in place. reachesSite separates the
    // refusals made from the request alone (missing cookies, missing verifier, wrong kind of
    // token) from those that follow the site's answer. Order matters at the end: "no nickname"
    // creates the connection, and the two rows after it must update that connection.
    const char* name;
    std::string target, cookies, scriptStatus, scriptBody, want;
    bool reachesSite;
  } callbacks[] = {
      {"no cookies", callback, "", "", "", "/app/settings?flash=ERR:flash.trademe_session_expired#integrations", false},
      {"no owner cookie", callback, "tb_tm_rts=RTS", "", "",
       "/app/settings?flash=ERR:flash.trademe_session_expired#integrations", false},
      {"no verifier", "/callback/trademe?oauth_token=RT", "tb_tm_rts=RTS; tb_tm_own=" + own, "", "",
       "/app/settings?flash=ERR:flash.trademe_callback_error#integrations", false},
      {"forged owner token", callback, "tb_tm_rts=RTS; tb_tm_own=" + auth::SignXeroOwnerToken(a, cfg.SecretKey, clock),
       "", "", "/app/settings?flash=ERR:flash.trademe_callback_error#integrations", false},
      {"access token refused", callback, "tb_tm_rts=RTS; tb_tm_own=" + own, "401", "oauth_problem=token_rejected",
       "/app/settings?flash=ERR:flash.trademe_callback_error#integrations", true},
      {"no access token", callback, "tb_tm_rts=RTS; tb_tm_own=" + own, "200", "oauth_token_secret=ATS",
       "/app/settings?flash=ERR:flash.trademe_callback_error#integrations", true},
      {"no nickname", callback, "tb_tm_rts=RTS; tb_tm_own=" + own, "200",
       "oauth_token=AT&oauth_token_secret=ATS&member_id=4242",
       "/app/settings?tab=integrations&flash=flash.trademe_connected_ok", true},
      {"connected", callback, "tb_tm_rts=RTS; tb_tm_own=" + own, "", "",
       "/app/settings?tab=integrations&flash=flash.trademe_connected%7CJo+B", true},
      {"reconnected", callback, "tb_tm_rts=RTS; tb_tm_own=" + own, "", "",
       "/app/settings?tab=integrations&flash=flash.trademe_connected%7CJo+B", true},
  };
  for (const auto& c : callbacks) {
    // Drops the requests recorded for the previous row, so the count below belongs to this one.
    site.clear();
    if (!c.scriptStatus.empty()) site.script(fake::kAccessToken, std::stoi(c.scriptStatus), c.scriptBody);
    auto res = call(h, TradeCallback, {.target = c.target, .cookies = c.cookies});
    EXPECT_EQ(res.status, 302) << c.name;
    EXPECT_EQ(location(res), c.want) << c.name;
    EXPECT_EQ(site.requests("/Oauth/AccessToken").size(), c.reachesSite ? 1u : 0u) << c.name;
  }
  // The redirect carries "flash.trademe_connected%7CJo+B", which decodes to the message key, a bar
  // and "Jo B"; rendering it shows that the name reaches the sentence the owner reads.
  EXPECT_THAT(flashText(call(h, TradeCallback, {.target = callback, .cookies = "tb_tm_rts=RTS; tb_tm_own=" + own})),
              HasSubstr("Connected to TradeMe as Jo B"));
  {
    std::string token, secret, member, nickname;
    std::int64_t rows = 0;
    db.WithOwnerRead(a, [&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM trademe_connections WHERE owner_id = $1::uuid", {a}).Scan(rows);
      q.QueryRow(
           "SELECT access_token, access_token_secret, trademe_member_id, member_nickname FROM trademe_connections "
           "WHERE owner_id = $1::uuid",
           {a})
          .Scan(token, secret, member, nickname);
    });
    // Four callbacks have succeeded by now, the first without a nickname, so one row holding "Jo
    // B" shows that reconnecting replaces the stored connection and does not add another.
    EXPECT_EQ(rows, 1);
    // The stored text must differ from the plain token and still decrypt to it; either check alone
    // would miss a token stored unsealed or sealed under another key.
    EXPECT_NE(token, "AT");
    EXPECT_NE(secret, "ATS");
    EXPECT_EQ(decryptToken(h, token), "AT");
    EXPECT_EQ(decryptToken(h, secret), "ATS");
    EXPECT_EQ(member, "4242");
    EXPECT_EQ(nickname, "Jo B");
  }
  // The owner token lives 5 minutes, the cookies 10.
  clock.Advance(std::chrono::seconds(301));
  EXPECT_EQ(location(call(h, TradeCallback, {.target = callback, .cookies = "tb_tm_rts=RTS; tb_tm_own=" + own})),
            "/app/settings?flash=ERR:flash.trademe_callback_error#integrations");

  // The new-listing form needs the places and a connection, and only the owner's property.
  site.clear();
  auto seeded = call(h, OverlordTradeSeedLocations,
                     {.method = "POST", .target = "/overlord/trademe/seed-locations", .admin = kOperator});
  EXPECT_EQ(seeded.status, 303);
  EXPECT_EQ(location(seeded), "/overlord/?flash=Seeded+1+TradeMe+locations");
  {
    // Exactly one record, although the reload has been called twice by this operator: the call
    // made without a consumer key must not be logged as a change. The read goes past row-level
    // security because no owner is involved.
    std::int64_t recorded = 0;
    db.QueryRowNoRLS("SELECT COUNT(*) FROM audit_log WHERE action = 'seed_trademe_locations' AND admin_id = $1::uuid",
                     {kOperator})
        .Scan(recorded);
    EXPECT_EQ(recorded, 1);
  }
  ASSERT_EQ(site.requests("/Localities.json").size(), 1u);
  // The places are fetched without an Authorization header, so the reload does not depend on an
  // owner's connection.
  EXPECT_FALSE(site.requests("/Localities.json")[0].hasAuthorization);
  {
    auto page = onProperty(h, TradeNewPage, a, p, "new");
    ASSERT_EQ(page.status, 200) << page.body;
    EXPECT_THAT(page.body, HasSubstr("<option value=\"1\">Wellington</option>"));
    EXPECT_THAT(page.body, HasSubstr("hx-get=\"/app/trademe-locations/districts\""));
    EXPECT_THAT(page.body, HasSubstr("action=\"/app/properties/" + p + "/trademe/publish\""));
    EXPECT_THAT(page.body, HasSubstr("No photos yet."));
    EXPECT_EQ(onProperty(h, TradeNewPage, b, p, "new").status, 302);  // B has no connection
  }
  // Kept as the reference answer: after each failed reload below, the same request must return
  // exactly this text.
  auto districts =
      call(h, TradeLocationsDistricts, {.target = "/app/trademe-locations/districts?tm_region_id=1", .owner = a});
  EXPECT_EQ(districts.body,
            "<option value=\"\">Select district...</option><option value=\"11\">Wellington City</option>");
  auto suburbs =
      call(h, TradeLocationsSuburbs, {.target = "/app/trademe-locations/suburbs?tm_district_id=11", .owner = a});
  EXPECT_EQ(suburbs.body, "<option value=\"\">Select suburb...</option><option value=\"111\">Te Aro</option>");
  // An id that is not a number gives the bare prompt and not an error, so the select stays usable.
  EXPECT_EQ(
      call(h, TradeLocationsSuburbs, {.target = "/app/trademe-locations/suburbs?tm_district_id=abc", .owner = a}).body,
      "<option value=\"\">Select suburb...</option>");

  // The reload's failures keep the places as they were.
  struct SeedFailure {
    int status;
    std::string body;
    int wantStatus;
    std::string want;  // the redirect, or the start of the plain-text error
  } seedFailures[] = {
      {503, "busy", 303, "/overlord/?flashErr=TradeMe+returned+503"},
      {200, R"({"LocalityId":1})", 500, "parse localities: "},
      {200, R"([{"LocalityId":"one"}])", 500, "parse localities: "},
  };
  for (const auto& f : seedFailures) {
    site.script(fake::kLocalities, f.status, f.body);
    auto res = call(h, OverlordTradeSeedLocations,
                    {.method = "POST", .target = "/overlord/trademe/seed-locations", .admin = kOperator});
    EXPECT_EQ(res.status, f.wantStatus) << f.body;
    if (f.wantStatus == 303) EXPECT_EQ(location(res), f.want);
    else EXPECT_EQ(res.body.rfind(f.want, 0), 0u) << res.body;
    // Would come back without Wellington City if the reload cleared the old places before it had
    // read the new ones.
    EXPECT_EQ(call(h, TradeLocationsDistricts,
                   {.target = "/app/trademe-locations/districts?tm_region_id=1", .owner = a})
                  .body,
              districts.body)
        << f.body;
  }

  // Publish: the photos the store still holds, then the listing document.
  MemoryDocs docs;
  // docs is local to run while h belongs to the caller, so the pointer is set back to null before
  // run ends.
  h.DocumentStore = &docs;
  db.WithOwner(a, [&](store::Querier& q) {
    int order = 0;
    // Two photo rows, but only kept.jpg gets an object below. Publishing has to pass over the row
    // whose file is gone and still list the property.
    for (const std::string key : {"photos/kept.jpg", "photos/gone.jpg"})
      q.Exec(
          "INSERT INTO property_photos (id, owner_id, property_id, s3_key, caption, sort_order) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, $4, '', $5)",
          {runtime::New(), a, p, key, order++});
  });
  docs.objects["photos/kept.jpg"] = std::string("\xFF\xD8\xFF\xE0jpeg", 8);
  site.setListingId(555);
  site.clear();
  // A rent that does not read or has cents (the site takes whole dollars) is refused with the form as typed.
  for (auto [rent, message] : {std::pair{"450.99", "Weekly rent: enter whole dollars a week, such as 650."},
                               {"1e3", "Weekly rent: enter an amount such as 550 or $1,250.50."},
                               {"-5", "Weekly rent cannot be negative."}}) {
    auto refused =
        onProperty(h, TradePublish, a, p, "publish",
                   std::string("tm_region_id=1&tm_district_id=11&tm_suburb_id=111&tm_description=Sunny&tm_rent=") +
                       rent);
    EXPECT_EQ(refused.status, 422) << rent;
    EXPECT_THAT(refused.body, HasSubstr(message)) << rent;
    EXPECT_THAT(refused.body, HasSubstr(std::string("value=\"") + rent + "\"")) << rent;
  }
  EXPECT_TRUE(site.requests("/Selling.json").empty());
  // Encoded as a browser would send it: %24450 is "$450", which must reach the site as 450, and
  // "+Sunny+" is " Sunny ", which must arrive trimmed. Pets is ticked, and smokers is left out, as
  // an unticked box is.
  const std::string form =
      "tm_region_id=1&tm_district_id=11&tm_suburb_id=111&tm_rent=%24450&tm_pets=1&tm_description=+Sunny+";
  auto published = onProperty(h, TradePublish, a, p, "publish", form);
  EXPECT_EQ(published.status, 303);
  EXPECT_EQ(location(published), "/app/properties/" + p + "/summary?flash=flash.trademe_listed%7C555");
  EXPECT_THAT(flashText(published), HasSubstr("Property listed on TradeMe (listing #555)"));
  ASSERT_EQ(site.requests("/Photos.json").size(), 1u);
  // The base64 of the 8 bytes stored for kept.jpg: three groups of 3, 3 and 2 bytes make 12
  // characters, the last one padding.
  EXPECT_EQ(nlohmann::json::parse(site.requests("/Photos.json")[0].body)["PhotoData"], "/9j/4GpwZWc=");
  auto selling = site.requests("/Selling.json");
  ASSERT_EQ(selling.size(), 1u);
  {
    auto doc = nlohmann::json::parse(selling[0].body);
    EXPECT_EQ(attribute(doc, "RentPerWeek"), "450");
    EXPECT_EQ(attribute(doc, "PropertyType"), "Townhouse");
    // The property has 8 bedrooms: the attribute stops at 6, while the title below still says 8.
    EXPECT_EQ(attribute(doc, "Bedrooms"), "6");
    EXPECT_EQ(attribute(doc, "Bathrooms"), "1");
    EXPECT_EQ(attribute(doc, "AvailableFrom"), "Now");
    EXPECT_EQ(attribute(doc, "PetsOK"), "1");
    EXPECT_EQ(attribute(doc, "SmokersOK"), "false");
    EXPECT_EQ(doc["Title"], "8 bedroom Townhouse - 12 Queen St, Auckland");
    EXPECT_EQ(doc["Description"], nlohmann::json::array({"Sunny"}));
    // The listing refers to the photo by the number the upload returned, so photos have to be sent
    // before the listing document.
    EXPECT_EQ(doc["Photos"], nlohmann::json::parse(R"([{"PhotoId":123}])"));
    EXPECT_EQ(doc["Suburb"], 111);
    EXPECT_EQ(doc["IsClassified"], true);
  }
  auto card =
      call(h, TradeStatus, {.target = "/app/properties/" + p + "/trademe-status", .owner = a, .params = {{"id", p}}});
  EXPECT_THAT(card.body, HasSubstr("Live on TradeMe"));
  // The link is the configured web address, "/a/" and the listing number, so it follows
  // TradeWebURL and not the API address.
  EXPECT_THAT(card.body, HasSubstr("href=\"" + site.origin() + "/web/a/555\""));
  // While live, a second listing is refused before anything reaches the site.
  site.clear();
  auto again = onProperty(h, TradePublish, a, p, "publish", form);
  EXPECT_EQ(location(again), "/app/properties/" + p + "/summary?flash=ERR:flash.trademe_live_exists");
  EXPECT_THAT(flashText(again), HasSubstr("Withdraw the current listing first."));
  EXPECT_TRUE(site.requests().empty());
  // Counts rows of every status, so a refused second publish cannot have left one behind under
  // another status.
  EXPECT_EQ(count(db, a, "SELECT COUNT(*) FROM trademe_listings WHERE property_id = $1::uuid", {p}), 1);
  // Another account: 404 for the property's posts, whatever it sends.
  db.WithOwner(b, [&](store::Querier& q) {
    // B gets a connection so that the refusals below come from the property not being B's. Without
    // one, the form answered B with 302 earlier; now it must be 404.
    q.Exec(
        "INSERT INTO trademe_connections (id, owner_id, trademe_member_id, access_token, access_token_secret) VALUES "
        "($1::uuid, $2::uuid, '7', $3, $3)",
        {runtime::New(), b, encryptToken(h, "AT")});
  });
  EXPECT_EQ(onProperty(h, TradePublish, b, p, "publish", form).status, 404);
  EXPECT_EQ(onProperty(h, TradeWithdraw, b, p, "withdraw", "listing_id=555").status, 404);
  EXPECT_EQ(onProperty(h, TradeNewPage, b, p, "new").status, 404);
  EXPECT_TRUE(site.requests().empty());

  // Withdraw: only the property's live listing, and a listing already gone counts as withdrawn.
  EXPECT_EQ(onProperty(h, TradeWithdraw, a, p, "withdraw", "listing_id=554").status, 404);
  EXPECT_EQ(location(onProperty(h, TradeWithdraw, a, p, "withdraw", "listing_id=abc")),
            "/app/properties/" + p + "/summary?flash=ERR:flash.trademe_withdraw_error");
  // A server error must leave the listing live, otherwise the retry below would find nothing to
  // withdraw.
  site.script(fake::kWithdraw, 500, "down");
  EXPECT_EQ(location(onProperty(h, TradeWithdraw, a, p, "withdraw", "listing_id=555")),
            "/app/properties/" + p + "/summary?flash=ERR:flash.trademe_withdraw_error");
  site.script(fake::kWithdraw, 404, "");
  EXPECT_EQ(location(onProperty(h, TradeWithdraw, a, p, "withdraw", "listing_id=555")),
            "/app/properties/" + p + "/summary?flash=flash.trademe_withdrawn");
  EXPECT_EQ(site.requests("/Listings/555/Withdraw.json").back().method, "DELETE");
  // The row is kept and marked withdrawn. With no live listing left, the property can be published
  // again, which the cases below need.
  EXPECT_EQ(count(db, a, "SELECT COUNT(*) FROM trademe_listings WHERE property_id = $1::uuid AND status = 'withdrawn'",
                  {p}),
            1);

  // Each failure of the listing call: no row, and the form (or settings) again.
  struct PublishFailure {
    const char* name;
    std::string endpoint;
    int status;
    std::string body, want;
  } failures[] = {
      {"not a success", fake::kSelling, 200, R"({"Success":false})", "/trademe/new?flash=ERR:flash.trademe_list_error"},
      {"listing number 0", fake::kSelling, 200, R"({"Success":true,"ListingId":0})",
       "/trademe/new?flash=ERR:flash.trademe_list_error"},
      {"server error", fake::kSelling, 500, "boom", "/trademe/new?flash=ERR:flash.trademe_list_error"},
      {"revoked", fake::kSelling, 401, "{}", ""},
      {"photo refused", fake::kPhoto, 400, "bad photo", "/trademe/new?flash=ERR:flash.trademe_photo_error"},
  };
  for (const auto& f : failures) {
    // The photo case relies on kept.jpg still being in the store. A photo the site refuses stops
    // the publish, unlike a lost file, which is skipped.
    site.script(f.endpoint, f.status, f.body);
    auto res = onProperty(h, TradePublish, a, p, "publish", form);
    const std::string want = f.want.empty() ? "/app/settings?flash=ERR:flash.trademe_connect_error#integrations"
                                            : "/app/properties/" + p + f.want;
    EXPECT_EQ(location(res), want) << f.name;
    // Looks at live rows only, because the withdrawn one from before remains. A live row left by
    // one case would also make the next fail with the "withdraw first" answer.
    EXPECT_EQ(count(db, a, "SELECT COUNT(*) FROM trademe_listings WHERE property_id = $1::uuid AND status = 'live'",
                    {p}),
              0)
        << f.name;
  }
  EXPECT_EQ(location(onProperty(h, TradePublish, a, p, "publish", "tm_suburb_id=abc&tm_rent=1")),
            "/app/properties/" + p + "/trademe/new?flash=ERR:flash.trademe_suburb_required");
  // A call the site holds open ends at the client's time limit with the error flash (the limit
  // shortened from 20 s for the test, which waits all of it).
  h.DocumentStore = nullptr;
  site.hold(fake::kSelling);
  trademe::SetCallTimeout(std::chrono::seconds(1));
  auto held = onProperty(h, TradePublish, a, p, "publish", form);
  // The limit is set through a free function and not on h or site, so it is put back straight
  // after the call, before later calls could run under one second.
  trademe::SetCallTimeout(trademe::kCallTimeout);
  site.release();
  EXPECT_EQ(location(held), "/app/properties/" + p + "/trademe/new?flash=ERR:flash.trademe_list_error");
  EXPECT_EQ(count(db, a, "SELECT COUNT(*) FROM trademe_listings WHERE property_id = $1::uuid AND status = 'live'", {p}),
            0);

  // A property with a public listing page carries the apply link in its description.
  db.WithOwner(a, [&](store::Querier& q) {
    // The slug is what gives the property a public page; the publishes before this had none, and
    // their description was "Sunny" alone.
    q.Exec("UPDATE properties SET listing_slug = 'queen-st' WHERE id = $1::uuid AND owner_id = $2::uuid", {p, a});
  });
  site.clear();
  EXPECT_EQ(location(onProperty(h, TradePublish, a, p, "publish", form)),
            "/app/properties/" + p + "/summary?flash=flash.trademe_listed%7C555");
  ASSERT_EQ(site.requests("/Selling.json").size(), 1u);
  // The text and the link form one array element, separated by a blank line, and the link's host
  // is "apply." in front of the app domain. This publish also shows that listing works with no
  // document store.
  EXPECT_EQ(nlohmann::json::parse(site.requests("/Selling.json")[0].body)["Description"],
            nlohmann::json::array(
                {std::string("Sunny\n\nApply online: https://apply.") + kDomain + "/apply/l/queen-st"}));

  // Disconnect removes the owner's row only.
  call(h, TradeDisconnect, {.method = "POST", .target = "/app/settings/integrations/trademe/disconnect", .owner = a});
  EXPECT_EQ(count(db, a, "SELECT COUNT(*) FROM trademe_connections WHERE owner_id = $1::uuid", {a}), 0);
  // B's row from the earlier insert must survive, so the delete has to be limited to the signed-in
  // owner.
  EXPECT_EQ(count(db, b, "SELECT COUNT(*) FROM trademe_connections WHERE owner_id = $1::uuid", {b}), 1);
  h.DocumentStore = nullptr;
}

}  // namespace handler::tradeflow
