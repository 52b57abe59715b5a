// The language switch: GET /set-language/{locale} stores the choice and returns to the page.
#pragma once
#include <string>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Stores a supported locale in tb_lang (an unsupported one stores nothing), then 303 to the
// Referer when it is an http(s) address of this site, AppDomain or one of its subdomains or the
// request's own host (its `lang` query parameter removed, the rest re-encoded in key order; a
// Referer that does not parse as an address is used as it stands), else to "/".
void UISetLanguage(Handler& h, http::Request& req, http::Response& res);

// The parent domain under which the application's subdomains share tb_lang: AppDomain in the
// cloud edition, none (host-only cookies) in the self-hosted edition.
std::string langCookieDomain(const runtime::Config& cfg);

}  // namespace handler
