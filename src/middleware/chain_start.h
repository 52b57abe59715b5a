// The shared start of every router's chain: request id, real client address, request log,
// and the recovery that turns an escaped exception into 500 and one log record.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "auth/client_address.h"
#include "http/router.h"

namespace middleware {

// Keeps X-Request-Id when the request has one (at most 64 safe characters: letters, digits and
// "-_.:/+="; anything else is dropped), else makes "host/prefix-000001".
http::Middleware RequestID();
// Only for tests and the request log: the id a request without one would get next.
std::string SanitizeRequestID(std::string_view in);

// Decides the client address once, by the rule of auth/client_address.h, and drops
// X-Forwarded-Proto from a request that did not come from a trusted proxy.
using TrustedProxies = auth::TrustedProxies;
using auth::ClientIP;
http::Middleware RealIP(TrustedProxies trusted);

// One line per request on standard output after the handler returns (or once a streamed answer's
// client went away); the lines are gathered in memory and written twice a second by a thread of
// their own (and at exit), so a request never waits on the output.
http::Middleware RequestLog();
// Writes the request-log lines gathered so far (before an exit that skips the exit handlers).
void FlushRequestLog();

// An exception escaping the handlers answers 500 "Internal Server Error" and logs one Error record
// ("PANIC recovered" with error, method, path, remote and stack). A streamed answer whose client went
// away (http::StreamClosed) is no failure of the server's: it passes on to the server, which ends
// the answer and logs it at Info.
http::Middleware Recoverer();

}  // namespace middleware
