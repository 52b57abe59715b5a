// The request multiplexer in front of the routers.
#include "server/mux.h"

#include "handler/selfhosted/internal.h"

namespace server {

http::HandlerFunc buildMultiplexer(handler::Handler& h, http::HandlerFunc site) {
  return [&h, site = std::move(site)](http::Request& req, http::Response& res) {
    const std::string& p = req.path;
    if (p.starts_with("/internal/docs/")) return handler::docHandler(h, req, res);
    if (p == "/internal/upload") return handler::uploadHandler(h, req, res);
    if (p == "/internal/update-status") return handler::updateStatusHandler(h, req, res);
    site(req, res);
  };
}

}  // namespace server
