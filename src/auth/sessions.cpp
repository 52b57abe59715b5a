// The owner's session generation: read at sign-in, moved on at sign-out and when every session ends.
#include "auth/sessions.h"

#include "auth/cookies.h"
#include "runtime/log.h"
#include "store/store.h"

namespace auth {

std::optional<std::int64_t> SessionGeneration(store::Store& db, std::string_view ownerID) {
  std::int64_t generation = 0;
  if (!db.QueryRowNoRLS("SELECT session_generation FROM owners WHERE id = $1", {ownerID}).TryScan(generation))
    return std::nullopt;
  return generation;
}

bool StartSession(http::Response& res, const http::Request& req, store::Store& db, std::string_view ownerID,
                  std::string_view secretKey, std::string_view appDomain, const runtime::Clock& clock) {
  std::optional<std::int64_t> generation;
  try {
    generation = SessionGeneration(db, ownerID);
  } catch (const std::exception& e) {
    logging::Error("StartSession: read generation", {{"owner", std::string(ownerID)}, {"err", e.what()}});
    return false;
  }
  // A failed read and an unknown owner both return before the cookie is set, so the response is
  // left untouched in either case.
  if (!generation) return false;
  SetSessionCookie(res, req, ownerID, secretKey, appDomain, 0, clock, *generation);
  return true;
}

std::int64_t EndAllSessions(store::Querier& q, std::string_view ownerID) {
  std::int64_t generation = 0;
  // Raising and reading the value in one statement means that two calls at once each move it by
  // one and get different results, which a separate read and write would not ensure.
  q.QueryRow(
       "UPDATE owners SET session_generation = session_generation + 1 WHERE id = $1 "
       "RETURNING session_generation",
       {ownerID})
      .Scan(generation);
  return generation;
}

std::int64_t EndAllSessions(store::Store& db, std::string_view ownerID) {
  std::int64_t generation = 0;
  // The Querier overload does the update inside WithOwner. If that throws, the log line below is
  // not reached.
  db.WithOwner(ownerID, [&](store::Querier& q) { generation = EndAllSessions(q, ownerID); });
  logging::Info("sessions ended", {{"owner", std::string(ownerID)}});
  return generation;
}

bool EndSession(store::Store& db, const SessionClaims& claims) {
  try {
    db.WithOwner(claims.ownerID, [&](store::Querier& q) {
      // With claims and row both at generation 4, the row moves to 5. The same claims used again
      // find 5, change no row, and the call still returns true.
      q.Exec(
          "UPDATE owners SET session_generation = session_generation + 1 "
          "WHERE id = $1 AND session_generation = $2",
          {claims.ownerID, claims.generation});
    });
    return true;
  } catch (const std::exception& e) {
    logging::Error("EndSession", {{"owner", claims.ownerID}, {"err", e.what()}});
    return false;
  }
}

}  // namespace auth
