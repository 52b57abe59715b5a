// Tests of the schema the migrations build: every table's columns, the named indexes and unique keys
// against the lists kept in testdata/, and the constraints, defaults, trigger and seed rows at work.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "ledger/money_fixture_testing.h"
#include "store/migrations/migrate.h"

namespace migrations {
namespace {

using ::testing::ElementsAre;

// This must equal the default SQLite reports for a column character for character, spaces
// included, because the column tests compare it as text and don't evaluate it. What it builds is
// 36 characters: 8, 4, 4, 4 and 12 hex digits with four hyphens. The third group is a fixed 4 and
// three digits, since substr(..., 2) drops the first of four. The fourth begins with 8, 9, a or b,
// picked by abs(random())%4+1, which runs from 1 to 4.
constexpr const char* kUuidExpr =
    "lower(hex(randomblob(4)))||'-'||lower(hex(randomblob(2)))||'-4'||substr(lower(hex(randomblob(2))),2)||'-'||"
    "substr('89ab',abs(random())%4+1,1)||substr(lower(hex(randomblob(2))),2)||'-'||lower(hex(randomblob(6)))";

// Owns one connection to an in-memory database, which lives and dies with that connection, so a
// test starts from nothing and leaves nothing behind. Copying is deleted because two copies would
// close the same handle.
struct Db {
  sqlite3* db = nullptr;
  Db() { EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
  ~Db() { sqlite3_close(db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Every row of the statement, its columns joined by " | ".
  std::vector<std::string> rows(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    // A statement that doesn't compile fails the test here and leaves st null. The loop is then
    // skipped and the caller gets an empty list, so the test goes on and may report further
    // mismatches that stem from this one.
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql << ": " << sqlite3_errmsg(db);
    while (st && sqlite3_step(st) == SQLITE_ROW) {
      std::string row;
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        if (i) row += " | ";
        // SQLite returns a null pointer for an SQL NULL. It is spelled out as "NULL", which
        // actualIndexes relies on to recognise an expression among an index's columns. The text is
        // copied at once because SQLite's buffer lasts only until the next step.
        auto t = sqlite3_column_text(st, i);
        row += t ? reinterpret_cast<const char*>(t) : "NULL";
      }
      out.push_back(row);
    }
    // sqlite3_close refuses to close a connection that still has unfinalized statements, so this
    // has to run before the destructor does. Finalizing a null statement does nothing.
    sqlite3_finalize(st);
    return out;
  }
  std::string one(const std::string& sql) {
    auto r = rows(sql);
    return r.empty() ? "<none>" : r[0];
  }
  // The database's error for the statement, or "" when it succeeds.
  std::string run(const std::string& sql) {
    char* msg = nullptr;
    // sqlite3_exec takes several statements separated by semicolons and stops at the first error,
    // which is what lets one call both roll back and release a savepoint.
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) == SQLITE_OK) return "";
    // The message is allocated by SQLite, so it is copied before sqlite3_free releases it. The
    // fallback "error" keeps the result non-empty, as callers read "" as success.
    std::string err = msg ? msg : "error";
    sqlite3_free(msg);
    return err;
  }
};

// Reads a tab-separated list from the test data directory. A file that can't be opened fails the
// test and yields an empty list. Blank lines and lines starting with # are skipped.
std::vector<std::vector<std::string>> readTsv(const std::string& file) {
  std::ifstream in(std::string(TB_MIGRATIONS_TESTDATA) + "/" + file);
  EXPECT_TRUE(in.good()) << file;
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::stringstream ss(line);
    // Splitting this way keeps an empty field in the middle of a line but drops one at its end:
    // "a, tab, tab, b" gives three fields, "a, tab" only one. A missing last value therefore needs
    // a visible placeholder such as "-".
    std::string f;
    while (std::getline(ss, f, '\t')) fields.push_back(f);
    out.push_back(fields);
  }
  return out;
}

// table -> its column lines "name TYPE notnull default pk", in order.
using Columns = std::map<std::string, std::vector<std::string>>;

// Files are applied in the order given, like migrations. A later file's line for a known table
// goes after that table's earlier columns, which matches ALTER TABLE ADD COLUMN, since that also
// appends. A line with the fields t, c, TEXT, 0, -, 0 becomes "c TEXT 0 NULL 0" under t.
Columns expectedColumns(const std::vector<std::string>& files) {
  Columns out;
  for (const auto& file : files) {
    for (const auto& f : readTsv(file)) {
      // The marker has to stand before the new columns of a rebuilt table, because it erases
      // whatever has been gathered for that table so far. at(1) throws if the table name is
      // missing.
      if (f[0] == "!rebuilt" || f[0] == "!dropped") {  // a table built anew (its columns follow in full) or gone
        out.erase(f.at(1));
        continue;
      }
      EXPECT_EQ(f.size(), 6u) << file << ": " << f[0];
      // The check above only records a failure, so a malformed line must also be skipped or the
      // indexing below would run past its fields.
      if (f.size() != 6) continue;
      // "-" stands for no default and "uuid" for the long expression above. Anything else is taken
      // as the literal text of the default, quotes included.
      std::string def = f[4] == "-" ? "NULL" : f[4] == "uuid" ? kUuidExpr : f[4];
      out[f[0]].push_back(f[1] + " " + f[2] + " " + f[3] + " " + def + " " + f[5]);
    }
  }
  return out;
}

// Reads back what SQLite holds, in the same line format as expectedColumns. Names beginning with
// sqlite_ are left out because those tables are SQLite's own.
Columns actualColumns(Db& db) {
  Columns out;
  for (const auto& t : db.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    // COALESCE is needed because joining a NULL with || makes the whole result NULL, which would
    // lose the line of a column without a default. "notnull" is quoted because it is also an SQL
    // keyword. pk is the column's place in the primary key counted from 1, or 0 outside it, so
    // composite keys are checked for order too.
    for (const auto& r :
         db.rows("SELECT name || ' ' || type || ' ' || \"notnull\" || ' ' || COALESCE(dflt_value, 'NULL') "
                 "|| ' ' || pk FROM pragma_table_info('" +
                 t + "') ORDER BY cid")) {
      out[t].push_back(r);
    }
  }
  return out;
}

std::set<std::string> keys(const Columns& c) {
  std::set<std::string> out;
  for (const auto& [k, v] : c) out.insert(k);
  return out;
}

void expectColumns(Db& db, const Columns& want) {
  Columns got = actualColumns(db);
  // This comparison is what catches a table that exists but isn't listed, since the loop below
  // walks only the listed ones.
  EXPECT_EQ(keys(got), keys(want));
  for (const auto& [table, cols] : want) {
    // operator[] adds an empty entry for a table that doesn't exist, so its columns are then
    // reported one by one as missing instead of failing on the lookup.
    const auto& have = got[table];
    // Runs to the longer of the two lists so that surplus columns show up as well as absent ones.
    // Comparison is by position: with a, b, c wanted and a, c found, column 1 reports c against b
    // and column 2 reports missing against c.
    for (size_t i = 0; i < std::max(have.size(), cols.size()); ++i) {
      EXPECT_EQ(i < have.size() ? have[i] : "<missing>", i < cols.size() ? cols[i] : "<extra>")
          << "table " << table << ", column " << i;
    }
  }
}

// Named indexes: "name table unique columns where". An index of a later file replaces one of the
// same name in an earlier file (a migration that made it again with other columns).
std::set<std::string> expectedIndexes(const std::vector<std::string>& files) {
  // Keyed by name so that a later line overwrites an earlier one. Unlike the column lists there is
  // no marker for removal, so a name once listed stays expected.
  std::map<std::string, std::string> byName;
  for (const auto& file : files) {
    for (const auto& f : readTsv(file))
      byName[f[0]] = f[0] + " ON " + f[1] + " unique=" + f[2] + " (" + f[3] + ") WHERE " + f[4];
  }
  std::set<std::string> out;
  for (const auto& [name, index] : byName) out.insert(index);
  return out;
}

std::set<std::string> actualIndexes(Db& db) {
  std::set<std::string> out;
  // Indexes that SQLite creates by itself for PRIMARY KEY and UNIQUE have no SQL text and are left
  // out here. The UNIQUE ones are covered by actualUniques.
  for (const auto& r : db.rows("SELECT name || '|' || tbl_name || '|' || sql FROM sqlite_master "
                               "WHERE type = 'index' AND sql IS NOT NULL")) {
    // Only the first two bars are separators. The statement text comes last because it may contain
    // bars of its own, for instance in a || expression.
    auto p1 = r.find('|'), p2 = r.find('|', p1 + 1);
    std::string name = r.substr(0, p1), table = r.substr(p1 + 1, p2 - p1 - 1), sql = r.substr(p2 + 1);
    std::string unique =
        db.one("SELECT \"unique\" FROM pragma_index_list('" + table + "') WHERE name = '" + name + "'");
    std::string cols;
    // index_xinfo is used because it reports the sort direction, which index_info doesn't. It also
    // lists the columns SQLite appends to find the table row, and key = 1 filters those out.
    for (const auto& c :
         db.rows("SELECT name, \"desc\" FROM pragma_index_xinfo('" + name + "') WHERE key = 1 ORDER BY seqno")) {
      // The row arrives as "name | flag", and bar + 3 skips the separator. "created_at | 1"
      // becomes "created_at DESC", and "created_at | 0" stays "created_at".
      auto bar = c.find(" | ");
      if (!cols.empty()) cols += ", ";
      std::string col = c.substr(0, bar);
      cols += (col == "NULL" ? "<expression>" : col) + (c.substr(bar + 3) == "1" ? " DESC" : "");
    }
    std::string where = "-";
    // SQLite keeps the text of CREATE INDEX as it was written, so the condition is compared as
    // text. The keyword must be upper case with a space on both sides to be found here, and the
    // list must repeat the condition exactly. 7 is the length of " WHERE ".
    auto w = sql.find(" WHERE ");
    if (w != std::string::npos) where = sql.substr(w + 7);
    out.insert(name + " ON " + table + " unique=" + unique + " (" + cols + ") WHERE " + where);
  }
  return out;
}

// Unique keys declared in the tables themselves: "table (columns)".
std::set<std::string> expectedUniques(const std::vector<std::string>& files) {
  // Later files can only add keys. The second field is the whole column list and must use ", "
  // between names, as actualUniques joins them that way.
  std::set<std::string> out;
  for (const auto& file : files) {
    for (const auto& f : readTsv(file)) out.insert(f[0] + " (" + f[1] + ")");
  }
  return out;
}

std::set<std::string> actualUniques(Db& db) {
  std::set<std::string> out;
  for (const auto& t : db.rows("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")) {
    // Origin 'u' marks an index made by a UNIQUE constraint. Those from CREATE INDEX have origin
    // 'c' and belong to actualIndexes, and primary keys have 'pk' and are checked through the pk
    // number of each column.
    for (const auto& idx : db.rows("SELECT name FROM pragma_index_list('" + t + "') WHERE origin = 'u'")) {
      std::string cols;
      for (const auto& c : db.rows("SELECT name FROM pragma_index_info('" + idx + "') ORDER BY seqno")) {
        cols += (cols.empty() ? "" : ", ") + c;
      }
      out.insert(t + " (" + cols + ")");
    }
  }
  return out;
}

// Keeps the migrations up to and including version max, in the order Files() gives them, so that a
// test can stop at an older schema.
std::vector<embed::File> upTo(int max) {
  std::vector<embed::File> out;
  for (const auto& f : Files()) {
    if (VersionOf(f.name) <= max) out.push_back(f);
  }
  return out;
}

// Pins the schema at version 44 to the base lists alone. Later changes belong in the *_added
// lists, because editing a base list to suit a newer migration would break this test.
TEST(Schema, At44MatchesTheColumnList) {
  Db db;
  Migrate(db.db, upTo(44));
  expectColumns(db, expectedColumns({"columns.tsv"}));
  EXPECT_EQ(actualIndexes(db), expectedIndexes({"indexes.tsv"}));
  EXPECT_EQ(actualUniques(db), expectedUniques({"uniques.tsv"}));
  EXPECT_EQ(db.one("SELECT name FROM sqlite_master WHERE type = 'trigger'"), "tenancies_sync_primary_tenant");
}

// Applies the base lists and then the additions, so a migration that changes a column, a named
// index or a table's unique key needs its entry in the matching *_added file.
TEST(Schema, LatestMatchesTheColumnListWithLaterAdditions) {
  Db db;
  Migrate(db.db);
  expectColumns(db, expectedColumns({"columns.tsv", "columns_added.tsv"}));
  EXPECT_EQ(actualIndexes(db), expectedIndexes({"indexes.tsv", "indexes_added.tsv"}));
  EXPECT_EQ(actualUniques(db), expectedUniques({"uniques.tsv", "uniques_added.tsv"}));
}

TEST(Schema, SeedRowsAndDefaults) {
  Db db;
  Migrate(db.db);
  EXPECT_TRUE(
      std::regex_match(db.one("SELECT value FROM tb_config WHERE key = 'instance_id'"), std::regex("[0-9a-f]{32}")));
  // The match is exact in both order and number, so a new seeded counter has to be added here at
  // its alphabetical place.
  EXPECT_THAT(db.rows("SELECT key || '=' || value FROM tb_usage ORDER BY key"),
              ElementsAre("bank_import_csv=0", "bank_import_manual=0", "bond_lodged=0", "esign_sent=0",
                          "inspections_created=0", "letters_sent=0", "reminders_sent=0", "templates_created=0",
                          "templates_used=0"));

  // Names just three columns so that the values read next come from the table's defaults. The tax
  // rate shows as 33.0 because SQLite writes a whole real number with its decimal part.
  ASSERT_EQ(db.run("INSERT INTO owners (id, email, full_name) VALUES ('o1', 'a@example.com', 'A')"), "");
  EXPECT_EQ(db.one("SELECT jurisdiction || ' ' || account_type || ' ' || tax_type || ' ' || tax_rate_pct || ' ' || "
                   "mileage_rate_cents_per_km FROM owners"),
            "NZ landlord individual 33.0 104");
  ASSERT_EQ(
      db.run("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('p1', 'o1', '1 Main St', 'Nelson')"),
      "");
  EXPECT_EQ(db.one(
                "SELECT listing_status || ' ' || amenities_bitmask || ' ' || accessibility || ' ' || country || ' ' || "
                "property_type FROM properties"),
            "unlisted 0 {} NZ residential");

  // Generated ids: version-4 UUIDs in lower case, or 32 hex digits.
  ASSERT_EQ(db.run("INSERT INTO login_events (owner_id) VALUES ('o1'), ('o1')"), "");
  // Two rows were inserted by one statement, so this also shows that the default is worked out per
  // row: a repeated id would collide if id is the key.
  for (const auto& id : db.rows("SELECT id FROM login_events")) {
    EXPECT_TRUE(std::regex_match(id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << id;
  }
  ASSERT_EQ(
      db.run(
          "INSERT INTO sh_pomrel_pending (email_sha256, date_due, paid, days_late) VALUES ('h', '2024-01-01', 1, 0)"),
      "");
  EXPECT_TRUE(std::regex_match(db.one("SELECT id || ' ' || signal_type FROM sh_pomrel_pending"),
                               std::regex("[0-9a-f]{32} period")));
  EXPECT_EQ(db.one("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sh_quorlith_pending'"), "0");

  ASSERT_EQ(
      db.run(
          "INSERT INTO sh_cdr_oauth_states (state, owner_id, provider, callback_url) VALUES ('s', 'o1', 'x', '/cb')"),
      "");
  // Julian days times 1440 gives minutes, so the default expiry must lie about 15 minutes after
  // creation. The range leaves six seconds either way for floating-point rounding.
  EXPECT_EQ(
      db.one(
          "SELECT (julianday(expires_at) - julianday(created_at)) * 1440 BETWEEN 14.9 AND 15.1 FROM sh_cdr_oauth_states"),
      "1");
  ASSERT_EQ(
      db.run("INSERT INTO tribunal_damage_items (id, owner_id, case_id, description) VALUES ('d1', 'o1', 'c1', 'x')"),
      "");
  EXPECT_EQ(
      db.one(
          "SELECT damage_date = date('now') AND useful_life_years = 10 AND item_type = 'other' FROM tribunal_damage_items"),
      "1");
}

TEST(Schema, TriggerAddsThePrimaryTenantOnce) {
  Db db;
  Migrate(db.db);
  // Only the tenancy is inserted, and no owner, property or tenant rows exist for its ids. The row
  // found in tenancy_tenants next can therefore come only from the trigger.
  ASSERT_EQ(
      db.run(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ('ty1', 'o1', 'p1', 't1', '2024-01-01')"),
      "");
  EXPECT_THAT(db.rows("SELECT tenancy_id || ' ' || tenant_id || ' ' || owner_id FROM tenancy_tenants"),
              ElementsAre("ty1 t1 o1"));
  // A second primary-tenant row for the same tenancy is refused; features that add it again use OR IGNORE.
  EXPECT_NE(db.run("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ('ty1', 't1', 'o1')"), "");
  EXPECT_EQ(db.run(
                "INSERT OR IGNORE INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ('ty1', 't1', 'o1')"),
            "");
  EXPECT_EQ(db.run("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ('ty1', 't2', 'o1')"), "");
  // The two rows are the trigger's t1 and the added t2, which confirms that OR IGNORE reported
  // success without storing a duplicate.
  EXPECT_EQ(db.one("SELECT COUNT(*) FROM tenancy_tenants"), "2");
}

TEST(Schema, KeysAndChecksRefuseWhatTheyShould) {
  struct Case {
    const char* name;
    std::vector<std::string> setup;  // all must succeed
    std::string stmt;
    bool refused;
  };
  // One character on either side of the limit: 1000 must be accepted and 1001 refused.
  const std::string long1001(1001, 'x'), long1000(1000, 'x');
  const std::string insp =
      "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type, tenant_comment) VALUES ";
  // A bank line with its feed's id and its import's hash.
  const auto txn = [](const char* id, const char* owner, const char* date, long long cents,
                      std::optional<std::string> provider, std::optional<std::string> hash) {
    // The cases use this to show what identifies a bank line. A provider id blocks a repeat within
    // one owner but not for another, a repeated import hash is refused even with a different date
    // and amount, and lines with neither may be identical.
    return moneyfixture::lineRowsSQL({{.id = id,
                                       .owner = owner,
                                       .date = date,
                                       .cents = cents,
                                       .providerID = std::move(provider),
                                       .importHash = std::move(hash)}});
  };
  // Where both rows carry an id, the two ids differ, so that a refusal comes from the key under
  // test and not from the id. Other values often differ as well: the second rent row has 60000
  // instead of 50000 and must still be refused for sharing the day. Cases marked false guard
  // against a rule that is too strict.
  const Case cases[] = {
      {"second account with the same e-mail",
       {"INSERT INTO owners (id, email, full_name) VALUES ('o1', 'a@example.com', 'A')"},
       "INSERT INTO owners (id, email, full_name) VALUES ('o2', 'a@example.com', 'B')",
       true},
      {"second access grant for the same user",
       {"INSERT INTO owner_access (owner_id, user_id) VALUES ('o1', 'u1')"},
       "INSERT INTO owner_access (owner_id, user_id) VALUES ('o1', 'u1')",
       true},
      {"second vote on the same request",
       {"INSERT INTO feature_request_votes (owner_id, feature_request_id) VALUES ('o1', 'f1')"},
       "INSERT INTO feature_request_votes (owner_id, feature_request_id) VALUES ('o1', 'f1')",
       true},
      {"two reset tokens with one hash",
       {"INSERT INTO password_reset_tokens (token_hash, expires_at) VALUES ('h', '2030-01-01')"},
       "INSERT INTO password_reset_tokens (token_hash, expires_at) VALUES ('h', '2031-01-01')",
       true},
      {"second compliance record of an item",
       {"INSERT INTO property_compliance (id, owner_id, property_id, item_key) VALUES ('c1', 'o1', 'p1', 'smoke')"},
       "INSERT INTO property_compliance (id, owner_id, property_id, item_key) VALUES ('c2', 'o1', 'p1', 'smoke')",
       true},
      {"second market snapshot",
       {"INSERT INTO market_rent_snapshots (id, ta, period, median_weekly, lower_q, upper_q) VALUES ('m1', 'W', '2024-01', 1, 1, 1)"},
       "INSERT INTO market_rent_snapshots (id, ta, period, median_weekly, lower_q, upper_q) VALUES ('m2', 'W', '2024-01', 2, 2, 2)",
       true},
      {"two rent rows on one day",
       {moneyfixture::rentRowsSQL({{"r1", "o1", "p1", "2024-01-01", 50000}})},
       moneyfixture::rentRowsSQL({{"r2", "o1", "p1", "2024-01-01", 60000}}),
       true},
      {"second checklist of a tenancy",
       {"INSERT INTO tenancy_checklist (id, owner_id, tenancy_id) VALUES ('k1', 'o1', 'ty1')"},
       "INSERT INTO tenancy_checklist (id, owner_id, tenancy_id) VALUES ('k2', 'o1', 'ty1')",
       true},
      {"second opt-out of one address",
       {"INSERT INTO payment_notification_optouts (id, tenancy_id, tenant_email) VALUES ('x1', 'ty1', 'a@example.com')"},
       "INSERT INTO payment_notification_optouts (id, tenancy_id, tenant_email) VALUES ('x2', 'ty1', 'a@example.com')",
       true},
      {"second reminder record of one stage and period",
       {"INSERT INTO auto_reminder_log (id, owner_id, tenancy_id, stage, period_start) VALUES ('a1', 'o1', 'ty1', 'formal', '2024-01-01')"},
       "INSERT INTO auto_reminder_log (id, owner_id, tenancy_id, stage, period_start) VALUES ('a2', 'o1', 'ty1', 'formal', '2024-01-01')",
       true},
      {"tenant comment of 1001 characters",
       {},
       insp + "('i1', 'o1', 'p1', '2024-01-01', 'routine', '" + long1001 + "')",
       true},
      {"tenant comment of 1000 characters",
       {},
       insp + "('i1', 'o1', 'p1', '2024-01-01', 'routine', '" + long1000 + "')",
       false},
      {"bank line already stored",
       {txn("t1", "o1", "2024-01-01", 100, "P1", std::nullopt)},
       txn("t2", "o1", "2024-01-01", 100, "P1", std::nullopt),
       true},
      {"same provider id in another account",
       {txn("t1", "o1", "2024-01-01", 100, "P1", std::nullopt)},
       txn("t2", "o2", "2024-01-01", 100, "P1", std::nullopt),
       false},
      {"statement row imported twice",
       {txn("t1", "o1", "2024-01-01", 100, std::nullopt, "H")},
       txn("t2", "o1", "2024-01-02", 200, std::nullopt, "H"),
       true},
      {"two manual entries of one day and amount",
       {txn("t1", "o1", "2024-01-01", 100, std::nullopt, std::nullopt)},
       txn("t2", "o1", "2024-01-01", 100, std::nullopt, std::nullopt),
       false},
      {"second match of a transaction",
       {moneyfixture::matchRowsSQL({{"m1", "o1", "t1", "ty1"}})},
       moneyfixture::matchRowsSQL({{"m2", "o1", "t1", "ty2", "exact"}}),
       true},
      {"second reputation observation",
       {"INSERT INTO sh_pomrel_pending (email_sha256, date_due, paid, days_late) VALUES ('h', '2024-01-01', 1, 0)"},
       "INSERT INTO sh_pomrel_pending (email_sha256, date_due, paid, days_late) VALUES ('h', '2024-01-01', 0, 3)",
       true},
      {"message key sent by another account",
       {"INSERT INTO sent_emails (id, owner_id, message_key, to_email, subject) VALUES ('s1', 'o1', 'k', 'a@example.com', 'x')"},
       "INSERT INTO sent_emails (id, owner_id, message_key, to_email, subject) VALUES ('s2', 'o2', 'k', 'b@example.com', 'y')",
       true},
      {"inbound message fetched twice",
       {"INSERT INTO inbound_emails (owner_id, message_id, from_email, to_email) VALUES ('o1', '<m@x>', 'a@example.com', 'b@example.com')"},
       "INSERT INTO inbound_emails (owner_id, message_id, from_email, to_email) VALUES ('o1', '<m@x>', 'a@example.com', 'b@example.com')",
       true},
      {"consent of another kind",
       {},
       "INSERT INTO applicant_consent_log (id, tenant_profile_id, consent_type, consented) VALUES ('c1', 'tp', 'marketing', 1)",
       true},
      {"credit check consent",
       {},
       "INSERT INTO applicant_consent_log (id, tenant_profile_id, consent_type, consented) VALUES ('c1', 'tp', 'credit_check', 1)",
       false},
      {"credit request status outside the list",
       {},
       "INSERT INTO credit_report_requests (id, tenant_profile_id, owner_id, amount_cents, status) VALUES ('r1', 'tp', 'o1', 100, 'paid')",
       true},
      {"credit request ready",
       {},
       "INSERT INTO credit_report_requests (id, tenant_profile_id, owner_id, amount_cents, status) VALUES ('r1', 'tp', 'o1', 100, 'ready')",
       false},
  };
  // One migrated database serves all the cases, which is why each is wrapped in a savepoint and
  // undone afterwards.
  Db db;
  Migrate(db.db);
  for (const auto& c : cases) {
    // Each case starts from the empty schema.
    ASSERT_EQ(db.run("SAVEPOINT one_case"), "");
    for (const auto& s : c.setup) ASSERT_EQ(db.run(s), "") << c.name << ": " << s;
    std::string err = db.run(c.stmt);
    EXPECT_EQ(!err.empty(), c.refused) << c.name << ": " << err;
    // ROLLBACK TO undoes the work but leaves the savepoint open, so RELEASE is needed to close it.
    // Without it the savepoints would nest deeper with each case. A refused statement undoes only
    // itself, so the savepoint is still there to return to.
    ASSERT_EQ(db.run("ROLLBACK TO one_case; RELEASE one_case"), "");
  }
}

// SQLite rejects ON CONFLICT with named columns unless a unique key on exactly those columns
// exists, so such a statement would fail on its first run if the key were missing.
TEST(Schema, UpsertTargetsOfLaterTables) {
  Db db;
  Migrate(db.db);
  struct Case {
    const char* name;
    std::string stmt;  // run twice
    std::string check;
    std::string want;
  };
  // The updates leave a trace that tells an update from an ignored or doubled insert. The template
  // goes from date=0 to date=0+, and the land value from 100 to 100 + 1 = 101, each with a count
  // of 1. The opt-out case matters because an ordinary unique key treats NULLs as different, so a
  // count of 1 needs a key under which a missing owner and value compare equal.
  const Case cases[] = {
      {"bank template replaced per owner and bank name",
       "INSERT INTO csv_import_templates (owner_id, bank_name, template_spec) VALUES ('o1', 'Kiwibank', 'date=0') "
       "ON CONFLICT (owner_id, bank_name) DO UPDATE SET template_spec = template_spec || '+', updated_at = datetime('now')",
       "SELECT COUNT(*) || ' ' || MAX(template_spec) FROM csv_import_templates", "1 date=0+"},
      {"land tax saved per property and year",
       "INSERT INTO au_land_tax (owner_id, property_id, assessment_year, assessed_land_value_cents) VALUES ('o1', 'p1', 2024, 100) "
       "ON CONFLICT (property_id, assessment_year) DO UPDATE SET assessed_land_value_cents = excluded.assessed_land_value_cents + 1",
       "SELECT COUNT(*) || ' ' || MAX(assessed_land_value_cents) FROM au_land_tax", "1 101"},
      {"end-of-tenancy checklist saved per tenancy",
       "INSERT INTO end_of_tenancy (owner_id, tenancy_id, notice_by) VALUES ('o1', 'ty1', 'tenant') "
       "ON CONFLICT (tenancy_id) DO UPDATE SET notice_by = 'mutual', updated_at = datetime('now')",
       "SELECT COUNT(*) || ' ' || MAX(notice_by) FROM end_of_tenancy", "1 mutual"},
      {"repeated opt-out without owner or value",
       "INSERT INTO email_unsubscribes (recipient_email, scope_kind, scope_value, owner_id) VALUES ('A@example.com', 'all', NULL, NULL) "
       "ON CONFLICT DO NOTHING",
       "SELECT COUNT(*) FROM email_unsubscribes", "1"},
      {"invitation reference kept once",
       "INSERT INTO invite_refs (token, tenant_email, landlord_email) VALUES ('abc', 't@example.com', 'l@example.com') "
       "ON CONFLICT (token) DO NOTHING",
       "SELECT COUNT(*) FROM invite_refs", "1"},
  };
  for (const auto& c : cases) {
    ASSERT_EQ(db.run(c.stmt), "") << c.name;
    // The second run is the one that meets the conflict. Nothing is rolled back here, so rows stay
    // for the checks after the loop.
    ASSERT_EQ(db.run(c.stmt), "") << c.name;
    EXPECT_EQ(db.one(c.check), c.want) << c.name;
  }
  // Different scopes of one recipient are separate opt-outs.
  EXPECT_EQ(db.run("INSERT INTO email_unsubscribes (recipient_email, scope_kind, scope_value, owner_id) "
                   "VALUES ('a@example.com', 'tenancy', 'ty1', 'o1')"),
            "");
  // One opt-out was left by the cases above and one was just added.
  EXPECT_EQ(db.one("SELECT COUNT(*) FROM email_unsubscribes"), "2");
  // A message gets its id and time from the database.
  ASSERT_EQ(
      db.run(
          "INSERT INTO tenancy_messages (owner_id, tenancy_id, sender_role, body) VALUES ('o1', 'ty1', 'owner', 'Hi')"),
      "");
  EXPECT_EQ(db.one("SELECT length(id) = 36 AND created_at IS NOT NULL FROM tenancy_messages"), "1");
}

TEST(Schema, BankTemplatesSurviveTheirRebuild) {
  Db db;
  // Stops before the rebuild so that rows can be stored in the old shape, with name and mapping.
  // The later Migrate call takes the same database the rest of the way.
  Migrate(db.db, upTo(47));
  ASSERT_EQ(db.run("INSERT INTO csv_import_templates (id, owner_id, name, mapping, created_at) VALUES "
                   "('a', 'o1', 'ASB', '{\"d\":0}', '2024-01-01'), ('b', 'o1', 'ASB', '{}', '2024-02-01'), "
                   "('c', 'o2', 'ASB', '{}', '2024-03-01')"),
            "");
  Migrate(db.db);
  // name becomes bank_name and mapping becomes template_spec. Rows a and b share owner o1 and bank
  // ASB, which the new key allows once, so a, the earlier one, stays and b goes. Row c has the
  // same bank but another owner and is kept.
  EXPECT_THAT(
      db.rows(
          "SELECT id || ' ' || owner_id || ' ' || bank_name || ' ' || template_spec FROM csv_import_templates ORDER BY id"),
      ElementsAre("a o1 ASB {\"d\":0}", "c o2 ASB {}"));
}

TEST(Schema, SignoffIndexCoversOnlyOpenSignoffs) {
  Db db;
  Migrate(db.db);
  // SQLite uses a partial index only when the query's own conditions imply the index's, so these
  // two conditions are part of the test. The plan is chosen with the table empty, and the check
  // looks only for the index name in the plan's text.
  auto plan = db.rows(
      "EXPLAIN QUERY PLAN SELECT id FROM inspections WHERE signoff_requested_at IS NOT NULL "
      "AND tenant_acknowledged_at IS NULL ORDER BY completed_at");
  std::string all;
  for (const auto& p : plan) all += p + "\n";
  EXPECT_NE(all.find("idx_inspections_signoff_open"), std::string::npos) << all;
}

}  // namespace
}  // namespace migrations
