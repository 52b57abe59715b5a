// Session authentication: the middlewares that turn the signed cookies of a request into an
// identity in its context (landlord application, JSON API, applicant portal, operator console),
// the accessors other code reads that identity with, and the clearing of every session cookie.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/router.h"
#include "runtime/clock.h"

namespace store {
class Store;
}

namespace middleware {

// How long a session may last from its first sign-in (the token's "ss" claim), however often it
// is renewed: 30 days unless the settings say otherwise.
inline constexpr std::int64_t kDefaultSessionMaxAge = 30 * 86400;

struct SessionOptions {
  // Seconds from the session start after which the session ends; 0 or less: no limit.
  std::int64_t maxAge = kDefaultSessionMaxAge;
  const runtime::Clock* clock = nullptr;  // the system clock when null
};

// What a signed-in request carries of its account, read from the account's owners row and, in the
// cloud edition, beside it: whether it holds a live agent delegation (the sidebar's agent section)
// and whether a self-hosted instance now serves it (and that instance's address).
struct AccountFacts {
  bool locked = false;
  std::int64_t sessionGeneration = 0;
  std::string displayName;   // the full name, else the e-mail address
  std::string accountType;   // "landlord" (also for a row that names none), "pm" or "agent"
  std::string jurisdiction;  // the stored code ("" is New Zealand)
  bool agent = false;
  bool servedByInstance = false;
  std::string instanceBaseURL;
};

// The account's facts by id, outside any owner scope (the cloud's in one read-only admin
// transaction); nothing when it has no owners row or db is null. A failed read throws.
std::optional<AccountFacts> ReadAccountFacts(store::Store* db, const std::string& ownerID, bool cloud);

// Fills the context of a request signed in as ownerID with its account's facts, as the landlord
// application's guard does once the session holds: owner id, display name, account type, the
// account's jurisdiction, its agent delegations and, in the cloud, the self-hosted guard's facts.
void SetSignedInAccount(http::RequestContext& ctx, const std::string& ownerID, AccountFacts facts, bool cloud);

// ReadAccountFacts then SetSignedInAccount, in the edition the context says (ctx.selfHosted), for
// a request whose session is already known to hold; false (the context untouched) when the
// account has no owners row. A failed read throws.
bool LoadSignedInAccount(store::Store& db, http::RequestContext& ctx, const std::string& ownerID);

// The landlord application's guard (/app groups). A request whose context already holds an owner
// (a share visitor) passes untouched. An impersonation cookie, present at all, must verify and
// name an existing owner (else 303 "/overlord/"). Otherwise the session cookie must verify, be
// within maxAge of its session start and name an owner row that exists, is not locked and still
// holds the token's session generation (one read by primary key); the answer then carries Cache-Control no-store and a
// renewed 8-hour tb_session that keeps the session start. A missing or invalid session answers 303 "/login"
// ("/login?next=<request URI>" for GET); a missing owner row expires every tb_session and answers 303 "/login", an
// ended or signed-out session does the same with "?next=" for GET; a locked one 303 "/login?locked=1". A read that
// fails answers 503 (DatabaseUnavailable) and keeps every cookie. db may be null (every owner read then fails).
http::Middleware NewUIAuth(store::Store* db, std::string secretKey, std::string appDomain, SessionOptions opts = {});

// The account whose tb_session the request carries while that session is live: the token
// verifies, is within maxAge of its session start and names an owner row that exists, is not
// locked and still holds the token's session generation. Nothing otherwise; a failed read throws.
std::optional<std::string> LiveSessionOwner(store::Store* db, const http::Request& req, std::string_view secretKey,
                                            const SessionOptions& opts);

// The JSON API's guard: the session cookie must verify, be within maxAge of its session start and
// name an owner row that exists, is not locked and holds the token's session generation; only
// ownerID goes into the context. Otherwise a browser's page load (GET/HEAD accepting HTML, not from
// a script) answers 303 to "/login?next=<request URI>", and every other request 401
// {"error":"unauthorized"}; a failed read answers 503. Nothing is renewed.
http::Middleware NewAuth(store::Store* db, std::string secretKey, SessionOptions opts = {});

// The applicant portal's guard: tb_applicant must verify and name a tenant_profiles row that still
// holds the token's session generation (else the cookie is cleared and 303 "/apply/login"); the
// cookie is renewed host-only and profileID / profileDisplayName go into the context. A missing
// profile expires the cookie (on "." + appDomain and host-only) and answers 303 "/apply/login";
// no valid cookie answers 303 "/apply/login" ("?next=<request URI>" for GET); a failed read 503.
http::Middleware NewApplicantAuth(store::Store* db, std::string secretKey, std::string appDomain,
                                  const runtime::Clock& clock = runtime::SystemClock());

// What a signed-in request of the applicant portal carries of its profile (its tenant_profiles row).
struct ProfileFacts {
  std::int64_t sessionGeneration = 0;
  std::string displayName;  // the full name, else the e-mail address
  std::string kind;         // the portal account's kind: "applicant" or "tradie"
};

// The profile's facts by id, outside any scope; nothing when it has no row or db is null. A failed
// read throws.
std::optional<ProfileFacts> ReadProfileFacts(store::Store* db, const std::string& profileID);

// Fills the context of a request signed in as the profile, as the applicant portal's guard does.
void SetSignedInProfile(http::RequestContext& ctx, const std::string& profileID, ProfileFacts facts);

// ReadProfileFacts then SetSignedInProfile; false (the context untouched) when the profile has no
// row. A failed read throws.
bool LoadSignedInProfile(store::Store& db, http::RequestContext& ctx, const std::string& profileID);

// The profile's session generation (0 when the row cannot be read): what an applicant token must
// carry to stay valid.
std::int64_t ApplicantSessionGeneration(store::Store* db, std::string_view profileID);

// The operator console's guard: tb_admin must hold the secret of a live console session
// (auth/admin_sessions.h) of an operator with a second factor in force; adminID, adminSessionID and
// isSuperAdmin go into the context. The cookie is not renewed. A failed read answers 503; any
// other failure clears the cookie and answers 303 "/overlord/login".
http::Middleware NewAdminAuth(store::Store* db, const runtime::Clock& clock = runtime::SystemClock());

// Expires tb_session host-only and on every domain it may have been written on for appDomain.
void clearAllSessionCookies(http::Response& res, const http::Request& req, std::string_view appDomain);

// The account the request works on ("" when none).
const std::string& OwnerID(const http::RequestContext& ctx);
bool HasAgentAssignments(const http::RequestContext& ctx);
// The signed-in user's own account is a property manager's (exactly "pm").
bool IsPMAccount(const http::RequestContext& ctx);

// "/login"-style target for a request turned away: base, plus "?next=" and the query-escaped
// request URI (escaped path and raw query) for a GET.
std::string loginTarget(const http::Request& req, std::string_view base);

}  // namespace middleware
