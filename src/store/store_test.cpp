// Typed scanning, timestamp text and row collection, on a SQLite database.
#include "store/store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "store/sqlite/sqlite_store.h"

namespace store {
namespace {

using namespace std::chrono;

TEST(Time, FormatIsUTCWithMicroseconds) {
  TimePoint t = sys_days{2025y / 3 / 1} + 14h + 5min + 9s + 123456789ns;
  EXPECT_EQ(FormatTime(t), "2025-03-01 14:05:09.123456");
  EXPECT_EQ(ParseTime(FormatTime(t)), floor<microseconds>(t));
}

TEST(Time, ParsesTheKnownLayouts) {
  TimePoint base = sys_days{2025y / 3 / 1} + 14h + 5min + 9s;
  struct {
    const char* text;
    std::optional<TimePoint> want;
  } cases[] = {
      {"2025-03-01 14:05:09", base},
      {"2025-03-01T14:05:09", base},
      {"2025-03-01T14:05:09Z", base},
      {"2025-03-01T14:05:09+13:00", base - 13h},
      {"2025-03-01T14:05:09.5-02:30", base + 500ms + 2h + 30min},
      {"2025-03-01", sys_days{2025y / 3 / 1}},
      {"2025-03-01 14:05:09.5 +1300 NZDT", base + 500ms - 13h},
      {"2025-03-01 14:05:09 +1300 NZDT", base - 13h},
      {"2025-03-01 14:05:09.123456789", base + 123456789ns},
      {"2025-03-01 14:05:09+13", base - 13h},
      {"yesterday", std::nullopt},
      {"2025-02-30", std::nullopt},
      {"2025-03-01 25:00:00", std::nullopt},
      {"2025-03-01 14:05:09 junk", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(ParseTime(c.text), c.want) << c.text;
}

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("tb_scan_" + std::to_string(::getpid()) + ".db");
    db_ = SQLiteStore::Open(path_.string());
  }
  void TearDown() override {
    db_.reset();
    for (auto ext : {"", "-wal", "-shm"}) std::filesystem::remove(path_.string() + ext);
  }
  std::filesystem::path path_;
  std::unique_ptr<SQLiteStore> db_;
};

TEST_F(ScanTest, ConvertsColumnsIntoValues) {
  std::string s, n, r, whole, nul;
  std::int64_t i;
  int small;
  double d;
  bool b;
  Bytes blob;
  db_->QueryRowNoRLS("SELECT 'text', 42, 33.0, 0.5, NULL, 7, 2.5, 1, x'00ff', 42")
      .Scan(s, n, whole, r, nul, i, d, b, blob, small);
  EXPECT_EQ(s, "text");
  EXPECT_EQ(n, "42");
  EXPECT_EQ(whole, "33");
  EXPECT_EQ(r, "0.5");
  EXPECT_EQ(nul, "");
  EXPECT_EQ(i, 7);
  EXPECT_EQ(d, 2.5);
  EXPECT_TRUE(b);
  EXPECT_EQ(blob, (Bytes{0x00, 0xff}));
  EXPECT_EQ(small, 42);

  std::optional<std::int64_t> none, some;
  std::optional<TimePoint> tnone, tsome;
  TimePoint keep = sys_days{2000y / 1 / 1}, parsed;
  db_->QueryRowNoRLS("SELECT NULL, 5, NULL, '2025-03-01T14:05:09+13:00', NULL, '2025-03-01'")
      .Scan(none, some, tnone, tsome, keep, parsed);
  EXPECT_FALSE(none);
  EXPECT_EQ(some, 5);
  EXPECT_FALSE(tnone);
  EXPECT_EQ(tsome, sys_days{2025y / 3 / 1} + 1h + 5min + 9s);
  EXPECT_EQ(keep, sys_days{2000y / 1 / 1});  // NULL leaves a plain time as it was
  EXPECT_EQ(parsed, sys_days{2025y / 3 / 1});
}

TEST_F(ScanTest, MismatchesAreClearErrors) {
  struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"SELECT 'yesterday' AS seen", "store: scan: column 1 (seen): cannot parse \"yesterday\" as time"},
      {"SELECT NULL AS n", "store: scan: column 1 (n): NULL into int64 (scan into std::optional for a nullable column)"},
      {"SELECT 2.5 AS f", "store: scan: column 1 (f): cannot convert real to int64"},
      {"SELECT 'abc' AS t", "store: scan: column 1 (t): cannot convert text \"abc\" to int64"},
  };
  TimePoint t;
  std::int64_t i;
  for (auto& c : cases) {
    try {
      if (std::string(c.sql).find("seen") != std::string::npos)
        db_->QueryRowNoRLS(c.sql).Scan(t);
      else
        db_->QueryRowNoRLS(c.sql).Scan(i);
      ADD_FAILURE() << c.sql << " did not fail";
    } catch (const ScanError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  std::string a, b;
  EXPECT_THROW(db_->QueryRowNoRLS("SELECT 1").Scan(a, b), ScanError);
}

TEST_F(ScanTest, TimeArgumentsRoundTripToTheMicrosecond) {
  TimePoint t = sys_days{2025y / 3 / 1} + 14h + 5min + 9s + 123456us;
  TimePoint back;
  std::string text;
  db_->QueryRowNoRLS("SELECT $1, $1", {t}).Scan(back, text);
  EXPECT_EQ(back, t);
  EXPECT_EQ(text, "2025-03-01 14:05:09.123456");
}

TEST_F(ScanTest, CollectRows) {
  db_->ExecNoRLS("CREATE TABLE t (n INTEGER, s TEXT)");
  db_->ExecNoRLS("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, 'c')");
  struct Rec {
    std::int64_t n;
    std::string s;
  };
  auto scan = [](Row& r) {
    Rec x;
    r.Scan(x.n, x.s);
    return x;
  };
  auto all = CollectRows(db_->QueryNoRLS("SELECT n, s FROM t ORDER BY n"), scan);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].s, "c");
  EXPECT_TRUE(CollectRows(db_->QueryNoRLS("SELECT n, s FROM t WHERE n > 9"), scan).empty());
  // The same scan function serves a single-row query.
  Rec one = scan(*std::make_unique<SingleRow>(db_->QueryRowNoRLS("SELECT n, s FROM t WHERE n = 2")));
  EXPECT_EQ(one.s, "b");
  // A failing scan on the third row ends the collection, and the result set is closed (the
  // connection is free again).
  int seen = 0;
  EXPECT_THROW(CollectRows(db_->QueryNoRLS("SELECT n, s FROM t ORDER BY n"),
                           [&](Row& r) {
                             if (++seen == 3) throw ScanError("bad row");
                             return scan(r);
                           }),
               ScanError);
  EXPECT_NO_THROW(db_->Ping());
}

}  // namespace
}  // namespace store
