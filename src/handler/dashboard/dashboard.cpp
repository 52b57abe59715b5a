// The landlord's home page: one read-only owner transaction gathers the figures, the arrears
// engine overlays the rent statuses, then the feed, suggestions and next tasks.
#include "handler/dashboard/dashboard.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <stdexcept>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "arrears/kept_rows.h"
#include "handler/activity.h"
#include "handler/dashboard/counts.h"
#include "handler/dashboard/feed.h"
#include "handler/helpers.h"
#include "handler/tenancies/tenancies.h"
#include "http/cookie.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "jurisdiction/todays.h"
#include "money/expenses.h"
#include "money/ledger_counts.h"
#include "money/payments.h"
#include "rent/periods.h"
#include "rent/schedule.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "tenancy/current.h"

namespace handler {
namespace {

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

// "Tue 05 Mar".
std::string weekdayLabel(rent::Date d) {
  std::chrono::year_month_day ymd{d};
  return fmt::format("{} {:02d} {}", kDays[std::chrono::weekday{d}.c_encoding()], static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())));
}
// "05 Mar 2026".
std::string dayMonthYear(rent::Date d) {
  std::chrono::year_month_day ymd{d};
  return fmt::format("{:02d} {} {}", static_cast<unsigned>(ymd.day()),
                     html::monthShortName(static_cast<unsigned>(ymd.month())), static_cast<int>(ymd.year()));
}

// How the secondary reads of one pass over the page run. The first pass runs them one after
// another in the read-only transaction with no savepoint (on PostgreSQL a SAVEPOINT and a RELEASE
// are two round trips per panel); a failure there ends the pass (PanelFailed names the panel; any
// other failure of the first pass ends it too) and the page is read again in a new transaction
// with each panel under its own savepoint, where a failure leaves only its own panel empty.
struct PanelFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};
struct Panels {
  bool isolated = false;
};

// Runs one secondary read; in an isolated pass a failure leaves its fields as they are and the
// transaction usable.
template <class Fn>
void quietly(store::Querier& q, const Panels& panels, const char* what, Fn&& fn) {
  if (!panels.isolated) {
    try {
      fn(q);
    } catch (const std::exception& e) {
      throw PanelFailed(std::string(what) + ": " + e.what());
    }
    return;
  }
  try {
    store::Savepoint(q, [&](store::Querier& sq) { fn(sq); });
  } catch (const std::exception& e) {
    logging::Warn("UIDashboard: panel", {{"panel", what}, {"err", e.what()}});
  }
}

// One row of the rent status list's page shown, by address: a property without a current tenancy,
// or one of its current tenancies with the rent in force (as the arrears engine reads it), the date
// of its latest matched credit and what its arrears are computed from (kept in
// money::paymentTotalsJoinSQL, so no payment is read).
struct StatusRow {
  html::PropertyRentStatus status;
  std::optional<std::string> startDate, lastPaid;
  TenancyArrearsBasis basis;
  std::string todayText;  // its property's today
  rent::Date today{};
};

// A current tenancy read for the list's page shown or for the arrears (one that may owe), and the
// place of its property's today (jurisdiction::PropertyPlaceSQL).
struct CurrentTenancy {
  std::string id, propertyID;
  std::optional<std::string> start, end;
  RentInForce rent;
  std::int64_t place = jurisdiction::kAccountPlace;
};
// One that may owe, with what its arrears are worked out from as its kept arrears row holds it.
struct MayOweTenancy : CurrentTenancy {
  std::optional<std::string> from, activated;
  long long paid = 0;
  std::vector<rent::RentChange> schedule;
};

// Each place's today as text and as a date, for the rows read against their property's today.
struct PlaceDays {
  const jurisdiction::Todays& todays;
  std::array<rent::Date, jurisdiction::kAccountPlace + 1> days{};
  explicit PlaceDays(const jurisdiction::Todays& t) : todays(t) {
    for (std::size_t i = 0; i < days.size(); ++i) days[i] = *rent::ParseDate(t.ByPlace[i]);
  }
  const std::string& text(std::int64_t place) const { return todays.Of(place); }
  rent::Date day(std::int64_t place) const {
    return place >= 0 && place < static_cast<std::int64_t>(jurisdiction::kAccountPlace)
               ? days[static_cast<std::size_t>(place)]
               : days[jurisdiction::kAccountPlace];
  }
};

// The figures over every property and current tenancy, from the owner's kept steps
// (owner_current_tenancy_steps); only the rows of the list's page shown and the tenancies that may
// owe are read in full.
struct Portfolio {
  PortfolioFigures figures;
  std::vector<StatusRow> rows;  // the list's page
  html::ListPageView pages;     // its place in the list of every row
  int properties = 0, vacant = 0, currentTenancies = 0;
  long long capitalValueCents = 0;
  std::int64_t weeklyRentCents = 0, annualRentCents = 0;  // summed over the current tenancies
  std::int64_t arrearsCents = 0;
  int inArrears = 0;     // current tenancies owing
  int bondsToLodge = 0;  // current tenancies with a bond not lodged
  bool anyBond = false, anyAutoReminders = false, anyHealthyHomes = false;
};

// The income panels' period: the 12 calendar months from the month of today - 11 months to this
// one, each month whole (this month to date). The chart's bars, Total Income and Income by
// Property all count the same kept month rows of matched income (property_month_income): the
// bars summed by month, the properties' twelve months as property_year_income keeps them, so the
// two panels' sums are equal.
struct IncomeWindow {
  std::string firstMonth, thisMonth;   // "YYYY-MM"
  rent::Date firstDay{}, nextMonth{};  // the period's first day; the day after this month
};
IncomeWindow incomeWindow(rent::Date today) {
  const std::chrono::year_month_day ymd{today};
  const std::chrono::year_month ym{ymd.year(), ymd.month()};
  const rent::Date first{(ym - std::chrono::months{11}) / std::chrono::day{1}};
  const rent::Date next{(ym + std::chrono::months{1}) / std::chrono::day{1}};
  return {rent::FormatDate(first).substr(0, 7), rent::FormatDate(today).substr(0, 7), first, next};
}

// "YYYY-MM" as a number of months, or -1 when it does not read.
int monthNumber(std::string_view m) {
  if (m.size() < 7 || m[4] != '-') return -1;
  int n = 0;
  for (size_t i : {0, 1, 2, 3, 5, 6}) {
    if (m[i] < '0' || m[i] > '9') return -1;
    n = n * 10 + (m[i] - '0');
  }
  return (n / 100) * 12 + (n % 100) - 1;
}

// The income panels' statement, each row marked by its kind: 0 a property's twelve months to this
// one, for the properties whose income reaches the kChartPropertySlices largest (with the
// address); 1 the owner's income of one month of the period; 2 how many properties earned and
// their sum. All count the rows of the properties that are the owner's now, as every report does:
// the first through the owner's properties, the second from the owner's kept month sums of them
// (a row a month), the last from the owner's kept count and sum of them (owner_year_income).
const std::string& incomeSQL() {
  static const std::string sql = [] {
    const std::string owned =
        "FROM property_year_income y JOIN properties p ON p.id = y.property_id AND p.owner_id = y.owner_id "
        "WHERE y.owner_id = $1::uuid AND y.end_month = $2::text AND y.income_cents > 0";
    // The first kind reads the few rows from the largest income down (one range of the income
    // index, its lower bound the smallest of the largest incomes, which are above 0: with a second
    // lower bound of 0 SQLite walked every income above 0), each with its property looked up,
    // rather than every property joined to every income of the owner.
    const std::string ownProperty = "FROM properties p WHERE p.id = y.property_id AND p.owner_id = y.owner_id";
    return "SELECT 0, y.property_id::text, y.income_cents::bigint, (SELECT p.address_line1 || ', ' || p.city " +
           ownProperty +
           ") FROM property_year_income y WHERE y.owner_id = $1::uuid AND y.end_month = $2::text "
           "AND (SELECT 1 " +
           ownProperty +
           ") = 1 AND y.income_cents >= (SELECT MIN(z.income_cents) FROM (SELECT "
           "y.income_cents " +
           owned + " ORDER BY y.income_cents DESC LIMIT " + std::to_string(html::kChartPropertySlices) +
           ") z) UNION ALL SELECT 1, o.income_month, o.income_cents::bigint, '' FROM owner_month_income_own o "
           "WHERE o.owner_id = $1::uuid AND o.income_month >= $3::text AND o.income_month <= $2::text "
           "UNION ALL SELECT 2, COALESCE((SELECT k.earning FROM owner_year_income k WHERE k.owner_id = $1::uuid AND "
           "k.end_month = $2::text), 0)::text, COALESCE((SELECT k.income_cents FROM owner_year_income k WHERE "
           "k.owner_id = $1::uuid AND k.end_month = $2::text), 0)::bigint, ''";
  }();
  return sql;
}
std::vector<store::Arg> incomeArgs(const store::Querier& q, const IncomeWindow& w) {
  return {q.OwnerID(), w.thisMonth, w.firstMonth};
}

void readOwner(store::Querier& q, html::DashboardData& d) {
  std::optional<std::string> name;
  q.QueryRow("SELECT id::text, email, full_name, created_at FROM owners WHERE id = $1::uuid", {q.OwnerID()})
      .Scan(d.Owner.ID, d.Owner.Email, name, d.Owner.CreatedAt);
  d.Owner.FullName = name.value_or("");
}

void readUnmatched(store::Querier& q, html::DashboardData& d) {
  d.UnmatchedTxns = static_cast<int>(money::unmatchedLineCount(q));
}

// The owner's maintenance requests not yet looked at ($1 the owner).
constexpr char kNewMaintenanceCount[] =
    "(SELECT COUNT(*) FROM maintenance_requests WHERE owner_id = $1::uuid AND status = 'reported')";

// Whether the owner $1 has a row: the first row of an owner-first index, read in that index's
// order. An EXISTS leaves the order out, and the planner then reads the table from its start
// whenever it expects the owner's rows to be common (a plan kept for any owner does), which for an
// owner with no rows read the whole table; a first row in index order can only be had from the index.
// The order is a column that only an owner-first index leads with after its equalities (never the
// id, which the primary key orders too).
#define TB_HAS_ROW(from_where, order) "((SELECT 1 FROM " from_where " ORDER BY " order " LIMIT 1) IS NOT NULL)"

// The onboarding checklist's four checks over the owner $1, each 1 or 0: an inspection template
// with items, a tenant, a tenancy, a bank connection or bank line.
constexpr char kOnboardingChecks[] =
    "CASE WHEN " TB_HAS_ROW("inspection_templates WHERE owner_id = $1::uuid AND TRIM(items::text) <> '[]'",
                            "property_id") " THEN 1 ELSE 0 END, "
    "CASE WHEN " TB_HAS_ROW("tenants WHERE owner_id = $1::uuid", "full_name") " THEN 1 ELSE 0 END, "
    "CASE WHEN " TB_HAS_ROW("tenancies WHERE owner_id = $1::uuid", "start_date DESC") " THEN 1 ELSE 0 END, "
    "CASE WHEN " TB_HAS_ROW("bank_connections WHERE owner_id = $1::uuid", "account_id") " OR "
    TB_HAS_ROW("transactions WHERE owner_id = $1::uuid", "txn_date DESC") " THEN 1 ELSE 0 END";

// A tenancy agreement of the given type whose tenancy is the owner's.
#define TB_AGREEMENT(type)                                                                     \
  TB_HAS_ROW(                                                                                  \
      "documents d JOIN tenancies t ON t.id = d.tenancy_id AND t.owner_id = d.owner_id WHERE " \
      "d.owner_id = $1::uuid AND d.doc_type = '" type "'",                                     \
      "d.created_at")

// The eleven suggestion checks read from the database over the owner $1, in SuggestionChecks order
// (tradies, expenses, documents, tenancyDoc, inspections, crm, maintenance, customTemplates,
// esigned, bankConn, notifPrefs).
constexpr char kSuggestionChecks[] =
    TB_HAS_ROW("tradies WHERE owner_id = $1::uuid", "created_at") ", "
    TB_HAS_ROW("expenses WHERE owner_id = $1::uuid", "expense_date DESC") ", "
    TB_HAS_ROW("documents WHERE owner_id = $1::uuid", "created_at DESC") ", "
    "(" TB_AGREEMENT("tenancy_agreement") " OR " TB_AGREEMENT("signed_agreement") "), "
    TB_HAS_ROW("inspections WHERE owner_id = $1::uuid", "inspection_date") ", "
    TB_HAS_ROW("crm_log WHERE owner_id = $1::uuid", "logged_at DESC") ", "
    TB_HAS_ROW("maintenance_requests WHERE owner_id = $1::uuid", "status") ", "
    TB_HAS_ROW("custom_templates WHERE owner_id = $1::uuid", "created_at") ", "
    TB_HAS_ROW("signing_requests WHERE owner_id = $1::uuid AND status = 'completed'", "created_at") ", "
    // Stored as "active" by this system and "ACTIVE" by the bank feed: compared without case.
    TB_HAS_ROW("bank_connections WHERE owner_id = $1::uuid AND LOWER(connection_status) = 'active'", "account_id") ", "
    TB_HAS_ROW("notification_preferences WHERE owner_id = $1::uuid AND email_enabled", "category");
#undef TB_AGREEMENT
#undef TB_HAS_ROW

// What the first pass reads in one statement besides the owner (readOwner) and the unmatched line
// count (readUnmatched): the new maintenance count, the onboarding and suggestion checks, the
// owner's previous sign-in (the feed's start) and the places the owner has a property in (the
// dates its rows are read on, jurisdiction::Todays::OwnPlaces). On PostgreSQL each statement is a
// round trip to the server; the second pass reads each of these with its own panel, as the first
// did before.
struct Scalars {
  int newMaintenance = 0;
  bool template_ = false, tenant = false, tenancy = false, bank = false;  // the onboarding checks
  SuggestionChecks checks;
  std::optional<runtime::TimePoint> previousSignIn;
  std::array<bool, jurisdiction::kRecordCount> places{};
};

Scalars readScalars(store::Querier& q, html::DashboardData& d) {
  static const std::string sql = std::string("SELECT o.id::text, o.email, o.full_name, o.created_at, ") +
                                 money::unmatchedLineCountSQL() + ", " + kNewMaintenanceCount + ", " +
                                 kOnboardingChecks + ", " + kSuggestionChecks + ", (" + previousSignInSQL() + "), " +
                                 jurisdiction::OwnPlacesSQL() + " FROM owners o WHERE o.id = $1::uuid";
  static_assert(jurisdiction::kRecordCount == 9, "one destination a place");
  Scalars out;
  std::optional<std::string> name;
  long long unmatched = 0, maintenance = 0, tmpl = 0, tenant = 0, tenancy = 0, bank = 0;
  SuggestionChecks& c = out.checks;
  q.QueryRow(sql, {q.OwnerID()})
      .Scan(d.Owner.ID, d.Owner.Email, name, d.Owner.CreatedAt, unmatched, maintenance, tmpl, tenant, tenancy, bank,
            c.tradies, c.expenses, c.documents, c.tenancyDoc, c.inspections, c.crm, c.maintenance, c.customTemplates,
            c.esigned, c.bankConn, c.notifPrefs, out.previousSignIn, out.places[0], out.places[1], out.places[2],
            out.places[3], out.places[4], out.places[5], out.places[6], out.places[7], out.places[8]);
  d.Owner.FullName = name.value_or("");
  d.UnmatchedTxns = static_cast<int>(unmatched);
  out.newMaintenance = static_cast<int>(maintenance);
  out.template_ = tmpl != 0;
  out.tenant = tenant != 0;
  out.tenancy = tenancy != 0;
  out.bank = bank != 0;
  return out;
}

// readPortfolio's statements. While every place is on one day they read that day (the account's);
// else each row on its property's today. The figures' sums:
constexpr char kFigureSums[] =
    "SELECT COALESCE(SUM(s.properties), 0)::bigint, COALESCE(SUM(s.capital_value_cents), 0)::bigint, "
    "COALESCE(SUM(s.healthy_homes), 0)::bigint, COALESCE(SUM(s.tenancies), 0)::bigint, "
    "COALESCE(SUM(s.occupied), 0)::bigint, COALESCE(SUM(s.bonds), 0)::bigint, COALESCE(SUM(s.bonds_unlodged), 0)::bigint, "
    "COALESCE(SUM(s.auto_reminders), 0)::bigint, COALESCE(SUM(s.weekly_cents), 0)::bigint, "
    "COALESCE(SUM(s.annual_cents), 0)::bigint FROM ";
// The figures on today ($2): the sums of the owner's kept steps dated after it.
const std::string& portfolioFiguresSQL() {
  static const std::string sql =
      std::string(kFigureSums) + "owner_current_tenancy_steps s WHERE s.owner_id = $1::uuid AND s.step_date > $2::date";
  return sql;
}
// The same while the places' todays differ, each property's steps dated after its own today: the
// owner's sums of the steps after the latest today ($2), and the property steps dated after the
// earliest ($3) up to the latest, each after its property's today ($4 on, jurisdiction::TodayArgs).
const std::string& zonedPortfolioFiguresSQL() {
  static const std::string sql = [] {
    const std::string cols =
        "s.properties, s.capital_value_cents, s.healthy_homes, s.tenancies, s.occupied, s.bonds, s.bonds_unlodged, "
        "s.auto_reminders, s.weekly_cents, s.annual_cents";
    return std::string(kFigureSums) + "(SELECT " + cols +
           " FROM owner_current_tenancy_steps s WHERE s.owner_id = $1::uuid AND s.step_date > $2::date UNION ALL SELECT " +
           cols +
           " FROM property_current_tenancy_steps s JOIN properties p ON p.id = s.property_id AND p.owner_id = s.owner_id "
           "WHERE s.owner_id = $1::uuid AND s.step_date > $3::date AND s.step_date <= $2::date AND s.step_date > " +
           jurisdiction::PlaceDaySQL(jurisdiction::PropertyPlaceSQL("p"), 4) + ") s";
  }();
  return sql;
}
std::vector<store::Arg> portfolioFiguresArgs(const store::Querier& q, const jurisdiction::Todays& todays) {
  if (todays.Uniform()) return {q.OwnerID(), todays.Account()};
  std::vector<store::Arg> out{q.OwnerID(), todays.Latest(), todays.Earliest()};
  jurisdiction::AppendTodayArgs(out, todays);
  return out;
}
const std::string& portfolioFiguresSQL(const jurisdiction::Todays& todays) {
  return todays.Uniform() ? portfolioFiguresSQL() : zonedPortfolioFiguresSQL();
}
// The list's page: a row per property without a current tenancy on today ($2) and per current
// tenancy, by address, each property's tenancies by start then id; $3 rows from row $4.
const std::string& portfolioPageSQL() {
  static const std::string sql =
      "SELECT p.id::text, p.address_line1 || ', ' || p.city, t.id::text, t.start_date::text, t.end_date::text "
      "FROM properties p LEFT JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id AND " +
      tenancy::CurrentTenancySQL("t", 2) +
      " WHERE p.owner_id = $1::uuid ORDER BY p.address_line1, p.id, t.start_date, t.id LIMIT $3 OFFSET $4";
  return sql;
}
// The same while the places' todays differ, with the place of each row's today: a tenancy is
// current on its property's today ($5 on), its end date from the earliest today ($2) on.
const std::string& zonedPortfolioPageSQL() {
  static const std::string sql =
      "SELECT p.id::text, p.address_line1 || ', ' || p.city, t.id::text, t.start_date::text, t.end_date::text, " +
      jurisdiction::PropertyPlaceSQL("p") +
      " FROM properties p LEFT JOIN tenancies t ON t.property_id = p.id AND t.owner_id = p.owner_id AND (t.end_date IS "
      "NULL OR (t.end_date >= $2::date AND t.end_date >= " +
      jurisdiction::PlaceDaySQL(jurisdiction::PropertyPlaceSQL("p"), 5) +
      ")) WHERE p.owner_id = $1::uuid ORDER BY p.address_line1, p.id, t.start_date, t.id LIMIT $3 OFFSET $4";
  return sql;
}
const std::string& portfolioPageSQL(const jurisdiction::Todays& todays) {
  return todays.Uniform() ? portfolioPageSQL() : zonedPortfolioPageSQL();
}
std::vector<store::Arg> portfolioPageArgs(const store::Querier& q, const jurisdiction::Todays& todays,
                                          std::int64_t first, std::int64_t count) {
  if (todays.Uniform()) return {q.OwnerID(), todays.Account(), count, first};
  std::vector<store::Arg> out{q.OwnerID(), todays.Earliest(), count, first};
  jurisdiction::AppendTodayArgs(out, todays);
  return out;
}
std::vector<store::Arg> portfolioTenanciesArgs(const store::Querier& q, const std::string& todayText,
                                               const jurisdiction::Todays& todays) {
  return {q.OwnerID(), todayText, std::string(tenancy::kAfterAnyEndDate), todays.Latest(), todays.Earliest()};
}
// The latest and the earliest today, for arrears::keptOwingSQL.
std::vector<store::Arg> keptOwingArgs(const store::Querier& q, const jurisdiction::Todays& todays) {
  return {q.OwnerID(), todays.Latest(), todays.Earliest()};
}
// The days the tenancies that may owe are read on: each place's today once (while the places'
// todays differ, each tenancy is then kept from its own property's today's read).
std::vector<std::string> mayOweDays(const jurisdiction::Todays& todays) {
  return todays.Uniform() ? std::vector<std::string>{todays.Account()} : todays.Distinct();
}
// The tenancies picked ($2) of the owner's properties from their kept arrears rows, with their
// property, the place of its today and what their arrears are worked out from (the tenancy's
// arrears-from and activation, its payment total; its property's schedule is read with them).
const std::string& pickedTenanciesSQL() { return arrears::pickedKeptRowsOnPropertySQL(); }
// The rent schedules of the properties picked ($2), each oldest first.
constexpr char kSchedulesOfSQL[] =
    "SELECT r.property_id::text, r.effective_date::text, COALESCE(r.weekly_rent_cents, 0), "
    "COALESCE(r.payment_frequency, 'weekly'), COALESCE(r.rent_cents_per_period, 0) FROM rent_schedule r "
    "WHERE r.owner_id = $1::uuid AND r.property_id = ANY($2::uuid[]) ORDER BY r.property_id, r.effective_date";
// What the arrears of the tenancies picked ($2) are worked out from, and the date of the latest
// matched credit of each.
const std::string& tenancyDetailsSQL() {
  static const std::string sql = "SELECT t.id, t.arrears_from, COALESCE(pt.paid_cents, 0)::bigint, " +
                                 money::lastPaidDateSQL("t", "t.owner_id") + ", t.activated_at::text FROM tenancies t" +
                                 money::paymentTotalsJoinSQL("t", "t.owner_id") +
                                 " WHERE t.owner_id = $1::uuid AND t.id = ANY($2::uuid[])";
  return sql;
}
// What readTenancyDetails gives of a tenancy.
struct TenancyDetails {
  std::optional<std::string> from, lastPaid, activated;
  long long paid = 0;
};
std::unordered_map<std::string, TenancyDetails> readTenancyDetails(store::Querier& q,
                                                                   const std::vector<std::string>& ids) {
  std::unordered_map<std::string, TenancyDetails> out;
  if (ids.empty()) return out;
  auto rows = q.Query(tenancyDetailsSQL(), {q.OwnerID(), ids});
  while (rows.Next()) {
    std::string id;
    TenancyDetails t;
    rows.Scan(id, t.from, t.paid, t.lastPaid, t.activated);
    out.emplace(store::NormalizeID(id), std::move(t));
  }
  return out;
}

// The schedules of the properties picked, oldest first, by property id.
std::unordered_map<std::string, std::vector<rent::RentChange>> readSchedules(store::Querier& q,
                                                                             const std::vector<std::string>& ids) {
  std::unordered_map<std::string, std::vector<rent::RentChange>> out;
  if (ids.empty()) return out;
  auto rows = q.Query(kSchedulesOfSQL, {q.OwnerID(), ids});
  std::string property, effective, frequency;
  long long cents = 0, perPeriod = 0;
  while (rows.Next()) {
    rows.Scan(property, effective, cents, frequency, perPeriod);
    if (auto d = rent::ParseDate(effective.substr(0, std::min<size_t>(effective.size(), 10))))
      out[store::NormalizeID(property)].push_back({*d, cents, perPeriod, frequency});
  }
  const auto byDate = [](const rent::RentChange& a, const rent::RentChange& b) { return a.date < b.date; };
  for (auto& [_, schedule] : out)
    if (!std::is_sorted(schedule.begin(), schedule.end(), byDate))
      std::stable_sort(schedule.begin(), schedule.end(), byDate);
  return out;
}

// The arrears basis of a current tenancy from its row, its details and its property's schedule.
TenancyArrearsBasis basisOf(const CurrentTenancy& t, const TenancyDetails& details,
                            const std::vector<rent::RentChange>& schedule) {
  TenancyArrearsBasis b;
  b.startDate = t.start.value_or("");
  b.endDate = t.end;
  b.arrearsFrom = details.from;
  b.activatedAt = details.activated;
  b.paidCents = details.paid;
  b.schedule = schedule;
  b.frequencies.reserve(schedule.size());
  for (const auto& row : schedule) b.frequencies.push_back(row.frequency);
  return b;
}

// todays: the dates of the owner's own places (jurisdiction::Todays::OwnPlaces), on each of which
// a kept arrears figure read must hold. askedPage: the list's page to read; none for the figures
// and arrears alone.
Portfolio readPortfolio(store::Querier& q, const jurisdiction::Todays& todays, std::optional<int> askedPage) {
  Portfolio out;
  const bool zoned = !todays.Uniform();
  const PlaceDays days(todays);
  {
    const PortfolioFigures f = readPortfolioFigures(q, todays);
    out.figures = f;
    out.properties = static_cast<int>(f.properties);
    out.capitalValueCents = f.capitalValueCents;
    out.anyHealthyHomes = f.healthyHomes > 0;
    out.currentTenancies = static_cast<int>(f.tenancies);
    out.vacant = static_cast<int>(std::max<std::int64_t>(0, f.properties - f.occupied));
    out.anyBond = f.bonds > 0;
    out.bondsToLodge = static_cast<int>(f.bondsUnlodged);
    out.anyAutoReminders = f.autoReminders > 0;
    out.weeklyRentCents = f.weeklyCents;
    out.annualRentCents = f.annualCents;
  }

  // The list: a row per property without a current tenancy and per current tenancy, by address,
  // each property's tenancies by start then id; only its page is read.
  struct Shown {
    std::string propertyID, address;
    std::optional<CurrentTenancy> tenancy;  // none: a property without a current tenancy
  };
  std::vector<Shown> shown;
  if (askedPage) {
    out.pages.Path = "/app/";
    out.pages.Fragment = "#rent-status";
    out.pages.Matched = out.pages.All = static_cast<std::int64_t>(out.vacant) + out.currentTenancies;
    html::listPagesFor(out.pages, *askedPage);
    const std::int64_t first = html::listPageOffset(out.pages);
    if (out.pages.All > 0) {
      auto rows = q.Query(portfolioPageSQL(todays), portfolioPageArgs(q, todays, first, out.pages.PageSize));
      while (rows.Next()) {
        Shown& s = shown.emplace_back();
        std::optional<std::string> tenancyID, start, end;
        std::int64_t place = jurisdiction::kAccountPlace;
        if (zoned) rows.Scan(s.propertyID, s.address, tenancyID, start, end, place);
        else rows.Scan(s.propertyID, s.address, tenancyID, start, end);
        s.propertyID = store::NormalizeID(s.propertyID);
        if (!tenancyID) continue;
        s.tenancy = CurrentTenancy{store::NormalizeID(*tenancyID), s.propertyID, start, end, {}, place};
      }
    }
  }

  // What the current tenancies owe by their kept figures (those that hold on every place's today).
  q.QueryRow(arrears::keptOwingSQL(true), keptOwingArgs(q, todays)).Scan(out.arrearsCents, out.inArrears);
  // The current tenancies that may owe without such a figure (the kept arrears rows), read with
  // their property; while the places' todays differ, read on each today, each tenancy kept from its
  // own property's today's.
  std::vector<MayOweTenancy> mayOwe;
  {
    const std::vector<std::string> on = mayOweDays(todays);
    std::vector<std::vector<std::string>> found(on.size());
    std::vector<std::string> ids;
    for (size_t i = 0; i < on.size(); ++i) {
      auto rows = q.Query(arrears::mayOweTenancyIDsSQL(), portfolioTenanciesArgs(q, on[i], todays));
      while (rows.Next()) {
        std::string id;
        rows.Scan(id);
        id = store::NormalizeID(id);
        found[i].push_back(id);
        ids.push_back(std::move(id));
      }
      std::sort(found[i].begin(), found[i].end());
    }
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    if (!ids.empty()) {
      {
        auto rows = q.Query(pickedTenanciesSQL(), {q.OwnerID(), ids});
        while (rows.Next()) {
          MayOweTenancy t;
          rows.Scan(t.id, t.propertyID, t.start, t.end, t.place, t.from, t.activated, t.paid);
          if (!zoned) t.place = jurisdiction::kAccountPlace;
          t.id = store::NormalizeID(t.id);
          t.propertyID = store::NormalizeID(t.propertyID);
          if (zoned) {
            const size_t at =
                static_cast<size_t>(std::lower_bound(on.begin(), on.end(), days.text(t.place)) - on.begin());
            if (at == on.size() || !std::binary_search(found[at].begin(), found[at].end(), t.id)) continue;
          }
          mayOwe.push_back(std::move(t));
        }
      }
      std::vector<std::string> properties;
      for (const MayOweTenancy& t : mayOwe) properties.push_back(t.propertyID);
      std::sort(properties.begin(), properties.end());
      properties.erase(std::unique(properties.begin(), properties.end()), properties.end());
      auto schedules = rent::LoadSchedules(q, properties);
      for (MayOweTenancy& t : mayOwe)
        if (auto it = schedules.find(t.propertyID); it != schedules.end()) t.schedule = it->second;
    }
  }

  // What the page's rows are worked out from (those that may owe have theirs).
  std::vector<std::string> detailIDs, placeIDs;
  for (const Shown& s : shown)
    if (s.tenancy) {
      detailIDs.push_back(s.tenancy->id);
      placeIDs.push_back(s.propertyID);
    }
  std::sort(placeIDs.begin(), placeIDs.end());
  placeIDs.erase(std::unique(placeIDs.begin(), placeIDs.end()), placeIDs.end());
  const auto details = readTenancyDetails(q, detailIDs);
  const auto schedules = readSchedules(q, placeIDs);
  static const TenancyDetails kNoDetails;
  static const std::vector<rent::RentChange> kNoSchedule;
  const auto detailsOf = [&](const CurrentTenancy& t) -> const TenancyDetails& {
    auto it = details.find(t.id);
    return it == details.end() ? kNoDetails : it->second;
  };
  const auto scheduleOf = [&](const CurrentTenancy& t) -> const std::vector<rent::RentChange>& {
    auto it = schedules.find(t.propertyID);
    return it == schedules.end() ? kNoSchedule : it->second;
  };

  // The arrears, each on its property's today: every other current tenancy owes nothing.
  for (MayOweTenancy& t : mayOwe) {
    const rent::Date today = days.day(t.place);
    t.rent = currentTenancyRent(t.schedule, t.start.value_or(""), today);
    if (t.rent.weeklyCents <= 0 || !t.start) continue;
    TenancyDetails kept;
    kept.from = t.from;
    kept.activated = t.activated;
    kept.paid = t.paid;
    if (auto owed = currentTenancyArrears(basisOf(t, kept, t.schedule), days.text(t.place), today)) {
      out.arrearsCents += owed->ArrearsCents;
      if (owed->ArrearsCents > 0) ++out.inArrears;
    }
  }

  out.rows.reserve(shown.size());
  for (Shown& s : shown) {
    StatusRow& r = out.rows.emplace_back();
    r.status.PropertyID = s.propertyID;
    r.status.Address = std::move(s.address);
    if (!s.tenancy) continue;
    CurrentTenancy& t = *s.tenancy;
    r.todayText = days.text(t.place);
    r.today = days.day(t.place);
    t.rent = currentTenancyRent(scheduleOf(t), t.start.value_or(""), r.today);
    const TenancyDetails& more = detailsOf(t);
    r.status.TenancyID = t.id;
    r.startDate = t.start;
    r.lastPaid = more.lastPaid;
    r.basis = basisOf(t, more, scheduleOf(t));
    r.status.WeeklyRentCents = t.rent.weeklyCents;
    r.status.RentCentsPerPeriod = t.rent.periodCents;
    r.status.PaymentFrequency = t.rent.frequency;
    r.status.StartDate = r.basis.startDate;
  }
  return out;
}

// The first ten reminders due by the horizon ($2).
constexpr char kRemindersSQL[] =
    "SELECT r.id::text, r.title, r.due_date::text, r.tenancy_id::text, r.property_id::text, r.tenant_id::text, "
    "COALESCE(pt.address_line1, pp.address_line1, ''), COALESCE(tt.full_name, tr.full_name, '') FROM reminders r "
    "LEFT JOIN tenancies t ON t.id = r.tenancy_id AND t.owner_id = r.owner_id "
    "LEFT JOIN properties pt ON pt.id = t.property_id AND pt.owner_id = r.owner_id "
    "LEFT JOIN properties pp ON pp.id = r.property_id AND pp.owner_id = r.owner_id "
    "LEFT JOIN tenants tt ON tt.id = t.tenant_id AND tt.owner_id = r.owner_id "
    "LEFT JOIN tenants tr ON tr.id = r.tenant_id AND tr.owner_id = r.owner_id "
    "WHERE r.owner_id = $1::uuid AND NOT r.completed AND r.due_date <= $2::date ORDER BY r.due_date, r.id LIMIT 10";
std::string remindersHorizon(rent::Date today) { return rent::FormatDate(today + std::chrono::days{100}); }
// The same while the places' todays differ, with the place of each one's today (its tenancy's
// property's, else its own property's, else the account's): due by the latest horizon ($2) and by
// its own ($3 on, each place's).
const std::string& zonedRemindersSQL() {
  static const std::string sql = [] {
    std::string plain = kRemindersSQL;
    const std::string place = "CASE WHEN pt.id IS NOT NULL THEN " + jurisdiction::PropertyPlaceSQL("pt") + " ELSE " +
                              jurisdiction::PropertyPlaceSQL("pp") + " END";
    const size_t from = plain.find(" FROM reminders r ");
    const size_t order = plain.find(" ORDER BY ");
    return plain.substr(0, from) + ", " + place + plain.substr(from, order - from) +
           " AND r.due_date <= " + jurisdiction::PlaceDaySQL(place, 3) + plain.substr(order);
  }();
  return sql;
}
const std::string& remindersSQL(const jurisdiction::Todays& todays) {
  static const std::string plain = kRemindersSQL;
  return todays.Uniform() ? plain : zonedRemindersSQL();
}
std::vector<store::Arg> remindersArgs(const store::Querier& q, const jurisdiction::Todays& todays) {
  const auto horizon = [](const std::string& day) { return remindersHorizon(*rent::ParseDate(day)); };
  std::vector<store::Arg> out{q.OwnerID(), horizon(todays.Latest())};
  if (!todays.Uniform())
    for (const auto& d : todays.ByPlace) out.emplace_back(horizon(d));
  return out;
}

// The days the panels of dated events look ahead, each event from its property's today on.
constexpr int kInspectionsDays = 14, kEndingSoonDays = 60;

// The earliest today and the latest last day of the panel's window among the places: the bounds of
// the owner's date index read, each row then held to its own property's window ($4 on) while the
// places' todays differ.
std::vector<store::Arg> withinDaysArgs(const store::Querier& q, const jurisdiction::Todays& todays, int days) {
  const auto& all = todays.ByPlace;
  const rent::Date first = *rent::ParseDate(*std::min_element(all.begin(), all.end())),
                   last = *rent::ParseDate(*std::max_element(all.begin(), all.end()));
  std::vector<store::Arg> out{q.OwnerID(), rent::FormatDate(first), rent::FormatDate(last + std::chrono::days{days})};
  if (!todays.Uniform())
    for (auto& a : jurisdiction::WithinDaysArgs(todays, days)) out.push_back(std::move(a));
  return out;
}

// The first ten rows of a panel of dated events: `select` and the place of each row's today, from
// `from` (joining its property as p, naming the owner $1) on the days `day` from the earliest today
// ($2) to the latest window's end ($3), in `order`; with `zoned`, each within its own property's
// window (while the places' todays differ; else those bounds are every row's window).
struct DatedPanel {
  std::string plain, zoned;
  const std::string& For(const jurisdiction::Todays& todays) const { return todays.Uniform() ? plain : zoned; }
};
DatedPanel datedPanelSQL(const char* select, const char* from, const char* day, const char* order) {
  const auto sql = [&](bool zoned) {
    return std::string("SELECT ") + select + ", " +
           (zoned ? jurisdiction::PropertyPlaceSQL("p") : std::to_string(jurisdiction::kAccountPlace)) + " FROM " +
           from + " AND " + day + " >= $2::date AND " + day + " <= $3::date" +
           (zoned ? " AND " + jurisdiction::WithinDaysSQL(day, "p", 4) : std::string()) + " ORDER BY " + order +
           " LIMIT 10";
  };
  return {sql(false), sql(true)};
}

// The first ten scheduled inspections within kInspectionsDays of their property's today, read
// from the owner's scheduled inspections by date (the date as stored bounds the range from the
// earliest today on, so that the inspections before it are never walked).
const DatedPanel kInspectionsSQL = datedPanelSQL(
    "i.id::text, p.address_line1 || ', ' || p.city, i.inspection_date::date::text",
    "inspections i JOIN properties p ON p.id = i.property_id AND p.owner_id = i.owner_id WHERE i.owner_id = $1::uuid "
    "AND i.status = 'scheduled' AND i.inspection_date >= $2::date",
    "i.inspection_date::date", "i.inspection_date, i.id");

// The first ten current tenancies of the owner's properties ending within kEndingSoonDays of their
// property's today, by end date then id, with the property's address and the tenant's name.
const DatedPanel kEndingSoonSQL = datedPanelSQL(
    "t.id::text, t.end_date::text, p.address_line1 || ', ' || p.city, COALESCE(tn.full_name, '')",
    "tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id LEFT JOIN tenants tn ON tn.id = "
    "t.tenant_id AND tn.owner_id = t.owner_id WHERE t.owner_id = $1::uuid",
    "t.end_date", "t.end_date, t.id");

// Each reminder's state is read against its today (remindersSQL's place).
void readReminders(store::Querier& q, html::DashboardData& d, const jurisdiction::Todays& todays) {
  const bool zoned = !todays.Uniform();
  auto rows = q.Query(remindersSQL(todays), remindersArgs(q, todays));
  while (rows.Next()) {
    model::Reminder r;
    std::optional<std::string> tenancy, property, tenant;
    std::int64_t place = jurisdiction::kAccountPlace;
    if (zoned) rows.Scan(r.ID, r.Title, r.DueDate, tenancy, property, tenant, r.PropertyAddress, r.TenantName, place);
    else rows.Scan(r.ID, r.Title, r.DueDate, tenancy, property, tenant, r.PropertyAddress, r.TenantName);
    d.PendingRemindersToday.push_back(todays.Of(place));
    r.TenancyID = tenancy.value_or("");
    r.PropertyID = property.value_or("");
    r.TenantID = tenant.value_or("");
    r.OwnerID = q.OwnerID();
    d.PendingReminders.push_back(std::move(r));
  }
}

// scalars: the first pass's counts and checks (readScalars); null in the second pass, which reads
// each with its panel.
void readSecondary(store::Querier& q, const Panels& panels, html::DashboardData& d, rent::Date today,
                   const jurisdiction::Todays& todays, const jurisdiction::Zone& zone, bool skipOnboarding,
                   const Portfolio& portfolio, const Scalars* scalars) {
  const std::string todayText = rent::FormatDate(today);
  if (scalars) {
    d.NewMaintenanceCount = scalars->newMaintenance;
  } else {
    quietly(q, panels, "maintenance", [&](store::Querier& q) {
      static const std::string sql = std::string("SELECT ") + kNewMaintenanceCount;
      long long n = 0;
      q.QueryRow(sql, {q.OwnerID()}).Scan(n);
      d.NewMaintenanceCount = static_cast<int>(n);
    });
  }
  quietly(q, panels, "inspections", [&](store::Querier& q) {
    auto rows = q.Query(kInspectionsSQL.For(todays), withinDaysArgs(q, todays, kInspectionsDays));
    while (rows.Next()) {
      html::UpcomingInspectionWidget w;
      std::string date;
      std::int64_t place = 0;
      rows.Scan(w.InspectionID, w.PropertyAddr, date, place);
      if (auto dd = rent::ParseDate(date.substr(0, 10))) {
        w.DateLabel = weekdayLabel(*dd);
        w.DaysUntil = static_cast<int>((*dd - *rent::ParseDate(todays.Of(place))).count());
      }
      d.UpcomingInspections.push_back(std::move(w));
    }
  });
  quietly(q, panels, "ending soon", [&](store::Querier& q) {
    auto rows = q.Query(kEndingSoonSQL.For(todays), withinDaysArgs(q, todays, kEndingSoonDays));
    while (rows.Next()) {
      html::EndingSoonTenancy e;
      std::string end;
      std::int64_t place = 0;
      rows.Scan(e.TenancyID, end, e.PropertyAddr, e.TenantName, place);
      e.TenancyID = store::NormalizeID(e.TenancyID);
      if (auto dd = rent::ParseDate(end.substr(0, std::min<size_t>(end.size(), 10)))) {
        e.EndDate = dayMonthYear(*dd);
        e.DaysUntil = static_cast<int>((*dd - *rent::ParseDate(todays.Of(place))).count());
      }
      d.EndingSoon.push_back(std::move(e));
    }
  });

  // Twelve whole months, the current one last (to date).
  const IncomeWindow window = incomeWindow(today);
  const int firstMonth = monthNumber(window.firstMonth);
  const std::chrono::year_month_day firstYMD{window.firstDay};
  const std::chrono::year_month first{firstYMD.year(), firstYMD.month()};
  for (int i = 0; i < 12; ++i) {
    auto ym = first + std::chrono::months{i};
    d.MonthlyFinancials.push_back({fmt::format("{} {:02d}", html::monthShortName(static_cast<unsigned>(ym.month())),
                                               static_cast<int>(ym.year()) % 100),
                                   0, 0});
  }
  d.PeriodFrom = rent::FormatDate(window.firstDay);
  quietly(q, panels, "income", [&](store::Querier& q) {
    for (auto& m : d.MonthlyFinancials) m.IncomeCents = 0;
    d.PropertyIncomes.clear();
    d.PropertyIncomeOthers = d.PropertyIncomeOthersCents = 0;
    auto rows = q.Query(incomeSQL(), incomeArgs(q, window));
    long long kind = 0, cents = 0, earning = 0, earningCents = 0;
    std::string key, address;
    while (rows.Next()) {
      rows.Scan(kind, key, cents, address);
      if (kind == 0) {
        d.PropertyIncomes.push_back({address, cents});
      } else if (kind == 1) {
        const int slot = monthNumber(key) - firstMonth;
        if (slot >= 0 && slot < 12) d.MonthlyFinancials[size_t(slot)].IncomeCents += cents;
      } else {
        earning = std::atoll(key.c_str());
        earningCents = cents;
      }
    }
    // Largest first, equal incomes by address; the properties not read with their address (below
    // the kChartPropertySlices largest) are counted as one.
    std::sort(d.PropertyIncomes.begin(), d.PropertyIncomes.end(), [](const auto& a, const auto& b) {
      return a.IncomeCents != b.IncomeCents ? a.IncomeCents > b.IncomeCents : a.Address < b.Address;
    });
    std::int64_t listed = 0;
    for (const auto& p : d.PropertyIncomes) listed += p.IncomeCents;
    d.PropertyIncomeOthers = std::max<std::int64_t>(0, earning - static_cast<std::int64_t>(d.PropertyIncomes.size()));
    d.PropertyIncomeOthersCents = d.PropertyIncomeOthers > 0 ? earningCents - listed : 0;
  });
  quietly(q, panels, "monthly expenses", [&](store::Querier& q) {
    // The owner's expenses, as every report counts them, by month over the same twelve months.
    for (auto& m : d.MonthlyFinancials) m.ExpenseCents = 0;
    for (const auto& m :
         money::expensesByMonth(q, {rent::FormatDate(window.firstDay), rent::FormatDate(window.nextMonth), zone})) {
      const int slot = monthNumber(m.Month) - firstMonth;
      if (slot >= 0 && slot < 12) d.MonthlyFinancials[size_t(slot)].ExpenseCents = m.Cents;
    }
  });
  for (const auto& m : d.MonthlyFinancials) d.HasChartData = d.HasChartData || m.IncomeCents > 0 || m.ExpenseCents > 0;

  if (skipOnboarding) return;
  d.OnboardHaveProp = d.PropertyCount > 0;
  if (scalars) {
    d.OnboardHaveTemplate = scalars->template_;
    d.OnboardHaveTenant = scalars->tenant;
    d.OnboardHaveTenancy = scalars->tenancy;
    d.OnboardHaveBankConn = scalars->bank;
  } else {
    quietly(q, panels, "onboarding", [&](store::Querier& q) {
      static const std::string sql = std::string("SELECT ") + kOnboardingChecks;
      long long tmpl = 0, tenant = 0, tenancy = 0, bank = 0;
      q.QueryRow(sql, {q.OwnerID()}).Scan(tmpl, tenant, tenancy, bank);
      d.OnboardHaveTemplate = tmpl != 0;
      d.OnboardHaveTenant = tenant != 0;
      d.OnboardHaveTenancy = tenancy != 0;
      d.OnboardHaveBankConn = bank != 0;
    });
  }
  d.ShowOnboarding = !(d.OnboardHaveProp && d.OnboardHaveTenant && d.OnboardHaveTenancy && d.OnboardHaveBankConn);
}

struct SuggestionDef {
  std::string_view id, link, stem;
};
constexpr SuggestionDef kSuggestions[] = {
    {"add-tradies", "/app/tradies/new", "contractors"},
    {"upload-agreement", "/app/documents/upload", "agreement"},
    {"track-expenses", "/app/expenses/new", "expenses"},
    {"first-inspection", "/app/inspections/new", "inspection"},
    {"auto-reminders", "/app/tenancies", "auto_reminders"},
    {"healthy-homes", "/app/properties", "healthy_homes"},
    {"upload-docs", "/app/documents/upload", "docs"},
    {"crm-log", "/app/crm", "crm"},
    {"maintenance", "/app/maintenance", "maintenance"},
    {"custom-templates", "/app/templates", "templates"},
    {"e-sign", "/app/documents", "esign"},
    {"bank-connect", "/app/bank", "bank"},
    {"notif-prefs", "/app/settings/notifications", "notif"},
    {"record-bond", "/app/tenancies", "bond"},
};

}  // namespace

PortfolioFigures readPortfolioFigures(store::Querier& q, const std::string& today) {
  return readPortfolioFigures(q, jurisdiction::Todays::On(today));
}

PortfolioFigures readPortfolioFigures(store::Querier& q, const jurisdiction::Todays& todays) {
  PortfolioFigures f;
  long long v[10] = {};
  q.QueryRow(portfolioFiguresSQL(todays), portfolioFiguresArgs(q, todays))
      .Scan(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9]);
  f.properties = v[0];
  f.capitalValueCents = v[1];
  f.healthyHomes = v[2];
  f.tenancies = v[3];
  f.occupied = v[4];
  f.bonds = v[5];
  f.bondsUnlodged = v[6];
  f.autoReminders = v[7];
  f.weeklyCents = v[8];
  f.annualCents = v[9];
  return f;
}

CurrentFigures readCurrentFigures(store::Querier& q, const jurisdiction::Todays& todays) {
  const Portfolio p = readPortfolio(q, todays.OwnPlaces(q), std::nullopt);
  return {p.figures, p.arrearsCents, p.inArrears};
}

std::string rentStatus(std::string_view frequency, std::optional<long> days) {
  const long period = frequency == "monthly" ? 30 : frequency == "fortnightly" ? 14 : 7;
  if (!days) return "overdue";
  if (*days <= period) return "received";
  if (*days <= period + 7) return "due_soon";
  return "overdue";
}

std::string grossYield(std::int64_t annual, std::int64_t cv) {
  if (cv <= 0 || annual <= 0) return "-";
  return fmt::format("{:.1f}%", double(annual) / double(cv) * 100.0);
}

std::vector<html::Suggestion> pickSuggestions(const http::RequestContext& ctx, const SuggestionChecks& c,
                                              const html::DashboardData& d) {
  const bool tenanted = d.ActiveTenancies > 0;
  const bool offered[] = {
      !c.tradies,
      tenanted && !c.tenancyDoc,
      !c.expenses,
      tenanted && !c.inspections,
      tenanted && !c.autoReminders,
      jurisdiction::IsNZ(ctx) && !c.healthyHomes,
      tenanted && !c.documents,
      tenanted && !c.crm,
      tenanted && !c.maintenance,
      tenanted && !c.customTemplates,
      c.documents && !c.esigned,
      tenanted && !c.bankConn,
      !c.notifPrefs,
      tenanted && !c.bondRecorded,
  };
  std::vector<html::Suggestion> out;
  for (size_t i = 0; i < std::size(kSuggestions) && out.size() < 3; ++i) {
    const auto& s = kSuggestions[i];
    if (!offered[i] || !html::routeExists(ctx, s.link)) continue;
    const std::string base = "ll.dash.suggest_" + std::string(s.stem);
    out.push_back({std::string(s.id), base + "_title", base + "_desc", std::string(s.link), base + "_btn"});
  }
  return out;
}

namespace {

// The suggestions from the checks read (read) and those the page made itself (known).
std::vector<html::Suggestion> suggestionsOf(const http::RequestContext& ctx, const html::DashboardData& d,
                                            SuggestionChecks c, const SuggestionChecks& known) {
  c.autoReminders = known.autoReminders;
  c.healthyHomes = known.healthyHomes;
  c.bondRecorded = known.bondRecorded;
  return pickSuggestions(ctx, c, d);
}

}  // namespace

std::vector<html::Suggestion> computeSuggestions(Handler& h, const http::RequestContext& ctx, std::string_view ownerID,
                                                 const html::DashboardData& d, const SuggestionChecks& known) {
  if (d.PropertyCount == 0 || d.ShowOnboarding) return {};
  SuggestionChecks c;
  try {
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      static const std::string sql = std::string("SELECT ") + kSuggestionChecks;
      auto rows = q.Query(sql, {q.OwnerID()});
      if (rows.Next())
        rows.Scan(c.tradies, c.expenses, c.documents, c.tenancyDoc, c.inspections, c.crm, c.maintenance,
                  c.customTemplates, c.esigned, c.bankConn, c.notifPrefs);
    });
  } catch (const std::exception& e) {
    logging::Warn("UIDashboard: suggestion checks", {{"err", e.what()}});
    c = SuggestionChecks{};
  }
  return suggestionsOf(ctx, d, c, known);
}

std::vector<html::ActionableTask> computeActionableTasks(const http::RequestContext& ctx, const html::DashboardData& d,
                                                         int tenanciesInArrears, int bondsToLodge) {
  std::vector<html::ActionableTask> out;
  auto add = [&](html::ActionableTask t) {
    if (html::routeExists(ctx, t.Link)) out.push_back(std::move(t));
  };
  if (d.ArrearsCents > 0 && tenanciesInArrears > 0)
    add({"arrears", "danger", tenanciesInArrears == 1 ? "ll.dash.task_arrears_title_one" : "ll.dash.task_arrears_title",
         "ll.dash.task_arrears_body", std::to_string(tenanciesInArrears), "/send-arrears-notice",
         "ll.dash.task_arrears_cta"});
  if (jurisdiction::IsNZ(ctx) && bondsToLodge > 0)
    add({"lodge-bond", "warning", bondsToLodge == 1 ? "ll.dash.task_bond_title_one" : "ll.dash.task_bond_title",
         "ll.dash.task_bond_body", std::to_string(bondsToLodge), "/lodge-bond", "ll.dash.task_bond_cta"});
  if (d.PropertyCount > 0 && d.ActiveTenancies == 0)
    add({"start-tenancy", "info", "ll.dash.task_start_tenancy_title", "ll.dash.task_start_tenancy_body", "",
         "/new-tenancy", "ll.dash.task_start_tenancy_cta"});
  if (out.size() > 4) out.resize(4);
  return out;
}

void UIDashboard(Handler& h, http::Request& req, http::Response& res) {
  if (req.ctx.ownerAccountType == "pm") return res.Redirect("/app/pm/", 303);
  // An accountant (through a share) works on the financial pages; the portfolio is outside the role.
  if (req.ctx.aclRole == "accountant") return res.Redirect("/app/transactions", 302);
  const std::string owner = req.ctx.ownerID;
  html::DashboardData d;
  d.Flash = req.Query("flash");
  const jurisdiction::Config& rules = ownerJurisdiction(h, owner);
  const auto now = rules.Now(h.clock());
  d.Now = now.Instant;
  d.Today = now.DateText();
  const rent::Date today = *rent::ParseDate(d.Today);
  // Each place's today (the rows about a property are read on their property's).
  const jurisdiction::Todays every = jurisdiction::Todays::At(now.Instant, rules);
  const bool skipOnboarding = req.Cookie("tb_onboarding_skip").has_value();

  Portfolio portfolio;
  // The first pass reads the counts and checks in one statement, sends its other statements ahead
  // together, and reads the recent activity in its transaction too. Any failure in it (a panel's,
  // or one that sending ahead moved to another statement) has the page read again in a second
  // pass, as it was read before: each panel separately, under its own savepoint, and the feed and
  // the suggestion checks each in a transaction of its own afterwards; a failure there outside the
  // panels is the page's.
  const IncomeWindow window = incomeWindow(today);
  const runtime::TimePoint feedNow = h.clock().Now();
  std::optional<Scalars> scalars;
  std::optional<DashboardFeed> feed;
  const html::DashboardData start = d;
  auto read = [&](const Panels& panels) {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // Every row the page reads is the owner's, each read on the dates of the places the owner has
      // a property in: while those are on one date the page reads that day alone, however many
      // dates the other places are on (and the statements sent ahead are those it then reads).
      jurisdiction::Todays todays = every;
      if (panels.isolated) {
        readOwner(q, d);
        todays = every.OwnPlaces(q);
      } else {
        scalars = readScalars(q, d);
        todays = every.OwnPlaces(scalars->places);
        // The pass's other statements known before any is read, sent ahead together: on
        // PostgreSQL one round trip instead of one each. (The expense chart's is read as it comes.)
        html::ListPageView asked;
        asked.All = asked.Matched = std::numeric_limits<std::int32_t>::max();
        html::listPagesFor(asked, html::listPageNumber(req.Query("page")));
        const std::vector<store::Arg> figures = portfolioFiguresArgs(q, todays),
                                      page = portfolioPageArgs(q, todays, html::listPageOffset(asked), asked.PageSize),
                                      ending = withinDaysArgs(q, todays, kEndingSoonDays),
                                      reminders = remindersArgs(q, todays),
                                      inspections = withinDaysArgs(q, todays, kInspectionsDays),
                                      income = incomeArgs(q, window),
                                      activity{q.OwnerID(), dashboardFeedSince(scalars->previousSignIn, feedNow)},
                                      keptOwing = keptOwingArgs(q, todays);
        std::vector<std::vector<store::Arg>> tenancies;
        for (const auto& day : mayOweDays(todays)) tenancies.push_back(portfolioTenanciesArgs(q, day, todays));
        std::vector<store::Statement> ahead{{portfolioFiguresSQL(todays), figures},
                                            {portfolioPageSQL(todays), page},
                                            {arrears::keptOwingSQL(true), keptOwing}};
        for (const auto& args : tenancies) ahead.push_back({arrears::mayOweTenancyIDsSQL(), args});
        for (store::Statement st : std::initializer_list<store::Statement>{{kEndingSoonSQL.For(todays), ending},
                                                                           {remindersSQL(todays), reminders},
                                                                           {kInspectionsSQL.For(todays), inspections},
                                                                           {incomeSQL(), income},
                                                                           {dashboardFeedSQL(), activity}})
          ahead.push_back(st);
        q.Prefetch(ahead);
      }
      portfolio = readPortfolio(q, todays, html::listPageNumber(req.Query("page")));
      d.PropertyCount = portfolio.properties;
      d.TotalCVCents = portfolio.capitalValueCents;
      if (panels.isolated) readUnmatched(q, d);
      readReminders(q, d, todays);
      readSecondary(q, panels, d, today, todays, rules.Location(), skipOnboarding, portfolio,
                    scalars ? &*scalars : nullptr);
      if (!panels.isolated)
        quietly(q, panels, "feed", [&](store::Querier& q) {
          feed = readDashboardFeed(q, scalars->previousSignIn, feedNow, rules.Location());
        });
    });
  };
  try {
    try {
      read(Panels{});
    } catch (const std::exception& e) {
      logging::Warn("UIDashboard: panel failed; reading each panel under its own savepoint", {{"err", e.what()}});
      d = start;
      portfolio = Portfolio{};
      scalars.reset();
      feed.reset();
      read(Panels{.isolated = true});
    }
  } catch (const std::exception& e) {
    logging::Error("UIDashboard: db error", {{"err", e.what()}});
    return res.Error("database error", 500);
  }

  // The figures count every property and current tenancy.
  d.VacantCount = portfolio.vacant;
  d.ActiveTenancies = portfolio.currentTenancies;
  d.TotalWeeklyRent = portfolio.weeklyRentCents;
  d.TotalAnnualRentCents = portfolio.annualRentCents;
  d.ArrearsCents = portfolio.arrearsCents;
  const int inArrears = portfolio.inArrears;
  d.RentStatusPages = portfolio.pages;

  // The page's rows: statuses from the last payment, then the arrears engine over the same rows.
  std::vector<std::pair<size_t, size_t>> withRent;  // (status row, shown status) of the tenancies with rent
  std::vector<StatusRow>& statusRows = portfolio.rows;
  for (size_t at = 0; at < statusRows.size(); ++at) {
    auto& r = statusRows[at];
    auto& s = r.status;
    if (s.TenancyID.empty()) {
      s.Status = "no_tenancy";
      d.PropertyStatuses.push_back(std::move(s));
      continue;
    }
    // A draft owes nothing yet: never overdue, no arrears.
    if (!tenancy::TenancyIsLive(r.basis.activatedAt)) {
      s.Status = "draft";
      d.PropertyStatuses.push_back(std::move(s));
      continue;
    }
    // A tenancy that has not started has neither paid nor missed anything: it says when it starts.
    if (const auto start = rent::ParseDate(r.basis.startDate); start && *start > r.today) {
      s.Status = "upcoming";
      d.PropertyStatuses.push_back(std::move(s));
      continue;
    }
    std::optional<long> days;
    if (r.lastPaid)
      if (auto paid = rent::ParseDate(r.lastPaid->substr(0, 10))) days = rent::WholeDays(*paid, r.today);
    s.Status = rentStatus(s.PaymentFrequency, days);
    if (s.Status == "overdue") {
      if (days) s.DaysOverdue = static_cast<int>(*days);
      else if (auto start = rent::ParseDate(r.startDate.value_or("")))
        s.DaysOverdue = static_cast<int>(std::max(0L, rent::WholeDays(*start, r.today)));
    }
    if (s.WeeklyRentCents > 0 && r.startDate) withRent.emplace_back(at, d.PropertyStatuses.size());
    d.PropertyStatuses.push_back(std::move(s));
  }
  // The arrears engine's figures for the same rows, at the same rent in force.
  for (const auto& [row, shown] : withRent) {
    auto t = currentTenancyArrears(statusRows[row].basis, statusRows[row].todayText, statusRows[row].today);
    if (!t) continue;
    auto& s = d.PropertyStatuses[shown];
    if (t->ArrearsCents > 0) {
      s.Status = "overdue";
      s.DaysOverdue = static_cast<int>(t->DaysInArrears);
    } else {
      s.Status = "received";
      s.DaysOverdue = 0;
    }
  }

  d.GrossYieldPct = grossYield(d.TotalAnnualRentCents, d.TotalCVCents);
  if (!feed) feed = loadDashboardFeed(h, owner);
  d.FeedItems = std::move(feed->Items);
  d.FeedHasMore = feed->HasMore;
  SuggestionChecks known;
  known.autoReminders = portfolio.anyAutoReminders;
  known.healthyHomes = portfolio.anyHealthyHomes;
  known.bondRecorded = portfolio.anyBond;
  if (!scalars) d.Suggestions = computeSuggestions(h, req.ctx, owner, d, known);
  else if (d.PropertyCount > 0 && !d.ShowOnboarding) d.Suggestions = suggestionsOf(req.ctx, d, scalars->checks, known);
  d.ActionableTasks = computeActionableTasks(req.ctx, d, inArrears, portfolio.bondsToLodge);
  render(res, req, [&](html::Html& b) { html::DashboardPage(b, req.ctx, d); });
}

void UIOnboardingSkip(Handler&, http::Request&, http::Response& res) {
  http::Cookie c;
  c.name = "tb_onboarding_skip";
  c.value = "1";
  c.path = "/";
  c.maxAge = 2592000;
  c.httpOnly = true;
  c.sameSite = http::SameSite::Lax;
  res.SetCookie(c);
  res.Redirect("/app/", 303);
}

std::string dashboardChecksSQL() { return std::string("SELECT ") + kOnboardingChecks + ", " + kSuggestionChecks; }

}  // namespace handler
