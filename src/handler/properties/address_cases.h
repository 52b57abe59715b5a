// Address look-up, council data and enrichment on save, told once and run on SQLite and on
// PostgreSQL: a test file defines Env (db(), clock, owners ownerA and ownerB) before including this.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <nlohmann/json.hpp>

#include "cloudlink/link.h"
#include "council/council.h"
#include "council/testing/fake_sources.h"
#include "handler/properties/address.h"
#include "handler/properties/market_rent.h"
#include "handler/properties/properties.h"
#include "handler/properties/property_data.h"
#include "handler/selfhosted/sh_link.h"
#include "http/server.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "linz/client.h"
#include "middleware/session_auth.h"
#include "nzpost/client.h"
#include "runtime/go.h"
#include "runtime/runtime_testing.h"
#include "runtime/settings.h"
#include "shclient/client.h"
#include "store/store.h"
#include "store/testing/testdb.h"

namespace handler {
namespace addrcases {

using json = nlohmann::json;
using ::testing::HasSubstr;

struct Answer {
  int status = 0;
  std::string body, type;
  json j() const { return json::parse(body, nullptr, false); }
};

template <class Env>
struct World {
  Env env;
  addrfake::FakeSources fake;
  runtime::Config cfg;
  Handler h;
  World() {
    cfg.AppEnv = "test";
    cfg.SecretKey = std::string(40, 'k');
    h.DB = env.db();
    h.Cfg = &cfg;
    h.Clock = &env.clock;
  }
  // Saving a property enriches it on the background pool, which uses the handler and the store:
  // they stay until those tasks are done.
  ~World() { runtime::WaitForBackgroundTasks(std::chrono::seconds(60)); }
  // The cloud edition's sources, all on the fake.
  void cloudSources() {
    linz::Settings ls;
    ls.APIKey = "key";
    ls.RootURL = fake.linzRoot();
    h.Linz = std::make_shared<linz::Client>(ls);
    council::RegistrySettings rs;
    rs.LayerURLs = "wellington_city=" + fake.layerURL("wellington_city");
    rs.Auckland = {fake.aucklandSearch(), fake.aucklandRate(), "https://council.example/"};
    h.Council = council::NewRegistry(rs, h.Linz);
    h.NZPost = std::make_shared<nzpost::Client>(nzpost::Settings{fake.nzpostRoot(), "https://post.example"});
    fake.addBuilding("Kelburn", "Wellington", "Wellington City");
    fake.addFeature("wellington_city", "Address",
                    R"({"Address":"12 Queen Street\nKelburn\nWellington 6012","CapitalValue":"$1,250,000",)"
                    R"("LandArea":650,"Title":"WN1/23","LegalDescription":"LOT 1 <DP> & 2"})");
  }
  Answer get(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& target,
             const std::string& owner = "", const std::string& accept = "") {
    http::Request req;
    http::SetTarget(req, target);
    req.method = "GET";
    req.ctx.ownerID = owner.empty() ? env.ownerA : owner;
    if (!accept.empty()) req.headers.Set("Accept", accept);
    http::Response res;
    fn(h, req, res);
    return {res.status, res.body, res.headers.Get("Content-Type")};
  }
  Answer post(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& owner,
              const std::vector<std::pair<std::string, std::string>>& fields) {
    http::Request req;
    http::SetTarget(req, "/app/properties");
    req.method = "POST";
    if (!owner.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, req.ctx, owner)) << owner;
    }
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    req.body = v.Encode();
    req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    http::Response res;
    fn(h, req, res);
    return {res.status, res.body, res.headers.Get("Location")};
  }
  std::string one(const std::string& sql, store::Args args = {}) {
    std::string v = "<none>";
    h.DB->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).TryScan(v); });
    return v;
  }
  void exec(const std::string& sql, store::Args args = {}) {
    h.DB->WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  }
  std::string eventually(const std::string& sql, store::Args args, const std::string& want) {
    std::string got;
    for (int i = 0; i < 100 && (got = one(sql, args)) != want; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return got;
  }
  void linzRow(long long id, const std::string& full, const std::string& postcode = "", const char* x = "174.7") {
    exec(
        "INSERT INTO linz_addresses (address_id, full_address, full_address_number, full_road_name, suburb_locality, "
        "town_city, territorial_authority, gd2000_xcoord, gd2000_ycoord, postcode) VALUES ($1, $2, '12', 'Queen Street', "
        "'Kelburn', 'Wellington', 'Wellington City', " +
            std::string(x) + ", -41.3, NULLIF($3, ''))",
        {id, full, postcode});
  }
};

// The type-ahead in the cloud edition: the local table, the feature service with its cache,
// postcodes from the postal service, and Australian addresses.
template <class Env>
void suggestions() {
  World<Env> w;
  // Under three bytes after trimming: "[]" with nothing asked, even without sources.
  for (const char* q : {"/x?q=%20ab%20", "/x?q=ab", "/x"}) {
    auto a = w.get(UIAddressSuggest, q);
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.body, "[]");
    EXPECT_EQ(a.type, "application/json");
  }
  EXPECT_EQ(w.get(UIAddressSuggest, "/x?q=Queen").body, "[]") << "no source configured";
  w.cloudSources();
  EXPECT_EQ(w.get(UIAddressSuggest, "/x?q=%20ab%20").body, "[]");
  EXPECT_TRUE(w.fake.requests().empty());
  // An empty local table: the feature service, its filter escaped; the same text in another case
  // within the hour comes from the cache.
  w.fake.addAddress({7, "3", "O'Neil_St", "Aro Valley", "Wellington", "Wellington City", 174.76, -41.29});
  w.fake.addAddress({8, "", "No Town Road", "Nowhere", "", "", 0, 0});
  auto a = w.get(UIAddressSuggest, "/x?q=O%27Neil_St");
  ASSERT_EQ(a.status, 200);
  auto reqs = w.fake.requests("/linz/");
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].query["CQL_FILTER"], R"(full_address ILIKE '%O''Neil\_St%' AND address_lifecycle='Current')");
  EXPECT_EQ(reqs[0].query["count"], "10");
  EXPECT_EQ(reqs[0].query["typeNames"], "data.linz.govt.nz:layer-105689");
  EXPECT_EQ(reqs[0].path, "/linz/services;key=key/wfs");
  ASSERT_EQ(a.j().size(), 1u);
  EXPECT_EQ(a.j()[0]["address_line1"], "3 O'Neil_St");
  EXPECT_EQ(a.j()[0]["address_id"], 7);
  EXPECT_FALSE(a.j()[0].contains("dpid"));
  EXPECT_EQ(w.get(UIAddressSuggest, "/x?q=%20o%27neil_st%20").body, a.body);
  EXPECT_EQ(w.fake.requests("/linz/").size(), 1u) << "answered from the cache";

  // Local rows answer without the service; four without a postcode are looked up, three at a time.
  for (int i = 0; i < 10; ++i)
    w.linzRow(100 + i, "12 Queen Street, Unit " + std::to_string(i) + ", Kelburn, Wellington", i < 4 ? "" : "6012",
              i == 9 ? "NULL" : "174.7");
  for (int i = 0; i < 4; ++i)
    w.fake.addPostal(5000 + i, "12 Queen Street, Unit " + std::to_string(i) + ", Kelburn, Wellington", "6099",
                     "MB" + std::to_string(i));
  w.fake.setPostalDelay(150);
  w.fake.clear();
  a = w.get(UIAddressSuggest, "/x?q=Queen%20Street");
  ASSERT_EQ(a.j().size(), 10u) << a.body;
  EXPECT_TRUE(w.fake.requests("/linz/").empty());
  EXPECT_EQ(w.fake.requests("/nzpost/legacy/api/suggest").size(), 4u);
  EXPECT_EQ(w.fake.requests("/nzpost/legacy/api/details").size(), 4u);
  EXPECT_LE(w.fake.maxPostalInFlight(), 3);
  EXPECT_GE(w.fake.maxPostalInFlight(), 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.j()[i]["postcode"], "6099") << i;
  EXPECT_FALSE(a.j()[9].contains("longitude")) << "a NULL coordinate reads 0";
  // The found postcodes are written back by address id.
  EXPECT_EQ(w.eventually("SELECT postcode || '/' || CAST(dpid AS TEXT) || '/' || meshblock FROM linz_addresses "
                         "WHERE address_id = 100",
                         {}, "6099/5000/MB0"),
            "6099/5000/MB0");
  // A slow postal service: the reply keeps the budget and answers what finished.
  w.fake.setPostalDelay(2000);
  w.exec("UPDATE linz_addresses SET postcode = NULL WHERE address_id < 104");
  auto started = std::chrono::steady_clock::now();
  std::vector<linz::AddressSuggestion> list = linz::SearchLocal(*w.h.DB, "Queen Street");
  enrichSuggestionsWithPostcodes(w.h, list, std::chrono::milliseconds(500));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(list[0].Postcode, "");
  w.fake.setPostalDelay(0);

  // Australia: the national address file, with "state", no "city", coordinates as strings.
  w.exec(
      "INSERT INTO gnaf_addresses (gnaf_pid, number_first, street_name, street_type, locality_name, state, postcode, "
      "latitude, longitude) VALUES ('GANSW1', '10', 'George', 'Street', 'Sydney', 'NSW', '2000', -33.86, 151.2), "
      "('GANSW2', NULL, 'George', NULL, 'Parramatta', 'NSW', NULL, NULL, NULL)");
  http::Request req;
  http::SetTarget(req, "/x?q=george");
  req.ctx.jurisdiction = &jurisdiction::Get("AU", "NSW");
  http::Response res;
  UIAddressSuggest(w.h, req, res);
  json au = json::parse(res.body);
  ASSERT_EQ(au.size(), 2u) << res.body;
  for (const auto& e : au) {
    EXPECT_TRUE(e.contains("state"));
    EXPECT_FALSE(e.contains("city"));
  }
  auto sydney = au[0]["gnaf_pid"] == "GANSW1" ? au[0] : au[1];
  EXPECT_EQ(sydney["full_address"], "10 George Street, Sydney NSW 2000");
  EXPECT_TRUE(sydney["latitude"].is_string());
  EXPECT_THAT(sydney["latitude"].get<std::string>(), HasSubstr("-33.86"));
  auto parra = au[0]["gnaf_pid"] == "GANSW2" ? au[0] : au[1];
  EXPECT_FALSE(parra.contains("latitude"));
}

template <class Env>
void postalDetails() {
  World<Env> w;
  for (const char* d : {"0", "-1", "x", ""}) {
    auto a = w.get(UIAddressNZPostDetails, std::string("/x?dpid=") + d);
    EXPECT_EQ(a.status, 400) << d;
    EXPECT_EQ(a.j(), json({{"error", "Invalid DPID"}}));
  }
  auto a = w.get(UIAddressNZPostDetails, "/x?dpid=5");
  EXPECT_EQ(a.status, 503);
  EXPECT_EQ(a.j(), json({{"error", "Postal lookup is not configured"}}));
  EXPECT_EQ(w.get(UIAddressNZPost, "/x?q=Queen").body, "[]");
  w.cloudSources();
  w.fake.addPostal(42, "12 Queen Street, Kelburn, Wellington", "6012");
  a = w.get(UIAddressNZPostDetails, "/x?dpid=42");
  ASSERT_EQ(a.status, 200) << a.body;
  EXPECT_EQ(a.j()["deliverable"], true);
  EXPECT_EQ(a.j()["full_address"], "12 Queen Street, Kelburn, Wellington 6012");
  EXPECT_DOUBLE_EQ(a.j()["latitude"].template get<double>(), -41.29);
  EXPECT_EQ(a.j().size(), 18u);
  EXPECT_EQ(w.get(UIAddressNZPostDetails, "/x?dpid=43").status, 502);
  auto s = w.get(UIAddressNZPost, "/x?q=12%20Queen");
  ASSERT_EQ(s.j().size(), 1u);
  EXPECT_EQ(s.j()[0]["dpid"], 42);
  EXPECT_EQ(w.fake.requests("/nzpost/legacy/api/suggest")[0].query["MaxData"], "max:10");
  EXPECT_EQ(w.fake.requests("/nzpost/legacy/api/suggest")[0].referer,
            "https://post.example/tools/address-postcode-finder");
}

// The council panel and its JSON.
template <class Env>
void enrichPanel() {
  World<Env> w;
  // A suburb alone is not looked up, whatever is asked for.
  auto a = w.get(UIAddressEnrich, "/x?suburb=Kelburn", "", "text/html");
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.type, "application/json");
  EXPECT_EQ(a.body, "{}");
  EXPECT_EQ(w.get(UIAddressEnrich, "/x?address=12%20Queen%20Street&city=Wellington").body, "{}") << "no registry";
  w.cloudSources();
  a = w.get(UIAddressEnrich, "/x?address=12%20Queen%20Street&suburb=Kelburn&city=Wellington", "", "text/html");
  EXPECT_THAT(a.type, HasSubstr("text/html"));
  EXPECT_THAT(a.body, HasSubstr("id=\"enrich-panel\""));
  EXPECT_THAT(a.body, HasSubstr("data-postcode=\"6012\""));
  EXPECT_THAT(a.body, HasSubstr("$1,250,000"));
  EXPECT_THAT(a.body, HasSubstr("650 m²"));
  EXPECT_THAT(a.body, HasSubstr("LOT 1 &lt;DP&gt; &amp; 2"));
  a = w.get(UIAddressEnrich, "/x?address=12%20Queen%20Street&suburb=Kelburn&city=Wellington");
  EXPECT_EQ(a.j()["capital_value_cents"], 125000000);
  EXPECT_EQ(a.j()["territorial_authority"], "Wellington City");
  // The authority alone: no panel, and JSON with the authority and the source only.
  a = w.get(UIAddressEnrich, "/x?address=1%20Victoria%20Street&city=Hamilton", "", "text/html");
  EXPECT_EQ(a.body, "");
  a = w.get(UIAddressEnrich, "/x?address=1%20Victoria%20Street&city=Hamilton");
  EXPECT_EQ(a.j(), json({{"territorial_authority", "Hamilton City"}, {"source", "linz_buildings"}}));
}

// Saving a property in the cloud edition: the registry's values at once, the council's in the
// background, shared by national address id, never across owners on a forged id.
template <class Env>
void enrichOnSave() {
  World<Env> w;
  w.cloudSources();
  w.linzRow(1001, "12 Queen Street, Kelburn, Wellington", "6012");
  const std::vector<std::pair<std::string, std::string>> form = {{"address_line1", "12 QUEEN Street"},
                                                                 {"suburb", "Kelburn"},
                                                                 {"city", "Wellington"},
                                                                 {"postcode", "6012"},
                                                                 {"linz_address_id", "1001"}};
  ASSERT_EQ(w.post(UIPropertyCreate, w.env.ownerA, form).status, 303);
  const std::string aID = w.one("SELECT CAST(id AS TEXT) FROM properties WHERE owner_id = $1::uuid", {w.env.ownerA});
  EXPECT_EQ(w.one("SELECT CAST(linz_address_id AS TEXT) FROM properties WHERE id = $1::uuid", {aID}), "1001");
  EXPECT_EQ(w.eventually("SELECT CAST(capital_value_cents AS TEXT) FROM property_registry WHERE linz_address_id = 1001",
                         {}, "125000000"),
            "125000000");
  EXPECT_EQ(
      w.one("SELECT CAST(capital_value_cents AS TEXT) || ' ' || territorial_authority || ' ' || enrichment_source "
            "FROM properties WHERE id = $1::uuid",
            {aID}),
      "125000000 Wellington City wellington_city");
  // A's own figure changed by hand stays A's when B saves the same address: B's values come from
  // the registry before the redirect.
  w.exec("UPDATE properties SET capital_value_cents = 111 WHERE id = $1::uuid", {aID});
  auto b = w.post(UIPropertyCreate, w.env.ownerB, form);
  ASSERT_EQ(b.status, 303);
  EXPECT_EQ(w.one("SELECT CAST(capital_value_cents AS TEXT) FROM properties WHERE owner_id = $1::uuid", {w.env.ownerB}),
            "125000000");
  EXPECT_EQ(w.one("SELECT CAST(capital_value_cents AS TEXT) FROM properties WHERE id = $1::uuid", {aID}), "111");
  // The typed line is compared without case and spacing; a forged id (another address's) is
  // stored as none.
  EXPECT_EQ(verifiedLinzID(w.h, 1001, " 12   queen street "), 1001);
  EXPECT_EQ(verifiedLinzID(w.h, 1001, "12 Queen"), 1001);
  EXPECT_EQ(verifiedLinzID(w.h, 1001, "2 Queen Street"), std::nullopt);
  EXPECT_EQ(verifiedLinzID(w.h, 4242, "12 Queen Street"), std::nullopt);
  ASSERT_EQ(w.post(UIPropertyCreate, w.env.ownerB,
                   {{"address_line1", "5 Other Road"},
                    {"city", "Wellington"},
                    {"postcode", "6011"},
                    {"linz_address_id", "1001"}})
                .status,
            303);
  // The save started the address's enrichment in the background: it ends before the address changes.
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(60)));
  EXPECT_EQ(
      w.one(
          "SELECT COALESCE(CAST(linz_address_id AS TEXT), 'null') FROM properties WHERE address_line1 = '5 Other Road'"),
      "null");
  // An answer with only the authority keeps a value the property holds.
  const std::string hID = w.one("SELECT CAST(id AS TEXT) FROM properties WHERE address_line1 = '5 Other Road'");
  w.exec("UPDATE properties SET capital_value_cents = 5000, city = 'Hamilton' WHERE id = $1::uuid", {hID});
  enrichPropertyNow(w.h, w.env.ownerB, hID, "5 Other Road", "", "Hamilton");
  const std::string hamilton = "5000 Hamilton City linz_buildings";
  auto enriched = [&](const std::string& id) {
    return w.one(
        "SELECT CAST(capital_value_cents AS TEXT) || ' ' || territorial_authority || ' ' || enrichment_source "
        "FROM properties WHERE id = $1::uuid",
        {id});
  };
  EXPECT_EQ(enriched(hID), hamilton);
  // An enrichment of the address the property had before (started before the edit, finishing after
  // the new address's) is dropped: the property keeps its new address's values.
  enrichPropertyNow(w.h, w.env.ownerB, hID, "5 Other Road", "", "Wellington");
  EXPECT_EQ(enriched(hID), hamilton);
  // The same when the old and the new enrichment really run at once.
  w.exec("UPDATE properties SET city = 'Wellington' WHERE id = $1::uuid", {hID});
  enrichProperty(w.h, w.env.ownerB, hID, "5 Other Road", "", "Wellington");
  w.exec("UPDATE properties SET city = 'Hamilton' WHERE id = $1::uuid", {hID});
  enrichPropertyNow(w.h, w.env.ownerB, hID, "5 Other Road", "", "Hamilton");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(60)));
  EXPECT_EQ(enriched(hID), hamilton);
  // Another owner's id is never written through a forged owner.
  enrichPropertyNow(w.h, w.env.ownerB, aID, "12 Queen Street", "Kelburn", "Wellington");
  EXPECT_EQ(w.one("SELECT CAST(capital_value_cents AS TEXT) FROM properties WHERE id = $1::uuid", {aID}), "111");
}

// The postcode back-fill worker's interface.
template <class Env>
void postcodeWorker() {
  World<Env> w;
  for (int i = 1; i <= 30; ++i) w.linzRow(i, "Addr " + std::to_string(i));
  const std::string token = postcodeWorkerToken(w.h);
  EXPECT_EQ(token.size(), 64u);
  for (const char* n : {"0", "21", "-1", "x"}) {
    auto a = w.get(UIPostcodeNext, "/x?n=" + std::string(n) + "&secret=" + token);
    ASSERT_EQ(a.status, 200) << a.body;
    EXPECT_LE(a.j().size(), 5u) << n;
  }
  // 20 claimed so far; none is handed out again within five minutes.
  auto a = w.get(UIPostcodeNext, "/x?n=20&secret=" + token);
  EXPECT_EQ(a.j().size(), 10u);
  EXPECT_EQ(w.get(UIPostcodeNext, "/x?n=20&secret=" + token).j().size(), 0u);
  w.env.clock.Advance(std::chrono::minutes(6));
  // The token also rides in Authorization; a wrong one is refused.
  http::Request req;
  http::SetTarget(req, "/x?n=3");
  req.headers.Set("Authorization", "Bearer " + token);
  http::Response res;
  UIPostcodeNext(w.h, req, res);
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(json::parse(res.body).size(), 3u);
  EXPECT_EQ(w.get(UIPostcodeNext, "/x?secret=wrong").status, 403);
  EXPECT_EQ(w.get(UIPostcodeNext, "/x").status, 403);
  // Results: DPID 0 leaves the pool; an id of 0 is skipped; an unknown id counts as updated.
  auto r = [&](const std::string& body) {
    http::Request rq;
    http::SetTarget(rq, "/api/internal/postcode-result");
    rq.method = "POST";
    rq.body = body;
    http::Response rs;
    UIPostcodeResult(w.h, rq, rs);
    return Answer{rs.status, rs.body, rs.headers.Get("Content-Type")};
  };
  EXPECT_EQ(r("not json").status, 400);
  EXPECT_EQ(r(R"({"secret":"wrong","results":[]})").status, 403);
  auto ok = r(json{{"secret", token},
                   {"results",
                    {{{"address_id", 1}, {"postcode", "6012"}, {"dpid", 0}, {"status", "x"}},
                     {{"address_id", 0}, {"postcode", "1"}, {"dpid", 1}},
                     {{"address_id", 99999}, {"postcode", "1"}, {"dpid", 1}}}}}
                  .dump());
  EXPECT_EQ(ok.body, "{\"failed\":0,\"updated\":2}\n");
  w.env.clock.Advance(std::chrono::minutes(6));
  a = w.get(UIPostcodeNext, "/x?n=20&secret=" + token);
  for (const auto& e : a.j()) EXPECT_NE(e["address_id"], 1);
}

// A linked instance: its type-ahead, enrichment and market rents come from the cloud, which answers
// from the LINZ fake and its registry; the cloud's two ends are served over loopback.
template <class Env>
void instanceThroughTheCloud() {
  World<Env> inst;
  // The cloud: its own database, its sources on the fake, the instance's machine registered.
  storetest::TestDB cloudDB;
  runtime::Config cloudCfg;
  cloudCfg.AppEnv = "test";
  cloudCfg.SHLinkEnabled = true;
  cloudCfg.SecretKey = std::string(40, 'c');
  Handler cloud;
  cloud.DB = &cloudDB.db();
  cloud.Cfg = &cloudCfg;
  linz::Settings ls;
  ls.APIKey = "key";
  ls.RootURL = inst.fake.linzRoot();
  cloud.Linz = std::make_shared<linz::Client>(ls);
  council::RegistrySettings rs;
  rs.LayerURLs = "wellington_city=" + inst.fake.layerURL("wellington_city");
  cloud.Council = council::NewRegistry(rs, cloud.Linz);
  inst.fake.addBuilding("Kelburn", "Wellington", "Wellington City");
  inst.fake.addFeature(
      "wellington_city", "Address",
      R"({"Address":"12 Queen Street\nWellington 6012","CapitalValue":"$1,250,000","Title":"WN1/23"})");
  inst.fake.addAddress({1001, "12", "Queen Street", "Kelburn", "Wellington", "Wellington City", 174.77, -41.29});
  inst.fake.addAddress({1002, "12", "Queen Street West", "Kelburn", "Wellington", "Wellington City", 174.77, -41.29});
  const std::string owner = cloudDB.AddOwner("cloud@example.com");
  const std::string key = [] {
    runtime::testutil::TempDir dir;
    return runtime::loadOrGenerateMachineKey(dir.path());
  }();
  cloudDB->ExecNoRLS(
      "INSERT INTO sh_instances (owner_id, machine_key, instance_id, created_at) VALUES ($1, $2, 'i1', $3)",
      {owner, runtime::machineID(key), std::chrono::system_clock::now()});
  cloudDB->ExecNoRLS(
      "INSERT INTO market_rent_data (id, suburb, city, bedrooms, median_rent_cents, sample_count, "
      "period_start, period_end) VALUES ('m1', 'Wellington', 'Wellington', 2, 65000, 12, '2026-01-01', "
      "'2026-01-31')");
  cloudDB->ExecNoRLS(
      "INSERT INTO market_rent_snapshots (id, ta, period, bedrooms, median_weekly, lower_q, upper_q, "
      "active_bonds) VALUES ('s1', 'Wellington City', '2026-01-01', 2, 650, 600, 700, 40)");
  std::mutex seenMu;
  std::vector<std::string> seen;  // path?query, user agent
  http::ServerOptions o;
  o.address = "127.0.0.1";
  o.port = 0;
  o.tls = false;
  o.ioThreads = 1;
  o.workerThreads = 4;
  http::Server srv(o, [&](http::Request& req, http::Response& res) {
    {
      std::lock_guard lock(seenMu);
      seen.push_back(req.target + " " + req.Header("User-Agent") + " " + req.Header("Authorization").substr(0, 12));
    }
    if (req.path == "/api/sh/address-suggest") return SHAddressSuggest(cloud, req, res);
    if (req.path == "/api/sh/enrich") return SHEnrich(cloud, req, res);
    if (req.path == "/api/sh/enrich/snapshots") return SHEnrichBulk(cloud, req, res);
    res.status = 404;
  });
  srv.Listen();
  std::thread loop([&] { srv.Serve(); });
  const std::string base = "http://127.0.0.1:" + std::to_string(srv.Port()) + "/";
  bool linked = false;
  auto ref = std::make_shared<shclient::Client>();
  ref->BaseURL = base;
  ref->MachineKey = key;
  ref->DB = inst.h.DB;
  ref->IsLinked = [&linked] { return linked; };
  inst.h.EnrichClient = ref;

  // Not linked, nothing in the local table: no request, and the answer says there is no address data.
  EXPECT_EQ(inst.get(UIAddressSuggest, "/x?q=12%20Queen").body, "[]");
  auto noData = [&] {
    http::Request req;
    http::SetTarget(req, "/x?q=12%20Queen");
    req.method = "GET";
    req.ctx.ownerID = inst.env.ownerA;
    http::Response res;
    UIAddressSuggest(inst.h, req, res);
    return res.headers.Get("X-Address-Data");
  };
  EXPECT_EQ(noData(), "none");
  EXPECT_TRUE(seen.empty());
  linked = true;
  auto a = inst.get(UIAddressSuggest, "/x?q=12%20Queen");
  ASSERT_EQ(a.j().size(), 2u) << a.body;
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen[0], "/api/sh/address-suggest?q=12+Queen TallowBrook-Self-Hosted/1 Bearer tbm1.");
  EXPECT_EQ(inst.one("SELECT CAST(COUNT(*) AS TEXT) FROM linz_addresses"), "2") << "rows with an id are kept";
  // One local match is not a full page: the cloud is still asked and its rows lead, no duplicates.
  inst.linzRow(5, "1 Queen Lane, Kelburn, Wellington");
  a = inst.get(UIAddressSuggest, "/x?q=Queen");
  ASSERT_EQ(a.j().size(), 3u) << a.body;
  EXPECT_EQ(a.j()[2]["full_address"], "1 Queen Lane, Kelburn, Wellington");
  // The cloud away: the local rows.
  ref->BaseURL = "http://127.0.0.1:9/";
  a = inst.get(UIAddressSuggest, "/x?q=Queen%20Lane");
  ASSERT_EQ(a.j().size(), 1u);
  ref->BaseURL = base;
  EXPECT_EQ(noData(), "") << "linked: the cloud has the address data";
  // Only a city: no council lookup; the city is the suburb of the market figures.
  {
    std::lock_guard lock(seenMu);
    seen.clear();
  }
  http::Request req;
  http::SetTarget(req, "/api/sh/enrich?city=Wellington");
  req.method = "GET";
  req.headers.Set("Authorization",
                  cloudlink::MachineAuthorization(key, "GET", "/api/sh/enrich?city=Wellington", "",
                                                  std::chrono::duration_cast<std::chrono::seconds>(
                                                      std::chrono::system_clock::now().time_since_epoch())
                                                      .count()));
  http::Response res;
  SHEnrich(cloud, req, res);
  json e = json::parse(res.body);
  EXPECT_EQ(e["market_rent"]["suburb"], "Wellington");
  EXPECT_EQ(e["market_rent"]["city"], "Wellington");
  EXPECT_EQ(e["snapshots"].size(), 1u);
  EXPECT_FALSE(e.contains("council"));
  http::Request bad;
  http::SetTarget(bad, "/api/sh/enrich?city=Wellington");
  bad.headers.Set("Authorization", "Bearer ");
  http::Response badRes;
  SHEnrich(cloud, bad, badRes);
  EXPECT_EQ(badRes.status, 401);

  // Saving a property: the cloud's council figures reach the property; a fresh cache asks no more.
  ASSERT_EQ(inst.post(UIPropertyCreate, inst.env.ownerA,
                      {{"address_line1", "12 Queen Street"},
                       {"suburb", "Kelburn"},
                       {"city", "Wellington"},
                       {"postcode", "6012"},
                       {"bedrooms", "2"},
                       {"linz_address_id", "1001"}})
                .status,
            303);
  const std::string pid =
      inst.one("SELECT CAST(id AS TEXT) FROM properties WHERE owner_id = $1::uuid", {inst.env.ownerA});
  EXPECT_EQ(inst.eventually("SELECT CAST(capital_value_cents AS TEXT) FROM properties WHERE id = $1::uuid", {pid},
                            "125000000"),
            "125000000");
  EXPECT_EQ(inst.one("SELECT title_number || ' ' || territorial_authority FROM properties WHERE id = $1::uuid", {pid}),
            "WN1/23 Wellington City");
  EXPECT_EQ(inst.one("SELECT CAST(COUNT(*) AS TEXT) FROM market_rent_snapshots"), "1");
  auto enrichCalls = [&] {
    std::lock_guard lock(seenMu);
    return std::count_if(seen.begin(), seen.end(),
                         [](const std::string& s) { return s.rfind("/api/sh/enrich?", 0) == 0; });
  };
  const auto before = enrichCalls();
  EXPECT_EQ(before, 1);
  inst.exec("UPDATE sh_enrichment_cache SET fetched_at = $1",
            {std::chrono::system_clock::now() - std::chrono::hours(24 * 29)});
  enrichPropertyNow(inst.h, inst.env.ownerA, pid, "12 Queen Street", "Kelburn", "Wellington");
  EXPECT_EQ(enrichCalls(), before);
  inst.exec("UPDATE sh_enrichment_cache SET fetched_at = $1",
            {std::chrono::system_clock::now() - std::chrono::hours(24 * 31)});
  enrichPropertyNow(inst.h, inst.env.ownerA, pid, "12 Queen Street", "Kelburn", "Wellington");
  EXPECT_EQ(enrichCalls(), before + 1);
  // The monthly seeding copies the snapshots; one already held stays.
  ref->SeedSnapshots();
  EXPECT_EQ(inst.one("SELECT CAST(COUNT(*) AS TEXT) FROM market_rent_snapshots"), "1");

  // The rent hint: a suburb with no local figures asks the cloud once and keeps its answer; one the
  // cloud has nothing for is not asked about again for ten minutes.
  ref->Clock = &inst.env.clock;
  auto hintCalls = [&](std::string_view suburb) {
    std::lock_guard lock(seenMu);
    const std::string prefix = "/api/sh/enrich?bedrooms=2&suburb=" + std::string(suburb) + " ";
    return std::count_if(seen.begin(), seen.end(), [&](const std::string& s) { return s.rfind(prefix, 0) == 0; });
  };
  EXPECT_THAT(inst.get(UIMarketRentHint, "/x?suburb=wellington&bedrooms=2").body, HasSubstr("$650"));
  EXPECT_EQ(hintCalls("wellington"), 1);
  EXPECT_THAT(inst.get(UIMarketRentHint, "/x?suburb=Wellington&bedrooms=2").body, HasSubstr("$650"));
  EXPECT_EQ(hintCalls("wellington") + hintCalls("Wellington"), 1) << "the local copy answers";
  for (int i = 0; i < 2; ++i) EXPECT_EQ(inst.get(UIMarketRentHint, "/x?suburb=Nowhere&bedrooms=2").body, "");
  EXPECT_EQ(hintCalls("Nowhere"), 1);
  inst.env.clock.Advance(std::chrono::minutes(11));
  EXPECT_EQ(inst.get(UIMarketRentHint, "/x?suburb=Nowhere&bedrooms=2").body, "");
  EXPECT_EQ(hintCalls("Nowhere"), 2);
  // Unlinked: no call at all.
  linked = false;
  EXPECT_EQ(inst.get(UIMarketRentHint, "/x?suburb=Elsewhere&bedrooms=2").body, "");
  EXPECT_EQ(hintCalls("Elsewhere"), 0);

  srv.Shutdown(std::chrono::milliseconds(500));
  loop.join();
}

}  // namespace addrcases
}  // namespace handler
