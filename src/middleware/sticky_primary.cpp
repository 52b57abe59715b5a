// The sticky-primary middleware.
#include "middleware/sticky_primary.h"

namespace middleware {

http::Middleware StickyPrimary() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    req.ctx.stickyPrimary = false;
    next(req, res);
  };
}

}  // namespace middleware
