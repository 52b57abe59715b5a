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

}  // namespace
}  // namespace store
