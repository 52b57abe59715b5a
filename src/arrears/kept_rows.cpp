// The arrears read side of the kept arrears rows: each test as SQL and as C++, side by side.
#include "arrears/kept_rows.h"

#include "jurisdiction/todays.h"
#include "tenancy/current.h"

namespace arrears {

namespace {

// The date part of a date read as text ("YYYY-MM-DD", or with a time after it).
std::string_view day(std::string_view d) { return d.substr(0, 10); }

}  // namespace

std::string dateParam(int n) { return "$" + std::to_string(n) + "::date"; }

namespace {

// A kept row whose figure is not kept yet (a new tenancy until the figures job reaches it): few or
// none of an owner's rows, said so to SQLite's planner. Once the job has kept an owner's figures,
// every row of the owner is kept until the same day, and the statistics cannot tell the rows with
// no figure from all of them: the console home's read of them went through each of the owner's
// rows by a covering index (20,000 at 2,000 properties against 5,000 at 500, for the same page)
// instead of the range of the (owner_id, kept_until) index.
constexpr std::string_view kUnkept = " AND likelihood(w.kept_until IS NULL, 0.001)";

}  // namespace

std::string keptRowsSQL(std::string_view alias) { return "tenancy_arrears_watch " + std::string(alias); }

std::string lacksKeptFigureSQL(int latest, int earliest) {
  return "(w.kept_until IS NULL OR w.kept_until < " + dateParam(latest) + " OR w.kept_on > " + dateParam(earliest) +
         ")";
}
std::string keptFigureHoldsOffIndexSQL(int latest, int earliest) {
  return "CAST(w.kept_until AS TEXT) >= CAST(" + dateParam(latest) + " AS TEXT) AND CAST(w.kept_on AS TEXT) <= CAST(" +
         dateParam(earliest) + " AS TEXT)";
}
bool KeptFigureHolds(std::string_view keptOn, std::string_view keptUntil, std::string_view today) {
  keptOn = day(keptOn);
  keptUntil = day(keptUntil);
  return !keptOn.empty() && !keptUntil.empty() && keptOn <= today && today <= keptUntil;
}

std::string mayOweSQL(int settled, int rent) {
  return "w.settled_until IS NULL OR w.settled_until < " + dateParam(settled) + " OR w.latest_rent_date > " +
         dateParam(rent);
}
std::string owesNothingSQL(int settled, int rent) {
  return "w.settled_until >= " + dateParam(settled) +
         " AND (w.latest_rent_date IS NULL OR w.latest_rent_date <= " + dateParam(rent) + ")";
}
std::string settledWithRentSQL(int settled, int rent) {
  return "w.rent_positive AND w.latest_rent_date <= " + dateParam(rent) +
         " AND w.settled_until >= " + dateParam(settled);
}
bool MayOwe(const KeptRowDates& w, std::string_view today) {
  const std::string_view settled = day(w.settledUntil), latest = day(w.latestRentDate);
  return settled.empty() || settled < today || (!latest.empty() && latest > today);
}
bool OwesNothingWithRent(const KeptRowDates& w, std::string_view today) {
  const std::string_view settled = day(w.settledUntil), latest = day(w.latestRentDate);
  return w.rentPositive && !latest.empty() && latest <= today && !settled.empty() && settled >= today;
}

std::string openMayOweRanges(std::string_view head, int settled, int rent) {
  const std::string open = std::string(head) + "w.end_date IS NULL AND ";
  // The third's bound is tested as an expression (false for no bound), not as a range, so that
  // each database searches the rows by their rent change, not every row settled from today on by
  // their bound.
  return open + "w.settled_until IS NULL UNION ALL " + open + "w.settled_until < " + dateParam(settled) +
         " UNION ALL " + open + "w.latest_rent_date > " + dateParam(rent) +
         " AND COALESCE(w.settled_until >= " + dateParam(settled) + ", false)";
}

std::string openMayOwe(std::string_view columns, int settled, int rent) {
  return openMayOweRanges("SELECT " + std::string(columns) +
                              " FROM tenancy_arrears_watch w WHERE w.owner_id = $1::uuid AND ",
                          settled, rent);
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
  return head + std::string(kUnkept) + " UNION ALL " + head + " AND w.kept_until < " + dateParam(latest) +
         " UNION ALL " + head + " AND w.kept_until >= " + dateParam(latest) + " AND w.kept_on > " + dateParam(earliest);
}

std::string keptFigureSumsSQL() {
  return "COUNT(*)::bigint AS n, COALESCE(SUM(CASE WHEN w.kept_counts THEN 1 ELSE 0 END), 0)::bigint AS with_rent, "
         "COALESCE(SUM(CASE WHEN w.kept_counts THEN w.kept_weekly_cents ELSE 0 END), 0)::bigint AS weekly, "
         "COALESCE(SUM(CASE WHEN w.kept_arrears_cents > 0 THEN 1 ELSE 0 END), 0)::bigint AS owing, "
         "COALESCE(SUM(w.kept_arrears_cents), 0)::bigint AS cents";
}

// An open-ended kept row with a property (alias w), tested off the (owner_id, end_date, ...) and
// property indexes, so that a statement reads the owner's rows by a range of a kept_ index.
constexpr std::string_view kOpenOnPropertyOffIndex =
    "CAST(w.end_date AS TEXT) IS NULL AND CAST(w.property_id AS TEXT) IS NOT NULL";

std::string keptOpenFiguresSQL(int latest, int earliest) {
  return "SELECT k.n - l.n AS n, k.with_rent - l.with_rent AS with_rent, k.weekly - l.weekly AS weekly, k.owing - "
         "l.owing AS owing, k.cents - l.cents AS cents FROM "
         "(SELECT COALESCE(SUM(a.tenancies), 0)::bigint AS n, COALESCE(SUM(a.with_rent), 0)::bigint AS with_rent, "
         "COALESCE(SUM(a.weekly_cents), 0)::bigint AS weekly, COALESCE(SUM(a.in_arrears), 0)::bigint AS owing, "
         "COALESCE(SUM(a.arrears_cents), 0)::bigint AS cents FROM owner_kept_arrears a WHERE a.owner_id = $1::uuid AND "
         "a.kept_on <= " +
         dateParam(earliest) + ") k, (SELECT " + keptFigureSumsSQL() +
         " FROM tenancy_arrears_watch w WHERE w.owner_id = $1::uuid AND w.kept_until < " + dateParam(latest) +
         " AND CAST(w.kept_on AS TEXT) <= CAST(" + dateParam(earliest) + " AS TEXT) AND " +
         std::string(kOpenOnPropertyOffIndex) + ") l";
}

std::string openLackingKeptFigure(std::string_view select, int latest, int earliest) {
  const std::string head = std::string(select) + " FROM tenancy_arrears_watch w WHERE w.owner_id = $1::uuid AND " +
                           std::string(kOpenOnPropertyOffIndex);
  return head + std::string(kUnkept) + " UNION ALL " + head + " AND w.kept_until < " + dateParam(latest) +
         " UNION ALL " + head + " AND CAST(w.kept_until AS TEXT) >= CAST(" + dateParam(latest) +
         " AS TEXT) AND w.kept_on > " + dateParam(earliest);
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

const std::string& mayOweLackingFigureIDsSQL() {
  static const std::string sql = "SELECT w.tenancy_id::text FROM " +
                                 mayOweFrom("w.tenancy_id, w.kept_until, w.kept_on", 2, 3, 3, 4, 2) + " WHERE " +
                                 lacksKeptFigureSQL(2, 3);
  return sql;
}

const std::string& countedByFigureSQL() {
  static const std::string sql =
      "SELECT (SELECT o.with_rent FROM (" + keptOpenFiguresSQL(2, 3) +
      ") o) + (SELECT COUNT(*) FROM tenancy_arrears_watch w WHERE w.owner_id = $1::uuid AND w.end_date >= $3::date "
      "AND w.end_date <= $4::date AND w.kept_counts AND w.kept_until >= $2::date AND w.kept_on <= $3::date)";
  return sql;
}

const std::string& pickedCurrentKeptRowsSQL() {
  static const std::string sql =
      "SELECT w.tenancy_id::text, w.property_id::text, w.start_date::text, w.end_date::text, w.arrears_from::text, "
      "w.activated_at::text, w.paid_cents::bigint, " +
      jurisdiction::PropertyPlaceSQL("p") +
      " FROM tenancy_arrears_watch w LEFT JOIN properties p ON p.id = w.property_id AND p.owner_id = "
      "$1::uuid WHERE w.owner_id = $1::uuid AND w.tenancy_id = ANY($2::uuid[]) AND " +
      tenancy::CurrentOnPropertyTodaySQL("w", "p", 3);
  return sql;
}

const std::string& pickedKeptRowsOnPropertySQL() {
  static const std::string sql =
      "SELECT w.tenancy_id::text, w.property_id::text, w.start_date::text, w.end_date::text, " +
      jurisdiction::PropertyPlaceSQL("p") +
      ", w.arrears_from::text, w.activated_at::text, w.paid_cents::bigint FROM tenancy_arrears_watch w "
      "JOIN properties p ON p.id = w.property_id AND p.owner_id = w.owner_id "
      "WHERE w.owner_id = $1::uuid AND w.tenancy_id = ANY($2::uuid[])";
  return sql;
}

const std::string& listedTenanciesByAddressSQL() {
  static const std::string sql =
      "SELECT p.id::text, p.address_line1, (SELECT string_agg(w.tenancy_id::text, ',') FROM tenancy_arrears_watch w "
      "WHERE w.property_id = p.id AND w.owner_id = $1::uuid AND (w.end_date IS NULL OR (w.end_date >= $3::date AND "
      "w.end_date <= $4::date)) AND (((" +
      settledWithRentSQL(2, 3) +
      ") AND (w.end_date IS NULL OR w.end_date >= $2::date)) OR (w.kept_counts AND w.kept_until >= $2::date AND "
      "w.kept_on <= $3::date) OR w.tenancy_id = ANY($5::uuid[]))) FROM properties p WHERE p.owner_id = $1::uuid AND "
      "p.address_line1 >= $6 AND (p.address_line1 > $6 OR p.id > $7::uuid) ORDER BY p.address_line1, p.id LIMIT $8";
  return sql;
}

const std::string& owingByAddressSQL() {
  static const std::string sql =
      "SELECT o.id, o.address, o.place, o.kept, o.weekly, o.arrears, o.since FROM (SELECT w.tenancy_id::text AS id, "
      "w.tenancy_id AS tenancy, p.address_line1 AS line, p.address_line1 || ', ' || p.city AS address, " +
      jurisdiction::PropertyPlaceSQL("p") +
      " AS place, true AS kept, w.kept_weekly_cents::bigint AS weekly, w.kept_arrears_cents::bigint AS arrears, "
      "w.kept_overdue_since::text AS since FROM tenancy_arrears_watch w JOIN properties p ON p.id = w.property_id AND "
      "p.owner_id = $1::uuid WHERE w.owner_id = $1::uuid AND w.kept_arrears_cents > 0 AND w.kept_until >= $2::date AND "
      "w.kept_on <= $3::date AND w.kept_counts AND ((w.end_date IS NULL AND (" +
      mayOweSQL(2, 3) +
      ")) OR (w.end_date >= $3::date AND w.end_date <= $4::date AND (w.end_date < "
      "$2::date OR " +
      mayOweSQL(2, 3) + "))) UNION ALL SELECT t.id::text, t.id, p.address_line1, p.address_line1 || ', ' || p.city, " +
      jurisdiction::PropertyPlaceSQL("p") +
      ", false, 0::bigint, 0::bigint, NULL::text FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
      "p.owner_id = $1::uuid WHERE t.owner_id = $1::uuid AND t.id = ANY($5::uuid[])) o ORDER BY o.line, o.tenancy";
  return sql;
}

}  // namespace arrears
