// Management invitations: the manager's form on the console home, the mail to the landlord, and
// the landlord's public landing and result pages.
#pragma once
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct PMInviteProperty {
  std::string ID, Address;
};
// The invitation form (posts to /app/pm/invite); nothing when there is no property to offer. The
// property is a choice of the given properties, or, when the manager has more than a list holds
// (search), a type-ahead search of them.
void PMManagementInviteForm(Html& h, const http::RequestContext& ctx, const std::vector<PMInviteProperty>& properties,
                            bool search = false);

struct PMManagementInviteMail {
  std::string Subject, HTML, Text;
};
PMManagementInviteMail PMManagementInviteEmail(const http::RequestContext& ctx, std::string_view landlordName,
                                               std::string_view managerName, std::string_view address,
                                               std::string_view link);

struct PMManagementInviteData {
  std::string Token, LLDisplay, PMCompany, Address;
};
void PMManagementInvitePage(Html& h, const http::RequestContext& ctx, const PMManagementInviteData& d);
void PMManagementInviteAcceptedPage(Html& h, const http::RequestContext& ctx);
void PMManagementInviteDeclinedPage(Html& h, const http::RequestContext& ctx);

}  // namespace html
