// The rent reconciliation: each active tenancy's rent periods due before today against its matched
// credits, settled as the rent ledger settles them from the kept sums of those credits (what the
// ledger may use, and what came since the tenancy's start) in two statements (the tenancies with
// their kept sums, the schedules), and the tenant names of the tenancies shown in a third.
#include "handler/money/reconciliation.h"

#include <algorithm>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "money/csv.h"
#include "rent/ledger.h"
#include "runtime/log.h"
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
// by end date (one test with OR would read every tenancy the owner ever had).
constexpr const char* kActiveTenancies =
    "(SELECT a.id, a.owner_id, a.property_id, a.start_date, a.arrears_from FROM tenancies a "
    "WHERE a.owner_id = $1::uuid AND a.end_date IS NULL UNION ALL SELECT b.id, b.owner_id, b.property_id, "
    "b.start_date, b.arrears_from FROM tenancies b WHERE b.owner_id = $1::uuid AND b.end_date > $2::date) tn";

// Every active tenancy of the owner in report order with its figures; those in the range `detail`
// gives for their number also get their tenant names and unpaid periods.
std::vector<html::ReconciliationTenancyRow> loadReport(
    Handler& h, const std::string& ownerID, const std::function<std::pair<size_t, size_t>(size_t)>& detail) {
  const std::string today = ownerToday(h, ownerID);
  std::vector<Settled> rows;
  std::unordered_map<std::string, std::vector<rent::RentChange>> changes;  // by property
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    const std::vector<store::Arg> args{q.OwnerID(), today};
    struct Head {
      Settled s;
      std::string arrearsFrom, country, state;
      std::int64_t sinceStart = 0;
    };
    std::vector<Head> heads;
    reconciliationStep("query tenancies", [&] {
      auto r = q.Query(std::string("SELECT tn.id::text, tn.property_id::text, COALESCE(p.address_line1, ''), "
                                   "COALESCE(p.city, ''), tn.start_date::text, COALESCE(tn.arrears_from::text, ''), "
                                   "COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), COALESCE(pt.paid_cents, 0)::bigint, "
                                   "COALESCE(ss.income_cents, 0)::bigint FROM ") +
                           kActiveTenancies +
                           " JOIN properties p ON p.id = tn.property_id AND p.owner_id = tn.owner_id "
                           "LEFT JOIN tenancy_payment_totals pt ON pt.tenancy_id = tn.id AND pt.owner_id = tn.owner_id "
                           "LEFT JOIN tenancy_income_since_start ss ON ss.tenancy_id = tn.id "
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
      // The owner's whole schedule from its index, in property order: each property's rows go
      // to one list, found once per property.
      auto r = q.Query("SELECT rs.property_id::text, rs.effective_date::text, rs.weekly_rent_cents, "
                       "COALESCE(rs.payment_frequency, 'weekly'), "
                       "COALESCE(rs.rent_cents_per_period, 0)::bigint FROM rent_schedule rs "
                       "WHERE rs.owner_id = $1::uuid ORDER BY rs.property_id, rs.effective_date",
                       {q.OwnerID()});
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
    });
    // Each tenancy's periods on its property's today, settled against its credits.
    std::map<std::pair<std::string, std::string>, rent::Date> todayOf;
    static const std::vector<rent::RentChange> kNoSchedule;
    for (auto& t : heads) {
      auto start = rent::ParseDate(t.s.startDate);
      if (!start) continue;  // a start that cannot be read leaves the tenancy out
      Settled& s = t.s;
      s.start = *start;
      if (!t.arrearsFrom.empty()) s.arrearsFrom = rent::ParseDate(t.arrearsFrom);
      auto [it, fresh] = todayOf.try_emplace({t.country, t.state});
      if (fresh) it->second = propertyRules(t.country, t.state).Now(h.clock()).Date();
      s.today = it->second;
      auto cit = changes.find(s.row.PropertyID);
      const auto& sched = cit == changes.end() ? kNoSchedule : cit->second;
      s.frequency = "weekly";
      for (const auto& c : sched)
        if (c.date <= s.today) s.frequency = c.frequency;
      // Received: the credits dated on or after the counting start (the arrears start, else the start).
      s.row.PaidCents = s.arrearsFrom ? s.creditCents : t.sinceStart;
      const auto settled = rent::settleRentPeriods(s.start, s.arrearsFrom, s.frequency, sched, s.creditCents, s.today, false);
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
    // Report order: by status, then address, then the first address line, the start and the id
    // (positions are sorted, not the rows).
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
    rows = std::move(sorted);
    auto [first, last] = detail(rows.size());
    last = std::min(last, rows.size());
    if (first >= last) return;
    std::vector<std::string> ids;
    std::unordered_map<std::string, size_t> at;
    for (size_t i = first; i < last; ++i) {
      ids.push_back(rows[i].row.TenancyID);
      at.emplace(rows[i].row.TenancyID, i);
    }
    reconciliationStep("query tenants", [&] {
      // The tenancy's own tenant first, then the co-tenants beside it by name.
      auto r = q.Query("SELECT tn.id::text, 0, COALESCE(n.full_name, '') FROM tenancies tn "
                       "LEFT JOIN tenants n ON n.id = tn.tenant_id AND n.owner_id = tn.owner_id "
                       "WHERE tn.owner_id = $1::uuid AND tn.id = ANY($2::uuid[]) "
                       "UNION ALL SELECT tt.tenancy_id::text, 1, n.full_name FROM tenancy_tenants tt "
                       "JOIN tenancies tn ON tn.id = tt.tenancy_id AND tn.owner_id = tt.owner_id "
                       "JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
                       "WHERE tt.owner_id = $1::uuid AND tt.tenancy_id = ANY($2::uuid[]) AND tt.tenant_id <> tn.tenant_id "
                       "ORDER BY 2, 3",
                       {q.OwnerID(), ids});
      std::string id, name;
      std::int64_t other = 0;
      while (r.Next()) {
        r.Scan(id, other, name);
        auto it = at.find(id);
        if (it == at.end()) continue;
        std::string& names = rows[it->second].row.TenantNames;
        if (other == 0) names = name;  // the own tenant's row comes first
        else names += (names.empty() ? "" : ", ") + name;
      }
    });
    for (size_t i = first; i < last; ++i) {
      Settled& s = rows[i];
      if (s.row.ShortfallCents <= 0) continue;
      auto cit = changes.find(s.row.PropertyID);
      const auto& sched = cit == changes.end() ? kNoSchedule : cit->second;
      const auto settled = rent::settleRentPeriods(s.start, s.arrearsFrom, s.frequency, sched, s.creditCents, s.today, true);
      for (auto it = settled.Short.rbegin(); it != settled.Short.rend(); ++it)  // newest first
        s.row.Gaps.push_back({rent::FormatDate(it->due), it->dueCents, it->paidCents, it->dueCents - it->paidCents,
                              it->daysLate});
    }
  });
  std::vector<html::ReconciliationTenancyRow> out;
  out.reserve(rows.size());
  for (auto& s : rows) out.push_back(std::move(s.row));
  return out;
}

}  // namespace

std::vector<html::ReconciliationTenancyRow> loadReconciliationData(Handler& h, const std::string& ownerID) {
  return loadReport(h, ownerID, [](size_t n) { return std::pair<size_t, size_t>{0, n}; });
}

void UIBankReconciliation(Handler& h, http::Request& req, http::Response& res) {
  html::ReconciliationData d;
  // The sums of every tenancy, the cards of one page of them (the CSV holds every one).
  d.List.Path = "/app/accounting/reconciliation";
  size_t first = 0, last = 0;
  try {
    d.Rows = loadReport(h, req.ctx.ownerID, [&](size_t n) {
      d.List.Matched = d.List.All = static_cast<std::int64_t>(n);
      html::listPagesFor(d.List, html::listPageNumber(req.Query("page")));
      first = static_cast<size_t>(html::listPageOffset(d.List));
      last = std::min(n, first + static_cast<size_t>(html::kListPageSize));
      return std::pair<size_t, size_t>{first, last};
    });
  } catch (const std::exception& e) {
    logging::Error("UIBankReconciliation: load", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  for (const auto& r : d.Rows) {
    d.TotalExpectedCents += r.ExpectedCents;
    d.TotalPaidCents += r.PaidCents;
    d.TotalShortfallCents += r.ShortfallCents;
    d.TotalOverpaidCents += r.OverpaidCents;
    if (r.Status == "ahead") ++d.AheadCount;
    else if (r.Status == "short") ++d.ShortCount;
    else ++d.ReconciledCount;
  }
  last = std::min(last, d.Rows.size());
  d.Rows.erase(d.Rows.begin() + static_cast<std::ptrdiff_t>(last), d.Rows.end());
  d.Rows.erase(d.Rows.begin(), d.Rows.begin() + static_cast<std::ptrdiff_t>(std::min(first, last)));
  render(res, req, [&](html::Html& b) { html::ReconciliationPage(b, req.ctx, d); });
}

void UIBankReconciliationCSV(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::ReconciliationTenancyRow> rows;
  try {
    rows = loadReconciliationData(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UIBankReconciliationCSV: load", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("Database error", 500);
  }
  using money::csvField;
  const auto T = [&](std::string_view key) { return csvField(html::T(req.ctx, key)); };
  std::string out = money::csvRecord({T("ll.recon.csv_property"), T("ll.recon.csv_tenant"), T("ll.recon.csv_status"),
                                      T("ll.recon.csv_expected"), T("ll.recon.csv_received"), T("ll.recon.csv_difference")});
  for (const auto& r : rows)
    out += money::csvRecord({csvField(r.PropertyAddress, money::CSVSource::Outside),
                             csvField(r.TenantNames, money::CSVSource::Outside),
                             T(r.Status == "ahead"   ? "ll.recon.status_ahead"
                               : r.Status == "short" ? "ll.recon.status_short"
                                                     : "ll.recon.status_reconciled"),
                             money::csvAmount(r.ExpectedCents), money::csvAmount(r.PaidCents),
                             money::csvAmount(r.PaidCents - r.ExpectedCents)});
  sendCSV(res, "tallowbrook-reconciliation.csv", out);
}

}  // namespace handler
