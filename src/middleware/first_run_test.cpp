/*
 * Serves requests through one FirstRunRedirect whose answer the test can switch, and counts how
 * often it is asked.
 */
#include "middleware/first_run.h"

#include <gtest/gtest.h>

using namespace middleware;

TEST(FirstRunRedirect, EveryGetButSetupWhileNoOwnerExists) {
  bool needed = true;
  int asked = 0;
  // Captures by reference, so the later change of needed reaches the middleware already built.
  auto mw = FirstRunRedirect([&] {
    ++asked;
    return needed;
  });
  auto serve = [&](const char* method, const char* target) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    http::Response res;
    mw(req, res, [](http::Request&, http::Response& r) { r.status = 200; });
    return res;
  };
  // "/setup/" and "/healthz/" are redirected too, because the exempt paths must match exactly.
  for (auto path : {"/app/", "/static/logo.png", "/", "/setup/", "/healthz/"}) {
    auto res = serve("GET", path);
    EXPECT_EQ(res.status, 302) << path;
    EXPECT_EQ(res.headers.Get("Location"), "/setup");
  }
  // Drops the count from the loop above.
  asked = 0;
  EXPECT_EQ(serve("GET", "/setup").status, 200);
  EXPECT_EQ(serve("GET", "/healthz").status, 200);
  EXPECT_EQ(serve("POST", "/app/properties").status, 200);
  EXPECT_EQ(serve("HEAD", "/app/").status, 200);
  EXPECT_EQ(asked, 0) << "only GET requests for other paths cost a check";

  needed = false;
  EXPECT_EQ(serve("GET", "/app/").status, 200);
  EXPECT_EQ(asked, 1);
}
