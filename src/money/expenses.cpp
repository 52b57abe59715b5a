// The owner's expense lines of a period: three statements in the owner's scope, one per source.
#include "money/expenses.h"

#include <cstdio>
#include <stdexcept>

namespace money {
namespace {

template <class Fn>
void step(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("money: expenses: ") + what + ": " + e.what());
  }
}

jurisdiction::TimePoint startOfDay(const jurisdiction::Zone& zone, const std::string& iso) {
  int y = 0;
  unsigned m = 0, d = 0;
  if (iso.size() < 10 || std::sscanf(iso.c_str(), "%4d-%2u-%2u", &y, &m, &d) != 3)
    throw std::invalid_argument("money: expenses: bad date " + iso);
  return zone.StartOf(std::chrono::year{y} / std::chrono::month{m} / std::chrono::day{d});
}

}  // namespace

void forEachExpense(store::Querier& q, const ExpensePeriod& period, const std::function<void(const ExpenseLine&)>& fn) {
  const std::vector<store::Arg> args{q.OwnerID(), period.First, period.Next};
  ExpenseLine l;
  step("entered", [&] {
    l.Source = ExpenseSource::Entered;
    auto rows = q.Query(
        "SELECT e.id::text, e.expense_date::text, p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), "
        "COALESCE(e.category, ''), COALESCE(e.description, ''), e.amount_cents FROM expenses e "
        "JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id "
        "WHERE e.owner_id = $1::uuid AND e.expense_date >= $2::date AND e.expense_date < $3::date "
        "ORDER BY e.expense_date, e.id",
        args);
    while (rows.Next()) {
      rows.Scan(l.ID, l.Date, l.PropertyID, l.AddressLine1, l.City, l.Category, l.Description, l.Cents);
      fn(l);
    }
  });
  step("bank lines", [&] {
    l.Source = ExpenseSource::Bank;
    // A debit is stored below 0 and a recorded mileage claim above it: the cost is the size either way.
    auto rows = q.Query(
        "SELECT t.id::text, t.txn_date::text, p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), "
        "t.expense_category, COALESCE(t.description, ''), ABS(t.amount_cents) FROM transactions t "
        "JOIN properties p ON p.id = t.expense_property_id AND p.owner_id = t.owner_id "
        "WHERE t.owner_id = $1::uuid AND t.match_status = 'expense' AND COALESCE(t.expense_category, '') <> '' "
        "AND t.txn_date >= $2::date AND t.txn_date < $3::date ORDER BY t.txn_date, t.id",
        args);
    while (rows.Next()) {
      rows.Scan(l.ID, l.Date, l.PropertyID, l.AddressLine1, l.City, l.Category, l.Description, l.Cents);
      fn(l);
    }
  });
  step("completed jobs", [&] {
    l.Source = ExpenseSource::Maintenance;
    l.Category = "maintenance";
    auto rows = q.Query(
        "SELECT m.id::text, m.completed_at, p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), "
        "COALESCE(m.title, ''), m.actual_cost_cents FROM maintenance_requests m "
        "JOIN properties p ON p.id = m.property_id AND p.owner_id = m.owner_id "
        "WHERE m.owner_id = $1::uuid AND m.status = 'completed' AND m.actual_cost_cents > 0 "
        "AND m.completed_at >= $2::timestamptz AND m.completed_at < $3::timestamptz ORDER BY m.completed_at, m.id",
        {q.OwnerID(), startOfDay(period.Zone, period.First), startOfDay(period.Zone, period.Next)});
    jurisdiction::TimePoint at{};
    while (rows.Next()) {
      rows.Scan(l.ID, at, l.PropertyID, l.AddressLine1, l.City, l.Description, l.Cents);
      l.Date = period.Zone.DateText(at);
      fn(l);
    }
  });
}

std::vector<ExpenseLine> ownerExpenses(store::Querier& q, const ExpensePeriod& period) {
  std::vector<ExpenseLine> out;
  forEachExpense(q, period, [&](const ExpenseLine& l) { out.push_back(l); });
  return out;
}

std::int64_t totalCents(const std::vector<ExpenseLine>& lines) {
  std::int64_t sum = 0;
  for (const auto& l : lines) sum += l.Cents;
  return sum;
}

std::string sourceKey(const ExpenseLine& line) {
  switch (line.Source) {
    case ExpenseSource::Entered: return "exp:" + line.ID;
    case ExpenseSource::Bank: return "txn:" + line.ID;
    case ExpenseSource::Maintenance: return "mnt:" + line.ID;
  }
  return line.ID;
}

}  // namespace money
