// The owner portal's pages and mails: the code-request page, the page of the one-time link whose
// button opens the portal, the portal itself, the access and welcome mails, and the portal card of
// a contact's page in the console.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/pm/statements.h"

namespace html {

struct OwnerPortalProperty {
  std::string ID, Address, PropertyType;
  std::optional<int> Bedrooms;
  bool Tenanted = false;
  // The rent in force: its weekly figure, and the amount per period of PaymentFrequency as set (0:
  // not recorded).
  std::int64_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  std::string LeaseExpiry;  // "YYYY-MM-DD"; empty: none
};
struct OwnerPortalNote {
  std::string Date, Body, PropertyAddress;
};
struct OwnerPortalData {
  std::string ContactID, ContactName, PMCompany;
  std::vector<OwnerPortalProperty> Properties;
  std::vector<OwnerStatement> Statements;
  std::int64_t TrustBalanceCents = 0;
  std::vector<OwnerPortalNote> Notes;
};

void PMOwnerPortalOTPPage(Html& h, const http::RequestContext& ctx, std::string_view pmCompany, std::string_view flash,
                          std::string_view contactID);
void PMOwnerPortalVerifyPage(Html& h, const http::RequestContext& ctx, std::string_view pmCompany,
                             std::string_view action);
void PMOwnerPortal(Html& h, const http::RequestContext& ctx, const OwnerPortalData& d, std::string_view flash);

struct PortalMail {
  std::string Subject, HTML;
};
PortalMail PMPortalOTPEmail(const http::RequestContext& ctx, std::string_view pmName, std::string_view contactName,
                            std::string_view link, std::string_view siteURL);
PortalMail PMPortalWelcomeEmail(const http::RequestContext& ctx, std::string_view pmName, std::string_view contactName,
                                std::string_view link, std::string_view siteURL);

// portalURL empty: the server has no public address, and the card says so.
void PMContactPortalSection(Html& h, const http::RequestContext& ctx, std::string_view contactID, bool hasEmail,
                            std::string_view portalURL);

}  // namespace html
