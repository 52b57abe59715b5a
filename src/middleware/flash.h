// The one-shot message of a redirect (query parameters "flash" and "flashErr"): only the
// catalogue's keys or a text the server itself signed reach a page, and the message is carried into
// the request context.
#pragma once
#include <string>
#include <string_view>

#include "http/router.h"
#include "runtime/clock.h"

namespace middleware {

inline constexpr std::string_view kFlashCookie = "tb_flash";
// How long a signed text stays showable after its redirect.
inline constexpr int kFlashCookieMaxAge = 300;

// Copies the first non-empty "flash" query value, unchanged, into req.ctx.flash. Interpreting
// it (the "ERR:" prefix, "|" arguments, translation) is the page shell's business.
http::Middleware FlashToContext();

// True when v (less an "ERR:" or "OK:" prefix) is a key of the catalogue, with no arguments.
bool isFlashKey(std::string_view v);

// Keeps a link from putting its own words in the site's banner. On the way in, every "flash" and
// "flashErr" query value that is neither a catalogue key (isFlashKey) nor a text this server signed
// for this browser is removed from the query before any handler reads it. On the way out, a
// redirect (Location or HX-Redirect) whose flash or flashErr carries other text is signed: an
// HMAC of each such value with secret, and the time, in the HttpOnly cookie tb_flash (Domain "."
// + appDomain when set), good for kFlashCookieMaxAge seconds. The signature travels in the
// cookie, never the URL, so a signed link sent to someone else shows them nothing.
http::Middleware SignedFlashes(std::string secret, std::string appDomain, const runtime::Clock& clock);

}  // namespace middleware
