// A property manager's vacancies: the console listing every managed property's listing state, and
// the public board of the listed ones at /vacancies on the account's own subdomain (cloud edition).
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/pm/vacancies: the manager's own managed properties, listed first, then leased, then the
// rest, each group by address.
void UIPMVacanciesList(Handler& h, http::Request& req, http::Response& res);

// GET /vacancies on an account's subdomain: its listed properties, soonest available first and
// undated last. No subdomain: 301 to "/"; a subdomain no account holds: 301 to the site's home.
void UIPMPublicVacancies(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
