// Router construction.
#include "server/router.h"

#include "handler/health.h"
#include "middleware/chain_start.h"

namespace server {
namespace {

// Binds a Handler method-like function as a route handler.
template <class F>
http::HandlerFunc bind(handler::Handler& h, F f) {
  return [&h, f](http::Request& req, http::Response& res) { f(h, req, res); };
}

// The shared start of every router's chain.
void chainStart(http::Router& r, const runtime::Config& cfg) {
  r.Use(middleware::RequestID());
  r.Use(middleware::RealIP(middleware::TrustedProxies(cfg.TrustedProxies)));
  r.Use(middleware::RequestLog());
  r.Use(middleware::Recoverer());
}

http::HandlerFunc buildLandlordRouter(const runtime::Config& cfg, handler::Handler& h) {
  auto r = std::make_shared<http::Router>();
  chainStart(*r, cfg);
  r->Get("/healthz", bind(h, handler::Health));
  r->Get("/.well-known/jwks.json", bind(h, handler::JWKS));
  return r->Handler();
}

}  // namespace

http::HandlerFunc buildRouter(const runtime::Config& cfg, handler::Handler& h) { return buildLandlordRouter(cfg, h); }

}  // namespace server
