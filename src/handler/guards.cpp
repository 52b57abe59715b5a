// The Handler's rate limits and anti-spam check.
#include "handler/guards.h"

#include "antispam/antispam.h"

namespace handler {

middleware::Limits& rateLimits(const Handler& h) { return h.Limits ? *h.Limits : middleware::ProcessLimits(); }

std::string verifyAntispam(const Handler& h, const http::Request& req) {
  return antispam::Verify(req, h.cfg().SecretKey, h.clock(),
                          h.SpentTokens ? *h.SpentTokens : antispam::ProcessSpentTokens());
}

}  // namespace handler
