// Tribunal cases: register, new case, case page and update, damage items, printable report.
#include "handler/tribunal/cases.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>

#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/json.h"
#include "handler/ledger/rent_ledger.h"
#include "handler/search.h"
#include "jurisdiction/config.h"
#include "jurisdiction/service.h"
#include "model/dates.h"
#include "model/money.h"
#include "model/text.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/tribunal/tribunal.h"
#include "tenancy/choices.h"

namespace handler {
namespace {

std::string caseURL(std::string_view id) { return "/app/tribunal/" + std::string(id); }

bool isNZ(std::string_view country, std::string_view state) {
  return jurisdiction::ForProperty(country, state).Code == "NZ";
}

std::string addressOf(const std::string& line1, const std::string& suburb, const std::string& city) {
  return line1 + ", " + (suburb.empty() ? city : suburb);
}

std::string joinNames(std::set<std::string>& names) {
  std::string out;
  for (const auto& n : names) {
    if (n.empty()) continue;
    if (!out.empty()) out += " & ";
    out += n;
  }
  return out;
}

// The statement tenantNames runs, for a caller that sends it ahead (Querier::Prefetch).
std::string tenantNamesSQL(std::string_view tenancyCondition) {
  return "SELECT tt.tenancy_id::text, COALESCE(tn.full_name, '') FROM tenancy_tenants tt "
         "JOIN tenants tn ON tn.id = tt.tenant_id AND tn.owner_id = tt.owner_id "
         "WHERE tt.owner_id = $1::uuid AND tt.tenancy_id " +
         std::string(tenancyCondition);
}

// The tenants' names of each of the owner's tenancies named by the condition on `tt.tenancy_id`
// (an IN list of a statement giving tenancy ids, or "= ANY($2::uuid[])" of the ids in hand, read by
// the primary key): distinct, sorted by byte order on both databases.
std::map<std::string, std::string> tenantNames(store::Querier& q, std::string_view tenancyCondition,
                                               const store::Args& args) {
  std::map<std::string, std::set<std::string>> sets;
  auto rows = q.Query(tenantNamesSQL(tenancyCondition), args);
  while (rows.Next()) {
    std::string id, name;
    rows.Scan(id, name);
    sets[id].insert(std::move(name));
  }
  std::map<std::string, std::string> out;
  for (auto& [id, s] : sets) out[id] = joinNames(s);
  return out;
}

// A dollar amount of a form: empty is no value; refused text or a negative amount is an error.
bool readAmount(const http::Request& req, std::string_view name, std::optional<std::int64_t>& out) {
  std::string v = model::TrimSpace(req.FormValue(name));
  out.reset();
  if (v.empty()) return true;
  auto c = model::parseDollarsToCents(v);
  if (!c || *c < 0) return false;
  out = *c;
  return true;
}

// A date of a form: empty is no value; anything but a real YYYY-MM-DD is an error.
bool readDate(const http::Request& req, std::string_view name, std::optional<std::string>& out) {
  std::string v = model::TrimSpace(req.FormValue(name));
  out.reset();
  if (v.empty()) return true;
  if (v.size() != 10 || !model::ParseDate(v)) return false;
  out = v;
  return true;
}

// A positive finite number of the form, else the fallback.
double positiveNumber(const http::Request& req, std::string_view name, double fallback) {
  std::string v = model::TrimSpace(req.FormValue(name));
  if (v.empty()) return fallback;
  char* end = nullptr;
  double d = std::strtod(v.c_str(), &end);
  if (end != v.c_str() + v.size() || !std::isfinite(d) || d <= 0) return fallback;
  return d;
}

// The case's NZ property and whether the owner holds it: nothing for no such case.
struct CaseRef {
  std::string Country, State;
};
std::optional<CaseRef> caseRef(store::Querier& q, const std::string& id) {
  CaseRef r;
  try {
    q.QueryRow(
         "SELECT COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM tribunal_cases c "
         "JOIN tenancies t ON t.id = c.tenancy_id AND t.owner_id = c.owner_id "
         "JOIN properties p ON p.id = t.property_id AND p.owner_id = c.owner_id "
         "WHERE c.id = $1::uuid AND c.owner_id = $2::uuid",
         {id, q.OwnerID()})
        .Scan(r.Country, r.State);
  } catch (const store::NotFound&) {
    return std::nullopt;
  }
  return r;
}

}  // namespace

std::vector<model::RentArrearsRow> tribunalArrearsRows(const std::vector<rent::RentPeriodRow>& periods) {
  std::vector<model::RentArrearsRow> out;
  std::int64_t balance = 0;
  for (const auto& p : periods) {
    if (p.PreTracking || p.DueAmountCents == 0) continue;
    const bool hasPayment = p.Paid || p.PaidAmountCents > 0;
    balance += p.PaidAmountCents - p.DueAmountCents;
    model::RentArrearsRow r;
    r.PeriodStart = p.DueDate;
    r.RentDueCents = p.DueAmountCents;
    r.PaidCents = p.PaidAmountCents;
    r.RunningBalance = balance;
    r.PaymentDate = hasPayment ? p.PaidDate : "";
    r.DaysLate = hasPayment ? p.DaysLate : -1;
    out.push_back(std::move(r));
  }
  return out;
}

model::TribunalStats tribunalStats(const std::vector<rent::RentPeriodRow>& periods, std::string_view today) {
  model::TribunalStats s;
  bool firstUnpaid = true;
  const auto todayDate = rent::ParseDate(today);
  for (const auto& p : periods) {
    // ISO dates compare as text.
    if (p.PreTracking || p.DueAmountCents <= 0 || !(p.DueDate < today)) continue;
    ++s.Counted;
    s.DueCents += p.DueAmountCents;
    s.PaidCents += p.PaidAmountCents;
    s.SumDaysLate += p.DaysLate;
    if (s.Counted == 1 || p.DaysLate > s.MaxDaysLate) s.MaxDaysLate = p.DaysLate;
    if (p.Paid) {
      ++s.Paid;
      if (p.DaysLate <= 1) ++s.OnTime;
    } else {
      s.ArrearsCents += p.DueAmountCents - p.PaidAmountCents;
      if (firstUnpaid) {
        firstUnpaid = false;
        if (auto due = rent::ParseDate(p.DueDate); due && todayDate)
          s.DaysInArrears = rent::WholeDays(*due, *todayDate);
      }
    }
  }
  s.Late = s.Counted - s.OnTime;
  return s;
}

std::string tribunalToday(Handler& h, std::string_view country, std::string_view state) {
  return jurisdiction::ForProperty(country, state).Now(h.clock()).DateText();
}

std::string tribunalPathID(http::Request& req, http::Response& res, std::string_view name) {
  std::string raw = req.Param(name);
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

bool tribunalSelfHosted(http::Request& req, http::Response& res) {
  if (!req.ctx.selfHosted) return false;
  res.Redirect("/app/", 303);
  return true;
}

std::optional<CaseRecord> loadTribunalCase(store::Querier& q, const std::string& caseID) {
  CaseRecord r;
  model::TribunalCase& c = r.Case;
  std::string suburb;
  std::optional<std::string> tt, outcome, company, tenancyType;
  std::optional<long long> bond;
  std::optional<bool> lodged;
  try {
    q.QueryRow(
         "SELECT c.id::text, c.owner_id::text, c.tenancy_id::text, c.case_type, c.status, c.tt_application_number, "
         "c.filed_at::text, c.hearing_date::text, c.hearing_location, c.decision_date::text, c.decision_outcome, "
         "c.amount_claimed_cents, c.amount_awarded_cents, c.bond_ordered_to_landlord, c.bond_amount_ordered_cents, "
         "c.ordered_weekly_payment_cents, c.order_payment_start_date::text, c.notes, c.created_at, c.updated_at, "
         "p.id::text, p.address_line1, COALESCE(p.suburb, ''), p.city, COALESCE(p.country, 'NZ'), "
         "COALESCE(p.state, ''), t.start_date::text, t.end_date::text, COALESCE(o.full_name, ''), o.company_name, "
         "t.tenancy_type, t.bond_amount_cents, t.bond_lodged "
         "FROM tribunal_cases c JOIN tenancies t ON t.id = c.tenancy_id AND t.owner_id = c.owner_id "
         "JOIN properties p ON p.id = t.property_id AND p.owner_id = c.owner_id "
         "JOIN owners o ON o.id = c.owner_id "
         "WHERE c.id = $1::uuid AND c.owner_id = $2::uuid",
         {caseID, q.OwnerID()})
        .Scan(c.ID, c.OwnerID, c.TenancyID, c.CaseType, c.Status, tt, c.FiledAt, c.HearingDate, c.HearingLocation,
              c.DecisionDate, outcome, c.AmountClaimedCents, c.AmountAwardedCents, c.BondOrderedToLandlord,
              c.BondAmountOrderedCents, c.OrderedWeeklyPaymentCents, c.OrderPaymentStartDate, c.Notes, c.CreatedAt,
              c.UpdatedAt, r.PropertyID, r.AddressLine1, suburb, r.City, r.Country, r.State, c.TenancyStartDate,
              c.TenancyEndDate, r.OwnerName, company, tenancyType, bond, lodged);
  } catch (const store::NotFound&) {
    return std::nullopt;
  }
  c.TTApplicationNumber = tt.value_or("");
  c.DecisionOutcome = outcome.value_or("");
  r.OwnerCompany = company.value_or("");
  r.TenancyType = tenancyType.value_or("");
  r.BondAmountCents = bond.value_or(0);
  r.BondLodged = lodged.value_or(false);
  if (c.TenancyEndDate && c.TenancyEndDate->empty()) c.TenancyEndDate.reset();
  c.PropertyAddress = addressOf(r.AddressLine1, suburb, r.City);
  auto names = tenantNames(q, "IN ($2::uuid)", {q.OwnerID(), c.TenancyID});
  c.TenantNames = names[c.TenancyID];
  return r;
}

void loadDamageItems(store::Querier& q, model::TribunalCase& c, model::Instant now) {
  auto rows = q.Query(
      "SELECT id::text, description, item_type, install_date::text, damage_date::text, useful_life_years, "
      "total_quantity, damaged_quantity, replacement_cost_cents, calculated_claim_cents, quote_document_id::text, "
      "notes, created_at FROM tribunal_damage_items WHERE case_id = $1::uuid AND owner_id = $2::uuid "
      "ORDER BY created_at, id",
      {c.ID, q.OwnerID()});
  while (rows.Next()) {
    model::TribunalDamageItem it;
    rows.Scan(it.ID, it.Description, it.ItemType, it.InstallDate, it.DamageDate, it.UsefulLifeYears, it.TotalQuantity,
              it.DamagedQuantity, it.ReplacementCostCents, it.CalculatedClaimCents, it.QuoteDocumentID, it.Notes,
              it.CreatedAt);
    if (it.InstallDate && it.InstallDate->empty()) it.InstallDate.reset();
    it.OwnerID = c.OwnerID;
    it.CaseID = c.ID;
    model::CalculateDamageClaim(it, now);  // the derived fields only: the stored claim stands
    auto label = model::ItemTypeLabel(it.ItemType);
    it.ItemTypeLabel = label ? std::string(*label) : it.ItemType;
    c.TotalDamageCents += it.CalculatedClaimCents;
    c.DamageItems.push_back(std::move(it));
  }
}

LedgerView populateTribunalArrears(Handler& h, std::string_view ownerID, model::TribunalCase& c) {
  LedgerView v;
  try {
    auto d = loadRentSummaryData(h, ownerID, c.TenancyID);
    v.Loaded = true;
    v.Periods = std::move(d.Periods);
    v.Stats = d.Stats;
    v.WeeklyRentCents = d.WeeklyRentCents;
    v.RentCentsPerPeriod = d.RentCentsPerPeriod;
    v.PaymentFrequency = d.PaymentFrequency;
    v.Today = d.Today;
  } catch (const std::exception& e) {
    logging::Warn("tribunal: rent ledger", {{"err", e.what()}, {"case_id", c.ID}});
    return v;
  }
  c.ArrearsRows = tribunalArrearsRows(v.Periods);
  c.Stats = tribunalStats(v.Periods, v.Today);
  c.TotalArrearsCents = c.Stats.ArrearsCents;
  return v;
}

void UITribunalList(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  std::vector<model::TribunalCase> cases;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      static constexpr std::string_view kCases =
          "SELECT c.id::text, c.tenancy_id::text, c.case_type, c.status, c.amount_awarded_cents, c.created_at, "
          "p.address_line1, COALESCE(p.suburb, ''), p.city FROM tribunal_cases c "
          "JOIN tenancies t ON t.id = c.tenancy_id AND t.owner_id = c.owner_id "
          "JOIN properties p ON p.id = t.property_id AND p.owner_id = c.owner_id "
          "WHERE c.owner_id = $1::uuid ORDER BY c.created_at DESC, c.id DESC";
      static constexpr std::string_view kCaseTenancies =
          "IN (SELECT tenancy_id FROM tribunal_cases WHERE owner_id = $1::uuid)";
      const std::vector<store::Arg> owner = {store::Arg(q.OwnerID())};
      // The cases' tenant names need nothing of the cases' rows: both statements go to PostgreSQL
      // in one round trip.
      const std::string names = tenantNamesSQL(kCaseTenancies);
      q.Prefetch({{kCases, owner}, {names, owner}});
      auto rows = q.Query(kCases, owner);
      while (rows.Next()) {
        model::TribunalCase& c = cases.emplace_back();
        std::string line1, suburb, city;
        rows.Scan(c.ID, c.TenancyID, c.CaseType, c.Status, c.AmountAwardedCents, c.CreatedAt, line1, suburb, city);
        c.PropertyAddress = addressOf(line1, suburb, city);
      }
      if (cases.empty()) return;
      auto byTenancy = tenantNames(q, kCaseTenancies, owner);
      for (auto& c : cases) c.TenantNames = byTenancy[c.TenancyID];
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalList", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::TribunalList(b, req.ctx, cases, req.Query("flash")); });
}

namespace {

// A tenancy a new case may be about: a New Zealand property's tenancy current or ended in the six
// calendar months before New Zealand's today, labelled "address - tenants".
struct CaseTenancy {
  std::string id, line1, label;
};

// Up to `want` of the owner's case tenancies (those whose address or tenant names hold text, when
// given), by address and id. The New Zealand test is the jurisdiction's own, so rows are read until
// more than want pass; cut tells there may be more.
struct CaseTenancyQuery {
  std::size_t want = 0;
  std::string text;    // found in the address or a tenant's name, ignoring case; empty for all
  std::string onlyID;  // a well-formed id: that tenancy alone
};

// The text a case tenancy's address is found by: "address, suburb, city" (the search index's text
// of a property).
constexpr std::string_view kCaseAddressText = "(p.address_line1 || ', ' || COALESCE(p.suburb, '') || ', ' || p.city)";

// The case tenancies of the owner $1 ended on or after $2 (or not ended): the properties (by the
// owner's address index, within a span's bounds), then each one's tenancies by their own index.
// CROSS JOIN keeps SQLite to that order; PostgreSQL plans it as an inner join. With withText, a last
// column tells whether the address or a tenant's name holds the LIKE pattern $3: matched row by row
// as it is answered (in the statement's condition, PostgreSQL's plan for any bounds joins every
// tenancy of the account to the span's properties).
std::string caseTenancyRowsSQL(bool withText) {
  std::string sql =
      "SELECT t.id::text, p.address_line1, COALESCE(p.suburb, ''), p.city, COALESCE(p.country, 'NZ'), "
      "COALESCE(p.state, '')";
  if (withText)
    sql += fmt::format(
        ", CASE WHEN {} ILIKE $3 ESCAPE '!' OR EXISTS (SELECT 1 FROM tenancy_tenants tt JOIN tenants tn ON tn.id = "
        "tt.tenant_id AND tn.owner_id = tt.owner_id WHERE tt.tenancy_id = t.id AND tt.owner_id = t.owner_id AND "
        "tn.full_name ILIKE $3 ESCAPE '!') THEN 1 ELSE 0 END",
        kCaseAddressText);
  return sql +
         " FROM properties p CROSS JOIN tenancies t WHERE p.owner_id = $1::uuid AND t.property_id = p.id AND "
         "t.owner_id = p.owner_id AND (t.end_date IS NULL OR t.end_date >= $2::date)";
}

}  // namespace

// Each half reads its listed rows' tenancies by their own index, then the property of each; only the
// rows read are sorted.
const std::string& caseTenanciesOfSQL() {
  static const std::string sql = [] {
    const std::string columns =
        "SELECT t.id::text AS id, p.address_line1 AS line1, COALESCE(p.suburb, '') AS suburb, p.city AS city, "
        "COALESCE(p.country, 'NZ') AS country, COALESCE(p.state, '') AS state, t.id AS k FROM ";
    const std::string held =
        " AND p.id = t.property_id AND p.owner_id = t.owner_id AND (t.end_date IS NULL OR t.end_date >= $2::date)";
    return "SELECT u.id, u.line1, u.suburb, u.city, u.country, u.state FROM (" + columns +
           "tenancies t CROSS JOIN properties p WHERE t.owner_id = $1::uuid AND t.property_id = ANY($3::uuid[])" +
           held + " AND " + std::string(kCaseAddressText) + " ILIKE $4 ESCAPE '!' UNION " + columns +
           "tenancy_tenants tt CROSS JOIN tenancies t CROSS JOIN properties p WHERE tt.owner_id = $1::uuid AND "
           "tt.tenant_id = ANY($5::uuid[]) AND t.id = tt.tenancy_id AND t.owner_id = tt.owner_id" +
           held +
           " AND ($6::text IS NULL OR p.address_line1 > $6) AND ($7::text IS NULL OR p.address_line1 <= $7)) u "
           "ORDER BY u.line1, u.k";
  }();
  return sql;
}

std::string caseTenancySpanSQL(bool withText, bool after) {
  const int from = withText ? 4 : 3;
  return caseTenancyRowsSQL(withText) +
         fmt::format(" AND p.address_line1 {} ${} AND p.address_line1 <= ${} ORDER BY p.address_line1, t.id",
                     after ? ">" : ">=", from, from + 1);
}

namespace {

// A case tenancy's row, read in address order, put in out: passed over when its property is not a
// New Zealand one; false, with cut set, when out holds want rows already (there are more).
bool keepCaseRow(std::vector<CaseTenancy>& out, std::size_t want, bool& cut, const std::string& id,
                 const std::string& line1, const std::string& suburb, const std::string& city,
                 const std::string& country, const std::string& state) {
  if (!isNZ(country, state)) return true;
  if (out.size() == want) {
    cut = true;
    return false;
  }
  out.push_back({store::NormalizeID(id), line1, addressOf(line1, suburb, city)});
  return true;
}

// The case tenancies read in address order (the one of query.onlyID alone), those whose address or a
// tenant's name holds query.text when given. Without a text the rows are read in address order by
// one statement. With one the properties are walked a span of addresses at a time, want + 1
// addresses first and each span twice the one before, until more than want passed or no address is
// left: a text most tenancies hold is answered from the first span's rows, and only the rows of a
// span are joined and sorted (one statement over every property would sort every match).
std::vector<CaseTenancy> scannedCaseTenancies(store::Querier& q, const std::string& since,
                                              const CaseTenancyQuery& query, bool& cut) {
  const std::size_t want = query.want;
  const bool withText = !query.text.empty();
  std::vector<store::Arg> args = {store::Arg(q.OwnerID()), store::Arg(since)};
  if (withText) args.emplace_back(likeContains(query.text));
  std::vector<CaseTenancy> out;
  cut = false;
  // Each row read, in order: false once more than want passed.
  const auto take = [&](store::Rows rows) {
    while (rows.Next()) {
      std::string id, line1, suburb, city, country, state;
      std::int64_t holds = 1;
      if (withText) rows.Scan(id, line1, suburb, city, country, state, holds);
      else rows.Scan(id, line1, suburb, city, country, state);
      if (holds != 0 && !keepCaseRow(out, want, cut, id, line1, suburb, city, country, state)) return false;
    }
    return true;
  };
  if (runtime::Valid(query.onlyID)) {
    args.emplace_back(store::NormalizeID(query.onlyID));
    take(q.Query(caseTenancyRowsSQL(withText) + fmt::format(" AND t.id = ${}::uuid", args.size()), store::Args(args)));
    return out;
  }
  if (!withText) {
    // Without a text every row is one: want + 1 rows in address order past the last one read, as
    // one statement, again only while rows of other jurisdictions were passed over.
    static const std::string sql =
        caseTenancyRowsSQL(false) +
        " AND (p.address_line1 > $3 OR (p.address_line1 = $3 AND t.id > $4::uuid)) ORDER BY p.address_line1, t.id "
        "LIMIT $5";
    std::string line1, id = "00000000-0000-0000-0000-000000000000";
    for (;;) {
      std::int64_t read = 0;
      auto rows = q.Query(sql, {q.OwnerID(), since, line1, id, static_cast<std::int64_t>(want) + 1});
      while (rows.Next()) {
        ++read;
        std::string suburb, city, country, state;
        rows.Scan(id, line1, suburb, city, country, state);
        if (!keepCaseRow(out, want, cut, id, line1, suburb, city, country, state)) return out;
      }
      if (read <= static_cast<std::int64_t>(want)) return out;
    }
  }
  std::optional<std::string> last;
  for (std::int64_t span = static_cast<std::int64_t>(want) + 1;; span *= 2) {
    std::optional<std::string> first, upTo;
    long long addresses = 0;
    if (last) q.QueryRow(tenancy::addressesAheadSQL(true), {q.OwnerID(), *last, span}).Scan(first, upTo, addresses);
    else q.QueryRow(tenancy::addressesAheadSQL(false), {q.OwnerID(), span}).Scan(first, upTo, addresses);
    if (!upTo) return out;
    std::vector<store::Arg> with = args;
    with.emplace_back(last ? *last : *first);
    with.emplace_back(*upTo);
    if (!take(q.Query(caseTenancySpanSQL(withText, last.has_value()), store::Args(with))) || addresses < span)
      return out;
    last = std::move(upTo);
  }
}

// The case tenancies whose address or a tenant's name holds text, read from the search index: the
// properties that hold the text's rarest piece in address order, 64, then 128 ... at a time, each
// time with the tenancies of the tenants named so at the addresses they reach, until more than want
// passed or no holder is left. nullopt when the index cannot answer (a text of no ASCII piece, or a
// name most tenants hold): the caller reads the tenancies in address order.
std::optional<std::vector<CaseTenancy>> indexedCaseTenancies(store::Querier& q, const std::string& since,
                                                             const std::string& text, std::size_t want, bool& cut) {
  const auto propertyPiece = searchGram(q, q.OwnerID(), kPropertyGrams, text);
  const auto tenantPiece = propertyPiece ? searchGram(q, q.OwnerID(), kTenantGrams, text) : std::nullopt;
  if (!tenantPiece || tenantPiece->holders > kTenantHoldersSorted) return std::nullopt;
  std::vector<CaseTenancy> out;
  cut = false;
  if (propertyPiece->holders == 0 && tenantPiece->holders == 0) return out;
  std::vector<std::string> tenants;
  if (tenantPiece->holders > 0) tenants = tenantsNamed(q, q.OwnerID(), tenantPiece->gram, text, kTenantHoldersSorted);
  std::optional<SearchGramHolder> last;
  for (std::int64_t batch = 64;; batch *= 2) {
    std::vector<SearchGramHolder> held;
    if (propertyPiece->holders > 0)
      held = searchGramHolders(q, q.OwnerID(), kPropertyGrams, propertyPiece->gram, last, batch);
    // Fewer than asked: no holder is left, and the tenants' tenancies at every later address come.
    const bool end = static_cast<std::int64_t>(held.size()) < batch;
    std::vector<std::string> properties;
    for (const auto& p : held) properties.push_back(p.id);
    auto rows = q.Query(caseTenanciesOfSQL(), {q.OwnerID(), since, properties, likeContains(text), tenants,
                                               last ? store::Arg(last->sortKey) : store::Arg(nullptr),
                                               end ? store::Arg(nullptr) : store::Arg(held.back().sortKey)});
    while (rows.Next()) {
      std::string id, line1, suburb, city, country, state;
      rows.Scan(id, line1, suburb, city, country, state);
      if (!keepCaseRow(out, want, cut, id, line1, suburb, city, country, state)) return out;
    }
    if (end) return out;
    last = held.back();
  }
}

std::vector<CaseTenancy> caseTenancies(Handler& h, store::Querier& q, const CaseTenancyQuery& query, bool& cut) {
  const auto today = rent::ParseDate(tribunalToday(h, "NZ", ""));
  const std::string since = rent::FormatDate(rent::AddMonths(*today, -6));
  std::optional<std::vector<CaseTenancy>> indexed;
  if (!query.text.empty() && !runtime::Valid(query.onlyID))
    indexed = indexedCaseTenancies(q, since, query.text, query.want, cut);
  std::vector<CaseTenancy> out = indexed ? std::move(*indexed) : scannedCaseTenancies(q, since, query, cut);
  if (out.empty()) return out;
  // The tenancies' own ids, each looked up by the primary key (rather than every tenancy_tenants
  // row read for its owner).
  std::vector<std::string> ids;
  ids.reserve(out.size());
  for (const auto& row : out) ids.push_back(row.id);
  auto names = tenantNames(q, "= ANY($2::uuid[])", {q.OwnerID(), ids});
  for (auto& row : out) {
    const std::string& n = names[row.id];
    row.label += " - " + (n.empty() ? std::string("no tenant") : n);
  }
  return out;
}

}  // namespace

void UITribunalNew(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string selected = store::NormalizeID(req.Query("tenancy_id"));
  // A select of every case tenancy up to html::kPickerListMax; past it a type-ahead search, with
  // the preselected one as its choice.
  std::vector<CaseTenancy> rows;
  html::TribunalNewData d;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      rows = caseTenancies(h, q, {.want = static_cast<std::size_t>(html::kPickerListMax)}, d.TenancySearch);
      if (!d.TenancySearch) return;
      rows.clear();
      bool more = false;
      if (runtime::Valid(selected))
        for (auto& row : caseTenancies(h, q, {.want = 1, .onlyID = selected}, more))
          d.Chosen = html::PickerChoice{row.id, row.label};
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalNew: tenancies", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  std::stable_sort(rows.begin(), rows.end(), [](const CaseTenancy& a, const CaseTenancy& b) {
    return std::tie(a.line1, a.label) < std::tie(b.line1, b.label);
  });
  for (auto& r : rows) d.Tenancies.push_back({r.id, r.label, r.id == selected});
  render(res, req, [&](html::Html& b) { html::TribunalNew(b, req.ctx, d); });
}

void UITribunalTenancySearch(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string text = searchText(req);
  std::vector<SearchHit> hits;
  if (text.empty()) return writeSearchHits(res, hits);
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      bool more = false;
      for (auto& row : caseTenancies(h, q, {.want = static_cast<std::size_t>(kSearchResults), .text = text}, more))
        hits.push_back({std::move(row.id), std::move(row.label), {}});
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalTenancySearch", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeSearchHits(res, hits);
}

void UITribunalCreate(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string rawTenancy = req.FormValue("tenancy_id");
  const std::string caseType = req.FormValue("case_type");
  const std::string notes = model::TrimSpace(req.FormValue("notes"));
  if (rawTenancy.empty() || caseType.empty()) return res.Error("missing fields", 400);
  if (auto r = input::Check{}
                   .Text({"case_type", "Case type", 50}, caseType)
                   .Text({"notes", "Notes", input::kNotesChars}, notes)
                   .refusal())
    return res.Error(r->message, 422);
  if (!runtime::Valid(rawTenancy)) return res.Error(kNotFound, 404);
  const std::string tenancyID = store::NormalizeID(rawTenancy);
  const std::string id = runtime::New();
  bool found = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      std::string country, state;
      try {
        q.QueryRow(
             "SELECT COALESCE(p.country, 'NZ'), COALESCE(p.state, '') FROM tenancies t "
             "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
             "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
             {tenancyID, q.OwnerID()})
            .Scan(country, state);
      } catch (const store::NotFound&) {
        return;
      }
      if (!isNZ(country, state)) return;
      found = true;
      q.Exec(
          "INSERT INTO tribunal_cases (id, owner_id, tenancy_id, case_type, notes, created_at, updated_at) "
          "VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, NOW(), NOW())",
          {id, q.OwnerID(), tenancyID, caseType, notes});
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalCreate", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  logging::Info("UITribunalCreate: created", {{"case_id", id}});
  uiRedirect(res, req, caseURL(id));
}

void UITribunalView(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  std::optional<CaseRecord> rec;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      rec = loadTribunalCase(q, id);
      if (rec) loadDamageItems(q, rec->Case, h.clock().Now());
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalView", {{"err", e.what()}, {"id", id}});
    return res.Error("database error", 500);
  }
  if (!rec) return res.Error(kNotFound, 404);
  populateTribunalArrears(h, req.ctx.ownerID, rec->Case);
  const std::string today = tribunalToday(h, rec->Country, rec->State);
  render(res, req, [&](html::Html& b) { html::TribunalView(b, req.ctx, rec->Case, today, req.Query("flash")); });
}

void UITribunalUpdate(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  model::TribunalCase c;
  c.Status = req.FormValue("status");
  c.TTApplicationNumber = model::TrimSpace(req.FormValue("tt_application_number"));
  c.HearingLocation = model::TrimSpace(req.FormValue("hearing_location"));
  c.DecisionOutcome = req.FormValue("decision_outcome");
  c.BondOrderedToLandlord = req.FormValue("bond_ordered_to_landlord") == "on";
  c.Notes = model::TrimSpace(req.FormValue("notes"));
  const bool valid = readDate(req, "filed_at", c.FiledAt) && readDate(req, "hearing_date", c.HearingDate) &&
                     readDate(req, "decision_date", c.DecisionDate) &&
                     readDate(req, "order_payment_start_date", c.OrderPaymentStartDate) &&
                     readAmount(req, "amount_awarded_dollars", c.AmountAwardedCents) &&
                     readAmount(req, "bond_amount_ordered_dollars", c.BondAmountOrderedCents) &&
                     readAmount(req, "ordered_weekly_payment_dollars", c.OrderedWeeklyPaymentCents) &&
                     input::Check{}
                         .Text({"status", "Status", 50}, c.Status)
                         .Text({"tt_application_number", "Application number", 100}, c.TTApplicationNumber)
                         .Text({"hearing_location", "Hearing location", 200}, c.HearingLocation)
                         .Text({"decision_outcome", "Decision", 100}, c.DecisionOutcome)
                         .Text({"notes", "Notes", input::kNotesChars}, c.Notes)
                         .ok();
  bool found = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      auto ref = caseRef(q, id);
      if (!ref) return;
      found = true;
      if (!valid) return;
      std::string stored;
      q.QueryRow("SELECT status FROM tribunal_cases WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
          .Scan(stored);
      if (c.Status != stored) {
        // Moving to a stage stamps its date with the property's today when it was left empty.
        const std::string today = tribunalToday(h, ref->Country, ref->State);
        if (c.Status == "filed" && !c.FiledAt) c.FiledAt = today;
        if (c.Status == "hearing" && !c.HearingDate) c.HearingDate = today;
        if (c.Status == "decided" && !c.DecisionDate) c.DecisionDate = today;
      }
      auto nullIfEmpty = [](const std::string& s) { return s.empty() ? std::optional<std::string>{} : s; };
      q.Exec(
          "UPDATE tribunal_cases SET status = $3, tt_application_number = $4, filed_at = $5::date, "
          "hearing_date = $6::date, hearing_location = $7, decision_date = $8::date, decision_outcome = $9, "
          "amount_awarded_cents = $10, bond_ordered_to_landlord = $11, bond_amount_ordered_cents = $12, "
          "ordered_weekly_payment_cents = $13, order_payment_start_date = $14::date, notes = $15, "
          "updated_at = NOW() WHERE id = $1::uuid AND owner_id = $2::uuid",
          {id, q.OwnerID(), c.Status, nullIfEmpty(c.TTApplicationNumber), c.FiledAt, c.HearingDate, c.HearingLocation,
           c.DecisionDate, nullIfEmpty(c.DecisionOutcome), c.AmountAwardedCents, c.BondOrderedToLandlord,
           c.BondAmountOrderedCents, c.OrderedWeeklyPaymentCents, c.OrderPaymentStartDate, c.Notes});
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalUpdate", {{"err", e.what()}, {"id", id}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  if (!valid) return uiRedirect(res, req, caseURL(id) + "?flash=" + std::string(kTribunalBadInput));
  uiRedirect(res, req, caseURL(id) + "?flash=flash.case_updated");
}

void UITribunalDamageAdd(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  model::TribunalDamageItem it;
  it.Description = model::TrimSpace(req.FormValue("description"));
  it.ItemType = req.FormValue("item_type");
  it.Notes = model::TrimSpace(req.FormValue("notes"));
  {
    std::string v = model::TrimSpace(req.FormValue("useful_life_years"));
    char* end = nullptr;
    long n = v.empty() ? 0 : std::strtol(v.c_str(), &end, 10);
    if (v.empty() || end != v.c_str() + v.size() || n <= 0 || n > 1000)
      n = model::ItemUsefulLife(it.ItemType).value_or(10);
    it.UsefulLifeYears = static_cast<int>(n);
  }
  it.TotalQuantity = positiveNumber(req, "total_quantity", 1);
  it.DamagedQuantity = positiveNumber(req, "damaged_quantity", 1);
  std::optional<std::int64_t> cost;
  std::optional<std::string> damageDate;
  bool valid = readAmount(req, "replacement_cost_dollars", cost) && readDate(req, "install_date", it.InstallDate) &&
               readDate(req, "damage_date", damageDate) &&
               input::Check{}
                   .Text({"description", "Description", 500}, it.Description)
                   .Text({"item_type", "Item type", 100}, it.ItemType)
                   .Text({"notes", "Notes", input::kNotesChars}, it.Notes)
                   .ok();
  it.ReplacementCostCents = cost.value_or(0);
  bool found = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      auto ref = caseRef(q, id);
      if (!ref) return;
      found = true;
      if (!valid) return;
      it.DamageDate = damageDate.value_or(tribunalToday(h, ref->Country, ref->State));
      it.CalculatedClaimCents = model::CalculateDamageClaim(it, h.clock().Now());
      q.Exec(
          "INSERT INTO tribunal_damage_items (id, owner_id, case_id, description, item_type, install_date, "
          "damage_date, useful_life_years, total_quantity, damaged_quantity, replacement_cost_cents, "
          "calculated_claim_cents, notes, created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6::date, "
          "$7::date, $8, $9, $10, $11, $12, $13, NOW())",
          {runtime::New(), q.OwnerID(), id, it.Description, it.ItemType, it.InstallDate, it.DamageDate,
           it.UsefulLifeYears, it.TotalQuantity, it.DamagedQuantity, it.ReplacementCostCents, it.CalculatedClaimCents,
           it.Notes});
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalDamageAdd", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  if (!valid) return uiRedirect(res, req, caseURL(id) + "?flash=" + std::string(kTribunalBadInput));
  logging::Info("UITribunalDamageAdd: added",
                {{"case_id", id}, {"claim_cents", std::to_string(it.CalculatedClaimCents)}});
  uiRedirect(res, req, caseURL(id) + "?flash=flash.damage_item_added");
}

void UITribunalDamageDelete(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  const std::string item = tribunalPathID(req, res, "item_id");
  if (item.empty()) return;
  bool found = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // Found only when the item was on the caller's case and went.
      if (!caseRef(q, id)) return;
      found =
          q.Exec("DELETE FROM tribunal_damage_items WHERE id = $1::uuid AND case_id = $2::uuid AND owner_id = $3::uuid",
                 {item, id, q.OwnerID()}) > 0;
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalDamageDelete", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  uiRedirect(res, req, caseURL(id) + "?flash=flash.item_removed_tribunal");
}

void UITribunalReport(Handler& h, http::Request& req, http::Response& res) {
  if (tribunalSelfHosted(req, res)) return;
  const std::string id = tribunalPathID(req, res);
  if (id.empty()) return;
  std::optional<CaseRecord> rec;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      rec = loadTribunalCase(q, id);
      if (rec) loadDamageItems(q, rec->Case, h.clock().Now());
    });
  } catch (const std::exception& e) {
    logging::Error("UITribunalReport", {{"err", e.what()}, {"id", id}});
    return res.Error(kNotFound, 404);
  }
  if (!rec) return res.Error(kNotFound, 404);
  populateTribunalArrears(h, req.ctx.ownerID, rec->Case);
  const std::string today = tribunalToday(h, rec->Country, rec->State);
  const int year = std::atoi(today.substr(0, 4).c_str());
  render(res, req, [&](html::Html& b) { html::TribunalReport(b, req.ctx, rec->Case, h.cfg().AppDomain, year); });
}

}  // namespace handler
