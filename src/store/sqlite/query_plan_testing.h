// The plan SQLite chooses for a statement, as the plan tests read it: one line per step of
// EXPLAIN QUERY PLAN ("SEARCH t USING INDEX ...", "SCAN t", "USE TEMP B-TREE ..."), each ended by
// a newline, so a test can look for a step or for its absence.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "store/store.h"

namespace store::sqlitetest {

inline std::string QueryPlan(Querier& q, std::string_view sql, Args args = {}) {
  std::string out;
  auto rows = q.Query("EXPLAIN QUERY PLAN " + std::string(sql), args);
  while (rows.Next()) {
    std::int64_t id = 0, parent = 0, unused = 0;
    std::string detail;
    rows.Scan(id, parent, unused, detail);
    out += detail + "\n";
  }
  return out;
}

}  // namespace store::sqlitetest
