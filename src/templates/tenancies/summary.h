// The tenancy overview (the main page of a tenancy): its record and page.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "rent/ledger.h"
#include "templates/html.h"
#include "templates/ledger/rent_summary.h"

namespace html {

struct SummaryReminder {
  std::string ID, Title, DueDate;
};

struct SummaryActivity {
  std::string Summary;
  std::string CreatedAt;  // "5 Mar 2024 14:07" in the owner's zone
};

struct TenancySummaryData {
  std::string TenancyID;
  std::string PropertyID;
  std::string PropertyAddress;
  std::string AllTenantNames;
  std::string StartDate;
  std::optional<std::string> EndDate;
  std::string TenancyType;
  bool IsFixed = false;
  std::int32_t BondAmountCents = 0;
  bool BondLodged = false;
  std::optional<std::int32_t> PetBondCents;
  bool PetBondLodged = false;
  std::int32_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the same rent per period of PaymentFrequency, as set
  std::string PaymentFrequency = "weekly";
  std::int64_t TotalReceivedCents = 0;
  std::int64_t ArrearsCents = 0;
  std::int64_t DaysInArrears = 0;
  std::string LastPaymentDate;
  std::vector<rent::RentPeriodRow> RecentPeriods;  // at most five, newest first
  std::vector<SummaryReminder> Reminders;          // at most three open, earliest due first
  std::int64_t ChecklistDone = 0;
  std::int64_t ChecklistTotal = 10;
  bool AutoReminders = false;
  std::int64_t MaintenanceActive = 0, MaintenanceUrgent = 0, MaintenanceHigh = 0, MaintenanceNormal = 0,
               MaintenanceLow = 0;
  std::vector<SummaryActivity> RecentActivity;  // at most five, newest first
  std::int64_t DocumentsCount = 0;
  std::string Flash;
  std::vector<MonthlyRentBar> MonthlyChart;
  std::int32_t MarketMedianCents = 0;
  bool HasMarketData = false;
  double RentVsMarketPct = 0;
  std::string MarketSuburb;
  std::int64_t MarketBedrooms = 0;
  std::int64_t MarketSampleCount = 0;
  // The property's jurisdiction: the bond cap in weeks, whether bonds are lodged through New
  // Zealand's bond service, and its today (which decides whether the end date has passed).
  std::int32_t BondMaxWeeks = 0;
  std::int64_t BondCapCents = 0;     // the most bond allowed at the rent in force; 0: no cap
  std::int64_t PetBondCapCents = 0;  // two weeks of the rent in force; 0: no rent
  std::int32_t BondCapMonths = 0;    // the cap in months of rent; 0: in BondMaxWeeks weeks
  bool PropertyIsNZ = true;
  std::string Today;
  bool IsDraft = false;
  std::string AgreementStatus;
  std::string AgreementRequestID;
  std::string AgreementDocumentID;  // the newest agreement drafted for e-signing; empty when none
  // Two-party e-signing can be offered; when it runs on another site (a linked self-hosted
  // instance), ESignBase is that site's base URL and the page links there.
  bool ESignAvailable = false;
  std::string ESignBase;
};

// GET /app/tenancies/{id}: the overview inside the application shell.
void TenancySummaryPage(Html& h, const http::RequestContext& ctx, const TenancySummaryData& d);

}  // namespace html
