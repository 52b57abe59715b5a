// The legal and policy pages of the public site: static documents rendered from the catalogues.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /privacy and /terms (also under /nz and /au): the Australian document when the request's
// jurisdiction is Australian, else the New Zealand one.
void UIPrivacyPage(Handler& h, http::Request& req, http::Response& res);
void UITermsPage(Handler& h, http::Request& req, http::Response& res);
// GET /security, /ethics, /complaints and /cdr-policy (also under /nz and /au): one page each.
void UISecurityPage(Handler& h, http::Request& req, http::Response& res);
void UIEthicsPage(Handler& h, http::Request& req, http::Response& res);
void UIComplaintsPage(Handler& h, http::Request& req, http::Response& res);
void UICDRPolicyPage(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
