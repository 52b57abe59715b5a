// For the bond tests on either database: a handler configured for the bond service against the
// loopback fake, two New Zealand owners (A and B) with a fixed clock, the acceptance tenancy
// (12 Rata Street, Wellington 6011; Ana Roa; bond $1,900, rent $475), requests as a signed-in
// owner with a cookie jar, and reads across owners.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bond/testing/fake_bond.h"
#include "crypto/crypto.h"
#include "handler/handler.h"
#include "http/cookie.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "ledger/money_seed_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace bondtest {

// 2026-03-02 10:00 in New Zealand.
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1} + std::chrono::hours{21};
// Fixed ids, so that tests can put them straight into SQL and URLs. The last digit tells owner A
// from owner B.
inline const std::string kA = "aaaaaaaa-0000-4000-8000-00000000000a";
inline const std::string kB = "bbbbbbbb-0000-4000-8000-00000000000b";
inline const std::string kTenancy = "3fa85f64-5717-4562-b3fc-2c963f66afa6";

using Fields = std::vector<std::pair<std::string, std::string>>;
using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// The handler keeps pointers to this object's cfg and clock, so an Env has to stay where it was
// built: a copy's handler would still point into the first one. The store is borrowed, not owned.
struct Env {
  // Stands still until a test moves it, so expiry times can be checked to the minute.
  runtime::FakeClock clock{kNow};
  bondfake::FakeBond fake;
  runtime::Config cfg;
  handler::Handler h;
  store::Store* db = nullptr;
  std::map<std::string, std::string> jar;  // the browser's cookies

  // Must run before the other methods, as db is null until then. The token key is derived from
  // SecretKey, so the secret has to be set first.
  void init(store::Store* s) {
    db = s;
    h.DB = s;
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.AppEnv = "test";
    cfg.AppDomain = "example.test";
    cfg.SecretKey = std::string(40, 'k');
    cfg.TokenEncryptionKey = crypto::TokenKeyFromSecret(cfg.SecretKey);
    configure();
  }
  // Points the settings at the fake's loopback addresses. It sets all six values, so it also
  // restores what unconfigure cleared.
  void configure() {
    cfg.MBIEBondClientID = "bond-client";
    cfg.MBIEBondClientSecret = "bond-secret";
    cfg.MBIEBondSubscriptionKey = "bond-key";
    cfg.MBIEBondGatewayURL = fake.origin();
    cfg.MBIEBondAuthorizeURL = fake.authorizeURL();
    cfg.MBIEBondTokenURL = fake.tokenURL();
  }
  // Two of the six settings are enough, since bondConfigured wants all of them.
  void unconfigure() {
    cfg.MBIEBondClientID.clear();
    cfg.MBIEBondGatewayURL.clear();
  }

  // Writes within the owner's scope, unlike count and text below, which read as admin and so can
  // check one owner's rows while another is acting.
  void exec(const std::string& owner, const std::string& sql, store::Args args = {}) {
    db->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = -1;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
  // A null column reads as "<null>", so a test can tell it from an empty string.
  std::string text(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v.value_or("<null>");
  }

  // The acceptance tenancy of owner (id given, or kTenancy): property, primary tenant, rent row.
  std::string tenancy(const std::string& owner, std::string id = kTenancy, long long bond = 190000,
                      const std::string& start = "2025-03-01", const std::string& end = "",
                      const std::string& country = "NZ") {
    // The property and tenant get new ids on each call, while the tenancy id is the caller's, so a
    // test can name it in paths and queries.
    const std::string prop = runtime::New(), tenant = runtime::New();
    db->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, title_owner_id, address_line1, suburb, city, postcode, country, bedrooms) "
          "VALUES ($1::uuid, $2::uuid, $2::uuid, '12 Rata Street', 'Kelburn', 'Wellington', '6011', $3, 3)",
          {prop, q.OwnerID(), country});
      q.Exec(
          "INSERT INTO tenants (id, owner_id, full_name, email, phone, date_of_birth) VALUES ($1::uuid, $2::uuid, "
          "'Ana Roa', 'ana@example.test', '021555123', '1990-04-02'::date)",
          {tenant, q.OwnerID()});
      // Comes after the two rows it refers to. An empty end becomes null through NULLIF, meaning
      // no end date. Amounts are in cents: 190000 is the $1,900 bond, and 47500 below is the $475
      // rent.
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, bond_amount_cents, "
          "tenancy_type) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NULLIF($6, '')::date, $7, 'periodic')",
          {id, q.OwnerID(), prop, tenant, start, end, bond});
      moneyseed::rent(q, q.OwnerID(), prop, start, 47500);
    });
    return id;
  }

  // A connection of owner as the callback leaves it, with tokens issued by the fake; expiring in
  // the given time from now.
  void connect(const std::string& owner, std::chrono::seconds expiresIn = std::chrono::hours{1},
               const std::string& landlord = "LNL-00287094");

  // Calls the handler function directly, with no router or middleware in between. What those would
  // supply is therefore set here: the owner, the locale, the jurisdiction and, through params, the
  // ids in the path.
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
                      const Fields& fields = {}, const Fields& params = {}) {
    http::Request r;
    http::SetTarget(r, target);
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    r.ctx.jurisdiction = &jurisdiction::GetByCode("NZ");
    // Fields are form data and are sent with methods other than GET; for a GET they are ignored.
    if (method != "GET") {
      http::Values v;
      for (const auto& [k, val] : fields) v.Add(k, val);
      r.body = v.Encode();
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    std::string cookies;
    for (const auto& [k, v] : jar) cookies += (cookies.empty() ? "" : "; ") + k + "=" + v;
    if (!cookies.empty()) r.headers.Set("Cookie", cookies);
    for (const auto& [k, v] : params) r.params.emplace_back(k, v);
    http::Response res;
    fn(h, r, res);
    // Keep what the answer set, drop what it cleared.
    for (const auto& sc : res.headers.Values("Set-Cookie")) {
      // For "tb_bond_lnl=287094; ..." eq is 11 and semi is 18, so the value is the 6 characters
      // from position 12.
      auto eq = sc.find('='), semi = sc.find(';');
      std::string name = sc.substr(0, eq), value = sc.substr(eq + 1, semi - eq - 1);
      // "Max-Age=600" does not contain "Max-Age=0", so the flow cookies stay. The jar keeps
      // neither lifetime, path nor domain: advancing the clock drops no cookie.
      if (sc.find("Max-Age=0") != std::string::npos) jar.erase(name);
      else jar[name] = value;
    }
    return res;
  }
  http::Response page(Fn fn, const std::string& owner, const std::string& tenancyID, const std::string& suffix = "") {
    return call(fn, owner, "GET", "/app/tenancies/" + tenancyID + suffix, {}, {{"id", tenancyID}});
  }
  // The id always comes first among the path parameters, followed by the extra ones. The "/x" only
  // fills the path, as no router reads it.
  http::Response post(Fn fn, const std::string& owner, const std::string& tenancyID, const Fields& fields = {},
                      const Fields& extra = {}) {
    Fields params{{"id", tenancyID}};
    for (const auto& p : extra) params.push_back(p);
    return call(fn, owner, "POST", "/app/tenancies/" + tenancyID + "/x", fields, params);
  }

  // Waits (bounded) until the fake saw n requests ending with the suffix.
  size_t awaitRequests(const std::string& suffix, size_t n) {
    // Gives up after 200 waits of 10 ms, about 2 seconds, and returns the count seen, which may be
    // below n. The caller has to check it.
    for (int i = 0; i < 200 && fake.requests(suffix).size() < n; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return fake.requests(suffix).size();
  }
};

inline bool has(const std::string& s, const std::string& what) { return s.find(what) != std::string::npos; }

}  // namespace bondtest
