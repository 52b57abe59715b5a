// Signed bearer tokens: compact HS256 JSON Web Tokens, one kind per purpose, each kind under its
// own key derived from the secret key, so a token of one kind never verifies as another.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/clock.h"

namespace auth {

// The one failure every verifier reports, whatever the cause.
inline constexpr std::string_view kErrInvalidToken = "auth: invalid or expired token";

// Lifetimes in seconds.
inline constexpr std::int64_t kSessionLifetime = 28800;          // 8 hours
inline constexpr std::int64_t kPendingLifetime = 300;            // 5 minutes
inline constexpr std::int64_t kDeviceLifetime = 1209600;         // 14 days
inline constexpr std::int64_t kAdminLifetime = 3600;             // 1 hour
inline constexpr std::int64_t kAdminPendingLifetime = 300;       // 5 minutes
inline constexpr std::int64_t kImpersonateLifetime = 900;        // 15 minutes
inline constexpr std::int64_t kApplicantLifetime = 3900;         // 65 minutes
inline constexpr std::int64_t kApplicantOperatorLifetime = 900;  // 15 minutes

enum class TokenKind { Session, Pending, Device, Admin, AdminPending, Impersonate, Applicant, XeroOwner, TradeOwner };

// What a valid session token carries.
struct SessionClaims {
  std::string ownerID;
  std::int64_t sessionStart = 0;  // Unix seconds of the first sign-in; 0 when the token has none
  runtime::TimePoint issuedAt{};  // the epoch when the token has no issue time
  // The owner's session generation at sign-in (`sg`, 0 when absent): the session holds only while
  // the owner's row still has this generation (see auth/sessions.h).
  std::int64_t generation = 0;
};

struct ImpersonateClaims {
  std::string ownerID;
  std::string adminID;       // the administrator acting as the owner
  std::string adminSession;  // the console session (admin_sessions.id) it came from
};

// Signers throw std::runtime_error ("auth: sign: ...") only when the HMAC itself fails.
// Verifiers return nothing for every invalid token (malformed, another algorithm than HS256,
// bad signature, another kind's key, expired, not yet valid, no subject).

// Session token for the owner. sessionStart 0 means "now"; it becomes the `ss` claim; generation
// becomes the `sg` claim (left out when 0).
std::string SignToken(std::string_view ownerID, std::string_view secretKey, std::int64_t sessionStart = 0,
                      const runtime::Clock& clock = runtime::SystemClock(), std::int64_t generation = 0);
std::optional<std::string> VerifyToken(std::string_view token, std::string_view secretKey,
                                       const runtime::Clock& clock = runtime::SystemClock());
std::optional<SessionClaims> VerifyTokenWithIssuedAt(std::string_view token, std::string_view secretKey,
                                                     const runtime::Clock& clock = runtime::SystemClock());

// Pending second factor (and the owner id carried through outside sign-in round trips).
std::string SignPendingToken(std::string_view ownerID, std::string_view secretKey,
                             const runtime::Clock& clock = runtime::SystemClock());
std::optional<std::string> VerifyPendingToken(std::string_view token, std::string_view secretKey,
                                              const runtime::Clock& clock = runtime::SystemClock());

// The owner of an accounting-service connect attempt (cookie tb_xero_owner; 5 minutes), under a
// key of its own so that no other kind of token stands in for it.
std::string SignXeroOwnerToken(std::string_view ownerID, std::string_view secretKey,
                               const runtime::Clock& clock = runtime::SystemClock());
std::optional<std::string> VerifyXeroOwnerToken(std::string_view token, std::string_view secretKey,
                                                const runtime::Clock& clock = runtime::SystemClock());

// The owner of a listing-site (Trade Me) connect attempt (cookie tb_tm_own; 5 minutes), under a
// key of its own as the accounting service's.
std::string SignTradeOwnerToken(std::string_view ownerID, std::string_view secretKey,
                                const runtime::Clock& clock = runtime::SystemClock());
std::optional<std::string> VerifyTradeOwnerToken(std::string_view token, std::string_view secretKey,
                                                 const runtime::Clock& clock = runtime::SystemClock());

// Remembered device.
std::string SignDeviceToken(std::string_view ownerID, std::string_view secretKey,
                            const runtime::Clock& clock = runtime::SystemClock());
std::optional<std::string> VerifyDeviceToken(std::string_view token, std::string_view secretKey,
                                             const runtime::Clock& clock = runtime::SystemClock());

// The operator console's pending sign-in (between the password and the second factor); the
// subject is the administrator id. The console session itself is a database row
// (auth/admin_sessions.h).
std::string SignPendingAdminToken(std::string_view adminID, std::string_view secretKey,
                                  const runtime::Clock& clock = runtime::SystemClock());
std::optional<std::string> VerifyPendingAdminToken(std::string_view token, std::string_view secretKey,
                                                   const runtime::Clock& clock = runtime::SystemClock());

// An administrator acting as an owner, from a console session (the `as` claim, required).
std::string SignImpersonateToken(std::string_view ownerID, std::string_view adminID, std::string_view adminSession,
                                 std::string_view secretKey, const runtime::Clock& clock = runtime::SystemClock());
std::optional<ImpersonateClaims> VerifyImpersonateToken(std::string_view token, std::string_view secretKey,
                                                        const runtime::Clock& clock = runtime::SystemClock());

// Applicant portal; the subject is the applicant profile id and generation (the `sg` claim, left
// out when 0) the profile's session generation at sign-in.
std::string SignApplicantToken(std::string_view profileID, std::string_view secretKey,
                               const runtime::Clock& clock = runtime::SystemClock(), std::int64_t generation = 0);
struct ApplicantClaims {
  std::string profileID;
  std::int64_t generation = 0;
  std::string operatorID;    // set when an operator opened the session (the `imp` claim)
  std::string adminSession;  // then the console session it came from (the `as` claim, required)
};
// An applicant session opened by an operator: the `imp` claim names the operator and `as` the
// console session, and it lasts kApplicantOperatorLifetime; the portal does not renew it.
std::string SignApplicantOperatorToken(std::string_view profileID, std::string_view adminID,
                                       std::string_view adminSession, std::string_view secretKey,
                                       const runtime::Clock& clock = runtime::SystemClock(),
                                       std::int64_t generation = 0);
std::optional<ApplicantClaims> VerifyApplicantClaims(std::string_view token, std::string_view secretKey,
                                                     const runtime::Clock& clock = runtime::SystemClock());
std::optional<std::string> VerifyApplicantToken(std::string_view token, std::string_view secretKey,
                                                const runtime::Clock& clock = runtime::SystemClock());

// The HMAC key of a kind: the secret key's bytes, followed by the kind's suffix (none for sessions).
std::string KeyFor(TokenKind kind, std::string_view secretKey);
// HMAC-SHA256 of data under key (raw 32 bytes); throws std::runtime_error on failure.
std::string HmacSHA256(std::string_view key, std::string_view data);
// base64url without padding, and its strict inverse (nothing for any other text).
std::string Base64URLRaw(std::string_view bytes);
std::optional<std::string> DecodeBase64URLRaw(std::string_view text);

}  // namespace auth
