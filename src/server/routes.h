// What the route tables share: the collaborators every router is built from, the links every
// chain starts with, the routes every router serves, and the middleware switches by edition.
#pragma once
#include <memory>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/router.h"
#include "runtime/config.h"

namespace store {
class Store;
}
namespace middleware {
class GeoBlocker;
class Limits;
}  // namespace middleware

namespace server {

struct RouterDeps {
  store::Store* db;  // may be null: no database configured
  const runtime::Config& cfg;
  handler::Handler& h;
  // Request id, client address, request log and recovery: built once, so every router shares
  // the request-id prefix and counter.
  std::vector<http::Middleware> chainStart;
};

http::HandlerFunc buildLandlordRouter(const RouterDeps& d);
http::HandlerFunc buildApplicantRouter(const RouterDeps& d);
http::HandlerFunc buildPMPublicRouter(const RouterDeps& d);
http::HandlerFunc buildListingsRouter(const RouterDeps& d);

// The middleware, or in the self-hosted edition one that passes every request straight on.
// Every rate limiter the routers install goes through it.
http::Middleware unlessSelfHosted(const runtime::Config& cfg, http::Middleware m);

// Where the routers' rate limits count (handler::rateLimits of the Handler).
middleware::Limits& limits(const RouterDeps& d);
// The sticky-primary link of a router's chain, over the cloud store's replica when there is one.
http::Middleware stickyPrimary(const RouterDeps& d);
// The global rate limit of a router's chain: per client address, or per account for a signed-in
// request (a pass-through in the self-hosted edition).
http::Middleware globalRateLimit(const RouterDeps& d);

// A geo-blocker from the settings (GeoIPPath, AllowedCountries, AppDomain, GeoIPASNPath,
// HostingASNMode; the strip rule only under APP_ENV=prod). Each router builds its own, so each
// keeps its own bans and caches. The self-hosted edition also admits its public base host; test
// runs also admit the loopback names their clients use.
std::shared_ptr<middleware::GeoBlocker> newGeoBlocker(const RouterDeps& d);
// The blocker's gate, holding the blocker for as long as the gate lives.
http::Middleware geoGate(std::shared_ptr<middleware::GeoBlocker> g);

// Country detection: with DefaultJurisdiction exactly "NZ" or "AU" that country is the default,
// otherwise plain detection.
http::Middleware jurisdictionMiddleware(const runtime::Config& cfg);

// Installs the shared chain start on r.
void useChainStart(http::Router& r, const RouterDeps& d);

// Any method on /static/*, GET /favicon.ico, the touch-icon and well-known routes, /healthz and
// /set-language/{locale}: what every router serves.
void sharedRoutes(http::Router& r, const RouterDeps& d);
// The two touch icons and the three well-known answers.
void wellKnownAndIconRoutes(http::Router& r);

// Binds a function (Handler&, Request&, Response&) as a route handler.
template <class F>
http::HandlerFunc bind(handler::Handler& h, F f) {
  return [&h, f](http::Request& req, http::Response& res) { f(h, req, res); };
}

// A redirect to a fixed target.
http::HandlerFunc redirectTo(std::string_view target, int code);

}  // namespace server
