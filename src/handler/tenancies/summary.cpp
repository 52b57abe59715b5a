// The tenancy overview handler: the rent ledger and the panels around it.
#include "handler/tenancies/summary.h"
#include "templates/helpers.h"

#include <fmt/format.h>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/tenancies/tenancy_agreement.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/store.h"
#include "templates/tenancies/summary.h"
#include "templates/tenancies/tenancy_checklist.h"

namespace handler {
namespace {


// "5 Mar 2024 14:07" in the zone.
std::string activityTime(runtime::TimePoint t, const jurisdiction::Zone& zone) {
  auto local = zone.ToLocal(t);
  auto day = std::chrono::floor<std::chrono::days>(local);
  std::chrono::year_month_day ymd{day};
  std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  return fmt::format("{} {} {} {:02d}:{:02d}", static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()),
                     hms.hours().count(), hms.minutes().count());
}

// Runs one secondary read; its failure leaves its fields as they are and the scope usable.
template <class Fn>
void quietly(store::Querier& q, const char* what, Fn&& fn) {
  try {
    store::Savepoint(q, [&](store::Querier& sq) { fn(sq); });
  } catch (const std::exception& e) {
    logging::Warn("UITenancySummary: panel", {{"panel", what}, {"err", e.what()}});
  }
}

void loadPanels(store::Querier& q, const std::string& id, html::TenancySummaryData& d, const jurisdiction::Zone& ownerZone) {
  bool activated = false;
  {
    std::string type;
    std::optional<std::string> activatedAt;
    q.QueryRow("SELECT tenancy_type, bond_amount_cents, bond_lodged, auto_reminders_enabled, pet_bond_cents, "
               "pet_bond_lodged, activated_at::text FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
               {id, q.OwnerID()})
        .Scan(type, d.BondAmountCents, d.BondLodged, d.AutoReminders, d.PetBondCents, d.PetBondLodged, activatedAt);
    d.TenancyType = type;
    activated = activatedAt.has_value();
  }
  d.IsDraft = !activated;
  d.IsFixed = d.TenancyType == "fixed";
  quietly(q, "reminders", [&](store::Querier& q) {
    auto rows = q.Query("SELECT id::text, title, due_date::text FROM reminders WHERE tenancy_id = $1::uuid AND "
                        "owner_id = $2::uuid AND completed = false ORDER BY due_date, id LIMIT 3",
                        {id, q.OwnerID()});
    while (rows.Next()) {
      html::SummaryReminder r;
      rows.Scan(r.ID, r.Title, r.DueDate);
      d.Reminders.push_back(std::move(r));
    }
  });
  // The move-in checklist's progress as its page counts it: the steps the property's rules show.
  quietly(q, "checklist", [&](store::Querier& q) {
    html::TenancyChecklistData c;
    std::string country, state;
    q.QueryRow("SELECT c.tenancy_agreement_signed_at::text, c.bond_received_at::text, c.bond_lodged_at::text, "
               "c.healthy_homes_statement_at::text, c.insulation_statement_at::text, c.smoke_alarms_checked_at::text, "
               "c.meter_readings_at::text, c.keys_handed_at::text, c.condition_report_at::text, "
               "c.tenant_info_pack_at::text, c.skipped_steps, COALESCE(p.country, 'NZ'), COALESCE(p.state, '') "
               "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
               "LEFT JOIN tenancy_checklist c ON c.tenancy_id = t.id AND c.owner_id = t.owner_id "
               "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
               {id, q.OwnerID()})
        .TryScan(c.TenancyAgreementSignedAt, c.BondReceivedAt, c.BondLodgedAt, c.HealthyHomesStatementAt,
                 c.InsulationStatementAt, c.SmokeAlarmsCheckedAt, c.MeterReadingsAt, c.KeysHandedAt,
                 c.ConditionReportAt, c.TenantInfoPackAt, c.SkippedSteps, country, state);
    c.IsNZ = propertyRules(country, state).Country != "AU";
    d.ChecklistTotal = html::checklistStepsTotal(c);
    d.ChecklistDone = html::checklistStepsDone(c);
  });
  quietly(q, "maintenance", [&](store::Querier& q) {
    auto rows = q.Query("SELECT COALESCE(priority, ''), COUNT(*) FROM maintenance_requests WHERE tenancy_id = $1::uuid "
                        "AND owner_id = $2::uuid AND status NOT IN ('completed', 'cancelled') GROUP BY priority",
                        {id, q.OwnerID()});
    while (rows.Next()) {
      std::string priority;
      long long n = 0;
      rows.Scan(priority, n);
      d.MaintenanceActive += n;
      if (priority == "urgent") d.MaintenanceUrgent = n;
      if (priority == "high") d.MaintenanceHigh = n;
      if (priority == "normal") d.MaintenanceNormal = n;
      if (priority == "low") d.MaintenanceLow = n;
    }
  });
  quietly(q, "activity", [&](store::Querier& q) {
    auto rows = q.Query("SELECT summary, created_at FROM activity_log WHERE tenancy_id = $1::uuid AND owner_id = "
                        "$2::uuid ORDER BY created_at DESC, id LIMIT 5",
                        {id, q.OwnerID()});
    while (rows.Next()) {
      std::optional<std::string> summary;
      runtime::TimePoint at;
      rows.Scan(summary, at);
      d.RecentActivity.push_back({summary.value_or(""), activityTime(at, ownerZone)});
    }
  });
  quietly(q, "documents", [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM documents WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
        .Scan(d.DocumentsCount);
  });
}

void loadMarket(Handler& h, const std::string& owner, const std::string& id, html::TenancySummaryData& d) {
  std::optional<std::string> suburb;
  std::optional<std::int32_t> bedrooms;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow("SELECT p.suburb, p.bedrooms FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
                 "p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
                 {id, q.OwnerID()})
          .Scan(suburb, bedrooms);
    });
    if (!suburb || !bedrooms) return;
    std::int32_t median = 0;
    long long samples = 0;
    if (!h.DB->QueryRowNoRLS("SELECT median_rent_cents, COALESCE(sample_count, 0) FROM market_rent_data WHERE "
                             "lower(suburb) = lower($1) AND bedrooms = $2 ORDER BY period_end DESC LIMIT 1",
                             {*suburb, *bedrooms})
             .TryScan(median, samples) ||
        median <= 0)
      return;
    d.HasMarketData = true;
    d.MarketMedianCents = median;
    d.MarketSampleCount = samples;
    d.MarketSuburb = *suburb;
    d.MarketBedrooms = *bedrooms;
    if (d.WeeklyRentCents > 0)
      d.RentVsMarketPct = (static_cast<double>(d.WeeklyRentCents) - median) / static_cast<double>(median) * 100.0;
  } catch (const std::exception& e) {
    logging::Warn("UITenancySummary: market", {{"err", e.what()}});
  }
}

}  // namespace

void UITenancySummary(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  const std::string& owner = req.ctx.ownerID;
  html::TenancySummaryData d;
  d.TenancyID = id;
  d.Flash = req.Query("flash");
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;

  html::RentSummaryData rent;
  try {
    rent = loadRentSummaryData(h, owner, id);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancySummary: rent", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.PropertyID = rent.PropertyID;
  d.PropertyAddress = rent.PropertyAddress;
  d.AllTenantNames = rent.AllTenantNames;
  d.StartDate = rent.StartDate;
  d.EndDate = rent.EndDate;
  d.WeeklyRentCents = rent.WeeklyRentCents;
  d.RentCentsPerPeriod = rent.RentCentsPerPeriod;
  d.PaymentFrequency = rent.PaymentFrequency;
  d.ArrearsCents = rent.Stats.TotalArrearsCents;
  d.DaysInArrears = rent.Stats.DaysInArrears;
  d.BondMaxWeeks = rent.BondMaxWeeks;
  d.BondCapCents = rent.BondCapCents;
  d.BondCapMonths = rent.BondCapMonths;
  d.PropertyIsNZ = rent.IsNZ;
  d.Today = rent.Today;
  d.TotalReceivedCents = rent.TotalReceivedCents;
  d.LastPaymentDate = rent.LastPaymentDate;
  const size_t n = std::min<size_t>(5, rent.Periods.size());
  d.RecentPeriods.assign(rent.Periods.rbegin(), rent.Periods.rbegin() + static_cast<long>(n));
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  d.MonthlyChart = buildMonthlyRentChart(rent.Periods, *rent::ParseDate(nz.DateText(h.clock().Now())));

  loadMarket(h, owner, id, d);
  const jurisdiction::Zone ownerZone = ownerJurisdiction(h, owner).Location();
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { loadPanels(q, id, d, ownerZone); });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Warn("UITenancySummary: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (d.IsDraft) {
    AgreementState a = loadTenancyAgreement(h, owner, id);
    d.AgreementStatus = a.Status;
    d.AgreementRequestID = a.RequestID;
    d.ESignAvailable = eSignAvailable(h);
    if (d.ESignAvailable && h.Cfg && h.Cfg->IsSelfHosted()) {
      d.ESignBase = h.cfg().CloudBaseURL;
      while (!d.ESignBase.empty() && d.ESignBase.back() == '/') d.ESignBase.pop_back();
      if (a.Status.empty()) d.AgreementDocumentID = a.DocumentID;
    }
  }
  render(res, req, [&](html::Html& b) { html::TenancySummaryPage(b, req.ctx, d); });
}

}  // namespace handler
