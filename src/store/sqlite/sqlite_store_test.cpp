// Store contract on SQLite: scopes, owner isolation, rollback, NotFound, unique violations and
// nested use. Written over a factory so another store can run the same cases.
#include "store/sqlite/sqlite_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace store {
namespace {

const char* kA = "aaaaaaaa-0000-4000-8000-000000000001";
const char* kB = "bbbbbbbb-0000-4000-8000-000000000002";

struct Factory {
  const char* name;
  std::function<std::unique_ptr<Store>(const std::string& dir)> open;
};

class StoreContract : public ::testing::TestWithParam<Factory> {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() / ("tb_contract_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    db_ = GetParam().open(dir_.string());
    db_->ExecNoRLS("CREATE TABLE owners (id TEXT PRIMARY KEY, email TEXT UNIQUE)");
    db_->ExecNoRLS("CREATE TABLE notes (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, body TEXT)");
    db_->ExecNoRLS("INSERT INTO owners (id, email) VALUES ($1, 'a@x'), ($2, 'b@x')", {kA, kB});
    for (auto o : {kA, kB})
      db_->WithOwner(o, [&](Querier& q) {
        q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, $2)", {q.OwnerID(), std::string("note of ") + o});
      });
  }
  void TearDown() override {
    db_.reset();
    std::filesystem::remove_all(dir_);
  }
  std::int64_t count(const char* owner) {
    std::int64_t n = 0;
    db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {owner}).Scan(n);
    return n;
  }
  std::filesystem::path dir_;
  std::unique_ptr<Store> db_;
};

TEST_P(StoreContract, OwnerScopeNeverReachesAnotherOwner) {
  // Statements that name the owner through the scope's setting see and change only that owner's rows.
  db_->WithOwner(kA, [&](Querier& q) {
    std::vector<std::string> bodies;
    auto rows = q.Query("SELECT body FROM notes WHERE owner_id = current_setting('app.current_owner_id')::uuid");
    while (rows.Next()) rows.Scan(bodies.emplace_back());
    EXPECT_EQ(bodies, std::vector<std::string>{std::string("note of ") + kA});
    EXPECT_EQ(q.Exec("UPDATE notes SET body = 'changed' WHERE owner_id = current_setting('app.current_owner_id')"), 1);
    EXPECT_EQ(q.Exec("DELETE FROM notes WHERE owner_id = $1 AND body = $2", {q.OwnerID(), std::string("note of ") + kB}), 0);
  });
  std::string b;
  db_->QueryRowNoRLS("SELECT body FROM notes WHERE owner_id = $1", {kB}).Scan(b);
  EXPECT_EQ(b, std::string("note of ") + kB);
  // Upper-case ids from a request reach the same rows.
  std::string upper = kB;
  for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  db_->WithOwnerRead(upper, [&](Querier& q) {
    EXPECT_EQ(q.OwnerID(), kB);
    std::string body;
    q.QueryRow("SELECT body FROM notes WHERE owner_id = $1", {upper}).Scan(body);
    EXPECT_EQ(body, std::string("note of ") + kB);
  });
}

TEST_P(StoreContract, NotFoundAndOptionalRows) {
  std::string body;
  EXPECT_THROW(db_->QueryRowNoRLS("SELECT body FROM notes WHERE id = $1", {"nope"}).Scan(body), NotFound);
  try {
    db_->QueryRowNoRLS("SELECT body FROM notes WHERE id = 'nope'").Scan(body);
  } catch (const NotFound& e) {
    EXPECT_STREQ(e.what(), "store: not found");
  }
  db_->WithOwner(kA, [&](Querier& q) {
    EXPECT_FALSE(q.QueryRow("SELECT body FROM notes WHERE id = 'nope'").TryScan(body));
    EXPECT_TRUE(q.QueryRow("SELECT body FROM notes WHERE owner_id = $1", {kA}).TryScan(body));
  });
  // A query that fails reports its own failure from Scan, not NotFound.
  EXPECT_THROW(
      {
        try {
          db_->QueryRowNoRLS("SELECT nosuchcolumn FROM notes").Scan(body);
        } catch (const NotFound&) {
          FAIL() << "a failure reported as not found";
        }
      },
      Error);
}

TEST_P(StoreContract, FailureInsideAScopeRollsBack) {
  EXPECT_THROW(db_->WithOwner(kA,
                              [&](Querier& q) {
                                q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'x')", {kA});
                                q.Exec("DELETE FROM notes WHERE owner_id = $1", {kA});
                                throw std::runtime_error("feature failed");
                              }),
               std::runtime_error);
  EXPECT_EQ(count(kA), 1);
  // NotFound thrown inside comes out unchanged, and nothing written remains.
  EXPECT_THROW(db_->WithOwner(kA,
                              [&](Querier& q) {
                                q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'y')", {kA});
                                std::string s;
                                q.QueryRow("SELECT body FROM notes WHERE id = 'nope'").Scan(s);
                              }),
               NotFound);
  EXPECT_EQ(count(kA), 1);
  // An ExecNoRLS statement is committed at once.
  db_->ExecNoRLS("INSERT INTO notes (owner_id, body) VALUES ($1, 'z')", {kA});
  EXPECT_EQ(count(kA), 2);
}

TEST_P(StoreContract, UniqueViolationIsTyped) {
  EXPECT_THROW(db_->ExecNoRLS("INSERT INTO owners (id, email) VALUES ($1, 'a@x')", {"cccccccc-0000-4000-8000-000000000003"}),
               UniqueViolation);
  EXPECT_THROW(db_->WithAdmin([&](Querier& q) { q.Exec("INSERT INTO owners (id) VALUES ($1)", {kA}); }), UniqueViolation);
  EXPECT_THROW(db_->ExecNoRLS("INSERT INTO notes (id) VALUES ('x')"), Error);  // NOT NULL: not a unique violation
  try {
    db_->ExecNoRLS("INSERT INTO notes (id) VALUES ('x')");
  } catch (const UniqueViolation&) {
    ADD_FAILURE() << "NOT NULL reported as unique";
  } catch (const Error&) {
  }
}

TEST_P(StoreContract, ExecCountsChangedRows) {
  db_->ExecNoRLS("INSERT INTO notes (owner_id, body) VALUES ($1, 'a'), ($1, 'b')", {kA});
  db_->WithAdmin([&](Querier& q) { EXPECT_EQ(q.Exec("UPDATE notes SET body = 'z' WHERE owner_id = $1", {kA}), 3); });
  EXPECT_EQ(db_->ExecNoRLS("DELETE FROM notes WHERE owner_id = 'nobody'"), 0);
}

TEST_P(StoreContract, NestedUseFailsAtOnce) {
  db_->WithOwner(kA, [&](Querier&) {
    EXPECT_THROW(db_->ExecNoRLS("SELECT 1"), Error);
    EXPECT_THROW(db_->WithOwner(kA, [](Querier&) {}), Error);
    EXPECT_THROW(db_->Ping(), Error);
  });
  // The store is usable afterwards, also from other threads while a scope runs elsewhere.
  std::atomic<bool> done{false};
  db_->WithOwner(kA, [&](Querier& q) {
    std::thread other([&] {
      db_->Ping();
      done = true;
    });
    q.Exec("UPDATE notes SET body = body WHERE owner_id = $1", {kA});
    EXPECT_FALSE(done.load());  // waits for the connection, does not fail
    other.detach();
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done.load());
  EXPECT_THROW(db_->WithOwner("", [](Querier&) {}), Error);
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract,
                         ::testing::Values(Factory{"sqlite",
                                                   [](const std::string& dir) -> std::unique_ptr<Store> {
                                                     return SQLiteStore::Open(dir + "/c.db");
                                                   }}),
                         [](const auto& info) { return std::string(info.param.name); });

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
