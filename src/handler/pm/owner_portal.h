// The landlords' owner portal: the portal card of a contact's page with its welcome mail and
// revoke, the one-time access link (a page whose button posts; the post spends the code), the
// portal session of two hours kept as the SHA-256 of its token, the portal page and the statement
// download. Requests for a code are limited per landlord and per client address.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/html.h"
#include "templates/pm/contacts.h"

namespace http {
class Router;
}

namespace handler {

// The portal's base for a manager: "https://<subdomain>.<domain>" in the cloud when the manager has a
// subdomain, else the public base of the server; empty when there is none.
std::string portalBase(Handler& h, std::string_view managerID);
// The owner-portal card of a contact's page.
void contactPortalSection(Handler& h, html::Html& b, const http::RequestContext& ctx, const html::LandlordContact& c);
// The hex SHA-256 of a code or session token's text.
std::string hashPortalToken(std::string_view token);

void UIPMGeneratePortalToken(Handler& h, http::Request& req,
                             http::Response& res);  // POST /app/pm/contacts/{id}/portal-token
void UIPMSendPortalLink(Handler& h, http::Request& req,
                        http::Response& res);  // POST /app/pm/contacts/{id}/portal-token/send
void UIPMRevokePortalToken(Handler& h, http::Request& req,
                           http::Response& res);  // POST /app/pm/contacts/{id}/portal-token/revoke
void UIPMOwnerPortalRequestAccess(Handler& h, http::Request& req,
                                  http::Response& res);  // POST /owner/{contactID}/request-access
void UIPMOwnerPortalVerifyPage(Handler& h, http::Request& req,
                               http::Response& res);  // GET /owner/{contactID}/verify/{token}
void UIPMOwnerPortalVerify(Handler& h, http::Request& req,
                           http::Response& res);                            // POST /owner/{contactID}/verify/{token}
void UIPMOwnerPortal(Handler& h, http::Request& req, http::Response& res);  // GET /owner/{contactID}
void UIPMOwnerPortalStatementPDF(Handler& h, http::Request& req,
                                 http::Response& res);  // GET /owner/{contactID}/statement/{stmtID}.pdf

// Empties the portal's code-request limiters (tests).
void ResetOwnerPortalLimiters();

}  // namespace handler
