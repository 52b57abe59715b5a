// SQLite store: connection set-up, the writer and the pool of readers, the connection lock,
// statement cache, binding and cursors.
#include "store/sqlite/sqlite_store.h"

#include <date/tz.h>
#include <fcntl.h>
#include <fmt/format.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "runtime/malloc_tuning.h"
#include "runtime/text_map.h"
#include "store/nested.h"
#include "store/rewrite.h"
#include "store/sqlite/functions.h"

namespace store {

// Named, not file-local: SQLiteConn holds these.
namespace sqliteconn {

enum class ScopeKind { None, Owner, Profile, Admin };

struct Stmt {
  sqlite3_stmt* st = nullptr;
  std::shared_ptr<const Rewritten> rw;
  struct Setting {
    int index;
    std::string name;
    bool optional;
  };
  std::vector<Setting> settings;
  bool busy = false;
  bool cached = true;
  ~Stmt() { sqlite3_finalize(st); }
};

}  // namespace sqliteconn

namespace {

using sqliteconn::ScopeKind;
using sqliteconn::Stmt;

std::string jsonList(const std::vector<std::string>& list) {
  std::string out = "[";
  for (size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    out += '"';
    std::string v = runtime::Valid(list[i]) ? NormalizeID(list[i]) : list[i];
    for (unsigned char c : v) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
      } else if (c < 0x20) {
        out += fmt::format("\\u{:04x}", c);
      } else {
        out += char(c);
      }
    }
    out += '"';
  }
  return out + "]";
}

}  // namespace

// An id argument lower-cased into a buffer of the call (ids are 36 characters), so binding one
// allocates nothing.
class BoundID {
 public:
  explicit BoundID(std::string_view id) : n_(std::min(id.size(), sizeof buf_)) {
    for (size_t i = 0; i < n_; ++i) {
      char c = id[i];
      buf_[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    }
  }
  const char* data() const { return buf_; }
  int size() const { return int(n_); }

 private:
  char buf_[36];
  size_t n_;
};

// One connection with its own statement cache, rewriter and SQL functions' environment: the
// writer, or one of the read-only readers.
struct SQLiteConn {
  sqlite3* db = nullptr;
  std::string path;
  std::mutex mu;
  sqlitefn::Env env;
  std::unique_ptr<Rewriter> rewriter;
  // By statement text, so a lookup by the caller's text copies nothing.
  runtime::TextMap<std::unique_ptr<Stmt>> stmts;
  // BEGIN, BEGIN IMMEDIATE, COMMIT and ROLLBACK, prepared once: every scope runs two of them, and
  // sqlite3_exec parsed each anew.
  sqlite3_stmt* txStmts[4] = {};
  std::unordered_map<std::string, std::optional<bool>> idColumns;
  // The scope of the transaction being run (valid while the connection is held).
  ScopeKind scope = ScopeKind::None;
  std::string scopeID;

  ~SQLiteConn() {
    finalizeTxStmts();
    stmts.clear();
    if (db) sqlite3_close_v2(db);
  }

  [[noreturn]] void fail(std::string_view step, int rc, std::string_view sql = {}) {
    std::string msg = fmt::format("sqlitestore: {}: {}", step, sqlite3_errmsg(db));
    if (!sql.empty()) msg += " (statement: " + store::ShortSQL(sql) + ")";
    int ext = sqlite3_extended_errcode(db);
    if (ext == SQLITE_CONSTRAINT_UNIQUE || ext == SQLITE_CONSTRAINT_PRIMARYKEY) throw UniqueViolation(msg);
    (void)rc;
    throw Error(msg);
  }

  enum class TxStmt { Begin, BeginImmediate, Commit, Rollback };
  void finalizeTxStmts() {
    for (auto& st : txStmts) {
      sqlite3_finalize(st);
      st = nullptr;
    }
  }
  // Runs one of the transaction statements; SQLITE_OK or the step's error code (the connection's
  // message tells the cause).
  int runTx(TxStmt which) {
    static constexpr const char* kText[] = {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK"};
    sqlite3_stmt*& st = txStmts[int(which)];
    if (!st) {
      int rc = sqlite3_prepare_v3(db, kText[int(which)], -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
      if (rc != SQLITE_OK) return rc;
    }
    int rc = sqlite3_step(st);
    sqlite3_reset(st);
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
  }

  void execRaw(const char* sql, std::string_view step) {
    char* err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
      std::string m = err ? err : "unknown error";
      sqlite3_free(err);
      throw Error(fmt::format("sqlitestore: {}: {}", step, m));
    }
  }

  // Whether a table has a text id column (an INTEGER PRIMARY KEY id is the row id and fills itself).
  std::optional<bool> hasIDColumn(std::string_view table) {
    auto key = std::string(table);
    for (auto& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
    if (auto it = idColumns.find(key); it != idColumns.end()) return it->second;
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT type, pk FROM pragma_table_info(?1) WHERE lower(name) = 'id'", -1, &st,
                           nullptr) != SQLITE_OK)
      return std::nullopt;
    sqlite3_bind_text(st, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
    std::optional<bool> result;
    int rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      std::string type = reinterpret_cast<const char*>(sqlite3_column_text(st, 0) ? sqlite3_column_text(st, 0)
                                                                                  : (const unsigned char*)"");
      for (auto& c : type) c = char(std::toupper(static_cast<unsigned char>(c)));
      result = !(type == "INTEGER" && sqlite3_column_int(st, 1) == 1);
    } else {
      // No id column: does the table exist at all?
      sqlite3_stmt* ex = nullptr;
      sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND lower(name) = ?1", -1, &ex,
                         nullptr);
      sqlite3_bind_text(ex, 1, key.data(), int(key.size()), SQLITE_TRANSIENT);
      if (sqlite3_step(ex) == SQLITE_ROW) result = false;
      sqlite3_finalize(ex);
    }
    sqlite3_finalize(st);
    if (result) idColumns[key] = result;
    return result;
  }

  // The prepared statement for a PostgreSQL-dialect text: from the cache, or rewritten and prepared.
  Stmt* prepare(std::string_view sql, std::unique_ptr<Stmt>& owned) {
    auto it = stmts.find(sql);
    if (it != stmts.end() && !it->second->busy) return it->second.get();
    auto s = std::make_unique<Stmt>();
    s->rw = it != stmts.end() ? it->second->rw : rewriter->Rewrite(sql);
    const char* tail = nullptr;
    int rc = sqlite3_prepare_v3(db, s->rw->sql.c_str(), int(s->rw->sql.size()),
                                it == stmts.end() ? SQLITE_PREPARE_PERSISTENT : 0, &s->st, &tail);
    if (rc != SQLITE_OK) fail("prepare", rc, s->rw->sql);
    if (!s->st) throw Error("sqlitestore: prepare: empty statement");
    for (; tail && *tail; ++tail) {
      if (!std::isspace(static_cast<unsigned char>(*tail)) && *tail != ';')
        throw Error("sqlitestore: prepare: one statement per call (statement: " + store::ShortSQL(s->rw->sql) + ")");
    }
    for (int i = 1, n = sqlite3_bind_parameter_count(s->st); i <= n; ++i) {
      const char* name = sqlite3_bind_parameter_name(s->st, i);
      if (!name) continue;
      std::string_view nm(name);
      if (nm.substr(0, kSettingParam.size()) == kSettingParam)
        s->settings.push_back({i, std::string(nm.substr(kSettingParam.size())), false});
      else if (nm.substr(0, kOptionalSettingParam.size()) == kOptionalSettingParam)
        s->settings.push_back({i, std::string(nm.substr(kOptionalSettingParam.size())), true});
    }
    if (it != stmts.end() || !s->rw->cacheable) {
      // The cached one is in use by an open result set (or cannot be kept): a one-off statement.
      s->cached = false;
      owned = std::move(s);
      return owned.get();
    }
    if (stmts.size() >= 2000) {
      for (auto i2 = stmts.begin(); i2 != stmts.end();) i2 = i2->second->busy ? std::next(i2) : stmts.erase(i2);
    }
    Stmt* raw = s.get();
    stmts.emplace(std::string(sql), std::move(s));
    return raw;
  }

  // The scope's value of a setting, borrowed from the connection; null when the scope has none.
  const std::string* settingValue(const std::string& name) const {
    static const std::string kTrue = "true";
    if (scope == ScopeKind::Owner && name == "current_owner_id") return &scopeID;
    if (scope == ScopeKind::Profile && name == "current_profile_id") return &scopeID;
    if (scope == ScopeKind::Admin && name == "is_admin") return &kTrue;
    return nullptr;
  }

  // How a text or blob argument is bound: copied by SQLite, or borrowed from the caller, who keeps
  // it alive until the statement is reset (a statement run to its end inside the call: a file's
  // bytes stored with its record were otherwise held twice more, SQLite's copy beside the record).
  enum class Values { Copied, Borrowed };

  void bind(Stmt* s, Args args, Values values = Values::Copied) {
    const auto keep = values == Values::Borrowed ? SQLITE_STATIC : SQLITE_TRANSIENT;
    sqlite3_stmt* st = s->st;
    if (int(args.size()) != s->rw->params)
      throw Error(fmt::format("sqlitestore: bind: the statement takes {} arguments, {} given (statement: {})",
                              s->rw->params, args.size(), store::ShortSQL(s->rw->sql)));
    for (size_t i = 0; i < args.size(); ++i) {
      const Arg& a = args[i];
      int idx = int(i) + 1;
      int rc = SQLITE_OK;
      switch (a.kind()) {
        case Arg::Kind::Null: rc = sqlite3_bind_null(st, idx); break;
        case Arg::Kind::Int: rc = sqlite3_bind_int64(st, idx, a.Int()); break;
        case Arg::Kind::Float: rc = sqlite3_bind_double(st, idx, a.Float()); break;
        case Arg::Kind::Bool: rc = sqlite3_bind_int(st, idx, a.Bool() ? 1 : 0); break;
        case Arg::Kind::Text:
          // PostgreSQL's text holds no NUL, so neither store keeps one: what one database takes the
          // other takes too, and a move to the cloud never meets a value it cannot store (the input
          // layer refuses it first, with the field's message).
          if (a.Text().find('\0') != std::string::npos)
            throw Error(fmt::format("sqlitestore: bind: argument ${} holds a NUL byte, which a text value cannot store",
                                    i + 1));
          if (runtime::Valid(a.Text())) {
            BoundID v(a.Text());
            rc = sqlite3_bind_text(st, idx, v.data(), v.size(), SQLITE_TRANSIENT);
          } else {
            rc = sqlite3_bind_text(st, idx, a.Text().data(), int(a.Text().size()), keep);
          }
          break;
        case Arg::Kind::Blob: rc = sqlite3_bind_blob(st, idx, a.Blob().data(), int(a.Blob().size()), keep); break;
        case Arg::Kind::Time: {
          std::string v = FormatTime(a.Time());
          rc = sqlite3_bind_text(st, idx, v.data(), int(v.size()), SQLITE_TRANSIENT);
          break;
        }
        case Arg::Kind::TextList: {
          std::string v = jsonList(a.List());
          rc = sqlite3_bind_text(st, idx, v.data(), int(v.size()), SQLITE_TRANSIENT);
          break;
        }
      }
      if (rc != SQLITE_OK) fail("bind", rc, s->rw->sql);
    }
    for (auto& set : s->settings) {
      const std::string* v = settingValue(set.name);
      int rc;
      if (v) rc = sqlite3_bind_text(st, set.index, v->data(), int(v->size()), SQLITE_STATIC);
      else if (!set.optional && scope != ScopeKind::None) rc = sqlite3_bind_text(st, set.index, "", 0, SQLITE_STATIC);
      else rc = sqlite3_bind_null(st, set.index);
      if (rc != SQLITE_OK) fail("bind", rc, s->rw->sql);
    }
  }

  static void release(Stmt* s) {
    sqlite3_reset(s->st);
    sqlite3_clear_bindings(s->st);
    s->busy = false;
  }

  std::int64_t exec(std::string_view sql, Args args) {
    std::unique_ptr<Stmt> owned;
    Stmt* s = prepare(sql, owned);
    s->busy = true;
    struct Done {
      Stmt* s;
      ~Done() { release(s); }
    } done{s};
    bind(s, args, Values::Borrowed);  // reset (done) before the call returns
    int rc;
    while ((rc = sqlite3_step(s->st)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) fail("exec", rc, s->rw->sql);
    return sqlite3_changes64(db);
  }
};

namespace {
std::unique_ptr<SQLiteConn> openConn(const std::string& path, const SQLiteOptions& opts, bool reader);
}  // namespace

// The writer connection and the pool of readers. A thread holds at most one connection of a
// store at a time: calling the store again from inside a scope (or while a result set is open)
// is a programming error that would wait forever, so it fails at once.
struct SQLiteStore::Impl {
  std::string path;
  SQLiteOptions opts;
  std::unique_ptr<SQLiteConn> writer;
  // The readers opened so far (poolMu), at most maxReaders. A reader is opened when a request
  // finds none free, so the pool grows to the reads that run at once and not to the machine's
  // cores: each reader holds its own copy of the schema (over a megabyte), its statements and
  // its page cache.
  std::vector<std::unique_ptr<SQLiteConn>> readers;
  int maxReaders = 0;
  int openingReaders = 0;
  std::mutex poolMu;
  std::condition_variable poolCv;
  std::vector<SQLiteConn*> freeReaders;
  // The periodic statistics refresh (OptimizeEvery).
  std::thread optimizer;
  std::mutex optimizerMu;
  std::condition_variable optimizerCv;
  bool stopping = false;
  // The WAL checkpoint, on a thread and connection of its own (runCheckpoints): a commit that
  // leaves the WAL at kCheckpointFrames or more asks for one instead of copying the WAL into the
  // database itself. One that a reader held back (it still read an older state) is tried again
  // later, until the WAL is copied whole.
  std::thread checkpointer;
  std::mutex checkpointMu;
  std::condition_variable checkpointCv;
  bool checkpointDue = false, checkpointStop = false;
  // Commits so far (under checkpointMu once one is due), the frames the last left in the WAL, and
  // the frames of it the last checkpoint copied.
  std::uint64_t commits = 0;
  int walFrames = 0, walCopied = 0;
  // The BulkWrites held (under checkpointMu).
  int bulkWrites = 0;
  // The idle connections' page caches freed when the server goes quiet (releaseIdleMemory);
  // declared last, so it is unregistered before anything it reaches is destroyed.
  std::unique_ptr<runtime::MemoryReleaseHook> release;

  ~Impl() {
    {
      std::lock_guard<std::mutex> lock(optimizerMu);
      stopping = true;
    }
    optimizerCv.notify_all();
    if (optimizer.joinable()) optimizer.join();
    {
      std::lock_guard<std::mutex> lock(checkpointMu);
      checkpointStop = true;
    }
    checkpointCv.notify_all();
    if (checkpointer.joinable()) checkpointer.join();
    if (dbFile >= 0) ::close(dbFile);
  }

  // SQLite's own rule (a checkpoint once the WAL holds 1,000 pages), but run after the commit
  // has answered: a large write (a statement's 100,000 lines) spent a third of its time copying
  // the WAL and syncing both files inside its COMMIT.
  static constexpr int kCheckpointFrames = 1000;
  // A due checkpoint waits until no commit has come for kCheckpointQuiet, unless kCheckpointFramesAnyway
  // pages of the WAL are not yet copied. Run beside writes one after another (a form posted again and
  // again, a busy morning), it started after each commit and synced the database file while the
  // next commit synced the WAL: the file system wrote the one's pages before the other's sync
  // returned, and each commit's sync took 8-12 ms against 0.2-0.5 ms alone (a payment through the
  // server at 50 properties 15.9 ms p50, against 1.9 ms with the checkpoint after the writes).
  // The pages not yet copied count, not the WAL's length: writes that never leave the writer a
  // moment between its transactions with the WAL copied whole also never let it start again from
  // its beginning, and once the WAL held 8,000 pages a checkpoint ran after every commit (a rent
  // change at 500 properties 4.7 ms p50, 66 ms p99).
  static constexpr std::chrono::milliseconds kCheckpointQuiet{50};
  static constexpr int kCheckpointFramesAnyway = 8000;
  // Under BulkWrites: four 100,000-line imports in a row into the 50-property portfolio, whose
  // slices each wrote again most of the ledger's date-index pages, copied some 100,000 pages each.
  static constexpr int kCheckpointFramesBulk = 64000;
  static constexpr std::chrono::milliseconds kCheckpointRetryFirst{250}, kCheckpointRetryMax{30000};
  static int walCommitted(void* arg, sqlite3*, const char*, int frames) {
    if (frames >= kCheckpointFrames) {
      auto* impl = static_cast<Impl*>(arg);
      {
        std::lock_guard<std::mutex> lock(impl->checkpointMu);
        impl->checkpointDue = true;
        ++impl->commits;
        // Fewer frames than the last checkpoint copied: the WAL started again from its beginning.
        if (frames < impl->walCopied) impl->walCopied = 0;
        impl->walFrames = frames;
      }
      impl->checkpointCv.notify_one();
    }
    return SQLITE_OK;
  }
  void runCheckpoints();
  // The database file as the checkpointer writes it to disk (syncDatabase).
  int dbFile = -1;
  bool syncDatabase();

  // A free reader, or a new one while the pool is below its size; otherwise waits for one. The
  // reader this thread gave back last comes first when it is free (`mine`: only compared with the
  // free list, never followed): its statements, page cache and the memory SQLite allocated for it
  // are this thread's, so its frees go to the thread's own malloc arena and its pages are warm in
  // the core's cache. Taken by whichever thread came, eight connections on four cores spent a
  // good part of their waits on other threads' arena locks, freeing what another thread had
  // allocated for the same reader.
  SQLiteConn* takeReader(const SQLiteConn* mine) {
    std::unique_lock<std::mutex> lock(poolMu);
    poolCv.wait(lock, [this] { return !freeReaders.empty() || int(readers.size()) + openingReaders < maxReaders; });
    if (!freeReaders.empty()) {
      auto it = freeReaders.end() - 1;
      if (mine && *it != mine)
        if (auto m = std::find(freeReaders.begin(), freeReaders.end(), mine); m != freeReaders.end()) it = m;
      SQLiteConn* c = *it;
      freeReaders.erase(it);
      return c;
    }
    // Opened outside the lock: reading the schema takes a while, and other requests may find a
    // reader given back meanwhile.
    ++openingReaders;
    lock.unlock();
    std::unique_ptr<SQLiteConn> fresh;
    try {
      fresh = openConn(path, opts, true);
    } catch (...) {
      lock.lock();
      --openingReaders;
      lock.unlock();
      poolCv.notify_one();
      throw;
    }
    lock.lock();
    --openingReaders;
    readers.push_back(std::move(fresh));
    return readers.back().get();
  }
  // Every reader opened so far, each taken from the pool so none is in use meanwhile (a reader
  // opened after this looks is new, with nothing of before).
  std::vector<SQLiteConn*> takeAllReaders() {
    std::vector<SQLiteConn*> taken;
    std::unique_lock<std::mutex> lock(poolMu);
    const size_t n = readers.size();
    while (taken.size() < n) {
      poolCv.wait(lock, [this] { return !freeReaders.empty(); });
      taken.push_back(freeReaders.back());
      freeReaders.pop_back();
    }
    return taken;
  }
  // Frees the page caches of the connections nobody holds (a connection keeps the pages it read
  // until a write elsewhere makes them stale: some 3.5 MB per reader after a run of pages, 8 MB
  // or more on the writer after an import); a connection in use is left alone.
  // Readers beyond kIdleReaders that nobody holds are closed: each keeps its own copy of the schema
  // (1.4 MB) and its prepared statements (2-3 MB after a run of pages), which a burst of eight
  // connections had grown to eight or more readers' worth. A browser's page and the two or three
  // requests it makes at once find the readers they need still open.
  static constexpr size_t kIdleReaders = 3;
  void releaseIdleMemory() {
    std::vector<std::unique_ptr<SQLiteConn>> closing;
    std::lock_guard<std::mutex> lock(poolMu);
    for (auto it = freeReaders.begin(); it != freeReaders.end();) {
      SQLiteConn* c = *it;
      if (!c->mu.try_lock()) {
        ++it;
        continue;
      }
      if (readers.size() > kIdleReaders) {
        c->mu.unlock();
        it = freeReaders.erase(it);
        auto r = std::find_if(readers.begin(), readers.end(), [c](const auto& p) { return p.get() == c; });
        closing.push_back(std::move(*r));
        readers.erase(r);
        continue;
      }
      if (c->db) sqlite3_db_release_memory(c->db);
      c->mu.unlock();
      ++it;
    }
    closing.clear();
    if (writer && writer->mu.try_lock()) {
      if (writer->db) sqlite3_db_release_memory(writer->db);
      writer->mu.unlock();
    }
  }
  void giveBack(SQLiteConn* c) {
    {
      std::lock_guard<std::mutex> lock(poolMu);
      freeReaders.push_back(c);
    }
    poolCv.notify_one();
  }
};

namespace {

constexpr const char* kReaderCacheSize = "PRAGMA cache_size = -8000";
constexpr const char* kWriterCacheSize = "PRAGMA cache_size = -16000";
// A download's reads (DownloadReads) while other downloads run: 1 MB. Eight downloads of the
// 500-property portfolio at once (the transactions, the accountant's file, the rent roll) had filled
// the eight readers' 8 MB caches: the server's peak went from 151 to 73 MB with it. A download alone
// keeps the reader's own cache: setting a bound drops the pages beyond it, and a small portfolio's
// exports (the accountant's, Xero's and MYOB's files of 50 properties) then read their file again,
// at some 1.6x the CPU. A read scope begun while another download runs takes the small cache, so at
// most one download at a time reads through more than 1 MB.
constexpr const char* kDownloadCacheSize = "PRAGMA cache_size = -1000";

thread_local std::vector<const SQLiteStore::Impl*> heldStores;
// The reader this thread used last, and its store (takeReader): an address to look for in the
// store's free list, never dereferenced, so a store or reader closed since is harmless.
struct LastReader {
  const SQLiteStore::Impl* store = nullptr;
  const SQLiteConn* conn = nullptr;
};
thread_local LastReader lastReader;

// The reader each store lends this thread for its ReadSpan, with the span's read transaction
// (open while the connection is not in autocommit).
struct SpanReader {
  SQLiteStore::Impl* store;
  SQLiteConn* conn;
};
thread_local std::vector<SpanReader> spanReaders;

SQLiteConn* spanReaderOf(const SQLiteStore::Impl* store) {
  for (auto& r : spanReaders)
    if (r.store == store) return r.conn;
  return nullptr;
}

// Ends the read transaction of the span's reader of the store on this thread (if it holds one)
// and gives the reader back: at the span's end, and before this thread writes, so its later
// reads see the write.
void endSpanReader(SQLiteStore::Impl* store) {
  auto it =
      std::find_if(spanReaders.begin(), spanReaders.end(), [store](const SpanReader& r) { return r.store == store; });
  if (it == spanReaders.end()) return;
  SQLiteConn* c = it->conn;
  spanReaders.erase(it);
  {
    std::lock_guard<std::mutex> lock(c->mu);
    if (sqlite3_get_autocommit(c->db) == 0 && c->runTx(SQLiteConn::TxStmt::Commit) != SQLITE_OK) {
      logging::Warn("sqlitestore: read transaction end failed", {{"err", sqlite3_errmsg(c->db)}});
      if (sqlite3_get_autocommit(c->db) == 0) c->runTx(SQLiteConn::TxStmt::Rollback);
    }
  }
  store->giveBack(c);
}
void endSpanReaderAt(void* store) { endSpanReader(static_cast<SQLiteStore::Impl*>(store)); }

enum class Want { Writer, Reader };

// Holds one connection of the store for a scope call or a NoRLS statement: the writer, or a
// reader from the pool (the writer when the store has no readers).
class ConnLock {
 public:
  ConnLock(SQLiteStore::Impl* store, Want want) : store_(store) {
    for (auto* held : heldStores)
      if (held == store_)
        throw NestedScope(
            "sqlitestore: the Store was called again from inside a scope function (or while a result set "
            "it returned is open) on the same thread; use the scope's Querier");
    if (want == Want::Reader && store_->maxReaders > 0) {
      if (ReadSpan::Active()) {
        // The span's reader: taken once, kept until the span ends or the thread writes.
        conn_ = spanReaderOf(store_);
        if (!conn_) {
          conn_ = store_->takeReader(lastReader.store == store_ ? lastReader.conn : nullptr);
          lastReader = {store_, conn_};
          spanReaders.push_back({store_, conn_});
          ReadSpan::AtEnd(&endSpanReaderAt, store_);
        }
        span_ = true;
      } else {
        conn_ = store_->takeReader(lastReader.store == store_ ? lastReader.conn : nullptr);
        lastReader = {store_, conn_};
      }
      reader_ = true;
    } else {
      endSpanReader(store_);
      conn_ = store_->writer.get();
    }
    conn_->mu.lock();
    heldStores.push_back(store_);
    if (reader_ && DownloadReads::Active() && DownloadReads::Running() > 1) {
      // A download's one pass beside others: through a small cache, the reader's own pages given
      // back first.
      try {
        conn_->execRaw(kDownloadCacheSize, "download cache");
        smallCache_ = true;
      } catch (...) {
        conn_->mu.unlock();
        std::erase(heldStores, store_);
        if (!span_) store_->giveBack(conn_);
        throw;
      }
    }
  }
  ~ConnLock() {
    conn_->scope = ScopeKind::None;
    conn_->scopeID.clear();
    conn_->env.txTime = {};
    // The reader's cache bound as before; its pages come back as later reads need them.
    if (smallCache_ && sqlite3_exec(conn_->db, kReaderCacheSize, nullptr, nullptr, nullptr) != SQLITE_OK)
      logging::Warn("sqlitestore: reader cache size not restored", {{"err", sqlite3_errmsg(conn_->db)}});
    conn_->mu.unlock();
    std::erase(heldStores, store_);
    if (reader_ && !span_) store_->giveBack(conn_);
  }
  ConnLock(const ConnLock&) = delete;
  ConnLock& operator=(const ConnLock&) = delete;
  SQLiteConn* conn() const { return conn_; }
  bool reader() const { return reader_; }
  // The reader is the thread's ReadSpan's: its transaction outlives this lock.
  bool span() const { return span_; }
  // On the span's reader: joins the span's read transaction, beginning it when none is open.
  void joinSpanTx() {
    if (span_ && sqlite3_get_autocommit(conn_->db) != 0 && conn_->runTx(SQLiteConn::TxStmt::Begin) != SQLITE_OK)
      throw Error(fmt::format("sqlitestore: begin: {}", sqlite3_errmsg(conn_->db)));
  }

 private:
  SQLiteStore::Impl* store_;
  SQLiteConn* conn_ = nullptr;
  bool reader_ = false;
  bool span_ = false;
  bool smallCache_ = false;
};

class SQLiteCursor final : public Cursor {
 public:
  SQLiteCursor(SQLiteConn* impl, Stmt* s, std::unique_ptr<Stmt> owned, std::unique_ptr<ConnLock> lock)
      : impl_(impl), s_(s), owned_(std::move(owned)), lock_(std::move(lock)) {}
  ~SQLiteCursor() override {
    SQLiteConn::release(s_);
    owned_.reset();
    lock_.reset();
  }
  bool Next() override {
    if (done_) return false;
    int rc = sqlite3_step(s_->st);
    if (rc == SQLITE_ROW) return true;
    done_ = true;
    if (rc == SQLITE_DONE) return false;
    impl_->fail("query", rc, s_->rw->sql);
  }
  int ColumnCount() const override { return sqlite3_column_count(s_->st); }
  std::string ColumnName(int i) const override {
    const char* n = sqlite3_column_name(s_->st, i);
    return n ? n : "";
  }
  Cell Get(int i) const override {
    Cell c;
    if (i < 0 || i >= sqlite3_column_count(s_->st)) throw Error("sqlitestore: column index out of range");
    switch (sqlite3_column_type(s_->st, i)) {
      case SQLITE_INTEGER:
        c.kind = Cell::Kind::Int;
        c.i = sqlite3_column_int64(s_->st, i);
        break;
      case SQLITE_FLOAT:
        c.kind = Cell::Kind::Float;
        c.f = sqlite3_column_double(s_->st, i);
        break;
      case SQLITE_TEXT: {
        c.kind = Cell::Kind::Text;
        auto p = reinterpret_cast<const char*>(sqlite3_column_text(s_->st, i));
        c.s = std::string_view(p ? p : "", size_t(sqlite3_column_bytes(s_->st, i)));
        break;
      }
      case SQLITE_BLOB: {
        c.kind = Cell::Kind::Blob;
        auto p = static_cast<const char*>(sqlite3_column_blob(s_->st, i));
        c.s = std::string_view(p ? p : "", size_t(sqlite3_column_bytes(s_->st, i)));
        break;
      }
      default: c.kind = Cell::Kind::Null;
    }
    return c;
  }

 private:
  SQLiteConn* impl_;
  Stmt* s_;
  std::unique_ptr<Stmt> owned_;
  std::unique_ptr<ConnLock> lock_;
  bool done_ = false;
};

Rows query(SQLiteConn* impl, std::string_view sql, Args args, std::unique_ptr<ConnLock> lock) {
  std::unique_ptr<Stmt> owned;
  Stmt* s = impl->prepare(sql, owned);
  s->busy = true;
  auto cur = std::make_unique<SQLiteCursor>(impl, s, std::move(owned), std::move(lock));
  impl->bind(s, args);
  return Rows(std::move(cur));
}

class SQLiteQuerier final : public Querier {
 public:
  // owner and profile are borrowed (the connection's scope id, or an empty text) for the scope.
  SQLiteQuerier(SQLiteConn* impl, const std::string& owner, const std::string& profile)
      : impl_(impl), owner_(owner), profile_(profile) {}
  std::int64_t Exec(std::string_view sql, Args args) override { return impl_->exec(sql, args); }
  Rows Query(std::string_view sql, Args args) override { return query(impl_, sql, args, nullptr); }
  SingleRow QueryRow(std::string_view sql, Args args) override {
    try {
      return SingleRow(query(impl_, sql, args, nullptr));
    } catch (...) {
      return SingleRow(std::current_exception());
    }
  }
  const std::string& OwnerID() const override { return owner_; }
  const std::string& ProfileID() const override { return profile_; }

 private:
  SQLiteConn* impl_;
  const std::string& owner_;
  const std::string& profile_;
};

// While a read-only scope runs on the writer (a store without readers): writes refused, as on a reader.
class WriterQueryOnly {
 public:
  explicit WriterQueryOnly(SQLiteConn* c) : c_(c) { c_->execRaw("PRAGMA query_only = 1", "begin"); }
  ~WriterQueryOnly() {
    if (sqlite3_exec(c_->db, "PRAGMA query_only = 0", nullptr, nullptr, nullptr) != SQLITE_OK)
      logging::Warn("sqlitestore: writer left query-only", {{"err", sqlite3_errmsg(c_->db)}});
  }
  WriterQueryOnly(const WriterQueryOnly&) = delete;
  WriterQueryOnly& operator=(const WriterQueryOnly&) = delete;

 private:
  SQLiteConn* c_;
};

// A scope's transaction. A deferred (read) transaction in WAL mode reads one snapshot from its
// first statement to its end, so every isolation asked for is served as it stands; a write scope
// holds the only write lock from its start.
void withTx(SQLiteStore::Impl* store, ScopeKind kind, std::string_view id, bool write, ScopeFn fn,
            Access access = Access::ReadWrite) {
  if (access == Access::ReadOnly) write = false;
  ConnLock lock(store, write ? Want::Writer : Want::Reader);
  SQLiteConn* impl = lock.conn();
  std::optional<WriterQueryOnly> queryOnly;
  if (access == Access::ReadOnly && !lock.reader()) queryOnly.emplace(impl);
  impl->scope = kind;
  impl->scopeID.assign(id);
  for (auto& ch : impl->scopeID)
    if (ch >= 'A' && ch <= 'Z') ch = char(ch - 'A' + 'a');
  impl->env.txTime = impl->env.clock->Now();
  if (lock.span()) lock.joinSpanTx();
  else if (impl->runTx(write ? SQLiteConn::TxStmt::BeginImmediate : SQLiteConn::TxStmt::Begin) != SQLITE_OK)
    throw Error(fmt::format("sqlitestore: begin: {}", sqlite3_errmsg(impl->db)));
  static const std::string kNone;
  SQLiteQuerier q(impl, kind == ScopeKind::Owner ? impl->scopeID : kNone,
                  kind == ScopeKind::Profile ? impl->scopeID : kNone);
  try {
    fn(q);
  } catch (...) {
    // The span's read transaction goes on (a read has nothing to undo, and a failed statement
    // leaves it open); where SQLite ended it, the span's next read begins another.
    if (lock.span()) throw;
    if (sqlite3_get_autocommit(impl->db) == 0 && impl->runTx(SQLiteConn::TxStmt::Rollback) != SQLITE_OK)
      logging::Warn("sqlitestore: rollback failed", {{"err", sqlite3_errmsg(impl->db)}});
    throw;
  }
  if (lock.span()) return;  // the span's transaction goes on
  if (impl->runTx(SQLiteConn::TxStmt::Commit) != SQLITE_OK) {
    std::string m = sqlite3_errmsg(impl->db);
    if (sqlite3_get_autocommit(impl->db) == 0) impl->runTx(SQLiteConn::TxStmt::Rollback);
    throw Error("sqlitestore: commit: " + m);
  }
}

// Whether a statement only reads, so a reader may run it: it begins with SELECT. (A WITH query
// may end in a write and goes to the writer.)
bool onlyReads(std::string_view sql) {
  size_t i = 0;
  while (i < sql.size()) {
    if (std::isspace(static_cast<unsigned char>(sql[i]))) {
      ++i;
    } else if (sql.substr(i, 2) == "--") {
      size_t nl = sql.find('\n', i);
      i = nl == std::string_view::npos ? sql.size() : nl + 1;
    } else if (sql.substr(i, 2) == "/*") {
      size_t end = sql.find("*/", i + 2);
      i = end == std::string_view::npos ? sql.size() : end + 2;
    } else {
      break;
    }
  }
  if (sql.size() - i < 7) return false;
  std::string head(sql.substr(i, 7));
  for (auto& c : head) c = char(std::toupper(static_cast<unsigned char>(c)));
  return head.starts_with("SELECT") && !std::isalnum(static_cast<unsigned char>(head[6])) && head[6] != '_';
}

// Opens the connection's database handle and sets it up (pragmas, SQL functions); the handle is
// closed first when there is one.
void openHandle(SQLiteConn& conn, const std::string& path, const SQLiteOptions& opts, bool reader) {
  SQLiteConn* c = &conn;
  c->finalizeTxStmts();
  c->stmts.clear();
  if (c->db) sqlite3_close_v2(c->db);
  c->db = nullptr;
  c->path = path;
  int rc = sqlite3_open_v2(path.c_str(), &c->db,
                           SQLITE_OPEN_READWRITE |
                               (reader ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX),
                           nullptr);
  if (rc != SQLITE_OK) {
    std::string m = c->db ? sqlite3_errmsg(c->db) : sqlite3_errstr(rc);
    throw Error("sqlitestore: open: " + m);
  }
  sqlite3_extended_result_codes(c->db, 1);
  sqlite3_busy_timeout(c->db, 10000);
  if (!reader) c->execRaw("PRAGMA journal_mode = WAL", "open");
  // 16 MB of page cache on the writer. It held 32 MB once: a statement import of
  // 100,000 lines into the 500-property portfolio filled it, and the server's peak (the upload's
  // preview, then the import) was 161-168 MB against 137-142 with 16. The price: the import's
  // confirm (csv_import_bench) took about a fifth more CPU time, as did the reference insert of
  // the same rows, so the import's rate against the reference stayed where it was. With 8 MB the
  // confirm's later slices peaked lower (106 against 123 MB on a server just started), but its
  // first, the duplicate index over the ledger, stayed the import's peak, and the import took a
  // fifth longer (2,000 properties: 54 s against 45).
  // A reader holds 8 MB: eight connections each reading a page that walks a ledger filled eight
  // readers' caches at once, and at 16 MB each the server's high-water mark rose from 126 to 189 MB
  // on one page (the rate-shock page of 500 properties). The file's pages stay in the system's cache.
  c->execRaw(reader ? kReaderCacheSize : kWriterCacheSize, "open");
  c->execRaw("PRAGMA foreign_keys = OFF", "open");
  // A writer's temporary files in memory: each write statement inside a transaction keeps a
  // statement journal of the pages it changes, and past 64 KiB SQLite wrote it to a temporary file
  // made and deleted for that statement (a property added, with its search pieces, some 1.4 MB).
  // In memory a property's add took 3.6-3.9 ms at 2,000 properties against 5.3-8.6, a payment
  // 1.6-1.8 against 3.5; a 100,000-line import took the same time at the same peak (171 MB). The
  // journal is never spilled to a file in this mode (SQLITE_CONFIG_STMTJRNL_SPILL, a spill of 1 MiB
  // or more, made SQLite 3.40 answer "database or disk is full" to a grouped update). A reader's
  // sorts keep their temporary files.
  if (!reader) c->execRaw("PRAGMA temp_store = MEMORY", "open");
  // A reader never writes, even by mistake.
  if (reader) c->execRaw("PRAGMA query_only = 1", "open");
  c->env.clock = opts.clock ? opts.clock : &runtime::SystemClock();
  try {
    c->env.zone = date::locate_zone(opts.timeZone);
  } catch (const std::exception& e) {
    throw Error("sqlitestore: open: time zone " + opts.timeZone + ": " + e.what());
  }
  sqlitefn::Register(c->db, &c->env);
}

std::unique_ptr<SQLiteConn> openConn(const std::string& path, const SQLiteOptions& opts, bool reader) {
  auto c = std::make_unique<SQLiteConn>();
  openHandle(*c, path, opts, reader);
  SQLiteConn* raw = c.get();
  c->rewriter = std::make_unique<Rewriter>([raw](std::string_view table) { return raw->hasIDColumn(table); });
  return c;
}

// SQLite counts every allocation of every connection under one process-wide mutex (memory
// statistics, which nothing here reads): with eight readers busy that mutex, not the database,
// set the pace. Turned off before the library initialises (the first open).
const bool kMemoryStatisticsOff = [] { return sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK; }();

bool inMemory(const std::string& path) {
  return path.empty() || path == ":memory:" || path.starts_with("file::memory:") ||
         path.find("mode=memory") != std::string::npos;
}

}  // namespace

// The pages a checkpoint copied, written to disk a megabyte at a time and then synced. SQLite's own
// sync wrote them all at once (a checkpoint of 8,000 pages put 32 MB in the disk's queue), and a
// commit's sync of the WAL beside it waited for them: single writes at 500 and 2,000 properties
// had their p50 at 3-6 ms and a few commits at 120-240 ms. A megabyte at a time, a commit's sync
// waits for a megabyte at most.
bool SQLiteStore::Impl::syncDatabase() {
  struct stat st {};
  if (::fstat(dbFile, &st) != 0) return false;
  constexpr off_t kChunk = off_t{1} << 20;
  constexpr unsigned kWrite = SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER;
  for (off_t at = 0; at < st.st_size; at += kChunk)
    if (::sync_file_range(dbFile, at, kChunk, kWrite) != 0) return false;
  return ::fdatasync(dbFile) == 0;
}

void SQLiteStore::Impl::runCheckpoints() {
  // A connection of its own, opened at the first checkpoint: the writer stays free meanwhile (to
  // write, and to give its page cache back), as SQLite lets a checkpoint run beside a write.
  // Its checkpoints copy without syncing (synchronous OFF) and syncDatabase writes the copy to disk.
  // Every commit stays where a power cut cannot take it, as with SQLite's own checkpoint: the WAL
  // it is in was synced when it committed, and it is written over only once the WAL starts again
  // from its beginning, which SQLite does only when no reader reads through it. `pin`, a second
  // connection, holds a read of the WAL (begun before the copy, so on a frame not yet copied) until
  // the copy is synced. A database file this thread cannot open keeps SQLite's own sync.
  sqlite3 *cp = nullptr, *pin = nullptr;
  bool pinned = false;  // pin's read is held: a copy not yet synced, or one being made
  // A checkpoint that left part of the WAL (a reader still read an older state) is tried again
  // after `retry`, doubled each time it is left again up to kCheckpointRetryMax; none is pending
  // at zero. Until the WAL is copied whole every read of a page the reader's cache lacks searches
  // the WAL's index first (at the 2,000-property portfolio, after the start's writes, some 30,000
  // frames: 0.7 ms of each year's download), and the WAL starts again from its beginning only
  // after that.
  std::chrono::milliseconds retry{0};
  std::unique_lock<std::mutex> lock(checkpointMu);
  for (;;) {
    const auto due = [this] { return checkpointDue || checkpointStop; };
    if (retry.count() == 0) checkpointCv.wait(lock, due);
    else if (!checkpointCv.wait_for(lock, retry, due)) checkpointDue = true;
    if (checkpointStop) break;
    // After the writes: until kCheckpointQuiet has passed without a commit (or kCheckpointFramesAnyway
    // pages wait to be copied).
    // Under BulkWrites, until kCheckpointFramesBulk pages wait or the last BulkWrites ends.
    for (;;) {
      const std::uint64_t seen = commits;
      if (walFrames - walCopied >= (bulkWrites > 0 ? kCheckpointFramesBulk : kCheckpointFramesAnyway)) break;
      if (bulkWrites > 0) {
        checkpointCv.wait(lock, [&] { return checkpointStop || commits != seen || bulkWrites == 0; });
        if (checkpointStop || bulkWrites == 0) break;
        continue;
      }
      if (!checkpointCv.wait_for(lock, kCheckpointQuiet, [&] { return checkpointStop || commits != seen; })) break;
      if (checkpointStop) break;
    }
    if (checkpointStop) break;
    checkpointDue = false;
    lock.unlock();
    // Opened, the connection reads the database once: until it has, it does not know the
    // database is in WAL mode, and a checkpoint through it does nothing (and says so only by
    // counting -1 frames).
    if (!cp && (sqlite3_open_v2(path.c_str(), &cp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
                sqlite3_exec(cp, "PRAGMA schema_version", nullptr, nullptr, nullptr) != SQLITE_OK)) {
      logging::Warn("sqlitestore: checkpoint: open", {{"err", cp ? sqlite3_errmsg(cp) : "out of memory"}});
      sqlite3_close_v2(cp);
      cp = nullptr;
    }
    if (cp && !pin) {
      dbFile = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
      if (dbFile >= 0 &&
          (sqlite3_open_v2(path.c_str(), &pin, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
           sqlite3_exec(cp, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr) != SQLITE_OK)) {
        logging::Warn("sqlitestore: checkpoint: open", {{"err", pin ? sqlite3_errmsg(pin) : "out of memory"}});
        sqlite3_close_v2(pin);
        pin = nullptr;
        ::close(dbFile);
        dbFile = -1;
      }
    }
    // PASSIVE, as SQLite's own: it copies what no reader still needs and waits for nobody. A copy
    // whose sync failed is synced before anything else is copied.
    bool left = false;
    int copied = -1;
    if (cp) {
      if (pin && !pinned) {
        pinned =
            sqlite3_exec(pin, "BEGIN; SELECT 1 FROM sqlite_schema LIMIT 1", nullptr, nullptr, nullptr) == SQLITE_OK;
        if (!pinned) {
          logging::Warn("sqlitestore: checkpoint: read", {{"err", sqlite3_errmsg(pin)}});
          sqlite3_exec(pin, "ROLLBACK", nullptr, nullptr, nullptr);
          left = true;
        }
      }
      // Without its read held a copy through cp would not be kept from being written over.
      if (!left && (!pin || pinned)) {
        int frames = -1;
        int rc = sqlite3_wal_checkpoint_v2(cp, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, &copied);
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
          logging::Warn("sqlitestore: checkpoint failed", {{"err", sqlite3_errmsg(cp)}});
        left = rc == SQLITE_BUSY || (rc == SQLITE_OK && copied < frames);
      }
      if (pinned) {
        if (syncDatabase()) {
          sqlite3_exec(pin, "COMMIT", nullptr, nullptr, nullptr);
          pinned = false;
        } else {
          logging::Error("sqlitestore: checkpoint: database file not synced, the WAL is kept",
                         {{"err", std::string(std::strerror(errno))}});
          left = true;
        }
      }
    }
    if (!left) retry = std::chrono::milliseconds{0};
    else retry = retry.count() == 0 ? kCheckpointRetryFirst : std::min(2 * retry, kCheckpointRetryMax);
    lock.lock();
    if (copied >= 0) walCopied = copied;
  }
  lock.unlock();
  if (pin) {
    // A copy not yet synced is synced before pin lets the WAL go: the writer's close removes a WAL
    // copied whole without syncing the database again.
    if (pinned && !syncDatabase())
      logging::Error("sqlitestore: checkpoint: database file not synced at close",
                     {{"err", std::string(std::strerror(errno))}});
    sqlite3_close_v2(pin);
  }
  if (cp) sqlite3_close_v2(cp);
}

SQLiteStore::SQLiteStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// A span's reader of this store held by the closing thread is given back first; a store must
// outlive the spans of other threads that read it (the server's requests).
SQLiteStore::~SQLiteStore() { endSpanReader(impl_.get()); }

std::unique_ptr<SQLiteStore> SQLiteStore::Open(const std::string& path, SQLiteOptions opts) {
  (void)kMemoryStatisticsOff;
  auto impl = std::make_unique<Impl>();
  impl->path = path;
  impl->opts = opts;
  impl->writer = openConn(path, opts, false);
  // Up to two readers per usable core: a request holds its reader while it waits on something
  // other than the database (a malloc arena, the CPU), so with one per core eight connections on
  // four cores queued for readers (accounting 3.2 times one connection's rate, against 4.8).
  // One is opened now, so a database the readers cannot open fails here; the rest when needed.
  int readers = opts.readers >= 0 ? opts.readers : int(std::max(2u, 2 * runtime::UsableCores()));
  if (inMemory(path)) readers = 0;  // each connection would see a database of its own
  impl->maxReaders = readers;
  impl->readers.reserve(size_t(readers));
  if (readers > 0) {
    impl->readers.push_back(openConn(path, opts, true));
    impl->freeReaders.push_back(impl->readers.back().get());
  }
  SQLiteStore::Impl* raw = impl.get();
  if (!inMemory(path)) {
    sqlite3_wal_hook(impl->writer->db, &Impl::walCommitted, raw);
    impl->checkpointer = std::thread([raw] { raw->runCheckpoints(); });
  }
  impl->release = std::make_unique<runtime::MemoryReleaseHook>([raw] { raw->releaseIdleMemory(); });
  std::unique_ptr<SQLiteStore> s(new SQLiteStore(std::move(impl)));
  try {
    s->Ping();
  } catch (const std::exception& e) {
    throw Error(std::string("sqlitestore: ping: ") + e.what());
  }
  logging::Info("sqlitestore: opened", {{"path", path}, {"max_readers", readers}});
  return s;
}

std::int64_t SQLiteStore::ExecNoRLS(std::string_view sql, Args args) {
  ConnLock lock(impl_.get(), Want::Writer);
  lock.conn()->env.txTime = lock.conn()->env.clock->Now();
  return lock.conn()->exec(sql, args);
}

void SQLiteStore::Ping() {
  ConnLock lock(impl_.get(), Want::Writer);
  lock.conn()->execRaw("SELECT 1", "ping");
}

Rows SQLiteStore::QueryNoRLS(std::string_view sql, Args args) {
  auto lock = std::make_unique<ConnLock>(impl_.get(), onlyReads(sql) ? Want::Reader : Want::Writer);
  lock->joinSpanTx();
  SQLiteConn* c = lock->conn();
  c->env.txTime = c->env.clock->Now();
  return query(c, sql, args, std::move(lock));
}

SingleRow SQLiteStore::QueryRowNoRLS(std::string_view sql, Args args) {
  try {
    return SingleRow(QueryNoRLS(sql, args));
  } catch (...) {
    return SingleRow(std::current_exception());
  }
}

void SQLiteStore::WithAdmin(ScopeFn fn) { withTx(impl_.get(), ScopeKind::Admin, {}, true, fn); }

void SQLiteStore::WithAdminTx(TxOptions opts, ScopeFn fn) {
  withTx(impl_.get(), ScopeKind::Admin, {}, true, fn, opts.access);
}

void SQLiteStore::WithOwner(std::string_view ownerID, ScopeFn fn) {
  if (ownerID.empty()) throw Error("sqlitestore: WithOwner called with empty owner id");
  withTx(impl_.get(), ScopeKind::Owner, ownerID, true, fn);
}

void SQLiteStore::WithOwnerRead(std::string_view ownerID, ScopeFn fn) {
  if (ownerID.empty()) throw Error("sqlitestore: WithOwnerRead called with empty owner id");
  withTx(impl_.get(), ScopeKind::Owner, ownerID, false, fn);
}

void SQLiteStore::WithOwnerTx(std::string_view ownerID, TxOptions opts, ScopeFn fn) {
  if (ownerID.empty()) throw Error("sqlitestore: WithOwnerTx called with empty owner id");
  withTx(impl_.get(), ScopeKind::Owner, ownerID, true, fn, opts.access);
}

void SQLiteStore::WithProfile(std::string_view profileID, ScopeFn fn) {
  if (profileID.empty()) throw Error("sqlitestore: WithProfile called with empty profile id");
  withTx(impl_.get(), ScopeKind::Profile, profileID, true, fn);
}

void SQLiteStore::WithProfileTx(std::string_view profileID, TxOptions opts, ScopeFn fn) {
  if (profileID.empty()) throw Error("sqlitestore: WithProfileTx called with empty profile id");
  withTx(impl_.get(), ScopeKind::Profile, profileID, true, fn, opts.access);
}

sqlite3* SQLiteStore::RawDB() { return impl_->writer->db; }

void SQLiteStore::WithRawDB(FunctionRef<void(sqlite3*)> fn) {
  ConnLock lock(impl_.get(), Want::Writer);
  fn(lock.conn()->db);
}

void SQLiteStore::VacuumInto(const std::string& path) {
  ConnLock lock(impl_.get(), Want::Writer);
  sqlite3* db = lock.conn()->db;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?1", -1, &st, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_bind_text(st, 1, path.data(), int(path.size()), SQLITE_TRANSIENT);
  if (rc == SQLITE_OK) rc = sqlite3_step(st);
  std::string msg = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db);
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) throw Error("sqlitestore: vacuum into: " + msg);
}

void SQLiteStore::Optimize() {
  ConnLock lock(impl_.get(), Want::Writer);
  SQLiteConn* c = lock.conn();
  // Sampled statistics (a bounded cost at any size), so the planner picks indexes by selectivity.
  // The refresh reads some pages of every index once: through a 2 MB cache instead of the
  // writer's 16 MB (which it filled, on top of what an import had just held), handed back after.
  c->execRaw("PRAGMA cache_size = -2000", "optimize");
  std::exception_ptr failed;
  try {
    c->execRaw("PRAGMA analysis_limit = 1000", "optimize");
    c->execRaw("ANALYZE", "optimize");
    c->execRaw("PRAGMA optimize", "optimize");
  } catch (...) {
    failed = std::current_exception();
  }
  c->execRaw(kWriterCacheSize, "optimize");
  sqlite3_db_release_memory(c->db);
  if (failed) std::rethrow_exception(failed);
}

void SQLiteStore::RefreshStatistics() {
  Optimize();
  ReopenReaders();
}

void SQLiteStore::ReopenReaders() {
  // A connection reads the statistics with the schema, and reads the schema again only when it
  // changes: an open reader would plan with what it read when it opened. All readers are taken
  // from the pool, so none is in use meanwhile (this thread's span gives its reader back first).
  endSpanReader(impl_.get());
  std::vector<SQLiteConn*> taken = impl_->takeAllReaders();
  std::exception_ptr failed;
  for (SQLiteConn* c : taken) {
    {
      std::lock_guard<std::mutex> lock(c->mu);
      try {
        openHandle(*c, impl_->path, impl_->opts, true);
      } catch (...) {
        if (!failed) failed = std::current_exception();
      }
    }
    impl_->giveBack(c);
  }
  if (failed) std::rethrow_exception(failed);
}

void SQLiteStore::OptimizeEvery(std::chrono::minutes interval) {
  Impl* impl = impl_.get();
  if (impl->optimizer.joinable()) return;
  impl->optimizer = std::thread([this, impl, interval] {
    std::unique_lock<std::mutex> lock(impl->optimizerMu);
    while (!impl->optimizerCv.wait_for(lock, interval, [impl] { return impl->stopping; })) {
      lock.unlock();
      try {
        RefreshStatistics();
      } catch (const std::exception& e) {
        logging::Warn("sqlitestore: optimize failed", {{"err", e.what()}});
      }
      lock.lock();
    }
  });
}

int SQLiteStore::Readers() const { return impl_->maxReaders; }

namespace {
constexpr const char* kBulkWriterCacheSize = "PRAGMA cache_size = -64000";
}  // namespace

SQLiteStore::BulkWrites::BulkWrites(SQLiteStore& db) : db_(db) {
  bool first = false;
  {
    std::lock_guard<std::mutex> lock(db_.impl_->checkpointMu);
    first = db_.impl_->bulkWrites++ == 0;
  }
  if (!first) return;
  // Without the larger cache the writes go on, only slower; the destructor still runs.
  try {
    ConnLock lock(db_.impl_.get(), Want::Writer);
    lock.conn()->execRaw(kBulkWriterCacheSize, "bulk writes");
  } catch (const std::exception& e) {
    logging::Warn("sqlitestore: bulk writes: cache size", {{"err", e.what()}});
  }
}

SQLiteStore::BulkWrites::~BulkWrites() {
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(db_.impl_->checkpointMu);
    last = --db_.impl_->bulkWrites == 0;
    // The WAL the writes left is copied now (when it holds kCheckpointFrames or more).
    if (last && db_.impl_->walFrames - db_.impl_->walCopied >= Impl::kCheckpointFrames) db_.impl_->checkpointDue = true;
  }
  db_.impl_->checkpointCv.notify_all();
  if (!last) return;
  try {
    ConnLock lock(db_.impl_.get(), Want::Writer);
    lock.conn()->execRaw(kWriterCacheSize, "bulk writes");
  } catch (const std::exception& e) {
    logging::Warn("sqlitestore: bulk writes: cache size", {{"err", e.what()}});
  }
}

int SQLiteStore::OpenReaders() const {
  std::lock_guard<std::mutex> lock(impl_->poolMu);
  return int(impl_->readers.size());
}

void SQLiteStore::ResetStatements() {
  auto reset = [](SQLiteConn* c) {
    for (auto it = c->stmts.begin(); it != c->stmts.end();) it = it->second->busy ? std::next(it) : c->stmts.erase(it);
    c->idColumns.clear();
    c->rewriter->Clear();
  };
  {
    ConnLock lock(impl_.get(), Want::Writer);
    reset(lock.conn());
  }
  // The readers, all taken from the pool so none is in use meanwhile.
  for (SQLiteConn* c : impl_->takeAllReaders()) {
    {
      std::lock_guard<std::mutex> lock(c->mu);
      reset(c);
    }
    impl_->giveBack(c);
  }
}

}  // namespace store
