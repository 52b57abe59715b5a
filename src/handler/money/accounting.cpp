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
    return std::string("SELECT p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, '')") +
           (rates ? ", COALESCE(p.annual_rates_cents, 0)" : "") +
           " FROM properties p WHERE p.owner_id = $1::uuid AND " + statements::isOwnPropertySQL("p") +
           " ORDER BY p.landlord_contact_id, p.address_line1, p.id LIMIT $2 OFFSET $3";
  };
  static const std::string plain = page(false), rates = page(true);
  return withRates ? rates : plain;
}

const TenancyLabelReads& tenancyLabelReads() {
  static const TenancyLabelReads reads{
      "SELECT p.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, '') FROM properties p "
      "WHERE p.owner_id = $1::uuid",
      "SELECT tt.id::text, COALESCE(tt.full_name, '') FROM tenants tt WHERE tt.owner_id = $1::uuid",
      "SELECT tn.id::text, tn.property_id::text, tn.tenant_id::text FROM tenancies tn "
      "WHERE tn.owner_id = $1::uuid"};
  return reads;
}

const std::string& ownTenancyLabelsSQL() {
  // From the account's own properties to their tenancies (CROSS JOIN keeps SQLite to that order):
  // a manager's properties managed for landlords are passed over once each, not once per tenancy,
  // and only the own tenancies' tenants are looked up.
  static const std::string own =
      "SELECT tn.id::text, COALESCE(p.address_line1, ''), COALESCE(p.city, ''), COALESCE(tt.full_name, '') "
      "FROM properties p CROSS JOIN tenancies tn "
      "LEFT JOIN tenants tt ON tt.id = tn.tenant_id AND tt.owner_id = tn.owner_id "
      "WHERE p.owner_id = $1::uuid AND " +
      statements::isOwnPropertySQL("p") + " AND tn.property_id = p.id AND tn.owner_id = p.owner_id";
  return own;
}

const std::string& accountingCreditsSQL(bool managesForLandlords) {
  // The owner's payments keep each matched credit's date, amount and description beside its
  // tenancy. All of an owner's are one range of the payments by date (idx_tenancy_payments_owner_date),
  // read in its order; of an account that manages properties for landlords, each own tenancy's range
  // of the key, read from its own properties (CROSS JOIN keeps SQLite to that order).
  static const std::string columns =
      "SELECT tp.txn_date::text, tp.amount_cents, tp.description, tp.transaction_id::text, tp.tenancy_id::text ";
  static const std::string period =
      "tp.txn_date >= $2::date AND tp.txn_date < $3::date ORDER BY tp.txn_date, tp.transaction_id";
  static const std::string all = columns + "FROM tenancy_payments tp WHERE tp.owner_id = $1::uuid AND " + period;
  static const std::string own =
      columns +
      "FROM properties p CROSS JOIN tenancies tn CROSS JOIN tenancy_payments tp "
      "WHERE p.owner_id = $1::uuid AND " +
      statements::isOwnPropertySQL("p") +
      " AND tn.property_id = p.id AND tn.owner_id = p.owner_id AND tp.owner_id = tn.owner_id "
      "AND tp.tenancy_id = tn.id AND " +
      period;
  return managesForLandlords ? own : all;
}

}  // namespace handler

namespace handler {
namespace {

// Ids (text) numbered in the order they are added, each found again through an open-addressed
// table of the numbers by the id's hash (two slots an id); the ids are held in one text. A search
// of ids sorted compared some fifteen ids per look-up at 20,000 of them, and more the more ids.
class IdNumbers {
 public:
  void add(std::string_view id) {
    at_.push_back({std::uint32_t(text_.size()), std::uint32_t(id.size())});
    text_.append(id);
  }
  // Called once, after the last add.
  void index() {
    std::size_t size = 16;
    while (size < at_.size() * 2) size *= 2;
    slots_.assign(size, 0);
    for (std::uint32_t i = 0; i < at_.size(); ++i) {
      std::size_t at = slotOf(idOf(i));
      while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
      slots_[at] = i + 1;
    }
  }
  // The id's number, or kNone when it was not added.
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  std::uint32_t find(std::string_view id) const {
    if (slots_.empty()) return kNone;
    for (std::size_t at = slotOf(id); slots_[at] != 0; at = (at + 1) & (slots_.size() - 1))
      if (idOf(slots_[at] - 1) == id) return slots_[at] - 1;
    return kNone;
  }

 private:
  std::string_view idOf(std::uint32_t i) const { return std::string_view(text_).substr(at_[i].first, at_[i].second); }
  std::size_t slotOf(std::string_view id) const { return std::hash<std::string_view>{}(id) & (slots_.size() - 1); }

  std::string text_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> at_;  // each id's offset and size in text_
  std::vector<std::uint32_t> slots_;                         // an id's number plus one, 0 where none
};

// The labels of an owner's tenancies (each tenancy's property and tenant), by tenancy id, for a
// download that names each credit's: the tenants' names held in one text, each property's label
// once. Eight downloads of a large portfolio's accountant's file at once each hold one, and a map of
// strings by id took some 240 bytes a tenancy (5 MB at 20,000 tenancies); this takes about 90.
class TenancyLabels {
 public:
  // One tenancy of the joined rows of ownTenancyLabelsSQL.
  void add(std::string_view id, std::string_view line1, std::string_view city, std::string_view tenant) {
    propertyText_.assign(line1).append(", ").append(city);
    auto [at, added] = propertyIndex_.try_emplace(propertyText_, std::uint32_t(properties_.size()));
    if (added) properties_.push_back(propertyText_);
    tenancies_.add(id);
    entries_.push_back({put(tenant), std::uint32_t(tenant.size()), at->second});
  }
  // Every tenancy of the owner of q's scope, from the passes of tenancyLabelReads joined here: a
  // tenancy whose property is not among the owner's has no label (as the join left it out), one
  // without a tenant an empty name.
  void readAll(store::Querier& q) {
    const TenancyLabelReads& reads = tenancyLabelReads();
    IdNumbers properties, tenants;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> names;  // each tenant's name in text_
    std::string id, a, b;
    {
      auto rows = q.Query(reads.properties, {q.OwnerID()});
      while (rows.Next()) {
        rows.Scan(id, a, b);
        properties.add(id);
        properties_.push_back(a.append(", ").append(b));
      }
    }
    properties.index();
    {
      auto rows = q.Query(reads.tenants, {q.OwnerID()});
      while (rows.Next()) {
        rows.Scan(id, a);
        tenants.add(id);
        names.emplace_back(put(a), std::uint32_t(a.size()));
      }
    }
    tenants.index();
    auto rows = q.Query(reads.tenancies, {q.OwnerID()});
    while (rows.Next()) {
      rows.Scan(id, a, b);
      const std::uint32_t property = properties.find(a);
      if (property == IdNumbers::kNone) continue;
      const std::uint32_t tenant = tenants.find(b);
      tenancies_.add(id);
      entries_.push_back(tenant == IdNumbers::kNone ? Entry{0, 0, property}
                                                    : Entry{names[tenant].first, names[tenant].second, property});
    }
  }
  // Called once, after the last tenancy.
  void index() {
    propertyIndex_ = {};
    tenancies_.index();
  }
  // The tenancy's labels into property and tenant; false when the tenancy is not among them.
  bool find(std::string_view id, std::string& property, std::string& tenant) const {
    const std::uint32_t i = tenancies_.find(id);
    if (i == IdNumbers::kNone) return false;
    const Entry& e = entries_[i];
    property = properties_[e.property];
    tenant.assign(text_, e.tenant, e.tenantSize);
    return true;
  }

 private:
  struct Entry {
    std::uint32_t tenant, tenantSize, property;
  };
  std::uint32_t put(std::string_view v) {
    const auto at = std::uint32_t(text_.size());
    text_.append(v);
    return at;
  }

  IdNumbers tenancies_;  // numbered as entries_
  std::vector<Entry> entries_;
  std::string text_;  // the tenants' names
  std::vector<std::string> properties_;
  std::unordered_map<std::string, std::uint32_t> propertyIndex_;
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
      if (!managed) {
        labels.readAll(q);
      } else {
        auto rows = q.Query(ownTenancyLabelsSQL(), {q.OwnerID()});
        std::string id, line1, city, tenant;
        while (rows.Next()) {
          rows.Scan(id, line1, city, tenant);
          labels.add(id, line1, city, tenant);
        }
      }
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
        if (!labels.find(tenancy, r.Property, r.Reference)) continue;  // a match whose tenancy or property is gone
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
