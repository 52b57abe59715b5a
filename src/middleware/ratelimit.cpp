// The sliding-window rate limiter, the process's limiters and their middlewares.
#include "middleware/ratelimit.h"

namespace middleware {

RateLimiter::RateLimiter(std::chrono::seconds window, size_t max, const runtime::Clock* clock)
    : window_(window), max_(max), clock_(clock), lastPurge_(now().time_since_epoch().count()) {}

bool RateLimiter::Allow(std::string_view key) {
  const auto t = now();
  auto last = lastPurge_.load(std::memory_order_relaxed);
  // One caller an hour wins the exchange and purges on its way.
  if (t - runtime::TimePoint(runtime::TimePoint::duration(last)) >= std::chrono::hours(1) &&
      lastPurge_.compare_exchange_strong(last, t.time_since_epoch().count()))
    Purge();
  Shard& s = shards_[Hash{}(key) % kShards];
  std::shared_ptr<Bucket> b;
  {
    std::lock_guard<std::mutex> lock(s.mu);
    auto it = s.buckets.find(key);
    if (it == s.buckets.end()) it = s.buckets.emplace(std::string(key), std::make_shared<Bucket>()).first;
    b = it->second;
  }
  std::lock_guard<std::mutex> lock(b->mu);
  while (!b->times.empty() && b->times.front() <= t - window_) b->times.pop_front();
  if (b->times.size() >= max_) return false;
  b->times.push_back(t);
  return true;
}

void RateLimiter::Purge() {
  const auto t = now();
  lastPurge_.store(t.time_since_epoch().count(), std::memory_order_relaxed);
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mu);
    for (auto it = s.buckets.begin(); it != s.buckets.end();) {
      bool recent;
      {
        std::lock_guard<std::mutex> bl(it->second->mu);
        recent = !it->second->times.empty() && it->second->times.back() > t - window_;
      }
      it = recent ? std::next(it) : s.buckets.erase(it);
    }
  }
}

void RateLimiter::Reset() {
  for (Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mu);
    s.buckets.clear();
  }
}

size_t RateLimiter::Keys() const {
  size_t n = 0;
  for (const Shard& s : shards_) {
    std::lock_guard<std::mutex> lock(s.mu);
    n += s.buckets.size();
  }
  return n;
}

namespace {

using std::chrono::hours;
using std::chrono::minutes;

struct Limiters {
  RateLimiter global{minutes(1), 60};
  RateLimiter login{minutes(10), 10};
  RateLimiter registration{hours(1), 5};
  RateLimiter forgot{hours(1), 5};
  RateLimiter resendVerify{hours(1), 3};
  RateLimiter contact{hours(1), 10};
  RateLimiter ownerAPI{minutes(1), 60};
  RateLimiter shGrant{minutes(1), 100};
};

Limiters& limiters() {
  static Limiters* l = new Limiters();  // never destroyed: request threads may outlive main
  return *l;
}

// The test-only flush is not counted either: a refused flush could never empty the limiter.
bool uncountedGlobally(std::string_view p) {
  return p == "/testing/flush-rate-limits" || p == "/healthz" || p == "/favicon.ico" || p == "/robots.txt" || p.starts_with("/static/") ||
         p.starts_with("/api/sh/") || p.starts_with("/api/license/");
}

}  // namespace

RateLimiter& ProcessLimiter(Limit which) {
  Limiters& l = limiters();
  switch (which) {
    case Limit::Global: return l.global;
    case Limit::Login: return l.login;
    case Limit::Register: return l.registration;
    case Limit::ForgotPassword: return l.forgot;
    case Limit::ResendVerification: return l.resendVerify;
    case Limit::Contact: return l.contact;
    case Limit::OwnerAPI: return l.ownerAPI;
    case Limit::SHGrant: return l.shGrant;
  }
  return l.global;
}

void ResetRateLimiters() {
  for (Limit l : {Limit::Global, Limit::Login, Limit::Register, Limit::ForgotPassword, Limit::ResendVerification,
                  Limit::Contact, Limit::OwnerAPI, Limit::SHGrant})
    ProcessLimiter(l).Reset();
}

std::string RateLimitClientKey(const http::Request& req) {
  return req.ctx.clientIP.empty() ? req.RemoteIP() : req.ctx.clientIP;
}

void RateLimitDeny(const http::Request& req, http::Response& res) {
  // "Go back" returns to the previous page of the history; without script it follows the Referer
  // of the same site, else the home page.
  std::string back = "/";
  const std::string ref = req.Header("Referer");
  const std::string self = "https://" + req.host + "/";
  if (ref.starts_with(self) || ref.starts_with("http://" + req.host + "/")) back = ref;
  std::string body =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"><title>Too Many Requests</title></head>"
      "<body style=\"margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;"
      "background:#f3f4f6;font-family:system-ui,-apple-system,'Segoe UI',Roboto,Helvetica,Arial,sans-serif;color:#111827\">"
      "<main style=\"background:#fff;max-width:28rem;margin:1rem;padding:2rem;border-radius:0.5rem;"
      "box-shadow:0 1px 3px rgba(0,0,0,0.12);text-align:center\">"
      "<h1 style=\"margin:0 0 0.75rem;font-size:1.5rem\">Too many requests</h1>"
      "<p style=\"margin:0 0 1.5rem;color:#4b5563\">Please wait a minute before trying again.</p>"
      "<a id=\"go-back\" href=\"";
  for (char c : back) {
    switch (c) {
      case '&': body += "&amp;"; break;
      case '<': body += "&lt;"; break;
      case '>': body += "&gt;"; break;
      case '"': body += "&#34;"; break;
      case '\'': body += "&#39;"; break;
      default: body += c;
    }
  }
  body += "\" style=\"color:#4338ca;font-weight:600\">Go back</a></main>";
  if (!req.ctx.cspNonce.empty())
    body += "<script nonce=\"" + req.ctx.cspNonce +
            "\">document.getElementById('go-back').addEventListener('click',function(e){"
            "if(history.length>1){e.preventDefault();history.back();}});</script>";
  body += "</body></html>\n";
  res.headers.Set("Retry-After", "60");
  res.headers.Set("Content-Type", "text/html; charset=utf-8");
  res.status = 429;
  res.body = std::move(body);
}

http::Middleware RateLimitByClient(RateLimiter& limiter) {
  return [&limiter](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (limiter.Allow(RateLimitClientKey(req))) return next(req, res);
    RateLimitDeny(req, res);
  };
}

http::Middleware RateLimitGlobal() {
  return [&limiter = limiters().global](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (uncountedGlobally(req.path) || limiter.Allow(RateLimitClientKey(req))) return next(req, res);
    RateLimitDeny(req, res);
  };
}

http::Middleware RateLimitLogin() { return RateLimitByClient(limiters().login); }
http::Middleware RateLimitRegister() { return RateLimitByClient(limiters().registration); }
http::Middleware RateLimitForgotPassword() { return RateLimitByClient(limiters().forgot); }
http::Middleware RateLimitResendVerification() { return RateLimitByClient(limiters().resendVerify); }
http::Middleware RateLimitContact() { return RateLimitByClient(limiters().contact); }

http::Middleware RateLimitOwnerAPI() {
  return [&limiter = limiters().ownerAPI](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (req.ctx.ownerID.empty() || limiter.Allow(req.ctx.ownerID)) return next(req, res);
    RateLimitDeny(req, res);
  };
}

}  // namespace middleware
