// Error answers as pages for browsers, and cookies a browser would drop made host-only.
#pragma once
#include <string>

#include "http/router.h"

namespace middleware {

// Turns a 4xx or 5xx plain-text (or empty) answer to a request that accepts text/html into a
// whole page in the site's shell with the same status; JSON answers, htmx requests and HEAD stay
// as they are. Stands outside the recoverer, so a failed request still gets a page.
http::Middleware ErrorPages();

// The answer while the database cannot be reached: 503 with Retry-After "5" and, for a JSON client
// (Accept naming JSON before HTML, a JSON body, or no Accept of HTML at all) {"error":"service
// unavailable"}; for htmx the text alone; otherwise a small standalone page that says the session
// is kept and offers "Try again". Cookies are left as they are: nobody is signed out.
void DatabaseUnavailable(const http::Request& req, http::Response& res);

// Turns a 5xx answer into DatabaseUnavailable when the database was out of reach while the request
// ran (a store::Unavailable was thrown on its thread, caught by the handler or not): a handler's
// "database error" during a restart tells the user to try again, not that something broke.
http::Middleware UnavailableAs503();

// When the request's host is neither appDomain nor below it (the instance opened by its IP
// address, say), the cookies of the answer lose their Domain attribute: a browser drops a cookie
// whose domain does not match the host, which would end every sign-in with "Session expired".
http::Middleware HostOnlyCookiesOffDomain(std::string appDomain);

}  // namespace middleware
