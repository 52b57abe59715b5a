// Identity verification through RealMe (New Zealand only): the start (state, nonce and PKCE
// verifier in ten-minute cookies), the return (code exchange, ID-token check, the identity stored
// on the profile; a clean result locks name and date of birth), and the removal.
#pragma once
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIApplicantRealMeStart(Handler& h, http::Request& req, http::Response& res);     // GET /apply/realme/start
void UIApplicantRealMeCallback(Handler& h, http::Request& req, http::Response& res);  // GET, POST .../callback
// GET /callback/realme on the main site (no session): 302 to the applicant host's /callback/realme
// with the raw query, where the flow cookies are read.
void RealMeCallbackRedirect(Handler& h, http::Request& req, http::Response& res);
void UIApplicantRealMeDisconnect(Handler& h, http::Request& req, http::Response& res);  // POST .../realme/disconnect

}  // namespace handler
