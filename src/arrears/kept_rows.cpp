// The arrears read side of the kept arrears rows.
#include "arrears/kept_rows.h"

namespace arrears {

std::string dateParam(int n) { return "$" + std::to_string(n) + "::date"; }

std::string lacksKeptFigureSQL(int latest, int earliest) {
  return "(w.kept_until IS NULL OR w.kept_until < " + dateParam(latest) + " OR w.kept_on > " + dateParam(earliest) +
         ")";
}

std::string mayOweSQL(int settled, int rent) {
  return "w.settled_until IS NULL OR w.settled_until < " + dateParam(settled) + " OR w.latest_rent_date > " +
         dateParam(rent);
}
std::string settledWithRentSQL(int settled, int rent) {
  return "w.rent_positive AND w.latest_rent_date <= " + dateParam(rent) +
         " AND w.settled_until >= " + dateParam(settled);
}

std::string openMayOwe(std::string_view columns, int settled, int rent) {
  const std::string open = "SELECT " + std::string(columns) +
                           " FROM tenancy_arrears_watch w WHERE w.owner_id = $1::uuid AND w.end_date IS NULL AND ";
  // The third's bound is written NOT (... < today) (false for no bound, as >= is) so that SQLite
  // searches the rows by their rent change, not every row settled from today on by their bound.
  return open + "w.settled_until IS NULL UNION ALL " + open + "w.settled_until < " + dateParam(settled) +
         " UNION ALL " + open + "w.latest_rent_date > " + dateParam(rent) + " AND NOT (w.settled_until < " +
         dateParam(settled) + ")";
}

std::string mayOweFrom(std::string_view columns, int settled, int rent, int from, int upTo, int before) {
  return "(" + openMayOwe(columns, settled, rent) + " UNION ALL SELECT " + std::string(columns) +
         " FROM tenancy_arrears_watch w WHERE w.owner_id = $1::uuid AND w.end_date >= " + dateParam(from) +
         " AND w.end_date <= " + dateParam(upTo) + " AND (" +
         (before ? "w.end_date < " + dateParam(before) + " OR " : std::string()) + mayOweSQL(settled, rent) + ")) w";
}

std::string keptFigureLacking(std::string_view columns, std::string_view where, int latest, int earliest) {
  const std::string head =
      "SELECT " + std::string(columns) + " FROM tenancy_arrears_watch w WHERE " + std::string(where);
  return head + " AND w.kept_until IS NULL UNION ALL " + head + " AND w.kept_until < " + dateParam(latest) +
         " UNION ALL " + head + " AND w.kept_until >= " + dateParam(latest) + " AND w.kept_on > " + dateParam(earliest);
}

const std::string& mayOweTenancyIDsSQL() {
  static const std::string sql = "SELECT w.tenancy_id FROM " +
                                 mayOweFrom("w.tenancy_id, w.kept_until, w.kept_on", 2, 2, 2, 3) + " WHERE " +
                                 lacksKeptFigureSQL(4, 5);
  return sql;
}

const std::string& keptOwingSQL(bool onProperty) {
  static const std::string all =
      "SELECT COALESCE(SUM(w.kept_arrears_cents), 0)::bigint, COUNT(*)::bigint FROM tenancy_arrears_watch w "
      "WHERE w.owner_id = $1::uuid AND w.kept_arrears_cents > 0 AND w.kept_until >= $2::date AND w.kept_on <= $3::date";
  static const std::string withProperty = all + " AND w.property_id IS NOT NULL";
  return onProperty ? withProperty : all;
}

const std::string& ownersLackingKeptFiguresSQL() {
  // Each of the three kinds of lacking row looked for in its own index's order, one entry at most:
  // as EXISTS over their union, the plan kept for any dates read every row of an owner whose
  // figures start on or before the earliest today through the kept_until index (every row of a
  // portfolio whose figures are all kept), at each run of the job.
  static const std::string sql =
      "SELECT o.id::text FROM owners o WHERE COALESCE("
      "(SELECT 1 FROM tenancy_arrears_watch w WHERE w.owner_id = o.id AND w.kept_until IS NULL "
      "ORDER BY w.kept_until LIMIT 1), "
      "(SELECT 1 FROM tenancy_arrears_watch w WHERE w.owner_id = o.id AND w.kept_until < $1::date "
      "ORDER BY w.kept_until LIMIT 1), "
      "(SELECT 1 FROM tenancy_arrears_watch w WHERE w.owner_id = o.id AND w.kept_on > $2::date "
      "AND w.kept_until >= $1::date ORDER BY w.kept_on LIMIT 1)) IS NOT NULL ORDER BY 1";
  return sql;
}

}  // namespace arrears
