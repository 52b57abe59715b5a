// The rent reconciliation: each active tenancy's rent periods due before today against its matched
// credits, settled as the rent ledger settles them from the kept sums of those credits (what the
// ledger may use, and what came since the tenancy's start) in two statements (the tenancies with
// their kept sums, the schedules), and the tenant names of the tenancies shown after them. The
// scheduled keeping works the report of each owner whose writes or dates made it stale and keeps it
// (owner_reconciliation: the sums, and the tenancies in report order); the page only reads: it reads
// the kept report back, one page of tenancies at a time, while no write it is worked from came
// since and its dates are today's, and else works the report in its read transaction. Each kept
// line holds its tenancy's tenant names, so the CSV (which shows no unpaid periods) reads the kept
// lines alone: looked up again for every tenancy, the names read the owner's tenancy and tenant
// indexes all over, more pages at 2,000 tenancies than a reader's cache holds.
#include "handler/money/reconciliation.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "kept/kept.h"
#include "middleware/acl.h"
#include "money/csv.h"
#include "money/payments.h"
#include "rent/ledger.h"
#include "runtime/log.h"
#include "runtime/steps.h"
#include "store/store.h"
#include "templates/helpers.h"

namespace handler {
namespace {

template <class Fn>
void reconciliationStep(const char* name, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(name) + ": " + e.what());
  }
}

// One active tenancy as read, with what settling its periods again needs.
struct Settled {
  html::ReconciliationTenancyRow row;
  rent::Date start{}, today{};
  std::optional<rent::Date> arrearsFrom;
  std::string frequency;
  std::int64_t creditCents = 0;  // the credits the ledger uses: since the arrears start, else all
  std::string line1, startDate;  // what orders tenancies at one address
};

struct SchedRow {
  rent::Date date{};
  std::int64_t cents = 0, perPeriod = 0;  // weekly; per period as set (0: not recorded)
  std::string frequency;
};

int rank(const std::string& status) { return status == "short" ? 0 : status == "ahead" ? 1 : 2; }

// The owner's active tenancies: no end, or an end after today. Two searches of the owner's tenancies
// by end date (one test with OR would read every tenancy the owner ever had), each of the properties
// from $3 to $4 (ids, each end included).
constexpr const char* kActiveTenancies =
    "(SELECT a.id, a.owner_id, a.property_id, a.start_date, a.arrears_from FROM tenancies a "
    "WHERE a.owner_id = $1::uuid AND a.end_date IS NULL AND a.property_id >= $3::uuid AND a.property_id <= $4::uuid "
    "UNION ALL SELECT b.id, b.owner_id, b.property_id, b.start_date, b.arrears_from FROM tenancies b WHERE b.owner_id "
    "= $1::uuid AND b.end_date > $2::date AND b.property_id >= $3::uuid AND b.property_id <= $4::uuid) tn";

// A range of the owner's property ids, each end included: the whole, or a part of the report's work.
struct PropertyRange {
  std::string from = kept::kLeastID, to = kept::kGreatestID;
};

using ReconSchedules = std::unordered_map<std::string, std::vector<rent::RentChange>>;  // by property
using ReconZoneDays = std::map<std::pair<std::string, std::string>, rent::Date>;        // (country, state): today

const std::vector<rent::RentChange>& scheduleOf(const ReconSchedules& changes, const std::string& propertyID) {
  static const std::vector<rent::RentChange> kNoSchedule;
  auto it = changes.find(propertyID);
  return it == changes.end() ? kNoSchedule : it->second;
}

// Schedule rows in property and date order, each property's to one list.
void readSchedules(store::Rows& r, ReconSchedules& changes) {
  std::string id, date, last;
  std::vector<rent::RentChange>* rowsOf = nullptr;
  while (r.Next()) {
    SchedRow s;
    r.Scan(id, date, s.cents, s.frequency, s.perPeriod);
    auto d = rent::ParseDate(date);
    if (!d) continue;
    if (!rowsOf || id != last) {
      rowsOf = &changes[id];
      last = id;
    }
    rowsOf->push_back({*d, s.cents, s.perPeriod, std::move(s.frequency)});
  }
}

// Every active tenancy of the owner's properties in the range with its figures (no tenant names, no
// unpaid periods) added to rows, in no order; the schedules of those properties, and the today of
// each zone they are in.
void workReportPart(Handler& h, store::Querier& q, const std::string& today, const PropertyRange& range,
                    ReconSchedules& changes, ReconZoneDays& todayOf, std::vector<Settled>& rows) {
  const std::vector<store::Arg> args{q.OwnerID(), today, range.from, range.to};
  struct Head {
    Settled s;
    std::string arrearsFrom, country, state;
    std::int64_t sinceStart = 0;
  };
  std::vector<Head> heads;
  reconciliationStep("query tenancies", [&] {
    auto r =
        q.Query(std::string("SELECT tn.id::text, tn.property_id::text, COALESCE(p.address_line1, ''), "
                            "COALESCE(p.city, ''), tn.start_date::text, COALESCE(tn.arrears_from::text, ''), "
                            "COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), COALESCE(pt.paid_cents, 0)::bigint, "
                            "COALESCE(ss.income_cents, 0)::bigint FROM ") +
                    kActiveTenancies + " JOIN properties p ON p.id = tn.property_id AND p.owner_id = tn.owner_id" +
                    money::paymentTotalsJoinSQL("tn", "tn.owner_id") +
                    " LEFT JOIN tenancy_income_since_start ss ON ss.tenancy_id = tn.id "
                    "AND ss.owner_id = tn.owner_id",
                args);
    while (r.Next()) {
      Head t;
      std::string city;
      r.Scan(t.s.row.TenancyID, t.s.row.PropertyID, t.s.line1, city, t.s.startDate, t.arrearsFrom, t.country, t.state,
             t.s.creditCents, t.sinceStart);
      t.s.row.PropertyAddress = t.s.line1 + ", " + city;
      heads.push_back(std::move(t));
    }
  });
  if (heads.empty()) return;
  reconciliationStep("query rent schedule", [&] {
    // The range's schedule from the owner's index, in property order.
    auto r = q.Query(
        "SELECT rs.property_id::text, rs.effective_date::text, rs.weekly_rent_cents, "
        "COALESCE(rs.payment_frequency, 'weekly'), "
        "COALESCE(rs.rent_cents_per_period, 0)::bigint FROM rent_schedule rs "
        "WHERE rs.owner_id = $1::uuid AND rs.property_id >= $2::uuid AND rs.property_id <= $3::uuid "
        "ORDER BY rs.property_id, rs.effective_date",
        {q.OwnerID(), range.from, range.to});
    readSchedules(r, changes);
  });
  // Each tenancy's periods on its property's today, settled against its credits.
  for (auto& t : heads) {
    auto start = rent::ParseDate(t.s.startDate);
    if (!start) continue;  // a start that cannot be read leaves the tenancy out
    Settled& s = t.s;
    s.start = *start;
    if (!t.arrearsFrom.empty()) s.arrearsFrom = rent::ParseDate(t.arrearsFrom);
    auto [it, fresh] = todayOf.try_emplace({t.country, t.state});
    if (fresh) it->second = propertyRules(t.country, t.state).Now(h.clock()).Date();
    s.today = it->second;
    const auto& sched = scheduleOf(changes, s.row.PropertyID);
    s.frequency = "weekly";
    for (const auto& c : sched)
      if (c.date <= s.today) s.frequency = c.frequency;
    // Received: the credits dated on or after the counting start (the arrears start, else the start).
    s.row.PaidCents = s.arrearsFrom ? s.creditCents : t.sinceStart;
    const auto settled =
        rent::settleRentPeriods(s.start, s.arrearsFrom, s.frequency, sched, s.creditCents, s.today, false);
    html::ReconciliationTenancyRow& r = s.row;
    r.ExpectedCents = settled.ExpectedCents;
    r.ShortfallCents = settled.ShortfallCents;
    if (r.ShortfallCents > 0) r.Status = "short";
    else if (r.ExpectedCents >= r.PaidCents) r.Status = "reconciled";
    else {
      r.Status = "ahead";
      r.OverpaidCents = r.PaidCents - r.ExpectedCents;
    }
    rows.push_back(std::move(s));
  }
}

// The rows in report order: by status, then address, then the first address line, the start and
// the id (positions are sorted, not the rows).
std::vector<Settled> inReportOrder(std::vector<Settled> rows) {
  std::vector<std::pair<int, size_t>> order;
  order.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) order.emplace_back(rank(rows[i].row.Status), i);
  std::sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    if (a.first != b.first) return a.first < b.first;
    const Settled &x = rows[a.second], &y = rows[b.second];
    if (int c = x.row.PropertyAddress.compare(y.row.PropertyAddress)) return c < 0;
    if (int c = x.line1.compare(y.line1)) return c < 0;
    if (int c = x.startDate.compare(y.startDate)) return c < 0;
    return x.row.TenancyID < y.row.TenancyID;
  });
  std::vector<Settled> sorted;
  sorted.reserve(rows.size());
  for (const auto& [r, i] : order) sorted.push_back(std::move(rows[i]));
  return sorted;
}

// Every active tenancy of the owner in report order with its figures (no tenant names, no unpaid
// periods), the owner's schedules, and the today of each zone its properties are in.
std::vector<Settled> workReport(Handler& h, store::Querier& q, const std::string& today, ReconSchedules& changes,
                                ReconZoneDays& todayOf) {
  std::vector<Settled> rows;
  workReportPart(h, q, today, PropertyRange{}, changes, todayOf, rows);
  return inReportOrder(std::move(rows));
}

// The tenant names of rows[first, last): each tenancy's own tenant first, then its co-tenants by
// name. Each tenancy and its tenant are looked up once, its tenants' list read without their names,
// and only the co-tenants besides its own tenant (few; usually none) named in a third statement,
// rather than every tenancy looked up a second time to tell its own tenant from the others.
void readNames(store::Querier& q, std::vector<Settled>& rows, size_t first, size_t last) {
  last = std::min(last, rows.size());
  if (first >= last) return;
  std::vector<std::string> ids;
  ids.reserve(last - first);
  std::unordered_map<std::string, size_t> at;
  for (size_t i = first; i < last; ++i) {
    ids.push_back(rows[i].row.TenancyID);
    at.emplace(rows[i].row.TenancyID, i);
  }
  static const std::string kOwn =
      "SELECT tn.id::text, tn.tenant_id::text, COALESCE(n.full_name, '') FROM tenancies tn "
      "LEFT JOIN tenants n ON n.id = tn.tenant_id AND n.owner_id = tn.owner_id "
      "WHERE tn.owner_id = $1::uuid AND tn.id = ANY($2::uuid[])";
  static const std::string kListed =
      "SELECT tt.tenancy_id::text, tt.tenant_id::text FROM tenancy_tenants tt "
      "WHERE tt.owner_id = $1::uuid AND tt.tenancy_id = ANY($2::uuid[])";
  const std::vector<store::Arg> args{q.OwnerID(), ids};
  reconciliationStep("query tenants", [&] {
    q.Prefetch({{kOwn, args}, {kListed, args}});
    std::unordered_map<size_t, std::string> ownTenant;  // row -> its tenancy's own tenant
    std::string id, tenant, name;
    {
      auto r = q.Query(kOwn, args);
      while (r.Next()) {
        r.Scan(id, tenant, name);
        auto it = at.find(id);
        if (it == at.end()) continue;
        rows[it->second].row.TenantNames = name;
        ownTenant[it->second] = tenant;
      }
    }
    // The co-tenants: each listed tenant of a tenancy found above other than its own tenant.
    std::unordered_map<std::string, std::vector<size_t>> coTenantOf;
    {
      auto r = q.Query(kListed, args);
      while (r.Next()) {
        r.Scan(id, tenant);
        auto it = at.find(id);
        if (it == at.end()) continue;
        auto own = ownTenant.find(it->second);
        if (own == ownTenant.end() || own->second == tenant) continue;
        coTenantOf[tenant].push_back(it->second);
      }
    }
    if (coTenantOf.empty()) return;
    std::vector<std::string> tenantIDs;
    tenantIDs.reserve(coTenantOf.size());
    for (const auto& [t, _] : coTenantOf) tenantIDs.push_back(t);
    // In name order, so that each tenancy's co-tenants follow its own tenant by name.
    auto r = q.Query(
        "SELECT n.id::text, n.full_name FROM tenants n WHERE n.owner_id = $1::uuid AND n.id = ANY($2::uuid[]) "
        "ORDER BY n.full_name",
        {q.OwnerID(), tenantIDs});
    while (r.Next()) {
      r.Scan(tenant, name);
      auto it = coTenantOf.find(tenant);
      if (it == coTenantOf.end()) continue;
      for (size_t i : it->second) {
        std::string& names = rows[i].row.TenantNames;
        names += (names.empty() ? "" : ", ") + name;
      }
    }
  });
}

enum class Names { Read, Kept };

// The unpaid periods (newest first) of rows[first, last), and their tenant names unless kept.
void readDetail(store::Querier& q, std::vector<Settled>& rows, size_t first, size_t last, const ReconSchedules& changes,
                Names names) {
  last = std::min(last, rows.size());
  if (first >= last) return;
  if (names == Names::Read) readNames(q, rows, first, last);
  for (size_t i = first; i < last; ++i) {
    Settled& s = rows[i];
    if (s.row.ShortfallCents <= 0) continue;
    const auto settled = rent::settleRentPeriods(s.start, s.arrearsFrom, s.frequency,
                                                 scheduleOf(changes, s.row.PropertyID), s.creditCents, s.today, true);
    for (auto it = settled.Short.rbegin(); it != settled.Short.rend(); ++it)  // newest first
      s.row.Gaps.push_back(
          {rent::FormatDate(it->due), it->dueCents, it->paidCents, it->dueCents - it->paidCents, it->daysLate});
  }
}

// What the kept report was worked on: the owner's today and each zone's (zones in order; country
// and state by a tab, zones by a new line).
std::string zonesText(const ReconZoneDays& todayOf) {
  std::string out;
  for (const auto& [zone, day] : todayOf) out += zone.first + "\t" + zone.second + "\n";
  return out;
}
std::string keptOn(const std::string& today, const ReconZoneDays& todayOf) {
  std::string out = today;
  for (const auto& [zone, day] : todayOf) out += "\n" + zone.first + "\t" + zone.second + "\t" + rent::FormatDate(day);
  return out;
}
ReconZoneDays zoneDaysOf(Handler& h, const std::string& zones) {
  ReconZoneDays out;
  size_t at = 0;
  while (at < zones.size()) {
    size_t nl = zones.find('\n', at);
    if (nl == std::string::npos) nl = zones.size();
    const std::string line = zones.substr(at, nl - at);
    at = nl + 1;
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    std::pair<std::string, std::string> zone{line.substr(0, tab), line.substr(tab + 1)};
    const rent::Date day = propertyRules(zone.first, zone.second).Now(h.clock()).Date();
    out.emplace(std::move(zone), day);
  }
  return out;
}

struct ReconSums {
  std::int64_t n = 0, expected = 0, paid = 0, shortfall = 0, overpaid = 0, shortCount = 0, aheadCount = 0;
};

void putSums(html::ReconciliationData& d, const ReconSums& s) {
  d.TotalExpectedCents = s.expected;
  d.TotalPaidCents = s.paid;
  d.TotalShortfallCents = s.shortfall;
  d.TotalOverpaidCents = s.overpaid;
  d.ShortCount = static_cast<int>(s.shortCount);
  d.AheadCount = static_cast<int>(s.aheadCount);
  d.ReconciledCount = static_cast<int>(s.n - s.shortCount - s.aheadCount);
}

// The page's place among n tenancies: [first, last).
std::pair<size_t, size_t> pageRange(html::ReconciliationData& d, std::int64_t n, int asked) {
  d.List.PageSize = html::kReconCardsPerPage;
  return html::listPageRange(d.List, static_cast<size_t>(n), asked);
}

// The kept report's version and sums, when it holds for today: nothing when there is none, a write
// made it stale, or a zone's date has moved on since it was worked.
struct KeptHead {
  std::int64_t version = 0;
  ReconSums sums;
};
std::optional<KeptHead> keptHead(Handler& h, store::Querier& q, const std::string& today) {
  KeptHead k;
  std::string on, zones;
  ReconSums& s = k.sums;
  bool found = false;
  reconciliationStep("query kept report", [&] {
    found = q.QueryRow(
                 "SELECT r.kept_version::bigint, r.kept_on, r.zones, r.tenancies::bigint, "
                 "r.expected_cents::bigint, r.paid_cents::bigint, r.shortfall_cents::bigint, "
                 "r.overpaid_cents::bigint, r.short_count::bigint, r.ahead_count::bigint "
                 "FROM owner_reconciliation r WHERE r.owner_id = $1::uuid AND r.working_until IS NULL AND NOT "
                 "EXISTS (SELECT 1 FROM owner_reconciliation_stale st WHERE st.owner_id = $1::uuid)",
                 {q.OwnerID()})
                .TryScan(k.version, on, zones, s.n, s.expected, s.paid, s.shortfall, s.overpaid, s.shortCount,
                         s.aheadCount);
  });
  if (!found || keptOn(today, zoneDaysOf(h, zones)) != on) return std::nullopt;
  return k;
}

// The kept report's lines [first, last) of the version, in report order.
void readKeptLines(store::Querier& q, std::int64_t version, size_t first, size_t last, std::vector<Settled>& rows) {
  reconciliationStep("query kept lines", [&] {
    auto r = q.Query(
        "SELECT tenancy_id::text, property_id::text, address, start_date::text, "
        "COALESCE(arrears_from::text, ''), frequency, local_today::text, credit_cents::bigint, status, "
        "expected_cents::bigint, paid_cents::bigint, shortfall_cents::bigint, overpaid_cents::bigint, tenant_names "
        "FROM owner_reconciliation_lines WHERE owner_id = $1::uuid AND kept_version = $2 "
        "AND line_no >= $3 AND line_no < $4 ORDER BY line_no",
        {q.OwnerID(), version, static_cast<std::int64_t>(first), static_cast<std::int64_t>(last)});
    while (r.Next()) {
      Settled t;
      std::string arrearsFrom, localToday;
      html::ReconciliationTenancyRow& row = t.row;
      r.Scan(row.TenancyID, row.PropertyID, row.PropertyAddress, t.startDate, arrearsFrom, t.frequency, localToday,
             t.creditCents, row.Status, row.ExpectedCents, row.PaidCents, row.ShortfallCents, row.OverpaidCents,
             row.TenantNames);
      auto start = rent::ParseDate(t.startDate), day = rent::ParseDate(localToday);
      if (!start || !day) continue;
      t.start = *start;
      t.today = *day;
      if (!arrearsFrom.empty()) t.arrearsFrom = rent::ParseDate(arrearsFrom);
      rows.push_back(std::move(t));
    }
  });
}

// The page from the kept report, when it holds for today: false when there is none to read.
bool readKept(Handler& h, store::Querier& q, const std::string& today, int asked, html::ReconciliationData& d) {
  const auto head = keptHead(h, q, today);
  if (!head) return false;
  const std::int64_t version = head->version;
  const ReconSums& s = head->sums;
  const auto [first, last] = pageRange(d, s.n, asked);
  std::vector<Settled> rows;
  if (first < last) {
    readKeptLines(q, version, first, last, rows);
    if (rows.size() != last - first) return false;  // worked again meanwhile: work it here
    // The schedules of the page's short tenancies, for their unpaid periods.
    std::vector<std::string> shortOnes;
    for (const auto& t : rows)
      if (t.row.ShortfallCents > 0) shortOnes.push_back(t.row.PropertyID);
    ReconSchedules changes;
    if (!shortOnes.empty())
      reconciliationStep("query rent schedule", [&] {
        auto r = q.Query(
            "SELECT rs.property_id::text, rs.effective_date::text, rs.weekly_rent_cents, "
            "COALESCE(rs.payment_frequency, 'weekly'), "
            "COALESCE(rs.rent_cents_per_period, 0)::bigint FROM rent_schedule rs "
            "WHERE rs.owner_id = $1::uuid AND rs.property_id = ANY($2::uuid[]) "
            "ORDER BY rs.property_id, rs.effective_date",
            {q.OwnerID(), shortOnes});
        readSchedules(r, changes);
      });
    readDetail(q, rows, 0, rows.size(), changes, Names::Kept);
  }
  putSums(d, s);
  d.Rows.reserve(rows.size());
  for (auto& t : rows) d.Rows.push_back(std::move(t.row));
  return true;
}

// The report's sums over its tenancies.
ReconSums sumsOf(const std::vector<Settled>& rows) {
  ReconSums s;
  s.n = static_cast<std::int64_t>(rows.size());
  for (const auto& t : rows) {
    s.expected += t.row.ExpectedCents;
    s.paid += t.row.PaidCents;
    s.shortfall += t.row.ShortfallCents;
    s.overpaid += t.row.OverpaidCents;
    s.shortCount += t.row.Status == "short";
    s.aheadCount += t.row.Status == "ahead";
  }
  return s;
}

// Work the report in the page's read transaction and fill the page from it (nothing is kept).
void workReportPage(Handler& h, store::Querier& q, const std::string& today, int asked, html::ReconciliationData& d) {
  ReconSchedules changes;
  ReconZoneDays todayOf;
  std::vector<Settled> rows = workReport(h, q, today, changes, todayOf);
  const ReconSums s = sumsOf(rows);
  const auto [first, last] = pageRange(d, s.n, asked);
  readDetail(q, rows, first, last, changes, Names::Read);
  putSums(d, s);
  for (size_t i = first; i < last; ++i) d.Rows.push_back(std::move(rows[i].row));
}

// The lines one write of a keeping writes (or takes away) at most, and the properties whose
// tenancies one read of it works: each a few milliseconds of the database's time.
constexpr size_t kLinesPerWrite = 200;
constexpr size_t kPropertiesPerRead = 250;
// How long a keeping's claim on an owner's report holds: a keeping whose node stopped under it is
// taken over once it has run out.
constexpr auto kClaimHeld = std::chrono::minutes(5);

// The lines rows[at, at + n) of the version, in the caller's write, while the keeping's claim on
// the report holds: false when another keeping took it over.
bool writeLines(store::Querier& q, const std::vector<Settled>& rows, size_t at, size_t n, std::int64_t version) {
  std::optional<std::int64_t> working;
  q.QueryRow(
       "SELECT working_version::bigint FROM owner_reconciliation WHERE owner_id = $1::uuid AND working_until IS NOT "
       "NULL FOR UPDATE",
       {q.OwnerID()})
      .TryScan(working);
  if (working != version) return false;
  // The lines kRowsPerInsert to a statement and the rest one to a statement: two texts only, each
  // rewritten and prepared once, never while a write holds the database.
  constexpr size_t kColumns = 17, kRowsPerInsert = 25;
  static const auto insertOf = [](size_t rowsOf) {
    std::string sql =
        "INSERT INTO owner_reconciliation_lines (owner_id, line_no, kept_version, tenancy_id, property_id, address, "
        "start_date, arrears_from, frequency, local_today, credit_cents, status, expected_cents, paid_cents, "
        "shortfall_cents, overpaid_cents, tenant_names) VALUES ";
    for (size_t i = 0; i < rowsOf; ++i) {
      const size_t b = i * kColumns;
      sql += fmt::format(
          "{}(${}::uuid, ${}, ${}, ${}::uuid, ${}::uuid, ${}, ${}::date, ${}::date, ${}, ${}::date, "
          "${}, ${}, ${}, ${}, ${}, ${}, ${})",
          i ? ", " : "", b + 1, b + 2, b + 3, b + 4, b + 5, b + 6, b + 7, b + 8, b + 9, b + 10, b + 11, b + 12, b + 13,
          b + 14, b + 15, b + 16, b + 17);
    }
    return sql;
  };
  static const std::string many = insertOf(kRowsPerInsert), one = insertOf(1);
  for (size_t from = at; from < at + n;) {
    const size_t rowsOf = at + n - from >= kRowsPerInsert ? kRowsPerInsert : 1;
    std::vector<store::Arg> args;
    args.reserve(rowsOf * kColumns);
    for (size_t i = from; i < from + rowsOf; ++i) {
      const Settled& t = rows[i];
      args.emplace_back(q.OwnerID());
      args.emplace_back(static_cast<std::int64_t>(i));
      args.emplace_back(version);
      args.emplace_back(t.row.TenancyID);
      args.emplace_back(t.row.PropertyID);
      args.emplace_back(t.row.PropertyAddress);
      args.emplace_back(rent::FormatDate(t.start));
      if (t.arrearsFrom) args.emplace_back(rent::FormatDate(*t.arrearsFrom));
      else args.emplace_back(nullptr);
      args.emplace_back(t.frequency);
      args.emplace_back(rent::FormatDate(t.today));
      args.emplace_back(t.creditCents);
      args.emplace_back(t.row.Status);
      args.emplace_back(t.row.ExpectedCents);
      args.emplace_back(t.row.PaidCents);
      args.emplace_back(t.row.ShortfallCents);
      args.emplace_back(t.row.OverpaidCents);
      args.emplace_back(t.row.TenantNames);
    }
    q.Exec(rowsOf == 1 ? one : many, args);
    from += rowsOf;
  }
  return true;
}

}  // namespace

std::vector<html::ReconciliationTenancyRow> loadReconciliationData(Handler& h, const std::string& ownerID) {
  const std::string today = ownerToday(h, ownerID);
  std::vector<Settled> rows;
  ReconSchedules changes;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    ReconZoneDays todayOf;
    rows = workReport(h, q, today, changes, todayOf);
    readDetail(q, rows, 0, rows.size(), changes, Names::Read);
  });
  std::vector<html::ReconciliationTenancyRow> out;
  out.reserve(rows.size());
  for (auto& s : rows) out.push_back(std::move(s.row));
  return out;
}

html::ReconciliationData loadReconciliationPage(Handler& h, const std::string& ownerID, int page, bool* fromKept) {
  const std::string today = ownerToday(h, ownerID);
  html::ReconciliationData d;
  d.List.Path = "/app/accounting/reconciliation";
  bool kept = false;
  // One read transaction: the kept report when it holds, else the report worked here and not kept
  // (the scheduled keeping keeps it).
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    kept = readKept(h, q, today, page, d);
    if (kept) return;
    d = html::ReconciliationData{};
    d.List.Path = "/app/accounting/reconciliation";
    workReportPage(h, q, today, page, d);
  });
  if (fromKept) *fromKept = kept;
  return d;
}

std::vector<html::ReconciliationTenancyRow> loadReconciliationRows(Handler& h, const std::string& ownerID,
                                                                   bool* fromKept) {
  const std::string today = ownerToday(h, ownerID);
  std::vector<Settled> rows;
  bool kept = false;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    // The kept lines hold the names; a report worked here reads them.
    if (const auto head = keptHead(h, q, today)) {
      readKeptLines(q, head->version, 0, static_cast<size_t>(head->sums.n), rows);
      kept = rows.size() == static_cast<size_t>(head->sums.n);
    }
    if (kept) return;
    rows.clear();
    ReconSchedules changes;
    ReconZoneDays todayOf;
    rows = workReport(h, q, today, changes, todayOf);
    readNames(q, rows, 0, rows.size());
  });
  if (fromKept) *fromKept = kept;
  std::vector<html::ReconciliationTenancyRow> out;
  out.reserve(rows.size());
  for (auto& s : rows) out.push_back(std::move(s.row));
  return out;
}

bool keepReconciliationReport(Handler& h, const std::string& ownerID, const std::function<bool()>& between) {
  // The shared demonstration account is read-only: nothing is kept for it.
  if (ownerID == middleware::kDemoOwnerID) return false;
  const std::string today = ownerToday(h, ownerID);
  const runtime::TimePoint now = h.clock().Now();
  runtime::Steps steps{between};
  // The claim: the report's row made this keeping's under a version above any a keeping took before
  // (a keeping stopped part way may have left lines of its own), unless another keeping holds it,
  // and the stale mark taken away before anything the report is worked from is read, so that a
  // write that lands meanwhile marks it stale again. While claimed the kept report does not hold:
  // pages work it.
  std::optional<std::int64_t> version;
  steps.next();
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    if (keptHead(h, q, today)) return;
    q.Exec("INSERT INTO owner_reconciliation (owner_id) VALUES ($1::uuid) ON CONFLICT (owner_id) DO NOTHING",
           {q.OwnerID()});
    std::int64_t v = 0;
    if (!q.QueryRow("UPDATE owner_reconciliation SET working_version = GREATEST(kept_version, "
                    "COALESCE(working_version, 0)) + 1, working_until = $2 WHERE owner_id = $1::uuid AND "
                    "(working_until IS NULL OR working_until < $3) RETURNING working_version::bigint",
                    {q.OwnerID(), now + kClaimHeld, now})
             .TryScan(v))
      return;
    q.Exec("DELETE FROM owner_reconciliation_stale WHERE owner_id = $1::uuid", {q.OwnerID()});
    version = v;
  });
  if (!version) return false;
  // A keeping stopped part way lets its claim go and leaves the report stale, for the next round.
  const auto release = [&] {
    h.DB->WithOwner(ownerID, [&](store::Querier& q) {
      q.Exec("INSERT INTO owner_reconciliation_stale (owner_id) VALUES ($1::uuid) ON CONFLICT (owner_id) DO NOTHING",
             {q.OwnerID()});
      q.Exec("UPDATE owner_reconciliation SET working_until = NULL WHERE owner_id = $1::uuid AND working_version = $2",
             {q.OwnerID(), *version});
    });
    return false;
  };
  // The report worked a range of properties at a time, each its own read.
  std::vector<PropertyRange> ranges;
  if (!steps.next()) return release();
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    // Read from the owner's index and put in order here (an order by id would have PostgreSQL read
    // every account's properties in id order for the owner's).
    std::vector<std::string> ids;
    auto r = q.Query("SELECT id::text FROM properties WHERE owner_id = $1::uuid", {q.OwnerID()});
    while (r.Next()) r.Scan(ids.emplace_back());
    for (auto& id : ids) id = store::NormalizeID(id);
    std::sort(ids.begin(), ids.end());
    ranges.emplace_back();
    for (size_t n = kPropertiesPerRead; n < ids.size(); n += kPropertiesPerRead) {
      ranges.back().to = kept::IDBefore(ids[n]);
      ranges.push_back({ids[n], kept::kGreatestID});
    }
  });
  std::vector<Settled> rows;
  ReconZoneDays todayOf;
  for (const auto& range : ranges) {
    if (!steps.next()) return release();
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      ReconSchedules changes;
      workReportPart(h, q, today, range, changes, todayOf, rows);
    });
  }
  rows = inReportOrder(std::move(rows));
  const ReconSums sums = sumsOf(rows);
  // The lines of the version, each write's tenant names read just before it.
  for (size_t at = 0; at < rows.size(); at += kLinesPerWrite) {
    const size_t n = std::min(kLinesPerWrite, rows.size() - at);
    if (!steps.next()) return release();
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { readNames(q, rows, at, at + n); });
    if (!steps.next()) return release();
    bool held = false;
    reconciliationStep("keep report", [&] {
      h.DB->WithOwner(ownerID, [&](store::Querier& q) { held = writeLines(q, rows, at, n, *version); });
    });
    if (!held) return false;
  }
  // The version made the kept one, while the claim holds.
  if (!steps.next()) return release();
  bool kept = false;
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    kept = q.Exec(
               "UPDATE owner_reconciliation SET kept_version = $2, kept_on = $3, zones = $4, tenancies = $5, "
               "expected_cents = $6, paid_cents = $7, shortfall_cents = $8, overpaid_cents = $9, short_count = $10, "
               "ahead_count = $11, working_until = NULL WHERE owner_id = $1::uuid AND working_version = $2 AND "
               "working_until IS NOT NULL",
               {q.OwnerID(), *version, keptOn(today, todayOf), zonesText(todayOf), sums.n, sums.expected, sums.paid,
                sums.shortfall, sums.overpaid, sums.shortCount, sums.aheadCount}) > 0;
  });
  if (!kept) return false;
  // The lines of every other version (the one kept before, any a stopped keeping left) taken away.
  std::vector<std::pair<std::int64_t, std::int64_t>> older;  // version, its last line
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    auto r = q.Query(
        "SELECT kept_version::bigint, MAX(line_no)::bigint FROM owner_reconciliation_lines WHERE owner_id = $1::uuid "
        "AND kept_version <> $2 GROUP BY kept_version",
        {q.OwnerID(), *version});
    while (r.Next()) {
      auto& [v, lastLine] = older.emplace_back();
      r.Scan(v, lastLine);
    }
  });
  for (const auto& [v, lastLine] : older)
    for (std::int64_t from = 0; from <= lastLine; from += static_cast<std::int64_t>(kLinesPerWrite)) {
      if (!steps.next()) return true;  // the next keeping takes the rest away
      h.DB->WithOwner(ownerID, [&](store::Querier& q) {
        q.Exec(
            "DELETE FROM owner_reconciliation_lines WHERE owner_id = $1::uuid AND kept_version = $2 AND line_no >= "
            "$3 AND line_no < $4",
            {q.OwnerID(), v, from, from + static_cast<std::int64_t>(kLinesPerWrite)});
      });
    }
  return true;
}

int keepReconciliationReports(Handler& h, ReportsToKeep which, const std::function<bool()>& between) {
  std::vector<std::string> owners;
  // The reports marked stale, and those whose keeping's claim ran out (its node stopped under it);
  // or every kept report.
  h.DB->WithAdminRead([&](store::Querier& q) {
    auto r = which == ReportsToKeep::Stale
                 ? q.Query(
                       "SELECT owner_id::text FROM owner_reconciliation_stale UNION SELECT owner_id::text FROM "
                       "owner_reconciliation WHERE working_until IS NOT NULL AND working_until < $1 ORDER BY 1",
                       {h.clock().Now()})
                 : q.Query(
                       "SELECT owner_id::text FROM owner_reconciliation_stale UNION SELECT owner_id::text FROM "
                       "owner_reconciliation ORDER BY 1");
    std::string id;
    while (r.Next()) {
      r.Scan(id);
      owners.push_back(store::NormalizeID(id));
    }
  });
  int worked = 0;
  bool stopped = false;
  // Between two owners the keeping waits as between two of its steps.
  const std::function<bool()> paced = [&] { return stopped = stopped || (between && between()); };
  for (const auto& owner : owners) {
    if (stopped) break;
    try {
      worked += keepReconciliationReport(h, owner, paced) ? 1 : 0;
    } catch (const std::exception& e) {
      logging::Error("keepReconciliationReports: owner", {{"owner", owner}, {"err", e.what()}});
    }
  }
  return worked;
}

void UIBankReconciliation(Handler& h, http::Request& req, http::Response& res) {
  // The sums of every tenancy, the cards of one page of them (the CSV holds every one).
  html::ReconciliationData d;
  try {
    d = loadReconciliationPage(h, req.ctx.ownerID, html::listPageNumber(req.Query("page")));
  } catch (const std::exception& e) {
    logging::Error("UIBankReconciliation: load", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::ReconciliationPage(b, req.ctx, d); });
}

void UIBankReconciliationCSV(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::ReconciliationTenancyRow> rows;
  try {
    rows = loadReconciliationRows(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UIBankReconciliationCSV: load", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("Database error", 500);
  }
  using money::csvField;
  const auto T = [&](std::string_view key) { return csvField(html::T(req.ctx, key)); };
  CSVDownload out(res, "tallowbrook-reconciliation.csv");
  out += money::csvRecord({T("ll.recon.csv_property"), T("ll.recon.csv_tenant"), T("ll.recon.csv_status"),
                           T("ll.recon.csv_expected"), T("ll.recon.csv_received"), T("ll.recon.csv_difference")});
  for (const auto& r : rows)
    out += money::csvRecord({csvField(r.PropertyAddress, money::CSVSource::Outside),
                             csvField(r.TenantNames, money::CSVSource::Outside),
                             T(r.Status == "ahead"   ? "ll.recon.status_ahead"
                               : r.Status == "short" ? "ll.recon.status_short"
                                                     : "ll.recon.status_reconciled"),
                             money::csvAmount(r.ExpectedCents), money::csvAmount(r.PaidCents),
                             money::csvAmount(r.PaidCents - r.ExpectedCents)});
  out.Send();
}

}  // namespace handler
