// The counts the dashboard and the tasks hub share.
#include "handler/dashboard/counts.h"

#include <string>

#include "handler/activity.h"
#include "handler/tenancies/tenancies.h"
#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace handler {
namespace {

int countOf(Handler& h, std::string_view ownerID, const char* what, const std::string& sql, bool withToday) {
  try {
    long long n = 0;
    const std::string today = withToday ? ownerToday(h, ownerID) : "";
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      if (withToday)
        q.QueryRow(sql, {q.OwnerID(), today}).Scan(n);
      else
        q.QueryRow(sql, {q.OwnerID()}).Scan(n);
    });
    return static_cast<int>(n);
  } catch (const std::exception& e) {
    logging::Warn("dashboard: count failed", {{"count", what}, {"err", e.what()}});
    return 0;
  }
}

}  // namespace

int countActiveTenancies(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "active tenancies",
                 "SELECT COUNT(*) FROM tenancies t WHERE " + tenancy::CurrentOwnedTenancySQL("t", 1, 2),
                 true);
}

int countProperties(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "properties", "SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", false);
}

int countTenanciesNeedingBondLodge(Handler& h, std::string_view ownerID) {
  // The bond test in each half of the current-tenancy test, so that both databases read the
  // current tenancies alone from their index by owner and end date (after the whole test, SQLite
  // gives up the end-date ranges and reads every tenancy of the owner).
  static const std::string sql = [] {
    const auto current = tenancy::CurrentOwnedTenancySQLHalves("t", 1, 2);
    const std::string bond = "t.bond_amount_cents > 0 AND NOT COALESCE(t.bond_lodged, FALSE)";
    return "SELECT COUNT(*) FROM tenancies t WHERE ((" + current.open + " AND " + bond + ") OR (" + current.ending +
           " AND " + bond + "))";
  }();
  return countOf(h, ownerID, "bonds to lodge", sql, true);
}

int countTenanciesInArrears(Handler& h, std::string_view ownerID) {
  try {
    // Two statements over the current tenancies' kept totals and rent schedules; no names or
    // addresses are read for a count.
    int n = 0;
    for (const auto& [id, r] : loadOwnerArrears(h, ownerID))
      if (r.ArrearsCents > 0) ++n;
    return n;
  } catch (const std::exception& e) {
    logging::Warn("dashboard: arrears count failed", {{"err", e.what()}});
    return 0;
  }
}

}  // namespace handler
