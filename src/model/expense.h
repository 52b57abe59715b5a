// One recorded cost of a rental property, as the expense pages read and write it.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace model {

struct Expense {
  std::string ID;  // empty for an expense not stored yet
  std::string PropertyID;
  std::string PropertyAddr;  // "address_line1, city"; filled by the list only
  std::string Category;      // one value of ExpenseCategoriesNZ or ExpenseCategoriesAU
  std::string Description;   // trimmed
  std::int64_t AmountCents = 0;
  std::string ExpenseDate;  // "YYYY-MM-DD"
  bool GSTInclusive = false;
  std::optional<std::string> ReceiptDocID;
  std::optional<std::string> Notes;  // trimmed; absent rather than empty
  std::string CreatedAt;
};

}  // namespace model
