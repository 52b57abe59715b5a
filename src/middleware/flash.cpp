// The flash message middleware.
#include "middleware/flash.h"

namespace middleware {

http::Middleware FlashToContext() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    std::string f = req.Query("flash");
    if (!f.empty()) req.ctx.flash = std::move(f);
    next(req, res);
  };
}

}  // namespace middleware
