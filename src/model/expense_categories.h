// The expense categories offered for New Zealand and Australian properties.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace model {

struct ExpenseCategory {
  std::string Value;
  std::string Label;
};

// Fresh copies of the two fixed lists, in display order.
std::vector<ExpenseCategory> ExpenseCategoriesNZ();
std::vector<ExpenseCategory> ExpenseCategoriesAU();
// The New Zealand list.
std::vector<ExpenseCategory> ExpenseCategories();
// The Australian list when the country is exactly "AU", else the New Zealand list.
std::vector<ExpenseCategory> ExpenseCategoriesForCountry(std::string_view country);
// True for the 22 values of the two lists together, whatever the country: an expense may carry any.
bool IsExpenseCategory(std::string_view value);
// The 22 values once each: the New Zealand list, then the Australian values it lacks.
std::vector<ExpenseCategory> ExpenseCategoriesAll();

}  // namespace model
