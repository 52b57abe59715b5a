// The sliding-window rate limiter, the process's limiters and their middlewares.
#include "middleware/ratelimit.h"

#include <algorithm>
#include <cstdint>
#include <mutex>

#include "auth/cookies.h"
#include "auth/token.h"
#include "middleware/key_table.h"

namespace middleware {

// A shard: its lock and its keys with their recent times (a KeyTable, so a key not seen before
// costs no allocation of its own and 100,000 keys take a few megabytes instead of dozens). The
// purge rebuilds the table from the keys still in use, giving back the memory of the others.
struct RateLimiter::Shard {
  // The accepted times of one key inside the window, oldest first: a ring whose first two places
  // are inline; a key with more grows it on the heap, up to the limit.
  class Times {
   public:
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }
    runtime::TimePoint front() const { return data()[head_]; }
    runtime::TimePoint back() const { return data()[(head_ + size_ - 1) % cap_]; }
    void popFront() {
      head_ = (head_ + 1) % cap_;
      --size_;
    }
    // Only below the limit: the ring never outgrows max places.
    void push(runtime::TimePoint t, size_t max) {
      if (size_ == cap_) {
        // Doubled, up to the limit: a key holds room for about the requests it made in its
        // window, not for the most it may make. A raised limit (RATE_LIMIT_SCALE: 6,000,000 a
        // minute) grown to at once took a 48 MB block, zeroed while the shard was locked, so the
        // request that grew it waited 50-100 ms for its page faults. Each growth is an allocation
        // made while the shard is locked, and copies what the ring holds: a few microseconds
        // for the rings of service limits, and under a millisecond at 64,000 places.
        const std::uint32_t cap =
            static_cast<std::uint32_t>(std::min<size_t>(std::max<size_t>(8, size_t(cap_) * 2), max));
        auto grown = std::make_unique_for_overwrite<runtime::TimePoint[]>(cap);
        for (std::uint32_t k = 0; k < size_; ++k) grown[k] = data()[(head_ + k) % cap_];
        heap_ = std::move(grown);
        head_ = 0;
        cap_ = cap;
      }
      data()[(head_ + size_) % cap_] = t;
      ++size_;
    }

   private:
    static constexpr std::uint32_t kInline = 2;
    runtime::TimePoint* data() { return heap_ ? heap_.get() : inline_; }
    const runtime::TimePoint* data() const { return heap_ ? heap_.get() : inline_; }
    std::unique_ptr<runtime::TimePoint[]> heap_;
    runtime::TimePoint inline_[kInline]{};
    std::uint32_t head_ = 0, size_ = 0, cap_ = kInline;
  };

  mutable std::mutex mu;
  KeyTable<Times> keys;
};

RateLimiter::RateLimiter(std::chrono::seconds window, size_t max, const runtime::Clock* clock)
    : window_(window),
      max_(max),
      clock_(clock),
      shards_(std::make_unique<Shard[]>(kShards)),
      lastPurge_(now().time_since_epoch().count()) {}

RateLimiter::~RateLimiter() = default;

bool RateLimiter::Allow(std::string_view key) {
  const auto t = now();
  auto last = lastPurge_.load(std::memory_order_relaxed);
  // One caller an hour wins the exchange and purges on its way.
  if (t - runtime::TimePoint(runtime::TimePoint::duration(last)) >= std::chrono::hours(1) &&
      lastPurge_.compare_exchange_strong(last, t.time_since_epoch().count()))
    Purge();
  const size_t h = std::hash<std::string_view>{}(key);
  Shard& s = shards_[h % kShards];
  std::lock_guard<std::mutex> lock(s.mu);
  Shard::Times& times = s.keys.at(key, h);
  while (!times.empty() && times.front() <= t - window_) times.popFront();
  if (times.size() >= max_) return false;
  times.push(t, max_);
  return true;
}

void RateLimiter::Purge() {
  const auto t = now();
  lastPurge_.store(t.time_since_epoch().count(), std::memory_order_relaxed);
  for (size_t i = 0; i < kShards; ++i) {
    Shard& s = shards_[i];
    std::lock_guard<std::mutex> lock(s.mu);
    s.keys.retain([&](const Shard::Times& times) { return !times.empty() && times.back() > t - window_; });
  }
}

void RateLimiter::Reset() {
  for (size_t i = 0; i < kShards; ++i) {
    Shard& s = shards_[i];
    std::lock_guard<std::mutex> lock(s.mu);
    s.keys.clear();
  }
}

size_t RateLimiter::Keys() const {
  size_t n = 0;
  for (size_t i = 0; i < kShards; ++i) {
    const Shard& s = shards_[i];
    std::lock_guard<std::mutex> lock(s.mu);
    n += s.keys.size();
  }
  return n;
}

namespace {

using std::chrono::hours;
using std::chrono::minutes;

constexpr LimitRule kRules[] = {
    {"global", minutes(1), 60},
    {"login", minutes(10), 10},
    {"register", hours(1), 5},
    {"forgot-password", hours(1), 5},
    {"resend-verification", hours(1), 3},
    {"contact", hours(1), 10},
    {"account-pages", minutes(1), 60},
    {"account-fragments", minutes(1), 600},
    {"sh-grant", minutes(1), 100},
    {"owner-portal-code", hours(1), 3},
    {"owner-portal-address", hours(1), 10},
    {"applicant-checks", hours(1), 30},
    {"applicant-shares", hours(24), 20},
    {"operator-login", minutes(10), 10},
};
static_assert(std::size(kRules) == std::size(kAllLimits));

// One in-memory limiter per limit.
class MemoryLimits final : public Limits {
 public:
  explicit MemoryLimits(std::int64_t maxScale = 1) {
    const size_t scale = maxScale > 1 ? static_cast<size_t>(maxScale) : 1;
    for (Limit l : kAllLimits)
      limiters_[index(l)] = std::make_unique<RateLimiter>(RuleOf(l).window, RuleOf(l).max * scale);
  }
  bool Allow(Limit which, std::string_view key) override { return limiter(which).Allow(key); }
  void Reset() override {
    for (auto& l : limiters_) l->Reset();
  }
  RateLimiter& limiter(Limit which) { return *limiters_[index(which)]; }

 private:
  static size_t index(Limit l) { return static_cast<size_t>(l); }
  std::unique_ptr<RateLimiter> limiters_[std::size(kAllLimits)];
};

MemoryLimits& memoryLimits() {
  static MemoryLimits* l = new MemoryLimits();  // never destroyed: request threads may outlive main
  return *l;
}

// The test-only flush is not counted either: a refused flush could never empty the limiter.
bool uncountedGlobally(std::string_view p) {
  return p == "/testing/flush-rate-limits" || p == "/healthz" || p == "/healthz/live" || p == "/favicon.ico" ||
         p == "/robots.txt" || p.starts_with("/static/") || p.starts_with("/api/sh/") || p.starts_with("/api/license/");
}

}  // namespace

const LimitRule& RuleOf(Limit which) { return kRules[static_cast<size_t>(which)]; }

Limits& ProcessLimits() { return memoryLimits(); }
std::unique_ptr<Limits> NewMemoryLimits(std::int64_t maxScale) { return std::make_unique<MemoryLimits>(maxScale); }
RateLimiter& ProcessLimiter(Limit which) { return memoryLimits().limiter(which); }
void ResetRateLimiters() { memoryLimits().Reset(); }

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

std::string SignedInAccountKey(const http::Request& req, std::string_view secretKey, const runtime::Clock& clock) {
  if (secretKey.empty()) return "";
  if (auto c = req.Cookie(auth::kSessionCookie))
    if (auto claims = auth::VerifyTokenWithIssuedAt(*c, secretKey, clock); claims && !claims->ownerID.empty())
      return "owner:" + claims->ownerID;
  if (auto c = req.Cookie(auth::kApplicantCookie))
    if (auto claims = auth::VerifyApplicantClaims(*c, secretKey, clock); claims && !claims->profileID.empty())
      return "applicant:" + claims->profileID;
  return "";
}

bool IsPageFragment(const http::Request& req) {
  if (req.method != "GET" && req.method != "HEAD") return false;
  if (req.Header("HX-Request") == "true" && req.Header("HX-Boosted").empty()) return true;
  const std::string dest = req.Header("Sec-Fetch-Dest");
  return !dest.empty() && dest != "document" && dest != "iframe" && dest != "frame" && dest != "embed" &&
         dest != "object";
}

http::Middleware RateLimitByClient(Limits& limits, Limit which) {
  return [&limits, which](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (limits.Allow(which, RateLimitClientKey(req))) return next(req, res);
    RateLimitDeny(req, res);
  };
}

http::Middleware RateLimitGlobal(Limits& limits, GlobalLimitOptions opts) {
  return [&limits, opts = std::move(opts)](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (uncountedGlobally(req.path)) return next(req, res);
    const runtime::Clock& clock = opts.clock ? *opts.clock : runtime::SystemClock();
    const std::string account = SignedInAccountKey(req, opts.secretKey, clock);
    const bool allowed =
        account.empty() ? limits.Allow(Limit::Global, RateLimitClientKey(req))
                        : limits.Allow(IsPageFragment(req) ? Limit::AccountFragments : Limit::AccountPages, account);
    if (allowed) return next(req, res);
    RateLimitDeny(req, res);
  };
}

http::Middleware RateLimitLogin(Limits& limits) { return RateLimitByClient(limits, Limit::Login); }
http::Middleware RateLimitOperatorLogin(Limits& limits) { return RateLimitByClient(limits, Limit::OperatorLogin); }
http::Middleware RateLimitRegister(Limits& limits) { return RateLimitByClient(limits, Limit::Register); }
http::Middleware RateLimitForgotPassword(Limits& limits) { return RateLimitByClient(limits, Limit::ForgotPassword); }
http::Middleware RateLimitResendVerification(Limits& limits) {
  return RateLimitByClient(limits, Limit::ResendVerification);
}
http::Middleware RateLimitContact(Limits& limits) { return RateLimitByClient(limits, Limit::Contact); }

}  // namespace middleware
