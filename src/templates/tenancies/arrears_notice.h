// The rent-arrears notice of a tenancy under its property's statute (New Zealand or an Australian
// state): the printable page with its send button.
#pragma once
#include <cstdint>
#include <string>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ArrearsNoticeData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t ArrearsCents = 0;
  int DaysInArrears = 0;
  std::int64_t WeeklyRentCents = 0;
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  // The property's rules: the section the notice is given under, the days the tenant has to pay
  // before the landlord may apply, and the tribunal.
  std::string ArrearsLegRef;
  int ArrearsNoticeDays = 0;
  std::string TribunalName;
  std::string Today;      // the property's jurisdiction's date, "YYYY-MM-DD"
  std::string AppDomain;  // printed in the footer
  // The notice's own words, the ones its PDF draws: heading, statute line, amounts and the two
  // sentences with the deadline.
  std::string Title, Pursuant, Amount, Rent, Demand, Warning;  // Rent: per period of PaymentFrequency
  std::string PaymentFrequency = "weekly";
};

// The company when there is one, else the landlord's name.
const std::string& arrearsNoticeLandlordDisplay(const ArrearsNoticeData& d);
// The one money format (model::FormatMoneyCents): 120050 -> "$1,200.50", 120000 -> "$1,200".
std::string arrearsAmountStr(std::int64_t cents);

// A complete document of its own (not inside the application shell), printable.
void ArrearsNoticePage(Html& h, const http::RequestContext& ctx, const ArrearsNoticeData& d);

}  // namespace html
