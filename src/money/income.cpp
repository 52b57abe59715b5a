// The owner's rent income per property and month, from the kept monthly totals.
#include "money/income.h"

#include <fmt/format.h>

#include <stdexcept>
#include <vector>

#include "runtime/text_map.h"

namespace money {
namespace {

// The owner's properties by address, each joined to its month rows of the period (first: the first
// month, next: the one after the last, each a placeholder or a literal). CROSS JOIN keeps SQLite to
// that order: the properties from their index by owner and address, then each property's months
// from the month rows' index by owner, property and month, with no sort of the period's rows.
std::string propertyMonths(std::string_view first, std::string_view next) {
  return fmt::format(
      "FROM properties p CROSS JOIN property_month_income pm "
      "WHERE p.owner_id = $1::uuid AND pm.owner_id = p.owner_id AND pm.property_id = p.id "
      "AND pm.income_month >= {} AND pm.income_month < {} ",
      first, next);
}

// A period bound's month as an SQL literal, "'YYYY-MM'", from a "YYYY-MM-DD" date.
std::string monthLiteral(const std::string& date) {
  if (date.size() < 7 || date[4] != '-') throw std::invalid_argument("money: income: bad date " + date);
  for (size_t i : {0, 1, 2, 3, 5, 6})
    if (date[i] < '0' || date[i] > '9') throw std::invalid_argument("money: income: bad date " + date);
  return "'" + date.substr(0, 7) + "'";
}

}  // namespace

void forEachPropertyIncome(store::Querier& q, const std::string& first, const std::string& next,
                           const std::function<void(const PropertyIncome&)>& fn) {
  // The owner's kept months of the period are one range of its months by month (that index holds
  // each row's property and sums), summed here per property in one pass: not the properties read by
  // address and each one's months looked up in turn (at 2,000 properties 2,000 searches of the
  // months' index, 5.9 times the time of 500 where the range reads 4 times the rows), nor summed by
  // a GROUP BY, for which SQLite sorts the period's rows by property.
  static const std::string sql =
      "SELECT pm.property_id::text, pm.income_cents, pm.income_count "
      "FROM property_month_income pm WHERE pm.owner_id = $1::uuid AND pm.income_month >= $2 AND pm.income_month < $3";
  runtime::TextMap<size_t> at;  // each property's place in sums
  std::vector<PropertyIncome> sums;
  {
    auto rows = q.Query(sql, {q.OwnerID(), first.substr(0, 7), next.substr(0, 7)});
    std::string id;
    std::int64_t cents = 0, count = 0;
    while (rows.Next()) {
      rows.Scan(id, cents, count);
      auto it = at.find(std::string_view(id));
      if (it == at.end()) {
        it = at.emplace(id, sums.size()).first;
        sums.emplace_back().PropertyID = id;
      }
      PropertyIncome& p = sums[it->second];
      p.Cents += cents;
      p.Payments += count;
      ++p.Months;
    }
  }
  for (const PropertyIncome& p : sums) fn(p);
}

void forEachPropertyIncomeOf(store::Querier& q, const std::string& first, const std::string& next,
                             const std::vector<std::string>& propertyIDs,
                             const std::function<void(const PropertyIncome&)>& fn) {
  if (propertyIDs.empty()) return;
  // The months are written into the text, as for forEachPropertyMonthIncome: with them bound,
  // PostgreSQL's plan kept for any months read every month row of the owner's period and matched
  // the page's properties to them (1.6-2.4 ms on the load test's portfolio), where with them known
  // it reads each property's months from the index by owner and property (0.4-0.9 ms).
  const std::string sql = fmt::format(
      "SELECT p.id::text, COALESCE(p.address_line1, ''), SUM(pm.income_cents)::bigint, SUM(pm.income_count)::bigint, "
      "COUNT(*) {}AND p.id = ANY($2::uuid[]) GROUP BY p.address_line1, p.id ORDER BY p.address_line1, p.id",
      propertyMonths(monthLiteral(first), monthLiteral(next)));
  auto rows = q.Query(sql, {q.OwnerID(), propertyIDs});
  PropertyIncome p;
  while (rows.Next()) {
    rows.Scan(p.PropertyID, p.AddressLine1, p.Cents, p.Payments, p.Months);
    fn(p);
  }
}

void forEachPropertyMonthIncome(store::Querier& q, const std::string& first, const std::string& next,
                                const std::function<void(const PropertyMonthIncome&)>& fn, std::int64_t limit,
                                std::int64_t offset) {
  // The period's months are written into the text, not bound: a statement kept prepared on
  // PostgreSQL is planned once for any bound months, and with their range unknown that plan
  // joins and sorts every month row of the period to return one page (about 3 ms on the load
  // test's portfolio, against 0.3 ms when the planner sees the months). The text is one per
  // period, of which a page offers a handful.
  const std::string sql = fmt::format(
      "SELECT p.id::text, COALESCE(p.address_line1, ''), pm.income_month, pm.income_cents::bigint, "
      "pm.income_count::bigint {}ORDER BY p.address_line1, p.id, pm.income_month{}",
      propertyMonths(monthLiteral(first), monthLiteral(next)), limit < 0 ? "" : " LIMIT $2 OFFSET $3");
  auto rows = limit < 0 ? q.Query(sql, {q.OwnerID()}) : q.Query(sql, {q.OwnerID(), limit, offset});
  PropertyMonthIncome m;
  while (rows.Next()) {
    rows.Scan(m.PropertyID, m.AddressLine1, m.Month, m.Cents, m.Payments);
    fn(m);
  }
}

store::OwnedStatement periodIncomeStatement(const store::Querier& q, const std::string& first,
                                            const std::string& next) {
  // The rows forEachPropertyIncome groups, summed whole: the owner's month rows whose property is
  // now the owner's, the rows the join to the properties finds, as the owner's kept sums of those
  // rows hold them, one row a month (owner_month_income_own).
  return {
      "SELECT COALESCE(SUM(income_cents), 0)::bigint, COALESCE(SUM(income_count), 0)::bigint, "
      "COALESCE(SUM(income_rows), 0)::bigint FROM owner_month_income_own "
      "WHERE owner_id = $1::uuid AND income_month >= $2 AND income_month < $3",
      {q.OwnerID(), first.substr(0, 7), next.substr(0, 7)}};
}

PeriodIncome periodIncome(store::Querier& q, const std::string& first, const std::string& next) {
  const store::OwnedStatement st = periodIncomeStatement(q, first, next);
  PeriodIncome out;
  q.QueryRow(st.sql, st.args).Scan(out.Cents, out.Payments, out.Months);
  return out;
}

void forEachMonthWithIncome(store::Querier& q, const std::string& first, const std::string& next,
                            const std::function<void(std::string_view propertyID, std::string_view month)>& fn) {
  // The month rows whose property is now the owner's, each read with its property by key.
  auto rows = q.Query(
      "SELECT pm.property_id::text, pm.income_month FROM property_month_income pm CROSS JOIN properties p "
      "WHERE pm.owner_id = $1::uuid AND pm.income_month >= $2 AND pm.income_month < $3 AND p.id = pm.property_id "
      "AND p.owner_id = pm.owner_id",
      {q.OwnerID(), first.substr(0, 7), next.substr(0, 7)});
  std::string_view id, month;
  while (rows.Next()) {
    rows.Scan(id, month);
    fn(id, month);
  }
}

std::int64_t IndicativeTaxCents(std::int64_t netCents) {
  if (netCents <= 0) return 0;
  return (netCents * 33 + 50) / 100;  // above 0: half away from zero is half up
}

}  // namespace money
