// The small request multiplexer in front of the routers: the local site's internal endpoints,
// served behind the start of the routers' chain (request id, client address, request log,
// recovery) and the security headers but none of their page middleware, and everything else to
// the site's dispatcher.
#pragma once
#include "handler/handler.h"
#include "http/router.h"

namespace server {

// Paths beginning "/internal/docs/" go to the document download, exactly "/internal/upload" to
// the upload, exactly "/internal/update-status" to the update status; every other path to site.
http::HandlerFunc buildMultiplexer(handler::Handler& h, http::HandlerFunc site);

}  // namespace server
