// The counts that guard the service as a Handler holds them: the rate limits and the anti-spam
// check of the public forms, counted where the edition counts them (handler.h).
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "middleware/ratelimit.h"

namespace handler {

// The Handler's limits: its database's in the cloud edition, else this process's memory.
middleware::Limits& rateLimits(const Handler& h);

// antispam::Verify of a posted public form with the secret key, clock and spent tokens of h: ""
// when it passes, else why not.
std::string verifyAntispam(const Handler& h, const http::Request& req);

}  // namespace handler
