// Console sessions: started at a complete sign-in, looked up by the SHA-256 of the cookie's secret.
#include "auth/admin_sessions.h"

#include <mutex>
#include <set>

#include "auth/input_rules.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace auth {
namespace {

struct Row {
  std::string id, adminID, fingerprint, passwordHash, name;
  runtime::TimePoint createdAt{}, lastUsedAt{};
  bool isSuperAdmin = false, totpEnabled = false;
};

// The session joined to its operator; nothing when either is gone.
constexpr const char* kSelect =
    "SELECT s.id::text, s.admin_id::text, s.password_fingerprint, u.password_hash, s.created_at, s.last_used_at, "
    "u.is_superadmin, u.totp_enabled, COALESCE(u.full_name, '') FROM admin_sessions s JOIN admin_users u ON u.id = s.admin_id ";

bool scan(store::SingleRow row, Row& r) {
  return row.TryScan(r.id, r.adminID, r.fingerprint, r.passwordHash, r.createdAt, r.lastUsedAt, r.isSuperAdmin,
                     r.totpEnabled, r.name);
}

bool live(const Row& r, runtime::TimePoint now) {
  return r.totpEnabled && r.fingerprint == sha256Hex(r.passwordHash) && now - r.lastUsedAt < kAdminIdleTimeout &&
         now - r.createdAt < kAdminSessionLifetime && now >= r.createdAt;
}

// The session's last use, written off the request's path: the request needs only to know that
// the session is live, and the write's commit waits for the disk (a quarter of a second and more
// while the disk writes back another program's files). One write per session is under way at a
// time; one that fails is logged, and the session's next request writes it again.
void touchInBackground(store::Store& db, const std::string& id, runtime::TimePoint now) {
  static auto* mu = new std::mutex;  // both live as long as the process: a write may end at exit
  static auto* writing = new std::set<std::string>;
  {
    std::lock_guard<std::mutex> lock(*mu);
    if (!writing->insert(id).second) return;
  }
  runtime::Go("console session: last use", [&db, id, now] {
    try {
      db.ExecNoRLS("UPDATE admin_sessions SET last_used_at = $2 WHERE id = $1::uuid AND last_used_at < $2", {id, now});
    } catch (const std::exception& e) {
      logging::Warn("console session: last use not written", {{"session", id}, {"err", e.what()}});
    }
    std::lock_guard<std::mutex> lock(*mu);
    writing->erase(id);
  });
}

}  // namespace

NewAdminSession StartAdminSession(store::Store& db, std::string_view adminID, std::string_view passwordHash,
                                  std::string_view ip, runtime::TimePoint now) {
  NewAdminSession s{runtime::New(), randomToken()};
  // Sessions of the operator that have ended by time are cleared as a new one starts.
  db.ExecNoRLS("DELETE FROM admin_sessions WHERE admin_id = $1::uuid AND (last_used_at < $2 OR created_at < $3)",
               {adminID, now - kAdminIdleTimeout, now - kAdminSessionLifetime});
  db.ExecNoRLS(
      "INSERT INTO admin_sessions (id, admin_id, secret_hash, password_fingerprint, created_at, last_used_at, ip) "
      "VALUES ($1::uuid, $2::uuid, $3, $4, $5, $5, $6)",
      {s.id, adminID, sha256Hex(s.secret), sha256Hex(passwordHash), now, ip});
  return s;
}

std::optional<AdminSession> FindAdminSession(store::Store& db, std::string_view secret, runtime::TimePoint now) {
  if (secret.empty()) return std::nullopt;
  const std::string hash = sha256Hex(secret);
  Row r;
  if (!scan(db.QueryRowNoRLS(std::string(kSelect) + "WHERE s.secret_hash = $1", {hash}), r)) return std::nullopt;
  if (!live(r, now)) {
    db.ExecNoRLS("DELETE FROM admin_sessions WHERE id = $1::uuid", {r.id});
    return std::nullopt;
  }
  if (now - r.lastUsedAt >= kAdminTouchInterval) touchInBackground(db, r.id, now);
  return AdminSession{r.id, r.adminID, r.isSuperAdmin, r.name};
}

bool AdminSessionLive(store::Store& db, std::string_view sessionID, std::string_view adminID, runtime::TimePoint now) {
  if (sessionID.empty() || adminID.empty()) return false;
  Row r;
  if (!scan(db.QueryRowNoRLS(std::string(kSelect) + "WHERE s.id = $1::uuid AND s.admin_id = $2::uuid",
                             {sessionID, adminID}),
            r))
    return false;
  return live(r, now);
}

std::optional<std::string> EndAdminSession(store::Store& db, std::string_view secret) {
  if (secret.empty()) return std::nullopt;
  std::string adminID;
  if (!db.QueryRowNoRLS("DELETE FROM admin_sessions WHERE secret_hash = $1 RETURNING admin_id::text",
                        {sha256Hex(secret)})
           .TryScan(adminID))
    return std::nullopt;
  return adminID;
}

void EndAllAdminSessions(store::Store& db, std::string_view adminID) {
  db.ExecNoRLS("DELETE FROM admin_sessions WHERE admin_id = $1::uuid", {adminID});
  logging::Info("console sessions ended", {{"admin_id", std::string(adminID)}});
}

void EndAllAdminSessions(store::Querier& q, std::string_view adminID) {
  q.Exec("DELETE FROM admin_sessions WHERE admin_id = $1::uuid", {adminID});
}

}  // namespace auth
