// The expense categories offered for New Zealand and Australian properties.
#include "model/expense_categories.h"

namespace model {

// The values are the keys the two countries share, while the labels are local: "rates" reads
// "Rates" here and "Council Rates" in the Australian list. "water_charges" here and "water" there
// are different keys, so both survive a merge.
std::vector<ExpenseCategory> ExpenseCategoriesNZ() {
  return {
      {"rates", "Rates"},
      {"insurance", "Insurance"},
      {"mortgage_interest", "Mortgage Interest"},
      {"agent_fees", "Agent / Management Fees"},
      {"repairs", "Repairs & Maintenance"},
      {"advertising", "Advertising"},
      {"body_corporate", "Body Corporate"},
      {"legal", "Legal Fees"},
      {"accounting", "Accounting Fees"},
      {"travel", "Travel / Vehicle"},
      {"healthy_homes", "Healthy Homes Compliance"},
      {"water_charges", "Water Charges"},
      {"other", "Other"},
  };
}

std::vector<ExpenseCategory> ExpenseCategoriesAU() {
  return {
      {"advertising", "Advertising for Tenants"},
      {"body_corporate", "Body Corporate / Strata Fees"},
      {"borrowing_expenses", "Borrowing Expenses"},
      {"cleaning", "Cleaning"},
      {"rates", "Council Rates"},
      {"depreciation_assets", "Depreciation (Division 40 Assets)"},
      {"capital_works", "Capital Works Deductions (Division 43)"},
      {"gardening", "Gardening / Lawn Mowing"},
      {"insurance", "Insurance"},
      {"mortgage_interest", "Interest on Loans"},
      {"land_tax", "Land Tax"},
      {"legal", "Legal Expenses"},
      {"pest_control", "Pest Control"},
      {"agent_fees", "Property Agent Fees"},
      {"repairs", "Repairs & Maintenance"},
      {"stationery_phone", "Stationery, Telephone & Postage"},
      {"water", "Water Charges"},
      {"other", "Sundry Rental Expenses"},
  };
}

std::vector<ExpenseCategory> ExpenseCategories() { return ExpenseCategoriesNZ(); }

std::vector<ExpenseCategory> ExpenseCategoriesForCountry(std::string_view country) {
  return country == "AU" ? ExpenseCategoriesAU() : ExpenseCategoriesNZ();
}

// Nine values stand in both lists, so 13 + 18 - 9 gives 22. A shared value keeps its New Zealand
// label, because that list goes in first.
std::vector<ExpenseCategory> ExpenseCategoriesAll() {
  std::vector<ExpenseCategory> all = ExpenseCategoriesNZ();
  // The returned list lives until the loop ends, so its elements can be moved out rather than
  // copied.
  for (auto& c : ExpenseCategoriesAU()) {
    bool seen = false;
    // Compares with everything gathered so far, including Australian values already added; labels
    // play no part.
    for (const auto& a : all) seen = seen || a.Value == c.Value;
    if (!seen) all.push_back(std::move(c));
  }
  return all;
}

bool IsExpenseCategory(std::string_view value) {
  // Built on the first call and kept for the life of the process, so later checks don't rebuild
  // the lists. The match is exact: "rates" passes, "Rates" does not.
  static const std::vector<ExpenseCategory> all = ExpenseCategoriesAll();
  for (const auto& c : all)
    if (c.Value == value) return true;
  return false;
}

}  // namespace model
