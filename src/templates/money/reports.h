// The reports area: its tab bar, the calendar-year overview by property and month, and the
// property and tenancy summaries.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"
#include "templates/money/accounting.h"

namespace html {

struct PLRow {
  std::string PropertyID, AddressLine1, Month;  // Month "YYYY-MM"
  std::int64_t IncomeCents = 0, ExpenseCents = 0;
  int Payments = 0;
};

struct PLReport {
  int Year = 0;
  std::vector<PLRow> Rows;    // all the period's rows, or one page of them
  std::int64_t RowCount = 0;  // the period's rows
  std::int64_t TotalIncomeCents = 0, TotalExpenseCents = 0;
};

struct PropertyReportRow {
  std::string PropertyID, Address, PropertyType;
  std::optional<int> Bedrooms, Bathrooms;
  std::int64_t CurrentWeeklyRentCents = 0, EstimatedValueCents = 0, RentReceivedCents = 0, RentYTDCents = 0,
               EstimatedAnnualRentCents = 0;
  // The rent in force as set: the amount per period (0: not recorded) and its frequency.
  std::int64_t CurrentRentCentsPerPeriod = 0;
  std::string CurrentPaymentFrequency = "weekly";
  std::optional<double> GrossYieldPct;
};

struct TenancyReportRow {
  std::string TenancyID, PropertyAddress, TenantName, StartDate, EndDate;
  std::int64_t RentExpectedCents = 0, RentReceivedCents = 0;
  int PaymentCount = 0;
};

// The "Reports" heading with the help-video button and the four tabs; `active` is "pl",
// "property", "tenancy" or "market-rent". A tab is drawn once its page is served.
void reportsNav(Html& h, const http::RequestContext& ctx, std::string_view active);
// "%.2f%%": 5.2 -> "5.20%".
std::string fmtPct(double v);
// Received as a whole percentage of expected, truncated: green from 100, amber from 90, red below;
// a grey "-" when nothing is expected.
void collectionRate(Html& h, std::int64_t receivedCents, std::int64_t expectedCents);
// The cents in green (0 and above) or red.
void plNet(Html& h, std::int64_t cents);
// The current calendar year and the four before it, newest first.
std::vector<int> reportYears(int current);

// `report` is empty when the year has no row. The tiles and the table's totals are the year's; the
// table shows the page of its rows that `view` names (report->Rows) with links to the others.
void ReportsPage(Html& h, const http::RequestContext& ctx, const TaxYearLabel& year, const std::vector<int>& years,
                 const std::optional<PLReport>& report, const ListPageView& view);
// One page of the summaries (`view` says which, of how many rows).
void PropertyReportPage(Html& h, const http::RequestContext& ctx, const std::vector<PropertyReportRow>& rows,
                        const ListPageView& view);
void TenancyReportPage(Html& h, const http::RequestContext& ctx, const std::vector<TenancyReportRow>& rows,
                       const ListPageView& view);

}  // namespace html
