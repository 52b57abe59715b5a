// Tests of the migration runner: statement splitting, file numbering, ordering, idempotence and failures.
#include "store/migrations/migrate.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sqlite3.h>
#include <algorithm>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ledger/money_fixture_testing.h"
#include "rent/annual_fill.h"
#include "rent/periods.h"
#include "runtime/log.h"

namespace migrations {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// An in-memory database that lives as long as the object. Copying is disabled because two owners
// of one handle would close it twice.
struct Db {
  sqlite3* db = nullptr;
  Db() { EXPECT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK); }
  ~Db() { sqlite3_close(db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  // Gives the first column of each row as text, with SQL NULL as the word "NULL". When the query
  // does not compile, the expectation fails, the step on a null statement yields no row, and the
  // result is empty.
  std::vector<std::string> column(const std::string& sql) {
    std::vector<std::string> out;
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    while (sqlite3_step(st) == SQLITE_ROW) {
      auto t = sqlite3_column_text(st, 0);
      out.emplace_back(t ? reinterpret_cast<const char*>(t) : "NULL");
    }
    sqlite3_finalize(st);
    return out;
  }
  // sqlite3_exec runs all statements in the text and stops at the first that fails, so the tests
  // can join several fixtures with semicolons. The text is not split by the code under test.
  bool exec(const std::string& sql) { return sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK; }
};

// Captures log lines at every level for the life of the object.
struct LogCapture {
  std::string text;
  // The logger is given the address of text, so the object must stay where it is while it
  // captures. The destructor detaches it before the string goes away and sets the level to Info,
  // whatever it was before.
  LogCapture() {
    logging::SetMinLevel(logging::Level::Debug);
    logging::SetCapture(&text);
  }
  ~LogCapture() {
    logging::SetCapture(nullptr);
    logging::SetMinLevel(logging::Level::Info);
  }
  int count(const std::string& needle) const {
    int n = 0;
    // The search resumes one character after each hit, so overlapping occurrences would be counted
    // separately. The needles used here do not overlap themselves.
    for (size_t p = text.find(needle); p != std::string::npos; p = text.find(needle, p + 1)) ++n;
    return n;
  }
};

// Stands in for an older executable: migrating with this set leaves a database as it was at that
// number. The overload taking a set of files does not call MakeUpkeep, so the generated triggers
// are not made until the plain Migrate runs.
std::vector<embed::File> upTo(int max) {
  std::vector<embed::File> out;
  for (const auto& f : Files()) {
    if (VersionOf(f.name) <= max) out.push_back(f);
  }
  return out;
}

TEST(SplitStatements, Cases) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"plain", "SELECT 1; SELECT 2;", {"SELECT 1", "SELECT 2"}},
      {"last without semicolon", "SELECT 1;\n  SELECT 2  \n", {"SELECT 1", "SELECT 2"}},
      {"semicolon in literal", "INSERT INTO t VALUES ('a;b'); SELECT 1", {"INSERT INTO t VALUES ('a;b')", "SELECT 1"}},
      {"doubled quote stays in literal", "SELECT 'it''s; fine'; SELECT 2", {"SELECT 'it''s; fine'", "SELECT 2"}},
      {"hyphens in literal", "SELECT '--x'; SELECT 2", {"SELECT '--x'", "SELECT 2"}},
      {"comment dropped", "-- head; note\nSELECT 1; -- tail\n", {"SELECT 1"}},
      {"only comments", "-- one\n-- two;\n\n", {}},
      {"trigger body is one statement",
       "CREATE TRIGGER x AFTER INSERT ON t BEGIN INSERT INTO u VALUES (1); DELETE FROM v; END; SELECT 1",
       {"CREATE TRIGGER x AFTER INSERT ON t BEGIN INSERT INTO u VALUES (1); DELETE FROM v; END", "SELECT 1"}},
      {"keywords in any case",
       "create trigger x after insert on t begin select 1; end; select 2",
       {"create trigger x after insert on t begin select 1; end", "select 2"}},
      {"CASE inside a trigger body",
       "CREATE TRIGGER x AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN 1 THEN 2 END; SELECT 3; END; SELECT 4",
       {"CREATE TRIGGER x AFTER INSERT ON t BEGIN UPDATE t SET a = CASE WHEN 1 THEN 2 END; SELECT 3; END", "SELECT 4"}},
      {"words that only contain the keywords",
       "SELECT begin_date, legend, end_x FROM t; SELECT 2",
       {"SELECT begin_date, legend, end_x FROM t", "SELECT 2"}},
      {"END outside a block", "SELECT 1 AS end; SELECT 2", {"SELECT 1 AS end", "SELECT 2"}},
  };
  // The case's name is printed on a mismatch, since the loop itself does not tell which row of the
  // table failed.
  for (const auto& c : cases) {
    EXPECT_EQ(SplitStatements(c.text), c.want) << c.name;
  }
}

TEST(VersionOf, Names) {
  EXPECT_EQ(VersionOf("001_init.sql"), 1);
  // Leading zeros are optional, so 9 and 009 are the same number.
  EXPECT_EQ(VersionOf("9_x.sql"), 9);
  EXPECT_EQ(VersionOf("045_x_y.sql"), 45);
  EXPECT_EQ(VersionOf("x_9.sql"), -1);
  // With no underscore the whole name would have to be a number, and it is not.
  EXPECT_EQ(VersionOf("12.sql"), -1);
  EXPECT_EQ(VersionOf("001_init.txt"), -1);
  EXPECT_EQ(VersionOf("testdata/001_x.sql"), -1);
  // There is an underscore but nothing before it, which is refused rather than read as 0.
  EXPECT_EQ(VersionOf("_x.sql"), -1);
}

TEST(Migrate, FreshDatabaseReachesLatestOnceAndRestartAppliesNothing) {
  Db db;
  LogCapture log;
  Migrate(db.db);

  // Every file's version once (numbers reserved for work still to come leave gaps).
  std::vector<int> versions;
  for (const auto& f : Files()) versions.push_back(VersionOf(f.name));
  // Sorted as numbers before they become text, because the query below orders an integer column;
  // sorting the strings would put "10" before "9" once the widths differ. Two files of one number
  // would make this list longer than the table and fail the test.
  std::sort(versions.begin(), versions.end());
  std::vector<std::string> want;
  for (int v : versions) want.push_back(std::to_string(v));
  // A lower bound, so adding migrations does not break the test, while an embedded set that came
  // out empty or cut short does.
  EXPECT_GE(Latest(), 44);
  EXPECT_EQ(versions.back(), Latest());
  EXPECT_EQ(db.column("SELECT version FROM schema_version ORDER BY version"), want);
  EXPECT_EQ(log.count("sqlitestore: applying migration"), static_cast<int>(versions.size()));
  // Older files repeat columns that the base schema already has; those statements are skipped.
  EXPECT_THAT(log.text, HasSubstr("sqlitestore: column already exists, skipping"));
  // Each of these files must have had at least one statement skipped: the skip line carries the
  // file's name in its migration field.
  for (const char* file : {"004_", "005_", "006_", "007_", "010_", "012_"}) {
    EXPECT_THAT(log.text, HasSubstr(std::string("migration=") + file)) << file;
  }

  EXPECT_EQ(log.count("sqlitestore: migrations applied"), 1);
  // Emptied so that the counts below speak of the second run alone.
  log.text.clear();
  Migrate(db.db);
  EXPECT_EQ(log.count("sqlitestore: applying migration"), 0);
  EXPECT_EQ(log.count("sqlitestore: schema up to date"), 1);
  EXPECT_EQ(db.column("SELECT COUNT(*) FROM schema_version"), std::vector<std::string>{std::to_string(want.size())});
}

TEST(Migrate, DatabaseAtVersion41GetsOnlyTheLaterFiles) {
  Db db;
  // Kept in a variable because its size is needed later to work out how many files the second run
  // must apply.
  auto first = upTo(41);
  Migrate(db.db, first);
  ASSERT_EQ(db.column("SELECT MAX(version) FROM schema_version"), std::vector<std::string>{"41"});
  // A row written between the two runs, to show that the later files alter the table without
  // losing its content.
  ASSERT_TRUE(db.exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ('t1', 'o1', 'Kim')"));

  // Capturing begins after the first run, so a line naming file 041 could only come from applying
  // it a second time.
  LogCapture log;
  Migrate(db.db);
  EXPECT_THAT(log.text, Not(HasSubstr("file=041_")));
  EXPECT_THAT(log.text, HasSubstr("file=042_tenants_xero_contact_id.sql"));
  // The remaining files are counted from the embedded set, so the expectation grows with it.
  EXPECT_EQ(log.count("sqlitestore: applying migration"), static_cast<int>(Files().size() - first.size()));
  EXPECT_EQ(db.column("SELECT COUNT(*) FROM schema_version"), std::vector<std::string>{std::to_string(Files().size())});
  // The old row has the column that 042 adds, without a value: COALESCE turns the NULL into
  // "none".
  EXPECT_EQ(db.column("SELECT full_name || '/' || COALESCE(xero_contact_id, 'none') FROM tenants"),
            std::vector<std::string>{"Kim/none"});
}

TEST(Migrate, CompletedInspectionsGetTheirCompletionTime) {
  Db db;
  // Both inspections are written at version 43, so a later file has to fill in the time. The
  // completed one takes its updated_at; the scheduled one has an updated_at too and must stay
  // without a completion time.
  Migrate(db.db, upTo(43));
  ASSERT_TRUE(db.exec(
      "INSERT INTO inspections (id, owner_id, property_id, inspection_date, inspection_type, status, updated_at) VALUES "
      "('i1', 'o', 'p', '2024-01-01', 'routine', 'completed', '2024-01-02 10:00:00'),"
      "('i2', 'o', 'p', '2024-01-01', 'routine', 'scheduled', '2024-01-03 10:00:00')"));
  Migrate(db.db);
  EXPECT_EQ(db.column("SELECT COALESCE(completed_at, 'NULL') FROM inspections ORDER BY id"),
            (std::vector<std::string>{"2024-01-02 10:00:00", "NULL"}));
}

TEST(Migrate, KeptPaymentTotalsAndMonthAndDayIncomeOfExistingMatchedCredits) {
  Db db;
  // Stops at 72 so that the lines and matches are already there when the totals are first worked
  // out, and the figures come from the migration's own fill and not from later writes.
  Migrate(db.db, upTo(72));
  ASSERT_TRUE(db.exec(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, arrears_from) VALUES "
      "('t1', 'o', 'p', 'n', '2025-12-01', '2026-01-10'), ('t2', 'o', 'p', 'n', '2025-01-01', NULL);" +
      moneyfixture::lineRowsSQL({{"x1", "o", "2026-01-05", 10000, "rent", "matched"},
                                 {"x2", "o", "2026-01-20", 20000, "rent", "matched"},
                                 {"x3", "o", "2026-01-25", -5000, "refund", "matched"},
                                 {"x4", "o", "2026-02-01", 30000, "rent", "ignored"}}) +
      ";" +
      moneyfixture::matchRowsSQL(
          {{"m1", "o", "x1", "t1"}, {"m2", "o", "x2", "t1"}, {"m3", "o", "x3", "t1"}, {"m4", "o", "x4", "t1"}})));
  Migrate(db.db);
  // The latest payment is the latest day row's; a tenancy of no income has no row.
  EXPECT_EQ(db.column("SELECT tenancy_id || ' ' || paid_cents || ' ' || COALESCE((SELECT MAX(d.income_date) FROM "
                      "tenancy_day_income d WHERE d.tenancy_id = pt.tenancy_id), '-') || ' ' || received_cents || ' ' "
                      "|| received_count FROM tenancy_payment_totals pt ORDER BY tenancy_id"),
            (std::vector<std::string>{"t1 20000 2026-01-20 30000 2"}));
  // The month sums the same two credits, 10000 + 20000, under the tenancy's property. February has
  // no row because its one line is ignored.
  EXPECT_EQ(db.column("SELECT property_id || ' ' || income_month || ' ' || income_cents || ' ' || income_count "
                      "FROM property_month_income ORDER BY property_id, income_month"),
            (std::vector<std::string>{"p 2026-01 30000 2"}));
  EXPECT_EQ(db.column("SELECT tenancy_id || ' ' || income_date || ' ' || income_cents || ' ' || income_count "
                      "FROM tenancy_day_income ORDER BY tenancy_id, income_date"),
            (std::vector<std::string>{"t1 2026-01-05 10000 1", "t1 2026-01-20 20000 1"}));
}

TEST(Migrate, PropertyMonthsOfExistingIncomeFollowTheDayRows) {
  // Matched income kept before a tenancy's months were summed from its day rows: the property
  // months keep what they counted, and each write after the migration moves them as the ledger
  // says (a property month is its tenancies' matched credits in the month, by the property each
  // tenancy is on now).
  Db db;
  // t1 and t2 share property p1 and t3 is on p2, so the figures below show both the adding up of
  // tenancies within a property and the moves between properties.
  Migrate(db.db, upTo(1307));
  ASSERT_TRUE(db.exec(
      "INSERT INTO owners (id, email, full_name) VALUES ('o', 'o@example.com', 'O');"
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES "
      "('t1', 'o', 'p1', 'n', '2025-01-01'), ('t2', 'o', 'p1', 'n', '2025-01-01'), ('t3', 'o', 'p2', 'n', '2025-01-01');" +
      moneyfixture::lineRowsSQL({{"x1", "o", "2026-01-05", 10000, "rent", "matched"},
                                 {"x2", "o", "2026-01-31", 20000, "rent", "matched"},
                                 {"x3", "o", "2026-02-01", 5000, "rent", "matched"},
                                 {"x4", "o", "2026-01-07", 7000, "rent", "matched"}}) +
      ";" +
      moneyfixture::matchRowsSQL(
          {{"m1", "o", "x1", "t1"}, {"m2", "o", "x2", "t2"}, {"m3", "o", "x3", "t1"}, {"m4", "o", "x4", "t3"}})));
  Migrate(db.db);
  // The pattern covers a table, index or trigger of that name, so nothing that kept the former
  // months may remain.
  EXPECT_EQ(db.column("SELECT COUNT(*) FROM sqlite_master WHERE name LIKE '%tenancy_month_income%'"),
            std::vector<std::string>{"0"});
  // Two readings of the same months, in the same text form: kept is what the triggers maintain,
  // worked sums the matches and lines afresh. After each step they must agree row for row.
  const std::string kept =
      "SELECT property_id || ' ' || income_month || ' ' || income_cents || ' ' || income_count "
      "FROM property_month_income WHERE owner_id = 'o' ORDER BY 1";
  const std::string worked =
      "SELECT t.property_id || ' ' || SUBSTR(tx.txn_date, 1, 7) || ' ' || SUM(tx.amount_cents) || ' ' || COUNT(*) "
      "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = tm.owner_id "
      "JOIN tenancies t ON t.id = tm.tenancy_id AND t.owner_id = tm.owner_id WHERE tm.owner_id = 'o' "
      "AND tx.amount_cents > 0 AND tx.match_status = 'matched' GROUP BY t.property_id, SUBSTR(tx.txn_date, 1, 7) "
      "ORDER BY 1";
  // In January p1 has x1 of t1 and x2 of t2, 10000 + 20000. The date 2026-01-31 still belongs to
  // January and 2026-02-01 starts p1's February with 5000.
  EXPECT_EQ(db.column(kept),
            (std::vector<std::string>{"p1 2026-01 30000 2", "p1 2026-02 5000 1", "p2 2026-01 7000 1"}));
  // The steps build on one another, and each goes through a different kind of write: inserting,
  // deleting and updating matches, changing a line's amount, date or status, and moving or
  // deleting a tenancy.
  const std::pair<const char*, std::string> steps[] = {
      {"a line matched", moneyfixture::lineRowsSQL({{"x5", "o", "2026-02-10", 3000, "rent", "matched"}}) + ";" +
                             moneyfixture::matchRowsSQL({{"m5", "o", "x5", "t2"}})},
      {"a match taken away", moneyfixture::matchRemovedSQL("m1")},
      {"an amount changed", moneyfixture::lineAmountSQL("x3", 6000)},
      {"a line moved to the next month", moneyfixture::lineDateSQL("x2", "2026-02-01")},
      {"a match moved to a tenancy of the other property", moneyfixture::matchMovedSQL("m5", "t3")},
      {"a line ignored", moneyfixture::lineStatusSQL("x4", "ignored")},
      {"a tenancy moved to the other property", "UPDATE tenancies SET property_id = 'p2' WHERE id = 't2'"},
      {"a tenancy removed", "DELETE FROM tenancies WHERE id = 't1'"},
  };
  // Comparing after each step makes the first wrong one show up under its own name, before later
  // steps can hide the difference.
  for (const auto& [what, sql] : steps) {
    ASSERT_TRUE(db.exec(sql)) << what << ": " << sqlite3_errmsg(db.db);
    EXPECT_EQ(db.column(kept), db.column(worked)) << what;
  }
  // A fixed result, in case both queries went wrong alike. What remains is x2 of 20000, moved to
  // February and then to p2 with t2, and x5 of 3000, moved to t3: 23000 in 2 lines. The months of
  // p1 are gone with the lines taken from them and with t1.
  EXPECT_EQ(db.column(kept), (std::vector<std::string>{"p2 2026-02 23000 2"}));
}

TEST(Migrate, TextIndexesTakeTheGeneratedUpkeepLosingNoWrite) {
  // A database migrated before the generated upkeep (the log's index kept by the triggers its
  // migration wrote, the bank lines' by none) takes the generated triggers: a line and a log entry
  // written, edited or deleted before they came are found as they are now, and every write after
  // is followed.
  Db db;
  Migrate(db.db, upTo(2060));
  // Lists the triggers on the two tables whose text names one of the indexes. Other upkeep on the
  // same tables is left out, so the lists below can be exact.
  const auto triggers = [&] {
    return db.column(
        "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN ('transactions', 'crm_log') AND "
        "(sql LIKE '%transactions_text%' OR sql LIKE '%crm_log_text%') ORDER BY name");
  };
  // The starting point: the log's three triggers exist, while nothing follows the bank lines.
  ASSERT_THAT(triggers(), ElementsAre("crm_log_text_delete", "crm_log_text_insert", "crm_log_text_update"));
  ASSERT_TRUE(db.exec(
      "INSERT INTO owners (id, email, full_name) VALUES ('o', 'o@example.com', 'O');" +
      moneyfixture::lineRowsSQL(
          {{"x1", "o", "2026-01-05", 100, "walrus rent"}, {"x2", "o", "2026-01-06", 100, "gannet rent"}}) +
      ";INSERT INTO crm_log (id, owner_id, body) VALUES ('c1', 'o', 'about the penguin'), ('c2', 'o', 'kea');"));
  // Up to the migration that drops the written triggers; its successors and the generated set not yet made.
  std::vector<embed::File> dropped = upTo(2060);
  // The file is found by a part of its name, so its number does not have to be repeated here.
  for (const auto& f : Files())
    if (std::string_view(f.name).find("_text_index_upkeep_generated") != std::string_view::npos) dropped.push_back(f);
  // Exactly one file must have been added. If the name no longer matched, the stretch without
  // triggers would never come about and the rest would show nothing.
  ASSERT_EQ(dropped.size(), upTo(2060).size() + 1);
  // This overload leaves MakeUpkeep out, which opens the gap the test needs: the old triggers are
  // dropped and the generated ones are not there yet.
  Migrate(db.db, dropped);
  EXPECT_THAT(triggers(), ElementsAre());
  // These writes happen while no trigger follows either table: x1 edited, x2 deleted, x3 added, c1
  // edited and c3 added. The indexes learn of them only through a rebuild.
  ASSERT_TRUE(db.exec(moneyfixture::lineTextSQL("x1", "description", "octopus rent") + ";" +
                      moneyfixture::lineRemovedSQL("x2") + ";" +
                      [] {
                        // Built in a lambda because code is set by name after the other fields,
                        // which the short initializer lists elsewhere cannot do in one expression.
                        moneyfixture::LineRow x3{"x3", "o", "2026-01-07", 100, "direct credit"};
                        x3.code = "NARWHAL";
                        return moneyfixture::lineRowsSQL({x3});
                      }() +
                      ";UPDATE crm_log SET body = 'about the albatross' WHERE id = 'c1';"
                      "INSERT INTO crm_log (id, owner_id, body) VALUES ('c3', 'o', 'dolphin sighted');"));
  // The plain Migrate ends in MakeUpkeep, which finds no insert trigger for either index. It
  // therefore makes the triggers and rebuilds both indexes from their content tables.
  Migrate(db.db);
  EXPECT_THAT(triggers(), ElementsAre("upkeep_text_crm_log_text_delete", "upkeep_text_crm_log_text_insert",
                                      "upkeep_text_crm_log_text_update", "upkeep_text_transactions_text_delete",
                                      "upkeep_text_transactions_text_insert", "upkeep_text_transactions_text_update"));
  // FTS5's own check. With rank 1 it also compares the index with its content table, so an entry
  // that is missing or out of date makes the insert fail and the result false.
  const auto sound = [&] {
    return db.exec("INSERT INTO transactions_text (transactions_text, rank) VALUES ('integrity-check', 1)") &&
           db.exec("INSERT INTO crm_log_text (crm_log_text, rank) VALUES ('integrity-check', 1)");
  };
  // Every trigram of the text required (the bank lines' index takes no phrases).
  const auto lines = [&](const std::string& text) {
    std::string match;
    for (size_t i = 0; i + 3 <= text.size(); ++i) match += (i ? " AND \"" : "\"") + text.substr(i, 3) + "\"";
    return db.column(
        "SELECT t.id FROM transactions t WHERE t.rowid IN (SELECT rowid FROM transactions_text WHERE "
        "transactions_text MATCH '" +
        match + "') ORDER BY t.id");
  };
  // The log's index does take phrases, so the quoted text is passed as one.
  const auto entries = [&](const std::string& text) {
    return db.column("SELECT id FROM crm_log_text WHERE crm_log_text MATCH '\"" + text + "\"' ORDER BY id");
  };
  EXPECT_TRUE(sound());
  // x1 is found by its new description and no longer by "walrus", and the deleted x2 is not found
  // by "gannet".
  EXPECT_THAT(lines("octopus"), ElementsAre("x1"));
  EXPECT_THAT(lines("walrus"), ElementsAre());
  EXPECT_THAT(lines("gannet"), ElementsAre());
  // The description of x3 is only "direct credit", so this hit shows that the line's code is
  // indexed as well.
  EXPECT_THAT(lines("NARWHAL"), ElementsAre("x3"));
  EXPECT_THAT(entries("albatross"), ElementsAre("c1"));
  EXPECT_THAT(entries("penguin"), ElementsAre());
  EXPECT_THAT(entries("dolphin"), ElementsAre("c3"));
  // With the triggers in place there is no further rebuild. An update, an insert and a delete must
  // each reach the index through its trigger, with the old code and the deleted entry no longer
  // found.
  ASSERT_TRUE(db.exec(moneyfixture::lineTextSQL("x3", "meta_code", "TUI88") +
                      ";INSERT INTO crm_log (id, owner_id, body) VALUES ('c4', 'o', 'a weta in the shed');"
                      "DELETE FROM crm_log WHERE id = 'c3';"));
  EXPECT_TRUE(sound());
  EXPECT_THAT(lines("TUI88"), ElementsAre("x3"));
  EXPECT_THAT(lines("NARWHAL"), ElementsAre());
  EXPECT_THAT(entries("weta"), ElementsAre("c4"));
  EXPECT_THAT(entries("dolphin"), ElementsAre());
}

TEST(Migrate, ExistingRentRowsKeepTheirFiguresPerPeriod) {
  // Rows written as weekly figures take the amount each gives per period of their frequency
  // (monthly rounded half away from zero: 46154 a week is 200000.67 a month, 200001).
  Db db;
  // At this version the rows carry weekly figures, with the frequency beside them; the amount per
  // period has to come from a later file.
  Migrate(db.db, upTo(210));
  ASSERT_TRUE(db.exec(moneyfixture::rentRowsSQL({{"r1", "o", "p1", "2025-01-01", 50000, "weekly"},
                                                 {"r2", "o", "p2", "2025-01-01", 46154, "monthly"},
                                                 {"r3", "o", "p3", "2025-01-01", 61729, "fortnightly"},
                                                 {"r4", "o", "p4", "2025-01-01", 57692, "monthly"}})));
  Migrate(db.db);
  // The weekly figures stay as they were. Fortnightly is twice the week, 61729 * 2 = 123458.
  // Monthly is 52 weeks over 12: 57692 * 52 / 12 = 249998.67, rounded to 249999.
  EXPECT_EQ(db.column("SELECT id || ' ' || weekly_rent_cents || ' ' || rent_cents_per_period FROM rent_schedule "
                      "ORDER BY id"),
            (std::vector<std::string>{"r1 50000 50000", "r2 46154 200001", "r3 61729 123458", "r4 57692 249999"}));
}

TEST(Migrate, ExistingRentRowsGetTheirYearOfRentFromTheRentModule) {
  // The rows written before the column: weekly, fortnightly and monthly amounts per period, a
  // weekly figure alone, a frequency the rent module reads as weekly; a year of each is
  // rent::AnnualRentOf's, and the kept rent in force holds their sum.
  int adds = 0;
  // The migration is recognised by the same function the runner asks, so the test follows the file
  // if its number changes.
  for (const auto& f : Files())
    if (rent::AddsAnnualRent(f.name)) adds = VersionOf(f.name);
  // Without this, a missing file would leave adds at 0 and the database would be built from files
  // up to -1.
  ASSERT_GT(adds, 0);
  Db db;
  Migrate(db.db, upTo(adds - 1));
  // The quote in "four'weekly" matters: the frequency goes into a generated UPDATE as text, and a
  // quote not escaped there would break the statement. r6 is a later change of rent on p1, the
  // property of r1.
  ASSERT_TRUE(db.exec(moneyfixture::rentRowsSQL({{"r1", "o", "p1", "2025-01-01", 50000, "weekly", 50000},
                                                 {"r2", "o", "p2", "2025-01-01", 61729, "fortnightly", 123457},
                                                 {"r3", "o", "p3", "2025-01-01", 57692, "monthly", 250000},
                                                 {"r4", "o", "p4", "2025-01-01", 40000, "monthly"},
                                                 {"r5", "o", "p5", "2025-01-01", 30000, "four'weekly", 30000},
                                                 {"r6", "o", "p1", "2025-07-01", 52000, "weekly", 52000}})));
  // Read before the migration, while the old triggers' results still stand, to be compared with
  // the same query afterwards.
  const std::vector<std::string> kept = db.column(
      "SELECT change_date || ' ' || annual_cents FROM owner_rent_in_force_changes WHERE owner_id = 'o' ORDER BY 1");
  Migrate(db.db);
  // Must stay in the order of r1 to r6, because the ids in the expected text are made from the
  // index. The date is left empty and r4 has 0 per period, as its row gives none.
  const std::vector<rent::RentChange> rows = {{{}, 50000, 50000, "weekly"},      {{}, 61729, 123457, "fortnightly"},
                                              {{}, 57692, 250000, "monthly"},    {{}, 40000, 0, "monthly"},
                                              {{}, 30000, 30000, "four'weekly"}, {{}, 52000, 52000, "weekly"}};
  std::vector<std::string> want;
  for (size_t i = 0; i < rows.size(); ++i)
    want.push_back("r" + std::to_string(i + 1) + " " + std::to_string(rent::AnnualRentOf(rows[i])));
  EXPECT_EQ(db.column("SELECT id || ' ' || annual_rent_cents FROM rent_schedule ORDER BY id"), want);
  // The list above comes from AnnualRentOf itself, so fixed figures pin that function down too:
  // 50000 * 52 for r1, 123457 * 26 for r2 and 250000 * 12 for r3.
  EXPECT_EQ(want[0], "r1 2600000");
  EXPECT_EQ(want[1], "r2 3209882");
  EXPECT_EQ(want[2], "r3 3000000");
  // The kept changes, worked out by the old triggers, are the new column's sums.
  EXPECT_EQ(db.column("SELECT change_date || ' ' || annual_cents FROM owner_rent_in_force_changes WHERE owner_id "
                      "= 'o' ORDER BY 1"),
            kept);
  // The first day sums the five starting rents; r4 and r5 count by the week, 40000 * 52 = 2080000
  // and 30000 * 52 = 1560000. The second row holds only the change on p1, (52000 - 50000) * 52 =
  // 104000.
  EXPECT_EQ(kept,
            (std::vector<std::string>{"2025-01-01 " + std::to_string(2600000 + 3209882 + 3000000 + 2080000 + 1560000),
                                      "2025-07-01 104000"}));
}

TEST(Migrate, HomePageStepsOfExistingPropertiesTenanciesAndRents) {
  // Two properties of one owner, one of another: an open-ended tenancy with a rent change to come,
  // an ended one, a bond not lodged; the steps on each day sum to the figures of that day.
  Db db;
  // The rows are written before the steps are kept, so the figures below rest on the migration's
  // reading of existing properties, tenancies and rents.
  Migrate(db.db, upTo(819));
  ASSERT_TRUE(db.exec(
      "INSERT INTO properties (id, owner_id, address_line1, city, capital_value_cents) VALUES "
      "('p1', 'o', '1 A St', 'Napier', 500000), ('p2', 'o', '2 B St', 'Napier', 300000), ('p3', 'x', '3 C St', 'Napier', 7);"
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, bond_amount_cents, bond_lodged) VALUES "
      "('t1', 'o', 'p1', 'n', '2025-01-01', NULL, 200000, 0), ('t2', 'o', 'p2', 'n', '2025-01-01', '2025-06-30', 0, 0);" +
      moneyfixture::rentRowsSQL({{"r1", "o", "p1", "2025-01-01", 50000},
                                 {"r2", "o", "p1", "2026-01-01", 55000},
                                 {"r3", "o", "p2", "2025-01-01", 40000}})));
  Migrate(db.db);
  // A step counts for the days before its date, so a day's figures are the sum of the steps dated
  // after it. The comparison is strict: what ends on a step's date is no longer included on that
  // day.
  auto on = [&](const std::string& day) {
    return db.column(
        "SELECT SUM(properties) || ' ' || SUM(capital_value_cents) || ' ' || SUM(tenancies) || ' ' || "
        "SUM(occupied) || ' ' || SUM(bonds_unlodged) || ' ' || SUM(weekly_cents) || ' ' || SUM(annual_cents) "
        "FROM owner_current_tenancy_steps WHERE owner_id = 'o' AND step_date > '" +
        day + "'");
  };
  // Both tenancies run: rents of 50000 + 40000 make 90000 a week and 90000 * 52 = 4680000 a year.
  // One bond is unlodged, since t2 has no bond amount. The 7 of owner x's property must not show
  // in the 800000.
  EXPECT_EQ(on("2025-03-01"), std::vector<std::string>{"2 800000 2 2 1 90000 4680000"});
  // t2 ended the day before, so its 40000 a week is gone, while its property still counts with its
  // value.
  EXPECT_EQ(on("2025-07-01"), std::vector<std::string>{"2 800000 1 1 1 50000 2600000"});
  // The new rent holds from its own first day: 55000 * 52 = 2860000.
  EXPECT_EQ(on("2026-01-01"), std::vector<std::string>{"2 800000 1 1 1 55000 2860000"});
}

TEST(Migrate, ExpenseMonthsByCategoryOfExistingLinesWithTheirLandlordFlag) {
  // A hand-entered expense and a booked bank line on a property of the owner's own, an expense on
  // one it manages for a landlord: the rows by month and category hold all three, each under its
  // property's flag.
  Db db;
  // All three costs are written at this version, so their rows by month and category have to be
  // worked out from existing data.
  Migrate(db.db, upTo(1295));
  ASSERT_TRUE(db.exec(
      "INSERT INTO landlord_contacts (id, owner_id, name) VALUES ('c1', 'o', 'Rua');"
      "INSERT INTO properties (id, owner_id, address_line1, city, landlord_contact_id) VALUES "
      "('p1', 'o', '1 A St', 'Napier', NULL), ('p2', 'o', '2 B St', 'Napier', 'c1');"
      "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date) VALUES "
      "('e1', 'o', 'p1', 'insurance', 'Cover', 30000, '2026-02-05'), ('e2', 'o', 'p2', 'rates', 'Rates', 20000, '2026-02-10');" +
      moneyfixture::lineRowsSQL({{"x1", "o", "2026-02-06", -15000, "PLUMBER", "expense", "repairs", "p1"}})));
  Migrate(db.db);
  // The digit after the category is the landlord flag: 1 for the rates on p2, which has a landlord
  // contact, and 0 for the two on p1. The bank line's -15000 appears as a cost of 15000.
  EXPECT_EQ(db.column(
                "SELECT expense_month || ' ' || category || ' ' || for_landlord || ' ' || expense_cents || ' ' || "
                "expense_count FROM owner_month_category_expenses WHERE owner_id = 'o' ORDER BY 1"),
            (std::vector<std::string>{"2026-02 insurance 0 30000 1", "2026-02 rates 1 20000 1",
                                      "2026-02 repairs 0 15000 1"}));
}

TEST(Migrate, OwnerMonthCostRowsOfExistingPropertyMonths) {
  // Each owner's months of its kept property months with costs, and of those with income too: a
  // month of income alone counts nowhere, and a property month with no line left (a row the former
  // triggers left at 0) is taken away and not counted.
  Db db;
  // The rows go straight into the kept tables instead of being built from lines, because the case
  // of a month with a count of 0 has to be set up by hand.
  Migrate(db.db, upTo(2099));
  ASSERT_TRUE(db.exec(
      "INSERT INTO property_month_expenses (owner_id, property_id, expense_month, expense_cents, expense_count) "
      "VALUES ('o', 'p1', '2026-01', 5000, 2), ('o', 'p1', '2026-02', 700, 1), ('o', 'p2', '2026-01', 900, 1), "
      "('o', 'p3', '2026-02', 0, 0), ('b', 'q1', '2026-01', 100, 1);"
      "INSERT INTO property_month_income (owner_id, property_id, income_month, income_cents, income_count) VALUES "
      "('o', 'p1', '2026-01', 60000, 1), ('o', 'p2', '2026-03', 60000, 1), ('o', 'p3', '2026-02', 60000, 1), "
      "('b', 'q1', '2026-01', 40000, 1)"));
  Migrate(db.db);
  // In January owner o has costs on p1 and p2 but income only on p1, hence 2 and 1. In February p1
  // has costs and no income, while p3's row of count 0 is left out in spite of its income, hence 1
  // and 0. The income of March alone gives no row.
  EXPECT_EQ(db.column("SELECT owner_id || ' ' || expense_month || ' ' || cost_rows || ' ' || income_rows FROM "
                      "owner_month_cost_rows ORDER BY owner_id, expense_month"),
            (std::vector<std::string>{"b 2026-01 1 1", "o 2026-01 2 1", "o 2026-02 1 0"}));
  // The row of p3 is not merely passed over in the counting, it is deleted.
  EXPECT_EQ(db.column("SELECT property_id FROM property_month_expenses WHERE expense_count = 0"),
            std::vector<std::string>{});
}

TEST(Migrate, ReconciliationReportsKeptWithoutTenantNamesAreWorkedAgain) {
  // A report kept before its lines held the tenant names: the owner's mark says it is stale, so its
  // page and CSV work it again rather than show the lines without names; an owner with no report
  // gets no mark.
  Db db;
  // At this version a report's lines can be stored without any tenant names, which the insert
  // below does by not mentioning them.
  Migrate(db.db, upTo(1301));
  ASSERT_TRUE(db.exec(
      "INSERT INTO owner_reconciliation (owner_id, kept_version, tenancies) VALUES ('o', 1, 1);"
      "INSERT INTO owner_reconciliation_lines (owner_id, line_no, kept_version, tenancy_id, property_id, address, "
      "start_date, frequency, local_today, credit_cents, status, expected_cents, paid_cents, shortfall_cents, "
      "overpaid_cents) VALUES ('o', 0, 1, 't1', 'p1', '1 A St, Napier', '2026-01-05', 'weekly', '2026-03-01', 0, "
      "'short', 50000, 0, 50000, 0)"));
  Migrate(db.db);
  EXPECT_EQ(db.column("SELECT owner_id FROM owner_reconciliation_stale ORDER BY 1"), std::vector<std::string>{"o"});
  // The brackets tell an empty text from NULL, which would turn the whole expression into NULL.
  // The migration leaves the names empty, and the mark checked above is what has the report worked
  // again.
  EXPECT_EQ(db.column("SELECT '[' || tenant_names || ']' FROM owner_reconciliation_lines"),
            std::vector<std::string>{"[]"});
}

TEST(Migrate, FilesApplyInNumberOrderAndOthersAreIgnored) {
  Db db;
  // Deliberately out of order, with the file that creates the table last. Applied in the given
  // order, the first insert would fail because seen does not exist yet.
  std::vector<embed::File> files = {
      {"045_x.sql", "INSERT INTO seen VALUES (45);"},
      {"010_b.sql", "INSERT INTO seen VALUES (10);"},
      {"x_9.sql", "INSERT INTO seen VALUES (-1);"},
      {"notes.txt", "INSERT INTO seen VALUES (-2);"},
      {"9_a.sql", "INSERT INTO seen VALUES (9);"},
      {"001_init.sql", "CREATE TABLE seen (v INTEGER); INSERT INTO seen VALUES (1);"},
  };
  Migrate(db.db, files);
  // The rowid gives the order in which the inserts ran. Ordering by name would put 9 last, after
  // 45. The values -1 and -2 are absent because "x_9.sql" and "notes.txt" have no number.
  EXPECT_THAT(db.column("SELECT v FROM seen ORDER BY rowid"), ElementsAre("1", "9", "10", "45"));
  EXPECT_THAT(db.column("SELECT version FROM schema_version ORDER BY version"), ElementsAre("1", "9", "10", "45"));

  // Files at or below the recorded maximum are never looked at again.
  files.push_back({"020_late.sql", "INSERT INTO seen VALUES (20);"});
  // 20 is missing from the table of versions, but it lies below the recorded 45, so the late file
  // is left alone and the count stays at 4.
  Migrate(db.db, files);
  EXPECT_EQ(db.column("SELECT COUNT(*) FROM seen"), std::vector<std::string>{"4"});
}

TEST(Migrate, FailingStatementRollsBackItsMigrationAndNamesIt) {
  Db db;
  std::vector<embed::File> files = {
      {"001_ok.sql", "CREATE TABLE a (v INTEGER);"},
      {"002_bad.sql",
       "-- a comment\nCREATE TABLE b (v INTEGER);\nINSERT INTO b VALUES (1);\nINSERT INTO missing VALUES (1);"},
      {"003_later.sql", "CREATE TABLE c (v INTEGER);"},
  };
  try {
    Migrate(db.db, files);
    // Reached only when nothing was thrown.
    FAIL() << "expected a failure";
  } catch (const Error& e) {
    // Statement 3 is the insert into missing: the leading comment takes no number, and the CREATE
    // TABLE and first INSERT are 1 and 2.
    EXPECT_THAT(e.what(), HasSubstr("migrate: exec 002_bad.sql stmt 3: "));
    EXPECT_THAT(e.what(), HasSubstr("no such table: missing"));
  }
  // b was created by the failing file before its third statement, so its absence shows the
  // rollback; c is absent because nothing after the failure is tried.
  EXPECT_THAT(db.column("SELECT name FROM sqlite_master WHERE name IN ('a', 'b', 'c') ORDER BY name"),
              ElementsAre("a"));
  EXPECT_THAT(db.column("SELECT version FROM schema_version"), ElementsAre("1"));

  // The next start tries the failing file again.
  files[1].data = "CREATE TABLE b (v INTEGER);";
  Migrate(db.db, files);
  EXPECT_THAT(db.column("SELECT version FROM schema_version ORDER BY version"), ElementsAre("1", "2", "3"));
}

TEST(Migrate, ToleratesRepeatedColumnsAndRenamedColumnsOnly) {
  Db db;
  std::vector<embed::File> files = {
      {"001_a.sql", "CREATE TABLE t (a TEXT, b TEXT);"},
      {"002_b.sql", "ALTER TABLE t ADD COLUMN a TEXT;\nalter table t add column c TEXT;"},
      {"003_c.sql", "ALTER TABLE t RENAME COLUMN gone TO kept;\nALTER TABLE t RENAME COLUMN b TO d;"},
  };
  Migrate(db.db, files);
  // The repeated column a is skipped and the lower-case statement after it still adds c. Renaming
  // the absent column is skipped and b still becomes d, keeping its second place.
  EXPECT_THAT(db.column("SELECT name FROM pragma_table_info('t') ORDER BY cid"), ElementsAre("a", "d", "c"));

  Db other;
  // A repeated table is not among the tolerated errors, so the same kind of repetition that passes
  // for a column stops here.
  std::vector<embed::File> bad = {{"001_a.sql", "CREATE TABLE t (a TEXT);\nCREATE TABLE t (a TEXT);"}};
  EXPECT_THROW(Migrate(other.db, bad), Error);
}

}  // namespace
}  // namespace migrations
