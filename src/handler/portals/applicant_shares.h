// An applicant's profile shares (cloud edition): the shares page, the landlord check, create,
// revoke, renew and accept; and what a recipient opens: the public view, the full-access request
// and its 15-minute links, and the counted views of identity documents through them.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The most views of one identity document through one share.
inline constexpr int kShareIDDocumentViews = 3;  // the same limit as applicants::kIdentityDocumentViews
// Live full-access links of one share at a time.
inline constexpr int kFullAccessLinks = 3;
inline constexpr auto kFullAccessLifetime = std::chrono::minutes(15);
inline constexpr auto kShareLifetime = std::chrono::hours(24 * 30);

void UIApplicantSharesPage(Handler& h, http::Request& req, http::Response& res);     // GET /apply/shares
void UIApplicantLandlordCheck(Handler& h, http::Request& req, http::Response& res);  // GET /apply/api/landlord-check
void UIApplicantShareCreate(Handler& h, http::Request& req, http::Response& res);    // POST /apply/shares
void UIApplicantShareRevoke(Handler& h, http::Request& req, http::Response& res);    // POST .../{id}/revoke
void UIApplicantShareRenew(Handler& h, http::Request& req, http::Response& res);     // POST .../{id}/renew
void UIApplicantShareAccept(Handler& h, http::Request& req, http::Response& res);    // POST .../{id}/accept

// No session: the share link's pages.
void UIApplicantPublicShareView(Handler& h, http::Request& req, http::Response& res);  // GET /apply/share/{token}
void UIShareRequestFullAccess(Handler& h, http::Request& req, http::Response& res);    // POST .../request-full-access
void UIShareFullAccessView(Handler& h, http::Request& req, http::Response& res);       // GET .../full/{accessToken}
// GET .../full/{accessToken}/doc/{docID}: an identity document, at most kShareIDDocumentViews times
// per share, answered with the store's time-limited link.
void UIShareFullAccessDocument(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
