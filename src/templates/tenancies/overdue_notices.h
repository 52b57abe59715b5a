// The overdue-rent notices of a New Zealand tenancy (section 55(1)(aa) of the Residential
// Tenancies Act 1986): the tracker of the notices in their 90-day window and the printable notice.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/official_record.h"

namespace html {

// One recorded notice.
struct OverdueNoticeRow {
  std::string ID;
  std::int64_t NoticeNumber = 0;
  std::string IssueDate;  // "YYYY-MM-DD"
  std::int64_t AmountOverdueCents = 0;
  std::string OverdueSince;
  std::string WindowStart;
  std::string Notes;  // empty when none
};

struct OverdueNoticeTrackerData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t ArrearsCents = 0;
  int DaysInArrears = 0;       // calendar days since the earliest unpaid due date
  int WorkingDaysOverdue = 0;  // New Zealand working days since it: what the Act counts
  std::string Flash;
  std::vector<OverdueNoticeRow> Notices;  // newest issue date first
  int NextNoticeNumber = 1;
  bool CanIssueTribunalApp = false;  // the open window holds three notices
  bool WindowActive = false;
  // With three notices in the open window: the last day to apply to the Tribunal (28 days after
  // the third notice, "YYYY-MM-DD") and whether today is past it.
  std::string TribunalDeadline;
  bool TribunalDeadlinePassed = false;
};

// The data of one overdue-rent notice, as the printable page shows it.
struct OverdueNoticeData {
  std::string TenancyID;
  std::string PropertyAddress;
  std::string TenantNames;
  std::int64_t ArrearsCents = 0;
  int DaysInArrears = 0;
  int WorkingDaysOverdue = 0;
  std::int64_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the rent as set per period of PaymentFrequency; 0: unknown
  std::string PaymentFrequency = "weekly";
  std::string OverdueSince;  // "YYYY-MM-DD"
  int NoticeNumber = 1;
  std::string WindowStart;                  // "YYYY-MM-DD"
  std::vector<std::string> EarlierNotices;  // issue dates of the window's earlier notices, oldest first
  std::string LandlordName, LandlordEmail, LandlordPhone, LandlordCompany;
  std::string Today;                           // the notice's date, "YYYY-MM-DD" (New Zealand)
  std::string AppDomain;                       // printed in the footer
  Signing SignState = Signing::NotConfigured;  // whether the mailed PDF can be signed
};

// The Tenancy Services website the notices point tenants to.
inline constexpr std::string_view kTenancyServicesSite = "www.tenancy.govt.nz";

// "1st", "2nd", "3rd"; any other number in decimal followed by "th".
std::string noticeOrdinal(std::int64_t n);
// The classes of a progress box: done (solid red), next (outlined red) or later (grey).
std::string_view noticeStepColor(int step, int current);
bool noticeStepCheck(int step, int current);
// A timeline row reached (red) or not yet (grey).
std::string_view enforcementStepStyle(int dayThreshold, int daysInArrears);
// The sender: the company when there is one, else the landlord's name.
const std::string& overdueNoticeLandlordDisplay(const OverdueNoticeData& d);

void OverdueNoticeTrackerPage(Html& h, const http::RequestContext& ctx, const OverdueNoticeTrackerData& d);
// A complete document of its own (not inside the application shell), printable.
void OverdueNoticePage(Html& h, const http::RequestContext& ctx, const OverdueNoticeData& d);

}  // namespace html
