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
#include "tenancy/recent_activity.h"

namespace handler {
namespace {

// "5 Mar 2024 14:07" in the zone.
std::string activityTime(runtime::TimePoint t, const jurisdiction::Zone& zone) {
  // The time is moved into the zone before it is split, so the date is the zone's own: 5 March
  // 20:00 UTC in a zone 13 hours ahead reads as 6 March 09:00.
  auto local = zone.ToLocal(t);
  auto day = std::chrono::floor<std::chrono::days>(local);
  std::chrono::year_month_day ymd{day};
  // What is left after the local midnight, cut to whole minutes; seconds are dropped, not rounded.
  // Hours and minutes are padded to two digits below, the day is not.
  std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::minutes>(local - day)};
  return fmt::format("{} {} {} {:02d}:{:02d}", static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()),
                     hms.hours().count(), hms.minutes().count());
}

// The panels' statements, each over the tenancy ($1) and the owner ($2).
constexpr std::string_view kTenancySQL =
    "SELECT tenancy_type, bond_amount_cents, bond_lodged, auto_reminders_enabled, pet_bond_cents, "
    "pet_bond_lodged, activated_at::text FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid";
// Either column may be null, which is why MarketKey holds optionals; the comparison itself is
// looked up later by loadMarket.
constexpr std::string_view kMarketKeySQL =
    "SELECT p.suburb, p.bedrooms FROM tenancies t JOIN properties p ON p.id = t.property_id AND "
    "p.owner_id = t.owner_id WHERE t.id = $1::uuid AND t.owner_id = $2::uuid";
// The id settles reminders due on the same day, so which three are shown does not vary between
// reads.
constexpr std::string_view kRemindersSQL =
    "SELECT id::text, title, due_date::text FROM reminders WHERE tenancy_id = $1::uuid AND "
    "owner_id = $2::uuid AND completed = false ORDER BY due_date, id LIMIT 3";
// The checklist is left-joined so that a tenancy without a checklist row still returns its
// property's country and state: every step then reads as not done, and the total can still be
// counted.
constexpr std::string_view kChecklistSQL =
    "SELECT c.tenancy_agreement_signed_at::text, c.bond_received_at::text, c.bond_lodged_at::text, "
    "c.healthy_homes_statement_at::text, c.insulation_statement_at::text, c.smoke_alarms_checked_at::text, "
    "c.meter_readings_at::text, c.keys_handed_at::text, c.condition_report_at::text, "
    "c.tenant_info_pack_at::text, c.skipped_steps, COALESCE(p.country, 'NZ'), COALESCE(p.state, '') "
    "FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
    "LEFT JOIN tenancy_checklist c ON c.tenancy_id = t.id AND c.owner_id = t.owner_id "
    "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid";
// Requests without a priority form a group of their own, returned as an empty string; they count
// towards the active total but towards none of the four named priorities.
constexpr std::string_view kMaintenanceSQL =
    "SELECT COALESCE(priority, ''), COUNT(*) FROM maintenance_requests WHERE tenancy_id = $1::uuid "
    "AND owner_id = $2::uuid AND status NOT IN ('completed', 'cancelled') GROUP BY priority";
// Shared with the tenancy module. The reader below relies on its taking the tenancy and owner as
// $1 and $2 and returning a nullable summary, then a time.
constexpr std::string_view kActivitySQL = tenancy::kRecentActivitySQL;
constexpr std::string_view kDocumentsSQL =
    "SELECT COUNT(*) FROM documents WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid";

// How the panels are read: together, with their statements sent ahead at once (a failure of any
// fails the read), or each under its own savepoint (a failure leaves that panel's fields as they
// are and the scope usable).
enum class PanelRead { Together, Isolated };

// Runs one secondary read as the pass reads its panels.
template <class Fn>
void quietly(store::Querier& q, PanelRead how, const char* what, Fn&& fn) {
  // No catch here: an exception leaves loadPanels and ends the whole pass, which the handler
  // answers with an isolated one.
  if (how == PanelRead::Together) return fn(q);
  try {
    // On PostgreSQL a failed statement makes the rest of its transaction fail too; going back to
    // the savepoint lets the next panels still be read.
    store::Savepoint(q, [&](store::Querier& sq) { fn(sq); });
  } catch (const std::exception& e) {
    logging::Warn("UITenancySummary: panel", {{"panel", what}, {"err", e.what()}});
  }
}

// The property's suburb and bedroom count that the market comparison is looked up by.
struct MarketKey {
  std::optional<std::string> suburb;
  std::optional<std::int32_t> bedrooms;
};

// Fills d and market by adding to what they hold: reminders and activity are appended and the
// active maintenance count is summed. A second pass therefore needs both put back to their state
// before the first. The tenancy's own row is read outside quietly, so its failure ends the pass in
// either mode.
void loadPanels(store::Querier& q, PanelRead how, const std::string& id, html::TenancySummaryData& d,
                const jurisdiction::Zone& ownerZone, MarketKey& market) {
  const std::vector<store::Arg> args{id, q.OwnerID()};
  // The same statements and arguments as the reads below, in the same order; a panel added below
  // belongs here too. An isolated pass sends nothing ahead, since each statement has to run inside
  // its own savepoint.
  if (how == PanelRead::Together)
    q.Prefetch({{kTenancySQL, args},
                {kMarketKeySQL, args},
                {kRemindersSQL, args},
                {kChecklistSQL, args},
                {kMaintenanceSQL, args},
                {kActivitySQL, args},
                {kDocumentsSQL, args}});
  bool activated = false;
  {
    std::string type;
    std::optional<std::string> activatedAt;
    // Scan, unlike the TryScan used for optional rows, throws store::NotFound when there is no
    // row; the handler turns that into a 404.
    q.QueryRow(kTenancySQL, args)
        .Scan(type, d.BondAmountCents, d.BondLodged, d.AutoReminders, d.PetBondCents, d.PetBondLodged, activatedAt);
    d.TenancyType = type;
    activated = activatedAt.has_value();
  }
  // A tenancy is a draft until activated_at is set; the timestamp's value is not used.
  d.IsDraft = !activated;
  d.IsFixed = d.TenancyType == "fixed";
  quietly(q, how, "market",
          [&](store::Querier& q) { q.QueryRow(kMarketKeySQL, args).TryScan(market.suburb, market.bedrooms); });
  quietly(q, how, "reminders", [&](store::Querier& q) {
    auto rows = q.Query(kRemindersSQL, args);
    while (rows.Next()) {
      html::SummaryReminder r;
      rows.Scan(r.ID, r.Title, r.DueDate);
      d.Reminders.push_back(std::move(r));
    }
  });
  // The move-in checklist's progress as its page counts it: the steps the property's rules show.
  quietly(q, how, "checklist", [&](store::Querier& q) {
    html::TenancyChecklistData c;
    std::string country, state;
    q.QueryRow(kChecklistSQL, args)
        .TryScan(c.TenancyAgreementSignedAt, c.BondReceivedAt, c.BondLodgedAt, c.HealthyHomesStatementAt,
                 c.InsulationStatementAt, c.SmokeAlarmsCheckedAt, c.MeterReadingsAt, c.KeysHandedAt,
                 c.ConditionReportAt, c.TenantInfoPackAt, c.SkippedSteps, country, state);
    // Set before the two counts, which are taken from c. Any rules other than Australia's count as
    // New Zealand's, including those of a property with no country, read as NZ.
    c.IsNZ = propertyRules(country, state).Country != "AU";
    d.ChecklistTotal = html::checklistStepsTotal(c);
    d.ChecklistDone = html::checklistStepsDone(c);
  });
  quietly(q, how, "maintenance", [&](store::Querier& q) {
    auto rows = q.Query(kMaintenanceSQL, args);
    while (rows.Next()) {
      std::string priority;
      long long n = 0;
      rows.Scan(priority, n);
      // Summed over every group: 1 urgent, 2 high and 3 without a priority give 6 active, 1 urgent
      // and 2 high.
      d.MaintenanceActive += n;
      if (priority == "urgent") d.MaintenanceUrgent = n;
      if (priority == "high") d.MaintenanceHigh = n;
      if (priority == "normal") d.MaintenanceNormal = n;
      if (priority == "low") d.MaintenanceLow = n;
    }
  });
  quietly(q, how, "activity", [&](store::Querier& q) {
    auto rows = q.Query(kActivitySQL, args);
    while (rows.Next()) {
      std::optional<std::string> summary;
      runtime::TimePoint at;
      rows.Scan(summary, at);
      d.RecentActivity.push_back({summary.value_or(""), activityTime(at, ownerZone)});
    }
  });
  quietly(q, how, "documents", [&](store::Querier& q) { q.QueryRow(kDocumentsSQL, args).Scan(d.DocumentsCount); });
}

// The market comparison of the property's suburb and bedroom count, when it has both.
void loadMarket(Handler& h, const MarketKey& key, html::TenancySummaryData& d) {
  const auto& suburb = key.suburb;
  const auto& bedrooms = key.bedrooms;
  // The comparison is an extra: a failure is logged and the page is shown without it.
  try {
    if (!suburb || !bedrooms) return;
    std::int32_t median = 0;
    long long samples = 0;
    // Market rents belong to no owner, so the query runs without the owner's scope. The latest
    // period wins, and a median of zero or less counts as no data, which also keeps the division
    // below from dividing by zero.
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
    // Positive when the rent is above the median: 66000 against 60000 gives 10.0, and 54000 gives
    // -10.0. Without a rent the percentage is left unset.
    if (d.WeeklyRentCents > 0)
      d.RentVsMarketPct = (static_cast<double>(d.WeeklyRentCents) - median) / static_cast<double>(median) * 100.0;
  } catch (const std::exception& e) {
    logging::Warn("UITenancySummary: market", {{"err", e.what()}});
  }
}

}  // namespace

// The rent ledger comes first, as it settles whether the tenancy exists and supplies the rent that
// loadMarket compares. The panels follow in one owner read, then the market data, then, for a
// draft, its agreement.
void UITenancySummary(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  // A malformed id gets the same answer as one that is not found, before any database read.
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(raw);
  const std::string& owner = req.ctx.ownerID;
  html::TenancySummaryData d;
  d.TenancyID = id;
  d.Flash = req.Query("flash");
  // An error takes the place of any ordinary flash; the prefix marks it as an error within the one
  // field.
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
  d.PetBondCapCents = rent.PetBondCapCents;
  d.BondCapMonths = rent.BondCapMonths;
  d.PropertyIsNZ = rent.IsNZ;
  d.Today = rent.Today;
  d.TotalReceivedCents = rent.TotalReceivedCents;
  d.LastPaymentDate = rent.LastPaymentDate;
  // Bounded by the number of periods, since stepping past the end of the list is undefined. Taken
  // from the back: of 8 periods, the 8th down to the 4th.
  const size_t n = std::min<size_t>(5, rent.Periods.size());
  d.RecentPeriods.assign(rent.Periods.rbegin(), rent.Periods.rbegin() + static_cast<long>(n));
  static const jurisdiction::Zone nz = jurisdiction::Zone::Named("Pacific/Auckland");
  d.MonthlyChart = buildMonthlyRentChart(rent.Periods, *rent::ParseDate(nz.DateText(h.clock().Now())));

  // The account's zone as the session read it (read again only for another account).
  const jurisdiction::Zone ownerZone = req.ctx.accountJurisdiction && req.ctx.accountJurisdictionOf == owner
                                           ? req.ctx.accountJurisdiction->Location()
                                           : ownerJurisdiction(h, owner).Location();
  // The panels are read together; a failure among them has them read again each on its own.
  MarketKey market;
  // Copied once the rent fields are in and before any panel is read. Without it, a pass that read
  // 2 reminders and then failed would leave the second pass showing 4.
  const html::TenancySummaryData before = d;
  auto read = [&](PanelRead how) {
    // Each call opens its own owner read, so the isolated pass does not run in the scope where the
    // first one failed.
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { loadPanels(q, how, id, d, ownerZone, market); });
  };
  try {
    try {
      read(PanelRead::Together);
    } catch (const store::NotFound&) {
      // Passed to the outer handler for the 404: a tenancy that is not there would not be found by
      // a second pass either.
      throw;
    } catch (const std::exception& e) {
      logging::Warn("UITenancySummary: panel failed; reading each panel under its own savepoint", {{"err", e.what()}});
      d = before;
      market = MarketKey{};
      // Panel failures are now absorbed by quietly; what can still be thrown, such as a failed
      // read of the tenancy's row, reaches the outer handlers.
      read(PanelRead::Isolated);
    }
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Warn("UITenancySummary: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  loadMarket(h, market, d);
  if (d.IsDraft) {
    AgreementState a = loadTenancyAgreement(h, owner, id);
    d.AgreementStatus = a.Status;
    d.AgreementRequestID = a.RequestID;
    d.ESignAvailable = eSignAvailable(h);
    // Cfg may be null, so it is tested before use. The base address and the document id are filled
    // in just for a self-hosted installation with e-signing available.
    if (d.ESignAvailable && h.Cfg && h.Cfg->IsSelfHosted()) {
      // Every trailing slash is removed below, so a base ending in two loses both; the empty test
      // stops the loop on a base made of slashes alone.
      d.ESignBase = h.cfg().CloudBaseURL;
      while (!d.ESignBase.empty() && d.ESignBase.back() == '/') d.ESignBase.pop_back();
      // An agreement that already has a status keeps its document id off the page data.
      if (a.Status.empty()) d.AgreementDocumentID = a.DocumentID;
    }
  }
  render(res, req, [&](html::Html& b) { html::TenancySummaryPage(b, req.ctx, d); });
}

}  // namespace handler
