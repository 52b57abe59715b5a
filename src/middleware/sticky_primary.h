// Primary-database stickiness: each request starts with its own flag cleared; the cloud store sets
// it after a write so the rest of the request reads from the primary.
#pragma once
#include "http/router.h"

namespace middleware {

http::Middleware StickyPrimary();

}  // namespace middleware
