// The properties in the manager's reach are read first, then their running tenancies with their
// payment totals and their rent schedules: the manager's own as the manager's rows, another
// account's property assigned to the manager by its id (and one of the manager's landlord
// contacts, for the roll); rent and arrears are computed here with the tenancy module's arithmetic.
#include "handler/pm/managed_tenancies.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <numeric>
#include <optional>
#include <unordered_map>

#include "arrears/kept_rows.h"
#include "arrears/tenancy.h"
#include "handler/pm/reach.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "model/property.h"
#include "money/payments.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/text_map.h"
#include "store/store.h"
#include "tenancy/console_counts.h"
#include "tenancy/current.h"
#include "tenancy/tenant_names.h"

namespace handler {

namespace {

// The properties in reach ($1 the manager): id, whether the manager's own, country, state, and for
// the roll the address and landlord contact. The reach is read once, here (a property the reach
// gives twice is kept once).
enum PropertyColumn : int { kPropertyID, kPropertyOwn, kCountry, kState, kAddress, kContactID };

std::string propertiesSQL(ManagedDetail detail) {
  std::string sql = "SELECT p.id::text, p.owner_id = $1::uuid, COALESCE(p.country, 'NZ'), COALESCE(p.state, '')";
  if (detail != ManagedDetail::Figures)
    sql += ", " + model::StreetLabelSQL("p") + " || ', ' || p.city, p.landlord_contact_id::text";
  return pmReachRowsSQL(sql, "p", "", 1);
}

// A tenancy row: its property, the tenancy's dates, its payment total, for the roll its type, and
// with the names every tenant's name.
enum TenancyColumn : int { kTenancyProperty, kTenancy, kStart, kEnd, kFrom, kActivated, kPaid, kType, kNames };

std::string tenancySelect(ManagedDetail detail) {
  const bool names = detail == ManagedDetail::Names;
  std::string sql =
      "SELECT t.property_id::text, t.id::text, t.start_date::text, t.end_date::text, t.arrears_from::text, "
      "t.activated_at::text, COALESCE(pt.paid_cents, 0)::bigint";
  if (detail != ManagedDetail::Figures) sql += ", COALESCE(t.tenancy_type, '')";
  if (names) sql += ", " + std::string(tenancy::kTenantNamesOfTenancySQL);
  return sql;
}

std::string tenancyJoins() { return money::paymentTotalsJoinSQL("t", "t.owner_id"); }

// The manager's own tenancies still running on the bounding date ($2): each half one search of the
// (owner_id, end_date) index. The ending half is bounded above too ($3, kAfterAnyEndDate), so that
// PostgreSQL plans the statement once for every request (as the owner's dashboard reads them).
std::string ownTenanciesSQL(ManagedDetail detail) {
  const auto halves = tenancy::CurrentOwnedTenancySQLHalves("t", 1, 2);
  const std::string from = tenancySelect(detail) + " FROM tenancies t" + tenancyJoins() + " WHERE ";
  return from + halves.open + " UNION ALL " + from + halves.ending + " AND t.end_date <= $3::date";
}

// The properties of other accounts in reach, picked by id ($2, as the properties' statement gave
// them) and each tested against the reach again, so that they are looked up by id.
std::string pickedSQL() { return " WHERE p.id = ANY($2::uuid[]) AND " + pmReachEachSQL("p", 1); }

// Their tenancies still running on the bounding date ($3).
std::string assignedTenanciesSQL(ManagedDetail detail) {
  return tenancySelect(detail) +
         " FROM properties p JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id AND " +
         tenancy::CurrentTenancySQL("t", 3) + tenancyJoins() + pickedSQL();
}

// A rent schedule row: its property, the date it takes effect, the weekly rent, the frequency and
// the rent per period.
enum RentColumn : int { kRentProperty, kEffective, kWeekly, kFrequency, kPerPeriod };

constexpr std::string_view kRentSelect =
    "SELECT r.property_id::text, r.effective_date::text, COALESCE(r.weekly_rent_cents, 0)::bigint, "
    "COALESCE(r.payment_frequency, 'weekly'), COALESCE(r.rent_cents_per_period, 0)::bigint FROM rent_schedule r";

// The manager's whole schedule, one search of the owner's rows (the owner's dashboard reads it so).
std::string ownRentSQL() { return std::string(kRentSelect) + " WHERE r.owner_id = $1::uuid"; }

std::string assignedRentSQL() {
  return std::string(kRentSelect) + " JOIN properties p ON p.id = r.property_id AND p.owner_id = r.owner_id" +
         pickedSQL();
}

// The statements of each detail, written once.
struct Statements {
  std::string properties, ownTenancies, assignedTenancies;
};
const Statements& statementsOf(ManagedDetail detail) {
  static const Statements all[] = {
      {propertiesSQL(ManagedDetail::Figures), ownTenanciesSQL(ManagedDetail::Figures),
       assignedTenanciesSQL(ManagedDetail::Figures)},
      {propertiesSQL(ManagedDetail::Roll), ownTenanciesSQL(ManagedDetail::Roll),
       assignedTenanciesSQL(ManagedDetail::Roll)},
      {propertiesSQL(ManagedDetail::Names), ownTenanciesSQL(ManagedDetail::Names),
       assignedTenanciesSQL(ManagedDetail::Names)},
  };
  return all[detail == ManagedDetail::Figures ? 0 : detail == ManagedDetail::Roll ? 1 : 2];
}
const std::string& ownRentStatement() {
  static const std::string sql = ownRentSQL();
  return sql;
}
const std::string& assignedRentStatement() {
  static const std::string sql = assignedRentSQL();
  return sql;
}

// A text column of the current row, empty when NULL; valid until the row advances.
std::string_view textOf(const store::Rows& rows, int column) {
  store::Cell c = rows.Get(column);
  return c.kind == store::Cell::Kind::Text ? c.s : std::string_view{};
}

std::optional<std::string> optionalText(const store::Rows& rows, int column) {
  store::Cell c = rows.Get(column);
  if (c.kind == store::Cell::Kind::Null) return std::nullopt;
  return std::string(c.s);
}

std::int64_t intOf(const store::Rows& rows, int column) {
  long long v = 0;
  store::Decode(rows.Get(column), v);
  return v;
}

bool boolOf(const store::Rows& rows, int column) {
  bool v = false;
  store::Decode(rows.Get(column), v);
  return v;
}

// Roll order: landlord contact name, properties without a contact last, then address and tenancy.
bool inRollOrder(const ManagedTenancy& a, const ManagedTenancy& b) {
  if (a.ContactID.empty() != b.ContactID.empty()) return b.ContactID.empty();
  if (a.ContactName != b.ContactName) return a.ContactName < b.ContactName;
  if (a.ContactID != b.ContactID) return a.ContactID < b.ContactID;
  if (a.PropertyAddress != b.PropertyAddress) return a.PropertyAddress < b.PropertyAddress;
  return a.ID < b.ID;
}

// Puts rows[order[j]] at j for every j (order: a permutation of the positions), one cycle of the
// permutation at a time with one row held aside: each row moved once, no second vector.
void permuteInPlace(std::vector<ManagedTenancy>& rows, const std::vector<std::uint32_t>& order) {
  std::vector<bool> placed(rows.size());
  for (size_t start = 0; start < rows.size(); ++start) {
    if (placed[start]) continue;
    placed[start] = true;
    if (order[start] == start) continue;
    ManagedTenancy held = std::move(rows[start]);
    size_t at = start;
    for (size_t from = order[at]; from != start; from = order[at]) {
      rows[at] = std::move(rows[from]);
      placed[from] = true;
      at = from;
    }
    rows[at] = std::move(held);
  }
}

// A tenancy's columns of the current row (TenancyColumn: id, dates, activation, payment total).
void scanTenancy(const store::Rows& rows, ManagedTenancy& row, std::optional<std::string>& activatedAt,
                 std::int64_t& paidCents) {
  row.ID = store::NormalizeID(textOf(rows, kTenancy));
  row.StartDate = textOf(rows, kStart);
  row.EndDate = optionalText(rows, kEnd);
  row.ArrearsFrom = optionalText(rows, kFrom);
  activatedAt = optionalText(rows, kActivated);
  paidCents = intOf(rows, kPaid);
}

// A tenancy read in full, worked out on its property's today (todayText, today) over the
// property's basis (its schedule), with the tenancy's own part of the basis set from the row: its
// rent in force and arrears and the day; false when it has no rent in force above 0 (not a row).
bool workOutRow(ManagedTenancy& row, TenancyArrearsBasis& basis, std::optional<std::string>& activatedAt,
                std::int64_t paidCents, const std::string& todayText, rent::Date today) {
  basis.startDate = row.StartDate;
  basis.endDate = row.EndDate;
  basis.arrearsFrom = row.ArrearsFrom;
  basis.activatedAt = std::move(activatedAt);
  basis.paidCents = paidCents;
  const RentInForce inForce = currentTenancyRent(basis, today);
  row.WeeklyRentCents = inForce.weeklyCents;
  row.RentCentsPerPeriod = inForce.periodCents;
  row.PaymentFrequency = inForce.frequency;
  if (row.WeeklyRentCents <= 0) return false;
  if (auto owed = currentTenancyArrears(basis, todayText, today)) {
    row.ArrearsCents = owed->ArrearsCents;
    row.DaysInArrears = owed->DaysInArrears;
  }
  row.Today = todayText;
  return true;
}

}  // namespace

std::vector<ManagedTenancy> readManagedTenancies(store::Querier& q, const runtime::Clock& clock,
                                                 std::string_view managerID, ManagedDetail detail,
                                                 ManagedReachCounts* counts) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  // The earliest local date of any jurisdiction bounds the statements; each row is then judged on
  // its own property's date.
  std::string earliest;
  for (const auto* rules : jurisdiction::All()) {
    std::string d = rules->Now(clock).DateText();
    if (earliest.empty() || d < earliest) earliest = d;
  }
  struct Property {
    bool own = false;                             // the manager's own, not another account's assigned to the manager
    std::string id, country, state, today;        // id: normalised
    std::string address, contactID, contactName;  // by detail
    // The schedule and its frequencies, oldest first, with each tenancy's fields set in turn.
    TenancyArrearsBasis basis;
  };
  // What a row needs beside itself until its arrears are worked out, kept apart from the rows so that
  // the rows are the vector returned: filtered and put in order where they are, never copied into
  // another (each row is a dozen strings; the rent roll's download at 2,000 held three such vectors
  // of 2,000 rows at once, a megabyte each, in each of eight downloads at once).
  struct Read {
    std::optional<std::string> activatedAt;
    std::int64_t paidCents = 0;
    Property* property = nullptr;
  };
  // Keyed by the property id as the statements give it (each gives the same text), looked up by
  // the row's text without a copy.
  runtime::TextMap<Property> properties;
  std::vector<ManagedTenancy> out;
  std::vector<Read> reads;  // reads[i] is out[i]'s
  const bool roll = detail != ManagedDetail::Figures, names = detail == ManagedDetail::Names;
  const Statements& sql = statementsOf(detail);
  // The manager's landlord contacts by id: a property's contact is shown when it is one of them (a
  // landlord's property assigned to the manager names the landlord's own contact, not shown). Read
  // apart from the properties, a few dozen rows, rather than looked up for every property.
  runtime::TextMap<std::string> contactNames;
  if (roll) {
    auto contacts = q.Query("SELECT id::text, name FROM landlord_contacts WHERE owner_id = $1::uuid", {manager});
    while (contacts.Next()) contactNames.emplace(store::NormalizeID(textOf(contacts, 0)), textOf(contacts, 1));
  }
  // A contact id as the properties give it, looked up as its normal form (a copy only when it is not).
  const auto contactOf = [&](std::string_view id) {
    const bool normal = std::none_of(id.begin(), id.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
    return normal ? contactNames.find(id) : contactNames.find(store::NormalizeID(id));
  };
  bool anyOwn = false;
  std::vector<std::string> assigned;  // the other accounts' properties, as the statement gives their ids
  // The manager's own tenancies and schedule need only the manager and the date: sent with the
  // properties' statement (on PostgreSQL one round trip, run while the properties are read), and
  // read when the manager has a property of the own account in reach.
  const std::vector<store::Arg> reach{manager}, ownTenancies{manager, earliest, std::string(tenancy::kAfterAnyEndDate)};
  q.Prefetch({{sql.properties, reach}, {sql.ownTenancies, ownTenancies}, {ownRentStatement(), reach}});
  {
    auto rows = q.Query(sql.properties, {manager});
    while (rows.Next()) {
      auto [it, fresh] = properties.try_emplace(std::string(textOf(rows, kPropertyID)));
      if (!fresh) continue;
      Property& prop = it->second;
      prop.own = boolOf(rows, kPropertyOwn);
      if (prop.own) anyOwn = true;
      else assigned.push_back(it->first);
      prop.country = textOf(rows, kCountry);
      prop.state = textOf(rows, kState);
      if (roll) {
        prop.address = textOf(rows, kAddress);
        if (const std::string_view contact = textOf(rows, kContactID); !contact.empty()) {
          if (auto c = contactOf(contact); c != contactNames.end()) {
            prop.contactID = c->first;
            prop.contactName = c->second;
          }
        }
      }
    }
  }
  // A row's property: one in reach, of the manager's own account for the manager's rows and of
  // another account for the picked ones (the manager's own rows include those of the manager's
  // properties not in reach, left out here).
  const auto propertyOf = [&](std::string_view key, bool own) -> Property* {
    auto it = properties.find(key);
    return it != properties.end() && it->second.own == own ? &it->second : nullptr;
  };
  out.reserve(properties.size());
  reads.reserve(properties.size());
  const auto readTenancies = [&](store::Rows rows, bool own) {
    while (rows.Next()) {
      Property* prop = propertyOf(textOf(rows, kTenancyProperty), own);
      if (!prop) continue;
      ManagedTenancy& row = out.emplace_back();
      Read& r = reads.emplace_back();
      r.property = prop;
      scanTenancy(rows, row, r.activatedAt, r.paidCents);
      if (roll) row.TenancyType = textOf(rows, kType);
      if (names) row.AllTenantNames = textOf(rows, kNames);
    }
  };
  const auto readRent = [&](store::Rows rows, bool own) {
    while (rows.Next()) {
      Property* prop = propertyOf(textOf(rows, kRentProperty), own);
      if (!prop) continue;
      if (auto d = rent::ParseDate(textOf(rows, kEffective)))
        prop->basis.schedule.emplace_back(*d, intOf(rows, kWeekly), intOf(rows, kPerPeriod),
                                          std::string(textOf(rows, kFrequency)));
    }
  };
  if (anyOwn) {
    readTenancies(q.Query(sql.ownTenancies, ownTenancies), true);
    readRent(q.Query(ownRentStatement(), {manager}), true);
  }
  if (!assigned.empty()) {
    readTenancies(q.Query(sql.assignedTenancies, {manager, assigned, earliest}), false);
    readRent(q.Query(assignedRentStatement(), {manager, assigned}), false);
  }

  std::map<std::pair<std::string, std::string>, std::string> todayOf;
  for (auto& [key, prop] : properties) {
    // Oldest first, as the arithmetic expects.
    auto& schedule = prop.basis.schedule;
    std::sort(schedule.begin(), schedule.end(),
              [](const rent::RentChange& a, const rent::RentChange& b) { return a.date < b.date; });
    prop.basis.frequencies.reserve(schedule.size());
    for (const auto& change : schedule) prop.basis.frequencies.push_back(change.frequency);
    auto [it, fresh] = todayOf.try_emplace({prop.country, prop.state});
    if (fresh) it->second = jurisdiction::ForProperty(prop.country, prop.state).Now(clock).DateText();
    prop.today = it->second;
    prop.id = store::NormalizeID(key);
  }
  std::int64_t running = 0;
  size_t kept = 0;  // the rows shown, moved down to the front in their order
  for (size_t i = 0; i < out.size(); ++i) {
    ManagedTenancy& row = out[i];
    Read& r = reads[i];
    Property& prop = *r.property;
    const std::string& todayText = prop.today;
    // Still running after today: a tenancy ending today is off the console.
    if (row.EndDate && !(*row.EndDate > todayText)) continue;
    ++running;
    auto today = rent::ParseDate(todayText);
    if (!today || !rent::ParseDate(row.StartDate)) continue;
    if (!workOutRow(row, prop.basis, r.activatedAt, r.paidCents, todayText, *today)) continue;
    row.PropertyID = prop.id;
    if (roll) {
      row.PropertyAddress = prop.address;
      row.ContactID = prop.contactID;
      row.ContactName = prop.contactName;
    }
    if (kept != i) out[kept] = std::move(row);
    ++kept;
  }
  out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
  const auto propertyCount = static_cast<std::int64_t>(properties.size());
  // The properties and what the rows needed beside them are done with: freed before the rows are
  // ordered, so that the download's peak is the rows and no more.
  reads = {};
  properties = {};
  if (counts) {
    counts->Properties = propertyCount;
    counts->RunningTenancies = running;
    counts->WithRent = static_cast<std::int64_t>(out.size());
    counts->WeeklyRentCents = 0;
    for (const auto& r : out) counts->WeeklyRentCents += r.WeeklyRentCents;
  }
  if (detail == ManagedDetail::Figures) return out;
  // The rows' positions are sorted, then each row moved once into its place, cycle by cycle (a row
  // is a dozen strings: neither swapped about by the sort nor copied into a second vector).
  std::vector<std::uint32_t> order(out.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&out](std::uint32_t x, std::uint32_t y) { return inRollOrder(out[x], out[y]); });
  permuteInPlace(out, order);
  return out;
}

namespace {

// The kept arrears rows (arrears/kept_rows.h) of the tenancies still running on the bounding date: the
// manager's own ($1; $2 the date, $3 kAfterAnyEndDate), each half one search of the owner's index,
// and those of the other accounts' properties in reach, picked by id ($2, tested against the reach
// again; $3 the date). Columns: property, tenancy, end date, settled-until bound, latest rent date,
// rent above 0, its weekly rent; then its kept figure (run, counts, weekly rent, arrears, the day its
// days in arrears count from).
constexpr std::string_view kWatchColumns =
    "SELECT w.property_id::text, w.tenancy_id::text, w.end_date::text, w.settled_until::text, w.latest_rent_date::text, "
    "w.rent_positive, w.latest_weekly_cents, w.kept_until::text, w.kept_on::text, w.kept_counts, w.kept_weekly_cents, "
    "w.kept_arrears_cents, w.kept_overdue_since::text";
const std::string kWatchSelect = std::string(kWatchColumns) + " FROM " + arrears::keptRowsSQL();
enum WatchColumn : int {
  kWatchProperty,
  kWatchTenancy,
  kWatchEnd,
  kWatchSettled,
  kWatchLatest,
  kWatchPositive,
  kWatchWeekly
};
enum KeptColumn : int {
  kKeptUntil = kWatchWeekly + 1,
  kKeptOn,
  kKeptCounts,
  kKeptWeekly,
  kKeptArrears,
  kKeptOverdueSince
};

const std::string& ownWatchSQL() {
  static const std::string sql =
      std::string(kWatchSelect) + " WHERE w.owner_id = $1::uuid AND w.end_date IS NULL UNION ALL " +
      std::string(kWatchSelect) + " WHERE w.owner_id = $1::uuid AND w.end_date >= $2::date AND w.end_date <= $3::date";
  return sql;
}
const std::string& assignedWatchSQL() {
  static const std::string sql = std::string(kWatchSelect) +
                                 " JOIN properties p ON p.id = w.property_id AND p.owner_id = w.owner_id AND "
                                 "(w.end_date IS NULL OR w.end_date >= $3::date)" +
                                 pickedSQL();
  return sql;
}

// The manager's ($1) own properties out of reach (u): neither linked to a contact nor flagged, nor
// assigned to the manager; from "FROM".
const std::string& outOfReachProperties() {
  static const std::string sql =
      "FROM properties u WHERE u.owner_id = $1::uuid AND u.landlord_contact_id IS NULL AND NOT "
      "COALESCE(u.is_pm_managed, false) AND NOT EXISTS (SELECT 1 FROM pm_property_assignments reach_a WHERE " +
      pmOpenAssignmentSQL(1) + " AND reach_a.property_id = u.id)";
  return sql;
}

// The figures alone, for the manager's own account ($1; $2 and $3 the latest and earliest local date
// of any jurisdiction, $4 the latest and the days asked, $5 kAfterAnyEndDate). The kept rows that
// are running, owe nothing and end after the days asked whichever jurisdiction's today it is are
// counted by the database (ownCountedWatchSQL: how many, of them with rent above 0 and their weekly
// rent): the open-ended ones are the account's kept console counts less those that may owe (three
// disjoint ranges of the owner's indexes: settled up to no date, up to one before the latest today,
// or later with a rent change after the earliest), and those ending within reach of the date are
// one search of the owner's index; less those of the own properties out of reach (neither linked to
// a contact nor flagged, nor assigned to the manager: a few, read from the owner's reach index, each
// property's rows counted by searches of the property's index, so that neither database starts from
// the owner's rows). The others are read with the watch columns (ownLooseWatchSQL), then their
// properties in reach by id (ownPickedReachSQL).
const std::string kOwesNothing = arrears::owesNothingSQL(2, 3);
const std::string kMayOwe = "(" + arrears::mayOweSQL(2, 3) + ")";
constexpr std::string_view kCountedColumns =
    "COUNT(*)::bigint AS n, COALESCE(SUM(CASE WHEN w.rent_positive THEN 1 ELSE 0 END), 0)::bigint AS positive, "
    "COALESCE(SUM(CASE WHEN w.rent_positive THEN w.latest_weekly_cents ELSE 0 END), 0)::bigint AS weekly";
// The kept rows of the manager's own account that end within reach of the date asked and owe
// nothing, counted (e): how many, of them with rent above 0, and their weekly rent.
const std::string& endingOwesNothingSQL() {
  static const std::string sql = "(SELECT " + std::string(kCountedColumns) + " FROM " + arrears::keptRowsSQL() +
                                 " WHERE w.owner_id = $1::uuid AND w.end_date > $4::date AND w.end_date <= $5::date "
                                 "AND " +
                                 std::string(kOwesNothing) + " AND w.property_id IS NOT NULL) e";
  return sql;
}
// Of the rows outOfReach picks, those of the own properties out of reach, counted as e is (b).
std::string outOfReachCountedSQL(const std::string& outOfReach) {
  const std::string& kept = arrears::keptRowsSQL();
  return "(SELECT COALESCE(SUM(c.n), 0)::bigint AS n, COALESCE(SUM(c.positive), 0)::bigint AS positive, "
         "COALESCE(SUM(c.weekly), 0)::bigint AS weekly FROM (SELECT (SELECT COUNT(*) FROM " +
         kept + " WHERE " + outOfReach + ") AS n, (SELECT COUNT(*) FROM " + kept + " WHERE " + outOfReach +
         " AND w.rent_positive) AS positive, (SELECT COALESCE(SUM(w.latest_weekly_cents), 0) FROM " + kept + " WHERE " +
         outOfReach + " AND w.rent_positive) AS weekly " + outOfReachProperties() + ") c) b";
}
const std::string& ownCountedWatchSQL() {
  static const std::string openMayOwe =
      arrears::openMayOweRanges("SELECT w.rent_positive, w.latest_weekly_cents FROM " + arrears::keptRowsSQL() +
                                    " WHERE w.owner_id = $1::uuid AND w.property_id IS NOT NULL AND ",
                                2, 3);
  // A property's rows of those out of reach, looked up from the property (u) on its own.
  static const std::string outOfReach =
      "w.property_id = u.id AND w.owner_id = u.owner_id AND (w.end_date IS NULL OR (w.end_date > $4::date AND w.end_date <= "
      "$5::date)) AND " +
      std::string(kOwesNothing);
  static const std::string sql =
      "SELECT o.n - m.n + e.n - b.n, o.positive - m.positive + e.positive - b.positive, o.weekly - m.weekly + e.weekly - "
      "b.weekly FROM (" +
      tenancy::openTenancyCountsSQL(1) + ") o, (SELECT " + std::string(kCountedColumns) + " FROM (" + openMayOwe +
      ") w) m, " + endingOwesNothingSQL() + ", " + outOfReachCountedSQL(outOfReach);
  return sql;
}
// The open-ended ones that may owe are three disjoint ranges of the owner's indexes, so that only
// they are read, not every running tenancy of the owner: settled up to no date, settled up to one
// before the earliest today, and settled up to it or later with a rent change after the latest
// (the last by the rent change's date: the settled date is tested as an expression, not a range).
// Their properties are then read by id (ownPickedReachSQL): joined to them here, PostgreSQL took
// the rows that may owe for many more than they are (it counts the open rows and those not settled
// up to today apart: 1,356 against 98 of 2,000) and hashed every property of the manager for them.
// The rows of `select` (over alias w) that ownLooseWatchSQL reads, with `also` on each.
// Those ending from the earliest today on ($3 to $5) that end within the days asked ($4) or may owe.
std::string ownLooseEnding(std::string_view select, std::string_view also) {
  return std::string(select) + " WHERE w.owner_id = $1::uuid AND " + std::string(also) +
         "w.end_date >= $3::date AND w.end_date <= $5::date AND (w.end_date <= $4::date OR " + std::string(kMayOwe) +
         ")";
}
std::string ownLoose(std::string_view select, std::string_view also) {
  return arrears::openMayOweRanges(std::string(select) + " WHERE w.owner_id = $1::uuid AND " + std::string(also), 2,
                                   3) +
         " UNION ALL " + ownLooseEnding(select, also);
}
// A kept row running after every jurisdiction's today with a kept figure for each of them, its
// figure tested off the indexes (arrears::keptFigureHoldsOffIndexSQL): SQLite took the (owner_id,
// kept_...) range for the few that may owe and walked every row of the owner (18 ms at 2,000
// properties, against the ranges of those that may owe).
const std::string kKeptHolds =
    arrears::keptFigureHoldsOffIndexSQL(2, 3) + " AND (w.end_date IS NULL OR w.end_date > $2::date)";
const std::string& ownLooseWatchSQL() {
  static const std::string all = ownLoose(kWatchSelect, "");
  return all;
}
// For the figures counted from the kept figures (ManagedArrearsOptions::keptFigures), with the
// arguments of ownLooseWatchSQL, the open-ended rows are not read by whether they may owe: those whose
// kept figure holds on every today are counted from the account's kept sums (ownKeptOpenSQL), and
// only the others are read, from the ranges of the kept_ indexes (ownLooseKeptSQL, with the rows
// ending from the earliest today that end within the days asked or may owe without a figure that
// holds). Those ending later that owe nothing are counted by the database (ownEndingCountedSQL), and
// those that may owe with a figure that holds are counted from their figures (ownKeptEndingSQL).
const std::string& ownLooseKeptSQL() {
  static const std::string sql =
      arrears::openLackingKeptFigure(kWatchColumns, 2, 3) + " UNION ALL " +
      ownLooseEnding(kWatchSelect, "NOT COALESCE(" + std::string(kKeptHolds) + ", false) AND ");
  return sql;
}
// The kept sums of the open-ended rows whose figure holds on every today (arrears::keptOpenFiguresSQL)
// less those of the own properties out of reach, each property's rows looked up by its index.
const std::string& ownKeptOpenSQL() {
  static const std::string outOfReach =
      "w.property_id = u.id AND w.owner_id = u.owner_id AND w.end_date IS NULL AND w.kept_until >= $2::date AND "
      "w.kept_on <= $3::date";
  static const auto sub = [](std::string_view what, std::string_view also) {
    return "(SELECT " + std::string(what) + " FROM " + arrears::keptRowsSQL() + " WHERE " + outOfReach +
           std::string(also) + ")";
  };
  static const std::string sql =
      "SELECT k.n - b.n, k.with_rent - b.with_rent, k.weekly - b.weekly, k.owing - b.owing, k.cents - b.cents FROM (" +
      arrears::keptOpenFiguresSQL(2, 3) +
      ") k, (SELECT COALESCE(SUM(c.n), 0)::bigint AS n, "
      "COALESCE(SUM(c.with_rent), 0)::bigint AS with_rent, COALESCE(SUM(c.weekly), 0)::bigint AS weekly, "
      "COALESCE(SUM(c.owing), 0)::bigint AS owing, COALESCE(SUM(c.cents), 0)::bigint AS cents FROM (SELECT " +
      sub("COUNT(*)", "") + " AS n, " + sub("COUNT(*)", " AND w.kept_counts") + " AS with_rent, " +
      sub("COALESCE(SUM(w.kept_weekly_cents), 0)", " AND w.kept_counts") + " AS weekly, " +
      sub("COUNT(*)", " AND w.kept_arrears_cents > 0") + " AS owing, " +
      sub("COALESCE(SUM(w.kept_arrears_cents), 0)", "") + " AS cents " + outOfReachProperties() + ") c) b";
  return sql;
}
// The rows ending after the days asked that owe nothing, of the properties in reach: how many, of
// them with rent above 0 and their weekly rent.
const std::string& ownEndingCountedSQL() {
  static const std::string outOfReach =
      "w.property_id = u.id AND w.owner_id = u.owner_id AND w.end_date > $4::date AND w.end_date <= $5::date AND " +
      std::string(kOwesNothing);
  static const std::string sql = "SELECT e.n - b.n, e.positive - b.positive, e.weekly - b.weekly FROM " +
                                 endingOwesNothingSQL() + ", " + outOfReachCountedSQL(outOfReach);
  return sql;
}
// Of the rows ending from the earliest today, those whose kept figure holds, of the properties in
// reach, counted by the database from their figures: how many, how many with rent above 0 in force
// and that rent a week, how many owe and what. Each kept row's property is looked up by its id (a
// subquery per row, not a join), so the statement reads the few kept rows and their own properties:
// joined, PostgreSQL hashed every property of the manager to match them.
const std::string& ownKeptEndingSQL() {
  static const std::string sql =
      "SELECT COUNT(*)::bigint, COALESCE(SUM(CASE WHEN k.kept_counts THEN 1 ELSE 0 END), 0)::bigint, "
      "COALESCE(SUM(CASE WHEN k.kept_counts THEN k.kept_weekly_cents ELSE 0 END), 0)::bigint, "
      "COALESCE(SUM(CASE WHEN k.kept_arrears_cents > 0 THEN 1 ELSE 0 END), 0)::bigint, "
      "COALESCE(SUM(k.kept_arrears_cents), 0)::bigint FROM (" +
      ownLooseEnding("SELECT w.property_id, w.kept_counts, w.kept_weekly_cents, w.kept_arrears_cents FROM " +
                         arrears::keptRowsSQL(),
                     std::string(kKeptHolds) + " AND ") +
      ") k WHERE (SELECT 1 FROM properties p WHERE p.id = k.property_id AND p.owner_id = $1::uuid AND " +
      pmReachEachSQL("p", 1) + ") = 1";
  return sql;
}
// The properties' statement's columns of a property of the reach (p), as addProperty reads them.
const std::string& reachPropertySelect() {
  static const std::string sql =
      "SELECT p.id::text, p.owner_id = $1::uuid, COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), " +
      model::StreetLabelSQL("p") + " || ', ' || p.city, p.landlord_contact_id::text FROM ";
  return sql;
}
// The manager's ($1) own properties picked ($2) that are in reach, with those columns.
const std::string& ownPickedReachSQL() {
  static const std::string sql = reachPropertySelect() +
                                 "properties p WHERE p.owner_id = $1::uuid AND p.id = ANY($2::uuid[]) AND " +
                                 pmReachEachSQL("p", 1);
  return sql;
}
// The properties in reach ($1 the manager): those of the own account flagged or linked to a contact
// (kept), and those assigned to the manager that are not among them (one open assignment a property).
const std::string& reachCountSQL() {
  static const std::string sql =
      "SELECT " + pmOwnReachCountSQL(1) +
      "::bigint + (SELECT COUNT(*) FROM "
      "pm_property_assignments reach_a JOIN properties p ON p.id = reach_a.property_id WHERE " +
      pmOpenAssignmentSQL(1) +
      " AND NOT (p.owner_id = $1::uuid AND (p.landlord_contact_id IS NOT NULL OR COALESCE(p.is_pm_managed, false))))::bigint";
  return sql;
}
// The other accounts' properties assigned to the manager ($1), with the same columns.
const std::string& assignedReachSQL() {
  static const std::string sql =
      reachPropertySelect() + "pm_property_assignments reach_a JOIN properties p ON p.id = reach_a.property_id WHERE " +
      pmOpenAssignmentSQL(1) + " AND p.owner_id <> $1::uuid";
  return sql;
}

// The tenancies picked by id ($2) with their payment totals (and for the roll their type), of the
// manager's own account ($1) or of properties in reach.
std::string ownPickedTenanciesSQL(ManagedDetail detail) {
  return tenancySelect(detail) + " FROM tenancies t" + tenancyJoins() +
         " WHERE t.owner_id = $1::uuid AND t.id = ANY($2::uuid[])";
}
std::string assignedPickedTenanciesSQL(ManagedDetail detail) {
  return tenancySelect(detail) +
         " FROM properties p JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id AND t.id = ANY($3::uuid[])" +
         tenancyJoins() + pickedSQL();
}
// For the figures alone, the same columns from the tenancies' kept arrears rows: neither the
// tenancies nor their payment totals are read (the schedules are, by property, as for the roll).
constexpr std::string_view kKeptTenancySelect =
    "SELECT w.property_id::text, w.tenancy_id::text, w.start_date::text, w.end_date::text, w.arrears_from::text, "
    "w.activated_at::text, w.paid_cents::bigint";
std::string ownKeptTenanciesSQL() {
  return std::string(kKeptTenancySelect) + " FROM " + arrears::keptRowsSQL() +
         " WHERE w.owner_id = $1::uuid AND w.tenancy_id = ANY($2::uuid[])";
}
std::string assignedKeptTenanciesSQL() {
  return std::string(kKeptTenancySelect) + " FROM properties p JOIN " + arrears::keptRowsSQL() +
         " ON w.property_id = p.id AND w.owner_id = p.owner_id AND "
         "w.tenancy_id = ANY($3::uuid[])" +
         pickedSQL();
}
struct PickedStatements {
  std::string own, assigned;
};
const PickedStatements& pickedStatements(bool roll) {
  static const PickedStatements figures{ownKeptTenanciesSQL(), assignedKeptTenanciesSQL()},
      rollOnes{ownPickedTenanciesSQL(ManagedDetail::Roll), assignedPickedTenanciesSQL(ManagedDetail::Roll)};
  return roll ? rollOnes : figures;
}

}  // namespace

namespace {

// One row more in the figures of a run of the roll.
void addToTotals(ManagedTotals& t, std::int64_t weeklyCents, std::int64_t arrearsCents) {
  ++t.Tenancies;
  t.WeeklyRentCents += weeklyCents;
  if (arrearsCents > 0) {
    ++t.InArrears;
    t.ArrearsCents += arrearsCents;
  }
}

// What the scan of the reach keeps of a property.
struct ScanProperty {
  bool own = false;
  std::string id, today;
  std::string address, contactID, contactName;  // for the roll
  TenancyArrearsBasis basis;
  std::uint32_t rank = 0;  // its place in roll order (equal for equal contact and address)
};

// Keyed by a normalised id, looked up by the row's text without a copy when it is normal already.
template <class V>
using IDMap = runtime::TextMap<V>;

template <class V>
auto findID(IDMap<V>& map, std::string_view id) {
  const bool normal = std::none_of(id.begin(), id.end(), [](char ch) { return ch >= 'A' && ch <= 'Z'; });
  return normal ? map.find(id) : map.find(store::NormalizeID(id));
}

// A running tenancy that owes nothing, counted from its kept row.
struct KeptRow {
  const ScanProperty* property = nullptr;
  std::string id;
  std::string end;  // empty: none
  std::int64_t weeklyCents = 0;
};

// A tenancy that may owe counted by its kept arrears figure, and owing by it (figuredRows).
struct FiguredRow {
  const ScanProperty* property = nullptr;
  std::string id;
  std::string end;  // empty: none
  std::int64_t weeklyCents = 0, arrearsCents = 0;
  std::optional<rent::Date> overdueSince;  // the figure's; none when it lacks it
};

// What readManagedArrears reads: the properties in reach, the kept rows asked for, the rows owing by
// their figures (figuredRows) and the rows read in full and worked out (their rent in force above 0).
struct ArrearsScan {
  IDMap<ScanProperty> properties;
  std::vector<KeptRow> kept;
  std::vector<FiguredRow> figured;
  std::vector<ManagedTenancy> full;
};

// The tenancies picked by id, read in full and worked out on their property's today (properties:
// theirs, as the scan keeps them; own, of the manager's own account; others, of the other accounts'
// properties in reach, assigned the ids of those properties): each running on that day with rent
// in force above 0 is added to out and counted in counts (WithRent, WeeklyRentCents). For the roll,
// with the tenancy type, address and landlord contact; else the tenancy from its kept row. The
// schedules are read by property.
void workOutPicked(store::Querier& q, const std::string& manager, IDMap<ScanProperty>& properties,
                   const std::vector<std::string>& assigned, const std::vector<std::string>& ownMayOwe,
                   const std::vector<std::string>& assignedMayOwe, bool roll, ManagedReachCounts& counts,
                   std::vector<ManagedTenancy>& out) {
  struct Read {
    ManagedTenancy row;
    std::optional<std::string> activatedAt;
    std::int64_t paidCents = 0;
    ScanProperty* property = nullptr;
  };
  std::vector<Read> reads;
  std::vector<std::string> ownProps, assignedProps;
  const auto readTenancies = [&](store::Rows rows, bool own) {
    while (rows.Next()) {
      auto it = findID(properties, textOf(rows, kTenancyProperty));
      if (it == properties.end() || it->second.own != own) continue;
      Read& r = reads.emplace_back();
      r.property = &it->second;
      scanTenancy(rows, r.row, r.activatedAt, r.paidCents);
      if (roll) r.row.TenancyType = textOf(rows, kType);
      (own ? ownProps : assignedProps).push_back(it->first);
    }
  };
  const PickedStatements& picked = pickedStatements(roll);
  if (!ownMayOwe.empty()) readTenancies(q.Query(picked.own, {manager, ownMayOwe}), true);
  if (!assignedMayOwe.empty()) readTenancies(q.Query(picked.assigned, {manager, assigned, assignedMayOwe}), false);
  const auto readRent = [&](store::Rows rows, bool own) {
    while (rows.Next()) {
      auto it = findID(properties, textOf(rows, kRentProperty));
      if (it == properties.end() || it->second.own != own) continue;
      if (auto d = rent::ParseDate(textOf(rows, kEffective)))
        it->second.basis.schedule.emplace_back(*d, intOf(rows, kWeekly), intOf(rows, kPerPeriod),
                                               std::string(textOf(rows, kFrequency)));
    }
  };
  for (auto* ids : {&ownProps, &assignedProps}) {
    std::sort(ids->begin(), ids->end());
    ids->erase(std::unique(ids->begin(), ids->end()), ids->end());
  }
  // The schedules of their properties only, picked by id.
  if (!ownProps.empty())
    readRent(q.Query(std::string(kRentSelect) + " WHERE r.owner_id = $1::uuid AND r.property_id = ANY($2::uuid[])",
                     {manager, ownProps}),
             true);
  if (!assignedProps.empty()) readRent(q.Query(assignedRentStatement(), {manager, assignedProps}), false);
  for (auto& [id, prop] : properties) {
    auto& schedule = prop.basis.schedule;
    if (schedule.empty()) continue;
    std::sort(schedule.begin(), schedule.end(),
              [](const rent::RentChange& a, const rent::RentChange& b) { return a.date < b.date; });
    for (const auto& change : schedule) prop.basis.frequencies.push_back(change.frequency);
  }
  for (auto& r : reads) {
    ScanProperty& prop = *r.property;
    if (r.row.EndDate && !(*r.row.EndDate > prop.today)) continue;
    auto today = rent::ParseDate(prop.today);
    if (!today || !rent::ParseDate(r.row.StartDate)) continue;
    if (!workOutRow(r.row, prop.basis, r.activatedAt, r.paidCents, prop.today, *today)) continue;
    r.row.PropertyID = prop.id;
    if (roll) {
      r.row.PropertyAddress = prop.address;
      r.row.ContactID = prop.contactID;
      r.row.ContactName = prop.contactName;
    }
    ++counts.WithRent;
    counts.WeeklyRentCents += r.row.WeeklyRentCents;
    out.push_back(std::move(r.row));
  }
}

void scanManagedArrears(store::Querier& q, const runtime::Clock& clock, const std::string& manager,
                        ManagedReachCounts& counts, const ManagedArrearsOptions& options, ArrearsScan& scan) {
  // The earliest and latest local date of any jurisdiction bound the statements; each row is then
  // judged on its own property's date.
  std::string earliest, latest;
  for (const auto* rules : jurisdiction::All()) {
    std::string d = rules->Now(clock).DateText();
    if (earliest.empty() || d < earliest) earliest = d;
    if (latest.empty() || d > latest) latest = d;
  }
  // The last end date of a tenancy that ends within the days asked on any of those dates.
  std::string latestAndDays = latest;
  if (options.endingWithinDays > 0)
    if (const auto d = rent::ParseDate(latest))
      latestAndDays = rent::FormatDate(*d + std::chrono::days{options.endingWithinDays});
  const bool roll = options.roll;
  // For the roll, each property keeps the contact it names, and the names of the manager's landlord
  // contacts are read only once a row is to be made with them (a property naming none of them then
  // shows none): the figures alone make no row of a tenancy that owes nothing.
  const auto nameContacts = [&] {
    if (!roll) return;
    IDMap<std::string> contactNames;
    // The whole roll names every contact; the rows that may owe, only their properties' contacts,
    // each looked up by id (a few among the manager's hundreds).
    std::vector<std::string> named;
    if (!options.everyRow) {
      for (const auto& [id, prop] : scan.properties)
        if (!prop.contactID.empty()) named.push_back(prop.contactID);
      std::sort(named.begin(), named.end());
      named.erase(std::unique(named.begin(), named.end()), named.end());
      if (named.empty()) return;
    }
    auto contacts = options.everyRow
                        ? q.Query("SELECT id::text, name FROM landlord_contacts WHERE owner_id = $1::uuid", {manager})
                        : q.Query(
                              "SELECT id::text, name FROM landlord_contacts WHERE owner_id = $1::uuid AND id = "
                              "ANY($2::uuid[])",
                              {manager, named});
    while (contacts.Next()) contactNames.emplace(store::NormalizeID(textOf(contacts, 0)), textOf(contacts, 1));
    for (auto& [id, prop] : scan.properties) {
      if (prop.contactID.empty()) continue;
      if (auto c = contactNames.find(prop.contactID); c != contactNames.end()) prop.contactName = c->second;
      else prop.contactID.clear();
    }
  };
  auto& properties = scan.properties;
  std::map<std::pair<std::string, std::string>, std::string> todayOf;
  std::vector<std::string> assigned;
  bool anyOwn = false;
  // A property of the reach from the current row: its id, whether the manager's own, country and
  // state, and for the roll its address and landlord contact, at the columns given.
  struct PropertyColumns {
    int id, own, country, state, address, contact;
  };
  const auto addProperty = [&](const store::Rows& rows, const PropertyColumns& at) -> ScanProperty& {
    auto [it, fresh] = properties.try_emplace(store::NormalizeID(textOf(rows, at.id)));
    ScanProperty& prop = it->second;
    if (!fresh) return prop;
    prop.id = it->first;
    prop.own = boolOf(rows, at.own);
    if (prop.own) anyOwn = true;
    else assigned.push_back(prop.id);
    const std::string_view country = textOf(rows, at.country), state = textOf(rows, at.state);
    auto day = todayOf.find(std::pair<std::string, std::string>(country, state));
    if (day == todayOf.end()) {
      day = todayOf.emplace(std::pair<std::string, std::string>(country, state), std::string()).first;
      day->second = jurisdiction::ForProperty(day->first.first, day->first.second).Now(clock).DateText();
    }
    prop.today = day->second;
    if (roll) {
      prop.address = textOf(rows, at.address);
      if (const std::string_view contact = textOf(rows, at.contact); !contact.empty())
        prop.contactID = store::NormalizeID(contact);
    }
    return prop;
  };
  counts = {};
  // Running after its property's today; those that may owe on that day, and those ending within the
  // days asked, are read in full; the others are counted with their kept rent.
  std::vector<std::string> ownMayOwe, assignedMayOwe;
  // A kept row as judge reads it: views into the row just read, or into one kept.
  struct WatchView {
    std::string_view tenancy, end, settled, latest;
    bool positive = false;
    std::int64_t weekly = 0;
    // Its kept figure, when it has one: the run of days it holds for, and its counts.
    bool kept = false, keptCounts = false;
    std::int64_t keptWeekly = 0, keptArrears = 0;
    std::string_view keptSince;  // empty: none
    std::string_view keptOn, keptUntil;
    // Whether the figure holds on the property's today (ISO dates compare as text).
    bool keptOnDay(std::string_view today) const { return kept && arrears::KeptFigureHolds(keptOn, keptUntil, today); }
  };
  const auto viewOf = [&](const store::Rows& rows) {
    WatchView v{textOf(rows, kWatchTenancy), textOf(rows, kWatchEnd),      textOf(rows, kWatchSettled),
                textOf(rows, kWatchLatest),  boolOf(rows, kWatchPositive), intOf(rows, kWatchWeekly)};
    const std::string_view until = textOf(rows, kKeptUntil), on = textOf(rows, kKeptOn);
    v.kept = !on.empty() && !until.empty();
    if (v.kept) {
      v.keptOn = on.substr(0, 10);
      v.keptUntil = until.substr(0, 10);
      v.keptCounts = boolOf(rows, kKeptCounts);
      v.keptWeekly = intOf(rows, kKeptWeekly);
      v.keptArrears = intOf(rows, kKeptArrears);
      v.keptSince = textOf(rows, kKeptOverdueSince);
    }
    return v;
  };
  const auto judge = [&](const WatchView& w, ScanProperty& prop, bool own) {
    const std::string& today = prop.today;
    const std::string_view end = w.end;
    if (!end.empty() && !(end > today)) return;
    ++counts.RunningTenancies;
    const std::string_view settled = w.settled, latest = w.latest;
    // A figure counts on the property's own today: on a day when the jurisdictions' todays differ, a
    // figure kept from one of them holds on its own property's.
    const bool kept = w.keptOnDay(today);
    const bool byKeptFigures = options.keptFigures && kept;
    const bool mayOwe = arrears::MayOwe({settled, latest, w.positive}, today);
    bool ending = false;
    if (!byKeptFigures && (!mayOwe || options.figuredRows) && options.endingWithinDays >= 0 && !end.empty()) {
      const auto endDate = rent::ParseDate(end), on = rent::ParseDate(today);
      ending = !endDate || !on || rent::WholeDays(*on, *endDate) <= options.endingWithinDays;
    }
    if (byKeptFigures || (options.figuredRows && kept && mayOwe && !ending)) {
      // By its figure: running on its today, so counted exactly when its rent in force is above 0;
      // what it owes is added to the kept figures' totals, or (figuredRows) it is a row.
      if (!w.keptCounts) return;
      ++counts.WithRent;
      counts.WeeklyRentCents += w.keptWeekly;
      if (w.keptArrears <= 0) return;
      if (byKeptFigures) {
        ++counts.KeptInArrears;
        counts.KeptArrearsCents += w.keptArrears;
      } else {
        scan.figured.push_back({&prop, store::NormalizeID(w.tenancy), std::string(end), w.keptWeekly, w.keptArrears,
                                rent::ParseDate(w.keptSince.substr(0, 10))});
      }
      return;
    }
    if (mayOwe || ending) {
      (own ? ownMayOwe : assignedMayOwe).push_back(store::NormalizeID(w.tenancy));
    } else if (w.positive) {
      ++counts.WithRent;
      const std::int64_t weekly = w.weekly;
      counts.WeeklyRentCents += weekly;
      if (options.everyRow) {
        KeptRow& k = scan.kept.emplace_back();
        k.property = &prop;
        k.id = store::NormalizeID(w.tenancy);
        k.weeklyCents = weekly;
        k.end = end;  // a date fits in the string itself
      }
    }
  };
  const auto readWatch = [&](store::Rows rows, bool own) {
    while (rows.Next()) {
      auto it = findID(properties, textOf(rows, kWatchProperty));
      if (it == properties.end() || it->second.own != own) continue;
      judge(viewOf(rows), it->second, own);
    }
  };
  if (!options.everyRow) {
    // The figures alone: the database counts the manager's own running tenancies that owe nothing
    // on any jurisdiction's today and end after the days asked (from the owner's index, each
    // property tested against the reach's id list), and gives the others with their property, to
    // be judged here on the property's own date; the other accounts' properties in reach (a few,
    // each looked up by id) are read as for the roll.
    const bool byKept = options.keptFigures;
    // Counted from the kept figures, the own rows are bounded by the todays of the places the
    // manager's own properties are in, as the arrears job keeps their figures: while New Zealand is
    // a day ahead of Western Australia, a manager with no property there reads its figures as
    // holding, not every row as lacking one.
    std::string ownLatest = latest, ownEarliest = earliest, ownLatestAndDays = latestAndDays;
    if (byKept) {
      static const std::string placesSQL = "SELECT " + jurisdiction::OwnPlacesSQL();
      static_assert(jurisdiction::kRecordCount == 9, "one column a place");
      std::array<bool, jurisdiction::kRecordCount> used{};
      q.QueryRow(placesSQL, {manager})
          .Scan(used[0], used[1], used[2], used[3], used[4], used[5], used[6], used[7], used[8]);
      const auto todays = jurisdiction::Todays::At(clock.Now(), jurisdiction::GetByCode("NZ")).OwnPlaces(used);
      ownLatest = todays.Latest();
      ownEarliest = todays.Earliest();
      ownLatestAndDays = ownLatest;
      if (options.endingWithinDays > 0)
        if (const auto d = rent::ParseDate(ownLatest))
          ownLatestAndDays = rent::FormatDate(*d + std::chrono::days{options.endingWithinDays});
    }
    const std::vector<store::Arg> own{manager, ownLatest, ownEarliest, ownLatestAndDays,
                                      std::string(tenancy::kAfterAnyEndDate)};
    const std::string& loose = byKept ? ownLooseKeptSQL() : ownLooseWatchSQL();
    const std::string& counted = byKept ? ownEndingCountedSQL() : ownCountedWatchSQL();
    const std::string& others = assignedReachSQL();
    // (A statement refers to its arguments: they outlive the prefetch.)
    const std::vector<store::Arg> managerOnly{manager}, ownDays{manager, ownLatest, ownEarliest};
    std::vector<store::Statement> ahead;
    if (options.properties) ahead.push_back({reachCountSQL(), managerOnly});
    ahead.push_back({counted, own});
    if (byKept) {
      ahead.push_back({ownKeptOpenSQL(), ownDays});
      ahead.push_back({ownKeptEndingSQL(), own});
    }
    ahead.push_back({loose, own});
    ahead.push_back({others, managerOnly});
    q.Prefetch(ahead);
    if (options.properties) q.QueryRow(reachCountSQL(), {manager}).Scan(counts.Properties);
    std::int64_t running = 0, withRent = 0, weekly = 0;
    q.QueryRow(counted, own).Scan(running, withRent, weekly);
    if (byKept) {
      for (const auto& [sql, args] : {std::pair{&ownKeptOpenSQL(), &ownDays}, std::pair{&ownKeptEndingSQL(), &own}}) {
        std::int64_t keptRunning = 0, keptWithRent = 0, keptWeekly = 0, keptOwing = 0, keptCents = 0;
        q.QueryRow(*sql, *args).Scan(keptRunning, keptWithRent, keptWeekly, keptOwing, keptCents);
        running += keptRunning;
        withRent += keptWithRent;
        weekly += keptWeekly;
        counts.KeptInArrears += keptOwing;
        counts.KeptArrearsCents += keptCents;
      }
    }
    {
      // The rows kept as read, then judged once their properties in reach are read.
      struct Loose {
        std::string property, tenancy, end, settled, latest;
        bool positive = false;
        std::int64_t weekly = 0;
        bool kept = false, keptCounts = false;
        std::int64_t keptWeekly = 0, keptArrears = 0;
        std::string keptSince, keptOn, keptUntil;
        WatchView view() const {
          return {tenancy,    end,        settled,     latest,    positive, weekly,   kept,
                  keptCounts, keptWeekly, keptArrears, keptSince, keptOn,   keptUntil};
        }
      };
      std::vector<Loose> rowsRead;
      std::vector<std::string> ids;
      {
        auto rows = q.Query(loose, own);
        while (rows.Next()) {
          const WatchView v = viewOf(rows);
          rowsRead.push_back({store::NormalizeID(textOf(rows, kWatchProperty)), std::string(v.tenancy),
                              std::string(v.end), std::string(v.settled), std::string(v.latest), v.positive, v.weekly,
                              v.kept, v.keptCounts, v.keptWeekly, v.keptArrears, std::string(v.keptSince),
                              std::string(v.keptOn), std::string(v.keptUntil)});
          ids.push_back(rowsRead.back().property);
        }
      }
      std::sort(ids.begin(), ids.end());
      ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
      if (!ids.empty()) {
        auto rows = q.Query(ownPickedReachSQL(), {manager, ids});
        while (rows.Next()) addProperty(rows, {kPropertyID, kPropertyOwn, kCountry, kState, kAddress, kContactID});
      }
      for (const Loose& l : rowsRead) {
        auto it = properties.find(l.property);
        if (it == properties.end() || !it->second.own) continue;
        judge(l.view(), it->second, true);
      }
    }
    {
      auto rows = q.Query(others, {manager});
      while (rows.Next()) addProperty(rows, {kPropertyID, kPropertyOwn, kCountry, kState, kAddress, kContactID});
    }
    counts.RunningTenancies += running;
    counts.WithRent += withRent;
    counts.WeeklyRentCents += weekly;
    if (!assigned.empty()) readWatch(q.Query(assignedWatchSQL(), {manager, assigned, earliest}), false);
  } else {
    const std::string& reachSQL = statementsOf(ManagedDetail::Roll).properties;
    const std::vector<store::Arg> reach{manager}, ownArgs{manager, earliest, std::string(tenancy::kAfterAnyEndDate)};
    q.Prefetch({{reachSQL, reach}, {ownWatchSQL(), ownArgs}});
    {
      auto rows = q.Query(reachSQL, reach);
      while (rows.Next()) addProperty(rows, {kPropertyID, kPropertyOwn, kCountry, kState, kAddress, kContactID});
    }
    counts.Properties = static_cast<std::int64_t>(properties.size());
    if (anyOwn) readWatch(q.Query(ownWatchSQL(), ownArgs), true);
    if (!assigned.empty()) readWatch(q.Query(assignedWatchSQL(), {manager, assigned, earliest}), false);
  }
  if (options.everyRow || !scan.figured.empty() || !ownMayOwe.empty() || !assignedMayOwe.empty()) nameContacts();
  if (ownMayOwe.empty() && assignedMayOwe.empty()) return;
  workOutPicked(q, manager, properties, assigned, ownMayOwe, assignedMayOwe, roll, counts, scan.full);
}

// A row from what the scan keeps of a tenancy: its id, property, end date and weekly rent.
ManagedTenancy scannedRow(const ScanProperty& prop, const std::string& id, std::string_view end,
                          std::int64_t weeklyCents, bool roll) {
  ManagedTenancy t;
  t.ID = id;
  t.PropertyID = prop.id;
  if (!end.empty()) t.EndDate = std::string(end);
  t.WeeklyRentCents = weeklyCents;
  t.Today = prop.today;
  if (roll) {
    t.PropertyAddress = prop.address;
    t.ContactID = prop.contactID;
    t.ContactName = prop.contactName;
  }
  return t;
}

ManagedTenancy fromKept(const KeptRow& k, bool roll) {
  ManagedTenancy t = scannedRow(*k.property, k.id, k.end, k.weeklyCents, roll);
  t.FromKeptRow = true;
  return t;
}

ManagedTenancy fromFigure(const FiguredRow& f, bool roll) {
  ManagedTenancy t = scannedRow(*f.property, f.id, f.end, f.weeklyCents, roll);
  t.FromKeptFigure = true;
  t.OnOwnProperty = f.property->own;
  t.ArrearsCents = f.arrearsCents;
  if (const auto today = rent::ParseDate(t.Today); today && f.overdueSince) {
    t.DaysInArrears = arrears::keptDaysInArrears(f.overdueSince, *today);
    t.KeptDaysInArrears = true;
  }
  return t;
}

// The rows made from their kept figures read in full and worked out, keeping their address and
// contact (completeManagedFigures); with daysAlone, not those whose figure gives their days in arrears.
void completeFigures(store::Querier& q, const std::string& manager, std::span<ManagedTenancy> rows,
                     bool daysAlone = false) {
  const auto completes = [daysAlone](const ManagedTenancy& t) {
    return t.FromKeptFigure && !(daysAlone && t.KeptDaysInArrears);
  };
  IDMap<ScanProperty> properties;
  std::vector<std::string> own, assignedIDs, assigned;
  for (const auto& t : rows) {
    if (!completes(t)) continue;
    (t.OnOwnProperty ? own : assignedIDs).push_back(t.ID);
    auto [it, fresh] = properties.try_emplace(t.PropertyID);
    if (!fresh) continue;
    ScanProperty& prop = it->second;
    prop.own = t.OnOwnProperty;
    prop.id = t.PropertyID;
    prop.today = t.Today;
    if (!prop.own) assigned.push_back(t.PropertyID);
  }
  if (own.empty() && assignedIDs.empty()) return;
  ManagedReachCounts unused;
  std::vector<ManagedTenancy> worked;
  workOutPicked(q, manager, properties, assigned, own, assignedIDs, false, unused, worked);
  IDMap<ManagedTenancy*> byID;
  for (auto& t : worked) byID.emplace(t.ID, &t);
  for (auto& t : rows) {
    if (!completes(t)) continue;
    auto it = byID.find(t.ID);
    if (it == byID.end()) continue;
    ManagedTenancy& full = *it->second;
    full.PropertyAddress = std::move(t.PropertyAddress);
    full.ContactID = std::move(t.ContactID);
    full.ContactName = std::move(t.ContactName);
    t = std::move(full);
  }
}

// Roll order of the properties: ranks equal for the same contact and address, so that their
// tenancies then go by id as inRollOrder has them.
void rankProperties(IDMap<ScanProperty>& properties) {
  std::vector<ScanProperty*> order;
  order.reserve(properties.size());
  for (auto& [id, prop] : properties) order.push_back(&prop);
  const auto before = [](const ScanProperty* a, const ScanProperty* b) {
    if (a->contactID.empty() != b->contactID.empty()) return b->contactID.empty();
    if (a->contactName != b->contactName) return a->contactName < b->contactName;
    if (a->contactID != b->contactID) return a->contactID < b->contactID;
    return a->address < b->address;
  };
  std::sort(order.begin(), order.end(), before);
  std::uint32_t rank = 0;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && before(order[i - 1], order[i])) ++rank;
    order[i]->rank = rank;
  }
}

// A page of the roll that the manager's landlord contacts fill, read by those contacts alone in roll
// order (their properties and the kept rows of their running tenancies, each contact's from the
// owner's contact index): their rows are judged as scanManagedArrears judges them, those that may
// owe taken from the figures over the whole reach (figures: readManagedArrears' rows with kept
// figures, those read in full) or from their kept figure when it holds for every jurisdiction's
// today (those of them on the page then read in full, for their rent as set), and the whole roll's
// figures are those counts. Every contact read is read whole, so that the page's contacts have
// their figures over their whole run. Another account's property names its
// own account's contact, never the manager's, so the manager's contacts' properties are the
// manager's own (the properties are read first, CROSS JOIN holding SQLite to that order: from the
// owner's whole index of kept rows it would look up each row's property).
//
// The first page reads a few contacts at a time, in roll order from the owner's name index, until
// their rows fill it. A later page first counts each contact's rows from the contacts' kept counts
// and the few kept rows that depend on the day (rowsPerContact), so that only the contacts of the
// page are read whole.
//
// Empty when the contacts' rows do not fill the page (the properties without a contact then come on
// it): the caller reads the whole roll.
class ContactRollReader {
 public:
  ContactRollReader(store::Querier& q, const runtime::Clock& clock, const std::string& manager,
                    std::vector<ManagedTenancy>& figures)
      : q_(q), clock_(clock), manager_(manager) {
    for (const auto* rules : jurisdiction::All()) {
      std::string d = rules->Now(clock).DateText();
      if (earliest_.empty() || d < earliest_) earliest_ = d;
      if (latest_.empty() || d > latest_) latest_ = d;
    }
    for (auto& t : figures) mayOwe_.emplace(t.ID, &t);
  }

  std::optional<ManagedRollPage> page(int page, size_t pageSize, const ManagedReachCounts& counts,
                                      const std::vector<ManagedTenancy>& figures) {
    const auto withRent = static_cast<size_t>(std::max<std::int64_t>(0, counts.WithRent));
    if (withRent <= pageSize) return std::nullopt;
    const size_t pages = (withRent + pageSize - 1) / pageSize;
    ManagedRollPage out;
    out.Page = static_cast<int>(std::clamp<size_t>(static_cast<size_t>(std::max(page, 1)), 1, pages));
    out.Totals.Tenancies = counts.WithRent;
    out.Totals.WeeklyRentCents = counts.WeeklyRentCents;
    out.Totals.InArrears = counts.KeptInArrears;
    out.Totals.ArrearsCents = counts.KeptArrearsCents;
    for (const auto& t : figures)
      if (t.ArrearsCents > 0) {
        ++out.Totals.InArrears;
        out.Totals.ArrearsCents += t.ArrearsCents;
      }
    const size_t from = static_cast<size_t>(out.Page - 1) * pageSize, to = std::min(withRent, from + pageSize);
    std::vector<ManagedTenancy> rows;
    size_t skipped = 0;  // the rows of the contacts before those read
    if (out.Page == 1) {
      size_t chunk = 8;
      while (rows.size() < to) {
        const std::vector<std::string> ids = nextContacts(chunk);
        if (ids.empty()) return std::nullopt;
        chunk *= 2;
        readContacts(ids, rows);
      }
    } else {
      nextContacts(std::nullopt);
      const std::vector<size_t> n = rowsPerContact();
      size_t first = 0, before = 0;
      for (; first < n.size() && before + n[first] <= from; ++first) before += n[first];
      size_t last = first, upTo = before;
      for (; last < n.size() && upTo < to; ++last) upTo += n[last];
      if (upTo < to) return std::nullopt;
      std::vector<std::string> ids;
      for (size_t i = first; i < last; ++i) ids.push_back(contacts_[i].second);
      readContacts(ids, rows);
      // The counts and the rows read are one judgement; should they ever differ, the whole roll decides.
      if (rows.size() != upTo - before) return std::nullopt;
      skipped = before;
    }
    std::sort(rows.begin(), rows.end(), inRollOrder);
    // Each contact of the page over its whole run: every contact read is read whole.
    const size_t pageFrom = from - skipped, pageTo = to - skipped;
    for (size_t i = pageFrom; i < pageTo;) {
      ManagedTotals& run = out.ContactRuns.emplace_back();
      size_t end = i;
      while (end > 0 && rows[end - 1].ContactID == rows[i].ContactID) --end;
      for (; end < rows.size() && rows[end].ContactID == rows[i].ContactID; ++end)
        addToTotals(run, rows[end].WeeklyRentCents, rows[end].ArrearsCents);
      i = std::min(end, pageTo);
    }
    out.Rows.reserve(pageTo - pageFrom);
    for (size_t i = pageFrom; i < pageTo; ++i) out.Rows.push_back(std::move(rows[i]));
    completeFigures(q_, manager_, out.Rows);
    return out;
  }

 private:
  // The ids of the next `count` (all when none) of the manager's landlord contacts in roll order
  // (name, then id, in byte order: one range of the owner's name index on SQLite), added to
  // contacts_; none after the last.
  std::vector<std::string> nextContacts(std::optional<size_t> count) {
    static const std::string all =
        "SELECT id::text, name FROM landlord_contacts WHERE owner_id = $1::uuid ORDER BY name COLLATE \"C\", id";
    static const std::string some = all + " LIMIT $2 OFFSET $3";
    std::vector<std::string> ids;
    auto rows =
        count
            ? q_.Query(some, {manager_, static_cast<std::int64_t>(*count), static_cast<std::int64_t>(contacts_.size())})
            : q_.Query(all, {manager_});
    while (rows.Next()) {
      std::string id = store::NormalizeID(textOf(rows, 0));
      contactAt_.emplace(id, contacts_.size());
      contacts_.emplace_back(std::string(textOf(rows, 1)), id);
      ids.push_back(std::move(id));
    }
    return ids;
  }

  const std::string& todayOf(std::string_view country, std::string_view state) {
    auto day = todayOf_.find(std::pair<std::string, std::string>(country, state));
    if (day == todayOf_.end()) {
      day = todayOf_.emplace(std::pair<std::string, std::string>(country, state), std::string()).first;
      day->second = jurisdiction::ForProperty(day->first.first, day->first.second).Now(clock_).DateText();
    }
    return day->second;
  }

  // Whether a running tenancy's kept row makes a row of the roll on its property's today: one that
  // may owe when the figures worked it out (its rent in force above 0), another when its rent is.
  enum class Kept { No, Row, Figured };
  static Kept judge(std::string_view today, std::string_view end, std::string_view settled, std::string_view latest,
                    bool positive, bool figured) {
    if (!end.empty() && !(end > today)) return Kept::No;
    if (arrears::MayOwe({settled, latest, positive}, today)) return figured ? Kept::Figured : Kept::No;
    return positive ? Kept::Row : Kept::No;
  }

  // Whether a kept row's figure (kept_until, kept_on, kept_counts at `at` on) holds on its property's
  // today and counts it as a row: as the figures over the reach judge it, so that a row they count by
  // its figure is not taken here for one read in full.
  static bool keptCounts(const store::Rows& rows, int at, std::string_view today) {
    return arrears::KeptFigureHolds(textOf(rows, at + 1), textOf(rows, at), today) && boolOf(rows, at + 2);
  }

  // How many rows of the roll each contact has, in roll order of the contacts: each contact's count
  // of open-ended rows with rent above 0 (tenancy::contactOpenRentTenanciesSQL), put right by the
  // few kept rows of the contacts' properties whose judgement depends on the day, each judged on
  // its property's today: the open-ended ones that may owe on some jurisdiction's today (three
  // ranges of the owner's index, as ownLooseWatchSQL reads them) and those with an end date still
  // running on the earliest today. Every other open-ended row owes nothing on every today and makes
  // a row exactly when its rent is above 0, as that count has it.
  std::vector<size_t> rowsPerContact() {
    static const std::string kept = "SELECT k.landlord_contact_id::text, k.open_rent_tenancies FROM (" +
                                    tenancy::contactOpenRentTenanciesSQL(1) + ") k";
    static const std::string loose =
        "SELECT w.property_id::text, w.tenancy_id::text, w.end_date::text, w.settled_until::text, w.latest_rent_date::text, "
        "w.rent_positive, w.latest_weekly_cents, p.landlord_contact_id::text, COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), "
        "w.kept_until::text, w.kept_on::text, w.kept_counts FROM " +
        arrears::keptRowsSQL() +
        " JOIN properties p ON p.id = w.property_id AND p.owner_id = w.owner_id AND "
        "p.landlord_contact_id IS NOT NULL WHERE w.owner_id = $1::uuid AND ";
    static const std::string exceptions = arrears::openMayOweRanges(loose, 2, 3) + " UNION ALL " + loose +
                                          "w.end_date >= $3::date AND w.end_date <= $4::date";
    const std::vector<store::Arg> owner{manager_},
        ranges{manager_, latest_, earliest_, std::string(tenancy::kAfterAnyEndDate)};
    q_.Prefetch({{kept, owner}, {exceptions, ranges}});
    std::vector<std::int64_t> n(contacts_.size(), 0);
    {
      auto rows = q_.Query(kept, owner);
      while (rows.Next())
        if (auto c = findID(contactAt_, textOf(rows, 0)); c != contactAt_.end()) n[c->second] += intOf(rows, 1);
    }
    enum : int { kContact = kWatchWeekly + 1, kCountry, kState, kFigure };
    auto rows = q_.Query(exceptions, ranges);
    while (rows.Next()) {
      auto c = findID(contactAt_, textOf(rows, kContact));
      if (c == contactAt_.end()) continue;
      const std::string_view end = textOf(rows, kWatchEnd);
      const bool positive = boolOf(rows, kWatchPositive);
      if (end.empty() && positive) --n[c->second];  // counted in the kept count, judged here instead
      const std::string& today = todayOf(textOf(rows, kCountry), textOf(rows, kState));
      const bool figured =
          findID(mayOwe_, textOf(rows, kWatchTenancy)) != mayOwe_.end() || keptCounts(rows, kFigure, today);
      if (judge(today, end, textOf(rows, kWatchSettled), textOf(rows, kWatchLatest), positive, figured) != Kept::No)
        ++n[c->second];
    }
    std::vector<size_t> out(n.size(), 0);
    for (size_t i = 0; i < n.size(); ++i) out[i] = static_cast<size_t>(std::max<std::int64_t>(0, n[i]));
    return out;
  }

  // Every row of the roll of the contacts ids, added to rows (in no order).
  void readContacts(const std::vector<std::string>& ids, std::vector<ManagedTenancy>& rows) {
    static const std::string sql =
        "SELECT p.landlord_contact_id::text, p.id::text, COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), " +
        model::StreetLabelSQL("p") +
        " || ', ' || p.city, w.tenancy_id::text, w.end_date::text, w.settled_until::text, "
        "w.latest_rent_date::text, w.rent_positive, w.latest_weekly_cents, w.kept_until::text, w.kept_on::text, w.kept_counts, "
        "w.kept_weekly_cents, w.kept_arrears_cents FROM properties p CROSS JOIN " +
        arrears::keptRowsSQL() +
        " WHERE p.owner_id = $1::uuid AND p.landlord_contact_id = ANY($2::uuid[]) AND w.property_id = p.id AND "
        "w.owner_id = p.owner_id AND (w.end_date IS NULL OR w.end_date >= $3::date)";
    enum : int {
      kC,
      kP,
      kCountry,
      kState,
      kAddress,
      kT,
      kEnd,
      kSettled,
      kLatest,
      kPositive,
      kWeekly,
      kFigure,
      kFigureWeekly = kFigure + 3,
      kFigureArrears
    };
    if (ids.empty()) return;
    auto found = q_.Query(sql, {manager_, ids, earliest_});
    while (found.Next()) {
      auto c = findID(contactAt_, textOf(found, kC));
      if (c == contactAt_.end()) continue;
      const std::string& today = todayOf(textOf(found, kCountry), textOf(found, kState));
      const std::string_view end = textOf(found, kEnd);
      ManagedTenancy t;
      t.ID = store::NormalizeID(textOf(found, kT));
      auto full = mayOwe_.find(t.ID);
      const bool byFigure = full == mayOwe_.end() && keptCounts(found, kFigure, today);
      const Kept kept = judge(today, end, textOf(found, kSettled), textOf(found, kLatest), boolOf(found, kPositive),
                              full != mayOwe_.end() || byFigure);
      if (kept == Kept::No) continue;
      if (kept == Kept::Figured && !byFigure) {
        // Worked out with the figures.
        t = std::move(*full->second);
        mayOwe_.erase(full);
      } else if (kept == Kept::Figured) {
        // By its kept figure (read in full should it come on the page).
        t.PropertyID = store::NormalizeID(textOf(found, kP));
        if (!end.empty()) t.EndDate = std::string(end);
        t.WeeklyRentCents = intOf(found, kFigureWeekly);
        t.ArrearsCents = intOf(found, kFigureArrears);
        t.Today = today;
        t.FromKeptFigure = true;
      } else {
        t.FromKeptRow = true;
        t.PropertyID = store::NormalizeID(textOf(found, kP));
        if (!end.empty()) t.EndDate = std::string(end);
        t.WeeklyRentCents = intOf(found, kWeekly);
        t.Today = today;
      }
      t.PropertyAddress = textOf(found, kAddress);
      t.ContactID = contacts_[c->second].second;
      t.ContactName = contacts_[c->second].first;
      rows.push_back(std::move(t));
    }
  }

  store::Querier& q_;
  const runtime::Clock& clock_;
  const std::string& manager_;
  std::vector<std::pair<std::string, std::string>> contacts_;  // name, id (normalised), in roll order
  IDMap<size_t> contactAt_;                                    // a contact id to its place in roll order
  std::string earliest_, latest_;                              // the earliest and latest local date of any jurisdiction
  std::map<std::pair<std::string, std::string>, std::string> todayOf_;
  IDMap<ManagedTenancy*> mayOwe_;  // the rows read in full over the whole reach, by tenancy id
};

}  // namespace

std::vector<ManagedTenancy> readManagedArrears(store::Querier& q, const runtime::Clock& clock,
                                               std::string_view managerID, ManagedReachCounts& counts,
                                               const ManagedArrearsOptions& options) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  ArrearsScan scan;
  scanManagedArrears(q, clock, manager, counts, options, scan);
  std::vector<ManagedTenancy> out;
  out.reserve(scan.kept.size() + scan.figured.size() + scan.full.size());
  for (const auto& k : scan.kept) out.push_back(fromKept(k, options.roll));
  for (const auto& f : scan.figured) out.push_back(fromFigure(f, options.roll));
  for (auto& r : scan.full) out.push_back(std::move(r));
  if (!options.roll) return out;
  // The rows' positions are sorted and the rows moved once into that order (a row is a dozen strings).
  std::vector<std::uint32_t> order(out.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(),
                   [&out](std::uint32_t x, std::uint32_t y) { return inRollOrder(out[x], out[y]); });
  std::vector<ManagedTenancy> sorted;
  sorted.reserve(out.size());
  for (std::uint32_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

ManagedRollPage readManagedRollPage(store::Querier& q, const runtime::Clock& clock, std::string_view managerID,
                                    int page, size_t pageSize) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  pageSize = std::max<size_t>(1, pageSize);
  ManagedReachCounts counts;
  {
    // The figures over the whole reach, counted from the kept rows and figures, with those that may
    // owe without a figure read in full; then the page's own contacts.
    std::vector<ManagedTenancy> figures =
        readManagedArrears(q, clock, manager, counts, {-1, false, false, false, true});
    ContactRollReader contacts(q, clock, manager, figures);
    if (auto byContacts = contacts.page(page, pageSize, counts, figures)) return std::move(*byContacts);
  }
  ArrearsScan scan;
  scanManagedArrears(q, clock, manager, counts, {-1, true, true}, scan);
  rankProperties(scan.properties);
  // Every row of the roll as a light entry (its property's rank, its id, its figures), sorted; only
  // the page's rows are made whole.
  struct Entry {
    std::uint32_t rank;
    const std::string* id;
    const ScanProperty* property;
    std::int64_t weeklyCents, arrearsCents;
    std::int32_t kept, full;  // the index into scan.kept or scan.full, -1 for the other
  };
  std::vector<Entry> entries;
  entries.reserve(scan.kept.size() + scan.full.size());
  for (size_t i = 0; i < scan.kept.size(); ++i) {
    const KeptRow& k = scan.kept[i];
    entries.push_back({k.property->rank, &k.id, k.property, k.weeklyCents, 0, static_cast<std::int32_t>(i), -1});
  }
  for (size_t i = 0; i < scan.full.size(); ++i) {
    const ManagedTenancy& t = scan.full[i];
    const ScanProperty& prop = scan.properties.find(t.PropertyID)->second;
    entries.push_back({prop.rank, &t.ID, &prop, t.WeeklyRentCents, t.ArrearsCents, -1, static_cast<std::int32_t>(i)});
  }
  std::sort(entries.begin(), entries.end(),
            [](const Entry& a, const Entry& b) { return a.rank != b.rank ? a.rank < b.rank : *a.id < *b.id; });
  ManagedRollPage out;
  const auto add = [](ManagedTotals& t, const Entry& e) { addToTotals(t, e.weeklyCents, e.arrearsCents); };
  for (const auto& e : entries) add(out.Totals, e);
  const size_t pages = std::max<size_t>(1, (entries.size() + pageSize - 1) / pageSize);
  out.Page = static_cast<int>(std::clamp<size_t>(static_cast<size_t>(std::max(page, 1)), 1, pages));
  const size_t first = std::min(entries.size(), static_cast<size_t>(out.Page - 1) * pageSize);
  const size_t last = std::min(entries.size(), first + pageSize);
  for (size_t i = first; i < last; ++i) {
    const Entry& e = entries[i];
    if (e.kept >= 0) out.Rows.push_back(fromKept(scan.kept[static_cast<size_t>(e.kept)], true));
    else out.Rows.push_back(std::move(scan.full[static_cast<size_t>(e.full)]));
  }
  // Each contact of the page over its whole run of the roll, which may start on an earlier page and
  // go on to a later one.
  for (size_t i = first; i < last;) {
    const std::string& contact = entries[i].property->contactID;
    size_t from = i, to = i;
    while (from > 0 && entries[from - 1].property->contactID == contact) --from;
    while (to < entries.size() && entries[to].property->contactID == contact) ++to;
    ManagedTotals& run = out.ContactRuns.emplace_back();
    for (size_t j = from; j < to; ++j) add(run, entries[j]);
    i = std::min(to, last);
  }
  return out;
}

void completeManagedRent(store::Querier& q, std::string_view managerID, std::span<ManagedTenancy> rows) {
  std::vector<std::string> properties;
  for (const auto& r : rows)
    if (r.FromKeptRow) properties.push_back(r.PropertyID);
  if (properties.empty()) return;
  std::sort(properties.begin(), properties.end());
  properties.erase(std::unique(properties.begin(), properties.end()), properties.end());
  // Each property's latest row: the rent in force for a tenancy made from its kept row.
  std::unordered_map<std::string, std::pair<std::string, rent::RentChange>> latest;
  auto found = q.Query(assignedRentStatement(), {store::NormalizeID(managerID), properties});
  while (found.Next()) {
    auto d = rent::ParseDate(textOf(found, kEffective));
    if (!d) continue;
    auto& [frequency, row] = latest[store::NormalizeID(textOf(found, kRentProperty))];
    if (!frequency.empty() && row.date >= *d) continue;
    frequency = textOf(found, kFrequency);
    row = rent::RentChange{*d, intOf(found, kWeekly), intOf(found, kPerPeriod), frequency};
  }
  for (auto& r : rows) {
    if (!r.FromKeptRow) continue;
    if (auto it = latest.find(r.PropertyID); it != latest.end()) {
      r.RentCentsPerPeriod = it->second.second.periodCents;
      r.PaymentFrequency = it->second.first;
    }
  }
}

std::vector<ManagedTenancy> loadManagedTenancies(Handler& h, std::string_view managerID, ManagedDetail detail) {
  std::vector<ManagedTenancy> out;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) { out = readManagedTenancies(q, h.clock(), managerID, detail); });
  return out;
}

void completeManagedFigures(store::Querier& q, std::string_view managerID, std::span<ManagedTenancy> rows,
                            bool daysAlone) {
  completeFigures(q, store::NormalizeID(managerID), rows, daysAlone);
}

void fillManagedTenantNames(store::Querier& q, std::string_view managerID, std::span<ManagedTenancy> rows) {
  if (rows.empty()) return;
  const std::string manager = store::NormalizeID(managerID);
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows)
    if (!r.PropertyID.empty()) ids.push_back(store::NormalizeID(r.ID));
  if (ids.empty()) return;
  // Each tenancy looked up by its id, its property by the tenancy's and tested against the reach:
  // a look-up per row. Tested against a list of the rows' property ids as well, PostgreSQL read each
  // property's tenancies and searched the list of tenancy ids for each (2,000 rows: 2,000 x 10
  // searches of 2,000 ids, 115 ms). A tenancy is named only on the property the row names. Its own
  // tenant is joined rather than looked up only when none is listed beside it: so joined,
  // PostgreSQL looks each row's property up by its key; without the join it read every property
  // into a hash for the rows (500 properties, 24 rows: 0.34 ms against 0.14).
  static const std::string sql =
      "SELECT t.id::text, p.id::text, " + std::string(tenancy::kTenantNamesSQL) +
      " FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE t.id = ANY($2::uuid[]) AND " +
      pmReachEachSQL("p", 1);
  std::unordered_map<std::string, std::pair<std::string, std::string>> names;  // tenancy -> property, names
  auto found = q.Query(sql, {manager, ids});
  while (found.Next()) {
    std::string id, property, name;
    found.Scan(id, property, name);
    names[store::NormalizeID(id)] = {store::NormalizeID(property), std::move(name)};
  }
  for (auto& r : rows)
    if (auto it = names.find(r.ID); it != names.end() && it->second.first == store::NormalizeID(r.PropertyID))
      r.AllTenantNames = it->second.second;
}

ManagedTotals managedTotals(std::span<const ManagedTenancy> rows) {
  ManagedTotals t;
  for (const auto& r : rows) addToTotals(t, r.WeeklyRentCents, r.ArrearsCents);
  return t;
}

}  // namespace handler
