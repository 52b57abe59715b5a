// An owner's expenses of a period, read in one place for every report, export and the dashboard:
// the expenses entered by hand, the bank lines categorised as expenses and the costs of completed
// maintenance jobs, each line once.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "jurisdiction/config.h"
#include "store/owned_statement.h"
#include "store/store.h"

namespace money {

// Where an expense line comes from.
enum class ExpenseSource { Entered, Bank, Maintenance };

// A period of local days [First, Next) in the owner's jurisdiction.
struct ExpensePeriod {
  std::string First;        // "YYYY-MM-DD", the first day
  std::string Next;         // "YYYY-MM-DD", the day after the last
  jurisdiction::Zone Zone;  // the owner's zone: a completed job counts on its local day
};

struct ExpenseLine {
  ExpenseSource Source = ExpenseSource::Entered;
  std::string ID;    // the expense, transaction or maintenance request id
  std::string Date;  // "YYYY-MM-DD", the local day
  std::string PropertyID;
  std::string AddressLine1;  // the property's
  std::string City;
  std::string Category;  // the stored key ("rates", "repairs"...); "maintenance" for a completed job
  std::string Description;
  std::int64_t Cents = 0;  // the cost, above 0 for a cost
};

// Every expense line of the owner of q's scope in the period, by date then id within each source
// (hand-entered, then bank lines, then completed jobs). Only lines of the owner's own properties;
// a bank line counts when it is categorised as an expense with a property and a category, at its
// absolute amount. fn runs while a statement is open: it must not use q.
void forEachExpense(store::Querier& q, const ExpensePeriod& period, const std::function<void(const ExpenseLine&)>& fn);
// The same lines, in the same order, of the properties the owner holds for itself alone (not those
// it manages for a landlord, whose costs are the landlord's): each such property's lines are read
// from it, so an account that manages most of its properties reads only the lines of the others.
void forEachOwnExpense(store::Querier& q, const ExpensePeriod& period,
                       const std::function<void(const ExpenseLine&)>& fn);
// The same lines of the given properties alone (ids as the statements give them), summed in the
// database by property, source and category (completed jobs under "maintenance"), each property's
// lines read from it: the hand-entered sums, then the bank lines', then the completed jobs'; no
// order within a source. Nothing for no ids.
struct ExpenseSum {
  ExpenseSource Source = ExpenseSource::Entered;
  std::string PropertyID;
  std::string Category;
  std::int64_t Cents = 0;
};
void forEachExpenseSumOf(store::Querier& q, const ExpensePeriod& period, const std::vector<std::string>& propertyIDs,
                         const std::function<void(const ExpenseSum&)>& fn);
// forEachExpenseSumOf's statement of the hand-entered lines of the period from first up to before
// next ("YYYY-MM-DD"): $1 the owner, $2 the properties' ids.
std::string enteredExpensesOfSQL(const std::string& first, const std::string& next);
// The sums of those lines by their stored category, one statement summed in the database: the
// categories with a line in the period, by key, completed jobs under "maintenance"; only the lines
// of the properties the owner holds for itself (not those it manages for a landlord, whose costs go
// to the landlord's statements). The whole months' hand-entered and bank lines are read from their
// kept sums per owner, month and category (owner_month_category_expenses, those not for a
// landlord); the days of a cut month and the completed jobs from the lines.
struct ExpenseCategory {
  std::string Category;    // the stored key ("rates", "repairs"...)
  std::int64_t Cents = 0;  // the sum of its lines' cents
};
std::vector<ExpenseCategory> expensesByCategory(store::Querier& q, const ExpensePeriod& period);
// The sums of those lines by property and stored category, in no particular order: the
// property-categories with a line in the period, the completed jobs of a property apart (Job, under
// "maintenance") from lines entered or from the bank under that key. Every property a line names
// comes, those the owner manages for a landlord and one no longer there included: the caller keeps
// its own (as it names them). For a figure per property and category (the P&L download) that reads
// no line's own text.
struct ExpensePropertyCategory {
  std::string PropertyID;
  std::string Category;    // the stored key ("rates", "repairs"...); "maintenance" for the completed jobs
  bool Job = false;        // the property's completed jobs
  std::int64_t Cents = 0;  // the sum of its lines' cents
};
std::vector<ExpensePropertyCategory> expensesByPropertyCategory(store::Querier& q, const ExpensePeriod& period);
// The same lines in the same order with only what a sum by property and day needs: the walk for a
// figure that reads no line's own text. The views are valid only during the call to fn.
struct ExpenseCost {
  std::string_view PropertyID;
  std::string_view AddressLine1;  // the property's
  std::string_view Date;          // "YYYY-MM-DD", the local day
  std::int64_t Cents = 0;
};
void forEachExpenseCost(store::Querier& q, const ExpensePeriod& period,
                        const std::function<void(const ExpenseCost&)>& fn);
// The sum of those lines' costs by the month of their local day, one statement: the months with a
// line in the period, in order (a month cut by the period counts only its days in it). The whole
// months' hand-entered and bank lines are read from their kept sums per owner, month and category
// (owner_month_category_expenses), summed by month; the days of a cut month and the completed jobs
// from the lines.
struct ExpenseMonth {
  std::string Month;       // "YYYY-MM"
  std::int64_t Cents = 0;  // the sum of its lines' cents
};
std::vector<ExpenseMonth> expensesByMonth(store::Querier& q, const ExpensePeriod& period);
// The sum of those lines' costs by property, one statement: the properties with a line in the
// period, in no particular order. Like expensesByMonth, this and the two below read the whole
// months' hand-entered and bank lines from their kept sums, here per owner, property and month
// (property_month_expenses), and the days of a cut month and the completed jobs from the lines.
struct ExpenseProperty {
  std::string PropertyID;
  std::int64_t Cents = 0;  // the sum of its lines' cents
};
std::vector<ExpenseProperty> expensesByProperty(store::Querier& q, const ExpensePeriod& period);
// The statement expensesByProperty runs, for a caller that sends it ahead (Querier::Prefetch).
store::OwnedStatement expensesByPropertyStatement(store::Querier& q, const ExpensePeriod& period);
// Those lines counted in one statement: the period's total cost, and the property-months (the
// property and the month of a line's local day) with a line and no kept month income row of the
// owner (property_month_income), as money::forEachMonthWithIncome lists them.
struct ExpenseCostSummary {
  std::int64_t Cents = 0;          // every line's cost
  std::int64_t WithoutIncome = 0;  // the property-months with a line and no income
};
ExpenseCostSummary expenseCostSummary(store::Querier& q, const ExpensePeriod& period);
// The sum of those lines' costs by property and month for the given properties alone (ids as the
// statements give them), one statement, in no particular order.
struct ExpensePropertyMonth {
  std::string PropertyID;
  std::string Month;       // "YYYY-MM"
  std::int64_t Cents = 0;  // the sum of its lines' cents
};
std::vector<ExpensePropertyMonth> expensesByPropertyMonth(store::Querier& q, const ExpensePeriod& period,
                                                          const std::vector<std::string>& propertyIDs);
// The same lines collected.
std::vector<ExpenseLine> ownerExpenses(store::Querier& q, const ExpensePeriod& period);
// The sum of lines' cents.
std::int64_t totalCents(const std::vector<ExpenseLine>& lines);

// Where a source's line is kept: "exp:<id>", "txn:<id>" or "mnt:<id>", a lasting identity for exports.
std::string sourceKey(const ExpenseLine& line);

}  // namespace money
