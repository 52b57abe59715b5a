// For the tenancy tests: a migrated database on a fixed clock with one owner, and row builders.
#pragma once
#include <chrono>
#include <string>

#include "handler/handler.h"
#include "handler/properties/properties.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/detect_testing.h"
#include "jurisdiction/resolve.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "store/testing/testdb.h"

namespace tenancytest {

// 2026-03-01 10:00 in New Zealand (21:00 UTC the day before).
inline runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};

struct Fixture {
  runtime::FakeClock clock{kNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  handler::Handler h;
  std::string owner;

  Fixture() {
    owner = t.AddOwner("owner@example.com");
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.AppDomain = "tallowbrook.test";
  }

  std::string property(const std::string& ownerID, const std::string& address = "1 Main St",
                       const std::string& country = "NZ", const std::string& state = "") {
    std::string id = runtime::New();
    t->ExecNoRLS(
        "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1, $2, $3, 'Napier', $4, "
        "NULLIF($5, ''))",
        {id, ownerID, address, country, state});
    return id;
  }
  std::string property() { return property(owner); }

  std::string tenant(const std::string& ownerID, const std::string& name, const std::string& email = "") {
    std::string id = runtime::New();
    t->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ($1, $2, $3, NULLIF($4, ''))",
                 {id, ownerID, name, email});
    return id;
  }
  std::string tenant(const std::string& name) { return tenant(owner, name); }

  long long count(const std::string& sql, store::Args args = {}) {
    long long n = 0;
    t->QueryRowNoRLS(sql, args).Scan(n);
    return n;
  }
};

}  // namespace tenancytest

#include <initializer_list>
#include <utility>

#include "http/request.h"
#include "http/response.h"
#include "http/url.h"

namespace tenancytest {

using Fields = std::initializer_list<std::pair<const char*, std::string>>;

// A request of the signed-in owner: a form post when fields are given.
inline http::Request request(const std::string& owner, const std::string& method, const std::string& path,
                             Fields fields = {},
                             std::initializer_list<std::pair<const char*, std::string>> params = {}) {
  http::Request r;
  r.method = method;
  r.path = path;
  size_t q = path.find('?');
  if (q != std::string::npos) {
    r.path = path.substr(0, q);
    r.rawQuery = path.substr(q + 1);
  }
  r.ctx.ownerID = owner;
  r.ctx.locale = "en";
  http::Values v;
  for (const auto& [k, val] : fields) v.Add(k, val);
  if (method != "GET") {
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    r.body = v.Encode();
  }
  for (const auto& [k, val] : params) r.params.emplace_back(k, val);
  return r;
}

// The owner adds a property in an Australian state through the property form, as a landlord does;
// the account's jurisdiction follows it. Returns the form's answer status (303 when added).
inline long addStateProperty(handler::Handler& h, const std::string& owner, const std::string& line1,
                             const std::string& city, const std::string& postcode, const std::string& state) {
  http::Request r =
      request(owner, "POST", "/app/properties",
              {{"address_line1", line1}, {"city", city}, {"postcode", postcode}, {"country", "AU"}, {"state", state}});
  http::Response res;
  handler::UIPropertyCreate(h, r, res);
  return res.status;
}

// A request of the owner whose account's law is read as the session's middleware reads it (the
// stored jurisdiction of the account, never the site's).
inline http::Request accountRequest(handler::Handler& h, const std::string& owner, const std::string& method,
                                    const std::string& path, Fields fields = {},
                                    std::initializer_list<std::pair<const char*, std::string>> params = {}) {
  http::Request r = request(owner, method, path, fields, params);
  jurisdiction::ResolveAccount(*h.DB, r.ctx);
  return r;
}

// The same request as the chain hands it on when it came by the site of a country ("NZ", "AU"):
// tagged by the chain's own detection from the site's host, then the account's law read.
inline http::Request siteAccountRequest(handler::Handler& h, const std::string& owner, const std::string& method,
                                        const std::string& path, const std::string& country) {
  http::Request r = request(owner, method, path);
  r.host = jurisdiction::SiteHostOf(country);
  jurisdiction::DetectAsTheChainDoes(r);
  jurisdiction::ResolveAccount(*h.DB, r.ctx);
  return r;
}

}  // namespace tenancytest
