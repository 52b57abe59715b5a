// The property summary: the loader (the owner's rows in one read transaction), then the market,
// schools, map and rent-position reads, each on its own; every date test uses one "today", the
// property's local date.
#include "handler/properties/property_summary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>

#include "handler/helpers.h"
#include "handler/properties/properties.h"
#include "handler/tenant_portal/neighbourhood.h"
#include "jurisdiction/config.h"
#include "model/dates.h"
#include "money/payments.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/properties/property_summary.h"

namespace handler {
namespace {

std::optional<std::chrono::sys_days> dayOf(std::string_view date) {
  auto t = model::ParseDate(date);
  if (!t) return std::nullopt;
  return std::chrono::floor<std::chrono::days>(*t);
}

// today minus twelve months as "YYYY-MM-DD" (29 February steps back to 28 February).
std::string yearBefore(std::string_view today) {
  auto d = dayOf(today);
  if (!d) return std::string(today);
  std::chrono::year_month_day ymd{*d};
  std::chrono::year_month_day back{ymd.year() - std::chrono::years{1}, ymd.month(), ymd.day()};
  if (!back.ok()) back = std::chrono::year_month_day{back.year() / back.month() / std::chrono::last};
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(back.year()), static_cast<unsigned>(back.month()),
                static_cast<unsigned>(back.day()));
  return buf;
}

// "2025-03-05 ..." -> "5 Mar 2025".
std::string shortDate(std::string_view stamp) {
  auto d = dayOf(stamp.substr(0, 10));
  if (!d) return std::string(stamp);
  std::chrono::year_month_day ymd{*d};
  return std::to_string(static_cast<unsigned>(ymd.day())) + " " +
         std::string(html::monthShortName(static_cast<unsigned>(ymd.month()))) + " " +
         std::to_string(static_cast<int>(ymd.year()));
}

struct TenancyInfo {
  std::string id, tenantNames, startDate, endDate, tenancyType;
  std::int64_t received = 0;
  long paymentCount = 0;
};

// The page's statements over the property ($1) of its owner ($2), the later ones with the
// property's today ($3) or the day a year before it ($3).
const std::string& propertyPlaceSQL() {
  static const std::string sql = "SELECT country, state FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid";
  return sql;
}
const std::string& propertyRowSQL() {
  static const std::string sql =
      "SELECT " + std::string(model::propertyColumns) + " FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid";
  return sql;
}
// Tenancies with the rent received on each (the sum and number of its positive matched
// transactions, money::paymentTotalsJoinSQL), newest start first.
const std::string& tenanciesSQL() {
  static const std::string sql =
      "SELECT t.id::text, tn.full_name, t.start_date::text, COALESCE(t.end_date::text, ''), COALESCE(t.tenancy_type, ''), "
      "COALESCE(pt.received_cents, 0)::bigint, COALESCE(pt.received_count, 0)::bigint "
      "FROM tenancies t JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id" +
      money::paymentTotalsJoinSQL("t", "t.owner_id") +
      " WHERE t.property_id = $1::uuid AND t.owner_id = $2::uuid ORDER BY t.start_date DESC, t.id";
  return sql;
}
// Every tenant of each tenancy: the tenant of record first, the others by name.
constexpr std::string_view kTenancyTenantsSQL =
    "SELECT tt.tenancy_id::text, tn.full_name FROM tenancy_tenants tt "
    "JOIN tenancies t ON t.id = tt.tenancy_id AND t.owner_id = tt.owner_id "
    "JOIN tenants tn ON tn.id = tt.tenant_id AND tn.owner_id = tt.owner_id "
    "WHERE t.property_id = $1::uuid AND tt.owner_id = $2::uuid "
    "ORDER BY tt.tenancy_id, CASE WHEN tt.tenant_id = t.tenant_id THEN 0 ELSE 1 END, tn.full_name";
constexpr std::string_view kMaintenanceSQL =
    "SELECT status, COUNT(*) FROM maintenance_requests WHERE property_id = $1::uuid AND "
    "owner_id = $2::uuid GROUP BY status";
const std::string& rentInForceSQL() {
  static const std::string sql = "SELECT " + std::string(rent::kScheduleRentColumns) +
                                 " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid AND "
                                 "effective_date <= $3::date ORDER BY effective_date DESC LIMIT 1";
  return sql;
}
constexpr std::string_view kYearExpensesSQL =
    "SELECT COALESCE(SUM(amount_cents), 0)::bigint FROM expenses WHERE property_id = $1::uuid AND "
    "owner_id = $2::uuid AND expense_date >= $3::date";
constexpr std::string_view kManagerSQL =
    "SELECT pma.id::text, o.full_name, o.email, pma.assigned_at::text FROM pm_property_assignments pma "
    "JOIN owners o ON o.id = pma.pm_owner_id WHERE pma.property_id = $1::uuid AND pma.granted_by = $2::uuid "
    "AND pma.ended_at IS NULL ORDER BY pma.assigned_at LIMIT 1";

// The rows of the property held by `owner`, in the caller's read transaction, for `viewer`: the
// owner itself or a property manager the property is assigned to; `inForce` takes the property's
// rent in force on today, current tenancy or not. Throws store::NotFound when `owner` has no such
// property.
void loadSummary(store::Querier& q, html::PropertySummaryData& d, const std::string& owner, const std::string& viewer,
                 const std::string& id, const http::RequestContext& ctx, const std::string& today,
                 std::optional<rent::RentChange>& inForce) {
  const std::vector<store::Arg> keys{id, owner}, onToday{id, owner, today}, yearBack{id, owner, yearBefore(today)},
      active{id, today, owner};
  // The statements whose arguments today completes, sent together (those of the property's own
  // rows went with the statement that read its place).
  const bool managerCard = ctx.ownerAccountType != "pm";  // the card of the manager a landlord assigned
  if (managerCard)
    q.Prefetch({{rentInForceSQL(), onToday},
                {kYearExpensesSQL, yearBack},
                {hasActiveTenancySQL(), active},
                {kManagerSQL, keys}});
  else q.Prefetch({{rentInForceSQL(), onToday}, {kYearExpensesSQL, yearBack}, {hasActiveTenancySQL(), active}});
  auto row = q.QueryRow(propertyRowSQL(), keys);
  model::scanProperty(d.Property, row);
  const auto& p = d.Property;
  if (p.ArchivedAt && (!ctx.actingAsUser.empty() || owner != viewer)) throw store::NotFound();
  d.Address = p.AddressLine1 + ", " + p.City;
  d.PropertyType = p.PropertyType;
  d.Bedrooms = p.Bedrooms ? std::to_string(*p.Bedrooms) : "-";
  d.Bathrooms = p.Bathrooms ? std::to_string(*p.Bathrooms) : "-";

  std::vector<TenancyInfo> tenancies;
  {
    auto rows = q.Query(tenanciesSQL(), keys);
    while (rows.Next()) {
      TenancyInfo t;
      rows.Scan(t.id, t.tenantNames, t.startDate, t.endDate, t.tenancyType, t.received, t.paymentCount);
      tenancies.push_back(std::move(t));
    }
  }
  {
    std::map<std::string, std::string> names;
    auto rows = q.Query(kTenancyTenantsSQL, keys);
    while (rows.Next()) {
      std::string tenancy, name;
      rows.Scan(tenancy, name);
      auto& joined = names[tenancy];
      joined += (joined.empty() ? "" : ", ") + name;
    }
    for (auto& t : tenancies)
      if (auto it = names.find(t.id); it != names.end()) t.tenantNames = it->second;
  }

  d.TotalTenancies = static_cast<long>(tenancies.size());
  std::vector<TenancySpan> spans;
  for (const auto& t : tenancies) {
    bool active = t.endDate.empty() || t.endDate >= today;
    d.TenancyHistory.push_back({t.tenantNames, t.startDate, t.endDate, active, t.received, t.paymentCount});
    d.TotalRentReceived += t.received;
    spans.push_back({t.startDate, t.endDate});
    if (active && !d.HasCurrentTenancy) {
      d.HasCurrentTenancy = true;
      d.CurrentTenancyID = t.id;
      d.CurrentTenantName = t.tenantNames;
      d.CurrentStartDate = t.startDate;
      d.CurrentStatus = t.tenancyType == "fixed" ? "fixed" : "active";
    }
  }
  {
    rent::RentChange row;
    if (q.QueryRow(rentInForceSQL(), onToday).TryScan(row.weeklyCents, row.periodCents, row.frequency)) inForce = row;
  }
  if (d.HasCurrentTenancy && inForce) {
    d.CurrentWeeklyRent = static_cast<std::int32_t>(inForce->weeklyCents);
    d.CurrentPayFreq = inForce->frequency;
    d.CurrentRentPerPeriod = rent::rentPerPeriod(*inForce, inForce->frequency);
  }
  d.VacancyRatePct = vacancyRatePct(spans, today);
  std::int64_t value = 0;
  if (p.EstimatedValueCents && *p.EstimatedValueCents > 0) {
    value = *p.EstimatedValueCents;
    d.PropertyValueLabel = "Estimated value";
  } else if (p.CapitalValueCents && *p.CapitalValueCents > 0) {
    value = *p.CapitalValueCents;
    d.PropertyValueLabel = "Council CV";
  }
  d.PropertyValueCents = value;
  d.GrossYieldPct = grossYieldPct(d.CurrentWeeklyRent, value);

  {
    auto rows = q.Query(kMaintenanceSQL, keys);
    while (rows.Next()) {
      std::string status;
      long n = 0;
      rows.Scan(status, n);
      if (status == "reported") d.MaintReported = n;
      else if (status == "assigned") d.MaintAssigned = n;
      else if (status == "in_progress") d.MaintInProgress = n;
      else if (status == "completed") d.MaintCompleted = n;
      else if (status == "cancelled") d.MaintCancelled = n;
    }
  }
  q.QueryRow(kYearExpensesSQL, yearBack).TryScan(d.AnnualExpensesCents);
  if (d.CurrentRentPerPeriod > 0) d.AnnualRentCents = rent::AnnualRentCents(d.CurrentRentPerPeriod, d.CurrentPayFreq);
  if (p.AnnualRatesCents) d.AnnualRatesCents = *p.AnnualRatesCents;
  d.HasActiveTenancy = hasActiveTenancy(q, owner, id, today);

  if (p.LandlordContactID) {
    std::string name;
    if (q.QueryRow("SELECT name FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid",
                   {store::NormalizeID(*p.LandlordContactID), owner})
            .TryScan(name))
      d.Property.LandlordContactName = name;
  }
  d.IsPMAccount = ctx.ownerAccountType == "pm";
  if (d.IsPMAccount && owner != viewer) {
    // A landlord's property the manager looks after (the caller checked the active assignment).
    // The manager's contact and listing forms act on the manager's own properties only, so
    // their contacts are not read here and the card stays away.
    d.ManagedNotOwned = true;
  } else if (d.IsPMAccount) {
    auto rows =
        q.Query("SELECT id::text, name FROM landlord_contacts WHERE owner_id = $1::uuid ORDER BY name, id", {owner});
    while (rows.Next()) {
      html::ContactRef c;
      rows.Scan(c.ID, c.Name);
      d.AllContacts.push_back(std::move(c));
    }
    std::int64_t n = 0;
    q.QueryRow(
         "SELECT COUNT(*) FROM pm_property_assignments WHERE property_id = $1::uuid AND pm_owner_id = $2::uuid "
         "AND owner_id = $2::uuid AND ended_at IS NULL",
         {id, owner})
        .TryScan(n);
    d.ManagedNotOwned = n > 0;
  } else {
    html::LLPMAssign a;
    std::optional<std::string> fullName;
    std::string email, assignedAt;
    if (q.QueryRow(kManagerSQL, keys).TryScan(a.AssignmentID, fullName, email, assignedAt)) {
      a.PMName = fullName && !fullName->empty() ? *fullName : email;
      a.PMEmail = email;
      a.AssignedAt = shortDate(assignedAt);
      d.ActivePMAssign = std::move(a);
    }
  }
}

// Market figures for the property's suburb, city and bedroom count.
void addMarket(Handler& h, html::PropertySummaryData& d) {
  const auto& p = d.Property;
  if (!p.Suburb || p.Suburb->empty() || !p.Bedrooms) return;
  std::int64_t median = 0, lower = 0, upper = 0, sample = 0;
  try {
    if (!h.DB->QueryRowNoRLS("SELECT median_rent_cents::bigint, COALESCE(lower_quartile_cents, 0)::bigint, "
                             "COALESCE(upper_quartile_cents, 0)::bigint, sample_count::bigint FROM market_rent_data "
                             "WHERE LOWER(suburb) = LOWER($1) AND LOWER(city) = LOWER($2) AND bedrooms = $3 "
                             "ORDER BY period_end DESC LIMIT 1",
                             {*p.Suburb, p.City, int{*p.Bedrooms}})
             .TryScan(median, lower, upper, sample))
      return;
  } catch (const std::exception& e) {
    logging::Warn("UIPropertySummary: market rent", {{"err", e.what()}});
    return;
  }
  if (median <= 0) return;
  d.HasMarketData = true;
  d.MarketMedianCents = static_cast<std::int32_t>(median);
  d.MarketLowerCents = static_cast<std::int32_t>(lower);
  d.MarketUpperCents = static_cast<std::int32_t>(upper);
  d.MarketSampleCount = static_cast<long>(sample);
  d.MarketSuburb = *p.Suburb;
  d.MarketBedrooms = *p.Bedrooms;
  if (d.CurrentWeeklyRent > 0)
    d.CurrentRentDiffPct =
        (static_cast<double>(d.CurrentWeeklyRent) - static_cast<double>(median)) / static_cast<double>(median) * 100;
}

// The property's position from its national address: the schools near it and the map's centre.
void addPlace(Handler& h, const http::RequestContext& ctx, html::PropertySummaryData& d) {
  const auto& p = d.Property;
  double lat = 0, lng = 0;
  if (p.LinzAddressID) {
    try {
      std::optional<double> y, x;
      if (h.DB->QueryRowNoRLS("SELECT gd2000_ycoord, gd2000_xcoord FROM linz_addresses WHERE address_id = $1",
                              {*p.LinzAddressID})
              .TryScan(y, x)) {
        lat = y.value_or(0);
        lng = x.value_or(0);
      }
    } catch (const std::exception& e) {
      logging::Warn("UIPropertySummary: address position", {{"err", e.what()}});
    }
  }
  if (lat != 0 && lng != 0) {
    for (const auto& s : nearbySchools(h, lat, lng)) {
      auto key = schoolLevelKey(s.OrgType);
      char dist[64];
      std::snprintf(dist, sizeof dist, "%.1f %s", s.DistanceKm, html::T(ctx, "ll.ps.km").c_str());
      d.NearbySchools.push_back({s.Name, key.empty() ? s.OrgType : html::T(ctx, key), s.EQI, s.TotalRoll, dist});
    }
  }
  // The map: the address's position, and the aerial tiles when a key for them is configured (the
  // page says so otherwise).
  if (lat != 0 && lng != 0) {
    d.Map.Lat = lat;
    d.Map.Lng = lng;
  }
  if (lat != 0 && lng != 0 && !h.cfg().LinzBasemapsAPIKey.empty()) {
    d.Map.TileURL = aerialTileURL(h);
    // The amenities around it, as the neighbourhood explorer lists them, pinned on the map.
    d.Map.Sections = loadNeighbourhood(h, lat, lng);
    d.Map.HereLabel = html::T(ctx, "neighbourhood.here");
    d.Map.Attribution = html::T(ctx, "neighbourhood.attribution");
  }
}

}  // namespace

std::string rentDeltaLabel(std::int64_t rentCents, std::int64_t medianCents) {
  if (medianCents <= 0) return "-";
  double d =
      (static_cast<double>(rentCents) - static_cast<double>(medianCents)) / static_cast<double>(medianCents) * 100;
  if (d > -2 && d < 2) return "at market";
  long long n = std::llround(d);
  return (n > 0 ? "+" : "") + std::to_string(n) + "%";
}

std::string vacancyRatePct(const std::vector<TenancySpan>& spans, std::string_view today) {
  if (spans.empty()) return "-";
  auto now = dayOf(today);
  std::optional<std::chrono::sys_days> earliest;
  for (const auto& s : spans) {
    auto d = dayOf(s.start);
    if (!d) return "-";
    if (!earliest || *d < *earliest) earliest = d;
  }
  if (!now) return "-";
  long total = (*now - *earliest).count();
  if (total < 1) return "0.0%";
  long occupied = 0;
  for (const auto& s : spans) {
    auto start = *dayOf(s.start);
    auto end = s.end.empty() ? *now : dayOf(s.end).value_or(*now);
    if (end > *now) end = *now;
    long days = (end - start).count();
    if (days > 0) occupied += days;
  }
  double rate = static_cast<double>(std::max(0L, total - occupied)) / static_cast<double>(total) * 100;
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%", rate);
  return buf;
}

std::string grossYieldPct(std::int64_t weeklyRentCents, std::int64_t valueCents) {
  if (valueCents < 1 || weeklyRentCents < 1) return "-";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.1f%%",
                52.0 * static_cast<double>(weeklyRentCents) / static_cast<double>(valueCents) * 100);
  return buf;
}

std::int64_t percentileCont(const std::vector<std::int64_t>& sorted, double p) {
  if (sorted.empty()) return 0;
  double pos = p * static_cast<double>(sorted.size() - 1);
  auto lo = static_cast<size_t>(std::floor(pos));
  size_t hi = std::min(lo + 1, sorted.size() - 1);
  double v =
      static_cast<double>(sorted[lo]) + (pos - static_cast<double>(lo)) * static_cast<double>(sorted[hi] - sorted[lo]);
  return static_cast<std::int64_t>(std::nearbyint(v));  // the default rounding: halves to even
}

std::string rentCohortLabel(std::optional<int> bedrooms, std::string_view type, std::string_view city) {
  std::string beds = bedrooms ? std::to_string(*bedrooms) + "-bed" : "all";
  return beds + " " + std::string(type) + " in " + std::string(city);
}

namespace {

// The position of a rent in force (not 0) and a council value (0: none) before the cohort is read.
RentPosition positionOf(std::int64_t weeklyRentCents, std::int64_t capitalValueCents) {
  RentPosition pos;
  pos.WeeklyRentCents = weeklyRentCents;
  pos.CapitalValueCents = capitalValueCents;
  if (pos.CapitalValueCents > 0) pos.GrossYieldBps = pos.WeeklyRentCents * 520000 / pos.CapitalValueCents;
  return pos;
}

void addCohort(Handler& h, RentPosition& pos, const std::string& city, const std::string& type,
               std::optional<std::int64_t> bedrooms, std::string_view today, long maxProperties);

}  // namespace

std::optional<RentPosition> rentPositionForProperty(Handler& h, std::string_view ownerID, std::string_view propertyID,
                                                    std::string_view today, long maxProperties) {
  RentPosition pos;
  std::string city, type;
  std::optional<std::int64_t> bedrooms;
  bool found = false;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      found =
          q.QueryRow(
               "SELECT p.city, p.property_type, p.bedrooms::bigint, COALESCE(p.capital_value_cents, 0)::bigint, "
               "COALESCE((SELECT rs.weekly_rent_cents FROM rent_schedule rs WHERE rs.property_id = p.id AND "
               "rs.owner_id = p.owner_id AND rs.effective_date <= $3::date ORDER BY rs.effective_date DESC LIMIT 1), "
               "0)::bigint FROM properties p WHERE p.id = $1::uuid AND p.owner_id = $2::uuid",
               {store::NormalizeID(propertyID), q.OwnerID(), std::string(today)})
              .TryScan(city, type, bedrooms, pos.CapitalValueCents, pos.WeeklyRentCents);
    });
  } catch (const std::exception& e) {
    logging::Warn("rentPositionForProperty: property", {{"err", e.what()}});
    return std::nullopt;
  }
  if (!found || pos.WeeklyRentCents == 0) return std::nullopt;
  pos = positionOf(pos.WeeklyRentCents, pos.CapitalValueCents);
  addCohort(h, pos, city, type, bedrooms, today, maxProperties);
  return pos;
}

namespace {

// The cohort's figures added to `pos`, in the operator scope.
void addCohort(Handler& h, RentPosition& pos, const std::string& city, const std::string& type,
               std::optional<std::int64_t> bedrooms, std::string_view today, long maxProperties) {
  // Across every account: only the rents of the cohort's current tenancies leave the statement.
  // It reads at most maxProperties of the cohort's properties, the first in id order from the
  // cohort index (ids are random, so a larger cohort is sampled evenly), then each one's rent in
  // force and number of current tenancies by their indexes: a bounded read however large the
  // platform or the cohort. When the cohort fills the sample, a second statement counts the whole
  // cohort's current tenancies of properties with a rent in force from the kept rent_cohort_days:
  // the cohort's days from today on (the days ahead on which a let ends or a first rent begins,
  // and the open lets' far day), however many properties the instance holds, with no property,
  // tenancy or schedule row read. The count the page shows stays the cohort's, not the sample's.
  // Reads, so on a reader: the writer would take every property page in turn.
  std::vector<std::int64_t> rents;
  try {
    h.DB->WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
      // The cohort's condition on alias `a`, its bedroom count (when it has one) as parameter `$n`.
      const auto cohort = [&](int n, const std::string& a = "cp") {
        return a + ".city = $1 AND " + a + ".property_type = $2 AND " +
               (bedrooms ? a + ".bedrooms = $" + std::to_string(n) : a + ".bedrooms IS NULL");
      };
      std::vector<store::Arg> args{city, type, std::string(today)};
      if (bedrooms) args.emplace_back(*bedrooms);
      std::vector<store::Arg> sampleArgs = args;
      sampleArgs.emplace_back(static_cast<long long>(maxProperties));
      const std::string limit = bedrooms ? "$5" : "$4";
      const std::string sampleSQL =
          "SELECT (SELECT rs.weekly_rent_cents FROM rent_schedule rs WHERE rs.property_id = p.id AND "
          "rs.owner_id = p.owner_id AND rs.effective_date <= $3::date ORDER BY rs.effective_date DESC LIMIT 1)::bigint, "
          "(SELECT COUNT(*) FROM tenancies ten WHERE ten.property_id = p.id AND ten.owner_id = p.owner_id AND "
          "(ten.end_date IS NULL OR ten.end_date >= $3::date))::bigint FROM (SELECT cp.id, cp.owner_id FROM "
          "properties cp WHERE " +
          cohort(4) + " ORDER BY cp.id LIMIT " + limit + ") p";
      // Lets whose span ends on or after today, less those whose span only begins after it: read
      // when the sample is full, and sent with the sample (one round trip for both).
      static const std::string countSQL =
          "SELECT COALESCE(SUM(cd.ends - CASE WHEN cd.day > $3::date THEN cd.starts ELSE 0 END), 0)::bigint "
          "FROM rent_cohort_days cd WHERE cd.city = $1 AND cd.property_type = $2 AND cd.bedrooms = $4 "
          "AND cd.day >= $3::date";
      const std::vector<store::Arg> countArgs{city, type, std::string(today),
                                              static_cast<long long>(bedrooms.value_or(-1))};
      q.Prefetch({{sampleSQL, sampleArgs}, {countSQL, countArgs}});
      auto rows = q.Query(sampleSQL, sampleArgs);
      long read = 0;
      while (rows.Next()) {
        ++read;
        std::optional<std::int64_t> wr;
        std::int64_t lets = 0;
        rows.Scan(wr, lets);
        if (wr && lets > 0) rents.insert(rents.end(), static_cast<std::size_t>(lets), *wr);
      }
      pos.CohortTenancies = static_cast<long>(rents.size());
      rows.Close();
      if (read < maxProperties) return;  // the sample is the whole cohort
      q.QueryRow(countSQL, countArgs).Scan(pos.CohortTenancies);
    });
  } catch (const std::exception& e) {
    logging::Warn("rentPositionForProperty: cohort", {{"err", e.what()}});
    return;
  }
  std::sort(rents.begin(), rents.end());
  pos.CohortSample = static_cast<long>(rents.size());
  pos.CohortMedianCents = percentileCont(rents, 0.5);
  pos.CohortP25Cents = percentileCont(rents, 0.25);
  pos.CohortP75Cents = percentileCont(rents, 0.75);
  if (pos.CohortSample >= kRentCohortMin) {
    pos.HasCohort = true;
    pos.CohortLabel =
        rentCohortLabel(bedrooms ? std::optional<int>(static_cast<int>(*bedrooms)) : std::nullopt, type, city);
  }
}

}  // namespace

double haversineKm(double lat1, double lng1, double lat2, double lng2) {
  constexpr double kRad = 3.14159265358979323846 / 180;
  double dLat = (lat2 - lat1) * kRad, dLng = (lng2 - lng1) * kRad;
  double a = std::sin(dLat / 2) * std::sin(dLat / 2) +
             std::cos(lat1 * kRad) * std::cos(lat2 * kRad) * std::sin(dLng / 2) * std::sin(dLng / 2);
  return 12742 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

std::string_view schoolLevelKey(std::string_view orgType) {
  if (orgType == "Contributing" || orgType == "Full Primary") return "ll.ps.school_type_primary";
  if (orgType == "Intermediate") return "ll.ps.school_type_intermediate";
  if (orgType == "Secondary (Year 7-10)" || orgType == "Secondary (Year 7-15)" || orgType == "Secondary (Year 9-15)" ||
      orgType == "Secondary (Year 11-15)")
    return "ll.ps.school_type_secondary";
  if (orgType == "Composite" || orgType == "Composite (Year 1-10)") return "ll.ps.school_type_composite";
  return {};
}

std::vector<NearbySchool> nearbySchools(Handler& h, double lat, double lng) {
  if (lat == 0 || lng == 0) return {};
  constexpr double kHalf = 0.05;
  // East and west the box widens with the latitude, so it reaches 5 km there too.
  double halfLng = kHalf / std::cos(lat * 3.14159265358979323846 / 180);
  static constexpr std::string_view kLevels[] = {"ll.ps.school_type_primary", "ll.ps.school_type_intermediate",
                                                 "ll.ps.school_type_secondary", "ll.ps.school_type_composite"};
  std::optional<NearbySchool> best[4];
  try {
    auto rows = h.DB->QueryNoRLS(
        "SELECT name, org_type, COALESCE(eqi_index, 0), COALESCE(total_roll, 0), latitude, longitude, "
        "COALESCE(enrolment_scheme, ''), COALESCE(coed_status, '') FROM schools "
        "WHERE latitude BETWEEN $1::float8 - $3::float8 AND $1::float8 + $3::float8 "
        "AND longitude BETWEEN $2::float8 - $4::float8 AND $2::float8 + $4::float8 "
        "AND org_type NOT IN ('Specialist School', 'Teen Parent Unit', 'Activity Centre', 'Correspondence School') "
        "ORDER BY (latitude - $1::float8) * (latitude - $1::float8) + (longitude - $2::float8) * (longitude - $2::float8), name "
        "LIMIT 20",
        {lat, lng, kHalf, halfLng});
    while (rows.Next()) {
      NearbySchool s;
      double sLat = 0, sLng = 0;
      try {
        rows.Scan(s.Name, s.OrgType, s.EQI, s.TotalRoll, sLat, sLng, s.EnrolmentScheme, s.CoedStatus);
      } catch (const store::ScanError&) {
        continue;
      }
      s.DistanceKm = haversineKm(lat, lng, sLat, sLng);
      if (s.DistanceKm > 5) continue;
      auto key = schoolLevelKey(s.OrgType);
      for (size_t i = 0; i < 4; ++i) {
        if (kLevels[i] != key) continue;
        if (!best[i] || s.DistanceKm < best[i]->DistanceKm) best[i] = std::move(s);
        break;
      }
    }
  } catch (const std::exception& e) {
    logging::Warn("nearbySchools", {{"err", e.what()}});
    return {};
  }
  std::vector<NearbySchool> out;
  for (auto& b : best)
    if (b) out.push_back(std::move(*b));
  return out;
}

void UIPropertySummary(Handler& h, http::Request& req, http::Response& res) { renderPropertySummary(h, req, res, {}); }

void renderPropertySummary(Handler& h, http::Request& req, http::Response& res,
                           const std::function<void(html::PropertySummaryData&)>& adjust) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return;
  }
  if (req.ctx.ownerID.empty()) {
    res.Redirect("/login", 303);
    return;
  }
  std::string id = store::NormalizeID(raw), viewer = store::NormalizeID(req.ctx.ownerID);
  html::PropertySummaryData d;
  d.PropertyID = id;
  std::string today;
  std::optional<rent::RentChange> inForce;
  // Whose rows the page reads: the viewer's own, or, for a property manager, those of the landlord
  // who assigned the property to them while the assignment is active.
  std::string owner = viewer;
  try {
    if (req.ctx.ownerAccountType == "pm") {
      h.DB->WithAdminTx({store::Isolation::ReadCommitted, store::Access::ReadOnly}, [&](store::Querier& q) {
        std::string landlord;
        if (q.QueryRow(
                 "SELECT p.owner_id::text FROM pm_property_assignments a JOIN properties p ON p.id = a.property_id "
                 "WHERE a.property_id = $1::uuid AND a.pm_owner_id = $2::uuid AND a.ended_at IS NULL LIMIT 1",
                 {id, viewer})
                .TryScan(landlord))
          owner = store::NormalizeID(landlord);
      });
    }
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The property's country and state decide its local "today" for every date test.
      std::optional<std::string> country, state;
      // The property's place with the statements that need no date, sent together.
      const std::vector<store::Arg> keys{id, owner};
      q.Prefetch({{propertyPlaceSQL(), keys},
                  {propertyRowSQL(), keys},
                  {tenanciesSQL(), keys},
                  {kTenancyTenantsSQL, keys},
                  {kMaintenanceSQL, keys}});
      if (!q.QueryRow(propertyPlaceSQL(), keys).TryScan(country, state)) throw store::NotFound();
      today = jurisdiction::ForProperty(country.value_or("NZ"), state.value_or("")).Now(h.clock()).DateText();
      loadSummary(q, d, owner, viewer, id, req.ctx, today, inForce);
    });
  } catch (const store::NotFound&) {
    res.Error(kNotFound, 404);
    return;
  } catch (const std::exception& e) {
    logging::Error("UIPropertySummary", {{"id", id}, {"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  addMarket(h, d);
  addPlace(h, req.ctx, d);
  d.TradeMeConfigured = !h.cfg().TradeConsumerKey.empty();
  // A landlord's listed property has its page on the listings board, as the board's card links it.
  if (!h.cfg().IsSelfHosted() && !h.cfg().AppDomain.empty() && req.ctx.ownerAccountType != "pm" && !d.ManagedNotOwned &&
      d.Property.ListingStatus == "listed" && d.Property.ListingSlug && !d.Property.ListingSlug->empty())
    d.PublicListingURL = "https://listings." + h.cfg().AppDomain + "/rent/" + *d.Property.ListingSlug;
  // The rent position of the property read above (its rent in force, council value and cohort),
  // as rentPositionForProperty reads it.
  std::optional<RentPosition> pos;
  if (inForce && inForce->weeklyCents != 0) {
    pos = positionOf(inForce->weeklyCents, d.Property.CapitalValueCents.value_or(0));
    const std::optional<std::int64_t> bedrooms =
        d.Property.Bedrooms ? std::optional<std::int64_t>(*d.Property.Bedrooms) : std::nullopt;
    addCohort(h, *pos, d.Property.City, d.Property.PropertyType, bedrooms, today, kRentCohortMaxProperties);
  }
  if (pos && pos->HasCohort) {
    d.RentPosHasCohort = true;
    d.RentPosLabel = pos->CohortLabel;
    d.RentPosSample = pos->CohortTenancies;
    d.RentPosWeeklyCents = pos->WeeklyRentCents;
    d.RentPosMedianCents = pos->CohortMedianCents;
    d.RentPosP25Cents = pos->CohortP25Cents;
    d.RentPosP75Cents = pos->CohortP75Cents;
    d.RentPosDeltaPct = rentDeltaLabel(pos->WeeklyRentCents, pos->CohortMedianCents);
  }
  d.Flash = req.Query("flash");
  if (adjust) adjust(d);
  render(res, req, [&](html::Html& out) { html::PropertySummaryPage(out, req.ctx, d); });
}

}  // namespace handler
