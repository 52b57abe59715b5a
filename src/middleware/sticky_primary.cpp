// The sticky-primary middleware.
#include "middleware/sticky_primary.h"

#include "store/sticky.h"

namespace middleware {

http::Middleware StickyPrimary() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    req.ctx.stickyPrimary = false;
    // The cloud store reads the request's flag from the thread that serves the request.
    store::StickyBinding flag(store::WithStickyPrimary());
    next(req, res);
  };
}

}  // namespace middleware
