// A tenancy's rent ledger as pages show it: the record the ledger loader fills, the paid and
// days-late cells of one period, and the rent summary page.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "rent/ledger.h"
#include "templates/html.h"

namespace html {

// One tenancy's ledger: its facts, its rent periods (oldest first as loaded) and their totals.
struct RentSummaryData {
  std::string TenancyID;
  std::string PropertyID;
  std::string StartDate;
  std::optional<std::string> EndDate;
  std::optional<std::string> ArrearsFrom;
  std::string PropertyAddress;  // address line 1, ", ", city
  std::string PostalAddress;    // the whole address, as notices address the tenant (model::PostalAddressSQL)
  std::string AllTenantNames;   // primary tenant first, then by name, joined by ", "
  std::int32_t WeeklyRentCents = 0;
  std::int64_t RentCentsPerPeriod = 0;  // the rent in force per period of PaymentFrequency, as set
  std::string PaymentFrequency = "weekly";
  std::vector<rent::RentPeriodRow> Periods;
  rent::RentSummaryStats Stats;
  // The property's jurisdiction: its today ("YYYY-MM-DD"), its currency code and whether it is New
  // Zealand's.
  std::string Today;
  std::string CurrencyCode = "NZD";
  bool IsNZ = true;
  std::int32_t BondMaxWeeks = 0;  // the jurisdiction's bond cap in weeks of rent
  // The most bond allowed at the rent in force (tenancy::BondCapAt): 0 for none; in months of rent
  // when BondCapMonths is set, else in BondMaxWeeks weeks.
  std::int64_t BondCapCents = 0;
  std::int64_t PetBondCapCents = 0;  // two weeks of the rent in force (rent::WeeksOfRentCents); 0: none
  std::int32_t BondCapMonths = 0;
  bool IsDraft = false;  // not live yet: no periods are due, so no arrears and no notices
  // Every payment matched to the tenancy (positive amounts), draft or live: their sum and the
  // latest one's date ("" when none).
  std::int64_t TotalReceivedCents = 0;
  std::string LastPaymentDate;
};

// One bar of the twelve-month chart.
struct MonthlyRentBar {
  std::string Label;  // "Mar 24"
  std::int64_t ReceivedCents = 0;
  std::int64_t ExpectedCents = 0;
};

// The Paid and Days-late cells of a period (<td> pairs) by its state: paid, prior, unpaid, partial.
void rentPeriodStateCells(Html& h, const http::RequestContext& ctx, const rent::RentPeriodRow& p);

// GET /app/tenancies/{id}/rent-summary: every period newest first (the caller reverses), the four
// figures and the links to the CSV and, when rent is owed, the arrears notices that exist.
void RentSummaryPage(Html& h, const http::RequestContext& ctx, const RentSummaryData& d);

}  // namespace html
