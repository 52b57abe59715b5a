// The public demo (cloud edition): a visitor asks for a link by e-mail (three an hour per address,
// eight per client address), the mailed link (24 hours, reusable, the same for everyone) opens a
// page whose button signs the browser in to the one shared read-only demo account.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

inline constexpr std::string_view kDemoOwnerID = "00000000-0000-0000-0000-000000000001";
inline constexpr std::int64_t kDemoLinkSeconds = 86400;
inline constexpr std::int64_t kDemoPerAddress = 3;
inline constexpr std::int64_t kDemoPerClient = 8;

// True when the address or the client address already has its share of the last hour (a warning
// logged); a count that fails counts as 0.
bool demoRequestOverCap(Handler& h, std::string_view email, std::string_view ip);
// The invitation mail, rendered now and sent on a background task.
void sendDemoInviteEmail(Handler& h, const http::RequestContext& ctx, const std::string& email);
// "https://<AppDomain>/demo/start/<token>".
std::string demoLink(const Handler& h);
// Whether the shared demo account is there to be opened.
bool demoAccountExists(Handler& h);

void UIDemoRequest(Handler& h, http::Request& req, http::Response& res);    // POST /demo/request
void UIDemoStart(Handler& h, http::Request& req, http::Response& res);      // GET /demo/start/{token}: the button
void UIDemoStartPost(Handler& h, http::Request& req, http::Response& res);  // POST /demo/start/{token}: signs in

}  // namespace handler
