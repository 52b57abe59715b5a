// The landlord's home page (GET /app/): its record, the page, and the portfolio and guidance cards.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/reminder.h"
#include "runtime/clock.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct DashboardOwner {
  std::string ID, Email, FullName;
  runtime::TimePoint CreatedAt{};
};

struct PropertyRentStatus {
  std::string PropertyID;
  std::string TenancyID;  // "" for a property without a current tenancy
  std::string Address;    // "<line 1>, <city>"
  // "received", "due_soon", "overdue", "draft" (not live yet), "upcoming" (starts after today) or
  // "no_tenancy"
  std::string Status;
  // The rent in force on the later of today and the start: its weekly figure, and the amount per
  // period of its payment frequency as it was set (0: not recorded).
  std::int64_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  std::string StartDate;  // "YYYY-MM-DD"
  int DaysOverdue = 0;
};

struct FeedItem {
  std::string Icon;  // the dot's colour class
  std::string Type;  // "activity", "crm" or "rent"
  std::string Summary;
  std::string Link;
  std::string Time;  // "Today, 9:05 AM", ...
};

struct Suggestion {
  std::string ID, Title, Body, Link, LinkTxt;  // Title, Body, LinkTxt: catalogue keys
};

struct ActionableTask {
  std::string ID;
  std::string Severity;     // "danger", "warning", "info"
  std::string Title, Body;  // catalogue keys; the title holds one %s for BodyArg
  std::string BodyArg;
  std::string Link, LinkTxt;
};

struct UpcomingInspectionWidget {
  std::string InspectionID, PropertyAddr, DateLabel;  // "Tue 05 Mar"
  int DaysUntil = 0;
};

struct EndingSoonTenancy {
  std::string TenancyID, PropertyAddr, TenantName, EndDate;  // "05 Mar 2026"
  int DaysUntil = 0;
};

struct MonthlyFinancial {
  std::string Label;  // "Mar 26"
  std::int64_t IncomeCents = 0, ExpenseCents = 0;
};

struct PropertyIncome {
  std::string Address;
  std::int64_t IncomeCents = 0;
};

struct DashboardData {
  DashboardOwner Owner;
  int PropertyCount = 0;
  int ActiveTenancies = 0;
  int UnmatchedTxns = 0;
  std::vector<model::Reminder> PendingReminders;
  // Each pending reminder's today, which decides its state: its property's, else the owner's.
  std::vector<std::string> PendingRemindersToday;
  std::string Flash;
  // The rows of RentStatusPages' page of the list of every property's row, by address (the figures
  // above the list count them all).
  std::vector<PropertyRentStatus> PropertyStatuses;
  ListPageView RentStatusPages;
  std::int64_t ArrearsCents = 0;
  bool ShowOnboarding = false;
  bool OnboardHaveProp = false, OnboardHaveTemplate = false, OnboardHaveTenant = false, OnboardHaveTenancy = false,
       OnboardHaveBankConn = false;
  std::vector<FeedItem> FeedItems;
  bool FeedHasMore = false;
  std::int64_t TotalCVCents = 0;
  std::int64_t TotalWeeklyRent = 0;       // the current tenancies' weekly rents summed (one unit for all)
  std::int64_t TotalAnnualRentCents = 0;  // a year of each one's rent (rent::AnnualRentOf), summed
  std::string GrossYieldPct = "-";
  int VacantCount = 0;
  std::vector<Suggestion> Suggestions;
  std::vector<ActionableTask> ActionableTasks;
  int NewMaintenanceCount = 0;
  std::vector<UpcomingInspectionWidget> UpcomingInspections;
  std::vector<EndingSoonTenancy> EndingSoon;
  // The income and expense panels' period: the 12 calendar months from PeriodFrom (the first day of
  // the month 11 months before this one) to today.
  std::string PeriodFrom;
  std::vector<MonthlyFinancial> MonthlyFinancials;
  // Largest first; the address given of those the chart can name (the kChartPropertySlices largest,
  // and any of equal income), the others counted by their income alone.
  std::vector<PropertyIncome> PropertyIncomes;
  // The properties with income not in PropertyIncomes (below the largest), and their sum.
  std::int64_t PropertyIncomeOthers = 0, PropertyIncomeOthersCents = 0;
  bool HasChartData = false;
  // Not shown as such: the owner's today ("YYYY-MM-DD"), which decides the reminders' states, and
  // the moment the page was built, which decides the guides banner.
  std::string Today;
  runtime::TimePoint Now{};
};

void DashboardPage(Html& h, const http::RequestContext& ctx, const DashboardData& d);

// ---- portfolio cards ----
void needsAttention(Html& h, const http::RequestContext& ctx, const DashboardData& d);
void portfolioOverview(Html& h, const http::RequestContext& ctx, const DashboardData& d);
// "-" for 0 or less, else "$1,450/wk".
std::string portfolioRentDisplay(const http::RequestContext& ctx, std::int64_t cents);
void arrearsCard(Html& h, const http::RequestContext& ctx, std::int64_t cents);
// The rows of `pages`' page (rows: those of that page alone) and, past one page, the links to the others.
void propertyRentStatusSection(Html& h, const http::RequestContext& ctx, const std::vector<PropertyRentStatus>& rows,
                               const ListPageView& pages);
void propertyRentRow(Html& h, const http::RequestContext& ctx, const PropertyRentStatus& r);
// today: the owner's date, compared with the due date as text.
void reminderRow(Html& h, const http::RequestContext& ctx, const model::Reminder& r, std::string_view today);
void quickAction(Html& h, std::string_view href, std::string_view title, std::string_view desc);

// ---- guidance cards ----
void onboardingWizard(Html& h, const http::RequestContext& ctx, const DashboardData& d);
void onboardStep(Html& h, bool done, std::string_view title, std::string_view desc, std::string_view href);
void upcomingInspectionsCard(Html& h, const http::RequestContext& ctx,
                             const std::vector<UpcomingInspectionWidget>& items);
void endingSoonCard(Html& h, const http::RequestContext& ctx, const std::vector<EndingSoonTenancy>& items);
void suggestionCards(Html& h, const http::RequestContext& ctx, const std::vector<Suggestion>& suggestions);
// The slices of the income by property chart: the largest properties', the last one the sum of the
// rest (two or more) when there are more.
inline constexpr size_t kChartPropertySlices = 10;
void financialCharts(Html& h, const http::RequestContext& ctx, const DashboardData& d);
void actionableTasksCard(Html& h, const http::RequestContext& ctx, const std::vector<ActionableTask>& tasks);
std::int64_t chartTotalIncome(const std::vector<MonthlyFinancial>& mfs);
std::int64_t chartTotalExpenses(const std::vector<MonthlyFinancial>& mfs);

}  // namespace html
