// What a PostgreSQL plan (EXPLAIN (ANALYZE, FORMAT JSON)) read from each table, for the tests that
// check a statement reads the account's rows and not the platform's.
#pragma once
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

namespace handler::plantest {

// The rows each scan of a table produced or filtered away, times the scan's runs; and the scan
// kinds ("Seq Scan on tenants", ...).
struct Reads {
  std::map<std::string, double> rows;
  std::vector<std::string> scans;
};

inline void walk(const nlohmann::json& node, Reads& r) {
  if (node.contains("Relation Name")) {
    const std::string rel = node["Relation Name"];
    const double loops = node.value("Actual Loops", 0.0);
    const double rows = node.value("Actual Rows", 0.0) + node.value("Rows Removed by Filter", 0.0) +
                        node.value("Rows Removed by Index Recheck", 0.0);
    r.rows[rel] += rows * loops;
    r.scans.push_back(node.value("Node Type", std::string()) + " on " + rel);
  }
  if (node.contains("Plans"))
    for (const auto& child : node["Plans"]) walk(child, r);
}

}  // namespace handler::plantest
