// The applicant portal's router ("apply." and "apply-au." hosts): its chain and shared routes.
#include "handler/language.h"
#include "i18n/middleware.h"
#include "middleware/csrf.h"
#include "middleware/security_headers.h"
#include "middleware/sticky_primary.h"
#include "server/routes.h"

namespace server {

http::HandlerFunc buildApplicantRouter(const RouterDeps& d) {
  http::Router r;
  useChainStart(r, d);
  r.Use(middleware::StickyPrimary());
  r.Use(middleware::SecurityHeaders());
  r.Use(middleware::MaxBody());
  r.Use(middleware::CSRFProtectWithDomain(d.cfg.AppDomain));
  r.Use(i18n::Middleware(handler::langCookieDomain(d.cfg)));
  r.Use(jurisdictionMiddleware(d.cfg));

  sharedRoutes(r, d);
  return r.Handler();
}

}  // namespace server
