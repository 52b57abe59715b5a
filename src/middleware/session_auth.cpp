// The session authentication middlewares and the identity accessors.
#include "middleware/session_auth.h"

#include <chrono>

#include "auth/admin_sessions.h"
#include "auth/cookies.h"
#include "auth/token.h"
#include "http/url.h"
#include "jurisdiction/resolve.h"
#include "middleware/error_pages.h"
#include "middleware/selfhosted.h"
#include "model/delegation.h"
#include "runtime/log.h"
#include "store/store.h"

namespace middleware {
namespace {

std::int64_t sessionAuthUnixSeconds(runtime::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The owner row's columns a session is checked against (owners o).
constexpr const char* kOwnerColumns =
    "o.locked_at IS NOT NULL, COALESCE(o.full_name, ''), COALESCE(o.email, ''), COALESCE(o.account_type, ''), "
    "o.session_generation, COALESCE(o.jurisdiction, '')";

void finishOwner(AccountFacts& o, const std::string& fullName, const std::string& email) {
  o.displayName = !fullName.empty() ? fullName : email;
  if (o.accountType.empty()) o.accountType = "landlord";
}

// The owner row by id, outside any owner scope; nothing when it is missing. A failed read throws.
std::optional<AccountFacts> readOwner(store::Store* db, const std::string& ownerID) {
  if (!db) return std::nullopt;
  AccountFacts o;
  std::string fullName, email;
  bool found =
      db->QueryRowNoRLS(std::string("SELECT ") + kOwnerColumns + " FROM owners o WHERE o.id = $1::uuid", {ownerID})
          .TryScan(o.locked, fullName, email, o.accountType, o.sessionGeneration, o.jurisdiction);
  if (!found) return std::nullopt;
  finishOwner(o, fullName, email);
  return o;
}

// The owner row and the cloud's facts of the account in one statement of one read-only admin
// transaction (delegations and instances are read across accounts), where they took three.
std::optional<AccountFacts> readOwnerWithFacts(store::Store& db, const std::string& ownerID) {
  AccountFacts o;
  std::string fullName, email;
  bool found = false;
  db.WithAdminRead([&](store::Querier& q) {
    found = q.QueryRow(std::string("SELECT ") + kOwnerColumns + ", " + model::LiveDelegationExistsSQL(1) + ", " +
                           SHAccountColumnsSQL("o") + " FROM owners o WHERE o.id = $1::uuid",
                       {ownerID})
                .TryScan(o.locked, fullName, email, o.accountType, o.sessionGeneration, o.jurisdiction, o.agent,
                         o.servedByInstance, o.instanceBaseURL);
  });
  if (!found) return std::nullopt;
  finishOwner(o, fullName, email);
  return o;
}

// The start of a verified session in Unix seconds: its "ss" claim, else its issue time (0 when it
// has neither, which no limit accepts).
std::int64_t sessionStartOf(const auth::SessionClaims& c) {
  if (c.sessionStart != 0) return c.sessionStart;
  return sessionAuthUnixSeconds(c.issuedAt);
}

bool sessionEnded(std::int64_t start, const SessionOptions& o, const runtime::Clock& clock) {
  if (o.maxAge <= 0) return false;
  return sessionAuthUnixSeconds(clock.Now()) - start > o.maxAge;
}

void noStore(http::Response& res) { res.headers.Set("Cache-Control", "no-store"); }

}  // namespace

std::optional<AccountFacts> ReadAccountFacts(store::Store* db, const std::string& ownerID, bool cloud) {
  if (cloud && db) return readOwnerWithFacts(*db, ownerID);
  return readOwner(db, ownerID);
}

void SetSignedInAccount(http::RequestContext& ctx, const std::string& ownerID, AccountFacts facts, bool cloud) {
  ctx.ownerID = ownerID;
  ctx.ownerDisplayName = std::move(facts.displayName);
  ctx.ownerAccountType = std::move(facts.accountType);
  jurisdiction::SetAccount(ctx, ownerID, facts.jurisdiction);
  ctx.hasAgentAssignments = facts.agent;
  if (cloud) {
    ctx.servedByInstance = facts.servedByInstance;
    ctx.instanceBaseURL = std::move(facts.instanceBaseURL);
    ctx.accountFactsOf = ownerID;
  }
}

bool LoadSignedInAccount(store::Store& db, http::RequestContext& ctx, const std::string& ownerID) {
  const bool cloud = !ctx.selfHosted;
  auto facts = ReadAccountFacts(&db, ownerID, cloud);
  if (!facts) return false;
  SetSignedInAccount(ctx, ownerID, std::move(*facts), cloud);
  return true;
}

std::string loginTarget(const http::Request& req, std::string_view base) {
  std::string target(base);
  if (req.method != "GET") return target;
  std::string uri = req.rawPath.empty() ? "/" : req.rawPath;
  if (!req.rawQuery.empty()) uri += "?" + req.rawQuery;
  return target + "?next=" + http::QueryEscape(uri);
}

void clearAllSessionCookies(http::Response& res, const http::Request& req, std::string_view appDomain) {
  auth::ClearEverywhere(res, req, auth::kSessionCookie, appDomain);
}

const std::string& OwnerID(const http::RequestContext& ctx) { return ctx.ownerID; }
bool HasAgentAssignments(const http::RequestContext& ctx) { return ctx.hasAgentAssignments; }
bool IsPMAccount(const http::RequestContext& ctx) { return ctx.ownerAccountType == "pm"; }

http::Middleware NewUIAuth(store::Store* db, std::string secretKey, std::string appDomain, SessionOptions opts) {
  return [db, secretKey = std::move(secretKey), appDomain = std::move(appDomain),
          opts](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    // A share visitor was let in by the resolver in front of this link.
    if (!req.ctx.ownerID.empty()) {
      next(req, res);
      return;
    }
    const runtime::Clock& clock = opts.clock ? *opts.clock : runtime::SystemClock();

    // An operator viewing the account: the impersonation cookie decides alone.
    if (auto imp = req.Cookie(auth::kImpersonateCookie)) {
      auto claims = auth::VerifyImpersonateToken(*imp, secretKey, clock);
      std::string email;
      bool found = false;
      bool consoleLive = false;
      if (claims && !claims->ownerID.empty() && !claims->adminID.empty() && db) {
        try {
          // The view lasts only while the console session it came from does.
          consoleLive = auth::AdminSessionLive(*db, claims->adminSession, claims->adminID, clock.Now());
          if (consoleLive)
            found = db->QueryRowNoRLS("SELECT COALESCE(email, '') FROM owners WHERE id = $1::uuid", {claims->ownerID})
                        .TryScan(email);
        } catch (const std::exception& e) {
          logging::Error("UIAuth: impersonated owner read failed", {{"owner", claims->ownerID}, {"err", e.what()}});
          return DatabaseUnavailable(req, res);
        }
      }
      if (!consoleLive) {
        auth::ClearEverywhere(res, req, auth::kImpersonateCookie, appDomain);
        res.Redirect("/overlord/login", 303);
        return;
      }
      if (!found) {
        res.Redirect("/overlord/", 303);
        return;
      }
      noStore(res);
      req.ctx.ownerID = claims->ownerID;
      req.ctx.impersonating = true;
      req.ctx.impersonatingEmail = std::move(email);
      req.ctx.impersonatingAdminID = claims->adminID;
      req.ctx.adminSessionID = claims->adminSession;
      next(req, res);
      return;
    }

    auto cookie = req.Cookie(auth::kSessionCookie);
    if (!cookie) {
      logging::Debug("UIAuth: no session cookie", {{"path", req.path}, {"host", req.host}});
      res.Redirect(loginTarget(req, "/login"), 303);
      return;
    }
    auto claims = auth::VerifyTokenWithIssuedAt(*cookie, secretKey, clock);
    if (!claims) {
      logging::Warn("UIAuth: token invalid", {{"err", auth::kErrInvalidToken},
                                              {"path", req.path},
                                              {"host", req.host},
                                              {"cookie_len", static_cast<unsigned long>(cookie->size())}});
      res.Redirect(loginTarget(req, "/login"), 303);
      return;
    }
    const std::int64_t start = sessionStartOf(*claims);
    if (sessionEnded(start, opts, clock)) {
      logging::Info("UIAuth: session lifetime ended", {{"owner", claims->ownerID}});
      clearAllSessionCookies(res, req, appDomain);
      res.Redirect(loginTarget(req, "/login"), 303);
      return;
    }

    // A read that fails (the database restarting) is no answer about the session: the session is
    // kept and the request told to try again. Only the owner row ends a session.
    // Agents and instances exist only in the cloud edition's schema; their facts are read with the
    // owner row. A read: it leaves the request free to read from the replica afterwards.
    const bool cloud = !req.ctx.selfHosted && db;
    std::optional<AccountFacts> owner;
    try {
      owner = ReadAccountFacts(db, claims->ownerID, cloud);
    } catch (const std::exception& e) {
      logging::Error("UIAuth: owner read failed", {{"owner", claims->ownerID}, {"err", e.what()}});
      return DatabaseUnavailable(req, res);
    }
    if (!owner) {
      logging::Warn("UIAuth: owner not found, clearing session", {{"owner", claims->ownerID}});
      clearAllSessionCookies(res, req, appDomain);
      res.Redirect("/login", 303);
      return;
    }
    if (owner->locked) {
      logging::Warn("UIAuth: locked account attempted access", {{"owner", claims->ownerID}});
      clearAllSessionCookies(res, req, appDomain);
      res.Redirect("/login?locked=1", 303);
      return;
    }
    if (owner->sessionGeneration != claims->generation) {
      logging::Info("UIAuth: session was signed out", {{"owner", claims->ownerID}});
      clearAllSessionCookies(res, req, appDomain);
      res.Redirect(loginTarget(req, "/login"), 303);
      return;
    }

    noStore(res);
    auth::SetSessionCookie(res, req, claims->ownerID, secretKey, appDomain, start, clock, claims->generation);
    SetSignedInAccount(req.ctx, claims->ownerID, std::move(*owner), cloud);
    next(req, res);
  };
}

namespace {

// A page load by a browser: a GET or HEAD whose Accept names HTML before (or without) JSON, not
// sent by a script (htmx or fetch marked as such).
bool sessionAuthWantsPage(const http::Request& req) {
  if (req.method != "GET" && req.method != "HEAD") return false;
  if (!req.Header("HX-Request").empty() || req.Header("X-Requested-With") == "fetch") return false;
  const std::string accept = req.Header("Accept");
  const size_t html = accept.find("text/html");
  if (html == std::string::npos) return false;
  const size_t json = accept.find("application/json");
  return json == std::string::npos || html < json;
}

}  // namespace

std::optional<std::string> LiveSessionOwner(store::Store* db, const http::Request& req, std::string_view secretKey,
                                            const SessionOptions& opts) {
  const runtime::Clock& clock = opts.clock ? *opts.clock : runtime::SystemClock();
  auto cookie = req.Cookie(auth::kSessionCookie);
  if (!cookie) return std::nullopt;
  auto claims = auth::VerifyTokenWithIssuedAt(*cookie, secretKey, clock);
  if (!claims || sessionEnded(sessionStartOf(*claims), opts, clock)) return std::nullopt;
  std::optional<AccountFacts> owner;
  try {
    owner = readOwner(db, claims->ownerID);
  } catch (const std::exception& e) {
    logging::Error("Auth: owner read failed", {{"owner", claims->ownerID}, {"err", e.what()}});
    throw;
  }
  if (!owner || owner->locked || owner->sessionGeneration != claims->generation) return std::nullopt;
  return claims->ownerID;
}

http::Middleware NewAuth(store::Store* db, std::string secretKey, SessionOptions opts) {
  return [db, secretKey = std::move(secretKey), opts](http::Request& req, http::Response& res,
                                                      const http::HandlerFunc& next) {
    // A locked or deleted account, or a signed-out session, loses API access at once, like the
    // pages; a failed read is no answer about the session.
    std::optional<std::string> ownerID;
    try {
      ownerID = LiveSessionOwner(db, req, secretKey, opts);
    } catch (const std::exception&) {
      res.Reset();
      // JSON, unless a browser opened the address as a page.
      if (!sessionAuthWantsPage(req)) res.headers.Set("Content-Type", "application/json");
      return DatabaseUnavailable(req, res);
    }
    if (!ownerID) {
      res.Reset();
      // A browser opening the address as a page is sent to sign in; JSON goes to JSON clients only.
      if (sessionAuthWantsPage(req)) {
        res.Redirect(loginTarget(req, "/login"), 303);
        return;
      }
      res.status = 401;
      res.headers.Set("Content-Type", "text/plain; charset=utf-8");
      res.headers.Set("X-Content-Type-Options", "nosniff");
      res.body = "{\"error\":\"unauthorized\"}\n";
      return;
    }
    req.ctx.ownerID = std::move(*ownerID);
    next(req, res);
  };
}

std::optional<ProfileFacts> ReadProfileFacts(store::Store* db, const std::string& profileID) {
  if (!db) return std::nullopt;
  ProfileFacts p;
  std::string fullName, email;
  if (!db->QueryRowNoRLS("SELECT COALESCE(full_name, ''), COALESCE(email, ''), session_generation, account_kind "
                         "FROM tenant_profiles WHERE id = $1::uuid",
                         {profileID})
           .TryScan(fullName, email, p.sessionGeneration, p.kind))
    return std::nullopt;
  p.displayName = !fullName.empty() ? fullName : email;
  return p;
}

void SetSignedInProfile(http::RequestContext& ctx, const std::string& profileID, ProfileFacts facts) {
  ctx.profileID = profileID;
  ctx.profileDisplayName = std::move(facts.displayName);
  ctx.profileKind = std::move(facts.kind);
}

bool LoadSignedInProfile(store::Store& db, http::RequestContext& ctx, const std::string& profileID) {
  auto facts = ReadProfileFacts(&db, profileID);
  if (!facts) return false;
  SetSignedInProfile(ctx, profileID, std::move(*facts));
  return true;
}

std::int64_t ApplicantSessionGeneration(store::Store* db, std::string_view profileID) {
  std::int64_t generation = 0;
  if (!db) return 0;
  try {
    if (!db->QueryRowNoRLS("SELECT session_generation FROM tenant_profiles WHERE id = $1::uuid", {profileID})
             .TryScan(generation))
      generation = 0;
  } catch (const std::exception& e) {
    logging::Warn("ApplicantSessionGeneration: read failed", {{"profile", std::string(profileID)}, {"err", e.what()}});
    generation = 0;
  }
  return generation;
}

http::Middleware NewApplicantAuth(store::Store* db, std::string secretKey, std::string appDomain,
                                  const runtime::Clock& clock) {
  return [db, secretKey = std::move(secretKey), appDomain = std::move(appDomain),
          &clock](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    std::optional<auth::ApplicantClaims> claims;
    if (auto cookie = req.Cookie(auth::kApplicantCookie))
      claims = auth::VerifyApplicantClaims(*cookie, secretKey, clock);
    if (!claims) {
      res.Redirect(loginTarget(req, "/apply/login"), 303);
      return;
    }
    const std::string& profileID = claims->profileID;
    std::optional<ProfileFacts> profile;
    if (db) {
      try {
        // An operator's view lasts only while the console session it came from does.
        if (!claims->operatorID.empty() &&
            !auth::AdminSessionLive(*db, claims->adminSession, claims->operatorID, clock.Now())) {
          auth::ClearApplicantCookie(res, req, appDomain);
          res.Redirect("/apply/login", 303);
          return;
        }
        profile = ReadProfileFacts(db, profileID);
      } catch (const std::exception& e) {
        // The session is kept: the request is told to try again.
        logging::Error("ApplicantAuth: profile read failed", {{"profile", profileID}, {"err", e.what()}});
        return DatabaseUnavailable(req, res);
      }
    }
    if (!profile) {
      logging::Warn("ApplicantAuth: profile not found, clearing session", {{"profile", profileID}});
      auth::ClearApplicantCookie(res, req, appDomain);
      res.Redirect("/apply/login", 303);
      return;
    }
    // A session from before a password reset or a sign-out elsewhere has ended.
    const std::int64_t generation = profile->sessionGeneration;
    if (generation != claims->generation) {
      auth::ClearApplicantCookie(res, req, appDomain);
      res.Redirect(loginTarget(req, "/apply/login"), 303);
      return;
    }
    noStore(res);
    // An operator's view ends when its token does: it is never renewed.
    if (claims->operatorID.empty()) auth::SetApplicantCookie(res, req, profileID, secretKey, "", clock, generation);
    else req.ctx.applicantOperatorView = true;
    SetSignedInProfile(req.ctx, profileID, std::move(*profile));
    next(req, res);
  };
}

http::Middleware NewAdminAuth(store::Store* db, const runtime::Clock& clock) {
  return [db, &clock](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    std::optional<auth::AdminSession> session;
    if (auto cookie = req.Cookie(auth::kAdminCookie); cookie && db) {
      try {
        session = auth::FindAdminSession(*db, *cookie, clock.Now());
      } catch (const std::exception& e) {
        logging::Error("AdminAuth: session read failed", {{"err", e.what()}});
        return DatabaseUnavailable(req, res);
      }
    }
    if (!session) {
      if (req.Cookie(auth::kAdminCookie)) auth::ClearAdminCookie(res, req);
      res.Redirect("/overlord/login", 303);
      return;
    }
    noStore(res);
    req.ctx.adminID = session->adminID;
    req.ctx.adminSessionID = session->id;
    req.ctx.isSuperAdmin = session->isSuperAdmin;
    req.ctx.adminName = std::move(session->name);
    req.ctx.adminNameRead = true;
    next(req, res);
  };
}

}  // namespace middleware
