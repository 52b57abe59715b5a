// Management invitations: the manager invites a landlord by mail to hand one property into its
// management; the landlord answers on a public page reached by the mailed link.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIPMSendManagementInvite(Handler& h, http::Request& req, http::Response& res);    // POST /app/pm/invite
void UIPMAcceptManagementInvite(Handler& h, http::Request& req, http::Response& res);  // GET /accept-management/{token}
void UIPMAcceptManagementInviteAccept(Handler& h, http::Request& req, http::Response& res);  // POST .../{token}/accept
void UIPMAcceptManagementInviteDecline(Handler& h, http::Request& req,
                                       http::Response& res);  // POST .../{token}/decline

}  // namespace handler
