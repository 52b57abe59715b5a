// The kept figures against their definitions on SQLite.
#include <filesystem>
#include <functional>
#include <regex>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>
#include "kept/income_writes_cases.h"
#include "kept/kept_cases.h"
#include "kept/kept_parity_cases.h"
#include "kept/period_arithmetic_cases.h"

#include <sqlite3.h>

#include "kept/upkeep.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/migrations/migrate.h"
#include "store/testing/testdb.h"

TEST(Kept, MovesKeepEveryFigure) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunMovesKeepEveryFigure(db.db(), a, b);
}

TEST(Kept, CheckReportsAndRebuildRepairs) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunCheckReportsAndRebuildRepairs(db.db(), a, b);
}

TEST(Kept, ArrearsFigureClearedWhole) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunArrearsFigureClearedWhole(db.db(), a, b);
}

TEST(Kept, AwaitingFollowsEveryMove) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunAwaitingFollowsEveryMove(db.db(), a, b);
}

TEST(Kept, OwnerRebuildInTheWritersTransaction) {
  storetest::TestDB t;
  const std::string a = t.AddOwner("a@example.nz"), b = t.AddOwner("b@example.nz");
  kepttest::RunOwnerRebuildInTheWritersTransaction(t.db(), a, b, false);
}

// Every kept figure is listed once; one with a definition names its keys and figures.
TEST(Kept, RegistryListsEachFigureOnce) {
  std::set<std::string> seen;
  for (const auto& f : kept::Registry()) {
    EXPECT_TRUE(seen.insert(f.table).second) << f.table;
    EXPECT_FALSE(f.feeds.empty()) << f.table;
    EXPECT_EQ(f.definition.empty(), f.mark) << f.table;
    if (!f.mark) {
      EXPECT_FALSE(f.figures.empty()) << f.table;
    }
  }
}

TEST(Kept, EachFigureCorruptedIsReportedAndRebuilt) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  kepttest::RunEachFigureCorruptedIsReportedAndRebuilt(db.db(), a, b);
}

// The parity test's reading of triggers finds the faults it is there for: a figure whose triggers
// fire on a line's amount, status and date but not its owner; one whose WHEN keeps only changes of
// the amount though its OF list names the owner; one whose statement trigger fires on every update
// but never reads the owner. A figure reached through a function and the triggers of a table it
// writes is found fed.
TEST(Kept, ParityFindsAColumnWhoseUpdateFiresNoUpkeep) {
  keptparity::Schema s;
  s.tables = {"transactions", "tenancy_day_income", "tenancy_payment_totals", "tenancy_income_since_start",
              "ledger_status_totals"};
  s.functions["income_add"] =
      "begin insert into tenancy_day_income (tenancy_id, cents) values (new.id, new.amount_cents); end";
  s.functions["ledger_move"] =
      "begin update ledger_status_totals set matched = matched + (select count(*) from added a "
      "where a.match_status = 'matched'); end";
  auto add = [&](const std::string& name, const std::string& sql) {
    keptparity::Trigger t;
    t.name = name;
    const size_t begin = sql.find(" BEGIN");
    keptparity::parseHeader(sql.substr(0, begin), t);
    const size_t when = sql.find(" WHEN ");
    if (when != std::string::npos) t.when = keptparity::lower(sql.substr(when, begin - when));
    t.body = keptparity::lower(sql.substr(begin));
    s.triggers.push_back(t);
  };
  add("totals_txn_update",
      "CREATE TRIGGER totals_txn_update AFTER UPDATE OF amount_cents, match_status, txn_date ON transactions BEGIN "
      "UPDATE tenancy_payment_totals SET paid_cents = paid_cents - OLD.amount_cents + NEW.amount_cents; END");
  add("day_txn_update",
      "CREATE TRIGGER day_txn_update AFTER UPDATE OF owner_id, amount_cents ON transactions WHEN "
      "OLD.amount_cents IS NOT NEW.amount_cents BEGIN SELECT income_add(NEW.owner_id); END");
  add("since_start",
      "CREATE TRIGGER since_start AFTER INSERT OR UPDATE ON tenancy_day_income BEGIN "
      "UPDATE tenancy_income_since_start SET income_cents = 0; END");
  add("ledger_totals", "CREATE TRIGGER ledger_totals AFTER UPDATE ON transactions BEGIN SELECT ledger_move(); END");
  keptparity::Reaches reach;
  EXPECT_TRUE(keptparity::fires(s, reach, "transactions", "amount_cents", "tenancy_payment_totals"));
  EXPECT_FALSE(keptparity::fires(s, reach, "transactions", "owner_id", "tenancy_payment_totals"));
  EXPECT_TRUE(keptparity::fires(s, reach, "transactions", "amount_cents", "tenancy_income_since_start"));
  EXPECT_FALSE(keptparity::fires(s, reach, "transactions", "owner_id", "tenancy_day_income"));
  EXPECT_FALSE(keptparity::fires(s, reach, "transactions", "txn_date", "tenancy_day_income"));
  EXPECT_TRUE(keptparity::fires(s, reach, "transactions", "match_status", "ledger_status_totals"));
  EXPECT_FALSE(keptparity::fires(s, reach, "transactions", "owner_id", "ledger_status_totals"));
  // A mark is set whatever changed: firing is enough.
  EXPECT_TRUE(keptparity::fires(s, reach, "transactions", "owner_id", "ledger_status_totals", true));
}

// A definition that reads a table and columns its upkeep does not follow (planted in the test) is
// reported for the insert, the update and the delete, whether or not its feeds list them.
TEST(Kept, ReadsNoUpkeepFollowsAreReported) {
  storetest::TestDB lite;
  const auto sqlite = keptparity::readSQLite(lite.db());
  for (bool listed : {false, true})
    EXPECT_EQ(keptparity::faults(sqlite, "SQLite", {keptparity::plantedFigure(listed)}),
              keptparity::plantedFaults("SQLite", listed))
        << listed;
}

TEST(Kept, IncomeWritesKeepEveryFigure) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com"), b = db.AddOwner("b@example.com");
  incomewrites::RunIncomeWritesKeepEveryFigure(db.db(), a, b);
}

// The kept arrears rows are kept by copies and sums only: the rule is the C++ one.
TEST(Kept, ArrearsRowsHoldNoSecondArrearsRule) {
  storetest::TestDB lite;
  const auto schema = keptparity::readSQLite(lite.db());
  std::vector<std::string> columns;
  lite.db().WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query("SELECT name FROM pragma_table_info('tenancy_arrears_watch')");
    while (rows.Next()) columns.emplace_back(rows.Get(0).s);
  });
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(keptparity::arrearsRuleFaults(schema, columns, "SQLite"), "");
}

// The shares template takes only definitions it keeps right: sums over rows each counted once.
TEST(Kept, SharesRefuseWhatTheyCannotKeep) {
  kept::Figure f{"owner_record_counts",
                 "SELECT MAX(amount_cents) FROM transactions WHERE owner_id = $1::uuid",
                 {},
                 {"properties"},
                 {"transactions(owner_id, amount_cents)"},
                 "",
                 ""};
  f.upkeep = kept::Figure::Upkeep::Shares;
  EXPECT_THROW(kept::UpkeepStatements(f, kept::Dialect::SQLite), std::logic_error) << "a MAX is no sum";
  f.definition =
      "SELECT COUNT(*) FROM transactions a JOIN transactions b ON b.owner_id = a.owner_id WHERE a.owner_id = $1::uuid";
  EXPECT_THROW(kept::UpkeepStatements(f, kept::Dialect::Postgres), std::logic_error) << "a line counted per line";
  f.definition = "SELECT COUNT(*) FROM tenancies WHERE owner_id = $1::uuid";
  EXPECT_THROW(kept::UpkeepStatements(f, kept::Dialect::SQLite), std::logic_error) << "reads no feeding table";
  // The same table read in two branches of a UNION counts each row once in each: a sum.
  f.definition =
      "SELECT SUM(x.n) FROM (SELECT 1 AS n FROM transactions WHERE owner_id = $1::uuid UNION ALL SELECT 2 FROM "
      "transactions WHERE owner_id = $1::uuid) x";
  EXPECT_FALSE(kept::UpkeepStatements(f, kept::Dialect::SQLite).empty());
  // Every registered figure kept by shares renders on both databases.
  for (const auto& r : kept::Registry())
    if (r.upkeep == kept::Figure::Upkeep::Shares) {
      EXPECT_FALSE(kept::UpkeepStatements(r, kept::Dialect::SQLite).empty()) << r.table;
      EXPECT_FALSE(kept::UpkeepStatements(r, kept::Dialect::Postgres).empty()) << r.table;
    }
}

// A summed figure's SQLite row triggers pass over only the rows its definition cannot count: each
// line below is counted, by one side of an OR or the other, and the triggers made from the
// definition keep it (a condition parted from its OR would pass over the second line).
TEST(Kept, SharesTriggersFireForEveryRowTheDefinitionCounts) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com");
  kept::Figure f = *kept::Find("owner_transaction_counts");
  f.feeds = {"transactions(owner_id, match_status, amount_cents)"};
  for (const std::string where :
       {"t.match_status = 'expense' AND t.owner_id = $1::uuid OR t.amount_cents > 100 AND t.owner_id = $1::uuid",
        "t.owner_id = $1::uuid AND (t.match_status = 'expense' OR t.amount_cents > 100)"}) {
    SCOPED_TRACE(where);
    f.definition = "SELECT COUNT(*), COUNT(*) FROM transactions t WHERE " + where;
    db.db().WithRawDB([&](sqlite3* raw) {
      for (const char* op : {"insert", "delete", "update"})
        ASSERT_EQ(
            sqlite3_exec(
                raw, ("DROP TRIGGER IF EXISTS upkeep_owner_transaction_counts_transactions_" + std::string(op)).c_str(),
                nullptr, nullptr, nullptr),
            SQLITE_OK);
      for (const auto& st : kept::UpkeepStatements(f, kept::Dialect::SQLite))
        ASSERT_EQ(sqlite3_exec(raw, st.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << st;
    });
    kept::Rebuild(db.db(), f, a);
    std::string line;
    db.db().WithAdmin([&](store::Querier& q) {
      moneyseed::line(q, a, "2026-03-02", -500, "NOT COUNTED");
      line = moneyseed::line(q, a, "2026-03-03", 500, "COUNTED BY ITS AMOUNT");
    });
    EXPECT_TRUE(kept::Check(db.db(), f, a).empty()) << "after the lines came";
    db.db().WithAdmin([&](store::Querier& q) { moneyfixture::lineAmountAlone(q, a, line, 50); });
    EXPECT_TRUE(kept::Check(db.db(), f, a).empty()) << "after the line's amount fell below the bound";
  }
}

// A feeding table's touch names the kept column its rows name, or the figure is refused: a kept
// column the figure lacks, one that is no id, or an entry the registry's notation does not read,
// would leave the table's writes working no row again.
TEST(Kept, AgainRefusesATouchOfNoKeptColumn) {
  kept::Figure f = *kept::Find("rent_cohort_lets");
  for (const std::string touch : {"rent_schedule(property_id) = propety_id", "rent_schedule(property_id) property_id",
                                  "rent_schedule(property_id) =", "rent_schedule(weekly_rent_cents) = lets"}) {
    f.touches = {"properties(id)", touch, "tenancies(property_id)"};
    EXPECT_THROW(kept::UpkeepStatements(f, kept::Dialect::SQLite), std::logic_error) << touch;
    EXPECT_THROW(kept::UpkeepStatements(f, kept::Dialect::Postgres), std::logic_error) << touch;
  }
}

// A figure of every owner's rows is worked again from one SELECT, which its owner column is read
// first in: a later branch of a UNION, or a DISTINCT over the owner column too, would put rows in
// under no owner or twice; and only a figure worked again by key reaches other owners' rows.
TEST(Kept, EveryOwnersRowsAreWorkedAgainFromOneSelect) {
  const kept::Figure listed = *kept::Find("agent_listed_delegations");
  ASSERT_FALSE(listed.ownerOf.empty());
  for (auto d : {kept::Dialect::SQLite, kept::Dialect::Postgres})
    EXPECT_FALSE(kept::UpkeepStatements(listed, d).empty());
  struct Case {
    const char* why;
    std::function<void(kept::Figure&)> change;
  };
  const std::vector<Case> cases = {
      {"a UNION", [](kept::Figure& f) { f.definition += " UNION ALL " + f.definition; }},
      {"a DISTINCT", [](kept::Figure& f) { f.definition = "SELECT DISTINCT " + f.definition.substr(7); }},
      {"shares", [](kept::Figure& f) { f.upkeep = kept::Figure::Upkeep::Shares; }},
  };
  for (const auto& c : cases) {
    kept::Figure f = listed;
    c.change(f);
    for (auto d : {kept::Dialect::SQLite, kept::Dialect::Postgres})
      EXPECT_THROW(kept::UpkeepStatements(f, d), std::logic_error) << c.why;
  }
}

// A generated trigger lost (a migration that rebuilds its table drops it) is made again by the next
// migration run, and a database that holds the set is left as it is.
TEST(Kept, MigrateMakesTheGeneratedUpkeepAgain) {
  storetest::TestDB t;
  auto count = [&] {
    int64_t n = 0;
    t.db().WithAdminRead([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'upkeep\\_%' ESCAPE '\\'")
          .Scan(n);
    });
    return n;
  };
  const int64_t made = count();
  ASSERT_GT(made, 0);
  t.db().WithRawDB([](sqlite3* raw) {
    ASSERT_EQ(sqlite3_exec(raw, "DROP TRIGGER upkeep_owner_record_counts_properties_insert", nullptr, nullptr, nullptr),
              SQLITE_OK);
    migrations::Migrate(raw);
  });
  t.db().ResetStatements();
  EXPECT_EQ(count(), made);
  const std::string a = t.AddOwner("a@example.com");
  t.db().WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Nelson')",
        {runtime::New(), a});
  });
  EXPECT_TRUE(kept::Check(t.db(), *kept::Find("owner_record_counts"), a).empty());
}

// A written row is read first by the triggers made from a definition that joins its table on the
// right of a CROSS JOIN: a property's insert reads the owner's income months of that property alone,
// where the definition's own order read every month row of the owner for it.
TEST(Kept, TriggersReadTheWrittenRowsFirst) {
  storetest::TestDB t;
  std::vector<std::pair<std::string, std::string>> plan;  // trigger, a step of its plan
  t.db().WithRawDB([&](sqlite3* raw) {
    ASSERT_EQ(sqlite3_db_config(raw, SQLITE_DBCONFIG_TRIGGER_EQP, 1, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "EXPLAIN QUERY PLAN INSERT INTO properties (id, owner_id, address_line1, city) "
                                 "VALUES (?1, ?2, '1 Main St', 'Nelson')",
                                 -1, &st, nullptr),
              SQLITE_OK);
    std::string trigger;
    while (sqlite3_step(st) == SQLITE_ROW) {
      const std::string step = reinterpret_cast<const char*>(sqlite3_column_text(st, 3));
      if (step.rfind("-- TRIGGER ", 0) == 0) trigger = step.substr(11);
      else plan.emplace_back(trigger, step);
    }
    sqlite3_finalize(st);
    ASSERT_EQ(sqlite3_db_config(raw, SQLITE_DBCONFIG_TRIGGER_EQP, 0, nullptr), SQLITE_OK);
  });
  int read = 0;
  for (const auto& [trigger, step] : plan) {
    if (trigger != "upkeep_owner_month_income_own_properties_insert" || step.find(" pm ") == std::string::npos)
      continue;
    ++read;
    EXPECT_NE(step.find("property_id=?"), std::string::npos) << step;
  }
  EXPECT_GT(read, 0) << "the property's insert reads the owner's months through its trigger";
}

// The ids either side of an id in order, as the ranges of ids of the stepped work bound them.
TEST(Kept, IDsBeforeAndAfter) {
  const std::pair<std::string, std::string> cases[] = {
      {"b0000005-0000-4000-8000-000000004e1f", "b0000005-0000-4000-8000-000000004e20"},
      {"b0000005-0000-4000-8000-0000000049ff", "b0000005-0000-4000-8000-000000004a00"},
      {"0f8e2a4c-1b3d-4e5f-8a9b-ffffffffffff", "0f8e2a4c-1b3d-4e5f-8a9c-000000000000"},
      {kept::kLeastID, "00000000-0000-0000-0000-000000000001"},
      {"ffffffff-ffff-ffff-ffff-fffffffffffe", kept::kGreatestID},
  };
  for (const auto& [before, after] : cases) {
    EXPECT_EQ(kept::IDAfter(before), after) << before;
    EXPECT_EQ(kept::IDBefore(after), before) << after;
    EXPECT_LT(before, after);
  }
}

// No trigger or view of a freshly migrated database, no migration after the rule and no SQL of the
// application's source counts rent periods: a year of rent is the rent service's annual_rent_cents.
TEST(Kept, NoSQLCountsRentPeriods) {
  storetest::TestDB lite;
  EXPECT_EQ(periodsql::schemaFaults(keptparity::readSQLite(lite.db()), "SQLite"), "");
  const auto root = periodsql::sourceRoot();
  ASSERT_FALSE(root.empty()) << "TB_SOURCE_DIR is not set (run through ctest)";
  EXPECT_EQ(periodsql::treeFaults(root), "");
}

TEST(Kept, PlantedPeriodArithmeticIsFound) {
  storetest::TestDB lite;
  periodsql::RunPlantedPeriodArithmeticIsFound(keptparity::readSQLite(lite.db()), "SQLite");
}

// The matched-income rule is written once, as TB_KEPT_MATCHED_INCOME_RULE in kept/kept.h: no other
// source's SQL that reads matches or their lines states a line's sign or its match status itself.
TEST(Kept, MatchedIncomeRuleIsWrittenOnce) {
  namespace fs = std::filesystem;
  const auto root = periodsql::sourceRoot();
  ASSERT_FALSE(root.empty()) << "TB_SOURCE_DIR is not set (run through ctest)";
  const std::regex reads(R"(\b(transaction_matches|tenancy_payments|amount_cents)\b)");
  const std::regex rule(R"((\w+\.)?amount_cents\s*>\s*0|(\w+\.)?match_status\s*=\s*'matched')");
  const std::regex write(R"(^\s*(UPDATE|INSERT|DELETE)\b)", std::regex::icase);
  int inRule = 0;
  std::string offenders;
  for (const auto& e : fs::recursive_directory_iterator(root / "src")) {
    const std::string ext = e.path().extension().string();
    if (!e.is_regular_file() || periodsql::isTestSource(e.path()) || (ext != ".cpp" && ext != ".h")) continue;
    const std::string rel = fs::relative(e.path(), root / "src").string();
    for (const auto& run : periodsql::literalRuns(periodsql::readFile(e.path()))) {
      if (rel == "kept/kept.h") {
        if (run.find(".match_status = 'matched' AND ") != std::string::npos) ++inRule;
        continue;
      }
      if (!periodsql::looksLikeSQL(run) || std::regex_search(run, write) || !std::regex_search(run, reads)) continue;
      std::smatch m;
      if (std::regex_search(run, m, rule)) {
        // A sum's own filter on lines it reads without their matches is not the rule.
        const bool matches = run.find("transaction_matches") != std::string::npos ||
                             run.find("tenancy_payments") != std::string::npos ||
                             m.str(0).find("match_status") != std::string::npos;
        if (matches) offenders += rel + ": " + m.str(0) + " in \"" + run.substr(0, 120) + "\"\n";
      }
    }
  }
  EXPECT_EQ(inRule, 1);
  EXPECT_EQ(offenders, "") << "read matched income through TB_KEPT_MATCHED_INCOME_RULE (kept/kept.h)";
}

namespace {

// The ids of the content rows the text index finds holding every trigram of the text (ASCII), in
// order: the index of the bank lines takes no phrases (it keeps no positions).
std::vector<std::string> foundBy(store::Store& db, const kept::TextIndex& t, const std::string& text) {
  std::string match;
  for (size_t i = 0; i + 3 <= text.size(); ++i) match += (i ? " AND \"" : "\"") + text.substr(i, 3) + "\"";
  std::vector<std::string> ids;
  db.WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query("SELECT c.id FROM " + t.content + " c WHERE c.rowid IN (SELECT rowid FROM " + t.table +
                            " WHERE " + t.table + " MATCH $1) ORDER BY c.id",
                        {match});
    while (rows.Next()) {
      std::string id;
      rows.Scan(id);
      ids.push_back(id);
    }
  });
  return ids;
}

const kept::TextIndex& textIndex(const std::string& table) {
  for (const auto& t : kept::TextIndexes())
    if (t.table == table) return t;
  throw std::logic_error("no text index " + table);
}

// A row of each indexed content table and its writes ($id, $owner): put in, one indexed column's
// text replaced, written again with no column changed, and removed; with each indexed column's
// text as first written and as edited. The bank lines are written through the tests' money
// fixture, the one place tests write them as rows.
struct TextRow {
  std::string index;
  std::function<void(store::Querier&, const std::string& id, const std::string& owner)> insert;
  std::function<void(store::Querier&, const std::string& id, const std::string& column, const std::string& from,
                     const std::string& to)>
      replace;
  std::function<void(store::Querier&, const std::string&id)> unchanged, remove;
  std::vector<std::tuple<std::string, std::string, std::string>> columns;  // column, first, edited
};

std::vector<TextRow> textRows() {
  return {
      {"transactions_text",
       [](store::Querier& q, const std::string& id, const std::string& owner) {
         moneyfixture::lineWithTexts(q, owner, id, "walrus bay rent", "REF-PELICAN", "gannet st", "KEA77");
       },
       moneyfixture::lineTextReplaced,
       moneyfixture::lineWrittenUnchanged,
       moneyfixture::lineRemoved,
       {{"description", "walrus", "octopus"},
        {"meta_reference", "PELICAN", "NARWHAL"},
        {"meta_particulars", "gannet", "dolphin"},
        {"meta_code", "KEA77", "TUI88"}}},
      {"crm_log_text",
       [](store::Querier& q, const std::string& id, const std::string& owner) {
         q.Exec(
             "INSERT INTO crm_log (id, owner_id, entry_type, body) VALUES ($1::uuid, $2::uuid, 'note', 'Called about "
             "the penguin enclosure')",
             {id, owner});
       },
       [](store::Querier& q, const std::string& id, const std::string& column, const std::string& from,
          const std::string& to) {
         q.Exec("UPDATE crm_log SET " + column + " = replace(" + column + ", $1, $2) WHERE id = $3::uuid",
                {from, to, id});
       },
       [](store::Querier& q, const std::string& id) {
         q.Exec("UPDATE crm_log SET owner_id = owner_id WHERE id = $1::uuid", {id});
       },
       [](store::Querier& q, const std::string& id) { q.Exec("DELETE FROM crm_log WHERE id = $1::uuid", {id}); },
       {{"body", "penguin", "albatross"}}},
  };
}

}  // namespace

// Each text index follows its content table through its generated triggers: a row written is
// found by each of its texts, each indexed column edited is found by its new text and no longer
// by its old, and a row deleted is found by none; the index holds what its rows do at each step.
TEST(KeptText, GeneratedTriggersKeepEachIndex) {
  storetest::TestDB db;
  const std::string a = db.AddOwner("a@example.com");
  for (const auto& r : textRows()) {
    SCOPED_TRACE(r.index);
    const kept::TextIndex& t = textIndex(r.index);
    const std::string id = runtime::New();
    db.db().WithAdmin([&](store::Querier& q) { r.insert(q, id, a); });
    for (const auto& [column, first, edited] : r.columns) EXPECT_EQ(foundBy(db.db(), t, first), (std::vector{id}));
    EXPECT_EQ(kept::Check(db.db(), t, kept::Dialect::SQLite), "");
    for (const auto& [column, first, edited] : r.columns) {
      SCOPED_TRACE(column);
      db.db().WithAdmin([&](store::Querier& q) { r.replace(q, id, column, first, edited); });
      EXPECT_EQ(foundBy(db.db(), t, edited), (std::vector{id}));
      EXPECT_TRUE(foundBy(db.db(), t, first).empty());
      EXPECT_EQ(kept::Check(db.db(), t, kept::Dialect::SQLite), "");
    }
    // A write of the row that changes no indexed column leaves the index as it is.
    db.db().WithAdmin([&](store::Querier& q) { r.unchanged(q, id); });
    EXPECT_EQ(kept::Check(db.db(), t, kept::Dialect::SQLite), "");
    db.db().WithAdmin([&](store::Querier& q) { r.remove(q, id); });
    for (const auto& [column, first, edited] : r.columns) EXPECT_TRUE(foundBy(db.db(), t, edited).empty()) << column;
    EXPECT_EQ(kept::Check(db.db(), t, kept::Dialect::SQLite), "");
  }
  // The carried id of a log entry is the row's as edited.
  const kept::TextIndex& crm = textIndex("crm_log_text");
  const std::string was = runtime::New(), now = runtime::New();
  db.db().WithAdmin([&](store::Querier& q) {
    textRows()[1].insert(q, was, a);
    q.Exec("UPDATE crm_log SET id = $1::uuid WHERE id = $2::uuid", {now, was});
  });
  EXPECT_EQ(foundBy(db.db(), crm, "penguin"), (std::vector{now}));
  EXPECT_EQ(kept::Check(db.db(), crm, kept::Dialect::SQLite), "");
}

// A text index that lost a row's entry, or holds one of no row, is reported by its check and made
// whole by its rebuild: the row is found again and the check finds nothing.
TEST(KeptText, CorruptedIndexIsReportedAndRebuilt) {
  struct Corruption {
    std::string what, sql;  // $1: the row's id
  };
  for (const auto& r : textRows()) {
    const kept::TextIndex& t = textIndex(r.index);
    std::string cols, values;
    for (const auto& c : t.columns) {
      cols += ", " + c;
      values += ", 'ghost'";
    }
    // The index's own table ({index}) written past its upkeep: FTS5's 'delete' takes a row's entry out.
    const auto of = [&](std::string sql) {
      for (const auto& [mark, with] : {std::pair<std::string, std::string>{"{index}", t.table},
                                       {"{content}", t.content},
                                       {"{cols}", cols},
                                       {"{ghosts}", values}})
        for (size_t at; (at = sql.find(mark)) != std::string::npos;) sql.replace(at, mark.size(), with);
      return sql;
    };
    const Corruption corruptions[] = {
        {"an entry lost", of("INSERT INTO {index} ({index}, rowid{cols}) SELECT 'delete', rowid{cols} FROM {content} "
                             "WHERE id = $1::uuid")},
        {"an entry of no row",
         of("INSERT INTO {index} (rowid{cols}) SELECT rowid + 1000{ghosts} FROM {content} WHERE id = $1::uuid")},
    };
    for (const auto& c : corruptions) {
      SCOPED_TRACE(r.index + ": " + c.what);
      storetest::TestDB db;
      const std::string a = db.AddOwner("a@example.com"), id = runtime::New();
      db.db().WithAdmin([&](store::Querier& q) {
        r.insert(q, id, a);
        q.Exec(c.sql, {id});
      });
      EXPECT_NE(kept::Check(db.db(), t, kept::Dialect::SQLite), "");
      kept::Rebuild(db.db(), t, kept::Dialect::SQLite);
      EXPECT_EQ(kept::Check(db.db(), t, kept::Dialect::SQLite), "");
      EXPECT_EQ(foundBy(db.db(), t, std::get<1>(r.columns[0])), (std::vector{id}));
    }
  }
}

// A migrated database keeps its text indexes by the generated triggers alone: every trigger on
// their content tables that writes an index is one of the three made from its entry.
TEST(KeptText, NoHandWrittenTriggerKeepsAnIndex) {
  storetest::TestDB db;
  for (const auto& t : kept::TextIndexes()) {
    std::set<std::string> writing;
    db.db().WithAdminRead([&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name = $1 AND sql LIKE '%' || $2 || '%'",
          {t.content, t.table});
      while (rows.Next()) {
        std::string name;
        rows.Scan(name);
        writing.insert(name);
      }
    });
    const std::string made = "upkeep_text_" + t.table;
    EXPECT_EQ(writing, (std::set<std::string>{made + "_delete", made + "_insert", made + "_update"})) << t.table;
  }
  // A figure whose triggers would be named as an index's (which the runner fills again) is refused.
  kept::Figure f = *kept::Find("owner_record_counts");
  f.table = "text_counts";
  for (auto d : {kept::Dialect::SQLite, kept::Dialect::Postgres})
    EXPECT_THROW(kept::UpkeepStatements(f, d), std::logic_error);
}
