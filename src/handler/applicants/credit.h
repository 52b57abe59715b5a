// Landlord-ordered credit checks on an applicant: the paid order, its settlement when the
// applicant's page is viewed, the bureau enquiry, failure with refund, the sweep of enquiries that
// never answered, and the report-ready mail.
#pragma once
#include <chrono>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace applicants {

inline constexpr long long kCreditCheckCents = 2000;
// A stored report answers orders for this long.
inline constexpr std::chrono::hours kCreditReportLifetime{24 * 30};
// A withdrawal this recent does not yet stop an order (it does stop the enquiry itself).
inline constexpr std::chrono::seconds kConsentGrace{60};
// A paid order whose report has not come back after this long is failed and refunded.
inline constexpr std::chrono::minutes kReportTimeout{30};
// The settlement of one page view: at most this many sessions, within this time in all.
inline constexpr int kSettleSessions = 5;
inline constexpr std::chrono::seconds kSettleBudget{5};

// The bureau's body without its top-level reference ids, the other top-level members in name
// order and every value kept as received less insignificant white space; not an object: unchanged.
std::string stripCentrixReferenceIDs(std::string_view body);

}  // namespace applicants

namespace handler {

// Whether the payment service and the bureau are both configured.
bool creditChecksConfigured(const Handler& h);

// The origin of the hosted payment pages an order's answer sends the browser to (the landlord
// pages' form-action allows it): Stripe's checkout host for its own API, else the configured API
// base's origin (a stand-in service serves its pages there); empty when no secret key is set.
std::string creditCheckoutOrigin(const runtime::Config& cfg);

// POST /app/applicants/{id}/credit-check: id is the owner's live share of the applicant.
void UIApplicantLLCreditCheckout(Handler& h, http::Request& req, http::Response& res);

enum class ConsentGrace { AllowRecentWithdrawal, None };
// Whether the applicant's credit-check consent allows an order (with the grace) or an enquiry (none).
bool creditCheckConsentOK(Handler& h, std::string_view profileID, ConsentGrace grace);

// Settles the owner's open checkouts for the profile: called on each view of the applicant page,
// outside any transaction, before its credit status is read.
void checkAndActivateLLCreditCheck(Handler& h, std::string_view ownerID, std::string_view profileID);

// The enquiry of a paid order into its cache row (a background task).
void triggerCentrixCreditReport(Handler& h, const std::string& requestID, const std::string& cacheID,
                                const std::string& profileID);

// Marks the order failed, refunding its payment intent when there is one.
void failCreditRequest(Handler& h, const std::string& requestID, const std::string& reason);

// One mail per share: the landlord's report on the applicant is ready.
void sendCreditReportReadyEmail(Handler& h, const std::string& ownerID, const std::string& shareID,
                                const std::string& applicantName);

// Fails and refunds paid orders whose enquiry gave no report within kReportTimeout of now;
// returns how many.
int SweepStaleCreditChecks(Handler& h);

}  // namespace handler
