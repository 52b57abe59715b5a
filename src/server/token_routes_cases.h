// Every route of every host whose path carries a link's credential, walked through the whole
// router: the request log, the structured log and the page-view table keep none of the tokens,
// and every route parameter is either a token parameter or one known to carry none.
#pragma once
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "http/route_list.h"
#include "http/url.h"
#include "middleware/analytics.h"
#include "middleware/chain_start.h"
#include "middleware/ratelimit.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "server/router.h"
#include "store/store.h"

namespace tokenroutes {

inline const std::string kSecret = "0a1b2c3d4e5f60718293a4b5c6d7e8f90a1b2c3d4e5f6071";
inline const std::string kCSRF(64, 'c');

// Route parameters that name rows, pages or files, never a credential. A new parameter that
// carries a link's secret is named "token" (or "…Token") instead, and this test keeps the
// tables to that: a name in neither set fails.
inline const std::set<std::string> kPlainParams = {"*",        "id",         "slug",    "itemID",  "contactID",
                                                   "city",     "photoID",    "agentID", "rid",     "locale",
                                                   "cardID",   "propertyID", "file",    "docID",   "bankID",
                                                   "txnFile",  "tenancyID",  "status",  "refCode", "recID",
                                                   "provider", "profile_id", "pkg_id",  "n",       "lineID",
                                                   "key",      "item_id",    "feeID",   "docId",   "did",
                                                   "caid",     "build",      "assetId", "agent"};

struct Walk {
  store::Store& db;
  runtime::Config cfg;
  handler::Handler h;
  http::HandlerFunc site;

  Walk(store::Store& store, bool selfHosted) : db(store) {
    cfg.AppEnv = selfHosted ? "self-hosted" : "prod";
    cfg.AppDomain = selfHosted ? "tallowbrook" : "tallowbrook.nz";
    cfg.SecretKey = kSecret;
    h.DB = &db;
    h.Cfg = &cfg;
    site = server::buildRouter(cfg, h);
  }

  http::Response call(const std::string& method, const std::string& host, const std::string& target,
                      const std::string& referer = "") {
    middleware::ResetRateLimiters();
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = host;
    req.remoteAddr = "127.0.0.1:50000";
    req.tls = true;
    req.headers.Add("Cookie", "tb_csrf=" + kCSRF);
    req.headers.Add("X-CSRF-Token", kCSRF);
    req.headers.Add("Accept-Language", "en-NZ");
    req.headers.Add("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36");
    if (!referer.empty()) req.headers.Add("Referer", referer);
    if (method == "POST") {
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = "_csrf=" + kCSRF;
    }
    http::Response res;
    site(req, res);
    return res;
  }

  // The routes of the router that serves a host.
  std::vector<std::pair<std::string, std::string>> routesOf(const std::string& host) {
    http::Request probe;
    probe.method = "GET";
    http::SetTarget(probe, "/healthz");
    probe.host = host;
    probe.remoteAddr = "127.0.0.1:50000";
    probe.tls = true;
    http::Response ignored;
    site(probe, ignored);
    std::vector<std::pair<std::string, std::string>> out;
    if (probe.ctx.routes)
      http::ForEachRoute(*probe.ctx.routes,
                         [&](std::string_view m, const std::string& p) { out.emplace_back(std::string(m), p); });
    return out;
  }
};

// The parameter names of a pattern ("{name}" segments and a trailing "*").
inline std::vector<std::string> paramsOf(const std::string& pattern) {
  std::vector<std::string> out;
  size_t at = 0;
  while ((at = pattern.find('{', at)) != std::string::npos) {
    const size_t end = pattern.find('}', at);
    out.push_back(pattern.substr(at + 1, end - at - 1));
    at = end;
  }
  if (pattern.ends_with("/*")) out.push_back("*");
  return out;
}

inline void RunEveryTokenRouteKeepsItsTokenOutOfLogs(store::Store& db, bool selfHosted) {
  Walk w(db, selfHosted);
  const std::vector<std::string> hosts =
      selfHosted ? std::vector<std::string>{w.cfg.AppDomain}
                 : std::vector<std::string>{w.cfg.AppDomain, "apply." + w.cfg.AppDomain, "pm." + w.cfg.AppDomain,
                                            "listings." + w.cfg.AppDomain};
  std::string structured;
  logging::SetCapture(&structured);
  testing::internal::CaptureStdout();
  std::vector<std::string> tokens;
  std::set<std::string> walked, unnamed;
  int n = 0;
  for (const std::string& host : hosts) {
    for (const auto& [method, pattern] : w.routesOf(host)) {
      bool hasToken = false;
      for (const std::string& p : paramsOf(pattern)) {
        if (http::IsTokenParam(p)) hasToken = true;
        else if (!kPlainParams.contains(p)) unnamed.insert(pattern + " {" + p + "}");
      }
      if (!hasToken) continue;
      // Each token parameter gets a value of its own that the walk then looks for.
      std::string path;
      for (size_t at = 1; at <= pattern.size();) {
        size_t next = pattern.find('/', at);
        if (next == std::string::npos) next = pattern.size();
        std::string seg = pattern.substr(at, next - at);
        if (seg.size() > 2 && seg.front() == '{') {
          const std::string name = seg.substr(1, seg.size() - 2);
          if (http::IsTokenParam(name)) {
            seg = "tok" + std::to_string(++n) + std::string(40, 'f');
            tokens.push_back(seg);
          } else {
            seg = runtime::New();
          }
        } else if (seg == "*") {
          seg = "x";
        }
        path += "/" + seg;
        at = next + 1;
      }
      const std::string m = method == "*" ? "GET" : method;
      auto res = w.call(m, host, path + "?flash=x");
      EXPECT_NE(res.status, 500) << m << " " << host << path;
      // The same page as the one a visitor came from: its path is what the referrer column keeps.
      if (m == "GET") w.call("GET", host, "/", "https://" + host + path);
      // The other method of a GET-only route answers 405; its log line still hides the token.
      if (m == "GET") w.call("PATCH", host, path);
      walked.insert(host + " " + pattern);
    }
  }
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  if (w.h.Analytics) w.h.Analytics->Flush();
  middleware::FlushRequestLog();  // the log thread writes the request lines in batches
  std::fflush(stdout);
  const std::string requestLog = testing::internal::GetCapturedStdout();
  logging::SetCapture(nullptr);

  EXPECT_TRUE(unnamed.empty()) << "route parameters neither a token nor known to carry none: "
                               << ::testing::PrintToString(unnamed);
  // The walk reached the link pages of every account kind the edition serves.
  std::vector<std::string> expected = {w.cfg.AppDomain + " /reset-password/{token}",
                                       w.cfg.AppDomain + " /esign/{token}", w.cfg.AppDomain + " /i/{token}"};
  if (!selfHosted) expected.push_back(w.cfg.AppDomain + " /confirm/{token}");
  if (!selfHosted)
    for (const char* p : {"/apply/verify-email/{token}", "/apply/reset-password/{token}", "/apply/i/{token}",
                          "/apply/share/{token}", "/apply/share/{token}/full/{accessToken}", "/nz/apply/share/{token}"})
      expected.push_back("apply." + w.cfg.AppDomain + " " + p);
  for (const auto& e : expected) EXPECT_TRUE(walked.contains(e)) << e;

  std::string pageViews;
  auto rows = db.QueryNoRLS("SELECT path, COALESCE(referer, '') FROM page_views");
  while (rows.Next()) {
    std::string path, ref;
    rows.Scan(path, ref);
    pageViews += path + " " + ref + "\n";
  }
  EXPECT_NE(requestLog.find("[token]"), std::string::npos) << "the request log was not captured";
  for (const std::string& t : tokens) {
    EXPECT_EQ(requestLog.find(t), std::string::npos) << t << " in the request log";
    EXPECT_EQ(structured.find(t), std::string::npos)
        << t << " in the log: " << structured.substr(structured.find(t) > 300 ? structured.find(t) - 300 : 0, 600);
    EXPECT_EQ(pageViews.find(t), std::string::npos) << t << " in page_views";
  }
}

}  // namespace tokenroutes
