// Rows for the property summary's store-level tests, written in the owner's scope so that the same
// seeding runs on SQLite and on PostgreSQL with row-level security; rent and payments go through
// the rent and ledger services.
#pragma once
#include <optional>
#include <string>

#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace summaryseed {

// A default row already fills the text columns, so a test names only what it checks. An empty
// suburb is stored as NULL, while an empty address, city, type or country would go in as an empty
// string.
struct PropertyRow {
  std::string address = "1 Main St", suburb = "", city = "Wellington", type = "house", country = "NZ";
  std::optional<int> bedrooms;
  std::optional<long long> capitalValue, estimatedValue, annualRates, linzAddressID;
};

// The id is made here and not by the database, so it can be returned without reading the row back,
// and the caller can hang tenancies, rent and expenses on it.
inline std::string property(store::Store& db, const std::string& owner, const PropertyRow& p) {
  std::string id = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    // The twelve arguments bind by position to $1 to $12, so a new column needs its name, its
    // placeholder and its argument at the same place in each list.
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, suburb, city, property_type, country, bedrooms, "
        "capital_value_cents, estimated_value_cents, annual_rates_cents, linz_address_id) VALUES ($1::uuid, $2::uuid, $3, "
        "$4, $5, $6, $7, $8, $9, $10, $11, $12)",
        {id, owner, p.address, p.suburb.empty() ? store::Arg(nullptr) : store::Arg(p.suburb), p.city, p.type, p.country,
         p.bedrooms, p.capitalValue, p.estimatedValue, p.annualRates, p.linzAddressID});
  });
  return id;
}

inline std::string tenant(store::Store& db, const std::string& owner, const std::string& name) {
  std::string id = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, $3)", {id, owner, name});
  });
  return id;
}

// An empty end is stored as NULL, an open-ended tenancy. The start date also serves as
// activated_at: with start 2026-03-01 the tenancy counts as activated on 2026-03-01.
inline std::string tenancy(store::Store& db, const std::string& owner, const std::string& property,
                           const std::string& tenantID, const std::string& start, const std::string& end = "",
                           const std::string& type = "periodic") {
  std::string id = runtime::New();
  db.WithOwner(owner, [&](store::Querier& q) {
    // $5 is used twice, so seven arguments fill eight columns.
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, tenancy_type, activated_at) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date, $7, $5::date)",
        {id, owner, property, tenantID, start, end.empty() ? store::Arg(nullptr) : store::Arg(end), type});
  });
  return id;
}

// Links a further tenant to the tenancy and leaves the tenant_id that tenancy() wrote as it is.
// Pass the same owner as for both rows.
inline void coTenant(store::Store& db, const std::string& owner, const std::string& tenancyID,
                     const std::string& tenantID) {
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
           {tenancyID, tenantID, owner});
  });
}

// Amounts are cents a week, so 55000 is 550.00. Zero takes a separate path that writes the row
// directly.
inline void rent(store::Store& db, const std::string& owner, const std::string& property, const std::string& effective,
                 long long weeklyCents) {
  db.WithOwner(owner, [&](store::Querier& q) {
    // A rent of 0, which the rent service refuses, is a row as an import may have left it.
    if (weeklyCents == 0) return moneyfixture::rentRow(q, owner, property, effective, 0);
    moneyseed::rent(q, owner, property, effective, weeklyCents);
  });
}

// The amount comes before the date here, but moneyseed::payment takes the date first.
inline void matchedCredit(store::Store& db, const std::string& owner, const std::string& tenancyID, long long cents,
                          const std::string& date) {
  db.WithOwner(owner, [&](store::Querier& q) { moneyseed::payment(q, owner, tenancyID, date, cents); });
}

// Only the status varies between rows. The new id is not returned, so a test can find the request
// only through its property or owner.
inline void maintenance(store::Store& db, const std::string& owner, const std::string& property,
                        const std::string& status) {
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, title, status) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, 'Leak', $4)",
        {runtime::New(), owner, property, status});
  });
}

// Category and description are fixed, so tests can tell expenses apart by amount and date alone.
// An amount of 12050 cents is 120.50.
inline void expense(store::Store& db, const std::string& owner, const std::string& property, long long cents,
                    const std::string& date) {
  db.WithOwner(owner, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, 'insurance', 'Cover', $4, $5::date)",
        {runtime::New(), owner, property, cents, date});
  });
}

// Shared reference rows (no owner), written outside any scope.
inline void school(store::Store& db, long long id, const std::string& name, const std::string& orgType, double lat,
                   double lng, std::optional<int> eqi = std::nullopt) {
  // The caller picks the id, and the roll is 300 for each school, so a test cannot tell schools
  // apart by roll.
  db.ExecNoRLS(
      "INSERT INTO schools (id, name, org_type, eqi_index, total_roll, latitude, longitude) VALUES "
      "($1, $2, $3, $4, 300, $5, $6)",
      {id, name, orgType, eqi, lat, lng});
}

// Latitude goes to the y coordinate and longitude to the x coordinate; swapping them would
// misplace the point. A PropertyRow can carry the same id in linzAddressID.
inline void address(store::Store& db, long long id, double lat, double lng) {
  db.ExecNoRLS("INSERT INTO linz_addresses (address_id, gd2000_ycoord, gd2000_xcoord) VALUES ($1, $2, $3)",
               {id, lat, lng});
}

}  // namespace summaryseed
