// Test databases on the throwaway PostgreSQL cluster that the test run starts (see
// pg_test_cluster.sh): fresh databases owned by the application role, migrated or empty.
#pragma once
#include <memory>
#include <string>

namespace runtime {
class Clock;
}
namespace store {
class PostgresStore;
}

namespace pgtest {

// The application role of the tests: a plain login role, neither superuser nor BYPASSRLS.
inline constexpr const char* kAppRole = "tb_app";

// The cluster's superuser URL: TB_TEST_PG_URL, else the content of the file named by
// TB_TEST_PG_URL_FILE; empty when neither is set.
std::string AdminURL();

// Creates a new empty database owned by the application role (created when missing) and returns
// its URL for that role. Throws std::runtime_error without a cluster.
std::string NewDatabase(const std::string& prefix);

// NewDatabase, migrated to the newest version (for feature tests that run on both databases).
std::string NewMigratedDatabase(const std::string& prefix);

// A store on a new migrated database, as the application role, with a pool of two connections and
// two owners inserted: ownerA (a@example.com, "A") and ownerB (b@example.com, "B"). The lag
// breaker reads `clock` (the system clock when null).
std::unique_ptr<store::PostgresStore> OpenWithTwoOwners(const std::string& prefix, const std::string& ownerA,
                                                        const std::string& ownerB, const runtime::Clock* clock);

// The database a URL names (its path).
std::string DatabaseName(const std::string& url);

// The URL of the same database for the superuser (for inspecting what the application cannot see).
std::string AsAdmin(const std::string& appURL);

// Runs statements as the superuser on the given database URL (any role's URL works).
void AdminExec(const std::string& url, const std::string& sql);

}  // namespace pgtest
