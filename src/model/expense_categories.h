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

}  // namespace model
