// The owner-share session: cookie signing and verification, and the resolver of the /app groups.
#include "middleware/share_session.h"

#include <openssl/crypto.h>

#include <charconv>
#include <chrono>
#include <vector>

#include "auth/cookies.h"
#include "auth/token.h"
#include "middleware/acl.h"
#include "runtime/go.h"
#include "runtime/log.h"
#include "store/store.h"

namespace middleware {
namespace {

// Keeps the share cookie's MAC apart from every other use of the secret key.
constexpr std::string_view kSharePurpose = "|owner-share-session";

// Whole seconds only: duration_cast drops the fraction both when signing and when checking, so
// cookie ages compare as integers.
std::int64_t shareSessionUnixSeconds(runtime::TimePoint t) {
  return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Signing and verification both come through here, so they cannot differ on the key. The purpose
// is appended to the key, not to the signed text.
std::string shareMAC(std::string_view secretKey, std::string_view text) {
  return auth::HmacSHA256(std::string(secretKey) + std::string(kSharePurpose), text);
}

// Keeps empty fields: "a||b" gives three parts and an empty input gives one. The parts are views
// into s, so the string behind it must outlive them.
std::vector<std::string_view> splitBar(std::string_view s) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (true) {
    size_t bar = s.find('|', i);
    out.push_back(s.substr(i, bar == std::string_view::npos ? std::string_view::npos : bar - i));
    if (bar == std::string_view::npos) return out;
    i = bar + 1;
  }
}

void expireShareCookie(http::Response& res, const http::Request& req) {
  res.SetCookie(auth::AuthCookie(req, kShareSessionCookie, "", 0));
}

// The name a share visitor sees for the account: the company name first.
std::string shareDisplayName(store::Store& db, const std::string& ownerID) {
  // Stays empty when no owner row matches. COALESCE turns NULL columns into empty strings, so the
  // choice below needs only empty() checks.
  std::string name;
  db.WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
    std::string company, fullName, email;
    if (q.QueryRow("SELECT COALESCE(pm_company_name, ''), COALESCE(full_name, ''), COALESCE(email, '') FROM owners "
                   "WHERE id = $1::uuid",
                   {ownerID})
            .TryScan(company, fullName, email))
      name = !company.empty() ? company : !fullName.empty() ? fullName : email;
  });
  return name;
}

}  // namespace

std::string SignShareSessionCookie(std::string_view secretKey, const ShareSession& s, const runtime::Clock& clock) {
  // VerifyShareCookie reads these fields by position, so a change of order or count must be made
  // in both. Bars are not escaped: one inside a field would yield more than four parts and the
  // cookie would be refused.
  std::string text =
      s.shareID + "|" + s.ownerID + "|" + s.role + "|" + std::to_string(shareSessionUnixSeconds(clock.Now()));
  return auth::Base64URLRaw(text) + "." + auth::Base64URLRaw(shareMAC(secretKey, text));
}

std::optional<ShareSession> StoreShareVerifier::VerifyShareCookie(std::string_view raw) const {
  // The base64url alphabet has no dot, so the first one is the separator between text and MAC.
  size_t dot = raw.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  auto text = auth::DecodeBase64URLRaw(raw.substr(0, dot));
  auto mac = auth::DecodeBase64URLRaw(raw.substr(dot + 1));
  if (!text || !mac) return std::nullopt;
  std::string want;
  // A failure to compute the MAC counts as a refusal, so callers need not handle an exception from
  // it.
  try {
    want = shareMAC(secretKey_, *text);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The sizes must be compared first, because CRYPTO_memcmp reads want.size() bytes from both
  // buffers. It takes the same time wherever the bytes differ. The text is parsed only after this
  // check passes.
  if (mac->size() != want.size() || CRYPTO_memcmp(mac->data(), want.data(), want.size()) != 0) return std::nullopt;

  auto fields = splitBar(*text);
  if (fields.size() != 4) return std::nullopt;
  std::int64_t issued = 0;
  auto ts = fields[3];
  // The whole field must be a number: "1750000000x" parses up to the x, leaving end short of the
  // field's end, and is refused. A value too large for int64 is reported through ec.
  auto [end, ec] = std::from_chars(ts.data(), ts.data() + ts.size(), issued);
  if (ec != std::errc() || end != ts.data() + ts.size()) return std::nullopt;
  const auto now = clock_.Now();
  // An age of exactly 7200 seconds still passes; 7201 does not.
  if (shareSessionUnixSeconds(now) - issued > kShareSessionMaxAge) return std::nullopt;

  // The struct holds owner, role, share while the cookie holds share, owner, role, hence the
  // indexes 1, 2, 0.
  ShareSession s{std::string(fields[1]), std::string(fields[2]), std::string(fields[0])};
  if (!db_ || s.shareID.empty()) return std::nullopt;
  std::string owner, role;
  bool found = false;
  try {
    // The share's expiry is tested against the same now as the cookie's age, so both checks use
    // one instant.
    db_->WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
      // An account marked for deletion shares nothing any more.
      found = q.QueryRow(
                   "SELECT s.owner_id::text, s.role FROM owner_shares s JOIN owners o ON o.id = s.owner_id "
                   "WHERE s.id = $1::uuid AND s.revoked_at IS NULL AND s.expires_at > $2 "
                   "AND o.deletion_requested_at IS NULL",
                   {s.shareID, now})
                  .TryScan(owner, role);
    });
  } catch (const std::exception& e) {
    logging::Error("share session: share read failed", {{"share_id", s.shareID}, {"err", e.what()}});
    return std::nullopt;
  }
  // A cookie signed for "viewer" stops working once the share's role becomes "accountant", even
  // though its signature still matches.
  if (!found || owner != s.ownerID || role != s.role) return std::nullopt;
  return s;
}

std::string remoteIP(const http::Request& req) { return req.ctx.clientIP.empty() ? req.remoteAddr : req.ctx.clientIP; }

http::Middleware NewShareSessionResolver(const ShareSessionVerifier& verifier, store::Store* db) {
  // The closure keeps a reference and a raw pointer, and the audit task copies that pointer, so a
  // non-null db must outlive the middleware and its running tasks.
  return [&verifier, db](http::Request& req, http::Response& res, const http::HandlerFunc& next) {
    if (!req.path.starts_with("/app/")) return next(req, res);
    auto raw = req.Cookie(kShareSessionCookie);
    if (!raw || raw->empty()) return next(req, res);
    auto share = verifier.VerifyShareCookie(*raw);
    // The verifier also returns nothing when its database read fails, so that case clears the
    // cookie too.
    if (!share) {
      expireShareCookie(res, req);
      return next(req, res);
    }

    const bool accountant = share->role == "accountant";
    // The order picks the message: an accountant on an owner-only page gets the owner-only key,
    // not the accountant one. Each refusal returns before the context is filled or a view is
    // recorded.
    if (aclOwnerOnly(req.path)) return refuseWithFlash(req, res, "flash.acl_owner_only");
    if (accountant && !aclAccountantAllowed(req.path)) return refuseWithFlash(req, res, "flash.acl_accountant_only");
    // Only GET reads (HEAD included among the writes), and never a mutation page.
    if (req.method != "GET" || aclMutationPage(req.path))
      return refuseWithFlash(req, res, accountant ? "flash.acl_read_only" : "flash.acl_viewer_read_only");

    std::string name;
    if (db) {
      // A failed name lookup costs only the name; the page is still served.
      try {
        name = shareDisplayName(*db, share->ownerID);
      } catch (const std::exception& e) {
        logging::Error("share session: display name read failed", {{"owner", share->ownerID}, {"err", e.what()}});
        name.clear();
      }
    }
    req.ctx.ownerID = share->ownerID;
    req.ctx.aclRole = share->role;
    req.ctx.actingAsUser = "share:" + share->shareID;
    req.ctx.ownerDisplayName = std::move(name);

    if (db) {
      // The request may be finished when the task runs, so it works from values captured here and
      // not from req.
      runtime::Go("share view audit", [db, shareID = share->shareID, ownerID = share->ownerID, ip = remoteIP(req),
                                       ua = req.Header("User-Agent"), path = req.path] {
        try {
          db->WithAdmin([&](store::Querier& q) {
            q.Exec(
                "INSERT INTO owner_share_views (owner_share_id, owner_id, viewer_ip, viewer_ua, path) "
                "VALUES ($1::uuid, $2::uuid, $3, $4, $5)",
                {shareID, ownerID, ip, ua, path});
          });
        } catch (const std::exception& e) {
          logging::Warn("share view audit insert failed", {{"err", e.what()}, {"share_id", shareID}});
        }
      });
    }
    // Does not wait for the audit insert, so the page can be answered before its row exists.
    next(req, res);
  };
}

}  // namespace middleware
