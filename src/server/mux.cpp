// The request multiplexer in front of the routers.
#include "server/mux.h"

#include "handler/selfhosted/internal.h"
#include "middleware/chain_start.h"
#include "middleware/security_headers.h"

namespace server {

// Wraps one path-switching lambda in a chain of five middlewares, then returns a dispatcher that
// sends matching paths into that chain and everything else to site. Both closures keep h by
// reference, so the handler must outlive the result, and the proxy list is read once, here.
http::HandlerFunc buildMultiplexer(handler::Handler& h, http::HandlerFunc site) {
  http::HandlerFunc internal =
      http::Chain({middleware::RequestID(), middleware::RealIP(middleware::TrustedProxies(h.cfg().TrustedProxies)),
                   middleware::RequestLog(), middleware::Recoverer(), middleware::SecurityHeaders()},
                  [&h](http::Request& req, http::Response& res) {
                    const std::string& p = req.path;
                    if (p.starts_with("/internal/docs/")) return handler::docHandler(h, req, res);
                    if (p == "/internal/upload") return handler::uploadHandler(h, req, res);
                    // Needs no test: the dispatcher below admits three path forms and two are
                    // handled above. A path added there needs a branch here too.
                    handler::updateStatusHandler(h, req, res);
                  });
  return [internal = std::move(internal), site = std::move(site)](http::Request& req, http::Response& res) {
    const std::string& p = req.path;
    if (p.starts_with("/internal/docs/") || p == "/internal/upload" || p == "/internal/update-status")
      return internal(req, res);
    site(req, res);
  };
}

}  // namespace server
