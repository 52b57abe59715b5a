/*
 * Sends in-memory requests through a router that carries the counting middleware, then reads the
 * counter back. One test uses a fake clock and nested routes to check keys, last-hit times and the
 * limit on the list. The other has four threads share one router and counter, and joins them
 * before reading so that the sums are exact.
 */
#include "metrics/metrics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace metrics;

namespace {
// The response is discarded, since the tests look only at what the counter recorded.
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
  // Moves the clock from 1000 to 1005 seconds between hits on one pattern, so LastHit must show
  // the latest hit and not the first.
  clock.Advance(std::chrono::seconds(5));
  serve(r, "GET", "/app/properties/3");
  serve(r, "GET", "/app/ping");   // never counted
  serve(r, "POST", "/app/ping");  // counted
  serve(r, "GET", "/healthz");
  serve(r, "GET", "/app/");
  serve(r, "GET", "/nowhere");  // no route matched: counted under the empty pattern

  auto all = c.Top(0);
  // Eight requests are served and seven counted: three share the properties pattern and four have
  // a key each.
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].Route, "GET /app/properties/{id}");
  EXPECT_EQ(all[0].Count, 3);
  EXPECT_EQ(all[0].LastHit, runtime::TimePoint(std::chrono::seconds(1005)));
  std::vector<std::string> routes;
  for (const auto& h : all) routes.push_back(h.Route);
  // Only the first place is certain. The other four keys have one hit each and come in no fixed
  // order, so they are sorted before comparing.
  std::sort(routes.begin() + 1, routes.end());
  EXPECT_EQ(routes, (std::vector<std::string>{"GET /app/properties/{id}", "GET ", "GET /app/", "GET /healthz",
                                              "POST /app/ping"}));
  EXPECT_EQ(c.Top(2).size(), 2u);
  EXPECT_EQ(c.Top(10).size(), 5u);
  EXPECT_EQ(c.Top(-1).size(), 5u);
}

// The metrics page's summary: the total and the number of keys cover every key, the busiest n are
// copied; and requests counted on several threads at once are all counted.
TEST(Metrics, SummaryAndCountsFromSeveralThreads) {
  Counter c;
  http::Router r;
  r.Use(Middleware(c));
  auto ok = [](http::Request&, http::Response&) {};
  r.Get("/a", ok);
  r.Get("/b", ok);
  r.Get("/c", ok);
  // A pattern longer than the key buffer on the stack.
  const std::string longPath = "/" + std::string(300, 'x');
  // The key takes 3 + 1 + 301 = 305 characters, over the 256 of the buffer.
  r.Get(longPath, ok);

  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&] {
      // The threads may race to insert the same new key as well as to raise its count.
      for (int i = 0; i < 2000; ++i) serve(r, "GET", "/a");
      for (int i = 0; i < 500; ++i) serve(r, "GET", "/b");
      serve(r, "GET", "/c");
      serve(r, "GET", longPath);
    });
  for (auto& t : threads) t.join();

  const Summary s = c.Summarize(2);
  // The total is 10008 although only two keys are copied into Top.
  EXPECT_EQ(s.Total, 4 * (2000 + 500 + 1 + 1));
  EXPECT_EQ(s.Routes, 4u);
  ASSERT_EQ(s.Top.size(), 2u);
  EXPECT_EQ(s.Top[0].Route, "GET /a");
  EXPECT_EQ(s.Top[0].Count, 8000);
  EXPECT_EQ(s.Top[1].Route, "GET /b");
  EXPECT_EQ(s.Top[1].Count, 2000);
  const auto all = c.Summarize(0).Top;
  ASSERT_EQ(all.size(), 4u);
  EXPECT_TRUE(
      std::any_of(all.begin(), all.end(), [&](const Hit& h) { return h.Route == "GET " + longPath && h.Count == 4; }));
}
