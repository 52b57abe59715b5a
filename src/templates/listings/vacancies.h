// A property manager's vacancies: the console of every managed property's listing state, and the
// public board of the listed ones on the manager's own subdomain.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "model/property.h"
#include "templates/html.h"

namespace html {

struct VacanciesConsoleData {
  std::string AppDomain;
  std::string Subdomain;                    // empty: the account has none
  bool PublicBoards = true;                 // false where the edition serves no public pages (self-hosted)
  std::vector<model::Property> Properties;  // with LandlordContactName
  std::string Flash;
};
void PMVacanciesPage(Html& h, const http::RequestContext& ctx, const VacanciesConsoleData& d);
void pmListingStatusBadge(Html& h, const http::RequestContext& ctx, std::string_view status);

void PMPublicVacanciesPage(Html& h, const http::RequestContext& ctx, std::string_view companyName,
                           std::string_view appDomain, const std::vector<model::Property>& properties,
                           std::string_view subdomain);
void pmPublicListingCard(Html& h, const http::RequestContext& ctx, std::string_view subdomain,
                         std::string_view appDomain, const model::Property& p);

}  // namespace html
