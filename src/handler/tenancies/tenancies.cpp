// Tenancy pages and posts: the list, the add and edit form, create and update, and the loaders of
// current tenancies with their arrears.
#include "handler/tenancies/tenancies.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <tuple>
#include <unordered_map>

#include "arrears/arrears.h"
#include "arrears/kept_rows.h"
#include "arrears/tenancy.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/ledger/tenant_links.h"
#include "handler/search.h"
#include "handler/tenancies/tenancy_agreement.h"
#include "handler/tenancies/tenancy_choices.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "matching/matching.h"
#include "middleware/acl.h"
#include "model/money.h"
#include "model/money_format.h"
#include "model/property.h"
#include "model/tenant.h"
#include "model/text.h"
#include "money/payments.h"
#include "rent/changes.h"
#include "rent/ledger.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/list_pages.h"
#include "tenancy/console_counts.h"
#include "tenancy/current.h"
#include "tenancy/reminder_rules.h"
#include "tenancy/rent_increase.h"
#include "tenancy/tenant_names.h"

namespace handler {
namespace {

std::optional<std::string> nonEmpty(std::string v) {
  if (v.empty()) return std::nullopt;
  return v;
}

bool checked(const http::Request& req, std::string_view name) { return req.FormValue(name) == "true"; }

// Every value of a repeated form field: the body's, else the query's.
std::vector<std::string> allValues(const http::Request& req, std::string_view name) {
  auto v = req.PostForm().All(name);
  if (v.empty()) v = req.QueryValues().All(name);
  return v;
}

// A pet bond above two weeks' rent is refused (when both are above 0).
// Two weeks of the rent as set, in its own period (rent::WeeksOfRentCents).
bool petBondTooHigh(std::int32_t petBond, std::int64_t rentPerPeriod, std::string_view frequency) {
  const std::int64_t cap = rent::WeeksOfRentCents({{}, 0, rentPerPeriod, std::string(frequency)}, 2);
  return petBond > 0 && cap > 0 && petBond > cap;
}

// ---- reading the form: nothing unreadable is ever saved as zero ----

using Refusal = input::Refusal;

// Rent (per payment period) and bonds: the most the form takes.
constexpr std::int64_t kTenanciesMaxRentCents = 100'000'00;  // $100,000 a period
using tenancyfields::kMaxBondCents;

// An amount field: empty is 0; otherwise read by the money reader, never negative, at most max.
std::optional<Refusal> readAmount(const http::Request& req, std::string_view field, std::string_view what,
                                  std::int64_t max, std::int32_t& out) {
  out = 0;
  std::string text = model::TrimSpace(req.FormValue(field));
  if (text.empty()) return std::nullopt;
  auto cents = model::ParseTypedMoneyCents(text);
  std::string name(what);
  if (!cents) return Refusal{std::string(field), name + ": enter an amount such as 550 or $1,250.50."};
  if (*cents < 0) return Refusal{std::string(field), name + " cannot be negative."};
  if (*cents > max) return Refusal{std::string(field), name + " must be at most " + html::centsToNZD(max) + "."};
  out = static_cast<std::int32_t>(*cents);
  return std::nullopt;
}

// A date field: empty, or a real calendar date "YYYY-MM-DD".
std::optional<Refusal> readDate(const http::Request& req, std::string_view field, std::string_view what) {
  std::string v = req.FormValue(field);
  if (v.empty() || rent::ParseDate(v)) return std::nullopt;
  return Refusal{std::string(field), std::string(what) + ": enter a date as YYYY-MM-DD."};
}

// The amounts read from a form that passed checkTenancyForm.
struct TenancyAmounts {
  std::int32_t rent = 0, bond = 0, petBond = 0;  // rent: per period of the form's payment frequency
};

// Every check that needs no database: required choices, dates, amounts and text lengths.
std::optional<Refusal> checkTenancyForm(const http::Request& req, bool creating, TenancyAmounts& a) {
  if (creating) {
    if (req.FormValue("property_id").empty()) return Refusal{"property_id", "Choose the property."};
    if (req.FormValue("tenant_id").empty()) return Refusal{"tenant_id", "Choose the primary tenant."};
    if (req.FormValue("start_date").empty()) return Refusal{"start_date", "Enter the start date."};
  }
  const std::pair<const char*, const char*> dates[] = {{"start_date", "Start date"},
                                                       {"end_date", "End date"},
                                                       {"arrears_from", "Arrears from"},
                                                       {"notice_given_date", "Notice date"},
                                                       {"tenant_insurance_expiry", "Insurance expiry"}};
  for (auto [field, what] : dates)
    if (auto r = readDate(req, field, what)) return r;
  std::string start = req.FormValue("start_date"), end = req.FormValue("end_date");
  if (!start.empty() && !end.empty() && end < start)
    return Refusal{"end_date", "The end date is before the start date."};
  if (auto r = readAmount(req, "weekly_rent", "Rent", kTenanciesMaxRentCents, a.rent)) return r;
  // A tenancy pays rent: none, or nothing, is refused rather than kept as a tenancy that never owes.
  if (a.rent <= 0) return Refusal{"weekly_rent", "Rent: enter the rent for each payment period, such as 550."};
  if (auto r = readAmount(req, "bond_amount", "Bond", kMaxBondCents, a.bond)) return r;
  if (auto r = readAmount(req, "pet_bond_amount", "Pet bond", kMaxBondCents, a.petBond)) return r;
  input::Form in(req);
  for (const auto& f : tenancyfields::kTexts) in.Text(f);
  in.OneOf(tenancyfields::kPaymentFrequency, tenancyfields::kFrequencies);
  in.OneOf(tenancyfields::kTenancyType, tenancyfields::kTenancyTypes);
  return in.refusal();
}

// Another tenancy of the owner on the same property whose days meet [start, end] (end open when
// empty); except is the tenancy being edited.
bool overlapsAnother(store::Querier& q, std::string_view propertyID, std::string_view except, std::string_view start,
                     const std::optional<std::string>& end) {
  bool found = false;
  q.QueryRow(
       "SELECT EXISTS(SELECT 1 FROM tenancies WHERE owner_id = $1::uuid AND property_id = $2::uuid AND id <> $3::uuid "
       "AND ($5::date IS NULL OR start_date <= $5::date) AND (end_date IS NULL OR end_date >= $4::date))",
       {q.OwnerID(), std::string(propertyID), std::string(except), std::string(start), end})
      .Scan(found);
  return found;
}

// Thrown inside a write transaction to roll it back and refuse the post.
struct Refused {
  Refusal r;
  std::string repriceConfirm;  // a change to confirm: the value of the form's re-price box
};

// A bond above the most the property's law lets a landlord ask at the rent (tenancy::BondCapAt) is
// refused with the cap and the Act; nothing where the law sets no cap (Victoria above $900 a week).
std::optional<Refusal> bondAboveCap(const jurisdiction::Config& rules, std::int64_t bondCents,
                                    std::int64_t perPeriodCents, const std::string& frequency) {
  const auto cap = tenancy::BondAboveCap(rules, bondCents, perPeriodCents, frequency);
  if (!cap) return std::nullopt;
  const std::string most = cap->months > 0 ? (cap->months == 1 ? std::string("one month's rent")
                                                               : std::to_string(cap->months) + " months' rent")
                                           : std::to_string(cap->weeks) + " weeks' rent";
  return Refusal{"bond_amount", "Bond: the " + rules.PrimaryLegislation + " allows at most " + most + " (" +
                                    model::FormatMoneyCents(cap->cents) + ") at this rent."};
}

// The statuses the edit form posts: a draft owes nothing until it is made live.
constexpr std::string_view kStatusDraft = "draft";
constexpr std::string_view kStatusActive = "active";

constexpr std::string_view kOverlapMessage =
    "This property already has a tenancy over these dates. End it first, or choose other dates.";
constexpr std::string_view kNoTenancy = "00000000-0000-0000-0000-000000000000";

// The `return` target when it is a page of the application, else the list; the flash is appended.
std::string afterSave(const http::Request& req, std::string_view flashKey) {
  std::string target = req.FormValue("return");
  if (!target.starts_with("/app/")) target = "/app/tenancies";
  target += target.find('?') == std::string::npos ? "?flash=" : "&flash=";
  return target + std::string(flashKey);
}

struct CurrentRent {
  std::int64_t weeklyCents = 0;
  std::int64_t centsPerPeriod = 0;  // as set (the weekly figure converted when not recorded)
  std::string frequency;            // empty when there is no row
};

CurrentRent currentRent(store::Querier& q, std::string_view propertyID, std::string_view startDate,
                        std::string_view today) {
  CurrentRent r;
  q.QueryRow("SELECT " + std::string(rent::kScheduleRentColumns) +
                 " FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid AND effective_date <= "
                 "GREATEST($3::date, $4::date) ORDER BY effective_date DESC LIMIT 1",
             {propertyID, q.OwnerID(), today, startDate})
      .TryScan(r.weeklyCents, r.centsPerPeriod, r.frequency);
  if (!r.frequency.empty())
    r.centsPerPeriod = rent::rentPerPeriod({{}, r.weeklyCents, r.centsPerPeriod, r.frequency}, r.frequency);
  return r;
}

std::vector<model::Tenant> currentTenants(store::Querier& q) {
  std::vector<model::Tenant> out;
  auto rows = q.Query("SELECT " + std::string(model::tenantColumns) +
                          " FROM tenants WHERE owner_id = $1::uuid AND deactivated_at IS NULL ORDER BY full_name",
                      {q.OwnerID()});
  while (rows.Next()) model::scanTenant(out.emplace_back(), rows);
  return out;
}

}  // namespace

// ---- list ----

namespace {

// The list's page cursor: the created_at text of the last row shown, as the database holds it,
// then "|" and its id.
struct ListAfter {
  std::string createdAt;
  std::string id;
};

std::optional<ListAfter> parseListAfter(std::string_view text) {
  size_t bar = text.rfind('|');
  if (bar == std::string_view::npos || bar == 0 || bar > 40) return std::nullopt;
  ListAfter a{std::string(text.substr(0, bar)), std::string(text.substr(bar + 1))};
  for (char c : a.createdAt)
    if (!std::isdigit(static_cast<unsigned char>(c)) && !std::strchr(" :.-+TZ", c)) return std::nullopt;
  if (!runtime::Valid(a.id)) return std::nullopt;
  a.id = store::NormalizeID(a.id);
  return a;
}

std::string listHref(const std::string& after) {
  http::Values v;
  v.Add("after", after);
  return "/app/tenancies?" + v.Encode();
}

}  // namespace

void UITenanciesList(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string flash = req.Query("flash");
  // Each tenancy is read against its property's today: its rent in force, its arrears and whether
  // it has ended.
  jurisdiction::Todays todays;
  // Newest first, kTenancyListPage rows a page; a cursor that does not read shows the first page.
  std::optional<ListAfter> after = parseListAfter(req.Query("after"));
  std::vector<html::TenancyRow> rows;
  std::vector<std::string> createdTexts;
  try {
    todays = jurisdiction::Todays::At(h.clock().Now(), jurisdiction::ResolveAccount(*h.DB, req.ctx));
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The owner, each place's today from $2, then the cursor and the limit.
      constexpr int kCursor = 2 + static_cast<int>(jurisdiction::kAccountPlace) + 1;
      static const auto sql = [](bool keyset) {
        const std::string today = jurisdiction::TodaySQL("p", 2);
        return "SELECT " + model::tenancyColumns("t") + ", p.address_line1 || ', ' || p.city, " +
               std::string(tenancy::kTenantNamesSQL) +
               ", COALESCE(rs.weekly_rent_cents, 0), COALESCE(rs.rent_cents_per_period, 0), "
               "COALESCE(rs.payment_frequency, 'weekly'), t.created_at::text, " +
               jurisdiction::PropertyPlaceSQL("p") +
               " FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
               "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
               // The rent in force: the property's row with the latest date on or before the later of its
               // today and the tenancy's start.
               "LEFT JOIN LATERAL (SELECT r.weekly_rent_cents, r.rent_cents_per_period, r.payment_frequency FROM "
               "rent_schedule r WHERE r.property_id = t.property_id AND r.owner_id = t.owner_id AND r.effective_date <= "
               "GREATEST(" +
               today +
               ", t.start_date) ORDER BY r.effective_date DESC LIMIT 1) rs ON true "
               "WHERE t.owner_id = $1::uuid" +
               (keyset ? " AND (t.created_at < $" + std::to_string(kCursor) + "::timestamptz OR (t.created_at = $" +
                             std::to_string(kCursor) + "::timestamptz AND t.id > $" + std::to_string(kCursor + 1) +
                             "::uuid))"
                       : std::string()) +
               " ORDER BY t.created_at DESC, t.id LIMIT $" + std::to_string(keyset ? kCursor + 2 : kCursor);
      };
      static const std::string first = sql(false), later = sql(true);
      std::vector<store::Arg> args{store::Arg(q.OwnerID())};
      jurisdiction::AppendTodayArgs(args, todays);
      if (after) {
        args.push_back(after->createdAt);
        args.push_back(after->id);
      }
      args.push_back(std::int64_t(kTenancyListPage) + 1);
      auto qrows = q.Query(after ? later : first, args);
      while (qrows.Next()) {
        html::TenancyRow r;
        std::string created;
        std::int64_t place = 0;
        model::scanTenancy(r.Tenancy, qrows, r.PropertyAddress, r.AllTenantNames, r.WeeklyRentCents,
                           r.RentCentsPerPeriod, r.PaymentFrequency, created, place);
        r.Today = todays.Of(place);
        rows.push_back(std::move(r));
        createdTexts.push_back(std::move(created));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITenanciesList", {{"err", e.what()}});
    res.Error("database error", 500);
    return;
  }
  const std::string& today = todays.Account();
  html::ListPaging paging;
  if (after) paging.newestHref = "/app/tenancies";
  if (rows.size() > size_t(kTenancyListPage)) {
    rows.resize(kTenancyListPage);
    paging.olderHref = listHref(createdTexts[kTenancyListPage - 1] + "|" + store::NormalizeID(rows.back().Tenancy.ID));
  }
  try {
    loadTenanciesArrears(h, owner, rows);
  } catch (const std::exception& e) {
    logging::Warn("tenancies: arrears load failed", {{"err", e.what()}});
  }
  render(res, req, [&](html::Html& b) { html::TenanciesPage(b, req.ctx, rows, flash, today, paging); });
}

// ---- loaders ----

namespace {

// The owner ($1)'s current tenancies on today ($2) as the row source t, with the given columns of
// tenancies: each half of the current-tenancy test read by its own search of the index by owner and
// end date and the two put together (on PostgreSQL the whole test in one WHERE reads every tenancy
// of the owner and tests it).
std::string currentTenanciesFrom(std::string_view columns) {
  const auto halves = tenancy::CurrentOwnedTenancySQLHalves("t", 1, 2);
  const std::string cols(columns);
  return "(SELECT " + cols + " FROM tenancies t WHERE " + halves.open + " UNION ALL SELECT " + cols +
         " FROM tenancies t WHERE " + halves.ending + " AND t.end_date <= $3::date) t";
}

// Its arguments: the owner, today, and the ending half's upper limit.
std::vector<store::Arg> currentTenanciesArgs(const store::Querier& q, const std::string& today) {
  return {store::Arg(q.OwnerID()), store::Arg(today), store::Arg(std::string(tenancy::kAfterAnyEndDate))};
}

// The owner's rent schedule rows, oldest first, of the properties the tenancies chosen by
// `tenancyFilter` (over alias t, with its arguments; $1 the owner) are of, by property id in lower
// case; every schedule row of the owner when the filter is empty (cheaper than choosing the
// properties when most of them are asked for: the current tenancies). One statement, one row per
// schedule row, in the order of the owner's (owner_id, property_id, effective_date) index: on
// PostgreSQL a read of the owner's part of that index alone (without the order the planner scans
// the whole table, every owner's rows, once the owner has a large share of it), on SQLite a walk of
// it without a sort; each property's rows come together.
std::string schedulesSQL(const std::string& tenancyFilter) {
  return "SELECT r.property_id::text, r.effective_date::text, COALESCE(r.weekly_rent_cents, 0)::bigint, "
         "COALESCE(r.rent_cents_per_period, 0)::bigint, COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r "
         "WHERE r.owner_id = $1::uuid" +
         (tenancyFilter.empty()
              ? std::string()
              : " AND r.property_id IN (SELECT t.property_id FROM tenancies t WHERE " + tenancyFilter + ")") +
         " ORDER BY r.property_id, r.effective_date";
}
// Every schedule row of the owner (no filter): the statement, and its one argument, the owner.
const std::string& allSchedulesSQL() {
  static const std::string sql = schedulesSQL("");
  return sql;
}

std::unordered_map<std::string, std::vector<rent::RentChange>> readSchedules(store::Querier& q,
                                                                             const std::string& tenancyFilter,
                                                                             const std::vector<store::Arg>& args) {
  std::unordered_map<std::string, std::vector<rent::RentChange>> out;
  auto rows = q.Query(tenancyFilter.empty() ? allSchedulesSQL() : schedulesSQL(tenancyFilter),
                      tenancyFilter.empty() ? std::vector<store::Arg>{args.front()} : args);
  std::string property, effective, frequency;
  long long cents = 0, perPeriod = 0;
  std::vector<rent::RentChange>* into = nullptr;
  std::string last;
  while (rows.Next()) {
    rows.Scan(property, effective, cents, perPeriod, frequency);
    if (!into || property != last) {
      last = property;
      into = &out[store::NormalizeID(property)];
    }
    if (auto d = rent::ParseDate(effective)) into->push_back({*d, cents, perPeriod, frequency});
  }
  // Oldest first, sorted here rather than by the database (a property has one row per date).
  for (auto& [id, schedule] : out)
    std::sort(schedule.begin(), schedule.end(),
              [](const rent::RentChange& a, const rent::RentChange& b) { return a.date < b.date; });
  return out;
}

// A property's schedule rows into a tenancy's basis.
void attachSchedule(TenancyArrearsBasis& b, const std::vector<rent::RentChange>& schedule) {
  b.schedule = schedule;
  b.frequencies.reserve(schedule.size());
  for (const auto& row : schedule) b.frequencies.push_back(row.frequency);
}

}  // namespace

std::vector<html::TenancyRow> loadActiveTenancyRows(Handler& h, std::string_view ownerID, bool withNames) {
  // Each tenancy is current, and owes, on its own property's today.
  const auto todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, ownerID));
  std::vector<html::TenancyRow> rows;
  std::vector<TenancyArrearsBasis> basis;
  std::vector<std::int64_t> places;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    // The halves are read from the earliest today ($2), each row then held to its property's
    // today (from $4).
    std::vector<store::Arg> args = currentTenanciesArgs(q, todays.Earliest());
    jurisdiction::AppendTodayArgs(args, todays);
    const std::vector<store::Arg> owner{store::Arg(q.OwnerID())};
    static const std::string onItsToday =
        " WHERE " + tenancy::CurrentOnPropertyTodaySQL("t", "p", 4) + " ORDER BY p.address_line1, t.id";
    // The properties, tenants and totals are joined on the owner ($1, the tenancies' owner too): PostgreSQL
    // then expects a row per tenancy, where the tenancy's own owner column had it expect one in all
    // and read the totals by a search per tenancy.
    // Without names the tenants are not joined: a tenancy's tenant is one of the owner's (its key
    // and the tenancy form's check), and a lookup per tenancy was a third of the statement's work on
    // PostgreSQL.
    static const std::string withNamesSQL =
        "SELECT t.id::text, t.property_id::text, t.start_date::text, t.end_date::text, t.arrears_from::text, "
        "t.activated_at::text, COALESCE(pt.paid_cents, 0)::bigint, p.address_line1 || ', ' || p.city, " +
        std::string(tenancy::kTenantNamesSQL) + ", " + jurisdiction::PropertyPlaceSQL("p") + " FROM " +
        currentTenanciesFrom(
            "t.id, t.owner_id, t.property_id, t.tenant_id, t.start_date, t.end_date, t.arrears_from, "
            "t.activated_at") +
        " JOIN properties p ON p.id = t.property_id AND p.owner_id = $1::uuid "
        "JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = $1::uuid" +
        money::paymentTotalsJoinSQL("t", "$1::uuid") + onItsToday;
    static const std::string withoutNamesSQL =
        "SELECT t.id::text, t.property_id::text, t.start_date::text, t.end_date::text, t.arrears_from::text, "
        "t.activated_at::text, COALESCE(pt.paid_cents, 0)::bigint, p.address_line1 || ', ' || p.city, '', " +
        jurisdiction::PropertyPlaceSQL("p") + " FROM " +
        currentTenanciesFrom(
            "t.id, t.owner_id, t.property_id, t.start_date, t.end_date, t.arrears_from, t.activated_at") +
        " JOIN properties p ON p.id = t.property_id AND p.owner_id = $1::uuid" +
        money::paymentTotalsJoinSQL("t", "$1::uuid") + onItsToday;
    // The schedule is sent with the tenancies: one round trip on PostgreSQL.
    const std::string& sql = withNames ? withNamesSQL : withoutNamesSQL;
    q.Prefetch({{sql, args}, {allSchedulesSQL(), owner}});
    auto qrows = q.Query(sql, args);
    while (qrows.Next()) {
      html::TenancyRow r;
      TenancyArrearsBasis b;
      auto& t = r.Tenancy;
      long long paid = 0;
      std::int64_t place = 0;
      qrows.Scan(t.ID, t.PropertyID, t.StartDate, t.EndDate, t.ArrearsFrom, b.activatedAt, paid, r.PropertyAddress,
                 r.AllTenantNames, place);
      b.startDate = t.StartDate;
      b.endDate = t.EndDate;
      b.arrearsFrom = t.ArrearsFrom;
      b.paidCents = paid;
      rows.push_back(std::move(r));
      basis.push_back(std::move(b));
      places.push_back(place);
    }
    if (rows.empty()) return;
    const auto schedules = readSchedules(q, "", owner);
    for (size_t i = 0; i < rows.size(); ++i)
      if (auto it = schedules.find(store::NormalizeID(rows[i].Tenancy.PropertyID)); it != schedules.end())
        attachSchedule(basis[i], it->second);
  });
  // The rent in force on the later of its today and the start; rows without rent are left out.
  std::vector<html::TenancyRow> out;
  out.reserve(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& today = todays.Of(places[i]);
    const auto todayDate = rent::ParseDate(today);
    if (!todayDate) continue;
    const RentInForce rent = currentTenancyRent(basis[i], *todayDate);
    if (rent.weeklyCents <= 0) continue;
    html::TenancyRow& r = out.emplace_back(std::move(rows[i]));
    r.Today = today;
    r.WeeklyRentCents = static_cast<std::int32_t>(rent.weeklyCents);
    r.RentCentsPerPeriod = rent.periodCents;
    r.PaymentFrequency = rent.frequency;
    if (auto owed = currentTenancyArrears(basis[i], today, *todayDate)) {
      r.ArrearsCents = owed->ArrearsCents;
      r.DaysInArrears = owed->DaysInArrears;
    }
  }
  return out;
}

void fillTenantNames(store::Querier& q, std::span<html::TenancyRow> rows) {
  if (rows.empty()) return;
  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows) ids.push_back(store::NormalizeID(r.Tenancy.ID));
  // Each tenancy by its id from its covering index; its own tenant looked up only when none is
  // listed beside it.
  static const std::string sql = "SELECT t.id::text, " + std::string(tenancy::kTenantNamesOfTenancySQL) +
                                 " FROM tenancies t WHERE t.owner_id = $1::uuid AND t.id = ANY($2::uuid[])";
  std::unordered_map<std::string, std::string> names;
  auto found = q.Query(sql, {q.OwnerID(), ids});
  while (found.Next()) {
    std::string id;
    std::optional<std::string> name;
    found.Scan(id, name);
    if (name) names[store::NormalizeID(id)] = std::move(*name);
  }
  for (auto& r : rows)
    if (auto it = names.find(store::NormalizeID(r.Tenancy.ID)); it != names.end()) r.AllTenantNames = it->second;
}

void fillTenantNames(Handler& h, std::string_view ownerID, std::span<html::TenancyRow> rows) {
  if (rows.empty()) return;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { fillTenantNames(q, rows); });
}

namespace {

// The kept arrears rows' reads, from the arrears module.
using arrears::countedByFigureSQL;
using arrears::keptOwingSQL;
using arrears::mayOweLackingFigureIDsSQL;
using arrears::owingByAddressSQL;
using arrears::pickedCurrentKeptRowsSQL;

// The arrears reads of the owner's current tenancies, each on its own property's today: $1 the
// owner, $2 the latest today and $3 the earliest (the kept rows' ranges are read from them), $4
// kAfterAnyEndDate, as the arrears module's statements take them; the tenancies read in full then
// take each place's today (jurisdiction::TodayArgs), against which each row is held.
std::vector<store::Arg> arrearsReadArgs(const store::Querier& q, const jurisdiction::Todays& todays) {
  return {store::Arg(q.OwnerID()), store::Arg(todays.Latest()), store::Arg(todays.Earliest()),
          store::Arg(std::string(tenancy::kAfterAnyEndDate))};
}

// The owner's schedule rows of the given properties, oldest first, by property id in lower case.
std::unordered_map<std::string, std::vector<rent::RentChange>> readSchedulesOf(
    store::Querier& q, const std::vector<std::string>& properties) {
  std::unordered_map<std::string, std::vector<rent::RentChange>> out;
  if (properties.empty()) return out;
  auto rows = q.Query(
      "SELECT r.property_id::text, r.effective_date::text, COALESCE(r.weekly_rent_cents, 0)::bigint, "
      "COALESCE(r.rent_cents_per_period, 0)::bigint, COALESCE(r.payment_frequency, 'weekly') FROM rent_schedule r "
      "WHERE r.owner_id = $1::uuid AND r.property_id = ANY($2::uuid[]) ORDER BY r.property_id, r.effective_date",
      {q.OwnerID(), properties});
  std::string property, effective, frequency;
  long long cents = 0, perPeriod = 0;
  while (rows.Next()) {
    rows.Scan(property, effective, cents, perPeriod, frequency);
    if (auto d = rent::ParseDate(effective))
      out[store::NormalizeID(property)].push_back({*d, cents, perPeriod, frequency});
  }
  for (auto& [id, schedule] : out)
    std::sort(schedule.begin(), schedule.end(),
              [](const rent::RentChange& a, const rent::RentChange& b) { return a.date < b.date; });
  return out;
}

// A tenancy read in full: its row and what its rent and arrears are worked out from.
struct FullTenancy {
  html::TenancyRow row;
  TenancyArrearsBasis basis;
  std::int64_t place = 0;                                 // of its property's today (jurisdiction::PropertyPlaceSQL)
  std::optional<std::vector<rent::RentChange>> schedule;  // its property's, when read with it
};

// A tenancy just scanned: its ids normalised, its dates copied into its basis.
void settleScanned(FullTenancy& f) {
  auto& t = f.row.Tenancy;
  t.ID = store::NormalizeID(t.ID);
  t.PropertyID = store::NormalizeID(t.PropertyID);
  f.basis.startDate = t.StartDate;
  f.basis.endDate = t.EndDate;
  f.basis.arrearsFrom = t.ArrearsFrom;
}

// The rent in force and arrears of a tenancy read in full on its property's today, as
// loadActiveTenancyRows works them out; false when it has no rent in force (not one of the rows).
bool workOut(FullTenancy& f, const std::unordered_map<std::string, std::vector<rent::RentChange>>& schedules,
             const jurisdiction::Todays& todays) {
  const std::string& today = todays.Of(f.place);
  const auto todayDate = rent::ParseDate(today);
  if (!todayDate) return false;
  if (f.schedule) attachSchedule(f.basis, *f.schedule);
  else if (auto it = schedules.find(f.row.Tenancy.PropertyID); it != schedules.end())
    attachSchedule(f.basis, it->second);
  const RentInForce rent = currentTenancyRent(f.basis, *todayDate);
  if (rent.weeklyCents <= 0) return false;
  f.row.Today = today;
  f.row.WeeklyRentCents = static_cast<std::int32_t>(rent.weeklyCents);
  f.row.RentCentsPerPeriod = rent.periodCents;
  f.row.PaymentFrequency = rent.frequency;
  if (auto owed = currentTenancyArrears(f.basis, today, *todayDate)) {
    f.row.ArrearsCents = owed->ArrearsCents;
    f.row.DaysInArrears = owed->DaysInArrears;
  }
  return true;
}

// A tenancy's columns as the arrears page reads them (id, property, start, end, arrears from,
// activation), the payment total 0 in its place, for rows whose totals are read apart.
constexpr std::string_view kShownTenancyColumns =
    "t.id::text, t.property_id::text, t.start_date::text, t.end_date::text, t.arrears_from::text, t.activated_at::text, "
    "0::bigint";

// The owner's current tenancies that may owe without a kept figure for every today, each current
// on its property's today, read in full: their ids from the kept rows, then those rows by id, with
// what their arrears are worked out from (the tenancy's dates and its payment total, kept with it),
// then their properties' schedules at once. (Read in one statement joining the kept rows to the
// tenancies, PostgreSQL took the kept rows that may owe for more than they are, as it
// counts the rows without an end and those not settled up to today apart (1,345 against 98 of
// 2,000), and hashed every tenancy of the owner for them: 14-16 ms, against about 1 ms so.)
std::vector<FullTenancy> readFullTenancies(store::Querier& q, const jurisdiction::Todays& todays,
                                           std::vector<std::string> ids);
std::vector<FullTenancy> readMayOweTenancies(store::Querier& q, const jurisdiction::Todays& todays) {
  std::vector<std::string> ids;
  {
    auto rows = q.Query(mayOweLackingFigureIDsSQL(), arrearsReadArgs(q, todays));
    std::string id;
    while (rows.Next()) {
      rows.Scan(id);
      ids.push_back(store::NormalizeID(id));
    }
  }
  return readFullTenancies(q, todays, std::move(ids));
}
// The owner's tenancies of ids (in lower case) read in full from their kept rows, as
// readMayOweTenancies reads them: each current on its property's today, with its property's
// schedule. Two statements; none for no ids.
std::vector<FullTenancy> readFullTenancies(store::Querier& q, const jurisdiction::Todays& todays,
                                           std::vector<std::string> ids) {
  std::vector<FullTenancy> out;
  if (ids.empty()) return out;
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  std::vector<store::Arg> args{q.OwnerID(), ids};
  jurisdiction::AppendTodayArgs(args, todays);
  {
    auto rows = q.Query(pickedCurrentKeptRowsSQL(), args);
    while (rows.Next()) {
      FullTenancy& f = out.emplace_back();
      auto& t = f.row.Tenancy;
      rows.Scan(t.ID, t.PropertyID, t.StartDate, t.EndDate, t.ArrearsFrom, f.basis.activatedAt, f.basis.paidCents,
                f.place);
      settleScanned(f);
    }
  }
  std::vector<std::string> properties;
  for (const FullTenancy& f : out)
    if (!f.row.Tenancy.PropertyID.empty()) properties.push_back(f.row.Tenancy.PropertyID);
  std::sort(properties.begin(), properties.end());
  properties.erase(std::unique(properties.begin(), properties.end()), properties.end());
  const auto schedules = rent::LoadSchedules(q, properties);
  for (FullTenancy& f : out) {
    auto it = schedules.find(f.row.Tenancy.PropertyID);
    f.schedule = it == schedules.end() ? std::vector<rent::RentChange>{} : it->second;
  }
  return out;
}

// The ids of the tenancies on the arrears page from `offset` (kListPageSize of them), in the
// page's order: by their properties' addresses, then by tenancy id. Those are the kept rows current
// on the latest today (arrearsReadArgs, `kept`) that are settled with rent in force or count by
// their kept figures, and the tenancies picked ($5). The owner's properties are read in address
// order, in runs that each start after the last property read (the first run one property more
// than the rows up to the page's end, each next twice the last), each property with its kept
// rows' tenancy ids as a correlated subquery: each database then looks each property's rows up by
// its key (the kept rows' index by property), whatever its statistics say. As a join, the plan
// followed the statistics: PostgreSQL's generic plan took few kept rows to qualify, read every
// account's kept rows once and compared each with every property (page 10 of 500 properties:
// 250,000 comparisons, 31 ms, against about 2.5 so; with the join bounded to the page's
// properties, the same happened where each property has a single kept row, 36 ms against 1.1).
// The rows at an address are placed once every property at it has been read, as they come in
// tenancy order across its properties.
std::vector<std::string> pageTenancyIDs(store::Querier& q, const std::vector<store::Arg>& kept,
                                        const std::vector<std::string>& picked, std::int64_t offset) {
  const std::string& sql = arrears::listedTenanciesByAddressSQL();
  const std::int64_t end = offset + html::kListPageSize;
  std::vector<std::string> out;
  std::int64_t placed = 0;  // rows before those of the address being read
  std::string address, after = "00000000-0000-0000-0000-000000000000";
  bool first = true;
  std::vector<std::string> atAddress;  // the tenancy ids at `address` so far
  auto place = [&] {
    std::sort(atAddress.begin(), atAddress.end());
    for (auto& id : atAddress) {
      if (placed >= offset && placed < end) out.push_back(std::move(id));
      ++placed;
    }
    atAddress.clear();
  };
  for (std::int64_t run = end + 1; placed < end; run = std::min<std::int64_t>(run * 2, 1 << 20)) {
    std::vector<store::Arg> args = kept;
    args.emplace_back(picked);
    args.emplace_back(address);
    args.emplace_back(after);
    args.emplace_back(run);
    std::int64_t read = 0;
    auto rows = q.Query(sql, args);
    std::string id, line1, tenancies;
    while (rows.Next()) {
      rows.Scan(id, line1, tenancies);
      ++read;
      if (first || line1 != address) {
        place();
        if (placed >= end) break;
        address = line1;
        first = false;
      }
      after = id;
      for (size_t at = 0; at < tenancies.size();) {
        size_t comma = tenancies.find(',', at);
        if (comma == std::string::npos) comma = tenancies.size();
        atAddress.push_back(store::NormalizeID(tenancies.substr(at, comma - at)));
        at = comma + 1;
      }
    }
    if (read < run) {  // every property read
      place();
      break;
    }
  }
  return out;
}

}  // namespace

ArrearsOverview loadArrearsOverview(Handler& h, std::string_view ownerID, int page) {
  // Each tenancy is current, and owes, on its own property's today.
  const auto every = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, ownerID));
  ArrearsOverview out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    const jurisdiction::Todays todays = every.OwnPlaces(q);
    const std::vector<store::Arg> kept = arrearsReadArgs(q, todays);
    // The tenancies that may owe without a kept figure for every today, in full; the count of the
    // others with rent (by their kept figures), and the sum and count of what those owe.
    const std::vector<store::Arg> owingArgs{q.OwnerID(), todays.Latest(), todays.Earliest()};
    q.Prefetch({{mayOweLackingFigureIDsSQL(), kept}, {countedByFigureSQL(), kept}, {keptOwingSQL(false), owingArgs}});
    std::vector<FullTenancy> mayOwe = readMayOweTenancies(q, todays);
    long long counting = 0;
    q.QueryRow(countedByFigureSQL(), kept).Scan(counting);
    q.QueryRow(keptOwingSQL(false), owingArgs).Scan(out.ArrearsCents, out.InArrears);
    // The schedules of the shown rows' properties read apart (those that may owe have theirs).
    std::unordered_map<std::string, std::vector<rent::RentChange>> schedules;
    // Worked out by id; those with rent in force are rows, picked by id for the page's order.
    std::unordered_map<std::string, html::TenancyRow> worked;
    std::vector<std::string> picked;
    out.Active = counting;
    for (auto& f : mayOwe) {
      if (!workOut(f, schedules, todays)) continue;
      ++out.Active;
      if (f.row.ArrearsCents > 0) {
        ++out.InArrears;
        out.ArrearsCents += f.row.ArrearsCents;
      }
      picked.push_back(f.row.Tenancy.ID);
      worked.emplace(f.row.Tenancy.ID, std::move(f.row));
    }
    html::ListPageView view;
    view.Matched = view.All = out.Active;
    html::listPagesFor(view, page);
    out.Page = view.Page;
    if (out.Active == 0) return;
    // The page's rows in the loader's order (address, then tenancy): those counted from the kept
    // rows (settled, or rows by their kept figures), and those picked. The page is chosen from the
    // owner's properties and their kept rows alone (pageTenancyIDs), and only its rows' tenancies
    // read. The rows chosen by their kept figures end on or after the latest today (current on
    // any); those ending earlier are among the picked.
    const std::vector<std::string> ids = pageTenancyIDs(q, kept, picked, html::listPageOffset(view));
    // The page's tenancies, each with its property's address and the place of its today. The rows'
    // payment totals are read apart, by the rows' keys: joined here, SQLite first read every total
    // of the owner into a filter for the join of the page's rows (20,000 on a large portfolio).
    std::vector<FullTenancy> shown;
    if (!ids.empty()) {
      static const std::string tenanciesSQL =
          "SELECT " + std::string(kShownTenancyColumns) + ", p.address_line1 || ', ' || p.city, " +
          jurisdiction::PropertyRecordSQL("p") +
          " FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = $1::uuid WHERE t.owner_id = "
          "$1::uuid AND t.id = ANY($2::uuid[])";
      std::unordered_map<std::string, FullTenancy> byID;
      auto rows = q.Query(tenanciesSQL, {q.OwnerID(), ids});
      while (rows.Next()) {
        FullTenancy f;
        auto& t = f.row.Tenancy;
        rows.Scan(t.ID, t.PropertyID, t.StartDate, t.EndDate, t.ArrearsFrom, f.basis.activatedAt, f.basis.paidCents,
                  f.row.PropertyAddress, f.place);
        settleScanned(f);
        std::string id = t.ID;
        byID.emplace(std::move(id), std::move(f));
      }
      for (const auto& id : ids)
        if (auto it = byID.find(id); it != byID.end()) shown.push_back(std::move(it->second));
    }
    {
      std::vector<std::string> ids;
      for (const auto& f : shown)
        if (!worked.count(f.row.Tenancy.ID)) ids.push_back(f.row.Tenancy.ID);
      if (!ids.empty()) {
        const auto paid = money::PaidTotals(q, ids);
        for (auto& f : shown)
          if (auto it = paid.find(f.row.Tenancy.ID); it != paid.end()) f.basis.paidCents = it->second;
      }
    }
    std::vector<std::string> more;
    for (const auto& f : shown)
      if (!worked.count(f.row.Tenancy.ID) && !schedules.count(f.row.Tenancy.PropertyID))
        more.push_back(f.row.Tenancy.PropertyID);
    std::sort(more.begin(), more.end());
    more.erase(std::unique(more.begin(), more.end()), more.end());
    schedules.merge(readSchedulesOf(q, more));
    for (auto& f : shown) {
      if (auto it = worked.find(f.row.Tenancy.ID); it != worked.end()) {
        it->second.PropertyAddress = std::move(f.row.PropertyAddress);
        out.Rows.push_back(std::move(it->second));
      } else if (workOut(f, schedules, todays)) {
        out.Rows.push_back(std::move(f.row));
      }
    }
  });
  fillTenantNames(h, ownerID, out.Rows);
  return out;
}

namespace {

// A tenancy in arrears with its property's address and the place of its today, and its kept
// figure when it owes by one.
struct Addressed {
  std::string id, address;
  std::int64_t place = 0;
  bool kept = false;
  std::int64_t weeklyCents = 0, arrearsCents = 0;
  std::optional<rent::Date> overdueSince;
};

}  // namespace

std::vector<html::TenancyRow> loadTenanciesInArrearsPage(Handler& h, std::string_view ownerID, html::ListPageView& list,
                                                         int page) {
  // Each tenancy owes on its own property's today.
  const auto every = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, ownerID));
  std::vector<html::TenancyRow> out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    const jurisdiction::Todays todays = every.OwnPlaces(q);
    const std::vector<store::Arg> kept = arrearsReadArgs(q, todays);
    // Those that may owe without a kept figure for every today, worked out in full; then, in the
    // page's order, those of them that owe and those with a figure that owe by it.
    std::vector<FullTenancy> mayOwe = readMayOweTenancies(q, todays);
    const std::unordered_map<std::string, std::vector<rent::RentChange>> schedules;  // each has its own
    std::unordered_map<std::string, html::TenancyRow> worked;
    std::vector<std::string> ids;
    for (auto& f : mayOwe) {
      if (!workOut(f, schedules, todays) || f.row.ArrearsCents <= 0) continue;
      ids.push_back(f.row.Tenancy.ID);
      worked.emplace(f.row.Tenancy.ID, std::move(f.row));
    }
    std::vector<Addressed> ordered;
    {
      std::vector<store::Arg> args = kept;
      args.emplace_back(ids);
      auto rows = q.Query(owingByAddressSQL(), args);
      std::optional<std::string> since;
      while (rows.Next()) {
        Addressed& a = ordered.emplace_back();
        rows.Scan(a.id, a.address, a.place, a.kept, a.weeklyCents, a.arrearsCents, since);
        a.id = store::NormalizeID(a.id);
        if (since) a.overdueSince = rent::ParseDate(since->substr(0, 10));
      }
    }
    const auto [first, last] = html::listPageRange(list, ordered.size(), page);
    // The page's rows counted by their kept figures shown by them, each on its property's today;
    // one whose figure lacks the day its arrears count from is worked out in full.
    std::vector<std::string> shown;
    for (size_t i = first; i < last; ++i) {
      const Addressed& a = ordered[i];
      if (worked.count(a.id)) continue;
      const auto today = rent::ParseDate(todays.Of(a.place));
      if (!a.kept || !a.overdueSince || !today) {
        shown.push_back(a.id);
        continue;
      }
      html::TenancyRow& r = worked[a.id];
      r.Tenancy.ID = a.id;
      r.Today = todays.Of(a.place);
      r.WeeklyRentCents = static_cast<std::int32_t>(a.weeklyCents);
      r.ArrearsCents = a.arrearsCents;
      r.DaysInArrears = arrears::keptDaysInArrears(a.overdueSince, *today);
    }
    for (auto& f : readFullTenancies(q, todays, std::move(shown)))
      if (workOut(f, schedules, todays)) worked.emplace(f.row.Tenancy.ID, std::move(f.row));
    for (size_t i = first; i < last; ++i) {
      auto it = worked.find(ordered[i].id);
      if (it == worked.end()) continue;
      it->second.PropertyAddress = ordered[i].address;
      out.push_back(std::move(it->second));
    }
    fillTenantNames(q, out);
  });
  return out;
}

namespace {

using ArrearsBasis = TenancyArrearsBasis;

// Two statements: the owner's tenancies (those of ids when given, else the current ones as of
// today) with their totals, then their properties' schedules. With places, each tenancy's place of
// its property's today (jurisdiction::PropertyPlaceSQL) is read in the same statement, by tenancy
// id. Throws "arrears: query paid: ..." / "arrears: scan paid: ..." / "arrears: query schedules: ...".
std::unordered_map<std::string, ArrearsBasis> readArrearsBasis(store::Querier& q, const std::vector<std::string>* ids,
                                                               const std::string& today,
                                                               std::unordered_map<std::string, std::int64_t>* places) {
  std::unordered_map<std::string, ArrearsBasis> out;
  if (ids) out.reserve(ids->size());
  {
    std::vector<store::Arg> args{store::Arg(q.OwnerID())};
    // The tenancies of ids, or the current ones (read by halves, currentTenanciesFrom).
    std::string filter, source;
    if (ids) {
      filter = "t.owner_id = $1::uuid AND t.id = ANY($2::uuid[])";
      source = "tenancies t";
      args.emplace_back(*ids);
    } else {
      static const std::string current = currentTenanciesFrom(
          "t.id, t.owner_id, t.property_id, t.start_date, t.end_date, t.arrears_from, t.activated_at");
      source = current;
      args = currentTenanciesArgs(q, today);
    }
    std::vector<std::pair<ArrearsBasis*, std::string>> byProperty;  // (basis, its property id)
    store::Rows rows;
    try {
      const std::string sql =
          "SELECT t.id::text, t.property_id::text, t.start_date::text, t.end_date::text, t.arrears_from::text, "
          "COALESCE(pt.paid_cents, 0)::bigint, t.activated_at::text" +
          (places ? ", " + jurisdiction::PropertyPlaceSQL("p") : std::string()) + " FROM " + source +
          // The current tenancies' totals are joined on the owner, so that PostgreSQL expects a row per
          // tenancy and reads the owner's totals once; a few tenancies' by the tenancy's own key.
          money::paymentTotalsJoinSQL("t", ids ? "t.owner_id" : "$1::uuid") +
          (places ? " LEFT JOIN properties p ON p.id = t.property_id AND p.owner_id = $1::uuid" : std::string()) +
          (filter.empty() ? std::string() : " WHERE " + filter);
      // The current tenancies' schedules are every row of the owner's: sent with them, one round
      // trip on PostgreSQL.
      if (!ids) q.Prefetch({{sql, args}, {allSchedulesSQL(), std::vector<store::Arg>{args.front()}}});
      rows = q.Query(sql, args);
    } catch (const std::exception& e) {
      throw store::Error(std::string("arrears: query paid: ") + e.what());
    }
    while (rows.Next()) {
      std::string id, property, start;
      std::optional<std::string> end, from, activated;
      long long paid = 0;
      std::int64_t place = 0;
      try {
        if (places) rows.Scan(id, property, start, end, from, paid, activated, place);
        else rows.Scan(id, property, start, end, from, paid, activated);
      } catch (const std::exception& e) {
        throw store::Error(std::string("arrears: scan paid: ") + e.what());
      }
      auto [it, fresh] = out.try_emplace(store::NormalizeID(id));
      if (!fresh) continue;
      ArrearsBasis& b = it->second;
      b.startDate = std::move(start);
      b.endDate = std::move(end);
      b.arrearsFrom = std::move(from);
      b.activatedAt = std::move(activated);
      b.paidCents = paid;
      if (places) places->emplace(it->first, place);
      byProperty.emplace_back(&b, store::NormalizeID(property));
    }
    if (out.empty()) return out;
    std::unordered_map<std::string, std::vector<rent::RentChange>> schedules;
    try {
      schedules = readSchedules(q, ids ? filter : std::string(), args);
    } catch (const std::exception& e) {
      throw store::Error(std::string("arrears: query schedules: ") + e.what());
    }
    for (auto& [b, property] : byProperty)
      if (auto it = schedules.find(property); it != schedules.end()) attachSchedule(*b, it->second);
  }
  return out;
}

std::unordered_map<std::string, ArrearsBasis> readArrearsBasis(
    Handler& h, std::string_view ownerID, const std::vector<std::string>* ids, const std::string& today,
    std::unordered_map<std::string, std::int64_t>* places = nullptr) {
  std::unordered_map<std::string, ArrearsBasis> out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) { out = readArrearsBasis(q, ids, today, places); });
  return out;
}

}  // namespace

void loadTenanciesArrears(Handler& h, std::string_view ownerID, std::vector<html::TenancyRow>& rows) {
  if (rows.empty()) return;
  // Each row on its own today where the caller read it, else on the account's.
  std::string accountToday;
  const auto todayOf = [&](const html::TenancyRow& r) -> const std::string& {
    if (!r.Today.empty()) return r.Today;
    if (accountToday.empty()) accountToday = ownerJurisdiction(h, ownerID).Now(h.clock()).DateText();
    return accountToday;
  };

  std::vector<std::string> ids;
  ids.reserve(rows.size());
  for (const auto& r : rows)
    if (tenancy::TenancyIsActive(r.Tenancy.EndDate, todayOf(r)) && r.WeeklyRentCents > 0)
      ids.push_back(store::NormalizeID(r.Tenancy.ID));
  if (ids.empty()) return;
  // With ids the basis reads no today.
  const auto basis = readArrearsBasis(h, ownerID, &ids, std::string());

  for (auto& r : rows) {
    const auto& t = r.Tenancy;
    const std::string& todayText = todayOf(r);
    const auto today = rent::ParseDate(todayText);
    if (!today || !tenancy::TenancyIsActive(t.EndDate, todayText) || r.WeeklyRentCents <= 0) continue;
    auto it = basis.find(store::NormalizeID(t.ID));
    if (it == basis.end()) continue;
    // The row's dates as the caller read them; the total and schedule from the database.
    ArrearsBasis b = it->second;
    b.startDate = t.StartDate;
    b.arrearsFrom = t.ArrearsFrom;
    auto result = arrears::tenancyArrearsAtRent(b, r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency, *today);
    if (!result) continue;
    r.ArrearsCents = result->ArrearsCents;
    r.DaysInArrears = result->DaysInArrears;
  }
}

namespace {

// loadOwnerArrears over the owner's current tenancies, or over those of ids when given: each
// tenancy current, and owing, on its own property's today (its place in places; the account's
// without one).
std::unordered_map<std::string, arrears::ArrearsResult> arrearsOfBasis(
    const std::unordered_map<std::string, ArrearsBasis>& basis,
    const std::unordered_map<std::string, std::int64_t>& places, const jurisdiction::Todays& todays) {
  std::unordered_map<std::string, arrears::ArrearsResult> out;
  out.reserve(basis.size());
  for (const auto& [id, b] : basis) {
    const auto it = places.find(id);
    const std::string& todayText = it == places.end() ? todays.Account() : todays.Of(it->second);
    const auto today = rent::ParseDate(todayText);
    if (!today) continue;
    if (auto result = currentTenancyArrears(b, todayText, *today)) out.emplace(id, *result);
  }
  return out;
}

std::unordered_map<std::string, arrears::ArrearsResult> ownerArrears(Handler& h, std::string_view ownerID,
                                                                     const std::vector<std::string>* ids) {
  // The current tenancies are read from the earliest of the places' todays, so that none current
  // on its own today is missed; each is then held to its property's today.
  const auto todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, ownerID));
  std::unordered_map<std::string, std::int64_t> places;
  const auto basis = readArrearsBasis(h, ownerID, ids, todays.Earliest(), &places);
  return arrearsOfBasis(basis, places, todays);
}

}  // namespace

std::unordered_map<std::string, arrears::ArrearsResult> loadOwnerArrears(Handler& h, std::string_view ownerID) {
  return ownerArrears(h, ownerID, nullptr);
}

std::optional<arrears::ArrearsResult> loadTenancyArrears(Handler& h, std::string_view ownerID,
                                                         std::string_view tenancyID) {
  if (!runtime::Valid(std::string(tenancyID))) return std::nullopt;
  const std::vector<std::string> ids{store::NormalizeID(std::string(tenancyID))};
  auto owed = ownerArrears(h, ownerID, &ids);
  auto it = owed.find(ids.front());
  if (it == owed.end()) return std::nullopt;
  return it->second;
}

// ---- form pages ----

namespace {

// The owner's tenants among ids (a posted choice drawn again), in the order given; ids that are
// not the owner's tenants are left out.
std::vector<model::Tenant> ownedTenants(store::Querier& q, const std::vector<std::string>& raw) {
  std::vector<std::string> ids;
  for (const auto& r : raw)
    if (runtime::Valid(r)) ids.push_back(store::NormalizeID(r));
  std::vector<model::Tenant> out;
  if (ids.empty()) return out;
  std::vector<model::Tenant> found;
  auto rows = q.Query("SELECT id::text, full_name FROM tenants WHERE owner_id = $1::uuid AND id = ANY($2::uuid[])",
                      {q.OwnerID(), ids});
  while (rows.Next()) {
    model::Tenant t;
    rows.Scan(t.ID, t.FullName);
    t.ID = store::NormalizeID(t.ID);
    found.push_back(std::move(t));
  }
  for (const auto& id : ids)
    for (const auto& t : found)
      if (t.ID == id && std::none_of(out.begin(), out.end(), [&](const model::Tenant& o) { return o.ID == id; }))
        out.push_back(t);
  return out;
}

// Whether the owner has more current tenants than the form lists as a checkbox each: at most one
// row past the bound is read, whatever the portfolio's size.
bool manyCurrentTenants(store::Querier& q) {
  long long current = 0;
  q.QueryRow(tenancy::currentTenantsUpToSQL(),
             {q.OwnerID(), static_cast<std::int64_t>(html::kCoTenantChecklistMax + 1)})
      .Scan(current);
  return current > html::kCoTenantChecklistMax;
}

// What the new-tenancy form offers: the owner's properties and current tenants. Past
// html::kPickerListMax properties the property is picked by search; past kCoTenantChecklistMax
// current tenants both the primary tenant and the co-tenants are; then only the choices of a
// refused post (posted) are read.
html::TenancyFormData newFormData(Handler& h, http::Request& req, const http::Values* posted = nullptr) {
  html::TenancyFormData d;
  // The form offers every property and current tenant, or a search of them: a list that cannot be
  // read is an error (thrown to the caller), never a shorter list.
  h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
    auto rows = q.Query("SELECT " + std::string(model::propertyColumns) +
                            " FROM properties WHERE properties.owner_id = $1::uuid ORDER BY properties.address_line1, "
                            "properties.id LIMIT $2",
                        {q.OwnerID(), static_cast<std::int64_t>(html::kPickerListMax + 1)});
    while (rows.Next()) model::scanProperty(d.Properties.emplace_back(), rows);
    if (static_cast<long>(d.Properties.size()) > html::kPickerListMax) {
      d.Properties.clear();
      d.PropertySearch = true;
      const std::string chosen = posted ? posted->Get("property_id") : std::string();
      if (auto name = ownedPropertyPickerName(q, chosen))
        d.ChosenProperty = html::PickerChoice{store::NormalizeID(chosen), std::move(*name)};
    }
    d.CoTenantSearch = manyCurrentTenants(q);
    if (!d.CoTenantSearch) {
      d.Tenants = currentTenants(q);
      if (posted) d.CoTenantIDs = posted->All("co_tenant_ids");
      return;
    }
    if (!posted) return;
    if (auto p = ownedTenants(q, {posted->Get("tenant_id")}); !p.empty()) d.PrimaryTenant = p.front();
    d.CoTenants = ownedTenants(q, posted->All("co_tenant_ids"));
  });
  d.PaymentNoticeNeeds = paymentNoticeNeeds(h.cfg());
  return d;
}

// What the edit form shows of tenancy id; store::NotFound when it is not the owner's.
html::TenancyFormData editFormData(Handler& h, http::Request& req, const std::string& id) {
  html::TenancyFormData d;
  {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      model::Tenancy t;
      auto row = q.QueryRow("SELECT " + model::tenancyColumns() +
                                ", CASE WHEN activated_at IS NULL THEN 1 ELSE 0 END FROM tenancies WHERE id = $1::uuid "
                                "AND owner_id = $2::uuid",
                            {id, q.OwnerID()});
      int draft = 0;
      model::scanTenancy(t, row, draft);  // NotFound: 404
      d.IsDraft = draft != 0;
      // Every read fills a field the form posts back: one that fails is an error, never an empty
      // field (saving a form whose co-tenant ticks were not read would drop the co-tenants).
      q.QueryRow("SELECT full_name FROM tenants WHERE id = $1::uuid AND owner_id = $2::uuid", {t.TenantID, q.OwnerID()})
          .TryScan(d.PrimaryTenantName);
      {
        auto rows = q.Query(
            "SELECT tt.tenant_id::text FROM tenancy_tenants tt WHERE tt.tenancy_id = $1::uuid AND tt.owner_id = $3::uuid "
            "AND tt.tenant_id <> $2::uuid ORDER BY tt.tenant_id",
            {id, t.TenantID, q.OwnerID()});
        while (rows.Next()) {
          std::string co;
          rows.Scan(co);
          d.CoTenantIDs.push_back(co);
        }
      }
      // Many tenants: the co-tenants are picked by search, and only the chosen ones (with their
      // names, deactivated or not) are read; else a checkbox for each current tenant.
      d.CoTenantSearch = manyCurrentTenants(q);
      if (d.CoTenantSearch) {
        auto rows = q.Query(
            "SELECT n.id::text, n.full_name FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND "
            "n.owner_id = tt.owner_id WHERE tt.tenancy_id = $1::uuid AND tt.owner_id = $3::uuid AND "
            "tt.tenant_id <> $2::uuid ORDER BY n.full_name, n.id",
            {id, t.TenantID, q.OwnerID()});
        while (rows.Next()) {
          model::Tenant co;
          rows.Scan(co.ID, co.FullName);
          co.ID = store::NormalizeID(co.ID);
          d.CoTenants.push_back(std::move(co));
        }
      } else {
        d.Tenants = currentTenants(q);
      }
      std::string country, state;
      const bool hasProperty =
          q.QueryRow(
               "SELECT address_line1 || ', ' || city, COALESCE(country, ''), COALESCE(state, '') FROM properties "
               "WHERE id = $1::uuid AND owner_id = $2::uuid",
               {t.PropertyID, q.OwnerID()})
              .TryScan(d.PropertyAddress, country, state);
      if (hasProperty) d.PropertyAU = jurisdiction::ForProperty(country, state).Country == "AU";
      {
        // The rent in force and the date a new rent applies from, on the property's today.
        const std::string today = hasProperty ? propertyToday(h, country, state) : ownerToday(h, req.ctx.ownerID);
        CurrentRent rent = currentRent(q, t.PropertyID, t.StartDate, today);
        if (!rent.frequency.empty()) {
          d.RentCentsPerPeriod = rent.centsPerPeriod;
          d.PaymentFrequency = rent.frequency;
        }
        // A draft owes nothing yet: its rent is set from the start.
        d.RentFrom = d.IsDraft ? t.StartDate.substr(0, 10) : std::max(today, t.StartDate.substr(0, 10));
      }
      {
        std::optional<std::string> names;
        q.QueryRow(
             "SELECT string_agg(n.full_name, ', ' ORDER BY CASE WHEN n.id = $2::uuid THEN '0' ELSE '1' END || "
             "n.full_name) FROM tenancy_tenants tt JOIN tenants n ON n.id = tt.tenant_id AND n.owner_id = tt.owner_id "
             "WHERE tt.tenancy_id = $1::uuid AND tt.owner_id = $3::uuid",
             {id, t.TenantID, q.OwnerID()})
            .TryScan(names);
        if (names && !names->empty()) d.AllTenantNames = *names;
      }
      if (d.AllTenantNames.empty()) d.AllTenantNames = d.PrimaryTenantName;
      d.Tenancy = std::move(t);
    });
  }
  d.PaymentNoticeNeeds = paymentNoticeNeeds(h.cfg());
  return d;
}

// The form again with the message by its field and every field as typed; nothing was written.
void refuse(Handler& h, http::Request& req, http::Response& res, const std::string& editID, const Refusal& r,
            std::string_view repriceConfirm = {}) {
  html::TenancyFormData d;
  try {
    d = editID.empty() ? newFormData(h, req, &req.PostForm()) : editFormData(h, req, editID);
    // The co-tenants come back as posted, not as stored.
    if (!editID.empty() && !d.CoTenantSearch) d.CoTenantIDs = req.PostForm().All("co_tenant_ids");
    if (!editID.empty() && d.CoTenantSearch)
      h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
        d.CoTenants = ownedTenants(q, req.PostForm().All("co_tenant_ids"));
      });
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancy refusal", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  d.Posted = &req.PostForm();
  // The lists carry no message of their own: theirs goes above the form.
  d.ErrField = r.field == "payment_frequency" || r.field == "tenancy_type" ? std::string() : r.field;
  d.ErrMsg = r.message;
  d.RentRepriceConfirm = std::string(repriceConfirm);
  // 200: the answer is the form to correct (browsers log any other status of a page as an error).
  render(res, req, [&](html::Html& b) { html::TenancyFormPage(b, req.ctx, d); });
}

}  // namespace

void UITenancyNew(Handler& h, http::Request& req, http::Response& res) {
  html::TenancyFormData d;
  try {
    d = newFormData(h, req);
  } catch (const std::exception& e) {
    logging::Error("UITenancyNew", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TenancyFormPage(b, req.ctx, d); });
}

void UITenancyEdit(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(rawID);
  html::TenancyFormData d;
  try {
    d = editFormData(h, req, id);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyEdit", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TenancyFormPage(b, req.ctx, d); });
}

// ---- posts ----

void UITenancyCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  TenancyParams p;
  p.PropertyID = req.FormValue("property_id");
  p.TenantID = req.FormValue("tenant_id");
  p.StartDate = req.FormValue("start_date");
  TenancyAmounts amounts;
  if (auto r = checkTenancyForm(req, true, amounts)) return refuse(h, req, res, "", *r);
  if (!runtime::Valid(p.PropertyID)) return refuse(h, req, res, "", {"property_id", "Choose the property."});
  p.EndDate = nonEmpty(req.FormValue("end_date"));
  p.PaymentFrequency = req.FormValue("payment_frequency");
  if (p.PaymentFrequency.empty()) p.PaymentFrequency = "weekly";
  p.RentCentsPerPeriod = amounts.rent;
  p.WeeklyRentCents = static_cast<std::int32_t>(rent::ConvertRentCents(amounts.rent, p.PaymentFrequency, "weekly"));
  p.TenancyType = req.FormValue("tenancy_type");
  if (p.TenancyType.empty()) p.TenancyType = "periodic";
  p.BondCents = amounts.bond;
  p.BondLodged = checked(req, "bond_lodged");
  p.BondReference = nonEmpty(req.FormValue("bond_reference"));
  p.PetBondCents = amounts.petBond;
  p.PetBondLodged = checked(req, "pet_bond_lodged");
  p.PetBondReference = nonEmpty(req.FormValue("pet_bond_reference"));
  p.Notes = nonEmpty(req.FormValue("notes"));
  p.CoTenantIDs = allValues(req, "co_tenant_ids");
  p.ArrearsFrom = nonEmpty(req.FormValue("arrears_from"));
  p.AutoReminders = checked(req, "auto_reminders");
  p.PaymentNotifications = checked(req, "payment_notifications");
  p.LLAutoReceipt = checked(req, "ll_auto_receipt");
  p.InsuranceRequired = checked(req, "tenant_insurance_required");
  p.InsuranceProvider = nonEmpty(req.FormValue("tenant_insurance_provider"));
  p.InsurancePolicy = nonEmpty(req.FormValue("tenant_insurance_policy"));
  p.InsuranceExpiry = nonEmpty(req.FormValue("tenant_insurance_expiry"));
  if (petBondTooHigh(p.PetBondCents, p.RentCentsPerPeriod, p.PaymentFrequency))
    return uiRedirect(res, req, "/app/tenancies/new?flash=flash.pet_bond_exceeds_2_weeks");

  std::string id;
  bool overlap = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      if (auto r = bondAboveCap(rulesOfProperty(q, store::NormalizeID(p.PropertyID)), p.BondCents, p.RentCentsPerPeriod,
                                p.PaymentFrequency))
        throw Refused{*r};
      // The overlap test and the insert share one transaction.
      if ((overlap = overlapsAnother(q, store::NormalizeID(p.PropertyID), kNoTenancy, p.StartDate, p.EndDate))) return;
      id = createTenancyTx(q, p, Activation::Live, h.clock());
      logActivityTx(q, &req.ctx, owner, id, store::NormalizeID(p.PropertyID), "tenancy.create", "Created tenancy");
    });
    if (overlap) return refuse(h, req, res, "", {"start_date", std::string(kOverlapMessage)});
  } catch (const Refused& r) {
    return refuse(h, req, res, "", r.r);
  } catch (const ReferenceError&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyCreate", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  uiRedirect(res, req, afterSave(req, "flash.tenancy_created"));
}

namespace {

// A rent the Edit form writes from a date, before it is written.
struct RentChangeAsked {
  std::string propertyID;
  rent::Date start;
  rent::Date from;
  std::int64_t weeklyCents = 0;
  rent::Date today;
  std::optional<rent::Date> noticeReceived;  // when the tenant received the rise's written notice
};

std::string dollars(std::int64_t cents) { return model::FormatMoneyCents(cents < 0 ? -cents : cents); }

// A rise keeps the increase rules the rent-increase page applies (tenancy::RiseTooEarly).
void checkRise(store::Querier& q, const RentChangeAsked& a, const jurisdiction::Config& rules) {
  const std::vector<rent::RentChange> before = rent::LoadSchedule(q, a.propertyID);
  // A rise: more a week than the rent in force the day before (the opening rent is set, not raised).
  const rent::Date dayBefore = a.from - std::chrono::days{1};
  const std::int64_t weeklyBefore = a.from > a.start ? rent::rateOnDate(dayBefore, before) : 0;
  if (weeklyBefore > 0 && a.weeklyCents > weeklyBefore) {
    std::optional<rent::Date> last;
    bool onRecord = false;
    for (const auto& c : before) {
      if (c.date < a.from) last = c.date;
      onRecord = onRecord || c.date == a.from;
    }
    const std::string why = "A rent increase needs " + tenancy::RentIncreaseNoticeText(rules) +
                            "' written notice and may be made " + tenancy::RentIncreaseIntervalText(rules);
    // A rise already on the schedule from that date is being corrected: its notice was served when
    // it was recorded, so only the interval since the change before it applies.
    std::optional<rent::Date> earliest;
    if (onRecord) {
      if (last && a.from < tenancy::RentIncreaseAllowedFrom(rules, *last))
        earliest = tenancy::RentIncreaseAllowedFrom(rules, *last);
    } else if (a.noticeReceived) {
      if (*a.noticeReceived > a.today)
        throw Refused{{"rent_notice_date", "The notice of the increase cannot have been received after today."}};
      const rent::Date allowed = tenancy::EarliestRentIncrease(rules, *a.noticeReceived, last);
      if (a.from < allowed)
        throw Refused{{"rent_notice_date", why + ": with its notice received on " +
                                               html::fmtDate(rent::FormatDate(*a.noticeReceived)) +
                                               " this one can take effect on " +
                                               html::fmtDate(rent::FormatDate(allowed)) + " at the earliest."}};
    } else if (a.from < a.today) {
      // A rise from a date already past is put on record late: held to the interval since the last
      // change, and standing only on the notice it had.
      if (last && a.from < tenancy::RentIncreaseAllowedFrom(rules, *last))
        throw Refused{
            {"rent_from", why + ": this one can take effect on " +
                              html::fmtDate(rent::FormatDate(tenancy::RentIncreaseAllowedFrom(rules, *last))) +
                              " at the earliest. Serve the notice from the rent-increase page."}};
      throw Refused{{"rent_notice_date", why +
                                             ": say when the tenant received the written notice of this increase "
                                             "from " +
                                             html::fmtDate(rent::FormatDate(a.from)) +
                                             ". Without a notice it cannot be recorded; serve one from the "
                                             "rent-increase page for a later date."}};
    } else {
      earliest = tenancy::RiseTooEarly(rules, a.from, a.today, last);
    }
    if (earliest)
      throw Refused{{"rent_from", why + ": this one can take effect on " + html::fmtDate(rent::FormatDate(*earliest)) +
                                      " at the earliest. Serve the notice from the rent-increase page."}};
  }
}

// A rent from a date already past re-prices the periods due since, and the rent service writes it
// only once the form's re-price box confirms that very change: the refusal says which periods and
// by how much, and carries the change's token for the box.
Refused repriceRefusal(const rent::ChangeToConfirm& c, rent::Date from) {
  const rent::Repricing& rp = c.repricing;
  std::string what = std::to_string(rp.Periods) + (rp.Periods == 1 ? " period" : " periods") + " already due (" +
                     html::fmtDate(rent::FormatDate(rp.First)) +
                     (rp.Periods == 1 ? "" : " to " + html::fmtDate(rent::FormatDate(rp.Last))) + ")";
  std::string change = rp.DeltaCents > 0 ? "they then owe " + dollars(rp.DeltaCents) +
                                               " more in all, so a tenant paid to date would be in arrears"
                       : rp.DeltaCents < 0 ? "they then owe " + dollars(rp.DeltaCents) + " less in all"
                                           : "what they owe in all stays the same";
  return Refused{{"rent_from", "From " + html::fmtDate(rent::FormatDate(from)) + " the new rent re-prices " + what +
                                   ": " + change +
                                   ". Tick \"Re-price the periods already due\" to confirm, or "
                                   "choose today or a later date."},
                 c.token};
}

}  // namespace

void UITenancyUpdate(Handler& h, http::Request& req, http::Response& res) {
  std::string rawID = req.Param("id");
  if (!runtime::Valid(rawID)) return res.Error(kNotFound, 404);
  const std::string id = store::NormalizeID(rawID);
  const std::string& owner = req.ctx.ownerID;

  TenancyAmounts amounts;
  if (auto r = checkTenancyForm(req, false, amounts)) return refuse(h, req, res, id, *r);
  // The status: absent leaves it as it is; "active" makes a draft live.
  const std::string status = req.FormValue("status");
  if (!status.empty() && status != kStatusDraft && status != kStatusActive)
    return refuse(h, req, res, id, {"status", "Choose Draft or Active."});
  const std::int32_t bond = amounts.bond;
  std::string type = req.FormValue("tenancy_type");
  if (type.empty()) type = "periodic";
  std::string frequency = req.FormValue("payment_frequency");
  if (frequency.empty()) frequency = "weekly";
  const std::int32_t perPeriod = amounts.rent;
  const auto weekly = static_cast<std::int32_t>(rent::ConvertRentCents(perPeriod, frequency, "weekly"));
  const std::int32_t petBond = amounts.petBond;
  if (petBondTooHigh(petBond, perPeriod, frequency))
    return uiRedirect(res, req, "/app/tenancies/" + id + "?flash=flash.pet_bond_exceeds_2_weeks");

  const std::optional<std::string> endDate = nonEmpty(req.FormValue("end_date"));
  const bool bondLodged = checked(req, "bond_lodged");
  // The form has no notice-date field: a post without it keeps the stored date.
  const bool hasNotice = req.PostForm().Has("notice_given_date") || req.QueryValues().Has("notice_given_date");
  std::optional<std::int32_t> petBondColumn;
  if (petBond != 0) petBondColumn = petBond;
  std::vector<ClosedApplicant> closed;
  bool wentLive = false;
  bool correctedFromStart = false;  // the rent of every period since the start was changed

  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      std::string propertyID, storedStart, primary;
      int draft = 0;
      std::int64_t storedBond = 0;
      try {
        q.QueryRow(
             "SELECT property_id::text, start_date::text, tenant_id::text, CASE WHEN activated_at IS NULL THEN 1 "
             "ELSE 0 END, COALESCE(bond_amount_cents, 0) FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid",
             {id, q.OwnerID()})
            .Scan(propertyID, storedStart, primary, draft, storedBond);
      } catch (const store::NotFound&) {
        throw;
      } catch (const std::exception& e) {
        throw store::Error(std::string("load tenancy: ") + e.what());
      }
      if (status == kStatusDraft && !draft)
        throw Refused{{"status", "A live tenancy cannot go back to draft. End it with End tenancy instead."}};
      std::string start = req.FormValue("start_date");
      if (start.empty()) start = storedStart;
      if (endDate && *endDate < start) throw Refused{{"end_date", "The end date is before the start date."}};
      if (overlapsAnother(q, propertyID, id, start, endDate))
        throw Refused{{"start_date", std::string(kOverlapMessage)}};
      // What the edit page showed as the rent (on the property's today), read before anything changes.
      const auto& rules = rulesOfProperty(q, propertyID);
      // A bond as it was stays; a bond changed on the form keeps to the law's cap at the rent.
      if (bond != storedBond)
        if (auto refusal = bondAboveCap(rules, bond, perPeriod, frequency)) throw Refused{*refusal};
      const ReminderRules r = reminderRulesNow(rules, h.clock());
      const CurrentRent shown = currentRent(q, propertyID, storedStart, rent::FormatDate(r.today));

      q.Exec(
          "UPDATE tenancies SET start_date = $1::date, end_date = $2::date, bond_amount_cents = $3, bond_lodged = $4, "
          "bond_reference = $5, pet_bond_cents = $6, pet_bond_lodged = $7, pet_bond_reference = $8, "
          "tenancy_type = $9, notice_given_date = CASE WHEN $10 THEN $11::date ELSE notice_given_date END, "
          "notes = $12, arrears_from = $13::date, auto_reminders_enabled = $14, payment_notifications_enabled = $15, "
          "tenant_insurance_required = $16, tenant_insurance_provider = $17, tenant_insurance_policy = $18, "
          "tenant_insurance_expiry = $19::date, ll_auto_receipt = $20, updated_at = NOW() "
          "WHERE id = $21::uuid AND owner_id = $22::uuid",
          {start,
           endDate,
           bond,
           bondLodged,
           nonEmpty(req.FormValue("bond_reference")),
           petBondColumn,
           checked(req, "pet_bond_lodged"),
           nonEmpty(req.FormValue("pet_bond_reference")),
           type,
           hasNotice,
           nonEmpty(req.FormValue("notice_given_date")),
           nonEmpty(req.FormValue("notes")),
           nonEmpty(req.FormValue("arrears_from")),
           checked(req, "auto_reminders"),
           checked(req, "payment_notifications"),
           checked(req, "tenant_insurance_required"),
           nonEmpty(req.FormValue("tenant_insurance_provider")),
           nonEmpty(req.FormValue("tenant_insurance_policy")),
           nonEmpty(req.FormValue("tenant_insurance_expiry")),
           checked(req, "ll_auto_receipt"),
           id,
           q.OwnerID()});

      // Co-tenants: exactly the ticked ones besides the primary tenant, every one the owner's.
      std::vector<std::string> coTenants;
      for (const auto& raw : allValues(req, "co_tenant_ids")) {
        std::string co = store::NormalizeID(raw);
        if (co.empty() || co == primary) continue;
        if (std::find(coTenants.begin(), coTenants.end(), co) == coTenants.end()) coTenants.push_back(co);
      }
      if (!coTenants.empty()) {
        long long known = 0;
        q.QueryRow("SELECT COUNT(*) FROM tenants WHERE owner_id = $1::uuid AND id = ANY($2::uuid[])",
                   {q.OwnerID(), coTenants})
            .Scan(known);
        if (known != static_cast<long long>(coTenants.size())) throw ReferenceError("tenancy: co-tenant not found");
      }
      try {
        q.Exec(
            "DELETE FROM tenancy_tenants WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid AND tenant_id <> $3::uuid",
            {id, q.OwnerID(), primary});
      } catch (const std::exception& e) {
        throw store::Error(std::string("clear co-tenants: ") + e.what());
      }
      for (const auto& co : coTenants) {
        try {
          q.Exec(
              "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
              "ON CONFLICT DO NOTHING",
              {id, co, q.OwnerID()});
        } catch (const std::exception& e) {
          throw store::Error(std::string("co-tenant: ") + e.what());
        }
      }

      // A rent row is written only when the rent or its frequency was changed on the form, from
      // the date the form gives: a later date adds a row and leaves the earlier periods' rent as it
      // was; the start date corrects the opening row, which the flash then says.
      const bool rentChanged = perPeriod > 0 && (perPeriod != shown.centsPerPeriod || frequency != shown.frequency);
      if (rentChanged) {
        const std::string start = storedStart.substr(0, 10), todayHere = rent::FormatDate(r.today);
        std::string from = model::TrimSpace(req.FormValue("rent_from"));
        // Nothing is due yet on a draft or a tenancy still to start: its rent is set from the start.
        if (from.empty() && (draft || start > todayHere)) from = start;
        if (from.empty()) throw Refused{{"rent_from", "Say from which date the new rent applies."}};
        if (!rent::ParseDate(from) || from < start)
          throw Refused{
              {"rent_from", "The new rent applies from a date on or after the start (" + html::fmtDate(start) + ")."}};
        const std::string notice = model::TrimSpace(req.FormValue("rent_notice_date"));
        const auto noticeReceived = rent::ParseDate(notice);
        if (!notice.empty() && !noticeReceived)
          throw Refused{{"rent_notice_date", "Notice received: enter a date as YYYY-MM-DD."}};
        checkRise(q,
                  {propertyID, *rent::ParseDate(start), *rent::ParseDate(from), static_cast<std::int64_t>(weekly),
                   r.today, noticeReceived},
                  rules);
        try {
          recordRentChangeTx(q, rules, propertyID, from, perPeriod, frequency, h.clock(),
                             rent::Confirmation{req.FormValue("rent_reprice_confirm")});
        } catch (const rent::ChangeToConfirm& c) {
          throw repriceRefusal(c, *rent::ParseDate(from));
        } catch (const std::exception& e) {
          throw store::Error(std::string("rent_schedule: ") + e.what());
        }
        correctedFromStart = from == start && start <= todayHere && !draft;
      }
      // A draft has no reminders; making it live below creates them.
      if (!draft) {
        ensureFixedTermReminder(q, id, type == "fixed" ? endDate : std::nullopt, r);
        ensureRentReviewReminder(q, id, storedStart, r);
      }
      // A bond lodged, or none taken, has nothing left to lodge; one added to a live tenancy has.
      if (bondLodged || bond <= 0) removeBondLodgementReminder(q, id);
      else if (!draft && storedBond <= 0) ensureBondLodgementReminder(q, id, storedStart, r);
      logActivityTx(q, &req.ctx, owner, id, "", "tenancy.update", "Updated tenancy");
      if (status == kStatusActive && draft) {
        closed = goLiveTx(q, id, propertyID, h.clock());
        wentLive = true;
        logActivityTx(q, &req.ctx, owner, id, propertyID, "tenancy.live", "Tenancy made live");
      }
    });
  } catch (const Refused& r) {
    return refuse(h, req, res, id, r.r, r.repriceConfirm);
  } catch (const store::NotFound&) {
    return res.Error(kNotFound, 404);
  } catch (const ReferenceError&) {
    return res.Error(kNotFound, 404);
  } catch (const std::exception& e) {
    logging::Error("UITenancyUpdate", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (wentLive) notifyClosedApplicants(h, req.ctx.locale, owner, id, closed);
  uiRedirect(res, req, afterSave(req, correctedFromStart ? "flash.tenancy_rent_corrected" : "flash.tenancy_updated"));
}

}  // namespace handler
