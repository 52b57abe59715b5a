// The applicant's shares page, the mails a share sends, the shared-profile pages a recipient sees
// (public view, full-access view, the expired pages), and their small formatters.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ApplicantShare {
  std::string ID, RecipientEmail, RecipientName, ShareType, InitiatedBy;
  bool Revoked = false, Expired = false, CanRenew = false;
  std::string ExpiresAt, CreatedAt, FirstViewedAt, Token, PropertyAddress;  // dates in New Zealand time
};

// A refused share: its message above the form and the address and name as typed.
struct ApplicantShareRefusal {
  std::string Message, Email, Name;
};

void ApplicantSharesPage(Html& h, const http::RequestContext& ctx, std::string_view flash, int completenessPct,
                         const std::vector<ApplicantShare>& shares, std::string_view appDomain,
                         const ApplicantShareRefusal* refused = nullptr);

// The external share mail and the full-access mail (whole HTML documents).
std::string ApplicantShareEmailHTML(const http::RequestContext& ctx, std::string_view landlordName,
                                    std::string_view tenantName, std::string_view viewURL, std::string_view appDomain);
std::string ApplicantFullAccessEmailHTML(const http::RequestContext& ctx, std::string_view displayName,
                                         std::string_view tenantName, std::string_view viewURL, std::string_view expiry,
                                         std::string_view registerURL, std::string_view appDomain);

struct ShareRentalHistory {
  std::string Address, LandlordName, StartDate, EndDate;  // dates "Mar 2021"
  std::int64_t WeeklyRentCents = 0;
  std::string ReasonForLeaving;
};
struct ShareReference {
  std::string Name, RefType, Relationship, Notes, Email, Phone;  // contact only on the full view
};
struct ShareDocSummary {
  std::string DocType;
  std::int64_t Count = 0;
};
struct FullAccessDocument {
  std::string ID, DocType, Filename;
  std::int64_t SizeKB = 0;
  std::string Date, URL;
};
struct FullAccessIncomeTxn {
  std::string Date, Description, Category, Counterparty;
  std::int64_t AmountCents = 0;
};

// What both shared-profile pages show; the full view fills the contact details, documents and
// transactions, the public view the summaries and averages.
struct SharedProfileView {
  std::string FullName, Bio, EmploymentStatus, EmployerName, JobTitle;
  std::int64_t AnnualIncomeCents = 0;
  std::string Pets;
  bool Smoker = false;
  std::int64_t VehicleCount = 0, PeopleCount = 1;
  std::string PreferredMoveDate;
  std::int64_t HistoryCount = 0, DocCount = 0, RefCount = 0;
  std::string AppDomain;
  std::vector<ShareRentalHistory> RentalHistory;
  std::vector<ShareReference> References;
  std::vector<ShareDocSummary> DocSummary;
  std::vector<FullAccessDocument> Documents;
  std::vector<FullAccessIncomeTxn> IncomeTxns;
  bool HasVerifiedIncome = false;
  bool Verified = false;  // an identity, bank income or e-mail check holds
  std::int64_t AvgWeeklyIncome = 0, AvgMonthlyIncome = 0;
  std::string RealMeVerifiedAt;
  std::string ShareToken, Flash, RegisterURL, PropertyAddress;
  std::chrono::system_clock::time_point ExpiresAt{};  // of the full-access link
};

void PublicShareViewPage(Html& h, const http::RequestContext& ctx, const SharedProfileView& v);
void FullAccessProfilePage(Html& h, const http::RequestContext& ctx, const SharedProfileView& v,
                           std::chrono::system_clock::time_point now);
void PublicShareExpiredPage(Html& h, const http::RequestContext& ctx);
void FullAccessExpiredPage(Html& h, const http::RequestContext& ctx, std::string_view shareToken);

// "Employed", ...; "" for a status outside the list.
std::string employmentLabelI18n(const http::RequestContext& ctx, std::string_view status);
// 1234567 -> "1,234,567".
std::string shareFormatNumber(std::int64_t n);
// "$50,000/year" of cents.
std::string shareFormatIncome(std::int64_t cents);
// "$650/wk" of cents.
std::string shareFormatWeeklyRent(std::int64_t cents);
// "$123.45" of cents.
std::string fullAccessFormatCents(std::int64_t cents);
// Whole minutes left (rounded up): "15 minutes", "1 minute", "less than 1 minute".
std::string fullAccessMinutesLeft(std::chrono::system_clock::time_point expires,
                                  std::chrono::system_clock::time_point now);
bool shareIsIDDoc(std::string_view docType);
// Whether the landlord side opens the document through the counted route.
bool shareIsIdentityDoc(std::string_view docType);

// The page of the identity check while its settings are incomplete.
void RealMeNotConfiguredPage(Html& h, const http::RequestContext& ctx);

// The "RealMe verified" badge.
void VerifiedIdentityBadge(Html& h, const http::RequestContext& ctx, std::string_view verifiedAt);

}  // namespace html
