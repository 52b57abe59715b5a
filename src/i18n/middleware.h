// The locale negotiation middleware that every router installs, and the tb_lang cookie writer
// that the language-switch page shares with it.
#pragma once
#include <string>
#include <string_view>

#include "http/request.h"
#include "http/response.h"
#include "http/router.h"

namespace i18n {

// Decides the request's locale (see Negotiate), stores it and the request path in req.ctx
// (locale, requestPath), writes tb_lang when the `lang` query parameter asked for a choice, and
// adds "Cookie" to Vary on every response. sharedDomain: the parent domain under which the
// application's subdomains share the language choice ("" for host-only cookies).
http::Middleware Middleware(std::string sharedDomain);

// Writes tb_lang with the code (normalised; an unsupported code writes an empty value), a
// Domain only when the request's host lies under sharedDomain.
void SetLangCookie(http::Response& res, const http::Request& req, std::string_view code, std::string_view sharedDomain);

}  // namespace i18n
