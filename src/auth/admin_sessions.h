// Console sessions held in the database (admin_sessions). The tb_admin cookie carries a random
// secret; the row holds only its SHA-256. A session ends with its row (sign-out, the operator's
// removal, the second factor turned off), after an hour without use, twelve hours after sign-in,
// and when the operator's password hash is no longer the one it was signed in under. The views
// an operator opens from the console (a customer account, an applicant's portal) name the
// session and end with it.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace store {
class Store;
class Querier;
}  // namespace store

namespace auth {

inline constexpr auto kAdminIdleTimeout = std::chrono::hours(1);
inline constexpr auto kAdminSessionLifetime = std::chrono::hours(12);
// The last use is written at most this often.
inline constexpr auto kAdminTouchInterval = std::chrono::minutes(1);

struct NewAdminSession {
  std::string id;      // admin_sessions.id
  std::string secret;  // the cookie's value; never stored
};

// A new session for the operator, under the password hash in force now. Throws what the insert
// throws.
NewAdminSession StartAdminSession(store::Store& db, std::string_view adminID, std::string_view passwordHash,
                                  std::string_view ip, runtime::TimePoint now);

struct AdminSession {
  std::string id;
  std::string adminID;
  bool isSuperAdmin = false;
  std::string name;  // the operator's full name ("" when none is kept)
};

// The live session the cookie secret opens, its last use written when it is a minute old or more
// (by a background task: the caller does not wait for the write);
// nothing for an unknown secret, an ended or expired session (whose row is then removed), an
// operator removed, whose password changed or who has no second factor in force. A failing
// database throws.
std::optional<AdminSession> FindAdminSession(store::Store& db, std::string_view secret, runtime::TimePoint now);

// True while the session with this id belongs to the operator and is live by the same rules, read
// without writing anything (the checks of the views an operator opened). A failing database throws.
bool AdminSessionLive(store::Store& db, std::string_view sessionID, std::string_view adminID, runtime::TimePoint now);

// Ends the session of the cookie secret; the operator it belonged to, or nothing when none.
// A failing database throws.
std::optional<std::string> EndAdminSession(store::Store& db, std::string_view secret);

// Ends every session of the operator (second factor off, removal, password change). Throws what
// the delete throws.
void EndAllAdminSessions(store::Store& db, std::string_view adminID);
void EndAllAdminSessions(store::Querier& q, std::string_view adminID);

}  // namespace auth
