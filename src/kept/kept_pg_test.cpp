// The kept figures against their definitions on PostgreSQL, as the application role.
#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "kept/income_writes_cases.h"
#include "kept/kept_cases.h"
#include "kept/kept_parity_cases.h"
#include "kept/period_arithmetic_cases.h"
#include "ledger/money_fixture_testing.h"
#include "store/postgres/migrate.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/testing/testdb.h"

TEST(KeptPG, MovesKeepEveryFigure) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_moves", a, b, nullptr);
  kepttest::RunMovesKeepEveryFigure(*db, a, b);
}

TEST(KeptPG, CheckReportsAndRebuildRepairs) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_rebuild", a, b, nullptr);
  kepttest::RunCheckReportsAndRebuildRepairs(*db, a, b);
}

TEST(KeptPG, ArrearsFigureClearedWhole) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_arrears_whole", a, b, nullptr);
  kepttest::RunArrearsFigureClearedWhole(*db, a, b);
}

TEST(KeptPG, AwaitingFollowsEveryMove) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_awaiting", a, b, nullptr);
  kepttest::RunAwaitingFollowsEveryMove(*db, a, b);
}

TEST(KeptPG, EachFigureCorruptedIsReportedAndRebuilt) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_corrupt", a, b, nullptr);
  kepttest::RunEachFigureCorruptedIsReportedAndRebuilt(*db, a, b);
}

TEST(KeptPG, OwnerRebuildInTheWritersTransaction) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_owner_rebuild", a, b, nullptr);
  kepttest::RunOwnerRebuildInTheWritersTransaction(*db, a, b, true);
}

// Every fed column of every figure fires the figure's upkeep on both databases, as migrated; and
// every table and column each definition reads is in its feeds, and its insert, its delete and the
// update of each of those columns fire the upkeep (but for the known gaps, which it prints).
TEST(KeptPG, FedColumnsFireTheUpkeepOnBothDatabases) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  storetest::TestDB lite;
  const std::string a = runtime::New(), b = runtime::New();
  auto pg = pgtest::OpenWithTwoOwners("kept_parity", a, b, nullptr);
  const auto sqlite = keptparity::readSQLite(lite.db());
  const auto postgres = keptparity::readPostgres(*pg);
  ASSERT_GT(sqlite.triggers.size(), 50u);
  ASSERT_GT(postgres.triggers.size(), 50u);
  EXPECT_EQ(keptparity::unknownFaults(keptparity::faults(sqlite, "SQLite") +
                                      keptparity::faults(postgres, "PostgreSQL")),
            "");
}

// A definition that reads a table and columns its upkeep does not follow (planted in the test, on
// tables the migrations have) is reported for the insert, the update and the delete, on both
// databases, whether or not its feeds list them.
TEST(KeptPG, ReadsNoUpkeepFollowsAreReportedOnBothDatabases) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  storetest::TestDB lite;
  const std::string a = runtime::New(), b = runtime::New();
  auto pg = pgtest::OpenWithTwoOwners("kept_parity_planted", a, b, nullptr);
  const auto sqlite = keptparity::readSQLite(lite.db());
  const auto postgres = keptparity::readPostgres(*pg);
  for (bool listed : {false, true}) {
    const std::vector<kept::Figure> planted = {keptparity::plantedFigure(listed)};
    EXPECT_EQ(keptparity::faults(sqlite, "SQLite", planted), keptparity::plantedFaults("SQLite", listed)) << listed;
    EXPECT_EQ(keptparity::faults(postgres, "PostgreSQL", planted), keptparity::plantedFaults("PostgreSQL", listed))
        << listed;
  }
}

TEST(KeptPG, IncomeWritesKeepEveryFigure) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_income_writes", a, b, nullptr);
  incomewrites::RunIncomeWritesKeepEveryFigure(*db, a, b);
}

// The kept arrears rows are kept by copies and sums only: the rule is the C++ one.
TEST(KeptPG, ArrearsRowsHoldNoSecondArrearsRule) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto pg = pgtest::OpenWithTwoOwners("kept_arrears_rule", a, b, nullptr);
  const auto schema = keptparity::readPostgres(*pg);
  std::vector<std::string> columns;
  pg->WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT column_name::text FROM information_schema.columns WHERE table_schema = 'public' AND "
        "table_name = 'tenancy_arrears_watch'");
    while (rows.Next()) columns.emplace_back(rows.Get(0).s);
  });
  ASSERT_FALSE(columns.empty());
  EXPECT_EQ(keptparity::arrearsRuleFaults(schema, columns, "PostgreSQL"), "");
}

// A generated function lost is made again, with its triggers, by the next migration run; the set
// it holds is left as it is.
TEST(KeptPG, MigrateMakesTheGeneratedUpkeepAgain) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string url = pgtest::NewMigratedDatabase("kept_upkeep_again");
  store::PostgresOptions o;
  o.url = url;
  o.poolSize = 1;
  auto count = [&] {
    auto db = store::PostgresStore::Open(o);
    int64_t n = 0;
    db->WithAdminRead([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM pg_trigger WHERE NOT tgisinternal AND tgname LIKE 'upkeep\\_%'").Scan(n);
    });
    return n;
  };
  const int64_t made = count();
  ASSERT_GT(made, 0);
  pgtest::AdminExec(url, "DROP FUNCTION upkeep_owner_record_counts_properties() CASCADE");
  EXPECT_LT(count(), made);
  store::MigratePostgres(url);
  EXPECT_EQ(count(), made);
  store::MigratePostgres(url);
  EXPECT_EQ(count(), made);
}

// A database made before the console's counts were kept per property, and migrated by the
// application role (no superuser, past no policy): the properties, tenancies, rent rows, landlord
// contacts and kept arrears figures of every account are counted, and each account's counts are as
// their definitions work them out.
TEST(KeptPG, ConsoleCountsOfAnOlderDatabaseMigratedAsTheApplicationRole) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  long long kept = 0;
  for (const auto& f : store::PostgresMigrations())
    if (std::string(f.name).find("_property_console_counts.sql") != std::string::npos)
      kept = std::stoll(std::string(f.name));
  ASSERT_GT(kept, 0);
  std::vector<embed::File> before;
  for (const auto& f : store::PostgresMigrations())
    if (std::stoll(std::string(f.name)) < kept) before.push_back(f);
  const std::string url = pgtest::NewDatabase("kept_console_older");
  store::MigratePostgres(url, before);
  store::PostgresOptions o;
  o.url = url;
  o.poolSize = 1;
  const std::string a = runtime::New(), b = runtime::New();
  {
    auto db = store::PostgresStore::Open(o);
    db->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@x.nz', 'A'), ($2, 'b@x.nz', 'B')", {a, b});
    // Each account's properties: managed or not, its open-ended and ended tenancies, its rent rows.
    struct Property {
      bool managed;
      int open, ended;
      std::vector<std::pair<const char*, long long>> rents;
    };
    const std::vector<std::pair<std::string, std::vector<Property>>> accounts = {
        {a,
         {{true, 1, 0, {{"2025-01-01", 50000}, {"2025-06-01", 52000}}},
          {false, 1, 1, {}},
          {false, 0, 1, {}},
          {true, 0, 0, {{"2025-01-01", 40000}}}}},
        {b, {{false, 2, 0, {{"2025-03-01", 0}}}, {true, 1, 0, {{"2025-03-01", 61000}}}}}};
    for (const auto& [owner, props] : accounts)
      db->WithOwner(owner, [&](store::Querier& q) {
        std::string contact, tenant;
        q.QueryRow("INSERT INTO landlord_contacts (owner_id, name) VALUES ($1, 'Rua') RETURNING id::text", {owner})
            .Scan(contact);
        q.QueryRow("INSERT INTO tenants (owner_id, full_name) VALUES ($1, 'T') RETURNING id::text", {owner})
            .Scan(tenant);
        for (const auto& p : props) {
          std::string prop;
          q.QueryRow(
               "INSERT INTO properties (owner_id, address_line1, city, landlord_contact_id) VALUES ($1, '1 A St', "
               "'Napier', NULLIF($2, '')::uuid) RETURNING id::text",
               {owner, p.managed ? contact : std::string()})
              .Scan(prop);
          for (const auto& [date, cents] : p.rents) moneyfixture::rentRow(q, owner, prop, date, cents);
          for (int i = 0; i < p.open + p.ended; ++i)
            q.Exec(
                "INSERT INTO tenancies (owner_id, property_id, tenant_id, start_date, end_date) VALUES ($1, $2::uuid, "
                "$3::uuid, '2025-01-01', CASE WHEN $4 THEN NULL ELSE '2025-12-31'::date END)",
                {owner, prop, tenant, i < p.open});
        }
      });
  }
  // Each open-ended tenancy's kept arrears figure, as the arrears job leaves it: a week's run, owing.
  pgtest::AdminExec(url,
                    "INSERT INTO tenancy_arrears_watch (tenancy_id, owner_id, property_id, kept_on, kept_until, "
                    "kept_counts, kept_weekly_cents, kept_arrears_cents) SELECT t.id, t.owner_id, t.property_id, "
                    "'2026-01-05', '2026-01-11', true, 50000, 12000 FROM tenancies t WHERE t.end_date IS NULL ON "
                    "CONFLICT (tenancy_id) DO UPDATE SET kept_on = EXCLUDED.kept_on, kept_until = EXCLUDED.kept_until, "
                    "kept_counts = true, kept_weekly_cents = 50000, kept_arrears_cents = 12000");
  store::MigratePostgres(url);
  auto db = store::PostgresStore::Open(o);
  // managed, open-ended, of them with a rent, their weekly rent, properties with one; contacts; what
  // the kept arrears figures owe.
  const std::map<std::string, std::string> want = {{a, "2 2 1 52000 2 1 24000"}, {b, "1 3 1 61000 2 1 36000"}};
  for (const auto& [owner, counts] : want) {
    std::string got, rows;
    db->WithOwnerRead(owner, [&](store::Querier& q) {
      q.QueryRow(
           "SELECT managed_properties || ' ' || open_tenancies || ' ' || open_with_rent || ' ' || open_weekly_cents "
           "|| ' ' || open_properties || ' ' || (SELECT landlord_contacts FROM owner_contact_counts) || ' ' || (SELECT "
           "SUM(arrears_cents) FROM owner_kept_arrears) FROM "
           "owner_console_counts")
          .Scan(got);
    });
    EXPECT_EQ(got, counts) << owner;
    for (const char* table :
         {"property_console_counts", "owner_console_counts", "owner_contact_counts", "owner_kept_arrears"}) {
      const kept::Figure* f = kept::Find(table);
      ASSERT_NE(f, nullptr) << table;
      for (const auto& d : kept::Check(*db, *f, owner))
        ADD_FAILURE() << d.table << " " << d.key << ": kept " << d.kept << ", worked out " << d.worked;
    }
  }
}

// No trigger, function or view of a freshly migrated PostgreSQL database counts rent periods.
TEST(KeptPG, NoSQLCountsRentPeriods) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto pg = pgtest::OpenWithTwoOwners("kept_rent_periods", a, b, nullptr);
  const auto schema = keptparity::readPostgres(*pg);
  ASSERT_GT(schema.functions.size(), 50u);
  EXPECT_EQ(periodsql::schemaFaults(schema, "PostgreSQL"), "");
  periodsql::RunPlantedPeriodArithmeticIsFound(schema, "PostgreSQL");
}

// Two transactions that work one kept arrears row again at once: a rent change of the property, and
// a new payment total of the tenancy (as the income upkeep writes it) that waits for it. The
// second's delete finds the row the first took away, and its insert meets the row the first put in:
// the write succeeds, and the row holds both.
TEST(KeptPG, TwoWritesOfOneRowAtOnce) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), prop = runtime::New(), tenant = runtime::New(), tenancy = runtime::New();
  store::PostgresOptions o;
  o.url = pgtest::NewMigratedDatabase("kept_at_once");
  o.poolSize = 2;
  auto first = store::PostgresStore::Open(o);
  auto second = store::PostgresStore::Open(o);
  first->ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1, 'a@example.com', 'A')", {a});
  first->WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '2 Kent St', 'Napier')",
        {prop, a});
    moneyseed::rent(q, a, prop, "2026-01-01", 50000);
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {tenant, a});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) "
        "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2026-01-01'::date, NOW())",
        {tenancy, a, prop, tenant});
    moneyseed::payment(q, a, tenancy, "2026-01-05", 50000);
  });
  // The edit waits for the rent change's lock, as a third store's connection reads it.
  auto watcher = store::PostgresStore::Open(o);
  std::atomic<bool> waited{false};
  std::string edit;
  std::thread editor;
  try {
    first->WithAdmin([&](store::Querier& q) {
      moneyseed::rent(q, a, prop, "2026-02-01", 52000);
      editor = std::thread([&] {
        try {
          second->WithAdmin([&](store::Querier& q2) {
            q2.Exec("UPDATE tenancy_payment_totals SET paid_cents = 70000 WHERE tenancy_id = $1::uuid", {tenancy});
          });
          edit = "written";
        } catch (const std::exception& e) {
          edit = e.what();
        }
      });
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
      while (!waited && std::chrono::steady_clock::now() < deadline) {
        int64_t n = 0;
        watcher->WithAdminRead([&](store::Querier& r) {
          r.QueryRow(
               "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = "
               "'Lock'")
              .Scan(n);
        });
        waited = n > 0;
        if (!waited) std::this_thread::yield();
      }
    });
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the rent change: " << e.what();
  }
  if (editor.joinable()) editor.join();
  ASSERT_TRUE(waited) << "the edit never waited for the rent change";
  EXPECT_EQ(edit, "written");
  const kept::Figure* watch = kept::Find("tenancy_arrears_watch");
  ASSERT_TRUE(watch);
  EXPECT_TRUE(kept::Check(*first, *watch, a).empty());
  int64_t paid = 0;
  std::string latest;
  first->WithAdminRead([&](store::Querier& q) {
    q.QueryRow(
         "SELECT paid_cents, COALESCE(latest_rent_date::text, '') FROM tenancy_arrears_watch WHERE tenancy_id = "
         "$1::uuid",
         {tenancy})
        .Scan(paid, latest);
  });
  EXPECT_EQ(paid, 70000);
  EXPECT_EQ(latest, "2026-02-01");
}

namespace {

const kept::TextIndex& pgTextIndex(const std::string& table) {
  for (const auto& t : kept::TextIndexes())
    if (t.table == table) return t;
  throw std::invalid_argument("no text index " + table);
}

// The search's pattern of a text: held anywhere, LIKE's wildcards taken as typed (escaped by "!").
std::string holding(const std::string& text) {
  std::string out = "%";
  for (char c : text) {
    if (c == '%' || c == '_' || c == '!') out += '!';
    out += c;
  }
  return out + "%";
}

// The first column of each row, as text.
std::vector<std::string> firstColumn(store::Rows rows) {
  std::vector<std::string> out;
  while (rows.Next()) rows.Scan(out.emplace_back());
  return out;
}

// The ids of the lines the bank lines' index shows an owner's read whose search pattern holds the
// text, as the transactions list's search reads it (the pattern its own setting).
std::vector<std::string> linesFoundBy(store::Store& db, const std::string& owner, const std::string& text) {
  std::vector<std::string> ids;
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    q.Exec("SELECT set_config('app.text_search', $1, true)", {holding(text)});
    ids = firstColumn(q.Query("SELECT id::text FROM transactions_text WHERE owner_id = $1::uuid ORDER BY id", {owner}));
  });
  return ids;
}

}  // namespace

// The bank lines' text index follows its lines through its generated triggers on PostgreSQL: a line
// written is found by each of its texts (and by no other owner's read), each text edited is found by
// its new text and no longer by its old, a write that changes no text leaves it, and a line deleted
// is found by none; the check finds nothing at each step.
TEST(KeptPG, GeneratedTriggersKeepTheLinesTextIndex) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_text_index", a, b, nullptr);
  const kept::TextIndex& t = pgTextIndex("transactions_text");
  const std::string id = runtime::New();
  db->WithOwner(a, [&](store::Querier& q) {
    moneyfixture::lineWithTexts(q, a, id, "walrus bay rent", "REF-PELICAN", "gannet st", "KEA77");
  });
  const std::tuple<std::string, std::string, std::string> columns[] = {{"description", "walrus", "octopus"},
                                                                       {"meta_reference", "PELICAN", "NARWHAL"},
                                                                       {"meta_particulars", "gannet", "dolphin"},
                                                                       {"meta_code", "KEA77", "TUI88"}};
  for (const auto& [column, first, edited] : columns) {
    EXPECT_EQ(linesFoundBy(*db, a, first), (std::vector{id})) << column;
    EXPECT_TRUE(linesFoundBy(*db, b, first).empty()) << column;
  }
  // Any letter case; the whole text of one column, not across two.
  EXPECT_EQ(linesFoundBy(*db, a, "WALRUS BAY"), (std::vector{id}));
  EXPECT_TRUE(linesFoundBy(*db, a, "rent REF").empty());
  EXPECT_EQ(kept::Check(*db, t, kept::Dialect::Postgres), "");
  for (const auto& [column, first, edited] : columns) {
    SCOPED_TRACE(column);
    db->WithOwner(a, [&](store::Querier& q) { moneyfixture::lineTextReplaced(q, id, column, first, edited); });
    EXPECT_EQ(linesFoundBy(*db, a, edited), (std::vector{id}));
    EXPECT_TRUE(linesFoundBy(*db, a, first).empty());
    EXPECT_EQ(kept::Check(*db, t, kept::Dialect::Postgres), "");
  }
  db->WithOwner(a, [&](store::Querier& q) {
    moneyfixture::lineWrittenUnchanged(q, id);
    moneyfixture::lineStatusAlone(q, a, id, "ignored");
  });
  EXPECT_EQ(linesFoundBy(*db, a, "octopus"), (std::vector{id}));
  EXPECT_EQ(kept::Check(*db, t, kept::Dialect::Postgres), "");
  db->WithOwner(a, [&](store::Querier& q) { moneyfixture::lineRemoved(q, id); });
  EXPECT_TRUE(linesFoundBy(*db, a, "octopus").empty());
  EXPECT_EQ(kept::Check(*db, t, kept::Dialect::Postgres), "");
  // Only the three triggers made from its entry write it.
  std::set<std::string> writing;
  db->WithAdminRead([&](store::Querier& q) {
    for (auto& name : firstColumn(
             q.Query("SELECT t.tgname FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid WHERE t.tgrelid = "
                     "'transactions'::regclass AND NOT t.tgisinternal AND p.prosrc LIKE '%transactions_text%'")))
      writing.insert(name);
  });
  EXPECT_EQ(writing,
            (std::set<std::string>{"upkeep_text_transactions_text_delete", "upkeep_text_transactions_text_insert",
                                   "upkeep_text_transactions_text_update"}));
}

// The index's rows read only through the pattern: an owner's read with no pattern sees all of its
// own rows and none of another's, one with a pattern only those holding it; the other owner's lines
// are never shown, whatever the pattern.
TEST(KeptPG, LinesTextIndexShowsTheOwnersRowsOfThePatternAlone) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_text_policy", a, b, nullptr);
  const std::string mine = runtime::New(), other = runtime::New(), theirs = runtime::New();
  db->WithOwner(a, [&](store::Querier& q) {
    moneyfixture::lineWithTexts(q, a, mine, "kiwi orchard", "", "", "");
    moneyfixture::lineWithTexts(q, a, other, "power bill", "", "", "");
  });
  db->WithOwner(b, [&](store::Querier& q) { moneyfixture::lineWithTexts(q, b, theirs, "kiwi orchard", "", "", ""); });
  std::int64_t all = 0;
  db->WithOwnerRead(a, [&](store::Querier& q) { q.QueryRow("SELECT COUNT(*) FROM transactions_text").Scan(all); });
  EXPECT_EQ(all, 2);
  std::vector<std::string> found;
  db->WithOwnerRead(a, [&](store::Querier& q) {
    q.Exec("SELECT set_config('app.text_search', '%kiwi%', true)");
    found = firstColumn(q.Query("SELECT id::text FROM transactions_text"));
  });
  EXPECT_EQ(found, std::vector<std::string>{mine});
  // The pattern is the read's own: the next sees every row of the owner's again. LIKE's wildcards
  // in the text are taken as typed.
  db->WithOwnerRead(a, [&](store::Querier& q) { q.QueryRow("SELECT COUNT(*) FROM transactions_text").Scan(all); });
  EXPECT_EQ(all, 2);
  EXPECT_EQ(linesFoundBy(*db, a, "%"), std::vector<std::string>{});
  EXPECT_EQ(linesFoundBy(*db, b, "kiwi"), std::vector<std::string>{theirs});
}

// A corrupted index (an entry lost, an entry of no line, a line's text held otherwise) is reported
// by its check and made whole by its rebuild, the line found again. The log's text index is
// SQLite's: PostgreSQL gets no upkeep for it, and its search is PostgreSQL's own function.
TEST(KeptPG, LinesTextIndexCorruptedIsReportedAndRebuilt) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string a = runtime::New(), b = runtime::New();
  auto db = pgtest::OpenWithTwoOwners("kept_text_corrupt", a, b, nullptr);
  const kept::TextIndex& t = pgTextIndex("transactions_text");
  const std::string corruptions[] = {
      "DELETE FROM transactions_text WHERE id = $1::uuid",
      "INSERT INTO transactions_text (id, owner_id, body) SELECT gen_random_uuid(), owner_id, 'ghost' FROM "
      "transactions WHERE id = $1::uuid",
      "UPDATE transactions_text SET body = 'ghost' WHERE id = $1::uuid",
  };
  for (const auto& sql : corruptions) {
    SCOPED_TRACE(sql);
    const std::string id = runtime::New();
    db->WithOwner(a, [&](store::Querier& q) { moneyfixture::lineWithTexts(q, a, id, "walrus bay", "", "", ""); });
    db->WithAdmin([&](store::Querier& q) { q.Exec(sql, {id}); });
    EXPECT_EQ(kept::Check(*db, t, kept::Dialect::Postgres), "1 row differs");
    kept::Rebuild(*db, t, kept::Dialect::Postgres);
    EXPECT_EQ(kept::Check(*db, t, kept::Dialect::Postgres), "");
    EXPECT_EQ(linesFoundBy(*db, a, "walrus"), (std::vector{id}));
    db->WithOwner(a, [&](store::Querier& q) { moneyfixture::lineRemoved(q, id); });
  }

  const kept::TextIndex& crm = pgTextIndex("crm_log_text");
  EXPECT_FALSE(kept::In(crm, kept::Dialect::Postgres));
  EXPECT_EQ(kept::UpkeepStatements(crm, kept::Dialect::Postgres), std::vector<std::string>{});
  EXPECT_EQ(kept::Check(*db, crm, kept::Dialect::Postgres), "");
  const std::string entry = runtime::New();
  db->WithAdmin([&](store::Querier& q) {
    q.Exec("INSERT INTO crm_log (id, owner_id, entry_type, body) VALUES ($1::uuid, $2::uuid, 'note', 'the penguin')",
           {entry, a});
  });
  std::vector<std::string> found;
  db->WithAdminRead(
      [&](store::Querier& q) { found = firstColumn(q.Query("SELECT id::text FROM crm_log_text('\"penguin\"')")); });
  EXPECT_EQ(found, std::vector<std::string>{entry});
}

// A database whose lines were written before the index existed, migrated by the application role:
// the runner fills the index of every account's lines when it makes the index's upkeep.
TEST(KeptPG, LinesTextIndexFilledWhenItsUpkeepIsFirstMade) {
  ASSERT_FALSE(pgtest::AdminURL().empty()) << "no PostgreSQL test cluster (run through ctest)";
  const std::string url = pgtest::NewMigratedDatabase("kept_text_fill");
  const std::string a = runtime::New(), b = runtime::New(), la = runtime::New(), lb = runtime::New();
  pgtest::AdminExec(url, "DROP FUNCTION upkeep_text_transactions_text_insert() CASCADE");
  pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES ('" + a + "', 'a@example.com', 'A'), ('" +
                             b + "', 'b@example.com', 'B')");
  pgtest::AdminExec(url, moneyfixture::lineRowsSQL(
                             {{la, a, "2026-03-02", 100, "walrus bay"}, {lb, b, "2026-03-02", 100, "walrus cove"}}));
  store::MigratePostgres(url);
  store::PostgresOptions o;
  o.url = url;
  o.poolSize = 1;
  auto db = store::PostgresStore::Open(o);
  EXPECT_EQ(linesFoundBy(*db, a, "walrus"), (std::vector{la}));
  EXPECT_EQ(linesFoundBy(*db, b, "walrus"), (std::vector{lb}));
  EXPECT_EQ(kept::Check(*db, pgTextIndex("transactions_text"), kept::Dialect::Postgres), "");
}
