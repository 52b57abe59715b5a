// Counts of an owner's properties, tenancies and tenants, read from the owner's kept row
// (owner_record_counts, kept by triggers on the three tables; see src/kept/), so that the pages that
// page through them and the operator console read one row whatever the portfolio's size.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "store/store.h"

namespace money {

// An expression (a bigint) of the number of properties of the owner whose id is the expression
// owner (a parameter "$1::uuid", or a column of the statement's rows "s.id").
std::string propertyCountOfSQL(std::string_view owner);
// The statement of the owner's ($1) number of properties; for a page that sends it with its
// other statements.
const std::string& propertyCountSQL();
// The number of the properties of the owner of q's scope.
std::int64_t propertyCount(store::Querier& q);
// An expression (a bigint) of the number of the owner's ($1) properties not archived. For a
// statement that reads it with other figures.
const std::string& livePropertyCountSQL();
// The number of the properties of the owner of q's scope that are not archived.
std::int64_t livePropertyCount(store::Querier& q);
// An expression (a bigint) of the number of the owner's ($1) tenancies (ended, running and not
// yet started).
const std::string& tenancyCountSQL();
// The number of the tenancies of the owner of q's scope.
std::int64_t tenancyCount(store::Querier& q);
// The number of the tenants of the owner of q's scope.
std::int64_t tenantCount(store::Querier& q);

// For the operator console: an expression (a bigint) of the properties of the account whose id is
// the expression owner ("s.id", "$1::uuid"), as the scheduled job "platform totals" last counted
// them (platform_account_counts, src/kept/platform_totals.h), or from its kept counts for an account
// its last run did not see; and the same of its tenancies. In the operator's scope.
std::string accountPropertyCountSQL(std::string_view owner);
std::string accountTenancyCountSQL(std::string_view owner);

}  // namespace money
