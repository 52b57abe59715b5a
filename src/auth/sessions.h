// Server-side end of sessions. Session tokens are signed and carry no server state, so each one
// also carries its owner's session generation (owners.session_generation) from sign-in; the
// request guards accept a token only while the owner's row still holds that generation, read
// with the owner row they read anyway. Moving the generation on ends every session of the owner.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "auth/token.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace store {
class Store;
class Querier;
}  // namespace store

namespace auth {

// The owner's session generation; nothing when there is no such owner. A failing database throws.
std::optional<std::int64_t> SessionGeneration(store::Store& db, std::string_view ownerID);

// Signs the owner in on this response: a new session (starting now) of the owner's current
// generation in tb_session. False, with nothing written, when the generation cannot be read.
bool StartSession(http::Response& res, const http::Request& req, store::Store& db, std::string_view ownerID,
                  std::string_view secretKey, std::string_view appDomain,
                  const runtime::Clock& clock = runtime::SystemClock());

// Ends every session of the owner, in the caller's transaction: "sign out of all devices", a
// password change or reset, a lockout. Returns the new generation (to sign the current browser
// back in where the caller means to).
std::int64_t EndAllSessions(store::Querier& q, std::string_view ownerID);
std::int64_t EndAllSessions(store::Store& db, std::string_view ownerID);

// Sign-out of the session these claims belong to: moves the owner's generation on only when it is
// still the token's, so an older copy cannot end the sessions that followed it. A failure is
// logged and returned as false.
bool EndSession(store::Store& db, const SessionClaims& claims);

}  // namespace auth
