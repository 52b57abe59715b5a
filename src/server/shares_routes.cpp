// Share links' routes.
#include "server/shares_routes.h"

#include "handler/shares/shares.h"
#include "server/routes.h"

namespace server {

// Binds share-link paths to their handlers. The owner's panel and posts go on app, where {id}
// picks the share to revoke, extend or resend; the recipient's steps go on r, where the token in
// the path stands in for a sign-in.
void addShareRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/settings/shares", bind(h, handler::UIOwnerSharesPanel));
  app.Post("/app/settings/shares/create", bind(h, handler::UIOwnerShareCreate));
  app.Post("/app/settings/shares/{id}/revoke", bind(h, handler::UIOwnerShareRevoke));
  app.Post("/app/settings/shares/{id}/extend", bind(h, handler::UIOwnerShareExtend));
  app.Post("/app/settings/shares/{id}/resend", bind(h, handler::UIOwnerShareResend));
}

void addPublicShareRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/share/{token}", bind(h, handler::UIOwnerSharePublicLanding));
  r.Post("/share/{token}/send-otp", bind(h, handler::UIOwnerShareSendOTP));
  r.Post("/share/{token}/verify", bind(h, handler::UIOwnerShareVerify));
}

}  // namespace server
