// The applicant's income page: the bank-derived income of the last 90 days, its figures, and the
// transactions the applicant hides from landlords or restores.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct ApplicantIncomeTxn {
  std::string ID, Date, Description, Category, Counterparty;
  std::int64_t AmountCents = 0;
};

struct ApplicantIncomeData {
  bool BankConnected = false;
  bool BankAvailable = false;  // open banking is configured, so a bank can be connected
  std::int64_t TotalIncomeCents = 0, AvgMonthlyCents = 0, SourceCount = 0;
  std::vector<ApplicantIncomeTxn> Transactions, HiddenTransactions;
  std::string Flash;
};

// "$1.00" of 100 cents; no separators.
std::string incomeCentsToNZD(std::int64_t cents);
// "Wages", "Salary", "Benefit", "Freelance" (exact match), else "Other".
std::string incomeCategoryLabel(const http::RequestContext& ctx, std::string_view category);

void ApplicantIncomePage(Html& h, const http::RequestContext& ctx, const ApplicantIncomeData& d);

}  // namespace html
