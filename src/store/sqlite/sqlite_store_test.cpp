// What only the SQLite store has: its connection settings and the raw handle. The contract that
// every store keeps is in store/store_contract_test.cpp.
#include "store/sqlite/sqlite_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace store {
namespace {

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
    EXPECT_EQ(cache, -32000);
    EXPECT_EQ(fk, 0);
    EXPECT_EQ(timeout, 10000);
    EXPECT_NE(db->RawDB(), nullptr);
    EXPECT_THROW(db->ExecNoRLS("SELECT 1; SELECT 2"), Error);
  }
  EXPECT_THROW(SQLiteStore::Open((dir / "missing" / "x.db").string()), Error);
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
    db->WithOwner(owner, [&](Querier& q) { q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'x')", {q.OwnerID()}); });
    // A read scope runs on a reader, which refuses to write.
    EXPECT_THROW(db->WithOwnerRead(owner, [&](Querier& q) {
      q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'y')", {q.OwnerID()});
    }), Error);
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

}  // namespace
}  // namespace store
