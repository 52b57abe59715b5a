// The rent ledger loader, the monthly chart, and the rent summary page and CSV.
#include "handler/ledger/rent_ledger.h"
#include "money/payments.h"
#include "templates/helpers.h"
#include "tenancy/tenant_names.h"

#include <array>

#include <fmt/format.h>

#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "model/property.h"
#include "money/csv.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "tenancy/current.h"
#include "tenancy/reminder_rules.h"

namespace handler {
namespace {

// Loads a tenancy's rent ledger and serves it as a page, a CSV and twelve monthly chart bars.
// Loading has two stages: the rows are read inside an owner scope into LedgerRows, then the rent
// in force, bond caps, periods and statistics are worked out without the database. Both loaders
// share those stages and differ in who owns the scope. The page and CSV handlers use the loader
// that opens its own, while the chart takes periods already worked out.
std::optional<std::string> nonEmpty(std::optional<std::string> v) {
  if (v && v->empty()) return std::nullopt;
  return v;
}

// What the ledger reads of a tenancy, before it is worked out.
struct LedgerRows {
  // Filled in two stages: the reader sets identity, dates, address and payment totals, and the
  // rest is worked out later.
  html::RentSummaryData d;
  std::string country, state;
  struct SchedRow {
    std::string date;
    long long cents = 0, perPeriod = 0;
    std::string frequency;
  };
  std::vector<SchedRow> sched;
  std::vector<rent::Payment> payments;
  std::optional<std::string> activated;
};

// The tenancy's row, its property's rent schedule and its payments ($1 the tenancy, $2 the
// owner), sent together with the caller's statements read next in the same scope.
void readLedgerRows(store::Querier& q, std::string_view tenancyID, const std::vector<store::Statement>& alongside,
                    LedgerRows& l) {
  static const std::string tenancySQL =
      "SELECT t.id::text, t.start_date::text, t.end_date::text, t.arrears_from::text, "
      "p.address_line1 || ', ' || p.city, " +
      std::string(tenancy::kTenantNamesSQL) +
      ", COALESCE(p.country, 'NZ'), COALESCE(p.state, ''), t.property_id::text, t.activated_at::text, " +
      model::PostalAddressSQL("p") +
      " "
      "FROM tenancies t "
      "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
      "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid";
  // The order by effective date matters: the code that picks the rent in force lets later rows
  // overwrite earlier ones.
  static const std::string scheduleSQL =
      "SELECT effective_date::text, " + std::string(rent::kScheduleRentColumns) +
      " FROM rent_schedule WHERE property_id = (SELECT t.property_id FROM tenancies t WHERE t.id = $1::uuid AND "
      "t.owner_id = $2::uuid) AND owner_id = $2::uuid ORDER BY effective_date";
  // The positive amounts matched to the tenancy, in ledger order.
  const std::string& paymentsSQL = money::tenancyPaymentsSQL();
  html::RentSummaryData& d = l.d;
  // The three statements share these arguments, so the tenancy id must stay first and the owner
  // second.
  const std::vector<store::Arg> keys{std::string(tenancyID), q.OwnerID()};
  std::vector<store::Statement> ahead{{tenancySQL, keys}, {scheduleSQL, keys}, {paymentsSQL, keys}};
  ahead.insert(ahead.end(), alongside.begin(), alongside.end());
  // Sends the ledger's statements and the caller's together. The queries below repeat the same
  // text and arguments, so a change to one must be made in both places.
  q.Prefetch(ahead);
  q.QueryRow(tenancySQL, keys)
      .Scan(d.TenancyID, d.StartDate, d.EndDate, d.ArrearsFrom, d.PropertyAddress, d.AllTenantNames, l.country, l.state,
            d.PropertyID, l.activated, d.PostalAddress);
  auto srows = q.Query(scheduleSQL, keys);
  while (srows.Next()) {
    LedgerRows::SchedRow r;
    srows.Scan(r.date, r.cents, r.perPeriod, r.frequency);
    l.sched.push_back(std::move(r));
  }
  auto prows = q.Query(paymentsSQL, keys);
  while (prows.Next()) {
    std::string date;
    rent::Payment p;
    prows.Scan(date, p.amountCents, p.desc);
    d.TotalReceivedCents += p.amountCents;
    // Compares dates as text, which works for year-month-day: "2025-03-05" sorts after
    // "2025-02-28". The field starts empty, so the first dated payment replaces it.
    if (date > d.LastPaymentDate) d.LastPaymentDate = date;
    if (auto dt = rent::ParseDate(date)) p.date = *dt;  // an unreadable date sorts before every period
    l.payments.push_back(std::move(p));
  }
}

// The periods and figures of the rows read, in the property's jurisdiction.
html::RentSummaryData workOutLedger(Handler& h, LedgerRows&& l) {
  // Moves only the summary out; the schedule, payments and activation text in l are still read
  // below.
  html::RentSummaryData d = std::move(l.d);
  // Blank dates become absent, so later tests for an end or arrears date need only check for
  // presence.
  d.EndDate = nonEmpty(d.EndDate);
  d.ArrearsFrom = nonEmpty(d.ArrearsFrom);
  const jurisdiction::Config& rules = propertyRules(l.country, l.state);
  // Today is taken in the property's jurisdiction, so the date can differ from the server's near
  // midnight.
  d.Today = rules.Now(h.clock()).DateText();
  d.CurrencyCode = rules.CurrencyCode.empty() ? "NZD" : rules.CurrencyCode;
  d.IsNZ = rules.Code == "NZ";
  d.BondMaxWeeks = rules.BondMaxWeeks;
  const rent::Date today = *rent::ParseDate(d.Today);

  std::vector<rent::RentChange> schedule;
  const auto start = rent::ParseDate(d.StartDate);
  // A tenancy that has not begun is shown with the rent of its first day. If today is 5 March and
  // it starts on 1 April, a change effective 1 April already counts.
  const rent::Date inForceOn = start && *start > today ? *start : today;
  std::optional<rent::RentChange> inForce;
  for (const auto& r : l.sched) {
    auto dt = rent::ParseDate(r.date);
    if (!dt) continue;
    // Future changes are kept too, because the period builder receives the whole schedule.
    schedule.push_back({*dt, r.cents, r.perPeriod, r.frequency});
    // The last row to pass wins. With rents of 45000 from 1 January and 48000 from 1 June, 5 March
    // gives 45000.
    if (*dt <= inForceOn) {
      d.WeeklyRentCents = static_cast<std::int32_t>(r.cents);
      d.RentCentsPerPeriod = rent::rentPerPeriod(schedule.back(), r.frequency);
      d.PaymentFrequency = r.frequency;
      inForce = schedule.back();
    }
  }
  // The pet bond figure is two weeks of the rent in force. With no rent in force, both caps keep
  // their defaults.
  if (inForce) d.PetBondCapCents = rent::WeeksOfRentCents(*inForce, 2);
  if (auto cap = inForce ? tenancy::BondCapAt(rules, *inForce) : std::nullopt) {
    d.BondCapCents = cap->cents;
    d.BondCapMonths = cap->months;
  }
  // Rent, currency and bond figures are already set at this point, so the early returns still give
  // a usable summary without periods.
  if (!start) return d;  // a start that cannot be read gives no periods
  // A draft owes nothing until it is live: no periods, no arrears, nothing overdue.
  d.IsDraft = !tenancy::TenancyIsLive(l.activated);
  if (d.IsDraft) return d;
  std::optional<rent::Date> end, arrearsFrom;
  if (d.EndDate) end = rent::ParseDate(*d.EndDate);
  if (d.ArrearsFrom) arrearsFrom = rent::ParseDate(*d.ArrearsFrom);
  auto ledger = rent::buildRentPeriods(*start, end, arrearsFrom, d.PaymentFrequency, schedule, l.payments, today);
  d.Periods = std::move(ledger.Periods);
  d.Stats = ledger.Stats;
  return d;
}

}  // namespace

// The owner scope closes once the rows are read, so the calculation does not hold it open.
html::RentSummaryData loadRentSummaryData(Handler& h, std::string_view ownerID, std::string_view tenancyID) {
  LedgerRows l;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { readLedgerRows(q, tenancyID, {}, l); });
  return workOutLedger(h, std::move(l));
}

// For a caller already inside an owner scope. The alongside statements are sent with the ledger's
// own, and the caller reads their results afterwards through the same querier.
html::RentSummaryData readRentSummaryData(Handler& h, store::Querier& q, std::string_view tenancyID,
                                          const std::vector<store::Statement>& alongside) {
  LedgerRows l;
  readLedgerRows(q, tenancyID, alongside, l);
  return workOutLedger(h, std::move(l));
}

// Totals expected and received rent by the month each period falls due, over the twelve months
// ending with today's. Bars run oldest first, and months without rent stay at zero. No periods at
// all gives no bars.
std::vector<html::MonthlyRentBar> buildMonthlyRentChart(const std::vector<rent::RentPeriodRow>& periods,
                                                        rent::Date today) {
  using namespace std::chrono;
  std::vector<html::MonthlyRentBar> bars;
  if (periods.empty()) return bars;
  const year_month_day t{today};
  const year_month last{t.year(), t.month()};
  std::array<year_month, 12> months;
  for (int i = 0; i < 12; ++i) {
    // For a date in March 2025, i = 0 gives April 2024 and i = 11 gives March 2025.
    months[i] = last - std::chrono::months{11 - i};
    bars.push_back({fmt::format("{} {:02d}", html::monthShortName(static_cast<unsigned>(months[i].month())),
                                static_cast<int>(months[i].year()) % 100),
                    0, 0});
  }
  for (const auto& p : periods) {
    auto due = rent::ParseDate(p.DueDate);
    if (!due) continue;
    const year_month_day ymd{*due};
    for (int i = 0; i < 12; ++i) {
      // Year and month must both match, so rent due in March of an earlier year is not added to
      // this March. Periods outside the window match no bar and are dropped.
      if (months[i] != year_month{ymd.year(), ymd.month()}) continue;
      bars[i].ExpectedCents += p.DueAmountCents;
      // What the payments covered of it: all of a paid period, the part payments of one not yet paid.
      bars[i].ReceivedCents += p.Paid ? p.DueAmountCents : p.PaidAmountCents;
      break;
    }
  }
  return bars;
}

void UITenancyRentSummary(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  // A malformed id gets the same 404 as an unknown tenancy, before any query is sent.
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  html::RentSummaryData d;
  try {
    d = loadRentSummaryData(h, req.ctx.ownerID, store::NormalizeID(raw));
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRentSummary", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The page shows the periods in the opposite order to the ledger; the CSV keeps the ledger's
  // order.
  std::reverse(d.Periods.begin(), d.Periods.end());
  render(res, req, [&](html::Html& b) { html::RentSummaryPage(b, req.ctx, d); });
}

void UITenancyRentSummaryCSV(Handler& h, http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) return res.Error(kNotFound, 404);
  html::RentSummaryData d;
  try {
    d = loadRentSummaryData(h, req.ctx.ownerID, store::NormalizeID(raw));
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyRentSummaryCSV", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The currency code goes in the heading, so the amount cells can stay plain numbers.
  std::string out = money::csvRecord(
      {"Due Date", money::csvField("Amount Due (" + d.CurrencyCode + ")"), "Paid Date", "Days Late", "Notes"});
  for (const auto& p : d.Periods) {
    // Cents are split by whole-number division and padded: 45005 becomes 450.05. Paid date and
    // days late stay blank for an unpaid period, so a blank is distinct from 0 days late.
    out += money::csvRecord({p.DueDate, fmt::format("{}.{:02d}", p.DueAmountCents / 100, p.DueAmountCents % 100),
                             p.Paid ? p.PaidDate : "", p.Paid ? std::to_string(p.DaysLate) : "",
                             money::csvField(p.Notes, money::CSVSource::Outside)});
  }
  // The file name uses the id read from the database, not the text in the request path.
  sendCSV(res, "rent-summary-" + d.TenancyID + ".csv", out);
}

}  // namespace handler
