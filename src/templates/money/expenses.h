// The expense pages: the form for a new or changed expense, the water-charge form, and the list
// with its filter, summary and older pages.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/expense.h"
#include "templates/html.h"
#include "templates/search_picker.h"

namespace html {

struct IDName {
  std::string ID, Name;  // Name: "address_line1, city"
};

// What the expense form and the water-charge form show.
struct ExpenseFormData {
  std::optional<model::Expense> Expense;  // the expense shown; an ID puts the form in edit mode
  std::vector<IDName> Properties;         // the owner's properties, archived ones included
  // Past kPickerListMax properties (Properties then empty) the property is picked by a type-ahead
  // search (GET /app/properties/search); ChosenProperty is the one the form names (the expense's,
  // the preselected one or a refused post's).
  bool PropertySearch = false;
  std::optional<PickerChoice> ChosenProperty;
  std::string ErrMsg;      // shown above the form; empty for none
  std::string PropertyID;  // preselected when the expense names none
  std::string Country;     // "NZ" or "AU": the category list offered
  std::string AmountText;  // the amount as typed in a refused post; shown instead of Expense's
};

// A form field's value: "" without an expense; the amount as "1234.50" when above 0.
std::string expenseFieldVal(const std::optional<model::Expense>& e, std::string_view field);
std::string expenseSelectedProp(const ExpenseFormData& fd);
std::string expenseSelectedCat(const ExpenseFormData& fd);

void ExpenseFormPage(Html& h, const http::RequestContext& ctx, const ExpenseFormData& fd);
// The metered-water calculator; posts a "water" (Australia) or "water_charges" expense.
void WaterChargeFormPage(Html& h, const http::RequestContext& ctx, const ExpenseFormData& fd);

// One line of the category breakdown.
struct categorySum {
  std::string Value;
  std::string Label;  // the first model list's label for the value
  std::int64_t Total = 0;
};

struct ExpensesListData {
  std::vector<model::Expense> Items;  // this page's rows, newest first
  std::vector<IDName> Properties;     // the filter's picker
  // Past kPickerListMax properties (Properties then empty) the filter's property is a type-ahead
  // search; ChosenProperty is the one filtered by.
  bool PropertySearch = false;
  std::optional<PickerChoice> ChosenProperty;
  std::string Flash;
  std::string PropertyID, DateFrom, DateTo;  // the raw filter values, echoed into the form
  // Over every expense the filter matches, not just this page:
  std::int64_t Total = 0;
  long long Count = 0;
  std::map<std::string, std::int64_t> PerCategory;
  std::string OlderURL;  // the next page of older rows; empty on the last page
  bool Paged = false;    // this page continues an earlier one
};
void ExpensesListPage(Html& h, const http::RequestContext& ctx, const ExpensesListData& d);

// The breakdown in the order of the two category lists (New Zealand first); values outside them
// are left out.
std::vector<categorySum> expenseCategorySums(const std::map<std::string, std::int64_t>& perCategory);
// "$123.45", "$0.05", "$1234.56" (no thousands separators), "$-2.50".
std::string expenseCentsToDollars(std::int64_t cents);

}  // namespace html
