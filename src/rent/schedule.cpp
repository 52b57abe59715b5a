// Rent schedule rows as read, and the dollar reader of rent fields.
#include "rent/schedule.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <map>
#include <string>

#include "model/money.h"
#include "model/text.h"
#include "store/store.h"

namespace rent {

// The arguments are pasted into the statement as SQL text, not bound as parameters, so they must
// be expressions the program itself writes, never typed input. LEFT JOIN with ON true keeps a
// property that has no row in force, with nulls in these columns.
std::string RentInForceJoinSQL(std::string_view propertyID, std::string_view ownerID, std::string_view on,
                               std::string_view as) {
  return "LEFT JOIN LATERAL (SELECT r.weekly_rent_cents, r.rent_cents_per_period, r.payment_frequency FROM rent_schedule r "
         "WHERE r.property_id = " +
         std::string(propertyID) + " AND r.owner_id = " + std::string(ownerID) +
         " AND r.effective_date <= " + std::string(on) + " ORDER BY r.effective_date DESC LIMIT 1) " + std::string(as) +
         " ON true";
}

// The defaults belong here, outside the lateral subquery: when it finds no row, the join supplies
// the nulls, and a COALESCE inside it would never run.
std::string RentInForceColumnsSQL(std::string_view as) {
  const std::string a(as);
  return "COALESCE(" + a + ".weekly_rent_cents, 0)::bigint, COALESCE(" + a +
         ".rent_cents_per_period, 0)::bigint, COALESCE(" + a + ".payment_frequency, 'weekly')";
}

void ForEachRentInForce(store::Querier& q, std::string_view on, const std::vector<std::string>& propertyIDs,
                        const std::function<void(const std::string& propertyID, const RentChange& in)>& fn) {
  if (propertyIDs.empty()) return;
  // Oldest first by property, in the order of the owner's (owner_id, property_id, effective_date)
  // index: the last row of a property is its rent in force.
  static const std::string sql =
      "SELECT r.property_id::text, " + std::string(kScheduleRentColumns) +
      " FROM rent_schedule r WHERE r.owner_id = $1::uuid AND r.property_id = ANY($3::uuid[]) "
      "AND r.effective_date <= $2::date ORDER BY r.property_id, r.effective_date";
  auto rows = q.Query(sql, {q.OwnerID(), std::string(on), propertyIDs});
  std::string property, id;
  RentChange in;
  bool have = false;
  while (rows.Next()) {
    RentChange r;
    rows.Scan(id, r.weeklyCents, r.periodCents, r.frequency);
    // A change of id means the row held in `in` was the last, and so the latest, of the previous
    // property. This relies on the query's ordering by property and then date. fn runs here while
    // the rows are still being read.
    if (have && id != property) fn(property, in);
    property = id;
    in = std::move(r);
    have = true;
  }
  // No further id follows the last property to trigger its call, so it is made here; `have`
  // prevents a call when the query gave no rows.
  if (have) fn(property, in);
}

std::int64_t AnnualRentInForceCents(store::Querier& q, std::string_view on, const std::vector<std::string>& leftOut) {
  std::int64_t cents = 0;
  q.QueryRow(
       "SELECT COALESCE(SUM(c.annual_cents), 0)::bigint FROM owner_rent_in_force_changes c "
       "WHERE c.owner_id = $1::uuid AND c.change_date <= $2::date",
       {q.OwnerID(), std::string(on)})
      .Scan(cents);
  // The sum above covers the properties left out too, so their years are taken off again, worked
  // out from their schedule rows. A property without a row in force takes nothing off, and an
  // empty list runs no second query.
  ForEachRentInForce(q, on, leftOut, [&](const std::string&, const RentChange& in) { cents -= AnnualRentOf(in); });
  return cents;
}

std::vector<RentChange> LoadSchedule(store::Querier& q, std::string_view propertyID) {
  std::vector<RentChange> out;
  auto rows =
      q.Query("SELECT effective_date::text, " + std::string(kScheduleRentColumns) +
                  " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid ORDER BY effective_date",
              {propertyID, q.OwnerID()});
  // Rows are kept in the query's ascending date order, which changeOnDate needs: it takes the last
  // match in the list, not the latest date.
  while (rows.Next()) {
    std::string date;
    RentChange c;
    rows.Scan(date, c.weeklyCents, c.periodCents, c.frequency);
    if (auto d = ParseDate(date)) {
      c.date = *d;
      out.push_back(std::move(c));
    }
  }
  return out;
}

std::map<std::string, std::vector<RentChange>> LoadSchedules(store::Querier& q,
                                                             const std::vector<std::string>& propertyIDs) {
  std::map<std::string, std::vector<RentChange>> out;
  if (propertyIDs.empty()) return out;
  auto rows = q.Query("SELECT property_id::text, effective_date::text, " + std::string(kScheduleRentColumns) +
                          " FROM rent_schedule WHERE owner_id = $1::uuid AND property_id = ANY($2::uuid[]) "
                          "ORDER BY property_id, effective_date",
                      {q.OwnerID(), propertyIDs});
  while (rows.Next()) {
    std::string property, date;
    RentChange c;
    rows.Scan(property, date, c.weeklyCents, c.periodCents, c.frequency);
    // ParseDate accepts exactly ten characters, so anything after the date part is cut off first.
    if (auto d = ParseDate(date.substr(0, std::min<size_t>(date.size(), 10)))) {
      c.date = *d;
      // Callers must look a property up by its id passed through store::NormalizeID; another
      // spelling of the same id may find nothing.
      out[store::NormalizeID(property)].push_back(std::move(c));
    }
  }
  // Orders each list by the parsed dates; the stable sort leaves rows of equal date as the query
  // gave them.
  for (auto& [property, changes] : out)
    std::stable_sort(changes.begin(), changes.end(),
                     [](const RentChange& a, const RentChange& b) { return a.date < b.date; });
  return out;
}

std::int32_t parseRentDollars(std::string_view text) {
  std::string trimmed = model::TrimSpace(text);
  auto cents = model::ParseTypedMoneyCents(trimmed);
  // The range is checked before the narrowing cast: 2,147,483,647 cents still fits, and one cent
  // more gives 0 instead of a wrapped amount. Callers can't tell a rejected text from a typed 0.
  if (!cents || *cents < 0 || *cents > std::numeric_limits<std::int32_t>::max()) return 0;
  return static_cast<std::int32_t>(*cents);
}

}  // namespace rent
