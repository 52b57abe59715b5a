// The sliding-window limiter: the window, refusals that are not recorded, keys apart, purge, reset.
#include "middleware/ratelimit.h"

#include "auth/token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <deque>
#include <map>
#include <random>
#include <thread>
#include <vector>

namespace middleware {
namespace {

const runtime::TimePoint kRatelimitT0 = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};

TEST(RateLimiter, HundredPerMinuteThenRefusedUntilTheOldestAgesOut) {
  runtime::FakeClock clock(kRatelimitT0);
  RateLimiter l(std::chrono::seconds(60), 100, &clock);
  for (int i = 0; i < 100; ++i) {
    EXPECT_TRUE(l.Allow("inst-a")) << i;
    clock.Advance(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(l.Allow("inst-a"));
  EXPECT_TRUE(l.Allow("inst-b")) << "keys are limited apart";
  // Refusals are not recorded: once the first request is a full window old, one more passes.
  clock.Set(kRatelimitT0 + std::chrono::seconds(59));
  EXPECT_FALSE(l.Allow("inst-a"));
  clock.Set(kRatelimitT0 + std::chrono::seconds(60));
  EXPECT_TRUE(l.Allow("inst-a"));
  EXPECT_FALSE(l.Allow("inst-a"));
}

TEST(RateLimiter, PurgeDropsIdleKeysAndResetForgetsAll) {
  runtime::FakeClock clock(kRatelimitT0);
  RateLimiter l(std::chrono::seconds(60), 1, &clock);
  EXPECT_TRUE(l.Allow("old"));
  clock.Advance(std::chrono::seconds(61));
  EXPECT_TRUE(l.Allow("new"));
  l.Purge();
  EXPECT_EQ(l.Keys(), 1u);
  EXPECT_FALSE(l.Allow("new"));
  l.Reset();
  EXPECT_EQ(l.Keys(), 0u);
  EXPECT_TRUE(l.Allow("new"));
  // An hour later a call purges on its way.
  clock.Advance(std::chrono::hours(1));
  EXPECT_TRUE(l.Allow("other"));
  EXPECT_EQ(l.Keys(), 1u);
}

// Many keys through the tables' growth, rings that wrap and grow, and purges that rebuild the
// tables: every answer matches a plain model of the sliding window.
TEST(RateLimiter, ManyKeysMatchTheSlidingWindowThroughGrowthAndPurges) {
  runtime::FakeClock clock(kRatelimitT0);
  constexpr size_t kMax = 7;
  RateLimiter l(std::chrono::seconds(60), kMax, &clock);
  std::map<std::string, std::deque<runtime::TimePoint>> model;
  std::mt19937 rng(42);
  int refused = 0;
  for (int step = 0; step < 200000; ++step) {
    // Keys of every length: short ones, addresses, long ones past the string's inline buffer.
    const int n = static_cast<int>(rng() % 6000);
    const std::string key = n % 3 == 0   ? std::to_string(n)
                            : n % 3 == 1 ? "10.0." + std::to_string(n)
                                         : std::string(40, 'k') + std::to_string(n);
    clock.Advance(std::chrono::milliseconds(rng() % 3));
    if (step % 50000 == 49999) {
      clock.Advance(std::chrono::seconds(40));
      l.Purge();
      for (auto it = model.begin(); it != model.end();)
        it = !it->second.empty() && it->second.back() > clock.Now() - std::chrono::seconds(60) ? std::next(it)
                                                                                               : model.erase(it);
      ASSERT_EQ(l.Keys(), model.size()) << step;
    }
    auto& times = model[key];
    while (!times.empty() && times.front() <= clock.Now() - std::chrono::seconds(60)) times.pop_front();
    const bool want = times.size() < kMax;
    if (want) times.push_back(clock.Now());
    refused += !want;
    ASSERT_EQ(l.Allow(key), want) << step << " " << key;
  }
  EXPECT_EQ(l.Keys(), model.size());
  EXPECT_GT(refused, 10000) << "the keys reached their limit";
  l.Reset();
  EXPECT_EQ(l.Keys(), 0u);
}

// One key's ring grows as its requests come, step by step up to its limit, while older requests
// age out at its front (so it grows wrapped): every answer matches the plain model, for
// limits that the ring meets before, at and between its growth steps, and a load test's raised one.
TEST(RateLimiter, OneKeyGrowingTowardsItsLimitMatchesTheSlidingWindow) {
  struct Case {
    size_t max;
    int steps;
  };
  for (const Case c : {Case{1, 200}, Case{2, 200}, Case{3, 400}, Case{8, 400}, Case{9, 400}, Case{17, 2000},
                       Case{1000, 20000}, Case{6'000'000, 200000}}) {
    SCOPED_TRACE(c.max);
    runtime::FakeClock clock(kRatelimitT0);
    RateLimiter l(std::chrono::seconds(60), c.max, &clock);
    std::deque<runtime::TimePoint> model;
    std::mt19937 rng(static_cast<unsigned>(c.max));
    int refused = 0;
    for (int step = 0; step < c.steps; ++step) {
      // Ever more often: the window holds more each minute while its oldest age out, so the ring
      // is wrapped whenever it grows.
      clock.Advance(std::chrono::milliseconds(6000 / (1 + step / 50) + rng() % 3));
      while (!model.empty() && model.front() <= clock.Now() - std::chrono::seconds(60)) model.pop_front();
      const bool want = model.size() < c.max;
      if (want) model.push_back(clock.Now());
      refused += !want;
      ASSERT_EQ(l.Allow("10.0.0.1"), want) << step;
    }
    if (c.max < 1000) {
      EXPECT_GT(refused, 0) << "the key reached its limit";
    }
  }
}

// Threads racing on the same keys (and the tables growing under them): each key still lets
// exactly its limit through.
TEST(RateLimiter, ConcurrentCallsStayExact) {
  runtime::FakeClock clock(kRatelimitT0);
  constexpr size_t kMax = 5;
  constexpr int kThreads = 8, kKeysEach = 3000;
  RateLimiter l(std::chrono::seconds(60), kMax, &clock);
  std::atomic<int> allowed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 8; ++round)
        for (int k = 0; k < kKeysEach; ++k)
          if (l.Allow("10.1." + std::to_string((k * 7 + t) % kKeysEach))) allowed.fetch_add(1);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(allowed.load(), static_cast<int>(kKeysEach * kMax));
  EXPECT_EQ(l.Keys(), static_cast<size_t>(kKeysEach));
}

}  // namespace
}  // namespace middleware

namespace middleware {
namespace {

struct RatelimitServed {
  int status;
  std::string retryAfter;
};

RatelimitServed ratelimitServe(const http::Middleware& m, const std::string& path, const std::string& ip,
                               const std::string& owner = "") {
  http::Request req;
  req.method = "GET";
  req.path = path;
  req.remoteAddr = "10.9.9.9:5555";
  req.ctx.clientIP = ip;
  req.ctx.ownerID = owner;
  http::Response res;
  m(req, res, [](http::Request&, http::Response& r) { r.status = 200; });
  return {res.status, res.headers.Get("Retry-After")};
}

TEST(RateLimitMiddleware, GlobalCountsPerClientAddressAndSkipsFixedPaths) {
  ResetRateLimiters();
  auto m = RateLimitGlobal();
  for (int i = 0; i < 60; ++i) ASSERT_EQ(ratelimitServe(m, "/nz/", "1.2.3.4").status, 200) << i;
  RatelimitServed refused = ratelimitServe(m, "/nz/", "1.2.3.4");
  EXPECT_EQ(refused.status, 429);
  EXPECT_EQ(refused.retryAfter, "60");
  EXPECT_EQ(ratelimitServe(m, "/nz/", "5.6.7.8").status, 200) << "another address counts apart";
  for (const char* p :
       {"/healthz", "/favicon.ico", "/robots.txt", "/static/app.css", "/api/sh/heartbeat", "/api/license/check"})
    EXPECT_EQ(ratelimitServe(m, p, "1.2.3.4").status, 200) << p;
  ResetRateLimiters();
  EXPECT_EQ(ratelimitServe(m, "/nz/", "1.2.3.4").status, 200) << "after the reset every key starts again";
}

TEST(RateLimitMiddleware, LoginAndForgotPasswordShareTheirCountsAcrossRoutes) {
  ResetRateLimiters();
  auto loginA = RateLimitLogin(), loginB = RateLimitLogin();
  for (int i = 0; i < 10; ++i)
    ASSERT_EQ(ratelimitServe(i % 2 ? loginA : loginB, "/app/auth/login", "1.2.3.4").status, 200);
  EXPECT_EQ(ratelimitServe(loginA, "/app/auth/2fa", "1.2.3.4").status, 429);
  auto forgot = RateLimitForgotPassword(), applicantForgot = RateLimitForgotPassword();
  for (int i = 0; i < 5; ++i)
    ASSERT_EQ(ratelimitServe(i % 2 ? forgot : applicantForgot, "/forgot-password", "1.2.3.4").status, 200);
  EXPECT_EQ(ratelimitServe(applicantForgot, "/apply/forgot-password", "1.2.3.4").status, 429);
  EXPECT_EQ(ratelimitServe(RateLimitContact(), "/contact", "1.2.3.4").status, 200) << "each limiter counts its own";
}

// A signed-in request counts under its account, not its address: its pages in one limit, the
// parts and assets its pages load in another; visitors not signed in share their address's count.
TEST(RateLimitMiddleware, SignedInRequestsCountPerAccountAndFragmentsApart) {
  ResetRateLimiters();
  const std::string secret = "ratelimit-test-secret-0123456789abcdef";
  const runtime::FakeClock clock(kRatelimitT0);
  auto m = RateLimitGlobal(ProcessLimits(), {secret, &clock});
  struct Sent {
    std::string cookie;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string method = "GET";
  };
  auto serve = [&](const Sent& s, const std::string& ip = "1.2.3.4") {
    http::Request req;
    req.method = s.method;
    req.path = "/app/";
    req.ctx.clientIP = ip;
    if (!s.cookie.empty()) req.headers.Set("Cookie", s.cookie);
    for (auto& [k, v] : s.headers) req.headers.Set(k, v);
    http::Response res;
    m(req, res, [](http::Request&, http::Response& r) { r.status = 200; });
    return res.status;
  };
  const std::string a = "tb_session=" + auth::SignToken("aaaaaaaa-0000-4000-8000-00000000000a", secret, 0, clock);
  const std::string b = "tb_session=" + auth::SignToken("bbbbbbbb-0000-4000-8000-00000000000b", secret, 0, clock);
  const std::string applicant =
      "tb_applicant=" + auth::SignApplicantToken("cccccccc-0000-4000-8000-00000000000c", secret, clock);
  // Accounts behind one address: each has its own 60 pages.
  for (const std::string& who : {a, b, applicant})
    for (int i = 0; i < 60; ++i) ASSERT_EQ(serve({who}), 200) << who << " " << i;
  EXPECT_EQ(serve({a}), 429);
  EXPECT_EQ(serve({a, {}, "POST"}), 429) << "posts are pages";
  EXPECT_EQ(serve({applicant}), 429);
  // A page's parts (htmx without boosting) and its assets (Sec-Fetch-Dest) are counted apart.
  const std::vector<std::vector<std::pair<std::string, std::string>>> fragments = {{{"HX-Request", "true"}},
                                                                                   {{"Sec-Fetch-Dest", "image"}},
                                                                                   {{"Sec-Fetch-Dest", "empty"}}};
  for (const auto& f : fragments) EXPECT_EQ(serve({a, f}), 200);
  for (const auto& notFragment :
       std::vector<std::vector<std::pair<std::string, std::string>>>{{{"HX-Request", "true"}, {"HX-Boosted", "true"}},
                                                                     {{"Sec-Fetch-Dest", "document"}}})
    EXPECT_EQ(serve({a, notFragment}), 429) << "a boosted link or a navigation is a page";
  EXPECT_EQ(serve({a, {{"HX-Request", "true"}}, "POST"}), 429) << "an htmx post is a page";
  for (int i = 3; i < 600; ++i) ASSERT_EQ(serve({a, fragments[i % 3]}), 200) << i;
  EXPECT_EQ(serve({a, fragments[0]}), 429);
  // The address the accounts share has counted none of that; a forged or foreign cookie counts there.
  for (int i = 0; i < 58; ++i) ASSERT_EQ(serve({}), 200) << i;
  EXPECT_EQ(serve({"tb_session=" + auth::SignToken("dddddddd-0000-4000-8000-00000000000d",
                                                   "another-secret-0123456789abcdef01234", 0, clock)}),
            200);
  EXPECT_EQ(serve({"tb_session=garbage"}), 200);
  EXPECT_EQ(serve({}), 429);
  EXPECT_EQ(serve({}, "5.6.7.8"), 200);
  EXPECT_EQ(serve({b}), 429) << "an account's count follows it to any address";
  ResetRateLimiters();
  EXPECT_EQ(serve({a}), 200);
}

TEST(RateLimitMiddleware, RefusalPageAndItsWayBack) {
  http::Request req;
  req.host = "tallowbrook.test";
  req.ctx.cspNonce = "n0nce";
  req.headers.Set("Referer", "https://tallowbrook.test/login?x=\"1\"");
  http::Response res;
  RateLimitDeny(req, res);
  EXPECT_EQ(res.status, 429);
  EXPECT_EQ(res.headers.Get("Retry-After"), "60");
  EXPECT_EQ(res.headers.Get("Content-Type"), "text/html; charset=utf-8");
  for (const char* want :
       {"<title>Too Many Requests</title>", ">Too many requests</h1>", "Please wait a minute before trying again.",
        ">Go back</a>", "href=\"https://tallowbrook.test/login?x=&#34;1&#34;\"", "<script nonce=\"n0nce\">"})
    EXPECT_NE(res.body.find(want), std::string::npos) << want;
  req.headers.Set("Referer", "https://evil.example/");
  RateLimitDeny(req, res);
  EXPECT_NE(res.body.find("href=\"/\""), std::string::npos) << "another site's page is not a way back";
}

// Limiters of their own: each maximum times the scale (1 in service), counted apart from the
// process's limiters and from another instance's, forgotten by Reset.
TEST(MemoryLimits, EachLimitTimesTheScaleAndCountedApart) {
  struct Case {
    std::int64_t scale;
    Limit limit;
    size_t allowed;
  } cases[] = {{1, Limit::Login, 10},
               {0, Limit::Login, 10},
               {3, Limit::Login, 30},
               {1, Limit::ResendVerification, 3},
               {100, Limit::ResendVerification, 300}};
  for (const auto& c : cases) {
    auto limits = NewMemoryLimits(c.scale), other = NewMemoryLimits(c.scale);
    for (size_t i = 0; i < c.allowed; ++i) ASSERT_TRUE(limits->Allow(c.limit, "198.51.100.7")) << c.scale << " " << i;
    EXPECT_FALSE(limits->Allow(c.limit, "198.51.100.7")) << c.scale;
    EXPECT_TRUE(limits->Allow(c.limit, "198.51.100.8")) << "another key";
    EXPECT_TRUE(other->Allow(c.limit, "198.51.100.7")) << "another instance";
    limits->Reset();
    EXPECT_TRUE(limits->Allow(c.limit, "198.51.100.7")) << "after Reset";
  }
}

}  // namespace
}  // namespace middleware
