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

// Each count's statement, over the owner $1 and (the tenancy counts) today $2. The current-tenancy
// test is read in its two halves, so that both databases read the owner's current tenancies alone
// from their index by owner and end date (PostgreSQL plans the whole test as a read of every one of
// the owner's tenancies, and SQLite does once a further test follows it).
const std::string& activeTenanciesSQL() {
  static const std::string sql = [] {
    const auto current = tenancy::CurrentOwnedTenancySQLHalves("t", 1, 2);
    return "(SELECT COUNT(*) FROM tenancies t WHERE " + current.open + ") + (SELECT COUNT(*) FROM tenancies t WHERE " +
           current.ending + ")";
  }();
  return sql;
}

const std::string& propertiesSQL() {
  static const std::string sql = "(SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid)";
  return sql;
}

const std::string& bondsToLodgeSQL() {
  static const std::string sql = [] {
    const auto current = tenancy::CurrentOwnedTenancySQLHalves("t", 1, 2);
    const std::string bond = "t.bond_amount_cents > 0 AND NOT COALESCE(t.bond_lodged, FALSE)";
    return "(SELECT COUNT(*) FROM tenancies t WHERE ((" + current.open + " AND " + bond + ") OR (" + current.ending +
           " AND " + bond + ")))";
  }();
  return sql;
}

}  // namespace

int countActiveTenancies(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "active tenancies", "SELECT " + activeTenanciesSQL(), true);
}

int countProperties(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "properties", "SELECT " + propertiesSQL(), false);
}

int countTenanciesNeedingBondLodge(Handler& h, std::string_view ownerID) {
  return countOf(h, ownerID, "bonds to lodge", "SELECT " + bondsToLodgeSQL(), true);
}

OwnerCounts readOwnerCounts(store::Querier& q, const std::string& today, bool withBonds) {
  static const std::string withBondsSQL =
                               "SELECT " + activeTenanciesSQL() + ", " + propertiesSQL() + ", " + bondsToLodgeSQL(),
                           withoutSQL = "SELECT " + activeTenanciesSQL() + ", " + propertiesSQL() + ", 0";
  long long active = 0, properties = 0, bonds = 0;
  q.QueryRow(withBonds ? withBondsSQL : withoutSQL, {q.OwnerID(), today}).Scan(active, properties, bonds);
  return {static_cast<int>(active), static_cast<int>(properties), static_cast<int>(bonds)};
}

int tenanciesInArrears(const std::unordered_map<std::string, arrears::ArrearsResult>& owed) {
  int n = 0;
  for (const auto& [id, r] : owed)
    if (r.ArrearsCents > 0) ++n;
  return n;
}

int countTenanciesInArrears(Handler& h, std::string_view ownerID) {
  try {
    // Two statements over the current tenancies' kept totals and rent schedules; no names or
    // addresses are read for a count.
    return tenanciesInArrears(loadOwnerArrears(h, ownerID));
  } catch (const std::exception& e) {
    logging::Warn("dashboard: arrears count failed", {{"err", e.what()}});
    return 0;
  }
}

}  // namespace handler
