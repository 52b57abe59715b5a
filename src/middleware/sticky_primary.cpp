// The sticky-primary middleware and the write cookie that carries it to a session's next requests.
#include "middleware/sticky_primary.h"

#include <charconv>
#include <chrono>
#include <optional>
#include <string>

#include "store/replica.h"
#include "store/sticky.h"
#include "store/store.h"

namespace middleware {
namespace {

std::int64_t unixMillis(runtime::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
}

}  // namespace

http::Middleware StickyPrimary(const store::ReadPool* pool, const runtime::Clock* clock) {
  return [pool, clock](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    req.ctx.stickyPrimary = false;
    // The cloud store reads the request's flag from the thread that serves the request.
    store::StickyBinding flag(store::WithStickyPrimary());
    const bool replica = pool && pool->HasReadPool();
    const runtime::Clock& time = clock ? *clock : runtime::SystemClock();
    const std::int64_t now = unixMillis(time.Now());
    if (replica)
      if (auto c = req.Cookie(kWroteCookie)) {
        std::int64_t wrote = 0;
        const auto [end, err] = std::from_chars(c->data(), c->data() + c->size(), wrote);
        if (err == std::errc() && end == c->data() + c->size() && wrote <= now &&
            now - wrote < pool->ReadYourWritesWindow().count())
          store::PresetStickyPrimary();
      }
    const unsigned long marks = store::StickyMarks();
    // A page's reads (its session, access check and page) as one snapshot, in one read
    // transaction where the store can (store::ReadSpan); a write of the request ends it first.
    std::optional<store::ReadSpan> reads;
    if (req.method == "GET" || req.method == "HEAD") reads.emplace();
    next(req, res);
    reads.reset();
    if (!replica || store::StickyMarks() == marks) return;
    // The write's time, for as long as the replica may still lack it (and a little more). The
    // window starts once the request is done, so after its last commit: a long upload's write
    // committed well after its request began, and the replica lags behind the commit.
    const auto window = pool->ReadYourWritesWindow();
    http::Cookie c;
    c.name = std::string(kWroteCookie);
    c.value = std::to_string(unixMillis(time.Now()));
    c.path = "/";
    c.maxAge = static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(window).count() + 1);
    c.secure = req.tls || req.Header("X-Forwarded-Proto") == "https";
    c.httpOnly = true;
    c.sameSite = http::SameSite::Lax;
    res.SetCookie(c);
  };
}

}  // namespace middleware
