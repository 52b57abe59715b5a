// The settings page on PostgreSQL with row-level security, as the application role.
#include <gtest/gtest.h>

#include "handler/settings/settings_cases.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace {
// The fixture opens the database with these two ids and the shared cases take the same constants,
// so both sides agree on who the two owners are.
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";
// This is 02:00 UTC, which is 15:00 on the same day in New Zealand, where daylight time (UTC+13)
// still runs in early March.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 7} + std::chrono::hours{2};

// The handler borrows raw pointers to the other members, so an instance must stay where it was
// built. Members are destroyed in reverse order: h goes first, and the clock outlives the store
// that was given its address.
struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  handler::Handler h;
  explicit PG(const std::string& name) {
    // The store and the handler share one clock, so moving it in a case moves the time for both.
    db = pgtest::OpenWithTwoOwners(name, kA, kB, &clock);
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    // The parentheses matter: they give 32 times the letter s, while braces would give a string of
    // two characters.
    cfg.SecretKey = std::string(32, 's');
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
};
}  // namespace

TEST(SettingsPagePG, TabsBannersAndFirstView) {
  // A failed ASSERT returns from the test body, so this check has to stand before the fixture,
  // whose constructor opens the database. Without a cluster the test fails; it is not skipped.
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_page");
  // The handler's Cfg points at this same cfg, so a setting changed on it after construction is
  // what the handler reads next.
  settingstest::RunPageAndTabs(pg.h, pg.cfg, kA, kB);
}

TEST(SettingsPostsPG, ProfileAndTax) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_tax");
  settingstest::RunProfileAndTax(pg.h, kA, kB);
}

TEST(SettingsPostsPG, FieldRefusals) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_fields");
  settingstest::RunFieldRefusals(pg.h, kA, kB);
}

TEST(SettingsTwoFactorPG, SetUpActivateSwitchOff) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_totp");
  settingstest::RunTwoFactor(pg.h, pg.clock, kA, kB);
}

TEST(SettingsPostsPG, NZBNConversionAndDirectory) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_account");
  settingstest::RunAccountPosts(pg.h, kA, kB);
}

TEST(SettingsPostsPG, NotificationsTab) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_notif");
  settingstest::RunNotificationsTab(pg.h, kA, kB);
}

TEST(SettingsPostsPG, BondLandlordNumber) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_bond");
  settingstest::RunBond(pg.h, pg.cfg, kA, kB);
}

TEST(SettingsPagePG, ListingSiteTab) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_trademe");
  settingstest::RunIntegrations(pg.h, pg.cfg, kA, kB);
}

TEST(SettingsPostsPG, Subdomain) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_subdomain");
  settingstest::RunSubdomain(pg.h, kA, kB);
}

TEST(SettingsPostsPG, DeleteAccount) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_delete");
  settingstest::RunDeleteAccount(pg.h, pg.cfg, kA, kB);
}

TEST(SettingsPostsPG, AnonymisedExtract) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_extract");
  settingstest::RunAnonymisedExtract(pg.h, kA, kB);
}

namespace {
// The tables of the PostgreSQL schema with their columns.
settingstest::Schema pgSchema(store::Store& db) {
  settingstest::Schema out;
  // The join keeps base tables only, since information_schema.columns lists the columns of views
  // too. The ordinal position puts each table's columns in their declared order.
  auto rows = db.QueryNoRLS(
      "SELECT c.table_name, c.column_name FROM information_schema.columns c JOIN information_schema.tables t "
      "ON t.table_schema = c.table_schema AND t.table_name = c.table_name "
      "WHERE c.table_schema = 'public' AND t.table_type = 'BASE TABLE' ORDER BY c.table_name, c.ordinal_position");
  while (rows.Next()) {
    std::string table, column;
    rows.Scan(table, column);
    // Indexing creates the table's entry at its first column; later rows append to it.
    out[table].push_back(column);
  }
  return out;
}
}  // namespace

TEST(SettingsPurgePG, EveryTableIsKnownToThePurge) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_purge_tables");
  settingstest::RunPurgeKnowsEveryTable(pgSchema(*pg.db));
}

TEST(SettingsPurgePG, ThirtyDaysAfterTheRequestEveryRowOfTheAccountGoes) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  PG pg("settings_purge");
  // The schema is an argument, so it is read in full before the case begins to change any rows.
  settingstest::RunPurge(pg.h, pg.clock, pgSchema(*pg.db), kA, kB);
}
