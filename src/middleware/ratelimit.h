// In-memory sliding-window rate limiting: per key, at most max accepted requests within the window.
// Refused requests are not recorded, so refusals never prolong the wait. The process's eight
// limiters and the middlewares that count requests in them, with the 429 page.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdint>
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

// The limits, each a window and the most requests a key may make in it.
enum class Limit {
  Global,              // 60 a minute per client address: the requests of visitors not signed in
  Login,               // 10 in 10 minutes per client address: the sign-in posts
  Register,            // 5 an hour per client address: registration
  ForgotPassword,      // 5 an hour per client address: the forgotten-password pages (view and post)
  ResendVerification,  // 3 an hour per client address: another verification mail
  Contact,             // 10 an hour per client address: the public contact form
  AccountPages,        // 60 a minute per signed-in account: its pages, posts and API calls
  AccountFragments,    // 600 a minute per signed-in account: the parts and assets its pages load
  SHGrant,             // 100 a minute per instance credential: the cloud end of the instance link
  OwnerPortalCode,     // 3 an hour per landlord: owner-portal sign-in codes mailed
  OwnerPortalAddress,  // 10 an hour per client address: owner-portal code requests
  ApplicantChecks,     // 30 an hour per applicant: landlord checks of a share
  ApplicantShares,     // 20 a day per applicant: new shares
  OperatorLogin,       // 10 in 10 minutes per client address: the console's sign-in posts
};
inline constexpr Limit kAllLimits[] = {Limit::Global,
                                       Limit::Login,
                                       Limit::Register,
                                       Limit::ForgotPassword,
                                       Limit::ResendVerification,
                                       Limit::Contact,
                                       Limit::AccountPages,
                                       Limit::AccountFragments,
                                       Limit::SHGrant,
                                       Limit::OwnerPortalCode,
                                       Limit::OwnerPortalAddress,
                                       Limit::ApplicantChecks,
                                       Limit::ApplicantShares,
                                       Limit::OperatorLogin};

struct LimitRule {
  std::string_view name;  // the limit's name where counts are stored
  std::chrono::seconds window;
  size_t max;
};
const LimitRule& RuleOf(Limit which);

// Where the limits are counted. Every node of the cloud edition counts in its database
// (NewStoreLimits), so a limit holds for the whole service; the self-hosted edition, one process,
// counts in memory (ProcessLimits).
class Limits {
 public:
  virtual ~Limits() = default;
  // True when the request may proceed (and it is counted); false when key has used its limit.
  virtual bool Allow(Limit which, std::string_view key) = 0;
  // Forgets every count (POST /testing/flush-rate-limits under APP_ENV=test).
  virtual void Reset() = 0;
};

// This process's limiters, made at first use and kept for the life of the process: a sliding
// window per key.
Limits& ProcessLimits();
// Limiters of their own in this process's memory, each maximum maxScale times the limit's (1 in
// service; a load test's node raises it, see NewStoreLimits).
std::unique_ptr<Limits> NewMemoryLimits(std::int64_t maxScale = 1);
RateLimiter& ProcessLimiter(Limit which);
// Empties this process's limiters.
void ResetRateLimiters();

// The limiters' key for a client: the address the chain start decided (req.ctx.clientIP, which
// believes forwarding headers only from trusted proxies); the connection's address when the chain
// start did not run.
std::string RateLimitClientKey(const http::Request& req);

// The account a request is signed in as, from its session cookie alone (signature and expiry, no
// database read): "owner:<id>" for a landlord's session, "applicant:<id>" for an applicant's; ""
// when it carries neither. A session ended since is still counted as its account's.
std::string SignedInAccountKey(const http::Request& req, std::string_view secretKey, const runtime::Clock& clock);

// A request a page makes for itself rather than a new page: a GET or HEAD that htmx sends for a
// part of the page (HX-Request without HX-Boosted), or that the browser sends for an asset or a
// script's fetch (Sec-Fetch-Dest other than a document or frame).
bool IsPageFragment(const http::Request& req);

// Middlewares over a Limits. Install each through server::unlessSelfHosted (the self-hosted
// edition runs no limiter on its routes) except the sign-in limiter, which both run.
//
// RateLimitGlobal leaves uncounted /healthz, /favicon.ico, /robots.txt, /static/*, the instance
// endpoints /api/sh/* and /api/license/* (the grant limiter counts those per instance) and the
// test-only /testing/flush-rate-limits. A signed-in request (SignedInAccountKey with secretKey)
// counts under its account: a page in AccountPages, a page's fragment in AccountFragments; every
// other request counts under its client address in Global. Without a secret key every request
// counts under its address.
struct GlobalLimitOptions {
  std::string secretKey;
  const runtime::Clock* clock = nullptr;  // the system clock when null
};
http::Middleware RateLimitGlobal(Limits& limits = ProcessLimits(), GlobalLimitOptions opts = {});
// These count every request they wrap, whatever its method, under the client address.
http::Middleware RateLimitLogin(Limits& limits = ProcessLimits());
// The console's sign-in posts, counted apart from the customers' sign-in.
http::Middleware RateLimitOperatorLogin(Limits& limits = ProcessLimits());
http::Middleware RateLimitRegister(Limits& limits = ProcessLimits());
http::Middleware RateLimitForgotPassword(Limits& limits = ProcessLimits());
http::Middleware RateLimitResendVerification(Limits& limits = ProcessLimits());
http::Middleware RateLimitContact(Limits& limits = ProcessLimits());

// A middleware counting the requests it wraps under the client address in one limit.
http::Middleware RateLimitByClient(Limits& limits, Limit which);

// The refusal: 429, Retry-After "60", a small standalone English page "Too many requests" whose
// "Go back" link returns to the previous page.
void RateLimitDeny(const http::Request& req, http::Response& res);

}  // namespace middleware
