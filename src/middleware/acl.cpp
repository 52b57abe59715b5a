// Access control: the ACL enforcer with its path tables, the account-type gates, the managed-mode
// tagger and the demonstration account's guard.
#include "middleware/acl.h"

#include "i18n/i18n.h"

#include <algorithm>
#include <array>

#include "auth/cookies.h"
#include "http/url.h"
#include "middleware/error_pages.h"
#include "middleware/session_auth.h"
#include "runtime/log.h"
#include "store/store.h"

namespace middleware {
namespace {

// The cast keeps bytes from 0x80 up from turning negative where char is signed, so UTF-8 text is
// not taken for control characters.
bool isControlFree(std::string_view s) {
  return std::none_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// The escaped path of a Referer value (absolute URL, scheme-relative URL or path), without query
// and fragment; nothing when the value cannot be a URL.
std::optional<std::string> refererPath(std::string_view ref) {
  if (ref.empty() || !isControlFree(ref) || ref.find(' ') != std::string_view::npos) return std::nullopt;
  ref = ref.substr(0, ref.find('#'));
  size_t colon = ref.find(':');
  size_t firstDelim = ref.find_first_of("/?");
  // A colon counts as the end of a scheme only before the first "/" or "?": the one in
  // "/app/x?t=10:30" belongs to the query.
  if (colon != std::string_view::npos && (firstDelim == std::string_view::npos || colon < firstDelim)) {
    std::string_view scheme = ref.substr(0, colon);
    if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return std::nullopt;
    ref.remove_prefix(colon + 1);
  }
  if (ref.starts_with("//")) {
    ref.remove_prefix(2);
    size_t end = ref.find_first_of("/?");
    ref = end == std::string_view::npos ? std::string_view{} : ref.substr(end);
  }
  return std::string(ref.substr(0, ref.find('?')));
}

// The acting-as cookie is reset together with the session: left in place, it would lead to the
// same failed lookup after the next login.
void clearOnStaleGrant(http::Response& res, const http::Request& req, std::string_view appDomain) {
  clearAllSessionCookies(res, req, appDomain);
  for (auto name : {auth::kDeviceCookie, auth::kActingAsCookie, auth::kPendingCookie})
    res.SetCookie(auth::AuthCookie(req, name, "", 0));
}

// The role is the text stored in the row, not checked here; the enforcer compares it with the
// roles it knows and refuses the others.
struct Grant {
  std::string role;
  std::string displayName;
};

// The accepted grant of target to user, joined to the target's owner row; an account marked for
// deletion grants nothing. Throws store::NotFound
// when there is none, the store's errors when the lookup fails.
Grant lookupGrant(store::Store& db, const std::string& target, const std::string& user) {
  Grant g;
  db.WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
    std::string fullName, email;
    q.QueryRow(
         "SELECT a.role, COALESCE(o.full_name, ''), COALESCE(o.email, '') FROM owner_access a "
         "JOIN owners o ON o.id = a.owner_id "
         "WHERE a.owner_id = $1::uuid AND a.user_id = $2::uuid AND a.accepted_at IS NOT NULL "
         "AND o.deletion_requested_at IS NULL",
         {target, user})
        .Scan(g.role, fullName, email);
    // The email stands in for an empty name. COALESCE has already turned nulls into empty text, so
    // one test covers both.
    g.displayName = !fullName.empty() ? fullName : email;
  });
  return g;
}

// The last piece of a path split at "/".
std::string_view lastPiece(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

void forbidden(http::Response& res, std::string_view text) { res.Error(text, 403); }

}  // namespace

// Holds for every role, managers included. Most entries are bare prefixes, so "/app/bank" also
// covers whatever continues it. "/app/account/" needs its final slash: without it
// "/app/accounting", which accountants may open, would be refused as well.
bool aclOwnerOnly(std::string_view path) {
  static constexpr std::array<std::string_view, 6> kPrefixes = {"/app/settings",   "/app/bank",
                                                                "/app/onboarding", "/app/notifications",
                                                                "/app/account/",   "/app/feedback"};
  for (auto p : kPrefixes)
    if (path.starts_with(p)) return true;
  // Connecting the bond service acts for the account itself, outside "/app".
  // Applicants' profiles (birth dates, income, identity documents) are shared with the account holder alone.
  if (path == "/app/applicants" || path.starts_with("/app/applicants/") || path == "/app/api/applicant-check" ||
      path == "/app/reference" || path.starts_with("/app/reference/"))
    return true;
  return path == "/app/bug-report" || path == "/app/contact" || path == "/api/bond/connect";
}

// A list of what is allowed, so a new page stays closed to accountants until it is added here. The
// home page is compared whole, because "/app/" as a prefix would admit every page beneath it.
bool aclAccountantAllowed(std::string_view path) {
  if (path == "/app/" || path == "/app" || path == "/app/ping") return true;
  static constexpr std::array<std::string_view, 6> kPrefixes = {"/app/transactions", "/app/expenses", "/app/accounting",
                                                                "/app/reports",      "/app/activity", "/app/arrears"};
  for (auto p : kPrefixes)
    if (path.starts_with(p)) return true;
  return false;
}

// Lets a GET of a form count as a write: "/app/expenses/7/edit" does, "/app/expenses/7" does not.
// Read-only roles are thus stopped at the form and not only when they submit it.
bool aclMutationPage(std::string_view path) {
  auto last = lastPiece(path);
  return last == "new" || last == "edit" || last == "delete" || last == "transfer";
}

// On these paths the request goes on as the signed-in user, without a grant lookup, even while the
// acting-as cookie is set.
bool aclIgnoresActingAs(std::string_view path) {
  return path.starts_with("/app/auth/") || path == "/app/ping" || path == "/app/notifications/count" ||
         path == "/app/applicants/badge" || path == "/app/maintenance/badge";
}

// An HX request gets a 403 with the bare key as its body. Any other is sent back to the page it
// came from, with the key in the query.
void refuseWithFlash(const http::Request& req, http::Response& res, std::string_view key) {
  if (req.IsHX()) {
    res.Error(key, 403);
    return;
  }
  const std::string flash = "flash=" + http::QueryEscape("ERR:" + std::string(key));
  std::string target = "/app/";
  // refererPath has cut the old query, so "?" can be appended directly and earlier flashes do not
  // pile up. A Referer outside "/app/" falls back to the home page.
  if (auto ref = req.Header("Referer"); !ref.empty())
    if (auto path = refererPath(ref); path && path->starts_with("/app/")) target = *path + "?" + flash;
  // True only for the fallback: a Referer of "/app/" has already gained its query above, so the
  // flash is not added twice.
  if (target == "/app/") target += "?" + flash;
  res.Redirect(target, 303);
}

// Needs the session's identity in the context, so it runs after whatever sets it. On a grant the
// context's owner becomes the target and the real user moves to actingAsUser, and later handlers
// work on the target's account. The store is not owned and must outlive the middleware.
http::Middleware NewACLEnforcer(store::Store* db, std::string appDomain) {
  return
      [db, appDomain = std::move(appDomain)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
        const std::string user = OwnerID(req.ctx);
        // A share visitor's identity came from the share alone: acting for another account would
        // widen what the share grants.
        if (user.empty() || !req.ctx.actingAsUser.empty()) {
          next(req, res);
          return;
        }
        // The header wins over the cookie, which is read only when the header is empty.
        std::string target = req.Header("X-Acting-As");
        if (target.empty())
          if (auto c = req.Cookie(auth::kActingAsCookie)) target = *c;
        target = store::NormalizeID(target);
        // Acting for oneself needs no grant, and an id that normalizes to nothing counts as none
        // given.
        if (target.empty() || target == user || aclIgnoresActingAs(req.path)) {
          next(req, res);
          return;
        }

        Grant grant;
        try {
          // Without a store no grant can be confirmed, so this takes the same path as a missing
          // one: cookies cleared and a redirect to the login.
          if (!db) throw store::NotFound();
          grant = lookupGrant(*db, target, user);
        } catch (const store::NotFound&) {
          logging::Warn("ACL: stale acting-as cookie, clearing session", {{"user", user}, {"target", target}});
          clearOnStaleGrant(res, req, appDomain);
          res.Redirect("/login", 303);
          return;
        } catch (const std::exception& e) {
          // A read that failed says nothing about the grant: the session and the cookie are kept.
          logging::Error("ACL: grant read failed", {{"user", user}, {"target", target}, {"err", e.what()}});
          return DatabaseUnavailable(req, res);
        }

        // The context changes only here, after a branch has allowed the request, so a refused one
        // keeps the user's own identity.
        auto grantIt = [&] {
          req.ctx.ownerID = target;
          req.ctx.aclRole = grant.role;
          req.ctx.actingAsUser = user;
          req.ctx.ownerDisplayName = grant.displayName;
          next(req, res);
        };
        // The switch pages show and end the acting state whatever the role.
        if (req.path.starts_with("/app/switch-account")) return grantIt();
        // Stands before the role checks, so that a manager, who may otherwise read and write
        // everything, is refused here too.
        if (aclOwnerOnly(req.path)) return refuseWithFlash(req, res, "flash.acl_owner_only");

        // HEAD counts as a write: only GET reads.
        const bool read = req.method == "GET" && !aclMutationPage(req.path);
        if (grant.role == "manager") return grantIt();
        if (grant.role == "accountant") {
          // The path is judged before the method: a POST to "/app/tenancies" is answered with the
          // accountant message, a POST to "/app/expenses" with the read-only one.
          if (!aclAccountantAllowed(req.path)) return refuseWithFlash(req, res, "flash.acl_accountant_only");
          if (!read) return refuseWithFlash(req, res, "flash.acl_read_only");
          return grantIt();
        }
        // Viewers have no list of pages: they may read whatever is not reserved for the owner.
        if (grant.role == "viewer") {
          if (!read) return refuseWithFlash(req, res, "flash.acl_viewer_read_only");
          return grantIt();
        }
        // A role not named above is refused, so adding one to the data gives no access until it
        // has a branch here.
        logging::Warn("ACL: unknown role", {{"role", grant.role}, {"user", user}});
        forbidden(res, "Access denied");
      };
}

http::Middleware RequirePMAccount() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (IsPMAccount(req.ctx)) return next(req, res);
    forbidden(res, "Forbidden: PM account required");
  };
}

http::Middleware RequirePMOnly() { return RequirePMAccount(); }

http::Middleware RejectAgent() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    // Only this exact type is turned away; an empty or other account type passes.
    if (req.ctx.ownerAccountType == "agent")
      return forbidden(res, "Forbidden: agent accounts cannot access this route");
    next(req, res);
  };
}

// Marks the request and never refuses it; handlers that care must read managedNotOwned themselves.
http::Middleware NewManagedModeTagger(store::Store* db) {
  return [db](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    constexpr std::string_view kPrefix = "/app/tenancies/";
    if (db && !OwnerID(req.ctx).empty() && IsPMAccount(req.ctx) && req.path.starts_with(kPrefix)) {
      std::string_view rest = std::string_view(req.path).substr(kPrefix.size());
      std::string_view id = rest.substr(0, rest.find('/'));
      // A check of shape alone, which keeps pages such as "/app/tenancies/new" from costing a
      // query and from reaching the uuid cast.
      if (id.size() == 36 && std::count(id.begin(), id.end(), '-') == 4) {
        bool managed = false;
        try {
          db->WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
            // The tenancy counts as managed through its property, and only while the assignment
            // has not ended.
            q.QueryRow(
                 "SELECT EXISTS (SELECT 1 FROM pm_property_assignments a JOIN tenancies t ON t.property_id = a.property_id "
                 "WHERE t.id = $1::uuid AND a.pm_owner_id = $2::uuid AND a.ended_at IS NULL)",
                 {store::NormalizeID(id), OwnerID(req.ctx)})
                .Scan(managed);
          });
        } catch (const std::exception&) {
          // A failed lookup leaves the request untagged and lets it continue.
          managed = false;
        }
        if (managed) req.ctx.managedNotOwned = true;
      }
    }
    next(req, res);
  };
}

namespace {
void answerDemoReadOnly(const http::Request& req, http::Response& res) {
  constexpr std::string_view kTarget = "/app/?flashErr=flash.demo_read_only";
  // htmx acts on HX-Redirect by loading the whole page. A 303 would be followed by the browser
  // unseen, and the home page would be swapped into a fragment.
  if (req.IsHX()) {
    res.Reset();
    res.status = 200;
    res.headers.Set("HX-Redirect", kTarget);
    return;
  }
  res.Redirect(kTarget, 303);
}
}  // namespace

http::Middleware DemoReadOnly(std::string demoOwnerID) {
  return [demo = std::move(demoOwnerID)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    const bool safe = req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS";
    // Logout is let through whatever its method, as otherwise the demonstration account could not
    // end its session.
    if (safe || req.path == "/app/auth/logout" || OwnerID(req.ctx) != demo) return next(req, res);
    answerDemoReadOnly(req, res);
  };
}

// For GET handlers that write, which DemoReadOnly lets pass. On true the response is already
// filled in, and the caller must return without writing.
bool RefuseDemoAccount(const http::Request& req, http::Response& res, std::string_view ownerID) {
  if (ownerID.empty() || store::NormalizeID(ownerID) != kDemoOwnerID) return false;
  logging::Info("demo account: a GET that would write refused", {{"path", req.path}});
  answerDemoReadOnly(req, res);
  return true;
}

namespace {
// Quotes and backslashes gain a backslash, while control characters are dropped rather than
// escaped, so a line break in a translation disappears. Bytes of UTF-8 text pass unchanged.
std::string jsonEscape(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '"' || c == '\\') out += '\\';
    if (static_cast<unsigned char>(c) < 0x20) continue;
    out += c;
  }
  return out;
}
}  // namespace

http::Middleware DemoReadOnlyAPI(std::string demoOwnerID) {
  return [demo = std::move(demoOwnerID)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    const bool safe = req.method == "GET" || req.method == "HEAD" || req.method == "OPTIONS";
    // Unlike DemoReadOnly this has no exception for logout, and it answers with JSON because an
    // API caller has no use for a redirect to a page.
    if (safe || OwnerID(req.ctx) != demo) return next(req, res);
    res.Reset();
    res.status = 403;
    res.headers.Set("Content-Type", "application/json");
    res.body = "{\"error\":\"" + jsonEscape(i18n::T(req.ctx.locale, "flash.demo_read_only")) + "\"}";
  };
}

}  // namespace middleware
