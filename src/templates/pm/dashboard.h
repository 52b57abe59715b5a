// The property manager's console home: portfolio figures, money waiting, what is coming up, and
// either the getting-started checklist or the grid of the console's pages.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/pm/invites.h"

namespace html {

struct PMDashData {
  std::int64_t ContactsCount = 0;
  std::int64_t PropertiesCount = 0;
  std::int64_t TenanciesCount = 0;
  std::int64_t VacanciesCount = 0;
  std::int64_t DraftStatements = 0;
  std::int64_t DraftPayoutCents = 0;
  std::int64_t TotalTrustCents = 0;
  std::int64_t UpcomingViewings = 0;
  std::int64_t ExpiringCompliance = 0;
  std::int64_t ArrearsCount = 0;
  std::int64_t ArrearsCents = 0;
  std::int64_t NewLeads = 0;
  bool NeedsPassword = false;
  bool NotListedInDirectory = false;
  std::string PublicProfileURL;
  // The manager's own properties, offered by the management invitation form.
  std::vector<PMInviteProperty> InviteProperties;
  bool InviteSearch = false;  // more properties than a list holds: the form searches them instead
};

void PMDashboard(Html& h, const http::RequestContext& ctx, const PMDashData& d);

}  // namespace html
