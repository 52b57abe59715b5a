// Every unsafe route of every host's route table, posted without the CSRF token and with a wrong
// one by a signed-in user of the route's kind: each is refused (a form's 303 back with the
// session-expired message, the JSON API's 403), unless the CSRF check names it an exemption. A
// route added later is walked too.
#pragma once
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "auth/admin_sessions.h"
#include "auth/token.h"
#include "middleware/csrf.h"
#include "middleware/ratelimit.h"
#include "runtime/ids.h"
#include "server/token_routes_cases.h"

namespace csrfroutes {

// The signed-in users of each account kind, one cookie each.
struct Sessions {
  // Each string is a complete name=value pair, ready to be joined to the CSRF cookie. Landlord,
  // manager and agent share the cookie name tb_session, and applicant and tradie share
  // tb_applicant; the account behind the id makes the difference.
  std::string landlord, pm, agent, applicant, tradie, operatorAdmin;

  // Stores one account of each kind and makes its cookie. The tokens are signed with the secret
  // from tokenroutes, and each id is made here because both the row and the token need it.
  explicit Sessions(store::Store& db) {
    const std::string& secret = tokenroutes::kSecret;
    auto owner = [&](const std::string& email, const std::string& type) {
      const std::string id = runtime::New();
      db.ExecNoRLS(
          "INSERT INTO owners (id, email, full_name, jurisdiction, account_type) VALUES ($1, $2, $3, 'NZ', $4)",
          {id, email, "Owner " + email, type});
      return "tb_session=" + auth::SignToken(id, secret);
    };
    landlord = owner("csrf-landlord@example.com", "landlord");
    pm = owner("csrf-pm@example.com", "pm");
    agent = owner("csrf-agent@example.com", "agent");
    auto profile = [&](const std::string& email, const std::string& kind) {
      const std::string id = runtime::New();
      db.ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name, account_kind) VALUES ($1::uuid, $2, $3, $4)",
                   {id, email, "Profile " + email, kind});
      return "tb_applicant=" + auth::SignApplicantToken(id, secret);
    };
    applicant = profile("csrf-applicant@example.com", "applicant");
    tradie = profile("csrf-tradie@example.com", "tradie");
    const std::string admin = runtime::New();
    db.ExecNoRLS(
        "INSERT INTO admin_users (id, email, password_hash, full_name, is_superadmin, totp_enabled) "
        "VALUES ($1, $2, 'x', 'Op', true, true)",
        {admin, "csrf-operator@example.com"});
    // Unlike the signed tokens above, this session is started through the store, after its admin
    // row exists, and the cookie carries the secret that comes back. The "x" repeats the row's
    // password_hash and the address is the one the requests come from, so keep them in step.
    operatorAdmin =
        "tb_admin=" + auth::StartAdminSession(db, admin, "x", "127.0.0.1", runtime::SystemClock().Now()).secret;
  }

  // The session of the kind a route serves.
  const std::string& of(const std::string& host, const std::string& pattern, bool applyHost) const {
    // The path decides first and the host only for what is left. So /tradie/jobs/{id}/quote gets
    // the tradie although it is on the apply host, and /app/properties/{id}/delete falls through
    // to the landlord.
    if (pattern.starts_with("/overlord")) return operatorAdmin;
    if (pattern.starts_with("/app/pm")) return pm;
    if (pattern.starts_with("/app/agent")) return agent;
    if (pattern.find("/tradie/") != std::string::npos) return tradie;
    (void)host;
    return applyHost ? applicant : landlord;
  }
};

// The pattern with every parameter filled: a fresh id, or "x" for a trailing "*".
inline std::string fill(const std::string& pattern) {
  std::string path;
  // Starts at 1 to step over the leading slash. The <= lets an empty last segment through, so "/"
  // stays "/" and a trailing slash is kept.
  for (size_t at = 1; at <= pattern.size();) {
    size_t next = pattern.find('/', at);
    if (next == std::string::npos) next = pattern.size();
    std::string seg = pattern.substr(at, next - at);
    // Only a segment that begins with a brace is replaced, each with an id of its own:
    // /tradie/jobs/{id}/photo becomes /tradie/jobs/, a new id, then /photo.
    if (seg.size() > 2 && seg.front() == '{') seg = runtime::New();
    else if (seg == "*") seg = "x";
    path += "/" + seg;
    at = next + 1;
  }
  return path.empty() ? "/" : path;
}

inline void RunEveryUnsafeRouteNeedsTheToken(store::Store& db, bool selfHosted) {
  tokenroutes::Walk w(db, selfHosted);
  const Sessions who(db);
  const std::vector<std::string> hosts =
      selfHosted ? std::vector<std::string>{w.cfg.AppDomain}
                 : std::vector<std::string>{w.cfg.AppDomain, "apply." + w.cfg.AppDomain, "pm." + w.cfg.AppDomain,
                                            "listings." + w.cfg.AppDomain};
  const std::string wrong(64, 'd');
  std::set<std::string> walked, accepted;
  int unsafe = 0;
  for (const std::string& host : hosts) {
    const bool applyHost = host.starts_with("apply.");
    for (const auto& [method, pattern] : w.routesOf(host)) {
      // Recorded before the skips below, so that safe and exempt routes are listed too; the check
      // for GET /app/pm at the end relies on it.
      walked.insert(host + " " + method + " " + pattern);
      if (method == "GET" || method == "HEAD" || method == "OPTIONS") continue;
      const std::string path = fill(pattern);
      // The exemption is asked for the filled path, the same one the request would carry, and not
      // for the pattern.
      if (!middleware::csrfExemption(path).empty()) continue;
      ++unsafe;
      const std::string m = method == "*" ? "POST" : method;
      // Without the token, then with a wrong one in the field and the header.
      for (const std::string& token : {std::string(), wrong}) {
        // All the posts come from one address. A rate limiter's answer would match neither form of
        // refusal and be reported as an accepted post.
        middleware::ResetRateLimiters();
        http::Request req;
        req.method = m;
        http::SetTarget(req, path);
        req.host = host;
        req.remoteAddr = "127.0.0.1:50000";
        req.tls = true;
        // The cookie holds the real token in both rounds, so only the field and the header are
        // wrong, and the session is one that suits the route.
        req.headers.Add("Cookie", "tb_csrf=" + tokenroutes::kCSRF + "; " + who.of(host, pattern, applyHost));
        if (!token.empty()) req.headers.Add("X-CSRF-Token", token);
        req.headers.Add("Origin", "https://elsewhere.example");
        req.headers.Add("Accept-Language", "en-NZ");
        req.headers.Add("User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Chrome/120.0 Safari/537.36");
        req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
        req.body = "_csrf=" + token + "&amount=100&status=done";
        http::Response res;
        w.site(req, res);
        // A successful post often answers 303 as well, so the status alone proves nothing; the
        // Location has to end with the session-expired message.
        const bool formRefusal =
            res.status == 303 && res.headers.Get("Location").ends_with("flashErr=auth.session_expired");
        // The body must name the X-CSRF-Token header, which tells this refusal from a 403 given
        // for another reason, such as a missing permission.
        const bool jsonRefusal = res.status == 403 && res.headers.Get("Content-Type") == "application/json" &&
                                 res.Body().find("X-CSRF-Token") != std::string::npos;
        // Any other answer is reported, even a 404 or a redirect to sign in, because it shows that
        // something other than the token check replied.
        if (!formRefusal && !jsonRefusal)
          accepted.insert(host + " " + m + " " + pattern + (token.empty() ? " (no token)" : " (wrong token)") + ": " +
                          std::to_string(res.status) + " " + res.headers.Get("Location"));
      }
    }
  }
  EXPECT_TRUE(accepted.empty()) << "unsafe routes that took a post without the right token:\n"
                                << ::testing::PrintToString(accepted);
  // Guards against a walk that finds few or no routes, which would otherwise pass with nothing
  // accepted.
  EXPECT_GT(unsafe, 100);
  // The walk reaches the routers mounted inside the groups, and the faults it was written for.
  const std::string app = w.cfg.AppDomain;
  std::vector<std::string> expected = {app + " POST /app/properties/{id}/delete"};
  for (const char* r : {"POST /app/pm/contacts/{id}/delete", "POST /app/pm/statements/{id}/paid", "GET /app/pm"})
    expected.push_back(app + " " + r);
  if (!selfHosted) {
    expected.push_back(app + " POST /app/agent/maintenance/{id}/status");
    for (const char* r : {"status", "quote", "photo", "invoice"})
      expected.push_back("apply." + app + " POST /tradie/jobs/{id}/" + r);
  }
  for (const auto& e : expected) EXPECT_TRUE(walked.contains(e)) << e << " is not in the route listing";
}

}  // namespace csrfroutes
