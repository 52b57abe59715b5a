// The property register's routes.
#include "server/properties_routes.h"

#include <string>

#include "handler/listings/listing_pack.h"
#include "handler/listings/trademe_listing.h"
#include "handler/properties/address.h"
#include "handler/properties/market_rent.h"
#include "handler/properties/pm_assign.h"
#include "handler/properties/properties.h"
#include "handler/properties/property_summary.h"
#include "handler/properties/transfer_invite.h"
#include "server/routes.h"

namespace server {

// Registration only: requests are handled later, through whatever bind makes of h and the named
// handler. With both prefixes left empty, app and api must be different routers, since GET and
// POST /properties and DELETE /properties/{id} would otherwise be registered twice with different
// handlers.
void addPropertyRoutes(http::Router& app, http::Router& api, handler::Handler& h, std::string_view appPrefix,
                       std::string_view apiPrefix) {
  // The prefix is copied into a std::string so that + can join it to the literals. "/app" gives
  // "/app/properties"; an empty prefix gives "/properties", which a mount at /app completes.
  std::string p = std::string(appPrefix) + "/properties";
  app.Get(p, bind(h, handler::UIPropertiesList));
  app.Post(p, bind(h, handler::UIPropertyCreate));
  // "new" and "search" have the same shape as "/{id}", but that pattern is registered on app for
  // POST and DELETE alone. A GET page at "/{id}" would overlap with these two.
  app.Get(p + "/new", bind(h, handler::UIPropertyNew));
  app.Get(p + "/search", bind(h, handler::UIPropertySearch));
  app.Post(p + "/{id}", bind(h, handler::UIPropertyUpdate));
  // Deletion has a second way in, the confirmation page and its POST at "/{id}/delete", because a
  // plain HTML form cannot send DELETE. The two use separate handlers, so a change to the deletion
  // rules concerns both.
  app.Delete(p + "/{id}", bind(h, handler::UIPropertyDelete));
  app.Get(p + "/{id}/edit", bind(h, handler::UIPropertyEdit));
  app.Get(p + "/{id}/summary", bind(h, handler::UIPropertySummary));
  app.Get(p + "/{id}/trademe-status", bind(h, handler::TradeStatus));
  app.Get(p + "/{id}/trademe/new", bind(h, handler::TradeNewPage));
  app.Post(p + "/{id}/trademe/publish", bind(h, handler::TradePublish));
  app.Post(p + "/{id}/trademe/withdraw", bind(h, handler::TradeWithdraw));
  app.Get(p + "/{id}/listing-pack", bind(h, handler::UIPropertyListingPack));
  app.Get(p + "/{id}/listing-pack.zip", bind(h, handler::UIPropertyListingPackZip));
  app.Get(p + "/{id}/delete", bind(h, handler::UIPropertyDeletePage));
  app.Post(p + "/{id}/delete", bind(h, handler::UIPropertyDeletePost));
  app.Post(p + "/{id}/photos", bind(h, handler::UIPropertyPhotoUpload));
  app.Post(p + "/{id}/photos/{photoID}/delete", bind(h, handler::UIPropertyPhotoDelete));
  app.Post(p + "/{id}/photos/{photoID}/alt", bind(h, handler::UIPropertyPhotoUpdateAlt));
  app.Get(p + "/{id}/records", bind(h, handler::UIPropertyRecords));
  app.Post(p + "/{id}/records", bind(h, handler::UIPropertyRecordCreate));
  app.Post(p + "/{id}/records/{recID}/delete", bind(h, handler::UIPropertyRecordDelete));
  // Built from appPrefix, not p: "/app/api/market-rent-hint" sits beside the property pages.
  // Despite the "api" in its path it belongs to the app group and its session, not to the JSON
  // API.
  app.Get(std::string(appPrefix) + "/api/market-rent-hint", bind(h, handler::UIMarketRentHint));
  // Address type-ahead, postal look-up and the council data of a picked address.
  app.Get(std::string(appPrefix) + "/api/address-suggest", bind(h, handler::UIAddressSuggest));
  app.Get(std::string(appPrefix) + "/api/address-nzpost", bind(h, handler::UIAddressNZPost));
  app.Get(std::string(appPrefix) + "/api/address-nzpost-details", bind(h, handler::UIAddressNZPostDetails));
  app.Get(std::string(appPrefix) + "/api/address-enrich", bind(h, handler::UIAddressEnrich));
  // Transfer by invitation and the hand-over to a property manager serve several accounts: the
  // cloud edition's.
  if (h.Cfg && !h.cfg().IsSelfHosted()) {
    // The edition is read once, at registration, with Cfg tested before cfg() is called. Without a
    // configuration, or when self-hosted, these five paths are not registered at all.
    app.Get(p + "/{id}/transfer", bind(h, handler::UIPropertyTransferPage));
    app.Post(p + "/{id}/transfer", bind(h, handler::UIPropertyTransferSubmit));
    app.Post(p + "/{id}/transfer/cancel", bind(h, handler::UIPropertyTransferCancel));
    app.Post(p + "/{id}/assign-pm", bind(h, handler::UIPropertyAssignPM));
    app.Post(p + "/{id}/revoke-pm", bind(h, handler::UIPropertyRevokePM));
  }

  std::string a = std::string(apiPrefix) + "/properties";
  api.Get(a, bind(h, handler::ListProperties));
  // The trailing slash is a pattern of its own, so a handler changed on one spelling must be
  // changed on the other.
  api.Get(a + "/", bind(h, handler::ListProperties));
  api.Post(a, bind(h, handler::CreateProperty));
  api.Post(a + "/", bind(h, handler::CreateProperty));
  api.Get(a + "/{id}", bind(h, handler::GetProperty));
  api.Put(a + "/{id}", bind(h, handler::UpdateProperty));
  api.Delete(a + "/{id}", bind(h, handler::DeleteProperty));
}

// These paths spell out "/app" and take no prefix, so app must be a router that sees the whole
// path; one mounted at /app would serve them under /app/app.
void addTradeMeAppRoutes(http::Router& app, handler::Handler& h) {
  app.Get("/app/settings/integrations/trademe/connect", bind(h, handler::TradeConnect));
  app.Post("/app/settings/integrations/trademe/disconnect", bind(h, handler::TradeDisconnect));
  app.Get("/app/trademe-locations/districts", bind(h, handler::TradeLocationsDistricts));
  app.Get("/app/trademe-locations/suburbs", bind(h, handler::TradeLocationsSuburbs));
}

void addTradeMePublicRoutes(http::Router& r, handler::Handler& h) {
  r.Get("/callback/trademe", bind(h, handler::TradeCallback));
}

// The worker fetches with GET and reports with POST. Inside a signed-in group its calls, which
// carry no session, would be turned away.
void addAddressWorkerRoutes(http::Router& r, handler::Handler& h) {
  // The postcode back-fill worker: no session, the worker's token is the only check.
  r.Get("/api/internal/postcode-next", bind(h, handler::UIPostcodeNext));
  r.Post("/api/internal/postcode-result", bind(h, handler::UIPostcodeResult));
}

}  // namespace server
