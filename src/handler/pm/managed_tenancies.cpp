// One statement reads the properties in the manager's reach with their current tenancies, payment
// totals and rent schedules (and one of the manager's landlord contacts, for the roll); rent and
// arrears are computed here with the tenancy module's arithmetic.
#include "handler/pm/managed_tenancies.h"

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <unordered_map>

#include "handler/pm/reach.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/config.h"
#include "rent/periods.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace handler {

namespace {

// The statement's columns. A row of kind 0 is a property in reach with one of its tenancies still
// running on the bounding date (no tenancy: a property without one); a row of kind 1 is one row of
// a property's rent schedule.
enum Column : int {
  kKind, kProperty, kCountry, kState,
  kTenancy, kStart, kEnd, kFrom, kActivated, kType, kPaid,  // kind 0
  kEffective, kWeekly, kFrequency, kPerPeriod,              // kind 1
  kAddress, kContactID, kNames,                             // kind 0, by detail
};

// The reach is read once, in the statement's first part, and both parts join to it: the tenancies
// (and with them the properties' count) and the schedules of the same properties. A tenancy's
// payment total is looked up by its id, so the work follows the running tenancies rather than the
// size of the totals table (on PostgreSQL a join would read the whole table, dead rows and all).
std::string managedSQL(ManagedDetail detail) {
  const bool roll = detail != ManagedDetail::Figures, names = detail == ManagedDetail::Names;
  std::string sql =
      "WITH reach AS (SELECT p.id, p.owner_id, COALESCE(p.country, 'NZ') AS country, COALESCE(p.state, '') AS state";
  if (roll) sql += ", p.address_line1 || ', ' || p.city AS address, p.landlord_contact_id";
  sql += " FROM properties p WHERE " + pmReachSQL("p", 1) +
         ") SELECT 0, reach.id::text, reach.country, reach.state, t.id::text, t.start_date::text, t.end_date::text, "
         "t.arrears_from::text, t.activated_at::text, COALESCE(t.tenancy_type, ''), "
         "COALESCE((SELECT pt.paid_cents FROM tenancy_payment_totals pt WHERE pt.tenancy_id = t.id AND pt.owner_id = t.owner_id), "
         "0)::bigint, "
         "NULL::text, NULL::bigint, NULL::text, NULL::bigint";
  if (roll) sql += ", reach.address, reach.landlord_contact_id::text";
  if (names) sql += ", " + std::string(kTenantNamesSQL);
  sql +=
      " FROM reach LEFT JOIN tenancies t ON t.property_id = reach.id AND t.owner_id = reach.owner_id AND "
      "(t.end_date IS NULL OR t.end_date >= $2::date)";
  if (names) sql += " LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id";
  sql +=
      " UNION ALL SELECT 1, r.property_id::text, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
      "r.effective_date::text, COALESCE(r.weekly_rent_cents, 0)::bigint, COALESCE(r.payment_frequency, 'weekly'), "
      "COALESCE(r.rent_cents_per_period, 0)::bigint";
  if (roll) sql += ", NULL, NULL";
  if (names) sql += ", NULL";
  sql += " FROM reach JOIN rent_schedule r ON r.property_id = reach.id AND r.owner_id = reach.owner_id";
  return sql;
}

const std::string& managedStatement(ManagedDetail detail) {
  static const std::string figures = managedSQL(ManagedDetail::Figures), roll = managedSQL(ManagedDetail::Roll),
                           names = managedSQL(ManagedDetail::Names);
  return detail == ManagedDetail::Figures ? figures : detail == ManagedDetail::Roll ? roll : names;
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

}  // namespace

std::vector<ManagedTenancy> readManagedTenancies(store::Querier& q, const runtime::Clock& clock,
                                                 std::string_view managerID, ManagedDetail detail,
                                                 ManagedReachCounts* counts) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  // The earliest local date of any jurisdiction bounds the statement; each row is then judged on
  // its own property's date.
  std::string earliest;
  for (const auto* rules : jurisdiction::All()) {
    std::string d = rules->Now(clock).DateText();
    if (earliest.empty() || d < earliest) earliest = d;
  }
  struct Property {
    std::string country, state, today;
    std::vector<rent::RentChange> schedule;
  };
  struct Read {
    ManagedTenancy row;
    TenancyArrearsBasis basis;
    Property* property = nullptr;
  };
  // Keyed by the property id as the statement gives it (both parts give the same text), looked up
  // by the row's text without a copy.
  struct KeyHash {
    using is_transparent = void;
    size_t operator()(std::string_view k) const { return std::hash<std::string_view>{}(k); }
  };
  std::unordered_map<std::string, Property, KeyHash, std::equal_to<>> properties;
  std::vector<Read> reads;
  const bool roll = detail != ManagedDetail::Figures, names = detail == ManagedDetail::Names;
  // The manager's landlord contacts by id: a property's contact is shown when it is one of them (a
  // landlord's property assigned to the manager names the landlord's own contact, not shown). Read
  // apart from the tenancies, a few dozen rows, rather than looked up for every tenancy.
  std::unordered_map<std::string, std::string> contactNames;
  if (roll) {
    auto contacts = q.Query("SELECT id::text, name FROM landlord_contacts WHERE owner_id = $1::uuid", {manager});
    while (contacts.Next()) contactNames.emplace(store::NormalizeID(textOf(contacts, 0)), textOf(contacts, 1));
  }
  auto rows = q.Query(managedStatement(detail), {manager, earliest});
  while (rows.Next()) {
    const std::string_view key = textOf(rows, kProperty);
    auto it = properties.find(key);
    if (it == properties.end()) it = properties.emplace(std::string(key), Property{}).first;
    Property& prop = it->second;
    if (intOf(rows, kKind) == 1) {
      if (auto d = rent::ParseDate(textOf(rows, kEffective)))
        prop.schedule.emplace_back(*d, intOf(rows, kWeekly), intOf(rows, kPerPeriod), std::string(textOf(rows, kFrequency)));
      continue;
    }
    prop.country = textOf(rows, kCountry);
    prop.state = textOf(rows, kState);
    const std::string_view tenancy = textOf(rows, kTenancy);
    if (tenancy.empty()) continue;  // a property without a running tenancy
    Read& r = reads.emplace_back();
    r.property = &prop;
    r.row.ID = store::NormalizeID(tenancy);
    r.row.PropertyID = store::NormalizeID(it->first);
    r.row.StartDate = textOf(rows, kStart);
    r.row.EndDate = optionalText(rows, kEnd);
    r.row.ArrearsFrom = optionalText(rows, kFrom);
    r.row.TenancyType = textOf(rows, kType);
    r.basis.startDate = r.row.StartDate;
    r.basis.endDate = r.row.EndDate;
    r.basis.arrearsFrom = r.row.ArrearsFrom;
    r.basis.activatedAt = optionalText(rows, kActivated);
    r.basis.paidCents = intOf(rows, kPaid);
    if (roll) {
      r.row.PropertyAddress = textOf(rows, kAddress);
      if (const std::string_view contact = textOf(rows, kContactID); !contact.empty()) {
        if (auto c = contactNames.find(store::NormalizeID(contact)); c != contactNames.end()) {
          r.row.ContactID = c->first;
          r.row.ContactName = c->second;
        }
      }
    }
    if (names) r.row.AllTenantNames = textOf(rows, kNames);
  }

  std::map<std::pair<std::string, std::string>, std::string> todayOf;
  for (auto& [key, prop] : properties) {
    // Oldest first, as the arithmetic expects.
    std::sort(prop.schedule.begin(), prop.schedule.end(),
              [](const rent::RentChange& a, const rent::RentChange& b) { return a.date < b.date; });
    auto [it, fresh] = todayOf.try_emplace({prop.country, prop.state});
    if (fresh) it->second = jurisdiction::ForProperty(prop.country, prop.state).Now(clock).DateText();
    prop.today = it->second;
  }
  std::vector<ManagedTenancy> out;
  out.reserve(reads.size());
  std::int64_t running = 0;
  for (auto& r : reads) {
    const std::string& todayText = r.property->today;
    // Still running after today: a tenancy ending today is off the console.
    if (r.row.EndDate && !(*r.row.EndDate > todayText)) continue;
    ++running;
    auto today = rent::ParseDate(todayText);
    if (!today || !rent::ParseDate(r.row.StartDate)) continue;
    r.basis.schedule = r.property->schedule;
    r.basis.frequencies.reserve(r.basis.schedule.size());
    for (const auto& change : r.basis.schedule) r.basis.frequencies.push_back(change.frequency);
    const RentInForce inForce = currentTenancyRent(r.basis, *today);
    r.row.WeeklyRentCents = inForce.weeklyCents;
    r.row.PaymentFrequency = inForce.frequency;
    if (r.row.WeeklyRentCents <= 0) continue;
    if (auto owed = currentTenancyArrears(r.basis, todayText, *today)) {
      r.row.ArrearsCents = owed->ArrearsCents;
      r.row.DaysInArrears = owed->DaysInArrears;
    }
    r.row.Today = todayText;
    out.push_back(std::move(r.row));
  }
  if (counts) {
    counts->Properties = static_cast<std::int64_t>(properties.size());
    counts->RunningTenancies = running;
  }
  if (detail == ManagedDetail::Figures) return out;
  // The rows' positions are sorted and the rows moved once into that order (a row is a dozen strings).
  std::vector<std::uint32_t> order(out.size());
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&out](std::uint32_t x, std::uint32_t y) {
    const ManagedTenancy &a = out[x], &b = out[y];
    if (a.ContactID.empty() != b.ContactID.empty()) return b.ContactID.empty();
    if (a.ContactName != b.ContactName) return a.ContactName < b.ContactName;
    if (a.ContactID != b.ContactID) return a.ContactID < b.ContactID;
    if (a.PropertyAddress != b.PropertyAddress) return a.PropertyAddress < b.PropertyAddress;
    return a.ID < b.ID;
  });
  std::vector<ManagedTenancy> sorted;
  sorted.reserve(out.size());
  for (std::uint32_t i : order) sorted.push_back(std::move(out[i]));
  return sorted;
}

std::vector<ManagedTenancy> loadManagedTenancies(Handler& h, std::string_view managerID, ManagedDetail detail) {
  std::vector<ManagedTenancy> out;
  h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) { out = readManagedTenancies(q, h.clock(), managerID, detail); });
  return out;
}

void fillManagedTenantNames(store::Querier& q, std::string_view managerID, std::span<ManagedTenancy> rows) {
  if (rows.empty()) return;
  const std::string manager = store::NormalizeID(managerID);
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(store::NormalizeID(r.ID));
  // The properties are picked by the tenancies' own property ids, so that they are looked up by id
  // and each tested against the reach (PostgreSQL otherwise tests the reach on every property and
  // joins the result).
  std::unordered_map<std::string, std::string> names;
  auto found = q.Query("SELECT t.id::text, " + std::string(kTenantNamesSQL) +
                           " FROM properties p JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id "
                           "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE t.id = ANY($2::uuid[]) "
                           "AND p.id IN (SELECT picked.property_id FROM tenancies picked WHERE picked.id = ANY($2::uuid[])) AND " +
                           pmReachEachSQL("p", 1),
                       {manager, ids});
  while (found.Next()) {
    std::string id, name;
    found.Scan(id, name);
    names[store::NormalizeID(id)] = std::move(name);
  }
  for (auto& r : rows)
    if (auto it = names.find(r.ID); it != names.end()) r.AllTenantNames = it->second;
}

ManagedTotals managedTotals(std::span<const ManagedTenancy> rows) {
  ManagedTotals t;
  for (const auto& r : rows) {
    ++t.Tenancies;
    t.WeeklyRentCents += r.WeeklyRentCents;
    if (r.ArrearsCents > 0) {
      ++t.InArrears;
      t.ArrearsCents += r.ArrearsCents;
    }
  }
  return t;
}

}  // namespace handler
