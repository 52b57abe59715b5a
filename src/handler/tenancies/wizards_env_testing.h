// For the tenancy wizard and checklist tests on either database: a handler on a store with two
// owners (A and B, both New Zealand accounts) and a fixed clock, row builders that write through
// the owner's scope, counts across owners, and requests as a signed-in owner.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/store.h"

namespace wizardtest {

// 2026-03-01 10:00 in New Zealand (21:00 UTC the day before).
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};
inline const std::string kA = "aaaaaaaa-0000-4000-8000-00000000000a";
inline const std::string kB = "bbbbbbbb-0000-4000-8000-00000000000b";

using Fields = std::vector<std::pair<std::string, std::string>>;
using Fn = void (*)(handler::Handler&, http::Request&, http::Response&);

// Download links for stored keys; a key holding "nourl" gets none (the store fails).
struct FakeDocs : store::DocumentStore {
  void Delete(std::string_view) override {}
  std::string GetObject(std::string_view) override { return {}; }
  std::string PresignGet(std::string_view key, std::string_view) override {
    if (key.find("nourl") != std::string_view::npos) throw std::runtime_error("presign failed");
    return "/dl/" + std::string(key);
  }
  std::string PresignGetInline(std::string_view, std::string_view) override { return {}; }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view, std::string_view, std::string_view) override {}
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

struct Env {
  runtime::FakeClock clock{kNow};
  FakeDocs docs;
  runtime::Config cfg;
  handler::Handler h;
  store::Store* db = nullptr;

  void init(store::Store* s) {
    db = s;
    h.DB = s;
    h.Cfg = &cfg;
    h.Clock = &clock;
    h.DocumentStore = &docs;
  }

  std::string property(const std::string& owner, const std::string& address = "1 Main St",
                       const std::string& country = "NZ", const std::string& state = "", bool archived = false) {
    std::string id = runtime::New();
    db->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, title_owner_id, address_line1, city, country, state, archived_at) "
          "VALUES ($1::uuid, $2::uuid, $2::uuid, $3, 'Napier', $4, NULLIF($5, ''), "
          "CASE WHEN $6 THEN NOW() ELSE NULL END)",
          {id, q.OwnerID(), address, country, state, archived});
    });
    return id;
  }
  std::string tenant(const std::string& owner, const std::string& name) {
    std::string id = runtime::New();
    db->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {id, q.OwnerID(), name});
    });
    return id;
  }
  // A tenancy row of the owner (no rent row), ending on end when given.
  std::string tenancy(const std::string& owner, const std::string& prop, const std::string& tenant,
                      const std::string& start, const std::string& end = "", const std::string& type = "periodic") {
    std::string id = runtime::New();
    db->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, tenancy_type) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, NULLIF($6, '')::date, $7)",
          {id, q.OwnerID(), prop, tenant, start, end, type});
    });
    return id;
  }
  void document(const std::string& owner, const std::string& prop, const std::string& type, const std::string& key,
                const std::string& name, const std::string& created) {
    db->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO documents (id, owner_id, property_id, s3_key, filename, doc_type, created_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7::timestamptz)",
          {runtime::New(), q.OwnerID(), prop, key, name, type, created});
    });
  }
  // A number read across every owner.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = -1;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
  std::string text(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v.value_or("<null>");
  }

  // The handler's answer to a request of owner: a GET carries fields in the query, a post in a
  // URL-encoded body; id is the path value {id}.
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const Fields& fields = {},
                      const std::string& id = "", const Fields& headers = {}) {
    http::Request r;
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    http::SetTarget(r, method == "GET" && !fields.empty() ? "/x?" + v.Encode() : "/x");
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    jurisdiction::ResolveAccount(*db, r.ctx);  // the account's law, as the session's middleware reads it
    if (method != "GET") {
      r.body = v.Encode();
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    for (const auto& [k, val] : headers) r.headers.Set(k, val);
    if (!id.empty()) r.params.emplace_back("id", id);
    http::Response res;
    fn(h, r, res);
    return res;
  }
};

}  // namespace wizardtest
