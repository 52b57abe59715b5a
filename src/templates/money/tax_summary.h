// The tax summary, home page of the accounting area: each property's rent, expenses, receipts and
// vacancy for one tax year, the totals, and notes for the accountant; laid out to be printed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct TaxPropertyRow {
  std::string PropertyID, Address;
  std::int64_t RentReceivedCents = 0;
  std::int64_t ExpectedAnnualCents = 0;  // a year of the rent in force at the year's end, as set
  std::int64_t PaymentCount = 0;
  std::int64_t VacancyDays = 0;   // the days of the year no tenancy covers (tenancy::vacantDays)
  std::int64_t ExpenseCents = 0;  // the owner's expenses of the year for the property (money::forEachExpense)
  // The rent in force on the year's last day: its weekly figure, and the amount per period of its
  // payment frequency as it was set (0: not recorded).
  std::int64_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
};

struct TaxSummaryData {
  int TaxYear = 0;
  std::string StartDate, EndDate;  // "YYYY-MM-DD", both days in the year
  std::string OwnerName, OwnerCompany, OwnerEmail;
  // The rows of the table, by address: Pages' page of the owner's properties, or every one with
  // ShowAll (to print the whole summary). The totals and PropertyCount are of every property.
  std::vector<TaxPropertyRow> Properties;
  std::int64_t PropertyCount = 0;
  ListPageView Pages;
  bool ShowAll = false;
  bool AU = false;  // the owner's country names the year and the notes
  std::int64_t TotalRentCents = 0, TotalExpectedCents = 0, TotalExpenseCents = 0;
  // The fees of the account's owner statements in the year, less GST (0 when it manages for no landlord).
  std::int64_t FeeIncomeCents = 0;
  // Whether the account manages properties for landlords (their rent is the landlords', not in the table),
  // and how many: the page then counts the account's own properties as such, and these on their own.
  bool ManagesForLandlords = false;
  std::int64_t ManagedPropertyCount = 0;
  std::vector<int> YearOptions;  // the current tax year -2 to +1
};

void TaxSummaryPage(Html& h, const http::RequestContext& ctx, const TaxSummaryData& d);

}  // namespace html
