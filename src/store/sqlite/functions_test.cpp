// The PostgreSQL functions registered on the SQLite connection, checked through SQL.
#include "store/sqlite/functions.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "store/sqlite/sqlite_store.h"

namespace store {
namespace {

using namespace std::chrono;

// Runs each SQL text through a real SQLiteStore and compares its first row, flattened to one
// string, with the expected text. The clock stands still and the zone is fixed, so cases that
// depend on the current time or on local dates give the same answer on any machine. The store
// lives in an inner block, so it is closed before its files are deleted.
TEST(Functions, Results) {
  auto path = std::filesystem::temp_directory_path() / ("tb_fn_" + std::to_string(::getpid()) + ".db");
  // Declared outside the block because the store keeps this clock's address. At UTC+12 the instant
  // falls on the next local day, so tb_current_date() gives 2025-07-01 while tb_now() still gives
  // 2025-06-30 13:00.
  runtime::FakeClock clock(sys_days{2025y / 6 / 30} + 13h);  // 1 July 01:00 in New Zealand (NZST)
  {
    auto db = SQLiteStore::Open(path.string(), {&clock, "Pacific/Auckland"});
    // A case may select at most three columns, as the loop below has only three values to scan
    // into.
    struct {
      const char* sql;
      const char* want;  // NULL as ~
    } cases[] = {
        {"SELECT to_char('2025-03-01', 'DD Mon YYYY')", "01 Mar 2025"},
        // A date of any year keeps its own month, as on PostgreSQL (not one read through a clock
        // that holds only 1678-2261).
        {"SELECT to_char('0001-01-01', 'YYYY-MM')", "0001-01"},
        {"SELECT to_char('1600-02-29'::date, 'YYYY-MM')", "1600-02"},
        {"SELECT to_char('9999-12-31', 'YYYY-MM')", "9999-12"},
        {"SELECT date_trunc('month', '0001-01-15'::date)", "0001-01-01"},
        {"SELECT to_char('2025-03-01 01:05:00', 'DD Mon YYYY HH12:MIam')", "01 Mar 2025 02:05pm"},
        {"SELECT to_char('2025-03-02', 'Dy DD Mon')", "Sun 02 Mar"},
        {"SELECT to_char('2025-12-02', 'Mon YY')", "Dec 25"},
        {"SELECT to_char('2025-03-01', 'FMMonth YYYY')", "March 2025"},
        {"SELECT to_char(1234.5, 'FM$9,999.00')", "$1,234.50"},
        {"SELECT to_char(-1234.567, 'FM$9,999.00')", "$-1,234.57"},
        {"SELECT to_char(0.5, 'FM$9,999.00')", "$.50"},
        {"SELECT to_char(0.5, 'FM$9,990.00')", "$0.50"},
        {"SELECT to_char(2.005, 'FM9.00')", "2.01"},
        {"SELECT to_char(NULL, 'DD Mon YYYY')", "~"},
        {"SELECT greatest(1, NULL, 3), least(NULL, NULL), greatest('b', 'a')", "3|~|b"},
        {"SELECT concat('a', NULL, 'b'), concat_ws('-', NULL, 'x', 2)", "ab|x-2"},
        {"SELECT date_trunc('quarter', '2025-05-20'), date_trunc('year', '2025-05-20')", "2025-04-01|2025-01-01"},
        {"SELECT date_trunc('month', '2025-06-30 13:00:00')", "2025-07-01"},
        {"SELECT date_trunc('hour', '2025-06-30 13:45:10.5')", "2025-06-30 13:00:00"},
        {"SELECT tb_at_time_zone('2025-06-30 13:00:00', 'Australia/Perth')", "2025-06-30 21:00:00"},
        {"SELECT tb_current_date(), tb_now()", "2025-07-01|2025-06-30 13:00:00.000000"},
        {"SELECT tb_add_interval('2024-02-29', '1 year', 1), tb_add_interval('2025-03-31', '1 mon', -1)",
         "2025-02-28|2025-02-28"},
        {"SELECT tb_add_interval('2025-03-01', '36 hours', 1)", "2025-03-02 12:00:00"},
        {"SELECT tb_int(2.5), tb_int('17'), tb_int(NULL)", "3|17|~"},
        {"SELECT string_agg(v, ', ') FROM (SELECT 'a' AS v UNION ALL SELECT NULL UNION ALL SELECT 'b')", "a, b"},
        {"SELECT length(gen_random_uuid())", "36"},
        {"SELECT lower('12 RĀTĀ STREET'), upper('Ōtāhuhu ß'), lower(NULL)", "12 rātā street|ŌTĀHUHU ß|~"},
        {"SELECT lower('ÉCOLE Ǆ'), upper(x'61ff62')",
         "école ǆ|A\xff"
         "B"},
        {"SELECT tb_fold('Ōtāhuhu Rentals'), tb_fold(NULL)", "ōtāhuhu rentals|~"},
        {R"(SELECT array_to_string('["Karori", "Aro \"Valley\"", 3, null, "\u014ctara \ud83c\udfe0"]', '|'))",
         "Karori|Aro \"Valley\"|Ōtara 🏠"},
        {"SELECT array_to_string('[]', '|'), array_to_string(NULL, '|'), array_to_string('Karori', '|')", "|~|Karori"},
        {"SELECT count(*) FROM tb_series(1, 10, 3)", "4"},
        {"SELECT group_concat(value, ',') FROM tb_series('2025-01-31', '2025-04-30', '1 month')",
         "2025-01-31,2025-02-28,2025-03-28,2025-04-28"},
    };
    for (auto& c : cases) {
      // The result holds its connection until it is destroyed at the end of each pass; were it
      // still alive at the next query, that call would throw NestedScope.
      auto rows = db->QueryNoRLS(c.sql);
      ASSERT_TRUE(rows.Next()) << c.sql;
      std::string got;
      size_t n = rows.Columns().size();
      std::optional<std::string> a, b, d;
      if (n == 1) rows.Scan(a);
      if (n == 2) rows.Scan(a, b);
      if (n == 3) rows.Scan(a, b, d);
      for (auto* v : {&a, &b, &d}) {
        // Stops at the row's real width, so a column that was not selected doesn't add "|~".
        if (v == &b && n < 2) break;
        if (v == &d && n < 3) break;
        // The test on v keeps the separator when the first value is an empty string: '', NULL,
        // 'Karori' gives "|~|Karori", where got.empty() alone would lose the leading bar.
        got += (got.empty() && v == &a ? "" : "|") + v->value_or("~");
      }
      EXPECT_EQ(got, c.want) << c.sql;
    }
    // QueryRowNoRLS keeps an exception inside the SingleRow, so the unknown zone's error comes out
    // at Scan().
    EXPECT_THROW(db->QueryRowNoRLS("SELECT tb_at_time_zone('2025-01-01', 'Mars/Base')").Scan(), Error);
  }
  // WAL mode can leave two companion files beside the database; removing one that is absent is no
  // error.
  for (auto ext : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + ext);
}

}  // namespace
}  // namespace store
