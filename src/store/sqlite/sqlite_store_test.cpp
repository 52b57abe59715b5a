// What only the SQLite store has: its connection settings and the raw handle. The contract that
// every store keeps is in store/store_contract_test.cpp.
#include "store/sqlite/sqlite_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "runtime/malloc_tuning.h"
#include "store/migrations/migrate.h"

namespace store {
namespace {

// A store on a new file `name` in dir, migrated, its statements dropped as the server does after
// migrating.
std::unique_ptr<SQLiteStore> openMigrated(const std::filesystem::path& dir, const char* name, int readers) {
  auto db = SQLiteStore::Open((dir / name).string(), {.readers = readers});
  migrations::Migrate(db->RawDB());
  db->ResetStatements();
  return db;
}

TEST(SQLiteStore, OpenSettingsAndRawHandle) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_open_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = SQLiteStore::Open((dir / "o.db").string());
    std::string mode;
    std::int64_t cache, fk, timeout;
    db->QueryRowNoRLS("PRAGMA journal_mode").Scan(mode);
    db->QueryRowNoRLS("PRAGMA cache_size").Scan(cache);
    db->QueryRowNoRLS("PRAGMA foreign_keys").Scan(fk);
    db->QueryRowNoRLS("PRAGMA busy_timeout").Scan(timeout);
    EXPECT_EQ(mode, "wal");
    EXPECT_EQ(cache, -16000);
    EXPECT_EQ(fk, 0);
    EXPECT_EQ(timeout, 10000);
    EXPECT_NE(db->RawDB(), nullptr);
    EXPECT_THROW(db->ExecNoRLS("SELECT 1; SELECT 2"), Error);
  }
  EXPECT_THROW(SQLiteStore::Open((dir / "missing" / "x.db").string()), Error);
  std::filesystem::remove_all(dir);
}

TEST(SQLiteStore, VacuumIntoWritesACopyAndNeverOverwrites) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_vacuum_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    auto db = SQLiteStore::Open((dir / "v.db").string());
    // The database's own header values travel with the copy (no schema of the test's own needed).
    db->ExecNoRLS("PRAGMA user_version = 7");
    db->ExecNoRLS("PRAGMA application_id = 42");
    db->VacuumInto((dir / "copy.db").string());
    auto copy = SQLiteStore::Open((dir / "copy.db").string());
    std::int64_t version = 0, app = 0;
    copy->QueryRowNoRLS("PRAGMA user_version").Scan(version);
    copy->QueryRowNoRLS("PRAGMA application_id").Scan(app);
    EXPECT_EQ(version, 7);
    EXPECT_EQ(app, 42);
    // A path that exists already is refused, and one whose folder is missing fails.
    EXPECT_THROW(db->VacuumInto((dir / "copy.db").string()), Error);
    EXPECT_THROW(db->VacuumInto((dir / "none" / "x.db").string()), Error);
  }
  std::filesystem::remove_all(dir);
}

TEST(SQLiteStore, ReadersOnlyReadAndStatisticsAreKept) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_readers_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = SQLiteStore::Open((dir / "r.db").string(), {.readers = 3});
    EXPECT_EQ(db->Readers(), 3);
    db->ExecNoRLS("CREATE TABLE notes (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, body TEXT)");
    db->ExecNoRLS("CREATE INDEX notes_owner ON notes (owner_id)");
    const char* owner = "aaaaaaaa-0000-4000-8000-000000000001";
    db->WithOwner(owner,
                  [&](Querier& q) { q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'x')", {q.OwnerID()}); });
    // A read scope runs on a reader, which refuses to write.
    EXPECT_THROW(db->WithOwnerRead(owner,
                                   [&](Querier& q) {
                                     q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'y')", {q.OwnerID()});
                                   }),
                 Error);
    // A statement outside a scope that writes goes to the writer, SELECT or not.
    std::string id;
    db->QueryRowNoRLS("INSERT INTO notes (owner_id, body) VALUES ($1, 'z') RETURNING id", {owner}).Scan(id);
    std::int64_t n = 0;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM notes").Scan(n);
    EXPECT_EQ(n, 2);
    db->Optimize();
    db->QueryRowNoRLS("SELECT COUNT(*) FROM sqlite_stat1 WHERE tbl = 'notes'").Scan(n);
    EXPECT_GT(n, 0);
    // An in-memory database has no readers (each would be a database of its own).
    EXPECT_EQ(SQLiteStore::Open(":memory:")->Readers(), 0);
  }
  std::filesystem::remove_all(dir);
}

// The pages a connection read stay in its cache for the next request; when the server goes quiet
// (runtime::ReleaseMemory) an idle connection gives them back, and one in use keeps them.
TEST(SQLiteStore, IdleConnectionsGiveTheirPageCacheBackOnRelease) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_release_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "m.db", 0);
    // Some 4 MB of owners, read back in full so their pages are in the cache.
    db->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 8000) "
        "INSERT INTO owners (id, email, full_name) SELECT printf('aaaaaaaa-0000-4000-8000-%012d', i), "
        "printf('o%d@example.com', i), printf('%.500c', 'x') FROM n");
    auto cached = [&] {
      int cur = 0, hi = 0;
      db->WithRawDB([&](sqlite3* h) { sqlite3_db_status(h, SQLITE_DBSTATUS_CACHE_USED, &cur, &hi, 0); });
      return cur;
    };
    auto readAll = [&] {
      std::int64_t n = 0;
      db->QueryRowNoRLS("SELECT COUNT(*) FROM owners WHERE length(full_name) > 1").Scan(n);
      EXPECT_EQ(n, 8000);
    };
    const int kFull = 2 << 20;
    struct Case {
      const char* name;
      bool inUse;
      bool keeps;
    } cases[] = {{"connection in use during the release", true, true}, {"idle connection", false, false}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      readAll();
      ASSERT_GT(cached(), kFull);
      if (c.inUse) {
        // Released from another thread while this one holds the connection.
        db->WithRawDB([&](sqlite3*) { std::thread([] { runtime::ReleaseMemory(); }).join(); });
      } else {
        runtime::ReleaseMemory();
      }
      if (c.keeps) {
        EXPECT_GT(cached(), kFull);
      } else {
        EXPECT_LT(cached(), kFull / 8);
      }
    }
  }
  std::filesystem::remove_all(dir);
}

// A download's reads (DownloadReads) run through the reader's own cache while no other download
// runs, and through a small page cache on the reader that serves them while one does, in a scope of
// their own or in a page's ReadSpan, and read the same rows; the reader's own cache bound is back
// for the reads after, and a failed read under it leaves the reader as usable.
TEST(SQLiteStore, DownloadsBesideOthersUseASmallCacheAndLeaveTheReadersOwnAfter) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_download_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "d.db", 1);
    db->ExecNoRLS(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
        "INSERT INTO owners (id, email, full_name) SELECT printf('aaaaaaaa-0000-4000-8000-%012d', i), "
        "printf('o%d@example.com', i), printf('%.500c', 'x') FROM n");
    // The reader's cache bound and the rows it reads, in one read scope.
    auto read = [&] {
      std::int64_t cache = 0, rows = 0;
      db->WithAdminRead([&](Querier& q) {
        q.QueryRow("PRAGMA cache_size").Scan(cache);
        q.QueryRow("SELECT COUNT(*) FROM owners WHERE length(full_name) > 1").Scan(rows);
      });
      EXPECT_EQ(rows, 3000);
      return cache;
    };
    // Another download, on a thread of its own, from start() until stop().
    std::mutex mu;
    std::condition_variable cv;
    int phase = 0;  // 1: the other download runs; 2: it is to end
    std::thread other;
    auto start = [&] {
      other = std::thread([&] {
        const DownloadReads elsewhere;
        std::unique_lock lock(mu);
        phase = 1;
        cv.notify_all();
        cv.wait(lock, [&] { return phase == 2; });
      });
      std::unique_lock lock(mu);
      cv.wait(lock, [&] { return phase == 1; });
    };
    auto stop = [&] {
      {
        std::lock_guard lock(mu);
        phase = 2;
      }
      cv.notify_all();
      other.join();
      phase = 0;
    };
    EXPECT_EQ(read(), -8000);
    {
      const DownloadReads download;
      EXPECT_EQ(read(), -8000) << "a download alone reads through the reader's own cache";
      start();
      EXPECT_EQ(read(), -1000);
      {
        const DownloadReads nested;
        EXPECT_EQ(read(), -1000);
      }
      EXPECT_EQ(read(), -1000);
      std::int64_t none = 0;
      EXPECT_THROW(db->WithAdminRead([&](Querier& q) { q.QueryRow("SELECT nothing FROM owners").Scan(none); }), Error);
      EXPECT_EQ(read(), -1000);
      stop();
      EXPECT_EQ(read(), -8000);
    }
    start();
    EXPECT_EQ(read(), -8000) << "a page's reads beside a download keep the reader's own cache";
    {
      // Within a page's span: the span's reader, for the download's scopes only.
      ReadSpan span;
      EXPECT_EQ(read(), -8000);
      {
        const DownloadReads download;
        EXPECT_EQ(read(), -1000);
      }
      EXPECT_EQ(read(), -8000);
    }
    stop();
    EXPECT_EQ(read(), -8000);
  }
  std::filesystem::remove_all(dir);
}

// Readers are opened as reads overlap, up to the pool's size: a fourth read while three are in
// flight waits for one of them. The whole-pool steps (reopening the readers after new
// statistics, dropping their statements) take every reader opened so far, however many.
TEST(SQLiteStore, ReadersOpenAsReadsOverlapUpToThePoolSize) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_pool_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "p.db", 3);
    const char* owner = "aaaaaaaa-0000-4000-8000-000000000001";
    db->ExecNoRLS(
        "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ('r1', $1, 't1', 'Inspect', '2026-01-01')",
        {owner});
    std::mutex mu;
    std::condition_variable cv;
    int inside = 0, done = 0;
    bool open = false;
    auto read = [&] {
      db->WithOwnerRead(owner, [&](Querier& q) {
        std::int64_t n = 0;
        q.QueryRow("SELECT COUNT(*) FROM reminders WHERE owner_id = $1", {q.OwnerID()}).Scan(n);
        EXPECT_EQ(n, 1);
        std::unique_lock<std::mutex> lock(mu);
        ++inside;
        cv.notify_all();
        cv.wait(lock, [&] { return open; });
      });
      std::lock_guard<std::mutex> lock(mu);
      ++done;
      cv.notify_all();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 3; ++i) threads.emplace_back(read);
    {
      std::unique_lock<std::mutex> lock(mu);
      ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return inside == 3; }));
    }
    threads.emplace_back(read);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
      std::lock_guard<std::mutex> lock(mu);
      EXPECT_EQ(inside, 3);  // the fourth waits: no reader is free and the pool is full
      open = true;
    }
    cv.notify_all();
    for (auto& t : threads) t.join();
    EXPECT_EQ(inside, 4);
    EXPECT_EQ(done, 4);
    db->ResetStatements();
    db->RefreshStatistics();
    std::int64_t n = 0;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM reminders").Scan(n);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(db->Readers(), 3);
  }
  std::filesystem::remove_all(dir);
}

// A ReadSpan holds one reader for all its reads and gives it back when it ends, when its thread
// writes (a write scope, a statement outside scopes, the statistics refresh) and when the store
// closes: with a single reader, another thread's read then finds it free (a reader kept would
// leave that read waiting for good, and the check below fails after its minute).
TEST(SQLiteStore, ReadSpanGivesItsReaderBackAtEveryEnd) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_span_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "s.db", 1);
    const char* owner = "aaaaaaaa-0000-4000-8000-000000000001";
    auto readElsewhere = [&] {
      auto done = std::async(std::launch::async, [&] {
        std::int64_t n = -1;
        db->WithOwnerRead(owner, [&](Querier& q) {
          q.QueryRow("SELECT COUNT(*) FROM reminders WHERE owner_id = $1", {q.OwnerID()}).Scan(n);
        });
        return n;
      });
      return done.wait_for(std::chrono::seconds(60)) == std::future_status::ready ? done.get() : -1;
    };
    auto readHere = [&] {
      std::int64_t n = -1;
      db->QueryRowNoRLS("SELECT COUNT(*) FROM reminders WHERE owner_id = $1", {owner}).Scan(n);
      return n;
    };
    struct Case {
      const char* name;
      std::function<void()> end;  // what gives the span's reader back while the span lives
    };
    int added = 0;
    for (const Case& c : std::vector<Case>{
             {"a write scope",
              [&] {
                db->WithOwner(owner, [&](Querier& q) {
                  q.Exec(
                      "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ($1, $2, 't1', 'x', "
                      "'2026-01-01')",
                      {"r" + std::to_string(++added), q.OwnerID()});
                });
              }},
             {"a statement outside scopes",
              [&] {
                db->ExecNoRLS(
                    "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ($1, $2, 't1', "
                    "'x', '2026-01-01')",
                    {"r" + std::to_string(++added), owner});
              }},
             {"the statistics refresh", [&] { db->RefreshStatistics(); }},
         }) {
      store::ReadSpan span;
      EXPECT_EQ(readHere(), added) << c.name;
      c.end();
      EXPECT_EQ(readElsewhere(), added) << c.name;
      EXPECT_EQ(readHere(), added) << c.name;  // the span reads on, with a reader taken again
    }
    {
      store::ReadSpan span;
      EXPECT_EQ(readHere(), added);
    }
    EXPECT_EQ(readElsewhere(), added) << "the span's end";
  }
  {
    // A store closed on the thread whose span read it: the span ends later without it.
    store::ReadSpan span;
    auto db = openMigrated(dir, "t.db", 1);
    std::int64_t n = -1;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM reminders").Scan(n);
    EXPECT_EQ(n, 0);
  }
  std::filesystem::remove_all(dir);
}

// When the server goes quiet the readers a burst of overlapping reads opened are closed down to
// three; one in use stays open, and reads afterwards open readers again as they overlap.
TEST(SQLiteStore, IdleReadersBeyondThreeAreClosedOnRelease) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_idle_readers_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "r.db", 6);
    const char* owner = "aaaaaaaa-0000-4000-8000-000000000001";
    db->ExecNoRLS(
        "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) VALUES ('r1', $1, 't1', 'Inspect', '2026-01-01')",
        {owner});
    // <n> reads held open at once; while they are held, `during` runs.
    auto overlap = [&](int n, const std::function<void()>& during) {
      std::mutex mu;
      std::condition_variable cv;
      int inside = 0;
      bool go = false;
      std::vector<std::thread> threads;
      for (int i = 0; i < n; ++i)
        threads.emplace_back([&] {
          db->WithOwnerRead(owner, [&](Querier& q) {
            std::int64_t count = 0;
            q.QueryRow("SELECT COUNT(*) FROM reminders WHERE owner_id = $1", {q.OwnerID()}).Scan(count);
            EXPECT_EQ(count, 1);
            std::unique_lock<std::mutex> lock(mu);
            ++inside;
            cv.notify_all();
            cv.wait(lock, [&] { return go; });
          });
        });
      {
        std::unique_lock<std::mutex> lock(mu);
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return inside == n; }));
      }
      during();
      {
        std::lock_guard<std::mutex> lock(mu);
        go = true;
      }
      cv.notify_all();
      for (auto& t : threads) t.join();
    };
    overlap(6, [] {});
    EXPECT_EQ(db->OpenReaders(), 6);
    runtime::ReleaseMemory();
    EXPECT_EQ(db->OpenReaders(), 3);
    // Five in flight again: two readers are opened anew. Released while all five are held, none is closed.
    overlap(5, [&] {
      std::thread([] { runtime::ReleaseMemory(); }).join();
      EXPECT_EQ(db->OpenReaders(), 5);
    });
    runtime::ReleaseMemory();
    EXPECT_EQ(db->OpenReaders(), 3);
    std::int64_t n = 0;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM reminders").Scan(n);
    EXPECT_EQ(n, 1);
  }
  std::filesystem::remove_all(dir);
}

TEST(SQLiteStore, ReadersPlanWithStatisticsRefreshedAfterABulkWrite) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_stats_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "s.db", 1);
    db->RefreshStatistics();
    const char* owner = "aaaaaaaa-0000-4000-8000-000000000001";
    // A reminder looked up by owner and tenancy: reminders has an index on each, and without
    // statistics the planner takes the tenancy's.
    auto plan = [&] {
      std::string detail;
      db->WithOwnerRead(owner, [&](Querier& q) {
        auto rows = q.Query("EXPLAIN QUERY PLAN SELECT id FROM reminders WHERE owner_id = $1 AND tenancy_id = $2",
                            {q.OwnerID(), "t5"});
        while (rows.Next()) {
          std::int64_t id = 0, parent = 0, unused = 0;
          std::string d;
          rows.Scan(id, parent, unused, d);
          detail += d;
        }
      });
      return detail;
    };
    const std::string before = plan();
    ASSERT_THAT(before, ::testing::HasSubstr("INDEX idx_reminders_tenancy"));
    // A bulk load (foreign keys are not enforced on these connections): 20,000 reminders of one
    // tenancy, each of another owner, so the owner index is the one to read.
    db->ExecNoRLS(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
        "INSERT INTO reminders (id, owner_id, tenancy_id, title, due_date) "
        "SELECT 'r' || x, 'o' || x, 't5', 'Inspect', '2026-01-01' FROM c");
    db->Optimize();
    EXPECT_EQ(plan(), before);  // the open reader still plans without them
    // The refresh reads through a small cache of its own: the writer's cache is its size again after.
    auto writerCache = [&] {
      std::int64_t pages = 0;
      db->WithRawDB([&](sqlite3* raw) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA cache_size", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        pages = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
      });
      return pages;
    };
    const std::int64_t cache = writerCache();
    db->RefreshStatistics();
    EXPECT_THAT(plan(), ::testing::HasSubstr("INDEX idx_reminders_owner"));
    EXPECT_EQ(writerCache(), cache);
    std::int64_t n = 0;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM reminders").Scan(n);
    EXPECT_EQ(n, 20000);
  }
  std::filesystem::remove_all(dir);
}

// The frames in the WAL and those copied into the database, read from the WAL's shared index as
// every connection reads it (the header's mxFrame at byte 16, the checkpoint's nBackfill at 96).
std::pair<std::uint32_t, std::uint32_t> walFramesAndCopied(const std::filesystem::path& db) {
  std::uint32_t frames = 0, copied = 0;
  FILE* f = std::fopen((db.string() + "-shm").c_str(), "rb");
  if (!f) return {0, 0};
  unsigned char head[100];
  if (std::fread(head, 1, sizeof head, f) == sizeof head) {
    std::memcpy(&frames, head + 16, 4);
    std::memcpy(&copied, head + 96, 4);
  }
  std::fclose(f);
  return {frames, copied};
}

// A large commit's WAL is copied into the database while the store is open (a checkpoint through a
// connection that had not yet read the database did nothing, and the WAL grew with every write
// until the server stopped). The checkpoint cannot copy the frames a reader of an older state still
// needs; once that reader is done, the rest is copied without another write asking for it (reads of
// pages not in a reader's cache then go straight to the database, not through the WAL's index).
TEST(SQLiteStore, ACheckpointAReaderHeldBackIsFinishedAfterIt) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_ckpt_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "c.db", 1);
    const auto file = dir / "c.db";
    // A reader of the state before the write, on a connection of its own.
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &old, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(old, "BEGIN; SELECT COUNT(*) FROM page_views", nullptr, nullptr, nullptr), SQLITE_OK);
    // Some 2,000 pages in one commit: over the checkpoint's threshold.
    db->ExecNoRLS(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000) "
        "INSERT INTO page_views (path, user_agent) SELECT '/p' || x, printf('%.3000c', 'a') FROM c");
    // The checkpoint the commit asked for runs at once, and copies no frame the reader's state
    // lacks.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto [frames, copied] = walFramesAndCopied(file);
    EXPECT_GE(frames, 2000u);
    EXPECT_LT(copied, frames);
    ASSERT_EQ(sqlite3_exec(old, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close_v2(old);
    const auto whole = [&] {
      auto [f, c] = walFramesAndCopied(file);
      return f > 0 && c == f;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!whole() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(whole());
    std::int64_t n = 0;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM page_views").Scan(n);
    EXPECT_EQ(n, 2000);
  }
  std::filesystem::remove_all(dir);
}

// Commits one after another (a form posted again and again) are not checkpointed after each one,
// but neither do they leave the WAL to grow: by the time it holds 8,000 pages a checkpoint has run
// (and the WAL may have started again from its beginning), and once the writes stop the WAL is
// copied whole and the next write starts it again from its beginning.
TEST(SQLiteStore, CommitsOneAfterAnotherLeaveNoWALUncopied) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_ckpt_run_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "r.db", 1);
    const auto file = dir / "r.db";
    // 100 commits of some 100 pages each.
    for (int i = 0; i < 100; ++i)
      db->ExecNoRLS(
          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 100) "
          "INSERT INTO page_views (path, user_agent) SELECT '/p' || x, printf('%.3000c', 'a') FROM c");
    auto [frames, copied] = walFramesAndCopied(file);
    EXPECT_TRUE(frames < 10000 || copied > 0) << frames << " frames, " << copied << " copied";
    const auto whole = [&] {
      auto [f, c] = walFramesAndCopied(file);
      return f > 0 && c == f;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!whole() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(whole());
    // A write once the copy is on disk starts the WAL again from its beginning. One that comes
    // while the copy is still being written to disk goes on at the WAL's end (the frames copied
    // stay until then), and the checkpoint after it copies that.
    int next = 0;
    bool restarted = false;
    while (!restarted && std::chrono::steady_clock::now() < until) {
      while (!whole() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      db->ExecNoRLS("INSERT INTO page_views (path) VALUES ('/next')");
      ++next;
      restarted = walFramesAndCopied(file).first < 100u;
    }
    EXPECT_TRUE(restarted);
    std::int64_t n = 0;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM page_views").Scan(n);
    EXPECT_EQ(n, 10000 + next);
  }
  std::filesystem::remove_all(dir);
}

// Under BulkWrites (a statement's slices) the writer holds a larger page cache and large commits
// with pauses between them leave the WAL uncopied; the last to end gives the cache back and has
// the WAL copied whole.
TEST(SQLiteStore, BulkWritesHoldTheWALUntilTheLastEnds) {
  auto dir = std::filesystem::temp_directory_path() / ("tb_bulk_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  {
    auto db = openMigrated(dir, "b.db", 1);
    const auto file = dir / "b.db";
    auto writerCache = [&] {
      std::int64_t size = 0;
      db->WithRawDB([&](sqlite3* raw) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "PRAGMA cache_size", -1, &st, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
        size = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
      });
      return size;
    };
    const std::int64_t cache = writerCache();
    const auto slice = [&] {
      db->ExecNoRLS(
          "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 1500) "
          "INSERT INTO page_views (path, user_agent) SELECT '/p' || x, printf('%.3000c', 'a') FROM c");
    };
    {
      std::optional<SQLiteStore::BulkWrites> outer(std::in_place, *db);
      EXPECT_LT(writerCache(), cache);  // negative: kibibytes, more of them
      {
        SQLiteStore::BulkWrites inner(*db);
        slice();
      }
      // The inner one ended, the outer still holds: a pause after a large commit copies nothing.
      slice();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      slice();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      // None of the slices' pages is copied (what the WAL held before them may be).
      auto [frames, copied] = walFramesAndCopied(file);
      EXPECT_GE(frames - copied, 4500u) << frames << " frames, " << copied << " copied";
      EXPECT_LT(writerCache(), cache);
      outer.reset();
      EXPECT_EQ(writerCache(), cache);
    }
    const auto whole = [&] {
      auto [f, c] = walFramesAndCopied(file);
      return f > 0 && c == f;
    };
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!whole() && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(whole());
    std::int64_t n = 0;
    db->QueryRowNoRLS("SELECT COUNT(*) FROM page_views").Scan(n);
    EXPECT_EQ(n, 4500);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace store
