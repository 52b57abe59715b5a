// Owner-share visitors: the signed tb_share_session cookie (made by the share landing page, read
// here), its verifier against the live share, and the resolver that lets a visitor browse the
// owner's application pages read-only under the share's role, recording each page seen.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "http/router.h"
#include "runtime/clock.h"

namespace store {
class Store;
}

namespace middleware {

inline constexpr std::string_view kShareSessionCookie = "tb_share_session";
inline constexpr std::int64_t kShareSessionMaxAge = 7200;  // 2 hours

struct ShareSession {
  std::string ownerID;
  std::string role;  // "accountant" or "viewer"
  std::string shareID;
};

// Checks a raw tb_share_session value; nothing when it is refused.
class ShareSessionVerifier {
 public:
  virtual ~ShareSessionVerifier() = default;
  virtual std::optional<ShareSession> VerifyShareCookie(std::string_view raw) const = 0;
};

// The value of tb_share_session for a share: base64url (unpadded) of "shareID|ownerID|role|issued
// Unix seconds", ".", and base64url of its HMAC-SHA256 under the secret key with the owner-share
// purpose suffix. Throws std::runtime_error only when the HMAC fails.
std::string SignShareSessionCookie(std::string_view secretKey, const ShareSession& s,
                                   const runtime::Clock& clock = runtime::SystemClock());

// The store's verifier: the signature must match, the value be at most 2 hours old, and the share
// be in owner_shares, not revoked, not expired, with the same owner and role as the cookie.
class StoreShareVerifier final : public ShareSessionVerifier {
 public:
  StoreShareVerifier(store::Store* db, std::string secretKey, const runtime::Clock& clock = runtime::SystemClock())
      : db_(db), secretKey_(std::move(secretKey)), clock_(clock) {}
  std::optional<ShareSession> VerifyShareCookie(std::string_view raw) const override;

 private:
  store::Store* db_;
  std::string secretKey_;
  const runtime::Clock& clock_;
};

// The visitor's address for the view record: the client address the chain start decided (which
// believes forwarding headers from trusted proxies only), else the connection's address.
std::string remoteIP(const http::Request& req);

// First link of the /app groups. On paths under "/app/" with a tb_share_session cookie: a refused
// cookie is expired and the request goes on without identity; an accepted one sets ownerID,
// aclRole, actingAsUser ("share:" + share id) and ownerDisplayName when the share's role may see
// the page, records one owner_share_views row in the background, and refuses with a flash key
// otherwise. The verifier must outlive the middleware. db may be null (no name, no record).
http::Middleware NewShareSessionResolver(const ShareSessionVerifier& verifier, store::Store* db);

}  // namespace middleware
