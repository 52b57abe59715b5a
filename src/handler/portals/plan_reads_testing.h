// What a PostgreSQL plan (EXPLAIN (ANALYZE, FORMAT JSON)) read from each table, for the tests that
// check a statement reads the account's rows and not the platform's.
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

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

// A plan test's database: migrated afresh under its own name and read through one connection, so
// that the statements it prepares and explains share that connection's kept plans.
class PlanTest : public ::testing::Test {
 protected:
  std::unique_ptr<store::PostgresStore> db;
  std::string url;

  void openDatabase(const std::string& name) {
    url = pgtest::NewMigratedDatabase(name);
    store::PostgresOptions o;
    o.url = url;
    o.poolSize = 1;
    db = store::PostgresStore::Open(o);
  }

  // What the statement's plan for any arguments read, as a read runs it (plan_cache_mode,
  // sessionSetup in pg_store.cpp), run for the owner with its arguments given as literals of the
  // prepared types (the owner first). generic = false: the plan for these arguments alone.
  Reads explain(const std::string& owner, const std::string& sql, const std::string& types, const std::string& args,
                bool generic = true) {
    Reads r;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      q.Exec(std::string("SET LOCAL plan_cache_mode = ") + (generic ? "force_generic_plan" : "force_custom_plan"));
      q.Exec("PREPARE plan_reads(" + types + ") AS " + sql);
      auto rows = q.Query("EXPLAIN (ANALYZE, COSTS OFF, TIMING OFF, FORMAT JSON) EXECUTE plan_reads('" + owner + "'" +
                          args + ")");
      std::string plan;
      while (rows.Next()) rows.Scan(plan);
      q.Exec("DEALLOCATE plan_reads");
      walk(nlohmann::json::parse(plan).at(0).at("Plan"), r);
    });
    return r;
  }
};

// The id of row i of a generate_series(...) i, as SQL: ('<prefix>-0000-4000-8000-' || i, 12 digits).
inline std::string seriesID(const std::string& prefix) {
  return "('" + prefix + "-0000-4000-8000-' || lpad(i::text, 12, '0'))::uuid";
}

}  // namespace handler::plantest
