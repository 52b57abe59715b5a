// The tenant's side of an inspection: the signed 60-day link of one inspection and one tenant
// address, the landlord's sign-off request that mails it, the link's page with the photos, the
// acknowledgement (once, within 7 days of completion, by a tenant still on the tenancy), and what
// follows it: a new report document with the acknowledgement, signed for the landlord and the
// tenant, mailed to the acknowledging tenant. The completion's report and its signature stay.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "runtime/clock.h"

namespace handler {

inline constexpr std::int64_t kInspectionLinkLifetime = 5'184'000;  // 60 days

// The token of "insp:<id>:<e-mail trimmed, lower case>", valid 60 days from the clock's now.
std::string inspectionViewToken(std::string_view secret, std::string_view inspectionID, std::string_view email,
                                const runtime::Clock& clock);

struct InspectionLinkClaim {
  std::string InspectionID;
  std::string Email;
};
// The inspection and address of a valid token; throws auth::SignedLinkError ("bad token kind",
// "bad token payload", "bad token fields" besides the signed link's own reasons).
InspectionLinkClaim verifyInspectionViewToken(std::string_view secret, std::string_view token,
                                              const runtime::Clock& clock);

// "<public base>/i/<token>"; empty without a public base or a secret key.
std::string inspectionByTokenURL(const Handler& h, std::string_view inspectionID, std::string_view email);

// Re-issues the acknowledged report and mails it to the acknowledging tenant; runs on the task pool.
void runPostAckCeremony(Handler& h, const std::string& ownerID, const std::string& inspectionID,
                        const std::string& tenantEmail, const std::string& clientIP);

// POST /app/inspections/{id}/request-signoff
void UIInspectionRequestSignoff(Handler& h, http::Request& req, http::Response& res);
// GET and POST /i/{tok}; GET /i/{tok}/items/{itemID}/photo
void UIInspectionByToken(Handler& h, http::Request& req, http::Response& res);
void UIInspectionByTokenAck(Handler& h, http::Request& req, http::Response& res);
void UIInspectionByTokenPhoto(Handler& h, http::Request& req, http::Response& res);

// POST /app/inspections/{id}/send-notice
void UIInspectionSendNotice(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
