// In-memory sliding-window rate limiting: per key, at most max accepted requests within the window.
// Refused requests are not recorded, so refusals never prolong the wait. The process's eight
// limiters and the middlewares that count requests in them, with the 429 page.
#pragma once
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "http/router.h"
#include "runtime/clock.h"

namespace middleware {

class RateLimiter {
 public:
  // clock: "now" (the system clock when null). Idle keys are purged about once an hour, on a
  // later call, so the limiter needs no thread of its own.
  RateLimiter(std::chrono::seconds window, size_t max, const runtime::Clock* clock = nullptr);
  ~RateLimiter();
  RateLimiter(const RateLimiter&) = delete;
  RateLimiter& operator=(const RateLimiter&) = delete;
  // True when the request may proceed (and it is recorded); false when the key already has max
  // requests later than now minus the window.
  bool Allow(std::string_view key);
  // Removes the keys without a request inside the window.
  void Purge();
  // Forgets every key.
  void Reset();
  size_t Keys() const;

 private:
  // The keys are spread over shards, each with its own lock, so many request threads rarely wait
  // on one another (see the .cpp).
  struct Shard;
  static constexpr size_t kShards = 64;
  runtime::TimePoint now() const { return clock_ ? clock_->Now() : runtime::SystemClock().Now(); }
  std::chrono::seconds window_;
  size_t max_;
  const runtime::Clock* clock_;
  std::unique_ptr<Shard[]> shards_;
  std::atomic<runtime::TimePoint::rep> lastPurge_;
};

// The process's limiters, made at first use and kept for the life of the process.
enum class Limit {
  Global,              // 60 a minute per client address: every request of the four routers
  Login,               // 10 in 10 minutes per client address: the sign-in posts
  Register,            // 5 an hour per client address: registration
  ForgotPassword,      // 5 an hour per client address: the forgotten-password pages (view and post)
  ResendVerification,  // 3 an hour per client address: another verification mail
  Contact,             // 10 an hour per client address: the public contact form
  OwnerAPI,            // 60 a minute per signed-in owner: the signed-in application groups
  SHGrant,             // 100 a minute per instance credential: the cloud end of the instance link
};
RateLimiter& ProcessLimiter(Limit which);
// Empties all eight limiters (POST /testing/flush-rate-limits under APP_ENV=test).
void ResetRateLimiters();

// The limiters' key for a client: the address the chain start decided (req.ctx.clientIP, which
// believes forwarding headers only from trusted proxies); the connection's address when the chain
// start did not run.
std::string RateLimitClientKey(const http::Request& req);

// Middlewares over the process limiters. Install each through server::unlessSelfHosted (the
// self-hosted edition runs no limiter on its routes) except the sign-in limiter, which both run.
//
// RateLimitGlobal counts every request under the client address except /healthz, /favicon.ico,
// /robots.txt, /static/*, the instance endpoints /api/sh/* and /api/license/* (the grant
// limiter counts those per instance) and the test-only /testing/flush-rate-limits.
http::Middleware RateLimitGlobal();
// These count every request they wrap, whatever its method, under the client address.
http::Middleware RateLimitLogin();
http::Middleware RateLimitRegister();
http::Middleware RateLimitForgotPassword();
http::Middleware RateLimitResendVerification();
http::Middleware RateLimitContact();
// Counts under req.ctx.ownerID; a request without an owner passes uncounted. Install it after
// the session check.
http::Middleware RateLimitOwnerAPI();

// A middleware counting the requests it wraps under the client address in limiter.
http::Middleware RateLimitByClient(RateLimiter& limiter);

// The refusal: 429, Retry-After "60", a small standalone English page "Too many requests" whose
// "Go back" link returns to the previous page.
void RateLimitDeny(const http::Request& req, http::Response& res);

}  // namespace middleware
