// A property manager's client landlords: the list, the form and one contact's page.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct LandlordContact {
  std::string ID;
  std::string Name;
  std::optional<std::string> Email, Phone, CompanyName, BankAccount, BankAccountName, TaxID, Notes;
  bool GSTRegistered = false;
  std::int64_t PropertyCount = 0;
  std::int64_t ActiveTenancies = 0;
  std::int64_t TrustBalanceCents = 0;
};

struct ContactPropertyRow {
  std::string ID, Address;
  // The rent in force: its weekly figure, the amount per period as set (0: not recorded) and the frequency.
  std::int64_t WeeklyRentCents = 0, RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  bool HasActiveTenancy = false;
  std::string TenantName;
};

// A page of the manager's contacts (view: which page of which search; the search and the pages
// once there are more than a page).
void PMContactsPage(Html& h, const http::RequestContext& ctx, const std::vector<LandlordContact>& contacts,
                    const ListPageView& view, std::string_view flash);
// editID empty: the new-contact form.
void PMContactForm(Html& h, const http::RequestContext& ctx, const LandlordContact& c, std::string_view error,
                   std::string_view editID);
// more: the cards of other areas drawn under the properties (fee schedules, the owner portal).
void PMContactDetail(Html& h, const http::RequestContext& ctx, const LandlordContact& c,
                     const std::vector<ContactPropertyRow>& properties, std::string_view flash,
                     const Component& more = {});

}  // namespace html
