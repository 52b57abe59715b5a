// The shared demo account through the whole landlord router, cloud edition, told once and run on
// SQLite and PostgreSQL: the console's seed (twice gives the same rows), the visitor's way in
// (request, mailed link, its page, the button) to the read-only dashboard, and a GET of every
// /app route as the demo owner changing no table's row count.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <openssl/sha.h>

#include "antispam/antispam.h"
#include "auth/signed_link.h"
#include "handler/public/demo.h"
#include "http/route_list.h"
#include "middleware/analytics.h"
#include "runtime/encoding.h"
#include "server/overlord_cases.h"

namespace demoaccount {

using overlordtest::Console;
using overlordtest::form;

// Every table's row count, read in one statement.
struct Snapshot {
  std::map<std::string, std::int64_t> rows;
  bool operator==(const Snapshot&) const = default;
};

inline std::vector<std::string> tableNames(store::Store& db, bool postgres) {
  std::vector<std::string> out;
  db.WithAdmin([&](store::Querier& q) {
    auto rows =
        q.Query(postgres ? "SELECT tablename::text FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1"
                         // A full-text index's own tables hold its segments as the writes fell; the
                         // index itself (its rows, the lines') is compared.
                         : "SELECT name FROM sqlite_master m WHERE type = 'table' AND name NOT LIKE 'sqlite_%' "
                           "AND NOT EXISTS (SELECT 1 FROM sqlite_master v WHERE v.type = 'table' AND v.sql LIKE "
                           "'CREATE VIRTUAL TABLE%' AND m.name LIKE v.name || '!_%' ESCAPE '!') ORDER BY 1");
    while (rows.Next()) rows.Scan(out.emplace_back());
  });
  return out;
}

inline Snapshot snapshot(store::Store& db, const std::vector<std::string>& tables) {
  std::string sql;
  for (const auto& t : tables)
    sql += (sql.empty() ? "" : " UNION ALL ") + ("SELECT '" + t + "', COUNT(*) FROM \"" + t + "\"");
  Snapshot s;
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query(sql);
    while (rows.Next()) {
      std::string t;
      std::int64_t n = 0;
      rows.Scan(t, n);
      s.rows[t] = n;
    }
  });
  return s;
}

// The tables whose counts differ, "table a->b" each.
inline std::string changes(const Snapshot& a, const Snapshot& b) {
  std::string out;
  for (const auto& [t, n] : b.rows)
    if (auto it = a.rows.find(t); it == a.rows.end() || it->second != n)
      out += " " + t + " " + std::to_string(it == a.rows.end() ? -1 : it->second) + "->" + std::to_string(n);
  return out;
}

// The plain-text part of a mail (its first base64 part).
inline std::string mailText(const std::string& msg) {
  size_t p = msg.find("Content-Transfer-Encoding: base64");
  if (p == std::string::npos) return "";
  p = msg.find("\r\n\r\n", p);
  std::string clean;
  for (char c : msg.substr(p + 4))
    if (c != '\r' && c != '\n') clean += c;
  if (size_t dash = clean.find("--"); dash != std::string::npos) clean.resize(dash);
  return runtime::base64Decode(clean).value_or("");
}

// The anti-spam fields of a form the site's secret accepts.
inline std::vector<std::pair<std::string, std::string>> solvedAntispam(const runtime::Clock& clock) {
  const std::string tok = antispam::Challenge(overlordtest::kSecret, clock);
  for (long n = 0;; ++n) {
    const std::string text = tok + ":" + std::to_string(n);
    unsigned char d[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), d);
    if (d[0] == 0 && d[1] == 0) return {{"_tok", tok}, {"_pow", std::to_string(n)}};
  }
}

// The session the response leaves in the browser: the last tb_session cookie it sets (one that
// clears an older session may come first).
inline std::string sessionCookie(const http::Response& r) {
  std::string last;
  for (auto& v : r.headers.Values("Set-Cookie"))
    if (v.rfind("tb_session=", 0) == 0) last = v;
  return "tb_session=" + overlordtest::cookieValue(last);
}

struct Site : Console {
  std::string op;
  explicit Site(store::Store& db) : Console(db) {
    cfg.AppEnv = "test";
    clock.Set(overlordtest::at(2026, 3, 10, 1));  // 14:00 on 10 March in New Zealand
    ::setenv("DEMO_EMAIL", " Demo@Example.NZ ", 1);
    op = addOperator("seed@example.test", "pw", true);
  }
  // The demo session a visitor gets from the link's button.
  std::string demoSession() {
    const std::string tok = auth::pmSignedToken(overlordtest::kSecret, "demo", handler::kDemoLinkSeconds, clock);
    auto in = call("POST", "/demo/start/" + tok, "", form({{"_csrf", overlordtest::kCSRF}}));
    EXPECT_EQ(in.headers.Get("Location"), "/app/");
    return sessionCookie(in);
  }
  http::Response seed() { return call("POST", "/overlord/seed-demo", session(op)); }
  std::int64_t demoCount(const std::string& table) {
    return count("SELECT COUNT(*) FROM " + table + " WHERE owner_id = $1::uuid", {std::string(handler::kDemoOwnerID)});
  }
  std::string demoID(const std::string& table) {
    std::string id;
    db.WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT id::text FROM " + table + " WHERE owner_id = $1::uuid ORDER BY id LIMIT 1",
                 {std::string(handler::kDemoOwnerID)})
          .TryScan(id);
    });
    return store::NormalizeID(id);
  }
};

inline void RunSeed(store::Store& db, bool postgres) {
  Site s(db);
  // The Tools button names the address it will sign in with.
  auto page = s.call("GET", "/overlord/", s.session(s.op));
  EXPECT_NE(page.body.find("Seed / reset demo account (demo@example.nz)"), std::string::npos);

  // Every table but the audit trail, which gains one entry per seed.
  auto tables = tableNames(db, postgres);
  std::erase(tables, std::string("audit_log"));
  auto first = s.seed();
  EXPECT_EQ(first.status, 303);
  EXPECT_EQ(first.headers.Get("Location"),
            "/overlord/?flash=" + http::QueryEscape("Demo account seeded (demo@example.nz)"));
  const Snapshot once = snapshot(db, tables);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM owners WHERE id = $1::uuid AND email = 'demo@example.nz' AND "
                    "password_hash IS NULL AND account_type = 'landlord'",
                    {std::string(handler::kDemoOwnerID)}),
            1);
  EXPECT_EQ(s.demoCount("properties"), 3);
  EXPECT_EQ(s.count("SELECT COUNT(DISTINCT city) FROM properties WHERE owner_id = $1::uuid",
                    {std::string(handler::kDemoOwnerID)}),
            2);
  EXPECT_EQ(s.demoCount("tenants"), 4);
  EXPECT_EQ(s.demoCount("tenancies"), 3);
  EXPECT_EQ(s.demoCount("rent_schedule"), 3);
  // 27 weekly payments on two tenancies, 24 on the third; every one matched.
  EXPECT_EQ(s.demoCount("transactions"), 78);
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM transactions t JOIN transaction_matches m ON m.transaction_id = t.id "
                    "WHERE t.owner_id = $1::uuid AND t.match_status = 'matched'",
                    {std::string(handler::kDemoOwnerID)}),
            78);
  EXPECT_EQ(s.demoCount("expenses"), 7);
  EXPECT_EQ(s.demoCount("tradies"), 2);
  EXPECT_EQ(s.demoCount("maintenance_requests"), 2);
  EXPECT_GE(s.demoCount("reminders"), 2);

  // Again: the old account goes, the new one has the same rows.
  EXPECT_EQ(s.seed().status, 303);
  const Snapshot twice = snapshot(db, tables);
  EXPECT_EQ(once, twice) << changes(once, twice);
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  EXPECT_EQ(s.count("SELECT COUNT(*) FROM audit_log WHERE action = 'seed_demo' AND admin_id = $1::uuid", {s.op}), 2);

  // Without the setting: nothing done, the step named.
  ::unsetenv("DEMO_EMAIL");
  auto refused = s.seed();
  EXPECT_EQ(refused.headers.Get("Location"),
            "/overlord/?flashErr=" +
                http::QueryEscape("Demo seed failed at step \"settings\": DEMO_EMAIL is not set to an e-mail address"));
  EXPECT_EQ(snapshot(db, tables), twice);
  ::setenv("DEMO_EMAIL", "demo@example.nz", 1);
  // Operators only.
  EXPECT_EQ(s.call("POST", "/overlord/seed-demo").headers.Get("Location"), "/overlord/login");
}

// The visitor's way in, then the read-only account: its dashboard shows the sample data and its
// arrears; a write is refused and changes nothing; sign-out works.
inline void RunVisitor(store::Store& db, bool postgres) {
  Site s(db);
  ASSERT_EQ(s.seed().status, 303);
  mailtest::SMTPServer smtp;
  s.cfg.SMTPHost = "127.0.0.1";
  s.cfg.SMTPPort = smtp.port();
  s.cfg.SMTPFrom = "demo@tallowbrook.test";

  auto fields = solvedAntispam(s.clock);
  fields.push_back({"email", "Accountant@Example.NZ"});
  fields.push_back({"source", "xero_accountant"});
  fields.push_back({"_csrf", overlordtest::kCSRF});
  s.clock.Advance(std::chrono::seconds(3));  // a person takes a moment over the form
  auto sent = s.call("POST", "/demo/request", "", form(fields));
  ASSERT_EQ(sent.status, 200);
  EXPECT_NE(sent.body.find("Check your inbox"), std::string::npos);
  auto mails = smtp.deliveries(1);
  ASSERT_EQ(mails.size(), 1u);
  std::smatch m;
  const std::string body = mailText(mails[0].Data);
  ASSERT_TRUE(std::regex_search(body, m, std::regex("https://app\\.tallowbrook\\.nz(/demo/start/[A-Za-z0-9_.-]+)")))
      << body;
  const std::string link = m[1].str();

  auto start = s.call("GET", link);
  EXPECT_EQ(start.status, 200);
  EXPECT_EQ(overlordtest::setCookie(start, "tb_session"), "");
  auto in = s.call("POST", link, "", form({{"_csrf", overlordtest::kCSRF}}));
  ASSERT_EQ(in.status, 303);
  EXPECT_EQ(in.headers.Get("Location"), "/app/");
  const std::string cookie = sessionCookie(in);

  auto dash = s.call("GET", "/app/", cookie);
  ASSERT_EQ(dash.status, 200) << dash.headers.Get("Location");
  // Three weeks unpaid on $780 a week: the two already due are in arrears, today's is not yet late.
  EXPECT_NE(dash.body.find("Arrears: $1,560"), std::string::npos);
  auto props = s.call("GET", "/app/properties", cookie);
  for (const char* street : {"12 Demonstration Road", "4/27 Sample Terrace", "88 Fictional Avenue"})
    EXPECT_NE(props.body.find(street), std::string::npos) << street;

  const auto tables = tableNames(db, postgres);
  if (s.h.Analytics) s.h.Analytics->Flush();  // the traffic count's queued rows first
  Snapshot before = snapshot(db, tables);
  auto add = s.call("POST", "/app/properties", cookie,
                    form({{"_csrf", overlordtest::kCSRF},
                          {"address_line1", "1 New Street"},
                          {"city", "Auckland"},
                          {"postcode", "1010"},
                          {"country", "NZ"}}));
  EXPECT_EQ(add.status, 303);
  EXPECT_EQ(add.headers.Get("Location"), "/app/?flashErr=flash.demo_read_only");
  auto shown = s.call("GET", "/app/?flashErr=flash.demo_read_only", cookie);
  EXPECT_NE(shown.body.find("This is a read-only demo. Create a free account to make changes of your own."),
            std::string::npos);
  const std::string tenancy = s.demoID("tenancies");
  for (const std::string& path : {"/tenancies/" + tenancy, std::string("/owners/me")}) {
    auto api = s.call("PUT", path, cookie, R"({"notes":"x","full_name":"x"})", {{"Content-Type", "application/json"}});
    EXPECT_EQ(api.status, 403) << path;
    EXPECT_NE(api.body.find("This is a read-only demo."), std::string::npos) << path;
  }
  if (s.h.Analytics) s.h.Analytics->Flush();  // the traffic count's queued rows first
  Snapshot after = snapshot(db, tables);
  EXPECT_EQ(after, before) << changes(before, after);
  auto out = s.call("POST", "/app/auth/logout", cookie, form({{"_csrf", overlordtest::kCSRF}}));
  EXPECT_EQ(out.status, 303);
  EXPECT_NE(overlordtest::setCookie(out, "tb_session").find("Max-Age=0"), std::string::npos);
}

// As the demo owner, a GET of every /app route of the route tables (ids filled with the demo
// account's own rows where the path names one) changes no table's row count.
inline void RunEveryGetWritesNothing(store::Store& db, bool postgres) {
  Site s(db);
  ASSERT_EQ(s.seed().status, 303);
  const std::string cookie = s.demoSession();
  ASSERT_EQ(s.call("GET", "/app/", cookie).status, 200);
  // The routes of the router that serves /app.
  http::Request probe;
  probe.method = "GET";
  http::SetTarget(probe, "/app/ping");
  probe.host = s.cfg.AppDomain;
  probe.remoteAddr = "127.0.0.1:50000";
  probe.tls = true;
  probe.headers.Add("Accept-Language", "en-NZ");
  http::Response ignored;
  s.site(probe, ignored);
  ASSERT_NE(probe.ctx.routes, nullptr);
  std::set<std::string> paths;
  http::ForEachRoute(*probe.ctx.routes, [&](std::string_view method, const std::string& pattern) {
    if ((method == "GET" || method == "*") && pattern.starts_with("/app")) paths.insert(pattern);
  });
  ASSERT_GT(paths.size(), 100u);

  const std::map<std::string, std::string> owned = {
      {"properties", s.demoID("properties")},     {"tenancies", s.demoID("tenancies")},
      {"tenants", s.demoID("tenants")},           {"maintenance", s.demoID("maintenance_requests")},
      {"expenses", s.demoID("expenses")},         {"tradies", s.demoID("tradies")},
      {"transactions", s.demoID("transactions")}, {"reminders", s.demoID("reminders")}};
  const std::regex param("\\{[^}]+\\}|\\*");
  const auto tables = tableNames(db, postgres);
  std::vector<std::string> writers;
  if (s.h.Analytics) s.h.Analytics->Flush();  // the traffic count's queued rows first
  Snapshot before = snapshot(db, tables);
  std::map<int, int> statuses;
  for (const std::string& pattern : paths) {
    // A parameter after a known collection takes the demo's own row; any other a fresh id.
    std::string path;
    std::string last;
    size_t at = 1;
    for (size_t next; at <= pattern.size(); at = next + 1) {
      next = pattern.find('/', at);
      if (next == std::string::npos) next = pattern.size();
      std::string seg = pattern.substr(at, next - at);
      if (std::regex_match(seg, param)) {
        auto it = owned.find(last);
        seg = it != owned.end() && !it->second.empty() ? it->second : runtime::New();
      }
      path += "/" + seg;
      last = seg;
    }
    auto res = s.call("GET", path, cookie);
    runtime::WaitForBackgroundTasks(std::chrono::seconds(10));
    EXPECT_NE(res.status, 500) << path;  // 501 and 503: a service this test site has not configured
    ++statuses[res.status];
    if (res.status == 303 && res.headers.Get("Location").starts_with("/login?next="))
      ADD_FAILURE() << "signed out at " << path;
    if (s.h.Analytics) s.h.Analytics->Flush();  // the traffic count's queued rows first
    Snapshot after = snapshot(db, tables);
    if (!(after == before)) writers.push_back(path + ":" + changes(before, after));
    before = std::move(after);
  }
  std::string list;
  for (const auto& w : writers) list += "\n  " + w;
  EXPECT_TRUE(writers.empty()) << "GET routes that changed row counts:" << list;
  // Most routes answered a page (not a refusal or a missing row).
  EXPECT_GT(statuses[200], static_cast<int>(paths.size() / 2));
  // The GETs that would link an outside service to the shared account (its callback storing the
  // link) answer the read-only refusal and start no flow.
  for (const char* path : {"/app/settings/xero/connect", "/api/bond/connect?bond_choice=new"}) {
    auto res = s.call("GET", path, cookie);
    EXPECT_EQ(res.status, 303) << path;
    EXPECT_EQ(res.headers.Get("Location"), "/app/?flashErr=flash.demo_read_only") << path;
    for (const auto& c : res.headers.Values("Set-Cookie"))
      EXPECT_TRUE(c.starts_with("tb_session=")) << path << ": " << c;
  }
}

}  // namespace demoaccount
