// Counts of an owner's properties and tenancies that the database keeps as the rows come and go
// (owner_record_counts), for the pages that page through them.
#pragma once
#include <cstdint>

#include "store/store.h"

namespace money {

// The number of the properties of the owner of q's scope, from its kept row: one row read, whatever
// the size of the portfolio.
std::int64_t propertyCount(store::Querier& q);
// The number of the tenancies of the owner of q's scope (ended, running and not yet started), from
// the same kept row.
std::int64_t tenancyCount(store::Querier& q);

}  // namespace money
