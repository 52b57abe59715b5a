// The typed request context: values the middleware chain decides once per request and the
// handlers read (who is asking, for which account, in which locale and jurisdiction).
#pragma once
#include <string>

namespace jurisdiction {
struct Config;
}

namespace http {

struct RequestContext {
  // Set by the shared start of every chain.
  std::string requestID;
  std::string clientIP;  // decided once per request (trusted proxies only)

  // The signed-in landlord / property manager / agent.
  std::string ownerID;
  std::string ownerDisplayName;
  std::string ownerAccountType;  // "landlord", "pm" or "agent"
  bool hasAgentAssignments = false;
  bool impersonating = false;
  std::string impersonatingEmail;
  std::string aclRole;
  std::string actingAsUser;
  bool managedNotOwned = false;
  std::string flash;

  // Applicant portal.
  std::string profileID;
  std::string profileDisplayName;

  // Operator console.
  std::string adminID;
  bool isSuperAdmin = false;

  // Presentation and rules.
  std::string locale;
  std::string requestPath;
  const jurisdiction::Config* jurisdiction = nullptr;

  std::string csrfToken;
  bool selfHosted = false;
  bool stickyPrimary = false;
};

}  // namespace http
