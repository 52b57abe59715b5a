// The typed request context: values the middleware chain decides once per request and the
// handlers read (who is asking, for which account, in which locale and jurisdiction).
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace jurisdiction {
struct Config;
}

namespace http {

// Answers whether a route serves a method at a path, so pages link only to what exists.
class RouteLookup {
 public:
  virtual ~RouteLookup() = default;
  virtual bool Has(std::string_view method, std::string_view path) const = 0;
  // The values of the token parameters (IsTokenParam) of the route a path matches, for any
  // method; none when it matches none.
  virtual std::vector<std::string> TokensIn(std::string_view) const { return {}; }
};

struct RequestContext {
  // Set by the shared start of every chain.
  std::string requestID;
  std::string clientIP;  // decided once per request (trusted proxies only)

  // The signed-in landlord / property manager / agent.
  std::string ownerID;
  std::string ownerDisplayName;
  std::string ownerAccountType;  // "landlord", "pm" or "agent"
  bool hasAgentAssignments = false;
  // The cloud's facts about an account read with its session (its owners row): whether a
  // self-hosted instance now serves it, and that instance's address; accountFactsOf names the
  // account they were read for ("" when none were read), so a request acting for another account
  // reads that account's own.
  bool servedByInstance = false;
  std::string instanceBaseURL;
  std::string accountFactsOf;
  bool impersonating = false;
  std::string impersonatingEmail;
  std::string impersonatingAdminID;  // the operator viewing the account
  std::string aclRole;
  std::string actingAsUser;
  bool managedNotOwned = false;
  std::string flash;

  // Applicant portal.
  std::string profileID;
  std::string profileDisplayName;
  std::string profileKind;             // the portal account's kind: "applicant" or "tradie"
  bool applicantOperatorView = false;  // an operator opened this applicant session

  // Operator console.
  std::string adminID;
  std::string adminSessionID;  // the console session (admin_sessions.id) of the request
  bool isSuperAdmin = false;
  // The operator's name, read with the console session (adminNameRead) for the console's sidebar.
  std::string adminName;
  bool adminNameRead = false;

  // Presentation and rules.
  std::string locale;
  std::string requestPath;
  // The public site's country, as detection read it from the host and path: it chooses the public
  // pages' country and language only.
  const jurisdiction::Config* jurisdiction = nullptr;
  // The signed-in account's own jurisdiction (its owners row) and the account it was read for; the
  // law of every page about the account follows it (jurisdiction/resolve.h).
  const jurisdiction::Config* accountJurisdiction = nullptr;
  std::string accountJurisdictionOf;

  std::string csrfToken;
  // The nonce of this response's Content-Security-Policy: the only inline scripts that run.
  std::string cspNonce;
  // The outermost router that serves the request (set as it dispatches); null outside a router.
  const RouteLookup* routes = nullptr;
  bool selfHosted = false;
  bool stickyPrimary = false;
};

}  // namespace http
