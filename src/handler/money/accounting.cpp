// The tax year of an accounting request, the year's accounting lines and each property's let months.
#include "handler/money/accounting.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/property.h"
#include "money/payments.h"
#include "money/record_counts.h"
#include "statements/statements.h"
#include "store/store.h"

namespace handler {

std::optional<int> parseYearParam(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  if (s.empty() || s.size() > 9) return std::nullopt;
  int v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
  }
  return negative ? -v : v;
}

namespace {

std::string isoDay(std::chrono::year_month_day d) {
  return fmt::format("{:04d}-{:02d}-{:02d}", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                     static_cast<unsigned>(d.day()));
}

}  // namespace

TaxYearSelection taxYearFromRequest(const http::Request& req, const jurisdiction::Config& rules,
                                    const runtime::Clock& clock) {
  TaxYearSelection s;
  s.Year = rules.TaxYearForDate(rules.Now(clock).Instant);
  if (auto y = parseYearParam(req.Query("year")); y && *y >= 2020 && *y <= 2035) s.Year = *y;
  s.Range = rules.TaxYearBounds(s.Year);
  const jurisdiction::Zone zone = rules.Location();
  s.First = isoDay(zone.DateOf(s.Range.Start));
  s.Last = isoDay(zone.DateOf(s.Range.LastDay));
  s.Next = isoDay(zone.DateOf(s.Range.End));
  s.Zone = zone;
  return s;
}

money::ExpensePeriod expensePeriod(const TaxYearSelection& year) { return {year.First, year.Next, year.Zone}; }

const std::string& ownPropertyCountSQL() {
  static const std::string sql = "(CASE WHEN " + statements::managesForLandlordsSQL("$1::uuid") +
                                 " THEN (SELECT COUNT(*) FROM properties p WHERE p.owner_id = $1::uuid AND " +
                                 statements::isOwnPropertySQL("p") + ") ELSE " + money::propertyCountOfSQL("$1::uuid") +
                                 " END)::bigint";
  return sql;
}

const std::string& ownPropertiesPageSQL(bool withRates) {
  static const auto page = [](bool rates) {
    return "SELECT p.id::text, COALESCE(" + model::StreetLabelSQL("p") + ", ''), COALESCE(p.city, '')" +
           (rates ? ", COALESCE(p.annual_rates_cents, 0)" : "") +
           " FROM properties p WHERE p.owner_id = $1::uuid AND " + statements::isOwnPropertySQL("p") +
           " ORDER BY p.landlord_contact_id, p.address_line1, p.id LIMIT $2 OFFSET $3";
  };
  static const std::string plain = page(false), rates = page(true);
  return withRates ? rates : plain;
}

namespace {

// A tenancy's labels as TenancyLabels::read takes them (id, address line, city, tenant name), of
// the tenancy tn, its property p and its own tenant tt (joined by kTenancyLabelTenant).
constexpr std::string_view kTenancyLabelColumns =
    "SELECT tn.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), COALESCE(tt.full_name, '') ";
constexpr std::string_view kTenancyLabelTenant =
    "LEFT JOIN tenants tt ON tt.id = tn.tenant_id AND tt.owner_id = tn.owner_id ";

// The owner's tenancies first, each one's property and tenant by key (CROSS JOIN keeps SQLite to that
// order: by the statistics of a smaller portfolio it read every property's tenancies instead).
const std::string& tenancyLabelsFrom() {
  static const std::string from =
      std::string(kTenancyLabelColumns) + "FROM tenancies tn CROSS JOIN properties p " +
      std::string(kTenancyLabelTenant) +
      "WHERE tn.owner_id = $1::uuid AND p.id = tn.property_id AND p.owner_id = tn.owner_id AND ";
  return from;
}

}  // namespace

const std::string& yearTenancyLabelsSQL() {
  // Two ranges of the owner's tenancies by end date (NULL first): an OR of the two read them all.
  static const std::string sql =
      tenancyLabelsFrom() + "tn.end_date IS NULL UNION ALL " + tenancyLabelsFrom() + "tn.end_date >= $2::date";
  return sql;
}

const std::string& tenancyLabelSQL() {
  static const std::string sql = tenancyLabelsFrom() + "tn.id = $2::uuid";
  return sql;
}

const std::string& ownTenancyLabelsSQL() {
  // From the account's own properties to their tenancies (CROSS JOIN keeps SQLite to that order):
  // a manager's properties managed for landlords are passed over once each, not once per tenancy,
  // and only the own tenancies' tenants are looked up.
  static const std::string own = std::string(kTenancyLabelColumns) + "FROM properties p CROSS JOIN tenancies tn " +
                                 std::string(kTenancyLabelTenant) + "WHERE p.owner_id = $1::uuid AND " +
                                 statements::isOwnPropertySQL("p") +
                                 " AND tn.property_id = p.id AND tn.owner_id = p.owner_id";
  return own;
}

const std::string& accountingCreditsSQL(bool managesForLandlords) {
  // The owner's payments as the money module reads them; of an account that manages properties for
  // landlords, those of its own properties' tenancies.
  static const std::string all = money::paymentsInPeriodSQL();
  static const std::string own = money::paymentsInPeriodSQL(statements::isOwnPropertySQL("p"));
  return managesForLandlords ? own : all;
}

}  // namespace handler

namespace handler {
namespace {

// A lower-case UUID in its text form as its 128 bits (hi: the first 16 hex digits); false for any
// other text.
bool uuidBits(std::string_view s, std::uint64_t& hi, std::uint64_t& lo) {
  if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
  std::uint64_t w[2] = {0, 0};
  int n = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (i == 8 || i == 13 || i == 18 || i == 23) continue;
    const char c = s[i];
    unsigned d = 0;
    if (c >= '0' && c <= '9') d = unsigned(c - '0');
    else if (c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
    else return false;
    w[n / 16] = w[n / 16] << 4 | d;
    ++n;
  }
  hi = w[0];
  lo = w[1];
  return true;
}

// Values by id, for the ids of an owner's rows. An id that is a lower-case UUID (as PostgreSQL
// writes them and the application makes them) is kept as its 128 bits in an open-addressed table
// with its value beside it, at most 0.7 of the slots used: a look-up reads a slot or two, where a
// table of numbers by the ids' text read the slot, the id's place, its text and then the value,
// each elsewhere in memory, and at 20,000 tenancies those reads missed the processor's caches (the
// look-ups of a year's credits took 14 times as long at 2,000 properties as at 500). Any other id
// is kept in a map by its text. An id added twice keeps its first value.
template <class V>
class IdTable {
 public:
  void add(std::string_view id, const V& value) {
    std::uint64_t hi = 0, lo = 0;
    if (!uuidBits(id, hi, lo) || (hi == 0 && lo == 0)) {
      others_.try_emplace(std::string(id), value);
      return;
    }
    if ((used_ + 1) * 10 > slots_.size() * 7) grow();
    if (place(hi, lo, value)) ++used_;
  }
  // The id's value, or null when it was not added.
  const V* find(std::string_view id) const {
    std::uint64_t hi = 0, lo = 0;
    if (!uuidBits(id, hi, lo) || (hi == 0 && lo == 0)) {
      auto it = others_.find(std::string(id));
      return it == others_.end() ? nullptr : &it->second;
    }
    if (slots_.empty()) return nullptr;
    for (std::size_t at = slotOf(hi, lo);; at = (at + 1) & (slots_.size() - 1)) {
      const Slot& s = slots_[at];
      if (s.hi == hi && s.lo == lo) return &s.value;
      if (s.hi == 0 && s.lo == 0) return nullptr;
    }
  }

 private:
  struct Slot {
    std::uint64_t hi = 0, lo = 0;  // both 0: an empty slot
    V value{};
  };
  std::size_t slotOf(std::uint64_t hi, std::uint64_t lo) const {
    std::uint64_t x = lo ^ (hi * 0x9E3779B97F4A7C15ull);
    x ^= x >> 31;
    x *= 0xBF58476D1CE4E5B9ull;
    x ^= x >> 29;
    return std::size_t(x) & (slots_.size() - 1);
  }
  // False when the id is there already.
  bool place(std::uint64_t hi, std::uint64_t lo, const V& value) {
    for (std::size_t at = slotOf(hi, lo);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& s = slots_[at];
      if (s.hi == hi && s.lo == lo) return false;
      if (s.hi == 0 && s.lo == 0) {
        s = {hi, lo, value};
        return true;
      }
    }
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 16 : slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& s : old)
      if (s.hi != 0 || s.lo != 0) place(s.hi, s.lo, s.value);
  }

  std::vector<Slot> slots_;
  std::size_t used_ = 0;
  std::unordered_map<std::string, V> others_;
};

// The labels of an owner's tenancies (each tenancy's property and tenant), by tenancy id, for a
// download that names each credit's: the tenants' names and the properties' labels held in one
// text, each property's once. Eight downloads of a large portfolio's accountant's file at once each
// hold one, and a map of strings by id took some 240 bytes a tenancy (5 MB at 20,000 tenancies);
// this takes about 80.
class TenancyLabels {
 public:
  // One tenancy, with its property's address line and city and its tenant's name.
  void add(std::string_view id, std::string_view line1, std::string_view city, std::string_view tenant) {
    propertyText_.assign(line1).append(", ").append(city);
    auto it = propertyIndex_.find(propertyText_);
    if (it == propertyIndex_.end()) it = propertyIndex_.emplace(propertyText_, put(propertyText_)).first;
    tenancies_.add(id, {it->second, put(tenant)});
  }
  // Every tenancy of a statement's rows of tenancy id, address line, city and tenant name
  // (yearTenancyLabelsSQL, ownTenancyLabelsSQL).
  void read(store::Querier& q, std::string_view sql, store::Args args) {
    auto rows = q.Query(sql, args);
    std::string id, line1, city, tenant;
    while (rows.Next()) {
      rows.Scan(id, line1, city, tenant);
      add(id, line1, city, tenant);
    }
  }
  // A tenancy not read with the year's (one that had ended before it, paid late), by its id, once:
  // true when it is now among them. One whose property is not among the owner's has no label. A
  // statement each, as few as they are: 100 of the 2,100 tenancies a year's credits of the
  // 2,000-property bench portfolio are matched to.
  bool readOne(store::Querier& q, std::string_view id) {
    if (tried_.find(id)) return false;
    tried_.add(id, true);
    std::string stored, line1, city, tenant;
    auto rows = q.Query(tenancyLabelSQL(), {q.OwnerID(), std::string(id)});
    if (!rows.Next()) return false;
    rows.Scan(stored, line1, city, tenant);
    add(id, line1, city, tenant);
    return true;
  }
  // Called once, after the tenancies read at first (a tenancy readOne adds later keeps its own copy
  // of its property's label).
  void index() { propertyIndex_ = {}; }
  // The tenancy's labels into property and tenant; false when the tenancy is not among them.
  bool find(std::string_view id, std::string& property, std::string& tenant) const {
    const Entry* e = tenancies_.find(id);
    if (!e) return false;
    property.assign(text_, e->property.at, e->property.size);
    tenant.assign(text_, e->tenant.at, e->tenant.size);
    return true;
  }

 private:
  struct Span {
    std::uint32_t at = 0, size = 0;  // in text_
  };
  struct Entry {
    Span property, tenant;
  };
  Span put(std::string_view v) {
    const Span s{std::uint32_t(text_.size()), std::uint32_t(v.size())};
    text_.append(v);
    return s;
  }

  IdTable<Entry> tenancies_;
  IdTable<bool> tried_;  // the ids readOne looked for
  std::string text_;     // the properties' labels and the tenants' names
  std::unordered_map<std::string, Span> propertyIndex_;
  std::string propertyText_;
};

template <class Fn>
void wrapped(const char* what, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string(what) + ": " + e.what());
  }
}

bool ymd(const std::string& s, int& y, int& m, int& d) {
  return s.size() >= 10 && std::sscanf(s.c_str(), "%4d-%2d-%2d", &y, &m, &d) == 3;
}

}  // namespace

void forEachAccountingRow(store::Querier& q, const TaxYearSelection& year,
                          const std::function<void(const accountingRow&)>& fn) {
  const std::vector<store::Arg> args{q.OwnerID(), year.First, year.Next};
  // The label of each tenancy a credit may be matched to, read once: the credits' own query then
  // touches only the transaction and its match, not the tenancy, property and tenant of every line.
  TenancyLabels labels;
  // Whether the account manages properties for landlords (their rent and costs are the landlords'
  // money, left out in the statements, which then read the lines of the other properties from each
  // of them) and whether it holds any for itself: a probe of the owner's index by landlord contact
  // each, whatever the number of properties.
  bool managed = false, ownProperties = false;
  wrapped("managed properties query", [&] {
    static const std::string sql =
        "SELECT " + statements::managesForLandlordsSQL("$1::uuid") + ", " + statements::holdsOwnPropertySQL("$1::uuid");
    q.QueryRow(sql, {q.OwnerID()}).Scan(managed, ownProperties);
  });
  // An account that manages properties for landlords and holds none for itself has no rent or costs
  // of its own: the ledger is not read for them (on PostgreSQL its plan would still walk the managed
  // lines), nor are its tenancies labelled. One that manages none reads every line as its own.
  if (!managed) ownProperties = true;
  if (ownProperties)
    wrapped("income query", [&] {
      // Of an account that manages none, the tenancies that had not ended before the year (a
      // credit of an earlier one is looked up by readOne); of a manager, every one of its own.
      if (!managed) labels.read(q, yearTenancyLabelsSQL(), {q.OwnerID(), year.First});
      else labels.read(q, ownTenancyLabelsSQL(), {q.OwnerID()});
      labels.index();
    });
  accountingRow r;
  if (ownProperties)
    wrapped("income query", [&] {
      // A year of the ledger's credits: read in batches, never held whole.
      auto rows = q.QueryInBatches(accountingCreditsSQL(managed), args);
      std::string id, tenancy;
      r.Category = "rental_income";
      while (rows.Next()) {
        rows.Scan(r.Date, r.Amount, r.Description, id, tenancy);
        // A match whose tenancy or property is gone has no line. A manager's labels hold every
        // tenancy of its own properties.
        if (!labels.find(tenancy, r.Property, r.Reference) &&
            (managed || !labels.readOne(q, tenancy) || !labels.find(tenancy, r.Property, r.Reference)))
          continue;
        if (r.Description.empty()) r.Description = "Rent payment";
        r.Source.assign("txn:").append(id);
        fn(r);
      }
    });
  wrapped("expenses query", [&] {
    r.Reference.clear();
    const auto line = [&](const money::ExpenseLine& e) {
      r.Date = e.Date;
      r.Amount = -e.Cents;
      r.Description = e.Description;
      r.Category = e.Category;
      r.Property.assign(e.AddressLine1).append(", ").append(e.City);
      r.Source = money::sourceKey(e);
      fn(r);
    };
    if (!managed) money::forEachExpense(q, expensePeriod(year), line);
    else if (ownProperties) money::forEachOwnExpense(q, expensePeriod(year), line);
  });
  // The account's own income from those properties: its owner statements' fees, less GST.
  if (managed)
    wrapped("fees query", [&] {
      statements::forEachFeeLine(q, q.OwnerID(), year.First, year.Next, [&](const statements::FeeLine& f) {
        r.Date = f.Date;
        r.Amount = f.Cents;
        r.Description = f.Description;
        r.Category = "management_fee_income";
        r.Property.clear();
        r.Reference = f.LandlordName;
        r.Source.assign("fee:").append(f.ID);
        fn(r);
      });
    });
}

std::vector<accountingRow> queryAccountingRows(store::Querier& q, const TaxYearSelection& year) {
  std::vector<accountingRow> out;
  forEachAccountingRow(q, year, [&](const accountingRow& r) { out.push_back(r); });
  return out;
}

int occupiedMonths(const std::string& first, const std::string& last, const std::string& start,
                   const std::string& end) {
  const std::string& s = start > first ? start : first;
  const std::string& e = end.empty() || end > last ? last : end;
  int sy = 0, sm = 0, sd = 0, ey = 0, em = 0, ed = 0;
  if (!ymd(s, sy, sm, sd) || !ymd(e, ey, em, ed)) return 0;
  int whole = (ey - sy) * 12 + (em - sm);
  if (ed < sd) --whole;
  return std::max(0, whole + 1);
}

std::vector<propertyVacancy> queryPropertyVacancy(store::Querier& q, const TaxYearSelection& year) {
  std::vector<propertyVacancy> out;
  wrapped("vacancy query", [&] {
    // One row per property and overlapping tenancy (a property without one comes with empty dates);
    // not the properties managed for landlords, whose lets are the landlords'.
    auto rows = q.Query(
        "SELECT p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), COALESCE(tn.start_date::text, ''), "
        "COALESCE(tn.end_date::text, ''), tn.id IS NOT NULL FROM properties p "
        "LEFT JOIN tenancies tn ON tn.property_id = p.id AND tn.owner_id = p.owner_id AND tn.start_date <= $3::date "
        "AND (tn.end_date IS NULL OR tn.end_date >= $2::date) "
        "WHERE p.owner_id = $1::uuid AND " +
            statements::isOwnPropertySQL("p") +
            " ORDER BY p.landlord_contact_id, p.address_line1, p.id",  // by address: the contact is none
        {q.OwnerID(), year.First, year.Last});
    std::string id, lastID, line1, city, start, end;
    bool has = false;
    while (rows.Next()) {
      rows.Scan(id, line1, city, start, end, has);
      if (out.empty() || id != lastID) {
        out.push_back({line1 + ", " + city, 0, 12});
        lastID = id;
      }
      if (!has) continue;
      auto& v = out.back();
      v.OccupiedMonths = std::min(12, v.OccupiedMonths + occupiedMonths(year.First, year.Last, start, end));
      v.VacantMonths = 12 - v.OccupiedMonths;
    }
  });
  return out;
}

}  // namespace handler
