#include "metrics/metrics.h"

#include <gtest/gtest.h>

using namespace metrics;

namespace {
void serve(const http::Router& r, const std::string& method, const std::string& target) {
  http::Request req;
  req.method = method;
  http::SetTarget(req, target);
  http::Response res;
  r.Serve(req, res);
}
}  // namespace

TEST(Metrics, CountsRoutePatternsThroughMountedRouters) {
  runtime::FakeClock clock(runtime::TimePoint(std::chrono::seconds(1000)));
  Counter c(clock);
  http::Router r;
  r.Use(Middleware(c));
  auto ok = [](http::Request&, http::Response&) {};
  r.Get("/healthz", ok);
  r.Route("/app", [&](http::Router& app) {
    app.Get("/", ok);
    app.Get("/ping", ok);
    app.Post("/ping", ok);
    app.Get("/properties/{id}", ok);
  });

  serve(r, "GET", "/app/properties/1");
  serve(r, "GET", "/app/properties/2");
  clock.Advance(std::chrono::seconds(5));
  serve(r, "GET", "/app/properties/3");
  serve(r, "GET", "/app/ping");   // never counted
  serve(r, "POST", "/app/ping");  // counted
  serve(r, "GET", "/healthz");
  serve(r, "GET", "/app/");
  serve(r, "GET", "/nowhere");  // no route matched: counted under the empty pattern

  auto all = c.Top(0);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].Route, "GET /app/properties/{id}");
  EXPECT_EQ(all[0].Count, 3);
  EXPECT_EQ(all[0].LastHit, runtime::TimePoint(std::chrono::seconds(1005)));
  std::vector<std::string> routes;
  for (const auto& h : all) routes.push_back(h.Route);
  std::sort(routes.begin() + 1, routes.end());
  EXPECT_EQ(routes, (std::vector<std::string>{"GET /app/properties/{id}", "GET ", "GET /app/", "GET /healthz", "POST /app/ping"}));
  EXPECT_EQ(c.Top(2).size(), 2u);
  EXPECT_EQ(c.Top(10).size(), 5u);
  EXPECT_EQ(c.Top(-1).size(), 5u);
}
