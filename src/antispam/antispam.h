// Anti-spam of the public forms, without any outside service: a honeypot field people never see,
// a token signed with the secret key that must come back between 2 seconds and 30 minutes after
// it was issued, once only, and a proof of work the browser solves while the user fills the form
// (/static/antispam.js).
//
// A form handler makes a token when it renders the form and puts HiddenFields of it inside the
// form (its submit button should carry id "antispam-submit"); when the form is posted it calls
// Verify, and on a failure logs Warn "<handler>: antispam rejected" (reason, ip) and shows the
// form again with a fresh token.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "http/request.h"
#include "runtime/clock.h"
#include "templates/html.h"

namespace antispam {

// A new token: issue time in milliseconds (lower-case hex), 8 random bytes (16 hex), and the
// HMAC-SHA256 of those two under the secret (64 hex), joined by ".".
std::string Challenge(std::string_view secret, const runtime::Clock& clock = runtime::SystemClock());

// The form's hidden block for a token: the honeypot "hp", the hidden inputs "_tok", "_pow" and
// "_ts", and the solving script. Nothing for an empty token.
html::SafeHtml HiddenFields(std::string_view token);

// Where the tokens that passed are remembered, so each passes once. The cloud edition keeps them in
// its database, where every node sees them; one process keeps them in memory (ProcessSpentTokens).
class SpentTokens {
 public:
  virtual ~SpentTokens() = default;
  // True the first time a token is spent (it is recorded); false when it was spent before.
  virtual bool Spend(std::string_view token, runtime::TimePoint now) = 0;
};
SpentTokens& ProcessSpentTokens();

// Checks a posted form: "" when it passes, else why not: "honeypot triggered", "token: " and the
// token's fault, "proof-of-work invalid or missing", or "token: already used" for a token that
// passed before (each token passes once, whichever form posts it).
std::string Verify(const http::Request& req, std::string_view secret,
                   const runtime::Clock& clock = runtime::SystemClock(), SpentTokens& spent = ProcessSpentTokens());

// The youngest a token may come back: 2 seconds, 0 under APP_ENV=test (set once at start).
void SetMinAge(std::chrono::milliseconds age);
std::chrono::milliseconds MinAge();
inline constexpr std::chrono::minutes kMaxAge{30};

// The token alone: "" when valid, else "malformed", "bad signature", "bad timestamp",
// "submitted after only 1s (min 2s)" or "token expired after 31m0s".
std::string verifyToken(std::string_view secret, std::string_view token, runtime::TimePoint now);
// True when SHA-256 of token ":" answer begins with two zero bytes; false for an empty answer.
bool verifyPoW(std::string_view token, std::string_view answer);
// A duration as "1.5s", "31m0s", "250ms", "1h2m3s" (rounded to the millisecond).
std::string formatDuration(std::chrono::milliseconds d);

}  // namespace antispam
