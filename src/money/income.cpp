// The owner's rent income per property and month, from the kept monthly totals.
#include "money/income.h"

namespace money {

void forEachPropertyMonthIncome(store::Querier& q, const std::string& first, const std::string& next,
                                const std::function<void(const PropertyMonthIncome&)>& fn) {
  auto rows = q.Query(
      "SELECT pm.property_id::text, COALESCE(p.address_line1, ''), pm.income_month, pm.income_cents::bigint, "
      "pm.income_count::bigint FROM property_month_income pm "
      "JOIN properties p ON p.id = pm.property_id AND p.owner_id = pm.owner_id "
      "WHERE pm.owner_id = $1::uuid AND pm.income_month >= $2 AND pm.income_month < $3 "
      "ORDER BY 2, 1, 3",
      {q.OwnerID(), first.substr(0, 7), next.substr(0, 7)});
  PropertyMonthIncome m;
  while (rows.Next()) {
    rows.Scan(m.PropertyID, m.AddressLine1, m.Month, m.Cents, m.Payments);
    fn(m);
  }
}

}  // namespace money
