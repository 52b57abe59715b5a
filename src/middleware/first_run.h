// The self-hosted edition's first-run redirect: until the first owner account exists, every GET
// other than /setup and /healthz (static files included) is sent to the set-up page.
#pragma once
#include <functional>

#include "http/router.h"

namespace middleware {

// setupNeeded is asked once per GET request whose path is not exactly "/setup" or "/healthz".
// The health check answers during the first run too: monitors and start-up checks read it.
http::Middleware FirstRunRedirect(std::function<bool()> setupNeeded);

}  // namespace middleware
