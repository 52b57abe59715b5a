// Two-party e-signing of a stored document: the landlord signs and asks one or more tenants to
// countersign; each tenant gets a request with a link of their own and signs without an account.
// The link tokens, the evidence events, the landlord's pages (start, status, cancel, resend), the
// tenant's pages (view, sign, download), the invitation mail and the nightly expiry.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/context.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace handler {

// A link's life: 14 days from its creation or last resend.
inline constexpr auto kESignLinkLife = std::chrono::seconds(1'209'600);
// At most this many tenant addresses in one request.
inline constexpr size_t kESignMaxSigners = 10;

struct ESignToken {
  std::string urlToken;   // 64 lower-case hex characters of 32 random bytes: only in the link
  std::string tokenHash;  // lower-case hex SHA-256 of the 32 raw bytes: only this is stored
};
// Throws std::runtime_error "generate token: ..." without random bytes.
ESignToken generateESignToken();
// The stored hash of a link's token (hex of either case decoding to 32 bytes); nothing for any
// other text ("invalid token format").
std::optional<std::string> hashESignToken(std::string_view urlToken);

// The tenant addresses of the start form: split at commas, trimmed, lower case, empty pieces
// dropped, order and repeats kept. Nothing when a piece is no plain address (one "@", no blanks,
// quotes, angle brackets or control characters) or there are more than kESignMaxSigners.
std::optional<std::vector<std::string>> parseTenantEmails(std::string_view text);

// One evidence row in the operator scope; a failure is logged as a warning, never passed on.
void logSigningEvent(Handler& h, std::string_view ownerID, std::string_view requestID, std::string_view eventType,
                     std::string_view actorRole, std::string_view ip, std::string_view ua,
                     const std::map<std::string, std::string>& details = {});

std::string esignEventLabel(const http::RequestContext& ctx, std::string_view eventType);
std::string esignStatusBadge(const http::RequestContext& ctx, std::string_view status);
std::string esignStatusColor(std::string_view status);
std::string esignAwaitingLabel(const http::RequestContext& ctx, int pending);

// The request behind a link token, whatever its status.
struct ESignRequestRow {
  std::string RequestID, OwnerID, DocumentID, DocumentHash, TenantName, TenantEmail, Status;
  runtime::TimePoint TokenExpiresAt{};
  runtime::TimePoint LandlordSignedAt{};
  std::string LandlordSigID, Message, Filename, Description, S3Key, LandlordName, LandlordEmail;
};
// Nothing for a malformed token, one that matches no request, or a failed read (logged).
std::optional<ESignRequestRow> esignRequestFromToken(Handler& h, std::string_view urlToken);

// The invitation with the signing link, straight to the mail transport (not the send pipeline),
// in English; the SMTP session is cut after 20 seconds. Returns whether the transport took it;
// without one, or when it refuses, a warning names the recipient.
bool sendESignInviteEmail(Handler& h, std::string_view to, std::string_view tenantName, std::string_view landlordName,
                          std::string_view landlordEmail, std::string_view fileName, std::string_view documentHash,
                          std::string_view message, std::string_view signURL);

// Daily at 00:00 New Zealand time: pending requests whose link ran out become "expired" (their
// landlord signature rows stay). Returns how many.
int ExpireSigningRequests(Handler& h);

// The landlord's routes (/app group).
void UIESignInitiate(Handler& h, http::Request& req, http::Response& res);  // GET /app/documents/{id}/esign
void UIESignCreate(Handler& h, http::Request& req, http::Response& res);    // POST /app/documents/{id}/esign
void UIESignStatus(Handler& h, http::Request& req, http::Response& res);    // GET /app/esign/{id}
void UIESignCancel(Handler& h, http::Request& req, http::Response& res);    // POST /app/esign/{id}/cancel
void UIESignResend(Handler& h, http::Request& req, http::Response& res);    // POST /app/esign/{id}/resend

// The tenant's routes (public; the link's token is the credential).
void UIESignTenantPage(Handler& h, http::Request& req, http::Response& res);      // GET /esign/{token}
void UIESignTenantViewed(Handler& h, http::Request& req, http::Response& res);    // POST /esign/{token}/viewed
void UIESignTenantSign(Handler& h, http::Request& req, http::Response& res);      // POST /esign/{token}
void UIESignTenantDownload(Handler& h, http::Request& req, http::Response& res);  // GET /esign/{token}/download

}  // namespace handler
