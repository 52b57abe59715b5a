// Error answers as pages for browsers, and cookies a browser would drop made host-only.
#pragma once
#include <string>

#include "http/router.h"

namespace middleware {

// Turns a 4xx or 5xx plain-text (or empty) answer to a request that accepts text/html into a
// whole page in the site's shell with the same status; JSON answers, htmx requests and HEAD stay
// as they are. Stands outside the recoverer, so a failed request still gets a page.
http::Middleware ErrorPages();

// When the request's host is neither appDomain nor below it (the instance opened by its IP
// address, say), the cookies of the answer lose their Domain attribute: a browser drops a cookie
// whose domain does not match the host, which would end every sign-in with "Session expired".
http::Middleware HostOnlyCookiesOffDomain(std::string appDomain);

}  // namespace middleware
