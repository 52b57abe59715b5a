// The rent adjustment page: the tenancy's rent, the rules for the next change, the wizard's form
// and, after a usable post, the printable notice letter.
#pragma once
#include <cstdint>
#include <string>

#include "http/context.h"
#include "templates/html.h"
#include "templates/tenancies/notices.h"

namespace html {

struct RentIncreaseData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string AllTenantNames;  // joined by " & "
  std::string StartDate;
  // Rents per period of their payment frequency, as set ("weekly", "fortnightly" or "monthly").
  std::int64_t CurrentRentCents = 0;  // in force on the jurisdiction's today
  std::string PaymentFrequency = "weekly";
  std::string LastIncreaseDate;  // the property's latest schedule row, whatever its date
  std::int64_t LastIncreaseCents = 0;
  std::string LastIncreaseFrequency = "weekly";
  std::string EarliestNoticeDate;  // today in the jurisdiction
  // The later of the notice's end (counted from its deemed receipt: today until a post says how it
  // is served) and the day increases are allowed again after the last change.
  std::string EarliestEffectiveDate;
  std::string NoticePeriod;  // "60 days", "2 months"
  std::string Interval;      // "once every 12 months"
  NoticeService Service;     // how the notice is served; Received set after a usable post
  std::string LegislationRef;
  std::string RentCapWarning;
  std::string OwnerName;
  std::string Zone;     // the property's zone (IANA): the page's printed date
  std::string Country;  // the property's, "NZ" or "AU": the footer's site
  std::string OwnerCompany;
  // A post of the form; the new rent per period of PaymentFrequency.
  std::int64_t NewRentCents = 0;
  std::string NewRentStr;
  std::string NoticeDate;     // today in the letter's form, "5 March 2025"
  std::string EffectiveDate;  // the posted date in the letter's form
  std::string EffectiveISO;   // the same date as "YYYY-MM-DD", set with the letter
  bool ShowLetter = false;
  bool IsDecrease = false;
  std::string ErrMsg;  // why a post gave no letter
};

// The one money format (model::FormatMoneyCents): "$550", "$1,250.50".
std::string fmtMoney(std::int64_t cents);

void RentIncreasePage(Html& h, const http::RequestContext& ctx, const RentIncreaseData& d);

}  // namespace html
