// Counts of an owner's bank lines that the database keeps as the lines change.
#pragma once
#include <cstdint>
#include <string>

#include "store/store.h"

namespace money {

// The number of the bank lines of the owner of q's scope waiting to be matched (match_status
// 'unmatched'), read from the owner's kept count: one row, whatever the size of the ledger.
std::int64_t unmatchedLineCount(store::Querier& q);
// The same count as a bigint expression over the owner $1, for a caller's own select list.
const std::string& unmatchedLineCountSQL();
// The number of all the bank lines of the owner $1, from the same kept row, as a bigint expression
// for a caller's own select list (the operator console's account page reads it in its scope).
const std::string& lineCountSQL();

}  // namespace money
