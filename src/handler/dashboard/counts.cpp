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
  return countOf(h, ownerID, "bonds to lodge",
                 "SELECT COUNT(*) FROM tenancies t WHERE t.bond_amount_cents > 0 AND NOT "
                 "COALESCE(t.bond_lodged, FALSE) AND " +
                     tenancy::CurrentOwnedTenancySQL("t", 1, 2),
                 true);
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
