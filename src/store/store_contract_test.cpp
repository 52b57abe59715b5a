// The store contract, one suite run on every store: scopes, owner isolation, rollback, NotFound,
// unique violations, nested use, savepoints, typed scanning and row collection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "store/nested.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"
#include "store/savepoint.h"
#include "store/sqlite/sqlite_store.h"

namespace store {
namespace {

using namespace std::chrono;

const char* kA = "aaaaaaaa-0000-4000-8000-000000000001";
const char* kB = "bbbbbbbb-0000-4000-8000-000000000002";
const char* kNone = "00000000-0000-4000-8000-000000000000";

struct Factory {
  const char* name;
  // Opens a new empty database (dir is a fresh temporary folder).
  std::function<std::unique_ptr<Store>(const std::string& dir)> open;
  // The fixture's two tables in the store's own types.
  std::vector<std::string> schema;
  // A literal of the bytes 00 ff.
  const char* blobLiteral;
  // The store serialises all work on one connection (a second caller waits).
  bool serialised;
  // A ReadSpan's reads see one snapshot (the store keeps one read transaction for the span).
  bool spanSnapshot;
};

class StoreContract : public ::testing::TestWithParam<Factory> {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("tb_contract_" + std::to_string(::getpid()) + "_" + GetParam().name + "_" + std::to_string(++seq_));
    std::filesystem::create_directories(dir_);
    db_ = GetParam().open(dir_.string());
    for (const auto& s : GetParam().schema) db_->ExecNoRLS(s);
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
  static inline int seq_ = 0;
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
    EXPECT_EQ(q.Exec(
                  "UPDATE notes SET body = 'changed' WHERE owner_id = current_setting('app.current_owner_id')::uuid"),
              1);
    EXPECT_EQ(q.Exec("DELETE FROM notes WHERE owner_id = $1 AND body = $2",
                     {q.OwnerID(), std::string("note of ") + kB}),
              0);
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
  EXPECT_THROW(db_->QueryRowNoRLS("SELECT body FROM notes WHERE id = $1", {kNone}).Scan(body), NotFound);
  try {
    db_->QueryRowNoRLS(std::string("SELECT body FROM notes WHERE id = '") + kNone + "'").Scan(body);
    ADD_FAILURE() << "no NotFound";
  } catch (const NotFound& e) {
    EXPECT_STREQ(e.what(), "store: not found");
  }
  db_->WithOwner(kA, [&](Querier& q) {
    EXPECT_FALSE(q.QueryRow("SELECT body FROM notes WHERE id = $1", {kNone}).TryScan(body));
    EXPECT_TRUE(q.QueryRow("SELECT body FROM notes WHERE owner_id = $1", {kA}).TryScan(body));
    // An empty result set is no failure.
    auto rows = q.Query("SELECT body FROM notes WHERE id = $1", {kNone});
    EXPECT_FALSE(rows.Next());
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
                                q.QueryRow("SELECT body FROM notes WHERE id = $1", {kNone}).Scan(s);
                              }),
               NotFound);
  EXPECT_EQ(count(kA), 1);
  // An ExecNoRLS statement is committed at once.
  db_->ExecNoRLS("INSERT INTO notes (owner_id, body) VALUES ($1, 'z')", {kA});
  EXPECT_EQ(count(kA), 2);
}

TEST_P(StoreContract, SavepointKeepsTheScopeGoingAfterAFailure) {
  db_->WithOwner(kA, [&](Querier& q) {
    // A failed insert undone by its savepoint; the scope goes on and its other work is kept.
    q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'before')", {kA});
    EXPECT_THROW(Savepoint(q,
                           [&](Querier& q) {
                             q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'inside')", {kA});
                             q.Exec("INSERT INTO owners (id, email) VALUES ($1, 'a@x')", {kNone});
                           }),
                 UniqueViolation);
    Savepoint(q, [&](Querier& q) { q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'kept')", {kA}); });
    q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'after')", {kA});
  });
  std::vector<std::string> bodies;
  auto rows = db_->QueryNoRLS("SELECT body FROM notes WHERE owner_id = $1 ORDER BY body", {kA});
  while (rows.Next()) rows.Scan(bodies.emplace_back());
  EXPECT_EQ(bodies, (std::vector<std::string>{"after", "before", "kept", std::string("note of ") + kA}));
}

TEST_P(StoreContract, UniqueViolationIsTyped) {
  EXPECT_THROW(db_->ExecNoRLS("INSERT INTO owners (id, email) VALUES ($1, 'a@x')",
                              {"cccccccc-0000-4000-8000-000000000003"}),
               UniqueViolation);
  EXPECT_THROW(db_->WithAdmin([&](Querier& q) { q.Exec("INSERT INTO owners (id) VALUES ($1)", {kA}); }),
               UniqueViolation);
  EXPECT_THROW(db_->ExecNoRLS("INSERT INTO notes (id) VALUES ($1)", {kNone}), Error);  // NOT NULL
  try {
    db_->ExecNoRLS("INSERT INTO notes (id) VALUES ($1)", {kNone});
  } catch (const UniqueViolation&) {
    ADD_FAILURE() << "NOT NULL reported as unique";
  } catch (const Error&) {
  }
}

TEST_P(StoreContract, ExecCountsChangedRows) {
  db_->ExecNoRLS("INSERT INTO notes (owner_id, body) VALUES ($1, 'a'), ($1, 'b')", {kA});
  db_->WithAdmin([&](Querier& q) { EXPECT_EQ(q.Exec("UPDATE notes SET body = 'z' WHERE owner_id = $1", {kA}), 3); });
  EXPECT_EQ(db_->ExecNoRLS("DELETE FROM notes WHERE owner_id = $1", {kNone}), 0);
}

TEST_P(StoreContract, FlagsBindIntoBooleanAndIntegerColumns) {
  // A C++ flag fits a boolean column and a 0/1 integer column alike; both read back as flags.
  EXPECT_EQ(db_->ExecNoRLS("UPDATE notes SET done = $1, pinned = $2 WHERE owner_id = $3", {true, true, kA}), 1);
  std::int64_t n = 0;
  db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE done = $1 AND pinned = 1", {true}).Scan(n);
  EXPECT_EQ(n, 1);
  db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE done = false").Scan(n);
  EXPECT_EQ(n, 1);
  bool done = false, pinned = false;
  db_->QueryRowNoRLS("SELECT done, pinned FROM notes WHERE owner_id = $1", {kA}).Scan(done, pinned);
  EXPECT_TRUE(done);
  EXPECT_TRUE(pinned);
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
    if (GetParam().serialised) {
      EXPECT_FALSE(done.load());  // waits for the connection, does not fail
      other.detach();
    } else {
      other.join();  // a pooled store serves it from another connection meanwhile
      EXPECT_TRUE(done.load());
    }
  });
  for (int i = 0; i < 200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(done.load());
  EXPECT_THROW(db_->WithOwner("", [](Querier&) {}), Error);
  EXPECT_THROW(db_->WithOwnerRead("", [](Querier&) {}), Error);
  EXPECT_THROW(db_->WithProfile("", [](Querier&) {}), Error);
}

TEST_P(StoreContract, EightReadersProgressWhileAWriteTransactionIsOpen) {
  constexpr int kReaders = 8;
  std::atomic<int> finished{0};
  std::atomic<int> sawUncommitted{0};
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::thread> readers;
  db_->WithOwner(kA, [&](Querier& q) {
    q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'uncommitted')", {q.OwnerID()});
    for (int i = 0; i < kReaders; ++i)
      readers.emplace_back([&, i] {
        for (int round = 0; round < 20; ++round) {
          std::int64_t n = 0;
          if (i % 2 == 0)
            db_->WithOwnerRead(kA, [&](Querier& r) {
              r.QueryRow("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {r.OwnerID()}).Scan(n);
            });
          else db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {kA}).Scan(n);
          if (n != 1) ++sawUncommitted;
        }
        std::lock_guard<std::mutex> lock(mu);
        ++finished;
        cv.notify_all();
      });
    // Every reader finishes while this write transaction is still open.
    std::unique_lock<std::mutex> lock(mu);
    bool all = cv.wait_for(lock, std::chrono::seconds(60), [&] { return finished.load() == kReaders; });
    EXPECT_TRUE(all) << finished.load() << " of " << kReaders << " readers finished while the write was open";
  });
  for (auto& t : readers) t.join();
  EXPECT_EQ(sawUncommitted.load(), 0) << "a reader saw the open transaction's row";
  // Once the write has committed, a read sees it.
  std::int64_t n = 0;
  db_->WithOwnerRead(kA, [&](Querier& r) {
    r.QueryRow("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {r.OwnerID()}).Scan(n);
  });
  EXPECT_EQ(n, 2);
  EXPECT_EQ(count(kA), 2);
}

// Read scopes of two owners on eight threads at once, one after another on each thread (as the
// server's workers run them): every scope's connection is its own from its first statement to its
// last, so the owner its statements are bound to never changes under it, and a read outside a scope
// never carries one. A connection handed to two threads at once, or given back still bound to its
// scope, shows here as the other owner's setting or rows.
TEST_P(StoreContract, ConcurrentReadScopesKeepTheirOwnConnection) {
  constexpr int kThreads = 8, kRounds = 60;
  std::atomic<int> wrongOwner{0}, wrongRows{0}, boundOutside{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) try {
          const char* owner = (t + round) % 2 == 0 ? kA : kB;
          db_->WithOwnerRead(owner, [&](Querier& q) {
            const std::string sql =
                "SELECT COALESCE(current_setting('app.current_owner_id', true), ''), "
                "(SELECT body FROM notes WHERE owner_id = current_setting('app.current_owner_id')::uuid)";
            std::string first, second, body;
            q.QueryRow(sql).Scan(first, body);
            if (body != std::string("note of ") + owner) ++wrongRows;
            std::this_thread::yield();  // another thread's scope begins or ends meanwhile
            q.QueryRow(sql).Scan(second, body);
            if (first != owner || second != owner) ++wrongOwner;
            if (body != std::string("note of ") + owner) ++wrongRows;
          });
          std::string outside;
          db_->QueryRowNoRLS("SELECT COALESCE(current_setting('app.current_owner_id', true), '')").Scan(outside);
          if (!outside.empty()) ++boundOutside;
        } catch (const std::exception& e) {
          // Two scopes on one connection: a transaction begun inside another, or a statement of one
          // stepped by the other.
          if (failed++ == 0) ADD_FAILURE() << "a read failed: " << e.what();
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrongOwner.load(), 0) << "a scope's statements ran bound to another owner";
  EXPECT_EQ(wrongRows.load(), 0) << "a scope read another owner's rows";
  EXPECT_EQ(boundOutside.load(), 0) << "a read outside any scope ran on a connection still bound to an owner";
  EXPECT_EQ(failed.load(), 0);
}

// A read-only snapshot scope: a commit made meanwhile stays out of its later statements, and a write
// inside it fails. On SQLite also with no readers, where the writer serves it (refusing writes
// only while the scope lasts).
TEST_P(StoreContract, ReadOnlySnapshotScopeSeesOneStateAndWritesNothing) {
  const TxOptions snapshot{Isolation::RepeatableRead, Access::ReadOnly};
  std::int64_t first = -1, second = -1, seenAfter = -1;
  db_->WithOwnerTx(kA, snapshot, [&](Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {q.OwnerID()}).Scan(first);
    std::thread writer([&] {
      db_->WithOwner(kA, [&](Querier& w) { w.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'later')", {kA}); });
    });
    writer.join();
    q.QueryRow("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {q.OwnerID()}).Scan(second);
  });
  EXPECT_ANY_THROW(db_->WithOwnerTx(kA, snapshot, [&](Querier& q) {
    q.Exec("UPDATE notes SET body = 'changed' WHERE owner_id = $1", {q.OwnerID()});
  }));
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 1) << "the snapshot saw a commit made after it began";
  db_->WithOwnerTx(kA, snapshot, [&](Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {q.OwnerID()}).Scan(seenAfter);
  });
  EXPECT_EQ(seenAfter, 2);
  EXPECT_EQ(count(kA), 2);
  std::int64_t changed = -1;
  db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE body = 'changed'").Scan(changed);
  EXPECT_EQ(changed, 0);
  // The default options read and write as WithOwner does.
  db_->WithOwnerTx(kA, {}, [&](Querier& q) {
    q.Exec("DELETE FROM notes WHERE owner_id = $1 AND body = 'later'", {q.OwnerID()});
  });
  EXPECT_EQ(count(kA), 1);
  EXPECT_THROW(db_->WithOwnerTx("", snapshot, [](Querier&) {}), Error);

  if (std::string(GetParam().name) != "sqlite") return;
  SQLiteOptions noReaders;
  noReaders.readers = 0;
  auto lone = SQLiteStore::Open((dir_ / "lone.db").string(), noReaders);
  for (const auto& st : GetParam().schema) lone->ExecNoRLS(st);
  EXPECT_ANY_THROW(lone->WithOwnerTx(kA, snapshot, [&](Querier& q) {
    q.Exec("INSERT INTO notes (id, owner_id, body) VALUES ('n1', $1, 'x')", {q.OwnerID()});
  }));
  lone->WithOwner(kA, [&](Querier& q) {
    q.Exec("INSERT INTO notes (id, owner_id, body) VALUES ('n2', $1, 'x')", {q.OwnerID()});
  });
  std::int64_t n = 0;
  lone->QueryRowNoRLS("SELECT COUNT(*) FROM notes").Scan(n);
  EXPECT_EQ(n, 1);
}

// The operator's read-only scope: every account's rows, none of a write still open, served while
// that write holds the writer (on SQLite a reader), and a write inside it fails.
TEST_P(StoreContract, ReadOnlyAdminScopeReadsEveryAccountBesideAnOpenWrite) {
  const TxOptions readOnly{Isolation::ReadCommitted, Access::ReadOnly};
  std::int64_t seen = -1;
  bool finished = false;
  std::future<void> read;  // outlives the write, so a read that waited for it ends after the commit
  db_->WithOwner(kA, [&](Querier& q) {
    q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'uncommitted')", {q.OwnerID()});
    read = std::async(std::launch::async, [&] {
      db_->WithAdminTx(readOnly, [&](Querier& r) {
        EXPECT_EQ(r.OwnerID(), "");
        r.QueryRow("SELECT COUNT(*) FROM notes WHERE owner_id IN ($1, $2)", {kA, kB}).Scan(seen);
      });
    });
    finished = read.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    EXPECT_TRUE(finished) << "the read-only operator scope waited for the open write";
  });
  read.get();
  EXPECT_EQ(seen, 2) << "one note of each account, not the uncommitted one";
  EXPECT_ANY_THROW(db_->WithAdminTx(readOnly, [&](Querier& q) {
    q.Exec("UPDATE notes SET body = 'changed' WHERE owner_id = $1", {kB});
  }));
  std::int64_t changed = -1;
  db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE body = 'changed'").Scan(changed);
  EXPECT_EQ(changed, 0);
  // The default options read and write as WithAdmin does.
  db_->WithAdminTx({},
                   [&](Querier& q) { EXPECT_EQ(q.Exec("UPDATE notes SET body = 'z' WHERE owner_id = $1", {kB}), 1); });
  db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE body = 'z'").Scan(changed);
  EXPECT_EQ(changed, 1);
}

// A profile's read-only scope: the profile's setting as in WithProfile, served while a write holds
// the writer (on SQLite a reader), and a write inside it fails; the default options write.
TEST_P(StoreContract, ReadOnlyProfileScopeCarriesTheProfileBesideAnOpenWrite) {
  const TxOptions readOnly{Isolation::ReadCommitted, Access::ReadOnly};
  std::string upper = kB;
  for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  std::string setting, profile;
  std::int64_t seen = -1;
  std::future<void> read;
  db_->WithOwner(kA, [&](Querier& q) {
    q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'uncommitted')", {q.OwnerID()});
    read = std::async(std::launch::async, [&] {
      db_->WithProfileTx(upper, readOnly, [&](Querier& r) {
        profile = r.ProfileID();
        EXPECT_EQ(r.OwnerID(), "");
        r.QueryRow("SELECT current_setting('app.current_profile_id'), (SELECT COUNT(*) FROM notes WHERE owner_id = $1)",
                   {kA})
            .Scan(setting, seen);
      });
    });
    EXPECT_EQ(read.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the read-only profile scope waited for the open write";
  });
  read.get();
  EXPECT_EQ(profile, kB);
  EXPECT_EQ(setting, kB);
  EXPECT_EQ(seen, 1) << "the committed note, not the uncommitted one";
  EXPECT_ANY_THROW(db_->WithProfileRead(kB, [&](Querier& q) {
    q.Exec("UPDATE notes SET body = 'changed' WHERE owner_id = $1", {kB});
  }));
  std::int64_t changed = -1;
  db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE body = 'changed'").Scan(changed);
  EXPECT_EQ(changed, 0);
  db_->WithProfileTx(kB, {}, [&](Querier& q) {
    EXPECT_EQ(q.Exec("UPDATE notes SET body = 'z' WHERE owner_id = $1", {kB}), 1);
  });
  db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE body = 'z'").Scan(changed);
  EXPECT_EQ(changed, 1);
  EXPECT_THROW(db_->WithProfileRead("", [](Querier&) {}), Error);
}

TEST_P(StoreContract, ConvertsColumnsIntoValues) {
  std::string s, n, r, whole, nul;
  std::int64_t i;
  int small;
  double d;
  bool b;
  Bytes blob;
  db_->QueryRowNoRLS(std::string("SELECT 'text', 42, 33.0, 0.5, NULL, 7, 2.5, true, ") + GetParam().blobLiteral +
                     ", 42")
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

  // Whole sums over integers read as integers (PostgreSQL gives numeric).
  std::int64_t sum = 0;
  db_->QueryRowNoRLS("SELECT SUM(x) FROM (SELECT 2 AS x UNION ALL SELECT 3) t").Scan(sum);
  EXPECT_EQ(sum, 5);
}

// A statement's text arguments are the caller's values, whole: large ones stored from copies that
// are gone once the call returns, the same statement run again with another value, and a read
// whose argument is a temporary still matching on it while its rows are read.
TEST_P(StoreContract, ArgumentsAreStoredWholeFromValuesGoneAfterTheCall) {
  const std::string big(3 << 20, 'x'), other = std::string(2 << 20, 'y') + "end";
  db_->WithOwner(kA, [&](Querier& q) {
    for (const std::string* body : {&big, &other})
      q.Exec("INSERT INTO notes (id, owner_id, body) VALUES ($1, $2, $3)",
             {body == &big ? std::string("aaaaaaaa-0000-4000-8000-0000000000b1")
                           : std::string("aaaaaaaa-0000-4000-8000-0000000000b2"),
              q.OwnerID(), std::string(*body)});
  });
  db_->WithOwnerRead(kA, [&](Querier& q) {
    auto rows = q.Query("SELECT body FROM notes WHERE owner_id = $1 AND length(body) > $2 ORDER BY id",
                        {std::string(kA), std::int64_t(1000)});
    std::vector<std::string> got;
    std::string body;
    while (rows.Next()) {
      rows.Scan(body);
      got.push_back(body);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0] == big) << got[0].size();
    EXPECT_TRUE(got[1] == other) << got[1].size();
  });
}

// A text with a NUL is refused whole on both databases, never stored cut (PostgreSQL's text holds
// none, so SQLite keeps none either).
TEST_P(StoreContract, ATextWithANulIsRefusedNotCut) {
  const std::string nul("Nel\0son", 7);
  EXPECT_THROW(db_->WithOwner(kA,
                              [&](Querier& q) {
                                q.Exec("INSERT INTO notes (id, owner_id, body) VALUES ($1, $2, $3)",
                                       {std::string("aaaaaaaa-0000-4000-8000-0000000000c1"), q.OwnerID(), nul});
                              }),
               Error);
  std::int64_t n = -1;
  db_->WithOwnerRead(kA, [&](Querier& q) { q.QueryRow("SELECT COUNT(*) FROM notes WHERE body LIKE 'Nel%'").Scan(n); });
  EXPECT_EQ(n, 0);
}

TEST_P(StoreContract, MismatchesAreClearErrors) {
  struct {
    const char* sql;
    const char* message;
  } cases[] = {
      {"SELECT 'yesterday' AS seen", "store: scan: column 1 (seen): cannot parse \"yesterday\" as time"},
      {"SELECT NULL AS n",
       "store: scan: column 1 (n): NULL into int64 (scan into std::optional for a nullable column)"},
      {"SELECT 2.5 AS f", "store: scan: column 1 (f): cannot convert real to int64"},
      {"SELECT 'abc' AS t", "store: scan: column 1 (t): cannot convert text \"abc\" to int64"},
  };
  TimePoint t;
  std::int64_t i;
  for (auto& c : cases) {
    try {
      if (std::string(c.sql).find("seen") != std::string::npos) db_->QueryRowNoRLS(c.sql).Scan(t);
      else db_->QueryRowNoRLS(c.sql).Scan(i);
      ADD_FAILURE() << c.sql << " did not fail";
    } catch (const ScanError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
  }
  std::string a, b;
  EXPECT_THROW(db_->QueryRowNoRLS("SELECT 1").Scan(a, b), ScanError);
}

TEST_P(StoreContract, TimeArgumentsRoundTripToTheMicrosecond) {
  TimePoint t = sys_days{2025y / 3 / 1} + 14h + 5min + 9s + 123456us;
  TimePoint back;
  std::string text;
  db_->QueryRowNoRLS("SELECT $1, $1", {t}).Scan(back, text);
  EXPECT_EQ(back, t);
  EXPECT_EQ(text, "2025-03-01 14:05:09.123456");
  // Stored and read back through a table, whatever the session's zone.
  db_->ExecNoRLS("UPDATE notes SET body = 'timed', created_at = $1 WHERE owner_id = $2", {t, kA});
  db_->QueryRowNoRLS("SELECT created_at FROM notes WHERE owner_id = $1", {kA}).Scan(back);
  EXPECT_EQ(back, t);
  // Timestamp text without a zone, as the stores write it, is UTC on both.
  db_->ExecNoRLS("UPDATE notes SET created_at = $1 WHERE owner_id = $2", {FormatTime(t + 1h), kA});
  db_->QueryRowNoRLS("SELECT created_at FROM notes WHERE owner_id = $1", {kA}).Scan(back);
  EXPECT_EQ(back, t + 1h);
  std::int64_t later = 0;
  db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes WHERE created_at > $1", {"2025-03-01 14:30:00"}).Scan(later);
  EXPECT_EQ(later, 1);
}

TEST_P(StoreContract, CollectRows) {
  struct Rec {
    std::int64_t n;
    std::string s;
  };
  auto scan = [](Row& r) {
    Rec x;
    r.Scan(x.n, x.s);
    return x;
  };
  const char* list = "SELECT n, s FROM (SELECT 1 AS n, 'a' AS s UNION ALL SELECT 2, 'b' UNION ALL SELECT 3, 'c') t";
  auto all = CollectRows(db_->QueryNoRLS(std::string(list) + " ORDER BY n"), scan);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[2].s, "c");
  EXPECT_TRUE(CollectRows(db_->QueryNoRLS(std::string(list) + " WHERE n > 9"), scan).empty());
  // The same scan function serves a single-row query.
  Rec one = scan(*std::make_unique<SingleRow>(db_->QueryRowNoRLS(std::string(list) + " WHERE n = 2")));
  EXPECT_EQ(one.s, "b");
  // A failing scan on the third row ends the collection, and the result set is closed (the
  // connection is free again).
  int seen = 0;
  EXPECT_THROW(CollectRows(db_->QueryNoRLS(std::string(list) + " ORDER BY n"),
                           [&](Row& r) {
                             if (++seen == 3) throw ScanError("bad row");
                             return scan(r);
                           }),
               ScanError);
  EXPECT_NO_THROW(db_->Ping());
}

TEST_P(StoreContract, BatchedReadsHandOnEveryRowBetweenOtherStatements) {
  // Two full batches and part of a third for A (besides its note from SetUp); B's note stays out.
  const int n = 2 * kBatchRows + 201;
  db_->WithOwner(kA, [&](Querier& q) {
    for (int i = 0; i < n; ++i)
      q.Exec("INSERT INTO notes (id, owner_id, body) VALUES ($1, $2, $3)",
             {fmt::format("aaaaaaaa-0000-4000-8000-{:012}", i + 100), q.OwnerID(), fmt::format("row {:05}", i)});
  });
  const char* all = "SELECT body FROM notes WHERE owner_id = $1 ORDER BY body";
  db_->WithOwner(kA, [&](Querier& q) {
    auto rows = q.QueryInBatches(all, {q.OwnerID()});
    EXPECT_EQ(rows.Columns(), std::vector<std::string>{"body"});
    auto second = q.QueryInBatches("SELECT body FROM notes WHERE owner_id = $1 ORDER BY body DESC", {q.OwnerID()});
    std::vector<std::string> seen, backwards;
    while (rows.Next()) {
      std::string body;
      rows.Scan(body);
      seen.push_back(body);
      // Other statements run between the rows: a read, a prefetched read, a write, and a row of the
      // other cursor.
      if (seen.size() % 97 == 1) {
        std::int64_t k = 0;
        q.QueryRow("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {q.OwnerID()}).Scan(k);
        EXPECT_EQ(k, n + 1 + (seen.size() > 600 ? 1 : 0));
        const std::string one = "SELECT body FROM notes WHERE owner_id = $1 AND body = 'row 00007'";
        q.Prefetch({{one, {q.OwnerID()}}});
        EXPECT_EQ(CollectRows(q.Query(one, {q.OwnerID()}),
                              [](Row& r) {
                                std::string b;
                                r.Scan(b);
                                return b;
                              })
                      .size(),
                  1u);
      }
      if (seen.size() == 600)
        q.Exec("INSERT INTO notes (owner_id, id, body) VALUES ($1, $2, 'zz written during')", {q.OwnerID(), kNone});
      if (second.Next()) {
        std::string b;
        second.Scan(b);
        backwards.push_back(b);
      }
    }
    // Every row once, in order, as of the statement's start (the row written during the read is
    // not among them); the other cursor read as far as it was asked.
    ASSERT_EQ(seen.size(), size_t(n + 1));
    EXPECT_EQ(seen.front(), "note of " + std::string(kA));
    for (int i = 0; i < n; ++i) EXPECT_EQ(seen[size_t(i) + 1], fmt::format("row {:05}", i)) << i;
    ASSERT_EQ(backwards.size(), seen.size());
    EXPECT_EQ(backwards.front(), fmt::format("row {:05}", n - 1));
    EXPECT_EQ(backwards.back(), "note of " + std::string(kA));
    EXPECT_FALSE(rows.Next());
  });
  EXPECT_EQ(count(kA), n + 2);  // the write made between the rows was committed
  EXPECT_EQ(count(kB), 1);

  // Left after a few rows, the scope goes on and commits; a failing statement fails the call.
  db_->WithOwner(kA, [&](Querier& q) {
    {
      auto rows = q.QueryInBatches(all, {q.OwnerID()});
      for (int i = 0; i < 3; ++i) ASSERT_TRUE(rows.Next());
    }
    q.Exec("DELETE FROM notes WHERE owner_id = $1 AND id = $2", {q.OwnerID(), kNone});
    EXPECT_EQ(CollectRows(q.QueryInBatches("SELECT body FROM notes WHERE owner_id = $1 AND body > 'row 01190'",
                                           {q.OwnerID()}),
                          [](Row& r) {
                            std::string b;
                            r.Scan(b);
                            return b;
                          })
                  .size(),
              size_t(n - 1191));
  });
  EXPECT_EQ(count(kA), n + 1);
  EXPECT_THROW(db_->WithOwnerRead(kA, [&](Querier& q) { q.QueryInBatches("SELECT nothing FROM notes").Next(); }),
               Error);
  db_->WithOwnerRead(kA, [&](Querier& q) {
    EXPECT_EQ(CollectRows(q.QueryInBatches("SELECT body FROM notes WHERE owner_id = $1 AND body = 'nothing'",
                                           {q.OwnerID()}),
                          [](Row& r) {
                            std::string b;
                            r.Scan(b);
                            return b;
                          })
                  .size(),
              0u);
  });
}

TEST_P(StoreContract, CaseMappingCoversEveryLetter) {
  // lower() and upper() mean the same on both databases: macrons and other non-ASCII letters too.
  db_->ExecNoRLS("INSERT INTO notes (id, owner_id, body) VALUES ($1, $2, '12 Rātā Street')", {kNone, kA});
  std::string lower, upper;
  bool same = false;
  db_->QueryRowNoRLS("SELECT lower(body), upper(body), lower(body) = lower($2) FROM notes WHERE id = $1",
                     {kNone, std::string("12 RĀTĀ STREET")})
      .Scan(lower, upper, same);
  EXPECT_EQ(lower, "12 rātā street");
  EXPECT_EQ(upper, "12 RĀTĀ STREET");
  EXPECT_TRUE(same);
}

// A page's reads under a ReadSpan: on a store that keeps one read transaction for the span, a
// commit of another thread stays out of every later read of the span (scopes and statements
// outside them alike) until the span ends; on any store, what the span's own thread writes is
// seen by its next reads, a failed read leaves the span usable, and nested use still fails.
TEST_P(StoreContract, ReadSpanReadsOneStateAndSeesItsOwnWrites) {
  auto scoped = [&] {
    std::int64_t n = 0;
    db_->WithOwnerRead(kA, [&](Querier& q) {
      q.QueryRow("SELECT COUNT(*) FROM notes WHERE owner_id = $1", {q.OwnerID()}).Scan(n);
    });
    return n;
  };
  auto insertA = [&](const char* body) {
    db_->WithOwner(kA, [&](Querier& q) {
      q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, $2)", {q.OwnerID(), std::string(body)});
    });
  };
  const std::int64_t othersCommit = GetParam().spanSnapshot ? 0 : 1;
  {
    ReadSpan span;
    EXPECT_TRUE(ReadSpan::Active());
    EXPECT_EQ(scoped(), 1);
    std::thread([&] { insertA("from another thread"); }).join();
    EXPECT_EQ(scoped(), 1 + othersCommit);
    EXPECT_EQ(count(kA), 1 + othersCommit);
    std::int64_t snapshotOfB = 0;
    db_->WithOwnerTx(kB, {Isolation::RepeatableRead, Access::ReadOnly},
                     [&](Querier& q) { q.QueryRow("SELECT COUNT(*) FROM notes").Scan(snapshotOfB); });
    EXPECT_EQ(snapshotOfB, 2 + othersCommit);
    // A read that fails leaves the span's later reads working.
    EXPECT_THROW(db_->WithOwnerRead(kA, [&](Querier& q) { q.Exec("SELECT * FROM no_such_table"); }), Error);
    EXPECT_EQ(scoped(), 1 + othersCommit);
    // The thread's own write, and with it the other thread's commit, are seen by the next reads.
    insertA("from the span's thread");
    EXPECT_EQ(scoped(), 3);
    EXPECT_EQ(count(kA), 3);
    db_->WithOwnerRead(kA, [&](Querier&) {
      EXPECT_THROW(db_->WithOwnerRead(kA, [](Querier&) {}), NestedScope);
      EXPECT_THROW(db_->QueryRowNoRLS("SELECT 1").Scan(snapshotOfB), NestedScope);
    });
    EXPECT_EQ(scoped(), 3);
    // A write outside any scope ends the snapshot as well.
    std::thread([&] { insertA("again from another thread"); }).join();
    db_->ExecNoRLS("UPDATE notes SET pinned = 1 WHERE owner_id = $1 AND body = $2", {kB, std::string("note of ") + kB});
    EXPECT_EQ(count(kA), 4);
    std::thread([&] { insertA("late"); }).join();
    EXPECT_EQ(count(kA), 4 + othersCommit);
  }
  EXPECT_FALSE(ReadSpan::Active());
  EXPECT_EQ(scoped(), 5);
  EXPECT_EQ(count(kA), 5);
}

// Eight threads each reading under spans of their own, two owners in turn, with a write now and
// then: a span's reader serves its thread alone (the owner its statements are bound to never
// changes under it, a read outside a scope is never bound to one), and every span's reads agree
// with each other.
TEST_P(StoreContract, ReadSpansOfManyThreadsKeepTheirOwnConnection) {
  constexpr int kThreads = 8, kRounds = 40;
  std::atomic<int> wrongOwner{0}, wrongRows{0}, boundOutside{0}, disagreed{0}, failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) try {
          ReadSpan span;
          const char* owner = (t + round) % 2 == 0 ? kA : kB;
          std::int64_t before = 0, after = 0;
          db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes").Scan(before);
          for (int scope = 0; scope < 2; ++scope)
            db_->WithOwnerRead(owner, [&](Querier& q) {
              std::string bound, body;
              q.QueryRow(
                   "SELECT COALESCE(current_setting('app.current_owner_id', true), ''), "
                   "(SELECT body FROM notes WHERE owner_id = current_setting('app.current_owner_id')::uuid "
                   "ORDER BY body LIMIT 1)")
                  .Scan(bound, body);
              if (bound != owner) ++wrongOwner;
              if (body != std::string("note of ") + owner) ++wrongRows;
              std::this_thread::yield();
            });
          std::string outside;
          db_->QueryRowNoRLS("SELECT COALESCE(current_setting('app.current_owner_id', true), '')").Scan(outside);
          if (!outside.empty()) ++boundOutside;
          db_->QueryRowNoRLS("SELECT COUNT(*) FROM notes").Scan(after);
          if (GetParam().spanSnapshot && after != before) ++disagreed;
          if (round % 10 == 3)
            db_->WithOwner(owner, [&](Querier& q) {
              q.Exec("INSERT INTO notes (owner_id, body) VALUES ($1, 'ther')", {q.OwnerID()});
            });
        } catch (const std::exception& e) {
          if (failed++ == 0) ADD_FAILURE() << "a read failed: " << e.what();
        }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrongOwner.load(), 0) << "a span's statements ran bound to another owner";
  EXPECT_EQ(wrongRows.load(), 0) << "a span read another owner's rows";
  EXPECT_EQ(boundOutside.load(), 0) << "a read outside any scope ran bound to an owner";
  EXPECT_EQ(disagreed.load(), 0) << "two reads of one span saw different states";
  EXPECT_EQ(failed.load(), 0);
  EXPECT_EQ(count(kA) + count(kB), 2 + kThreads * kRounds / 10);
}

std::vector<Factory> factories() {
  std::vector<Factory> out;
  out.push_back(
      Factory{"sqlite",
              [](const std::string& dir) -> std::unique_ptr<Store> { return SQLiteStore::Open(dir + "/c.db"); },
              {"CREATE TABLE owners (id TEXT PRIMARY KEY, email TEXT UNIQUE)",
               "CREATE TABLE notes (id TEXT PRIMARY KEY, owner_id TEXT NOT NULL, body TEXT, created_at TEXT, "
               "done INTEGER NOT NULL DEFAULT 0, pinned INTEGER NOT NULL DEFAULT 0)"},
              "x'00ff'",
              true,
              true});
  out.push_back(
      Factory{"postgres",
              [](const std::string&) -> std::unique_ptr<Store> {
                PostgresOptions o;
                o.url = pgtest::NewDatabase("contract");
                return PostgresStore::Open(o);
              },
              {"CREATE TABLE owners (id UUID PRIMARY KEY, email TEXT UNIQUE)",
               "CREATE TABLE notes (id UUID PRIMARY KEY DEFAULT gen_random_uuid(), owner_id UUID NOT NULL, body TEXT, "
               "created_at TIMESTAMPTZ, done BOOLEAN NOT NULL DEFAULT false, pinned INTEGER NOT NULL DEFAULT 0)"},
              "'\\x00ff'::bytea",
              false,
              false});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Stores, StoreContract, ::testing::ValuesIn(factories()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace store
