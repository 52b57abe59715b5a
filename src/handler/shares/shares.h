// Read-only access to a whole account for an accountant or another viewer: the owner's share
// links (create, extend, re-send, revoke, the list) and the recipient's side (the landing page
// behind the link, a one-time code by e-mail, and the two-hour share session it opens).
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// ---- the owner's side (signed in) ----
void UIOwnerSharesPanel(Handler& h, http::Request& req,
                        http::Response& res);  // GET /app/settings/shares: 302 to the team tab
void UIOwnerShareCreate(Handler& h, http::Request& req, http::Response& res);  // POST /app/settings/shares/create
void UIOwnerShareRevoke(Handler& h, http::Request& req, http::Response& res);  // POST .../shares/{id}/revoke
void UIOwnerShareExtend(Handler& h, http::Request& req, http::Response& res);  // POST .../shares/{id}/extend
void UIOwnerShareResend(Handler& h, http::Request& req, http::Response& res);  // POST .../shares/{id}/resend

// ---- the recipient's side (public) ----
void UIOwnerSharePublicLanding(Handler& h, http::Request& req, http::Response& res);  // GET /share/{token}
void UIOwnerShareSendOTP(Handler& h, http::Request& req, http::Response& res);        // POST /share/{token}/send-otp
void UIOwnerShareVerify(Handler& h, http::Request& req, http::Response& res);         // POST /share/{token}/verify

inline constexpr int kShareCodeMinutes = 10;
inline constexpr int kShareCodeTries = 5;     // wrong codes before a code is void
inline constexpr int kShareCodesPerHour = 5;  // codes one share may request in an hour
inline constexpr int kShareExtendDays = 30;

struct OwnerShareRow {
  std::string ID, RecipientEmail, RecipientName, Role, ExpiresAt;
  bool Revoked = false;
  bool Expired = false;
  std::string FirstViewedAt, LastViewedAt;
  long ViewCount = 0;
  std::string Note, CreatedAt;
};
// The owner's shares, newest first. Throws on a failed read.
std::vector<OwnerShareRow> loadOwnerShares(Handler& h, std::string_view ownerID);

// 32 random bytes in unpadded base64url (43 characters).
std::string shareToken();
// Six digits, leading zeros kept: the four bytes as a big-endian number modulo 1,000,000.
std::string sixDigitOTP(const std::array<std::uint8_t, 4>& bytes);

}  // namespace handler
