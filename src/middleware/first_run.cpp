// The first-run redirect.
#include "middleware/first_run.h"

namespace middleware {

http::Middleware FirstRunRedirect(std::function<bool()> setupNeeded) {
  return
      [setupNeeded = std::move(setupNeeded)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
        // setupNeeded comes last, so && calls it only for a GET outside the three exempt paths.
        // The 302 is temporary: the same address works once set-up is done.
        if (req.method == "GET" && req.path != "/setup" && req.path != "/healthz" && req.path != "/healthz/live" &&
            setupNeeded()) {
          res.Redirect("/setup", 302);
          return;
        }
        next(req, res);
      };
}

}  // namespace middleware
