// The flash message middleware.
#include "middleware/flash.h"

namespace middleware {

http::Middleware FlashToContext() {
  return [](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    std::string f = req.Query("flash");
    if (!f.empty()) req.ctx.flash = std::move(f);
    // A refusal's key in flashErr (the read-only demo's): shown in red, translated. Only catalogue
    // keys are taken, so a link cannot put text of its own in the banner.
    if (std::string e = req.Query("flashErr"); e.starts_with("flash.") && e.find(' ') == std::string::npos)
      req.ctx.flash = "ERR:" + e;
    next(req, res);
  };
}

}  // namespace middleware
