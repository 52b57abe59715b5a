// The profit and loss report of one tax year: the portfolio's totals with their breakdown by
// category and an indicative tax figure, then each property's income, expenses, council rates and
// net, a page of properties at a time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "http/context.h"
#include "templates/html.h"
#include "templates/list_pages.h"

namespace html {

struct PnLExpenseCategory {
  std::string Key, Label;
  std::int64_t AmountCents = 0;
};

struct PnLPropertyRow {
  std::string PropertyID, Address;
  std::int64_t IncomeCents = 0;
  std::vector<PnLExpenseCategory> Expenses;  // at most one line per key
  std::int64_t TotalExpCents = 0;            // council rates not included
  std::int64_t CouncilRatesCents = 0;        // the annual estimate; 0 when a rates expense is recorded
  bool CouncilRatesNote = false;
  std::int64_t NetCents = 0;
};

struct PnLReportData {
  int TaxYear = 0;
  std::string StartDate, EndDate;          // "YYYY-MM-DD"; EndDate is the day after the last day
  std::vector<PnLPropertyRow> Properties;  // one page of the account's properties, by address
  ListPageView List;                       // where that page stands among all of them
  // The totals are of every property, not only of the page's.
  // A property manager's fees of its owner statements, less GST (its own income; TotalIncomeCents
  // holds them too).
  std::int64_t FeeIncomeCents = 0;
  std::int64_t TotalIncomeCents = 0;
  std::vector<PnLExpenseCategory> TotalExpenses;  // in the order of the category table
  std::int64_t TotalExpCents = 0, TotalRatesCents = 0, TotalNetCents = 0;
  std::int64_t TaxEstimateCents = 0;  // money::IndicativeTaxCents of the net
  std::vector<int> YearOptions;       // the request's current tax year and the two before it
};

void pnlPropertyCard(Html& h, const http::RequestContext& ctx, const PnLPropertyRow& row);
void PnLReportPage(Html& h, const http::RequestContext& ctx, const PnLReportData& d);

}  // namespace html
