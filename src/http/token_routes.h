// The routes whose path carries a link's credential, written as the route tables write them
// (src/server/*_routes.cpp). Logs and the page-view table keep these paths with each {token}
// segment replaced by "[token]" (RedactTarget); a new route whose path holds a token joins here.
#pragma once
#include <string_view>

namespace http {

inline constexpr std::string_view kTokenRoutes[] = {
    "/reset-password/{token}",
    "/login/2fa/recover/verify/{token}",
    "/verify-email/{token}",
    "/activate/{token}",
    "/invite/{token}/{token}",  // the invitation code, then the optional prefill token
    "/register/prefill/{token}",
    "/esign/{token}",
    "/i/{token}",
    "/bond-refund/{token}",
    "/reference/respond/{token}",
    "/transfer/{token}",
    "/share/{token}",
    "/unsub/{token}",
    "/notifications/unsubscribe/{token}",
    "/payment-notifications/unsubscribe/{token}",
    "/receipt-pref/{token}",
    "/accept-management/{token}",
    "/owner/{token}/verify/{token}",
};

}  // namespace http
