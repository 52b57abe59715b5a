// Counts of an owner's properties, tenancies and tenants that the database keeps as the rows come
// and go (owner_record_counts), for the pages that page through them.
#pragma once
#include <cstdint>
#include <string>

#include "store/store.h"

namespace money {

// The statement of the owner's ($1) kept number of properties: one row read, whatever the size of
// the portfolio; for a page that sends it with its other statements.
const std::string& propertyCountSQL();
// The number of the properties of the owner of q's scope, from its kept row.
std::int64_t propertyCount(store::Querier& q);
// An expression (a bigint) of the number of the owner's ($1) properties not archived: the kept
// number less the archived ones, read from their own partial index (idx_properties_owner_archived),
// so its cost follows the archived properties, not the portfolio. For a statement that reads it
// with other figures.
const std::string& livePropertyCountSQL();
// The number of the properties of the owner of q's scope that are not archived.
std::int64_t livePropertyCount(store::Querier& q);
// The number of the tenancies of the owner of q's scope (ended, running and not yet started), from
// the same kept row.
std::int64_t tenancyCount(store::Querier& q);
// The number of the tenants of the owner of q's scope, from the same kept row.
std::int64_t tenantCount(store::Querier& q);

}  // namespace money
