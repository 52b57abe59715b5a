// Router construction: the site's request handler built from the Handler and settings.
#pragma once
#include "handler/handler.h"
#include "http/router.h"
#include "runtime/config.h"

namespace server {

// Builds the routers and returns the handler the HTTPS server serves.
http::HandlerFunc buildRouter(const runtime::Config& cfg, handler::Handler& h);

}  // namespace server
