// The rent reconciliation: the rent ledger's periods of each active tenancy against its matched
// credits, read in four statements (tenancies, co-tenant names, schedules, payments) in one scope.
#include "handler/money/reconciliation.h"

#include <algorithm>
#include <map>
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

struct tHeader {
  html::ReconciliationTenancyRow row;
  std::string primary, startDate, arrearsFrom, country, state;
  std::vector<std::string> others;  // co-tenants, by name
};

struct SchedRow {
  rent::Date date{};
  std::int64_t cents = 0, perPeriod = 0;  // weekly; per period as set (0: not recorded)
  std::string frequency;
};

int rank(const std::string& status) { return status == "short" ? 0 : status == "ahead" ? 1 : 2; }

// The tenancies are active when they have no end or end after today; the same test in each statement.
constexpr const char* kActive = "(tn.end_date IS NULL OR tn.end_date > $2::date)";

}  // namespace

std::vector<html::ReconciliationTenancyRow> loadReconciliationData(Handler& h, const std::string& ownerID) {
  const std::string today = ownerToday(h, ownerID);
  std::vector<tHeader> heads;
  std::unordered_map<std::string, std::vector<SchedRow>> schedules;
  std::unordered_map<std::string, std::vector<rent::Payment>> payments;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    const std::vector<store::Arg> args{q.OwnerID(), today};
    std::unordered_map<std::string, size_t> at;
    reconciliationStep("query tenancies", [&] {
      auto rows = q.Query(std::string("SELECT tn.id::text, tn.property_id::text, COALESCE(p.address_line1, ''), "
                                      "COALESCE(p.city, ''), COALESCE(tt.full_name, ''), "
                                      "tn.start_date::text, COALESCE(tn.arrears_from::text, ''), COALESCE(p.country, 'NZ'), "
                                      "COALESCE(p.state, '') FROM tenancies tn "
                                      "JOIN properties p ON p.id = tn.property_id AND p.owner_id = tn.owner_id "
                                      "LEFT JOIN tenants tt ON tt.id = tn.tenant_id AND tt.owner_id = tn.owner_id "
                                      "WHERE tn.owner_id = $1::uuid AND ") +
                              kActive + " ORDER BY p.address_line1, tn.start_date, tn.id",
                          args);
      while (rows.Next()) {
        tHeader t;
        std::string line1, city;
        rows.Scan(t.row.TenancyID, t.row.PropertyID, line1, city, t.primary, t.startDate, t.arrearsFrom,
                  t.country, t.state);
        t.row.PropertyAddress = line1 + ", " + city;
        at.emplace(t.row.TenancyID, heads.size());
        heads.push_back(std::move(t));
      }
    });
    if (heads.empty()) return;
    reconciliationStep("query tenants", [&] {
      // Co-tenants beside the tenancy's own tenant, by name.
      auto rows = q.Query(std::string("SELECT tt.tenancy_id::text, n.full_name FROM tenancy_tenants tt "
                                      "JOIN tenancies tn ON tn.id = tt.tenancy_id AND tn.owner_id = tt.owner_id "
                                      "JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
                                      "WHERE tt.owner_id = $1::uuid AND tt.tenant_id <> tn.tenant_id AND ") +
                              kActive + " ORDER BY n.full_name",
                          args);
      std::string id, name;
      while (rows.Next()) {
        rows.Scan(id, name);
        if (auto it = at.find(id); it != at.end()) heads[it->second].others.push_back(name);
      }
    });
    reconciliationStep("query rent schedule", [&] {
      auto rows = q.Query(std::string("SELECT rs.property_id::text, rs.effective_date::text, rs.weekly_rent_cents, "
                                      "COALESCE(rs.payment_frequency, 'weekly'), "
                                      "COALESCE(rs.rent_cents_per_period, 0)::bigint FROM rent_schedule rs "
                                      "WHERE rs.owner_id = $1::uuid AND EXISTS (SELECT 1 FROM tenancies tn "
                                      "WHERE tn.owner_id = rs.owner_id AND tn.property_id = rs.property_id AND ") +
                              kActive + ") ORDER BY rs.property_id, rs.effective_date",
                          args);
      std::string id, date;
      while (rows.Next()) {
        SchedRow r;
        rows.Scan(id, date, r.cents, r.frequency, r.perPeriod);
        auto d = rent::ParseDate(date);
        if (!d) continue;
        r.date = *d;
        schedules[id].push_back(std::move(r));
      }
    });
    reconciliationStep("query payments", [&] {
      auto rows = q.Query(std::string("SELECT m.tenancy_id::text, t.txn_date::text, t.amount_cents, "
                                      "COALESCE(t.description, '') FROM transaction_matches m "
                                      "JOIN transactions t ON t.id = m.transaction_id AND t.owner_id = m.owner_id "
                                      "JOIN tenancies tn ON tn.id = m.tenancy_id AND tn.owner_id = m.owner_id "
                                      "WHERE m.owner_id = $1::uuid AND t.amount_cents > 0 AND ") +
                              kActive + " ORDER BY m.tenancy_id, t.txn_date, t.id",
                          args);
      std::string id, date;
      while (rows.Next()) {
        rent::Payment p;
        rows.Scan(id, date, p.amountCents, p.desc);
        auto d = rent::ParseDate(date);
        if (!d) continue;
        p.date = *d;
        payments[id].push_back(std::move(p));
      }
    });
  });

  std::vector<html::ReconciliationTenancyRow> out;
  static const std::vector<SchedRow> kNoSchedule;
  static const std::vector<rent::Payment> kNoPayments;
  for (auto& t : heads) {
    auto start = rent::ParseDate(t.startDate);
    if (!start) continue;  // a start that cannot be read leaves the tenancy out
    std::optional<rent::Date> arrearsFrom;
    if (!t.arrearsFrom.empty()) arrearsFrom = rent::ParseDate(t.arrearsFrom);
    const jurisdiction::Config& rules = propertyRules(t.country, t.state);
    const rent::Date today = rules.Now(h.clock()).Date();
    const rent::Date counting = arrearsFrom ? *arrearsFrom : *start;

    auto sit = schedules.find(t.row.PropertyID);
    const auto& sched = sit == schedules.end() ? kNoSchedule : sit->second;
    std::vector<rent::RentChange> changes;
    std::string frequency = "weekly";
    for (const auto& s : sched) {
      changes.push_back({s.date, s.cents, s.perPeriod, s.frequency});
      if (s.date <= today) frequency = s.frequency;
    }
    auto pit = payments.find(t.row.TenancyID);
    const auto& pays = pit == payments.end() ? kNoPayments : pit->second;
    html::ReconciliationTenancyRow& r = t.row;
    for (const auto& p : pays)
      if (p.date >= counting) r.PaidCents += p.amountCents;

    const auto ledger = rent::buildRentPeriods(*start, std::nullopt, arrearsFrom, frequency, changes, pays, today);
    for (const auto& period : ledger.Periods) {
      if (period.PreTracking) continue;
      auto due = rent::ParseDate(period.DueDate);
      if (!due || *due >= today) continue;  // the period due today is not yet expected
      r.ExpectedCents += period.DueAmountCents;
      if (period.PaidAmountCents < period.DueAmountCents) {
        const std::int64_t gap = period.DueAmountCents - period.PaidAmountCents;
        r.ShortfallCents += gap;
        r.Gaps.push_back({period.DueDate, period.DueAmountCents, period.PaidAmountCents, gap, period.DaysLate});
      }
    }
    if (r.ShortfallCents > 0) r.Status = "short";
    else if (r.ExpectedCents >= r.PaidCents) r.Status = "reconciled";
    else {
      r.Status = "ahead";
      r.OverpaidCents = r.PaidCents - r.ExpectedCents;
    }
    std::sort(r.Gaps.begin(), r.Gaps.end(), [](const auto& a, const auto& b) { return a.DueDate > b.DueDate; });
    std::string names = t.primary;
    for (const auto& n : t.others) names += (names.empty() ? "" : ", ") + n;
    r.TenantNames = names;
    out.push_back(std::move(r));
  }
  std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    if (rank(a.Status) != rank(b.Status)) return rank(a.Status) < rank(b.Status);
    return a.PropertyAddress < b.PropertyAddress;
  });
  return out;
}

void UIBankReconciliation(Handler& h, http::Request& req, http::Response& res) {
  html::ReconciliationData d;
  try {
    d.Rows = loadReconciliationData(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UIBankReconciliation: load", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The sums of every tenancy, the cards of one page of them (the CSV holds every one).
  d.List.Path = "/app/accounting/reconciliation";
  d.List.Matched = d.List.All = static_cast<std::int64_t>(d.Rows.size());
  html::listPagesFor(d.List, html::listPageNumber(req.Query("page")));
  const size_t first = static_cast<size_t>(html::listPageOffset(d.List));
  const size_t last = std::min(d.Rows.size(), first + static_cast<size_t>(html::kListPageSize));
  for (const auto& r : d.Rows) {
    d.TotalExpectedCents += r.ExpectedCents;
    d.TotalPaidCents += r.PaidCents;
    d.TotalShortfallCents += r.ShortfallCents;
    d.TotalOverpaidCents += r.OverpaidCents;
    if (r.Status == "ahead") ++d.AheadCount;
    else if (r.Status == "short") ++d.ShortCount;
    else ++d.ReconciledCount;
  }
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
