// One statement reads the manager's current tenancies with their payment totals and rent schedules;
// rent and arrears are computed here with the tenancy module's arithmetic.
#include "handler/pm/managed_tenancies.h"

#include <algorithm>
#include <map>
#include <unordered_map>

#include "handler/pm/reach.h"
#include "handler/tenancies/tenancies.h"
#include "jurisdiction/config.h"
#include "rent/periods.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace handler {

std::vector<ManagedTenancy> loadManagedTenancies(Handler& h, std::string_view managerID, ManagedDetail detail) {
  const std::string manager = store::NormalizeID(std::string(managerID));
  // The earliest local date of any jurisdiction bounds the statement; each row is then judged on
  // its own property's date.
  std::string earliest;
  for (const auto* rules : jurisdiction::All()) {
    std::string d = rules->Now(h.clock()).DateText();
    if (earliest.empty() || d < earliest) earliest = d;
  }
  struct Read {
    ManagedTenancy row;
    TenancyArrearsBasis basis;
    std::string country, state;
  };
  std::vector<Read> reads;
  std::unordered_map<std::string, std::vector<size_t>> byProperty;
  h.DB->WithAdmin([&](store::Querier& q) {
    // Each join is read only by the callers that show what it brings: the figures alone need the
    // property (for the reach and its jurisdiction), the tenancy and its payment total.
    const bool roll = detail != ManagedDetail::Figures, names = detail == ManagedDetail::Names;
    auto rows = q.Query(
        "SELECT t.id::text, t.property_id::text, t.start_date::text, t.end_date::text, t.arrears_from::text, "
        "t.activated_at::text, COALESCE(t.tenancy_type, ''), COALESCE(pt.paid_cents, 0)::bigint, " +
            std::string(roll ? "p.address_line1 || ', ' || p.city, " : "'', ") +
            std::string(names ? kTenantNamesSQL : std::string_view("''")) +
            ", COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), " +
            std::string(roll ? "COALESCE(lc.id::text, ''), COALESCE(lc.name, '') " : "'', '' ") +
            "FROM properties p JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id " +
            std::string(names ? "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id " : "") +
            std::string(roll ? "LEFT JOIN landlord_contacts lc ON lc.id = p.landlord_contact_id AND lc.owner_id = $1::uuid "
                             : "") +
            "LEFT JOIN tenancy_payment_totals pt ON pt.tenancy_id = t.id AND pt.owner_id = t.owner_id WHERE " +
            pmReachSQL("p", 1) + " AND (t.end_date IS NULL OR t.end_date >= $2::date)",
        {manager, earliest});
    while (rows.Next()) {
      Read& r = reads.emplace_back();
      std::string id, property, start, type, address, names, contact;
      std::optional<std::string> end, from, activated;
      long long paid = 0;
      rows.Scan(id, property, start, end, from, activated, type, paid, address, names, r.country, r.state, contact,
                r.row.ContactName);
      r.row.ID = store::NormalizeID(id);
      r.row.PropertyID = store::NormalizeID(property);
      r.row.StartDate = start;
      r.row.TenancyType = std::move(type);
      r.row.EndDate = end;
      r.row.ArrearsFrom = from;
      r.row.PropertyAddress = std::move(address);
      r.row.AllTenantNames = std::move(names);
      r.row.ContactID = contact.empty() ? contact : store::NormalizeID(contact);
      r.basis.startDate = std::move(start);
      r.basis.endDate = std::move(end);
      r.basis.arrearsFrom = std::move(from);
      r.basis.activatedAt = std::move(activated);
      r.basis.paidCents = paid;
      byProperty[r.row.PropertyID].push_back(reads.size() - 1);
    }
    if (reads.empty()) return;
    // The rent schedules of those properties, oldest first, in a second statement (one row per
    // schedule row, not one per tenancy and schedule row).
    auto sched = q.Query(
        "SELECT r.property_id::text, r.effective_date::text, COALESCE(r.weekly_rent_cents, 0)::bigint, "
        "COALESCE(r.payment_frequency, 'weekly'), COALESCE(r.rent_cents_per_period, 0)::bigint FROM properties p "
        "JOIN rent_schedule r ON r.property_id = p.id "
        "AND r.owner_id = p.owner_id WHERE " +
            pmReachSQL("p", 1) + " ORDER BY r.property_id, r.effective_date",
        {manager});
    while (sched.Next()) {
      std::string property, effective, frequency;
      long long weekly = 0, perPeriod = 0;
      sched.Scan(property, effective, weekly, frequency, perPeriod);
      auto it = byProperty.find(store::NormalizeID(property));
      if (it == byProperty.end()) continue;
      auto d = rent::ParseDate(effective);
      if (!d) continue;
      for (size_t i : it->second) {
        reads[i].basis.schedule.push_back({*d, weekly, perPeriod, frequency});
        reads[i].basis.frequencies.push_back(frequency);
      }
    }
  });

  std::map<std::pair<std::string, std::string>, std::string> todayOf;
  std::vector<ManagedTenancy> out;
  out.reserve(reads.size());
  for (auto& r : reads) {
    auto [it, fresh] = todayOf.try_emplace({r.country, r.state});
    if (fresh) it->second = jurisdiction::ForProperty(r.country, r.state).Now(h.clock()).DateText();
    const std::string& todayText = it->second;
    // Still running after today: a tenancy ending today is off the console.
    if (r.row.EndDate && !(*r.row.EndDate > todayText)) continue;
    auto today = rent::ParseDate(todayText);
    auto start = rent::ParseDate(r.row.StartDate);
    if (!today || !start) continue;
    const rent::Date on = std::max(*start, *today);
    for (size_t i = 0; i < r.basis.schedule.size() && r.basis.schedule[i].date <= on; ++i) {
      r.row.WeeklyRentCents = r.basis.schedule[i].weeklyCents;
      r.row.PaymentFrequency = r.basis.frequencies[i];
    }
    if (r.row.WeeklyRentCents <= 0) continue;
    if (auto owed = currentTenancyArrears(r.basis, todayText, *today)) {
      r.row.ArrearsCents = owed->ArrearsCents;
      r.row.DaysInArrears = owed->DaysInArrears;
    }
    r.row.Today = todayText;
    out.push_back(std::move(r.row));
  }
  if (detail == ManagedDetail::Figures) return out;
  std::stable_sort(out.begin(), out.end(), [](const ManagedTenancy& a, const ManagedTenancy& b) {
    if (a.ContactID.empty() != b.ContactID.empty()) return b.ContactID.empty();
    if (a.ContactName != b.ContactName) return a.ContactName < b.ContactName;
    if (a.ContactID != b.ContactID) return a.ContactID < b.ContactID;
    if (a.PropertyAddress != b.PropertyAddress) return a.PropertyAddress < b.PropertyAddress;
    return a.ID < b.ID;
  });
  return out;
}

void fillManagedTenantNames(Handler& h, std::string_view managerID, std::span<ManagedTenancy> rows) {
  if (rows.empty()) return;
  const std::string manager = store::NormalizeID(std::string(managerID));
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(store::NormalizeID(r.ID));
  std::unordered_map<std::string, std::string> names;
  h.DB->WithAdmin([&](store::Querier& q) {
    auto found = q.Query("SELECT t.id::text, " + std::string(kTenantNamesSQL) +
                             " FROM properties p JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id "
                             "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id WHERE " +
                             pmReachSQL("p", 1) + " AND t.id = ANY($2::uuid[])",
                         {manager, ids});
    while (found.Next()) {
      std::string id, name;
      found.Scan(id, name);
      names[store::NormalizeID(id)] = std::move(name);
    }
  });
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
