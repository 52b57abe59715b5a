// The Trade Me listing of a property: the owner's connection to the site, the status card the
// property summary fetches once loaded, the new-listing form, publish and withdraw, the place
// pickers and the operator's reload of the site's places.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "trademe/client.h"

namespace handler {

// GET /app/settings/integrations/trademe/connect: the request token, then 302 to the site's
// authorisation page with the request-token secret and the owner in two cookies; 404 when the
// site is not configured.
void TradeConnect(Handler& h, http::Request& req, http::Response& res);
// GET /callback/trademe: the access token for the verifier, sealed and stored for the owner of
// the cookie; 302 back to settings with a flash.
void TradeCallback(Handler& h, http::Request& req, http::Response& res);
// POST /app/settings/integrations/trademe/disconnect: the connection row removed.
void TradeDisconnect(Handler& h, http::Request& req, http::Response& res);

// GET /app/properties/{id}/trademe-status: the status card, or 204 with no body when the id is not
// UUID text or the site is not configured; another account's property is 404.
void TradeStatus(Handler& h, http::Request& req, http::Response& res);
// GET /app/properties/{id}/trademe/new: the new-listing form.
void TradeNewPage(Handler& h, http::Request& req, http::Response& res);
// POST /app/properties/{id}/trademe/publish: the photos, then the listing; refused while the
// property has a live listing.
void TradePublish(Handler& h, http::Request& req, http::Response& res);
// POST /app/properties/{id}/trademe/withdraw: the property's live listing withdrawn.
void TradeWithdraw(Handler& h, http::Request& req, http::Response& res);
// GET /app/trademe-locations/districts?tm_region_id= and /suburbs?tm_district_id=: the options.
void TradeLocationsDistricts(Handler& h, http::Request& req, http::Response& res);
void TradeLocationsSuburbs(Handler& h, http::Request& req, http::Response& res);
// POST /overlord/trademe/seed-locations: the site's locality list replaces the stored places.
void OverlordTradeSeedLocations(Handler& h, http::Request& req, http::Response& res);

// The client of the configured site (production or sandbox).
std::unique_ptr<trademe::Client> tradeClient(Handler& h);
// A call signed with the owner's stored connection. Throws when no answer was obtained (no
// connection, a token that does not decrypt, no answer); an answer of any status is returned.
trademe::Reply tradeAPICall(Handler& h, const std::string& ownerID, const std::string& method, const std::string& path);
trademe::Reply tradeAPICallWithBody(Handler& h, const std::string& ownerID, const std::string& method,
                                    const std::string& path, const std::string& body, const std::string& contentType);
// The photo's id at the site; throws on any status but 200 and 201.
std::int64_t tradeUploadPhoto(Handler& h, const std::string& ownerID, const std::string& photoData);

}  // namespace handler
