// Rewriter cases: each PostgreSQL statement, its SQLite text, and (where it reads data) the rows it
// gives when run on a real SQLite database through the store.
#include "store/rewrite.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>

#include "store/sqlite/sqlite_store.h"

namespace store {
namespace {

using namespace std::chrono;

// Checks the rewriter on two levels. RewriteSQL's text is compared with the expected SQLite text,
// and the original PostgreSQL text is also run through a real SQLite store, which has to rewrite
// it and bind its arguments and scope settings itself. The fixture gives each test a new database
// with the same small set of rows, a fixed clock and the Auckland zone, so results that depend on
// today's date can be written down as constants. Later tests cover the argument count, the cache
// and the values that each scope binds.
const char* kOwnerA = "aaaaaaaa-0000-4000-8000-000000000001";
// The scope in which the table's queries run. It differs from the owner that the fallback (SELECT
// id FROM owners LIMIT 1) finds, so a setting that was left unbound would show up as owner A's
// rows.
const char* kOwnerB = "bbbbbbbb-0000-4000-8000-000000000002";

// Plays the schema for RewriteSQL: tenancy_tenants has no id column, and every other name counts
// as having a text id. It never answers nullopt, so the case of a table that does not exist is
// tested separately with its own lambda.
std::optional<bool> lookup(std::string_view table) {
  if (table == "tenancy_tenants") return false;
  return true;
}

// One row of the table in Cases. A null rows means that only the text is compared and args is not
// used, which allows statements on tables the fixture never creates, such as "SELECT a FROM b".
struct Case {
  const char* name;
  const char* pg;
  const char* sqlite;          // expected rewritten text
  std::vector<Arg> args;       // arguments when run
  const char* rows = nullptr;  // expected result: rows joined by ';', columns by '|', NULL as ~
};

// Runs a query in owner B's scope and renders its rows.
std::string render(Querier& q, std::string_view sql, const std::vector<Arg>& args) {
  // The query is passed on as PostgreSQL text, so the store's own rewriting is part of what is
  // tested.
  auto rows = q.Query(sql, args);
  size_t n = rows.Columns().size();
  std::string out;
  while (rows.Next()) {
    // Optionals keep NULL apart from an empty string; the first is rendered as ~ and the second as
    // nothing.
    std::vector<std::optional<std::string>> v(n);
    // Scan takes its targets as separate arguments, so each column count needs a case of its own.
    // A count without one fails the test and renders its columns as ~; a new case in the table
    // with another width needs a line here.
    switch (n) {
      case 1: rows.Scan(v[0]); break;
      case 2: rows.Scan(v[0], v[1]); break;
      case 3: rows.Scan(v[0], v[1], v[2]); break;
      case 5: rows.Scan(v[0], v[1], v[2], v[3], v[4]); break;
      default: ADD_FAILURE() << "too many columns";
    }
    if (!out.empty()) out += ';';
    // Two rows of two columns, (a, NULL) and (b, c), come out as "a|~;b|c".
    for (size_t i = 0; i < n; ++i) out += (i ? "|" : "") + v[i].value_or("~");
  }
  return out;
}

// GoogleTest builds a new fixture object for each TEST_F, so rows written by one test are not seen
// by the next.
class RewriteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's directory.
    dir_ = std::filesystem::temp_directory_path() / ("tb_rewrite_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // 2025-02-28 12:00 UTC is already 1 March in New Zealand.
    clock_ = std::make_unique<runtime::FakeClock>(sys_days{2025y / 2 / 28} + 12h);
    // The store is handed a raw pointer to the clock, so clock_ has to live longer than db_.
    db_ = SQLiteStore::Open((dir_ / "t.db").string(), {clock_.get(), "Pacific/Auckland"});
    db_->WithRawDB([](sqlite3*) {});
    const char* schema[] = {
        "CREATE TABLE owners (id TEXT PRIMARY KEY, name TEXT)",
        "CREATE TABLE notes (id TEXT PRIMARY KEY, owner_id TEXT, body TEXT, created_at TEXT)",
        "CREATE TABLE items (id TEXT PRIMARY KEY, owner_id TEXT, name TEXT, status TEXT, due_date TEXT, amount INTEGER)",
        "CREATE TABLE rent (property_id TEXT, weekly_cents INTEGER, weekly_cents_due INTEGER, effective_date TEXT)",
        "CREATE TABLE tenancy_tenants (tenancy_id TEXT, tenant_id TEXT)",
    };
    for (auto s : schema) db_->ExecNoRLS(s);
    // Owner A is inserted first and also has the smaller id, so LIMIT 1 without an ORDER BY finds
    // A whether SQLite walks the table or its key index.
    db_->ExecNoRLS("INSERT INTO owners (id, name) VALUES ($1, 'A'), ($2, 'B')", {kOwnerA, kOwnerB});
    // n1 belongs to A and n2 to B. n2's time, 23:30 UTC on 28 February, is 12:30 on 1 March in
    // Auckland, so a date cast that ignored the zone would give the wrong day.
    db_->ExecNoRLS(
        "INSERT INTO notes (id, owner_id, body, created_at) VALUES ('n1', $1, 'a-note', '2025-03-01 01:30:00'), "
        "('n2', $2, 'b-note', '2025-02-28 23:30:00.250000')",
        {kOwnerA, kOwnerB});
    // The arguments are in the opposite order to the inserts above: $1 is owner B, who gets i1 to
    // i3, and $2 is owner A, who gets i4. The values are picked for the cases: i2 has no due date
    // for NULLS LAST, 'beta' is lower case for byte order, and i3 falls on the last day of January
    // for month arithmetic.
    db_->ExecNoRLS(
        "INSERT INTO items (id, owner_id, name, status, due_date, amount) VALUES "
        "('i1', $1, 'Alpha', 'open', '2025-03-05', 1200), ('i2', $1, 'beta', 'closed', NULL, 300), "
        "('i3', $1, 'Gamma', 'open', '2025-01-31', 99), ('i4', $2, 'delta', 'open', '2025-03-01', 5)",
        {kOwnerB, kOwnerA});
    // Two rents for one property; the lateral join case must pick the later one, 600 and 8,
    // through ORDER BY effective_date DESC LIMIT 1.
    db_->ExecNoRLS("INSERT INTO rent VALUES ('p1', 500, 7, '2025-01-01'), ('p1', 600, 8, '2025-02-01')");
  }
  void TearDown() override {
    // The store goes first, so that its database file is closed before the directory is deleted.
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::filesystem::path dir_;
  // Declared before db_, because members are destroyed in reverse order and the store holds a
  // pointer to this clock.
  std::unique_ptr<runtime::FakeClock> clock_;
  std::unique_ptr<SQLiteStore> db_;
};

TEST_F(RewriteTest, Cases) {
  const std::string setOwner = "coalesce(:tb_set_current_owner_id, (SELECT id FROM owners LIMIT 1))";
  // The expected text is exact, down to the two spaces left where a lateral join was cut out. Some
  // results need working out. now() is UTC, so one day back is 27 February 12:00, while
  // CURRENT_DATE is already 1 March in Auckland and a month later is 1 April. 2 March 2025 is a
  // Sunday, so its week starts on 24 February. Four items divided by 8 give 0.5 only because of
  // the float cast, and '2.5' cast to an integer rounds to 3. Amounts 1200, 300, 99, 5 give
  // Alpha/beta/Gamma/delta.
  const Case cases[] = {
      {"owner setting is bound, not the first owner",
       "SELECT body FROM notes WHERE owner_id = current_setting('app.current_owner_id')::uuid AND body <> $1",
       "SELECT body FROM notes WHERE owner_id = coalesce(:tb_set_current_owner_id, (SELECT id FROM owners LIMIT 1)) AND body <> ?1",
       {"x"},
       "b-note"},
      {"two-argument setting",
       "SELECT current_setting('app.is_admin', true) IS NULL",
       "SELECT :tb_opt_is_admin IS NULL",
       {},
       "1"},
      {"inserted values with casts",
       "INSERT INTO notes (id, body, owner_id) VALUES ($1::uuid, $2::text, current_setting('app.current_owner_id')::uuid)",
       "INSERT INTO notes (id, body, owner_id) VALUES (?1, CAST(?2 AS TEXT), coalesce(:tb_set_current_owner_id, (SELECT id FROM owners LIMIT 1)))"},
      {"id already named, any case", "INSERT INTO notes (ID, body) VALUES ($1, $2)",
       "INSERT INTO notes (ID, body) VALUES (?1, ?2)"},
      {"id added to every row", "INSERT INTO notes (owner_id, body) VALUES ($1, 'x'), ($1, 'y')",
       "INSERT INTO notes (id, owner_id, body) VALUES (gen_random_uuid(), ?1, 'x'), (gen_random_uuid(), ?1, 'y')"},
      {"no id column, no id", "INSERT INTO tenancy_tenants (tenancy_id, tenant_id) VALUES ($1, $2)",
       "INSERT INTO tenancy_tenants (tenancy_id, tenant_id) VALUES (?1, ?2)"},
      {"placeholders by number", "SELECT $2 || $1 || $2", "SELECT ?2 || ?1 || ?2", {"a", "b"}, "bab"},
      {"date casts of a date, a leap day and a timestamp (its day in the zone)",
       "SELECT $1::date || ' ' || $2::date || ' ' || $3::date",
       "SELECT (SELECT tb_date(?1)) || ' ' || (SELECT tb_date(?2)) || ' ' || (SELECT tb_date(?3))",
       {"2025-03-05", "2024-02-29", "2025-02-28 23:30:00"},
       "2025-03-05 2024-02-29 2025-03-01"},
      {"literals and comments untouched",
       "SELECT '$1', 'CURRENT_DATE', \"name\" FROM owners WHERE id = $1 -- now() $2\n",
       "SELECT '$1', 'CURRENT_DATE', \"name\" FROM owners WHERE id = ?1 -- now() $2\n",
       {kOwnerA},
       "$1|CURRENT_DATE|A"},
      {"date_trunc month of a date cast",
       "SELECT DATE_TRUNC('month', due_date::date) FROM items WHERE id = 'i1'",
       "SELECT DATE_TRUNC('month', tb_date(due_date)) FROM items WHERE id = 'i1'",
       {},
       "2025-03-01"},
      {"date_trunc week starts Monday",
       "SELECT DATE_TRUNC('week', '2025-03-05'), date_trunc('week', '2025-03-02')",
       "SELECT DATE_TRUNC('week', '2025-03-05'), date_trunc('week', '2025-03-02')",
       {},
       "2025-03-03|2025-02-24"},
      {"to_char month names and money",
       "SELECT to_char(due_date, 'DD Mon YYYY'), TO_CHAR(amount * 1000.5, 'FM$999,999.00'), to_char(due_date, 'Dy DD Mon') FROM items WHERE id = 'i1'",
       "SELECT to_char(due_date, 'DD Mon YYYY'), TO_CHAR(amount * 1000.5, 'FM$999,999.00'), to_char(due_date, 'Dy DD Mon') FROM items WHERE id = 'i1'",
       {},
       "05 Mar 2025|$1,200,600.00|Wed 05 Mar"},
      {"greatest with today in New Zealand",
       "SELECT GREATEST(CURRENT_DATE, '2025-02-01'), LEAST(NULL, 3, 2)",
       "SELECT GREATEST(tb_current_date(), '2025-02-01'), LEAST(NULL, 3, 2)",
       {},
       "2025-03-01|2"},
      {"intervals on now and dates",
       "SELECT now() - INTERVAL '1 day', NOW() + INTERVAL '2 HOURS', CURRENT_DATE + INTERVAL '1 month'",
       "SELECT tb_add_interval(tb_now(), '1 day', -1), tb_add_interval(tb_now(), '2 HOURS', 1), tb_add_interval(tb_current_date(), '1 month', 1)",
       {},
       "2025-02-27 12:00:00.000000|2025-02-28 14:00:00.000000|2025-04-01"},
      {"interval on a column and a placeholder keeps month ends",
       "SELECT due_date + INTERVAL '1 month', $1::date - $2::interval FROM items WHERE id = 'i3'",
       "SELECT tb_add_interval(due_date, '1 month', 1), tb_add_interval((SELECT tb_date(?1)), ?2, -1) FROM items WHERE id = 'i3'",
       {"2025-03-31", "1 month"},
       "2025-02-28|2025-02-28"},
      {"filtered count is 0 over no rows",
       "SELECT COUNT(*) FILTER (WHERE status = 'open'), COUNT(*) FILTER (WHERE status = 'gone') FROM items WHERE owner_id = $1",
       "SELECT COUNT(CASE WHEN status = 'open' THEN 1 END), COUNT(CASE WHEN status = 'gone' THEN 1 END) FROM items WHERE owner_id = ?1",
       {kOwnerB},
       "2|0"},
      {"NULLS LAST kept",
       "SELECT id FROM items ORDER BY due_date ASC NULLS LAST, id",
       "SELECT id FROM items ORDER BY due_date ASC NULLS LAST, id",
       {},
       "i3;i4;i1;i2"},
      {"offset before limit",
       "SELECT id FROM items ORDER BY id OFFSET 1 LIMIT 2",
       "SELECT id FROM items ORDER BY id LIMIT 2 OFFSET 1",
       {},
       "i2;i3"},
      {"substring",
       "SELECT SUBSTRING(name FROM 1 FOR 3), SUBSTRING(name FROM 2) FROM items WHERE id = 'i1'",
       "SELECT substr(name, 1, 3), substr(name, 2) FROM items WHERE id = 'i1'",
       {},
       "Alp|lpha"},
      {"ilike",
       "SELECT id FROM items WHERE name ILIKE $1 AND name NOT ILIKE 'g%' ORDER BY id",
       "SELECT id FROM items WHERE name LIKE ?1 AND name NOT LIKE 'g%' ORDER BY id",
       {"%A%"},
       "i1;i2;i4"},
      {"byte order",
       "SELECT id FROM items ORDER BY name COLLATE \"C\", id",
       "SELECT id FROM items ORDER BY name COLLATE BINARY, id",
       {},
       "i1;i3;i2;i4"},
      {"other collations and a last COLLATE untouched",
       "SELECT id FROM items ORDER BY name COLLATE \"en_NZ\", id COLLATE",
       "SELECT id FROM items ORDER BY name COLLATE \"en_NZ\", id COLLATE"},
      {"any of a list",
       "SELECT id FROM items WHERE id = ANY($1::uuid[]) ORDER BY id",
       "SELECT id FROM items WHERE id IN (SELECT value FROM json_each(?1)) ORDER BY id",
       {std::vector<std::string>{"i1", "i4", "zz"}},
       "i1;i4"},
      {"lateral join, longer names untouched",
       "SELECT rs.weekly_cents, rs.weekly_cents_due FROM (SELECT 'p1' AS pid) t LEFT JOIN LATERAL (SELECT weekly_cents, "
       "r.weekly_cents_due FROM rent r WHERE r.property_id = t.pid ORDER BY effective_date DESC LIMIT 1) rs ON true",
       "SELECT (SELECT weekly_cents FROM rent r WHERE r.property_id = t.pid ORDER BY effective_date DESC LIMIT 1), "
       "(SELECT r.weekly_cents_due FROM rent r WHERE r.property_id = t.pid ORDER BY effective_date DESC LIMIT 1) FROM (SELECT 'p1' AS pid) t  ",
       {},
       "600|8"},
      {"string_agg with DISTINCT and ORDER BY",
       "SELECT string_agg(DISTINCT status, ', ' ORDER BY status), string_agg(name, '/' ORDER BY amount DESC) FROM items",
       "SELECT tb_string_agg(DISTINCT tb_agg_pack(status, ', ', 'a-', status)), tb_string_agg(tb_agg_pack(name, '/', 'd-', amount)) FROM items",
       {},
       "closed, open|Alpha/beta/Gamma/delta"},
      {"concat_ws skips NULL",
       "SELECT concat_ws(', ', 'a', NULL, 'b'), string_agg(name, ',') FROM items WHERE id = 'zz'",
       "SELECT concat_ws(', ', 'a', NULL, 'b'), string_agg(name, ',') FROM items WHERE id = 'zz'",
       {},
       "a, b|~"},
      {"at time zone, formatted as wall time",
       "SELECT to_char(created_at AT TIME ZONE 'Australia/Sydney', 'DD Mon YYYY HH12:MIam'), (created_at AT TIME ZONE 'Pacific/Auckland')::date, created_at::date FROM notes WHERE id = 'n2'",
       "SELECT to_char(tb_at_time_zone(created_at, 'Australia/Sydney'), 'DD Mon YYYY HH12:MIam', 1), date((tb_at_time_zone(created_at, 'Pacific/Auckland'))), tb_date(created_at) FROM notes WHERE id = 'n2'",
       {},
       "01 Mar 2025 10:30am|2025-03-01|2025-03-01"},
      {"casts keep their meaning",
       "SELECT COUNT(*)::float / 8, '7'::smallint + 1, $1::int4, 'X'::varchar, $2::UUID FROM items",
       "SELECT CAST(COUNT(*) AS REAL) / 8, tb_int('7') + 1, tb_int(?1), CAST('X' AS TEXT), ?2 FROM items",
       {"2.5", "ABC"},
       "0.5|8|3|X|ABC"},
      {"parenthesised compound members",
       "(SELECT id FROM items WHERE status = 'open' ORDER BY id LIMIT 1)\nUNION ALL\n(SELECT id FROM items WHERE status = 'closed' LIMIT 1)\nORDER BY id",
       "SELECT * FROM (SELECT id FROM items WHERE status = 'open' ORDER BY id LIMIT 1)\nUNION ALL\nSELECT * FROM (SELECT id FROM items WHERE status = 'closed' LIMIT 1)\nORDER BY id",
       {},
       "i1;i2"},
      {"generate_series of months",
       "SELECT to_char(m, 'Mon YY') FROM generate_series($1::date, $2::date, INTERVAL '1 month') AS m",
       "SELECT to_char(m, 'Mon YY') FROM (SELECT value AS m FROM tb_series((SELECT tb_date(?1)), (SELECT tb_date(?2)),  '1 month')) AS m",
       {"2024-11-01", "2025-01-15"},
       "Nov 24;Dec 24;Jan 25"},
      {"row locks and security clauses dropped",
       "SELECT id FROM items WHERE id = 'i1' FOR UPDATE SKIP LOCKED",
       "SELECT id FROM items WHERE id = 'i1' ",
       {},
       "i1"},
      {"row level security phrase", "ALTER TABLE notes ENABLE ROW LEVEL SECURITY", "ALTER TABLE notes "},
      {"plain statement unchanged but placeholders",
       "SELECT a FROM b WHERE c = $1 AND d IS DISTINCT FROM $2 RETURNING x",
       "SELECT a FROM b WHERE c = ?1 AND d IS DISTINCT FROM ?2 RETURNING x"},
  };
  // The cases that run are all SELECTs, so they share one database without affecting each other,
  // and their order does not matter.
  for (const auto& c : cases) {
    // Adds the case's name to failure messages, which would otherwise all point at the same lines.
    SCOPED_TRACE(c.name);
    auto r = RewriteSQL(c.pg, lookup);
    // EXPECT lets the loop go on after a mismatch, so one run reports every case that fails.
    EXPECT_EQ(r.sql, c.sqlite);
    if (c.rows) {
      // Runs c.pg rather than r.sql: the store must arrive at working SQL by itself and bind $N
      // and the owner setting. A case can therefore fail here even though its text matched above.
      db_->WithOwner(kOwnerB, [&](Querier& q) { EXPECT_EQ(render(q, c.pg, c.args), c.rows); });
    }
  }
}

// Found by fuzzing: a cast or AT TIME ZONE whose operand chain runs off the start of the text
// spliced from an index past the end. Such text is left for the database to refuse.
TEST(RewriteSQL, OperandRunningOffTheStartIsLeftAlone) {
  // In "::a::text" the second cast's operand is a, which is itself the target of a cast with
  // nothing before it, so the walk backwards reaches the start of the text. The first input adds
  // bytes that are not valid UTF-8.
  for (std::string_view sql :
       {" ::\xb7\xb7::text NG RET)UG::text", "::a::text", "::a AT TIME ZONE 'UTC'", "::a::date", "::a::int"}) {
    Rewritten r = RewriteSQL(sql);
    // The exact output is not pinned, since these statements are invalid in either dialect; what
    // counts is that the call returns with some text.
    EXPECT_FALSE(r.sql.empty()) << sql;
  }
}

// What only PostgreSQL acts on: deferred upkeep made immediate is a statement that does nothing (no
// SQLite trigger defers), and a local setting answers its value (no SQLite policy reads it).
TEST_F(RewriteTest, DeferralAndLocalSettingsDoNothing) {
  // The replacement is a real statement, so callers can still execute it and get a normal result.
  EXPECT_EQ(RewriteSQL("SET CONSTRAINTS ALL IMMEDIATE").sql, "SELECT 0");
  EXPECT_EQ(RewriteSQL("set constraints all deferred").sql, "SELECT 0");
  // The phrase inside a comment must not turn the whole query into SELECT 0.
  EXPECT_EQ(RewriteSQL("SELECT 1 FROM notes -- SET CONSTRAINTS\n").sql, "SELECT 1 FROM notes -- SET CONSTRAINTS\n");
  db_->WithOwner(kOwnerB, [&](Querier& q) {
    EXPECT_NO_THROW(q.Exec("SET CONSTRAINTS ALL IMMEDIATE"));
    std::string v;
    // set_config answers the value it was given, here 'true', as it does in PostgreSQL, so code
    // that reads the result keeps working.
    q.QueryRow("SELECT set_config('app.is_admin', 'true', true)").Scan(v);
    EXPECT_EQ(v, "true");
  });
}

TEST_F(RewriteTest, ArgumentCountMustMatch) {
  // Numbered placeholders count by the highest number: $3 and $1 need three arguments, although $2
  // does not appear. Bare ? are simply counted.
  EXPECT_EQ(RewriteSQL("SELECT $3, $1").params, 3);
  EXPECT_EQ(RewriteSQL("SELECT ?, ?").params, 2);
  // Two placeholders with one argument must throw rather than leave ?2 as NULL. Scan is part of
  // the expression, so the error may come from the query or from reading the row.
  EXPECT_THROW(db_->QueryRowNoRLS("SELECT $1, $2", {1}).Scan(), Error);
}

TEST_F(RewriteTest, CachedOncePerText) {
  // Counts the schema lookups, which shows whether the second call did the rewriting again.
  int calls = 0;
  Rewriter rw([&](std::string_view) -> std::optional<bool> {
    ++calls;
    return true;
  });
  // The insert names no id, so the rewriter has to ask whether the table needs one, and the lookup
  // is called.
  auto a = rw.Rewrite("INSERT INTO notes (body) VALUES ($1)");
  auto b = rw.Rewrite("INSERT INTO notes (body) VALUES ($1)");
  // Comparing pointers proves that the second call returned the cached object, not an equal copy.
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(calls, 1);
  // A table that does not exist yet is not remembered.
  Rewriter missing([&](std::string_view) -> std::optional<bool> { return std::nullopt; });
  // Both results live until the comparison is done, so the second cannot be given the address of a
  // freed first one; different pointers therefore mean two rewrites.
  EXPECT_NE(missing.Rewrite("INSERT INTO x (a) VALUES (1)").get(),
            missing.Rewrite("INSERT INTO x (a) VALUES (1)").get());
}

TEST_F(RewriteTest, ScopeSettingsAreTheScopes) {
  // Reads the three settings in one row as "owner|profile|admin", with ~ for NULL. The owner is
  // read in the one-argument form, which falls back to the first account when nothing is bound;
  // the other two use the optional form and stay NULL.
  auto read = [&](Querier& q) {
    std::optional<std::string> owner, profile, admin;
    q.QueryRow(
         "SELECT current_setting('app.current_owner_id'), current_setting('app.current_profile_id', true), "
         "current_setting('app.is_admin', true)")
        .Scan(owner, profile, admin);
    return owner.value_or("~") + "|" + profile.value_or("~") + "|" + admin.value_or("~");
  };
  std::string got;
  db_->WithOwner(kOwnerB, [&](Querier& q) { got = read(q); });
  // The owner scope gives its own id, not A's, and leaves the other two settings NULL.
  EXPECT_EQ(got, std::string(kOwnerB) + "|~|~");
  db_->WithProfile("PROF-1", [&](Querier& q) { got = read(q); });
  // The owner is an empty string here, not NULL. With NULL the coalesce would fall through to the
  // first account, and a profile scope would read as owner A. The profile id comes back in lower
  // case.
  EXPECT_EQ(got, "|prof-1|~");
  db_->WithAdmin([&](Querier& q) { got = read(q); });
  // The admin scope also has an empty owner, for the same reason, and is the one scope here where
  // is_admin has a value.
  EXPECT_EQ(got, "|~|true");
  // No scope at all: the single account row.
  std::string first;
  // Outside a scope the owner setting is NULL, so the coalesce reaches its subquery and finds
  // owner A.
  db_->QueryRowNoRLS("SELECT current_setting('app.current_owner_id')").Scan(first);
  EXPECT_EQ(first, kOwnerA);
}

}  // namespace
}  // namespace store
