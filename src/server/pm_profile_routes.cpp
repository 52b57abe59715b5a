// The route table of the public property-manager profiles.
#include "server/pm_profile_routes.h"

#include <memory>

#include "handler/public/pm_profiles.h"

namespace server {

void addPMProfileRoutes(http::Router& r, const RouterDeps& d) {
  // The handlers registered below refer to this object and do not copy it, so it must outlive the
  // router.
  handler::Handler& h = d.h;
  // The page views of this router, written once a minute; the counter goes with the router.
  std::shared_ptr<handler::PMViewCounter> views;
  // Without a database no counter is made. The two profile pages then receive a null pointer and
  // must cope with it.
  if (d.db) {
    views = std::make_shared<handler::PMViewCounter>(*d.db);
    views->Start();
  }
  // Each of the two page handlers holds its own copy of the shared pointer. The local one ends
  // with this function, so the counter lives exactly as long as the registered handlers that hold
  // it.
  r.Get("/property-managers/{city}/{slug}",
        [&h, views](http::Request& req, http::Response& res) { handler::UIPMProfilePublic(h, views.get(), req, res); });
  r.Get("/property-managers/{city}/{slug}/{agent}", [&h, views](http::Request& req, http::Response& res) {
    handler::UIPMAgentProfilePublic(h, views.get(), req, res);
  });
  // The enquiry form's address: {city} holds the profile's id here.
  r.Get("/property-managers/{city}/enquiry", bind(h, handler::UIPMProfileEnquiryGetRedirect));
  r.Post("/property-managers/{city}/enquiry", bind(h, handler::UIPMProfileEnquiryPost));
  r.Post("/property-managers/enquiry-consent/{token}", bind(h, handler::UIPMEnquiryConsentPost));
  r.Get("/property-managers/claim/{id}", bind(h, handler::UIPMProfileClaimForm));
  r.Post("/property-managers/claim/{id}", bind(h, handler::UIPMProfileClaimSubmit));
  // An address such as /property-managers/claim/verify/abc also fits {city}/{slug}/{agent} above.
  // It arrives here because literal segments win over named ones.
  r.Get("/property-managers/claim/verify/{token}", bind(h, handler::UIPMProfileClaimVerify));
  r.Post("/property-managers/claim/verify/{token}", bind(h, handler::UIPMProfileClaimVerifyPost));
  r.Get("/property-managers/optout/{id}", bind(h, handler::UIPMProfileOptoutForm));
  r.Post("/property-managers/optout/{id}", bind(h, handler::UIPMProfileOptoutSubmit));
  r.Get("/property-managers/unsub/{token}", bind(h, handler::UIPMProfileUnsubscribe));
  r.Post("/property-managers/unsub/{token}", bind(h, handler::UIPMProfileUnsubscribePost));
  r.Get("/property-managers/admin-remove/{token}", bind(h, handler::UIPMProfileAdminRemove));
  r.Post("/property-managers/admin-remove/{token}", bind(h, handler::UIPMProfileAdminRemovePost));
  r.Get("/property-managers/logo/{profile_id}", bind(h, handler::UIPMProfileLogoServe));
}

}  // namespace server
