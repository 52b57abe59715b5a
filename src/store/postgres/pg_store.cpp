// PostgreSQL store: connection pools, parameter binding, result cursors, scopes and replica reads.
#include "store/postgres/pg_store.h"

#include <fmt/format.h>
#include <libpq-events.h>
#include <libpq-fe.h>
#include <poll.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/nested.h"
#include "store/postgres/lag_breaker.h"
#include "store/sticky.h"
#include "store/wait_cap.h"

namespace store {

namespace {

// Type OIDs of the results and parameters we treat specially.
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700, kTimestamptz = 1184;

// "YYYY-MM-DD HH:MM:SS" with an optional fraction and no zone: the stores' timestamp text, UTC.
bool zonelessTime(std::string_view s) {
  if (s.size() < 19 || s.size() > 29) return false;
  static constexpr std::string_view kShape = "dddd-dd-dd?dd:dd:dd";
  for (size_t i = 0; i < kShape.size(); ++i) {
    char c = s[i];
    if (kShape[i] == 'd' ? !(c >= '0' && c <= '9') : kShape[i] == '?' ? (c != ' ' && c != 'T') : c != kShape[i])
      return false;
  }
  if (s.size() == 19) return true;
  if (s[19] != '.' || s.size() == 20) return false;
  for (size_t i = 20; i < s.size(); ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

std::string pgStoreTrimmed(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// Whether a failure is the database being out of reach rather than the statement's: the connection
// broke (or the server said so: SQLSTATE class 08), the server is shutting down or starting
// (57P01 to 57P03), or it has no connection slot left (53300).
bool connectionLost(const char* state, PGconn* conn) {
  if (conn && PQstatus(conn) != CONNECTION_OK) return true;
  if (!state) return conn == nullptr;
  return std::strncmp(state, "08", 2) == 0 || std::strcmp(state, "57P01") == 0 || std::strcmp(state, "57P02") == 0 ||
         std::strcmp(state, "57P03") == 0 || std::strcmp(state, "53300") == 0;
}

// The database's error for a failed result or connection, as a typed exception.
[[noreturn]] void throwResult(const PGresult* res, PGconn* conn, std::string_view step, std::string_view sql) {
  std::string msg;
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  const char* primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  if (primary) msg = primary;
  else msg = pgStoreTrimmed(res ? PQresultErrorMessage(res) : PQerrorMessage(conn));
  if (msg.empty()) msg = pgStoreTrimmed(PQerrorMessage(conn));
  std::string text = fmt::format("{}: {}", step, msg);
  if (state) text += fmt::format(" (SQLSTATE {})", state);
  if (!sql.empty()) text += " (statement: " + store::ShortSQL(sql) + ")";
  if (state && std::strcmp(state, "23505") == 0) throw UniqueViolation(text);
  // A statement the server cancelled (its statement timeout, or our cancel request) may succeed a
  // moment later: "try again", as for a database out of reach.
  if (connectionLost(state, conn) || (state && std::strcmp(state, "57014") == 0)) throw Unavailable(text);
  throw Error(text);
}

struct ResultDeleter {
  void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// Parameters as libpq wants them, owning their text.
class Params {
 public:
  explicit Params(Args args) {
    size_t n = args.size();
    text_.resize(n);
    values_.resize(n);
    lengths_.resize(n);
    formats_.resize(n);
    types_.resize(n);
    for (size_t i = 0; i < n; ++i) {
      const Arg& a = args[i];
      types_[i] = 0;  // unknown: the server takes the type the statement gives the placeholder
      formats_[i] = 0;
      bool null = false;
      switch (a.kind()) {
        case Arg::Kind::Null: null = true; break;
        case Arg::Kind::Int: text_[i] = std::to_string(a.Int()); break;
        case Arg::Kind::Float:
          text_[i] = fmt::format("{}", a.Float());
          types_[i] = kFloat8;
          break;
        case Arg::Kind::Bool:
          // "1"/"0" of unknown type read as a boolean or an integer, whichever the column is (the
          // schema keeps a few 0/1 flags as integers, as the other store binds every flag).
          text_[i] = a.Bool() ? "1" : "0";
          break;
        case Arg::Kind::Text:
          // libpq reads a text value up to its first NUL, and PostgreSQL's text holds none: the
          // rest would be lost without a word. Such a value is refused instead (the input layer
          // refuses it first, with the field's message).
          if (a.Text().find('\0') != std::string::npos)
            throw Error(
                fmt::format("pgstore: bind: argument ${} holds a NUL byte, which a text value cannot store", i + 1));
          if (runtime::Valid(a.Text())) text_[i] = NormalizeID(a.Text());
          else if (zonelessTime(a.Text()))
            text_[i] = a.Text() + "+00";  // timestamp text without a zone is UTC by convention
          else text_[i] = a.Text();
          break;
        case Arg::Kind::Blob:
          text_[i].assign(a.Blob().begin(), a.Blob().end());
          types_[i] = kBytea;
          formats_[i] = 1;
          break;
        case Arg::Kind::Time:
          // UTC text with an explicit zone, so the session's zone never shifts it.
          text_[i] = FormatTime(a.Time()) + "+00";
          types_[i] = kTimestamptz;
          break;
        case Arg::Kind::TextList: text_[i] = arrayLiteral(a.List()); break;
      }
      values_[i] = null ? nullptr : text_[i].data();
      lengths_[i] = int(text_[i].size());
    }
  }
  int size() const { return int(values_.size()); }
  // The statement's text with the parameters' types and values: equal for two runs of one
  // statement with equal arguments.
  std::string key(std::string_view text) const {
    std::string k(text);
    for (size_t i = 0; i < values_.size(); ++i) {
      k += '\0';
      k.append(reinterpret_cast<const char*>(&types_[i]), sizeof(Oid));
      if (!values_[i]) {
        k += 'n';
        continue;
      }
      k += std::to_string(text_[i].size());
      k += ':';
      k += text_[i];
    }
    return k;
  }
  const Oid* types() const { return types_.data(); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  static std::string arrayLiteral(const std::vector<std::string>& list) {
    std::string out = "{";
    for (size_t i = 0; i < list.size(); ++i) {
      if (i) out += ',';
      out += '"';
      std::string v = runtime::Valid(list[i]) ? NormalizeID(list[i]) : list[i];
      for (char c : v) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    }
    return out + "}";
  }

  std::vector<std::string> text_;
  std::vector<const char*> values_;
  std::vector<int> lengths_, formats_;
  std::vector<Oid> types_;
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A whole result held in memory and read forward. Values converted for the caller (timestamps to
// UTC text, bytea to bytes) live until the row advances.
class PgCursor final : public Cursor {
 public:
  explicit PgCursor(Result res) : res_(std::move(res)), rows_(PQntuples(res_.get())), cols_(PQnfields(res_.get())) {
    conv_.resize(size_t(cols_));
  }
  bool Next() override {
    if (row_ + 1 >= rows_) {
      row_ = rows_;
      return false;
    }
    ++row_;
    return true;
  }
  int ColumnCount() const override { return cols_; }
  std::string ColumnName(int i) const override {
    const char* n = PQfname(res_.get(), i);
    return n ? n : "";
  }
  Cell Get(int i) const override {
    if (i < 0 || i >= cols_) throw Error("pgstore: column index out of range");
    if (row_ < 0 || row_ >= rows_) throw Error("pgstore: no current row");
    Cell c;
    if (PQgetisnull(res_.get(), row_, i)) return c;
    const char* v = PQgetvalue(res_.get(), row_, i);
    std::string_view s(v, size_t(PQgetlength(res_.get(), row_, i)));
    switch (PQftype(res_.get(), i)) {
      case kBool:
        c.kind = Cell::Kind::Bool;
        c.i = s == "t" ? 1 : 0;
        return c;
      case kInt2:
      case kInt4:
      case kInt8:
      case kOid:
        c.kind = Cell::Kind::Int;
        c.i = std::strtoll(v, nullptr, 10);
        return c;
      case kFloat4:
      case kFloat8:
        c.kind = Cell::Kind::Float;
        c.f = std::strtod(v, nullptr);
        return c;
      case kNumeric:
        // SUM and AVG over integers come back as numeric: whole values read as integers.
        if (s.find_first_of(".eEN") == std::string_view::npos && s.size() < 19) {
          c.kind = Cell::Kind::Int;
          c.i = std::strtoll(v, nullptr, 10);
        } else {
          c.kind = Cell::Kind::Float;
          c.f = std::strtod(v, nullptr);
        }
        return c;
      case kBytea: {
        std::string& out = conv_[size_t(i)];
        out.clear();
        if (s.size() >= 2 && s[0] == '\\' && s[1] == 'x') {
          out.reserve((s.size() - 2) / 2);
          for (size_t k = 2; k + 1 < s.size(); k += 2) out += char(hexValue(s[k]) * 16 + hexValue(s[k + 1]));
        } else {
          size_t len = 0;
          unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(v), &len);
          if (raw) {
            out.assign(reinterpret_cast<char*>(raw), len);
            PQfreemem(raw);
          }
        }
        c.kind = Cell::Kind::Blob;
        c.s = out;
        return c;
      }
      case kTimestamptz: {
        // The same UTC text the other store keeps, whatever the session's zone.
        c.kind = Cell::Kind::Text;
        if (auto t = ParseTime(s)) {
          conv_[size_t(i)] = FormatTime(*t);
          c.s = conv_[size_t(i)];
        } else {
          c.s = s;  // infinity and the like
        }
        return c;
      }
      default:
        c.kind = Cell::Kind::Text;
        c.s = s;
        return c;
    }
  }

 private:
  Result res_;
  int rows_, cols_;
  int row_ = -1;
  mutable std::vector<std::string> conv_;
};

// Waits for the socket until the deadline; false on timeout.
bool waitSocket(PGconn* c, short events, std::chrono::steady_clock::time_point deadline) {
  pollfd p{PQsocket(c), events, 0};
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    int rc = ::poll(&p, 1, int(left.count()));
    if (rc > 0) return true;
    if (rc == 0) return false;
    if (errno != EINTR) return false;
  }
}

// The statements prepared on one connection, by parameter types and text. A statement run again on
// the connection is not parsed again, and once the server keeps a plan for it (it compares the
// plans it made for the first runs' values with one for any values), not planned again either.
// Prepared statements outlive the transaction that made them, so the names stay valid until the
// connection closes or is reset. At most kMaxPrepared per connection; later texts run unprepared.
//
// The same per-connection record holds how long the store waits on the server's answers on the
// connection, whether it gave up on it (a connection given up is never used again), and when it
// last had an answer.
struct PreparedStatements {
  std::unordered_map<std::string, std::string> names;
  unsigned next = 0;
  std::chrono::milliseconds wait{16000};
  bool gaveUp = false;
  bool stalls = false;  // given up after the full wait (not a shorter one of store::WaitAtMost)
  std::chrono::steady_clock::time_point lastAnswer{};
};
constexpr size_t kMaxPrepared = 256;

int preparedStatementEvents(PGEventId id, void* info, void*) {
  switch (id) {
    case PGEVT_REGISTER: {
      auto* e = static_cast<PGEventRegister*>(info);
      return PQsetInstanceData(e->conn, preparedStatementEvents, new PreparedStatements);
    }
    case PGEVT_CONNRESET: {
      // A reset connection is a new session: nothing it prepared before is there.
      auto* e = static_cast<PGEventConnReset*>(info);
      if (auto* s = static_cast<PreparedStatements*>(PQinstanceData(e->conn, preparedStatementEvents)))
        s->names.clear();
      return 1;
    }
    case PGEVT_CONNDESTROY: {
      auto* e = static_cast<PGEventConnDestroy*>(info);
      delete static_cast<PreparedStatements*>(PQinstanceData(e->conn, preparedStatementEvents));
      return 1;
    }
    default: return 1;
  }
}

PreparedStatements* connState(PGconn* c) {
  return static_cast<PreparedStatements*>(PQinstanceData(c, preparedStatementEvents));
}

// Sends cancel requests on a thread of its own, one at a time: PQcancel waits for the server to
// close the request's connection, which a frozen server does only once it runs again. A few wait
// their turn; more are dropped (the server ends a dropped connection's statement when it next
// writes to the connection, or at its statement timeout).
class Canceller {
 public:
  static void Send(PGcancel* cancel) {
    static Canceller* self = new Canceller;  // lives as long as the process, as its thread does
    self->push(cancel);
  }

 private:
  Canceller() {
    std::thread([this] {
      runtime::MarkBackgroundThread();
      for (;;) {
        PGcancel* c = nullptr;
        {
          std::unique_lock lk(mu_);
          cv_.wait(lk, [this] { return !queue_.empty(); });
          c = queue_.front();
          queue_.pop_front();
        }
        char err[256];
        if (!PQcancel(c, err, sizeof err))
          logging::Debug("pgstore: cancel request failed", {{"err", pgStoreTrimmed(err)}});
        PQfreeCancel(c);
      }
    }).detach();
  }
  void push(PGcancel* c) {
    std::lock_guard lk(mu_);
    if (queue_.size() >= 64) {
      PQfreeCancel(c);
      return;
    }
    queue_.push_back(c);
    cv_.notify_one();
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<PGcancel*> queue_;
};

// Gives c up after the server did not answer in time: a cancel request goes out, and the
// connection is dropped when it goes back to its pool.
[[noreturn]] void giveUp(PGconn* c, PreparedStatements* st, std::chrono::milliseconds waited, std::string_view step) {
  if (st) {
    st->gaveUp = true;
    st->stalls = waited >= st->wait;
  }
  if (PGcancel* cancel = PQgetCancel(c)) Canceller::Send(cancel);
  throw Unavailable(fmt::format("{}: the database did not answer within {} ms", step, waited.count()));
}

// Nothing more is sent on a connection given up.
void checkLive(PGconn* c, std::string_view step) {
  if (PreparedStatements* st = connState(c); st && st->gaveUp)
    throw Unavailable(fmt::format("{}: the connection was given up (the database did not answer)", step));
}

// Sends what libpq still holds for c and waits until its next result can be read without
// blocking, for at most the connection's wait; then gives c up (Unavailable). A broken connection
// returns at once: PQgetResult reports it.
void awaitResult(PGconn* c, std::string_view step) {
  PreparedStatements* st = connState(c);
  checkLive(c, step);
  auto wait = st ? st->wait : std::chrono::milliseconds(16000);
  if (const auto cap = CurrentWaitCap(); cap.count() > 0 && cap < wait) wait = cap;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    const int flushed = PQflush(c);
    if (flushed < 0) return;
    if (flushed == 0 && !PQisBusy(c)) break;
    if (!waitSocket(c, short(POLLIN | (flushed == 1 ? POLLOUT : 0)), deadline)) giveUp(c, st, wait, step);
    if (!PQconsumeInput(c)) return;
  }
  if (st) st->lastAnswer = std::chrono::steady_clock::now();
}

// The results of what was just sent on c, read within the connection's wait each; the last is
// returned, as PQexec does, or the first failure. Null when nothing could be sent (sent false).
Result collect(PGconn* c, bool sent, std::string_view step) {
  if (!sent) return Result();
  Result last;
  for (;;) {
    awaitResult(c, step);
    PGresult* r = PQgetResult(c);
    if (!r) break;
    const ExecStatusType st = last ? PQresultStatus(last.get()) : PGRES_COMMAND_OK;
    if (last && st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
      PQclear(r);
      continue;
    }
    last.reset(r);
  }
  return last;
}

// PQexec with the connection's deadline.
Result execWait(PGconn* c, const char* sql, std::string_view step) {
  checkLive(c, step);
  return collect(c, PQsendQuery(c, sql) == 1, step);
}

// Ends the transaction a failure left open, when the connection can still take a statement.
void rollbackQuietly(PGconn* c) {
  try {
    if (PQpipelineStatus(c) == PQ_PIPELINE_OFF) Result r(execWait(c, "ROLLBACK", "pgstore: rollback"));
  } catch (const std::exception&) {
  }
}

}  // namespace

// Named, not file-local: PostgresStore::Impl holds the pools.
namespace pgpool {

// A connection pool. Connections are made when needed, up to the limit; a broken one is dropped
// when it comes back. Each connection keeps the statements it ran prepared (and the server's
// process behind it its catalog caches), so a page's first request on a connection costs several
// times a later one (the dashboard at 500 properties: 30-60 ms against 4). So a request takes the
// idle connection that a request gave back most recently. A background task (the writers' loops,
// the jobs: runtime::OnBackgroundTask) takes one that no request has used; when none is idle it
// opens one while fewer than kBackgroundConnections such are open, and only then takes the one
// requests used least recently. Among equals, the one returned last. Before, the last returned
// was taken whoever asked: two writers flushing while a request ran left the request's connection
// under one of theirs, and the next request prepared the page again on that one.
//
// A server that stops answering (a frozen host) stalls the pool: once a statement's answer or a
// new connection did not come within the wait, every Get fails at once (Unavailable), and a thread
// of the pool's own tries the server again, one new connection at a time, each given a second; the
// first answer the server gives again (that connection's, or a statement's on a connection taken
// before) ends the stall. So a frozen database holds a request for one wait at most, not one per
// statement, and no request waits on a probe; the pool serves again within about a second of the
// server answering.
class Pool {
 public:
  Pool(std::string name, std::string url, int max, std::chrono::milliseconds wait, std::string setup,
       std::chrono::milliseconds answer)
      : name_(std::move(name)),
        url_(std::move(url)),
        max_(max < 1 ? 1 : max),
        wait_(std::min(wait, answer)),
        setup_(std::move(setup)),
        answer_(answer) {}
  ~Pool() { Close(); }

  PGconn* Get() {
    const auto cap = CurrentWaitCap();
    const bool capped = cap.count() > 0 && cap < wait_;
    const auto deadline = std::chrono::steady_clock::now() + (capped ? cap : wait_);
    std::unique_lock lk(mu_);
    bool ownFailed = false;  // a background task's own connection could not be made: it takes an idle one
    for (;;) {
      if (closed_) throw Error("pgstore: " + name_ + " pool is closed");
      if (stalled_) throw Unavailable("pgstore: " + name_ + " pool: the database is not answering");
      if (!idle_.empty()) {
        const bool request = !runtime::OnBackgroundTask();
        auto at = idle_.end() - 1;
        std::uint64_t best = requestUse(*at);
        for (auto it = idle_.begin(); it != idle_.end(); ++it) {
          const std::uint64_t used = requestUse(*it);
          if (request ? used >= best : used <= best) at = it, best = used;  // the later of equals: returned last
        }
        const bool opensOwn = !request && !ownFailed && best != 0 && open_ < max_ &&
                              open_ - int(requestUse_.size()) < kBackgroundConnections;
        if (opensOwn) {
          try {
            return open(lk, deadline, capped);
          } catch (const std::exception&) {
            ownFailed = true;  // open() holds the lock again
            continue;
          }
        }
        PGconn* c = *at;
        idle_.erase(at);
        if (PQstatus(c) == CONNECTION_OK) return c;
        finish(c);
        continue;
      }
      if (open_ < max_) return open(lk, deadline, capped);
      if (cv_.wait_until(lk, deadline) == std::cv_status::timeout && idle_.empty() && open_ >= max_)
        throw Unavailable("pgstore: " + name_ + " pool: timed out waiting for a free connection");
    }
  }

  void Put(PGconn* c) {
    // A connection given up (its server did not answer in time) or left in pipeline mode by a failed
    // prefetch is not used again.
    const PreparedStatements* st = connState(c);
    const bool gaveUp = st && st->gaveUp;
    bool keep = !gaveUp && PQstatus(c) == CONNECTION_OK && PQpipelineStatus(c) == PQ_PIPELINE_OFF;
    if (keep && PQtransactionStatus(c) != PQTRANS_IDLE) {
      // A transaction left open by a failure on the way out: end it before anyone else gets it.
      rollbackQuietly(c);
      keep = !st->gaveUp && PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE;
    }
    std::lock_guard lk(mu_);
    if (st && st->gaveUp && st->stalls) stall();
    else if (keep && stalled_ && st && st->lastAnswer > stalledAt_) recovered();
    if (keep && !closed_) {
      if (!runtime::OnBackgroundTask()) {
        if (auto it = useOf(c); it != requestUse_.end()) it->second = ++requestUses_;
        else requestUse_.emplace_back(c, ++requestUses_);
      }
      idle_.push_back(c);
    } else {
      finish(c);
    }
    cv_.notify_one();
  }

  void Close() {
    std::thread prober;
    {
      std::lock_guard lk(mu_);
      closed_ = true;
      for (PGconn* c : idle_) finish(c);
      idle_.clear();
      prober.swap(prober_);
      cv_.notify_all();
      probeCv_.notify_all();
    }
    if (prober.joinable()) prober.join();
  }

 private:
  // A connection made by the deadline (and within 5 seconds); timedOut tells a server that did not
  // answer in time from one that refused.
  PGconn* connect(std::chrono::steady_clock::time_point deadline, bool& timedOut) {
    deadline = std::min(deadline, std::chrono::steady_clock::now() + std::chrono::seconds(5));
    // A server whose host is gone (a network cut) is noticed by TCP as well: probes after 5 idle
    // seconds, and sent data unacknowledged for 15 seconds.
    const char* keys[] = {"application_name", "keepalives",       "keepalives_idle", "keepalives_interval",
                          "keepalives_count", "tcp_user_timeout", "dbname",          nullptr};
    const char* vals[] = {"tallowbrook", "1", "5", "3", "3", "15000", url_.c_str(), nullptr};
    PGconn* c = PQconnectStartParams(keys, vals, 1);
    if (!c) throw Error("pgstore: connect: out of memory");
    const auto failed = [&](std::string why) -> Unavailable {
      std::string m = why.empty() ? pgStoreTrimmed(PQerrorMessage(c)) : why;
      PQfinish(c);
      return Unavailable("pgstore: connect: " + m);
    };
    if (PQstatus(c) == CONNECTION_BAD) throw failed({});
    for (PostgresPollingStatusType step = PGRES_POLLING_WRITING; step != PGRES_POLLING_OK; step = PQconnectPoll(c)) {
      if (step == PGRES_POLLING_FAILED) throw failed({});
      if (!waitSocket(c, step == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
        timedOut = true;
        throw failed("the database did not answer in time");
      }
    }
    // Every call on the connection waits on its socket with a deadline (awaitResult).
    if (PQsetnonblocking(c, 1) != 0) throw failed({});
    // The store's record of the connection (prepared statements, its wait).
    if (!PQregisterEventProc(c, preparedStatementEvents, "tallowbrook prepared statements", nullptr) || !connState(c))
      throw failed("cannot keep the connection's state");
    connState(c)->wait = answer_;
    // Server notices (NOTICE, WARNING) go to the debug log rather than to standard error.
    PQsetNoticeProcessor(
        c,
        [](void*, const char* msg) {
          logging::Debug("pgstore: notice", {{"msg", pgStoreTrimmed(msg)}});
        },
        nullptr);
    Result r;
    try {
      r = execWait(c, setup_.c_str(), "pgstore: connect: session settings");
    } catch (const Unavailable&) {
      timedOut = true;
      PQfinish(c);
      throw;
    }
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) {
      std::string m = pgStoreTrimmed(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(c));
      PQfinish(c);
      throw Error("pgstore: connect: session settings: " + m);
    }
    return c;
  }

  // Under mu_: the server did not answer in time. Gets fail at once until the prober (started on
  // the first stall) or a late answer finds it answering again.
  void stall() {
    if (!stalled_)
      logging::Warn("pgstore: the database is not answering", {{"pool", name_}, {"wait_ms", answer_.count()}});
    stalled_ = true;
    stalledAt_ = std::chrono::steady_clock::now();
    cv_.notify_all();
    if (closed_) return;
    if (!prober_.joinable()) prober_ = std::thread([this] { probeLoop(); });
    probeCv_.notify_all();
  }

  // Under mu_: the server answered after the stall began.
  void recovered() {
    stalled_ = false;
    logging::Info("pgstore: the database answers again", {{"pool", name_}});
    cv_.notify_all();
  }

  // The prober's thread: while the pool is stalled, a new connection every second (each given a
  // second, its session settings included); the first one made ends the stall and joins the idle
  // connections.
  void probeLoop() {
    runtime::MarkBackgroundThread();
    store::WaitAtMost perProbe(kProbeWait);
    std::unique_lock lk(mu_);
    for (;;) {
      probeCv_.wait(lk, [this] { return closed_ || stalled_; });
      if (closed_) return;
      const auto start = std::chrono::steady_clock::now();
      ++open_;
      lk.unlock();
      PGconn* c = nullptr;
      try {
        bool timedOut = false;
        c = connect(start + kProbeWait, timedOut);
      } catch (const std::exception& e) {
        logging::Debug("pgstore: probe failed", {{"pool", name_}, {"err", e.what()}});
      }
      lk.lock();
      if (c && stalled_) recovered();
      if (c && !closed_ && open_ <= max_) {
        idle_.push_back(c);
        cv_.notify_one();
        continue;
      }
      if (c) PQfinish(c);
      --open_;
      if (c) continue;
      probeCv_.wait_until(lk, start + kProbeWait, [this] { return closed_ || !stalled_; });
    }
  }

  std::string name_, url_;
  int max_;
  std::chrono::milliseconds wait_;
  std::string setup_;
  std::chrono::milliseconds answer_;  // each answer's wait on a connection
  std::mutex mu_;
  std::condition_variable cv_;
  static constexpr int kBackgroundConnections = 2;
  static constexpr std::chrono::milliseconds kProbeWait{1000};
  bool stalled_ = false;
  std::chrono::steady_clock::time_point stalledAt_{};
  std::condition_variable probeCv_;
  std::thread prober_;

  // A new connection, counted under the lock held (lk), made outside it by the deadline.
  PGconn* open(std::unique_lock<std::mutex>& lk, std::chrono::steady_clock::time_point deadline, bool capped) {
    ++open_;
    lk.unlock();
    bool timedOut = false;
    try {
      return connect(deadline, timedOut);
    } catch (...) {
      lk.lock();
      --open_;
      if (timedOut && !capped) stall();
      cv_.notify_one();
      throw;
    }
  }

  // Under mu_. useOf: c's entry in requestUse_ (its end when no request has given c back).
  // requestUse: when a request last gave c back (0: never). finish: closes c and forgets it.
  std::vector<std::pair<PGconn*, std::uint64_t>>::iterator useOf(PGconn* c) {
    return std::find_if(requestUse_.begin(), requestUse_.end(), [c](const auto& u) { return u.first == c; });
  }
  std::uint64_t requestUse(PGconn* c) {
    auto it = useOf(c);
    return it == requestUse_.end() ? 0 : it->second;
  }
  void finish(PGconn* c) {
    std::erase_if(requestUse_, [c](const auto& u) { return u.first == c; });
    PQfinish(c);
    --open_;
  }
  // The idle connections, the one returned last at the back; for each open connection a request
  // gave back, the count of requests' returns at its latest (at most the pool's size of them).
  std::vector<PGconn*> idle_;
  std::vector<std::pair<PGconn*, std::uint64_t>> requestUse_;
  std::uint64_t requestUses_ = 0;
  int open_ = 0;
  bool closed_ = false;
};

}  // namespace pgpool

namespace {

using pgpool::Pool;

// A connection taken from a pool for the length of one call or scope.
class Lease {
 public:
  explicit Lease(Pool& p) : pool_(&p), conn_(p.Get()) {}
  ~Lease() {
    if (conn_) pool_->Put(conn_);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  PGconn* get() const { return conn_; }

 private:
  Pool* pool_;
  PGconn* conn_;
};

// The name the statement is prepared under on c, preparing it first when it is new; nullptr when
// c keeps no statements (or no more), so the caller runs it unprepared.
const char* preparedName(PGconn* c, const std::string& text, const Params& p, std::string_view step) {
  auto* cache = static_cast<PreparedStatements*>(PQinstanceData(c, preparedStatementEvents));
  if (!cache) return nullptr;
  std::string key(reinterpret_cast<const char*>(p.types()), size_t(p.size()) * sizeof(Oid));
  key += text;
  if (auto it = cache->names.find(key); it != cache->names.end()) return it->second.c_str();
  if (cache->names.size() >= kMaxPrepared) return nullptr;
  std::string name = "tb_s" + std::to_string(cache->next++);
  checkLive(c, step);
  Result r = collect(c, PQsendPrepare(c, name.c_str(), text.c_str(), p.size(), p.types()) == 1, step);
  if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) throwResult(r.get(), c, step, text);
  return cache->names.emplace(std::move(key), std::move(name)).first->second.c_str();
}

Result run(PGconn* c, std::string_view sql, Args args, std::string_view step) {
  std::string text(sql);
  Params p(args);
  const char* name = preparedName(c, text, p, step);
  Result r = collect(c,
                     (name ? PQsendQueryPrepared(c, name, p.size(), p.values(), p.lengths(), p.formats(), 0)
                           : PQsendQueryParams(c, text.c_str(), p.size(), p.types(), p.values(), p.lengths(),
                                               p.formats(), 0)) == 1,
                     step);
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
    // A table a kept statement reads changed its columns (a migration run by another node): the
    // server refuses the kept plan ("cached plan must not change result type"). This statement
    // fails as any failing statement does; the connection's later statements are prepared afresh.
    const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    if (name && state && std::strcmp(state, "0A000") == 0) {
      if (auto* cache = static_cast<PreparedStatements*>(PQinstanceData(c, preparedStatementEvents)))
        cache->names.clear();
    }
    throwResult(r.get(), c, step, sql);
  }
  return r;
}

std::int64_t affected(const PGresult* r) {
  const char* n = PQcmdTuples(const_cast<PGresult*>(r));
  return n && *n ? std::strtoll(n, nullptr, 10) : 0;
}

void runPlain(PGconn* c, const char* sql, std::string_view step) {
  Result r = execWait(c, sql, step);
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throwResult(r.get(), c, step, {});
}

// Runs a one-value query with a wait of its own (shorter than the connection's); a query still
// unanswered then is cancelled and the connection given up.
Result runTimed(PGconn* c, const char* sql, std::chrono::milliseconds limit) {
  PreparedStatements* st = connState(c);
  const auto wait = st ? st->wait : limit;
  if (st) st->wait = std::min(wait, limit);
  Result last;
  try {
    last = execWait(c, sql, "query");
  } catch (...) {
    if (st) st->wait = wait;
    throw;
  }
  if (st) st->wait = wait;
  ExecStatusType status = last ? PQresultStatus(last.get()) : PGRES_FATAL_ERROR;
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) throwResult(last.get(), c, "query", sql);
  return last;
}

enum class ScopeKind { Owner, Profile, Admin };

}  // namespace

struct PostgresStore::Impl {
  std::unique_ptr<Pool> pool;
  std::unique_ptr<Pool> readPool;
  std::unique_ptr<LagBreaker> breaker;
  std::atomic<bool> closed{false};
};

namespace {

// The store whose scope function runs on this thread: a call on that store from inside the
// function fails at once, as on the other store, instead of working around the scope's transaction.
thread_local const void* tlsInScope = nullptr;

void checkNotNested(const PostgresStore::Impl* impl) {
  if (tlsInScope == impl)
    throw NestedScope(
        "pgstore: the Store was called again from inside a scope function on the same thread; use the scope's "
        "Querier");
  if (impl->closed.load()) throw Error("pgstore: the store is closed");
}

// A result kept by Prefetch for the Query of its statement: the rows, or the failure.
struct Ahead {
  std::string key;  // Params::key
  Result res;
  std::exception_ptr err;
};

// Statements sent to the server together in one pipeline (one round trip), their results read
// from the connection as they are asked for: the first is read while the server still runs the
// others. Until all are read (and the pipeline's end), the connection runs nothing else; drain()
// reads what is left first.
class Pipeline {
 public:
  explicit Pipeline(PGconn* c) : c_(c) {}
  bool empty() const { return sent_.empty(); }

  // Sends the statements. Statements new to the connection are prepared first, as run prepares
  // them. A statement that cannot be sent throws here, nothing of the pipeline left behind.
  void send(const std::vector<Statement>& statements) {
    const size_t n = statements.size();
    std::vector<Sent> sent;
    std::vector<Params> params;
    std::vector<const char*> names;
    sent.reserve(n);
    params.reserve(n);
    for (const auto& st : statements) {
      Sent& s = sent.emplace_back();
      s.text = std::string(st.sql);
      params.emplace_back(st.args);
      names.push_back(preparedName(c_, s.text, params.back(), "pgstore: query"));
      s.key = params.back().key(s.text);
      s.prepared = names.back() != nullptr;
    }
    if (!PQenterPipelineMode(c_)) throw Error("pgstore: prefetch: " + pgStoreTrimmed(PQerrorMessage(c_)));
    for (size_t i = 0; i < n; ++i) {
      const Params& p = params[i];
      const int ok = names[i] ? PQsendQueryPrepared(c_, names[i], p.size(), p.values(), p.lengths(), p.formats(), 0)
                              : PQsendQueryParams(c_, sent[i].text.c_str(), p.size(), p.types(), p.values(),
                                                  p.lengths(), p.formats(), 0);
      if (!ok) abandon("send");
    }
    if (!PQpipelineSync(c_)) abandon("sync");
    for (auto& s : sent) sent_.push_back(std::move(s));
  }

  // Whether a statement of this key (Params::key) was sent and is not read yet.
  bool holds(const std::string& key) const {
    return std::any_of(sent_.begin(), sent_.end(), [&](const Sent& s) { return s.key == key; });
  }

  // Reads the next statement's result into `into`; after the last, the pipeline's end.
  void readNext(std::vector<Ahead>& into) {
    Sent s = std::move(sent_.front());
    sent_.pop_front();
    Ahead& out = into.emplace_back();
    out.key = std::move(s.key);
    awaitResult(c_, "pgstore: query");
    Result r(PQgetResult(c_));
    if (r)
      for (;;) {
        awaitResult(c_, "pgstore: query");
        PGresult* more = PQgetResult(c_);
        if (!more) break;
        PQclear(more);
      }
    const ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK) {
      out.res = std::move(r);
    } else {
      try {
        if (st == PGRES_PIPELINE_ABORTED)
          throw Error("pgstore: query: not run, a statement sent before it failed (statement: " +
                      store::ShortSQL(s.text) + ")");
        const char* state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
        if (s.prepared && state && std::strcmp(state, "0A000") == 0) {
          if (auto* cache = static_cast<PreparedStatements*>(PQinstanceData(c_, preparedStatementEvents)))
            cache->names.clear();
        }
        throwResult(r.get(), c_, "pgstore: query", s.text);
      } catch (...) {
        out.err = std::current_exception();
      }
    }
    if (!sent_.empty()) return;
    awaitResult(c_, "pgstore: query");
    Result sync(PQgetResult(c_));
    const bool synced = sync && PQresultStatus(sync.get()) == PGRES_PIPELINE_SYNC;
    sync.reset();
    if (!synced || !PQexitPipelineMode(c_))
      throw Error("pgstore: prefetch: the pipeline did not end as sent: " + pgStoreTrimmed(PQerrorMessage(c_)));
  }

  // Reads every result still on the connection into `into`, so that it can run other statements.
  void drain(std::vector<Ahead>& into) {
    while (!sent_.empty()) readNext(into);
  }

 private:
  struct Sent {
    std::string key, text;
    bool prepared = false;
  };

  // After a failure to send: the pipeline ended with a sync, what comes back dropped up to the
  // sync's answer (or the end of a broken connection), and pipeline mode left.
  [[noreturn]] void abandon(const std::string& what) {
    std::string err = what + ": " + pgStoreTrimmed(PQerrorMessage(c_));
    PQpipelineSync(c_);
    for (bool lastNull = false;;) {
      try {
        awaitResult(c_, "pgstore: prefetch");
      } catch (const Unavailable&) {
        break;
      }
      PGresult* r = PQgetResult(c_);
      if (!r) {
        if (lastNull || PQstatus(c_) != CONNECTION_OK) break;
        lastNull = true;
        continue;
      }
      lastNull = false;
      const bool sync = PQresultStatus(r) == PGRES_PIPELINE_SYNC;
      PQclear(r);
      if (sync) break;
    }
    PQexitPipelineMode(c_);
    throw Error("pgstore: prefetch: " + err);
  }

  PGconn* c_;
  std::deque<Sent> sent_;  // sent, not read yet, in the order sent
};

// What a scope's batch cursors reach of it: the connection while the scope runs (null after), and
// a way to have the connection free for the next FETCH (results sent ahead read first).
struct ScopeLink {
  PGconn* c = nullptr;
  std::function<void()> free;
};

// The rows of a cursor declared in the scope's transaction, fetched kBatchRows at a time: one batch
// is held, not the whole result. Row-level security applies to each FETCH as to the DECLARE (the
// scope's settings last the whole transaction). Closed when read to the end or dropped.
class PgBatchCursor final : public Cursor {
 public:
  PgBatchCursor(std::shared_ptr<ScopeLink> link, std::string name, std::string_view sql)
      : link_(std::move(link)), name_(std::move(name)), sql_(sql) {
    fetch();
  }
  ~PgBatchCursor() override {
    if (done_ || !link_->c) return;
    try {
      link_->free();
      PGconn* c = link_->c;
      // A transaction already failed refuses CLOSE too; it ends with the scope.
      if (PQtransactionStatus(c) == PQTRANS_INTRANS)
        Result r(execWait(c, ("CLOSE " + name_).c_str(), "pgstore: close cursor"));
    } catch (...) {
    }
  }
  bool Next() override {
    for (;;) {
      if (batch_->Next()) return true;
      if (done_) return false;
      fetch();
    }
  }
  int ColumnCount() const override { return batch_->ColumnCount(); }
  std::string ColumnName(int i) const override { return batch_->ColumnName(i); }
  Cell Get(int i) const override { return batch_->Get(i); }

 private:
  void fetch() {
    PGconn* c = connection();
    const std::string sql = "FETCH FORWARD " + std::to_string(kBatchRows) + " FROM " + name_;
    Result r = execWait(c, sql.c_str(), "pgstore: query: fetch");
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK) throwResult(r.get(), c, "pgstore: query: fetch", sql_);
    const bool last = PQntuples(r.get()) < kBatchRows;
    batch_ = std::make_unique<PgCursor>(std::move(r));
    if (!last) return;
    done_ = true;
    Result closed = execWait(c, ("CLOSE " + name_).c_str(), "pgstore: query: close cursor");
    if (!closed || PQresultStatus(closed.get()) != PGRES_COMMAND_OK)
      throwResult(closed.get(), c, "pgstore: query: close cursor", sql_);
  }
  PGconn* connection() const {
    if (!link_->c) throw Error("pgstore: query: rows read after their scope ended (statement: " + ShortSQL(sql_) + ")");
    link_->free();
    return link_->c;
  }

  std::shared_ptr<ScopeLink> link_;
  std::string name_, sql_;
  std::unique_ptr<PgCursor> batch_;
  bool done_ = false;
};

class PgQuerier final : public Querier {
 public:
  PgQuerier(PGconn* c, std::string owner, std::string profile)
      : c_(c), owner_(std::move(owner)), profile_(std::move(profile)) {
    link_->c = c_;
    link_->free = [this] { pipeline_.drain(ahead_); };
  }
  ~PgQuerier() { link_->c = nullptr; }
  PgQuerier(const PgQuerier&) = delete;
  PgQuerier& operator=(const PgQuerier&) = delete;
  std::int64_t Exec(std::string_view sql, Args args) override {
    pipeline_.drain(ahead_);
    return affected(run(c_, sql, args, "pgstore: exec").get());
  }
  Rows Query(std::string_view sql, Args args) override {
    if (!ahead_.empty() || !pipeline_.empty()) {
      const std::string key = Params(args).key(sql);
      // A statement still on its way is read up to its own result; any other first needs the
      // connection free.
      if (pipeline_.holds(key))
        while (!pipeline_.empty() && !kept(key)) pipeline_.readNext(ahead_);
      else pipeline_.drain(ahead_);
      for (auto it = ahead_.begin(); it != ahead_.end(); ++it) {
        if (it->key != key) continue;
        Ahead a = std::move(*it);
        ahead_.erase(it);
        if (a.err) std::rethrow_exception(a.err);
        return Rows(std::make_unique<PgCursor>(std::move(a.res)));
      }
    }
    return Rows(std::make_unique<PgCursor>(run(c_, sql, args, "pgstore: query")));
  }
  Rows QueryInBatches(std::string_view sql, Args args) override {
    pipeline_.drain(ahead_);
    std::string name = "tb_c" + std::to_string(++cursors_);
    std::string text = "DECLARE " + name + " NO SCROLL CURSOR FOR " + std::string(sql);
    Params p(args);
    checkLive(c_, "pgstore: query");
    Result r =
        collect(c_,
                PQsendQueryParams(c_, text.c_str(), p.size(), p.types(), p.values(), p.lengths(), p.formats(), 0) == 1,
                "pgstore: query");
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK) throwResult(r.get(), c_, "pgstore: query", sql);
    return Rows(std::make_unique<PgBatchCursor>(link_, std::move(name), sql));
  }
  void Prefetch(const std::vector<Statement>& statements) override {
    if (statements.empty()) return;
    pipeline_.drain(ahead_);
    pipeline_.send(statements);
  }
  // Reads what the server still has to send of statements sent ahead: the connection then serves
  // the scope's end (COMMIT or ROLLBACK).
  void Finish() { pipeline_.drain(ahead_); }
  SingleRow QueryRow(std::string_view sql, Args args) override {
    try {
      return SingleRow(Query(sql, args));
    } catch (...) {
      return SingleRow(std::current_exception());
    }
  }
  const std::string& OwnerID() const override { return owner_; }
  const std::string& ProfileID() const override { return profile_; }

 private:
  bool kept(const std::string& key) const {
    return std::any_of(ahead_.begin(), ahead_.end(), [&](const Ahead& a) { return a.key == key; });
  }

  PGconn* c_;
  std::string owner_, profile_;
  std::vector<Ahead> ahead_;  // Prefetch's results read, not yet taken
  Pipeline pipeline_{c_};     // and those not read yet
  std::shared_ptr<ScopeLink> link_ = std::make_shared<ScopeLink>();
  unsigned cursors_ = 0;  // cursors declared in the scope, for their names
};

struct ScopeMessages {
  const char* begin;
  const char* set;
  const char* commitPrefix;  // null: a commit failure is returned as the database said it
  // The statement that begins the transaction, with its isolation and access.
  const char* beginSQL = "BEGIN";
  // A read: it keeps the connection's plan_cache_mode (see sessionSetup). A write has the server's
  // default for its transaction, which plans the statements of the triggers it runs for their
  // arguments.
  bool read = false;
};

const char* beginStatement(TxOptions o) {
  const bool rr = o.isolation == Isolation::RepeatableRead, ro = o.access == Access::ReadOnly;
  if (rr && ro) return "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";
  if (rr) return "BEGIN ISOLATION LEVEL REPEATABLE READ";
  if (ro) return "BEGIN READ ONLY";
  return "BEGIN";
}

// No transaction could begin (no connection, or BEGIN failed): the scope function never ran.
class BeginError : public Unavailable {
 public:
  using Unavailable::Unavailable;
};

// Takes a connection, begins, sets the scope, runs fn and commits. Whatever a failure leaves open
// is rolled back, here or by the pool when the connection comes back.
void runScope(PostgresStore::Impl* impl, Pool& pool, ScopeKind kind, const std::string& id, ScopeFn fn,
              const ScopeMessages& msg) {
  std::unique_ptr<Lease> lease;
  try {
    lease = std::make_unique<Lease>(pool);
  } catch (const std::exception& e) {
    throw BeginError(std::string(msg.begin) + ": " + e.what());
  }
  PGconn* c = lease->get();
  // BEGIN and the scope's setting go in one message: one round trip to the server, not two. The
  // id is sent as a quoted literal (the simple protocol takes no parameters).
  std::string start = std::string(msg.beginSQL) + "; SELECT set_config(";
  switch (kind) {
    case ScopeKind::Owner: start += "'app.current_owner_id', "; break;
    case ScopeKind::Profile: start += "'app.current_profile_id', "; break;
    case ScopeKind::Admin: start += "'app.is_admin', "; break;
  }
  if (kind == ScopeKind::Admin) {
    start += "'true'";
  } else {
    char* quoted = PQescapeLiteral(c, id.data(), id.size());
    if (!quoted) throw BeginError(std::string(msg.begin) + ": quote id: " + pgStoreTrimmed(PQerrorMessage(c)));
    start += quoted;
    PQfreemem(quoted);
  }
  start += ", true)";
  if (!msg.read) start += ", set_config('plan_cache_mode', 'auto', true)";
  {
    Result r;
    try {
      r = execWait(c, start.c_str(), "pgstore: begin");
    } catch (const Unavailable& e) {
      throw BeginError(std::string(msg.begin) + ": " + e.what());
    }
    ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    if (st != PGRES_TUPLES_OK) {
      // Inside a failed transaction the setting failed; otherwise no transaction began.
      const bool begun = PQtransactionStatus(c) == PQTRANS_INERROR;
      std::string err;
      try {
        throwResult(r.get(), c, begun ? "pgstore: exec" : "pgstore: begin", {});
      } catch (const std::exception& e) {
        err = e.what();
      }
      if (!begun) throw BeginError(std::string(msg.begin) + ": " + err);
      rollbackQuietly(c);
      throw Error(std::string(msg.set) + ": " + err);
    }
  }
  PgQuerier q(c, kind == ScopeKind::Owner ? id : std::string(), kind == ScopeKind::Profile ? id : std::string());
  tlsInScope = impl;
  try {
    fn(q);
    q.Finish();
  } catch (...) {
    tlsInScope = nullptr;
    // Results still on their way are read first; a connection that cannot give them is left in
    // pipeline mode, and the pool closes it.
    try {
      q.Finish();
    } catch (...) {
    }
    rollbackQuietly(c);
    throw;
  }
  tlsInScope = nullptr;
  Result r = execWait(c, "COMMIT", "pgstore: commit");
  ExecStatusType st = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
  if (st != PGRES_COMMAND_OK) {
    try {
      throwResult(r.get(), c, "pgstore: commit", {});
    } catch (const UniqueViolation& e) {
      if (msg.commitPrefix) throw UniqueViolation(std::string(msg.commitPrefix) + ": " + e.what());
      throw;
    } catch (const Error& e) {
      if (msg.commitPrefix) throw Error(std::string(msg.commitPrefix) + ": " + e.what());
      throw;
    }
  }
  // A transaction in which a statement failed (and the function went on regardless) ends with
  // COMMIT answering ROLLBACK: nothing was written, which must not pass for success.
  if (std::strcmp(PQcmdStatus(r.get()), "COMMIT") != 0)
    throw Error(std::string(msg.commitPrefix ? msg.commitPrefix : "pgstore: commit") +
                ": the transaction was rolled back because a statement in it failed");
}

// Each connection's settings. A kept statement runs on the one plan the connection keeps for any
// arguments from its first run (plan_cache_mode): by default the server plans each of a
// connection's first five runs of a statement for their own arguments, at up to several
// milliseconds each, before it keeps one plan for any (the reads are written for that plan), so a
// page on a connection new to it answered twice as slowly for its first five requests. A write
// scope has the default back for its transaction (ScopeMessages::read). No statement is compiled
// (jit): the server compiles one whose estimated cost passes a threshold, and the statements here
// read a page's rows; an estimate far off (a tenant portal's read, estimated at 865,000) spent
// 0.7 s compiling a statement that ran in 1 ms.
std::string sessionSetup(const std::string& zone, std::chrono::milliseconds statementTimeout) {
  std::string quoted = "'";
  for (char ch : zone) {
    if (ch == '\'') quoted += '\'';
    quoted += ch;
  }
  quoted += "'";
  return "SET TimeZone = " + quoted +
         "; SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'postgres'; SET extra_float_digits = 1; "
         "SET plan_cache_mode = force_generic_plan; SET jit = off; SET statement_timeout = " +
         std::to_string(statementTimeout.count());
}

}  // namespace

PostgresStore::PostgresStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
PostgresStore::~PostgresStore() { Close(); }

std::unique_ptr<PostgresStore> PostgresStore::Open(PostgresOptions opts) {
  if (opts.url.empty()) throw Error("pgstore: open: no database URL");
  auto impl = std::make_unique<Impl>();
  std::string setup = sessionSetup(opts.timeZone, opts.statementTimeout);
  const std::chrono::milliseconds answer = opts.waitTimeout.count() > 0 ? opts.waitTimeout
                                           : opts.statementTimeout.count() > 0
                                               ? opts.statementTimeout + std::chrono::seconds(1)
                                               : std::chrono::milliseconds(16000);
  impl->pool = std::make_unique<Pool>("primary", opts.url, opts.poolSize, opts.acquireTimeout, setup, answer);
  if (!opts.readURL.empty())
    impl->readPool =
        std::make_unique<Pool>("read", opts.readURL, opts.readPoolSize, opts.acquireTimeout, setup, answer);
  impl->breaker = std::make_unique<LagBreaker>(opts.clock ? *opts.clock : runtime::SystemClock());
  try {
    Lease l(*impl->pool);
    runPlain(l.get(), "SELECT 1", "ping");
  } catch (const std::exception& e) {
    throw Error(std::string("pgstore: open: ") + e.what());
  }
  logging::Info("pgstore: opened", {{"read_pool", !opts.readURL.empty()}});
  return std::unique_ptr<PostgresStore>(new PostgresStore(std::move(impl)));
}

std::int64_t PostgresStore::ExecNoRLS(std::string_view sql, Args args) {
  checkNotNested(impl_.get());
  MarkStickyPrimary();
  Lease l(*impl_->pool);
  return affected(run(l.get(), sql, args, "pgstore: exec").get());
}

void PostgresStore::Ping() {
  checkNotNested(impl_.get());
  Lease l(*impl_->pool);
  runPlain(l.get(), "SELECT 1", "pgstore: ping");
}

Rows PostgresStore::QueryNoRLS(std::string_view sql, Args args) {
  checkNotNested(impl_.get());
  Lease l(*impl_->pool);
  return Rows(std::make_unique<PgCursor>(run(l.get(), sql, args, "pgstore: query")));
}

SingleRow PostgresStore::QueryRowNoRLS(std::string_view sql, Args args) {
  try {
    return SingleRow(QueryNoRLS(sql, args));
  } catch (...) {
    return SingleRow(std::current_exception());
  }
}

void PostgresStore::WithAdmin(ScopeFn fn) {
  checkNotNested(impl_.get());
  MarkStickyPrimary();
  runScope(impl_.get(), *impl_->pool, ScopeKind::Admin, {}, fn, {"db: begin admin tx", "db: set admin flag", nullptr});
}

void PostgresStore::WithAdminTx(TxOptions opts, ScopeFn fn) {
  checkNotNested(impl_.get());
  if (opts.access == Access::ReadWrite) MarkStickyPrimary();
  runScope(impl_.get(), *impl_->pool, ScopeKind::Admin, {}, fn,
           {"db: begin admin tx", "db: set admin flag", nullptr, beginStatement(opts),
            opts.access == Access::ReadOnly});
}

void PostgresStore::WithOwner(std::string_view ownerID, ScopeFn fn) {
  if (ownerID.empty()) throw Error("db: WithOwner called with empty ownerID");
  checkNotNested(impl_.get());
  MarkStickyPrimary();
  runScope(impl_.get(), *impl_->pool, ScopeKind::Owner, NormalizeID(ownerID), fn,
           {"db: begin tx", "db: set owner", "db: commit"});
}

void PostgresStore::WithProfile(std::string_view profileID, ScopeFn fn) {
  if (profileID.empty()) throw Error("db: WithProfile called with empty profileID");
  checkNotNested(impl_.get());
  MarkStickyPrimary();
  runScope(impl_.get(), *impl_->pool, ScopeKind::Profile, NormalizeID(profileID), fn,
           {"db: begin tx", "db: set profile", nullptr});
}

void PostgresStore::WithProfileTx(std::string_view profileID, TxOptions opts, ScopeFn fn) {
  if (profileID.empty()) throw Error("db: WithProfileTx called with empty profileID");
  checkNotNested(impl_.get());
  if (opts.access == Access::ReadWrite) MarkStickyPrimary();
  runScope(impl_.get(), *impl_->pool, ScopeKind::Profile, NormalizeID(profileID), fn,
           {"db: begin tx", "db: set profile", nullptr, beginStatement(opts), opts.access == Access::ReadOnly});
}

void PostgresStore::WithOwnerRead(std::string_view ownerID, ScopeFn fn) {
  if (ownerID.empty()) throw Error("db: WithOwnerRead called with empty ownerID");
  readScope(ownerID, "BEGIN", fn);
}

void PostgresStore::WithOwnerTx(std::string_view ownerID, TxOptions opts, ScopeFn fn) {
  if (ownerID.empty()) throw Error("db: WithOwnerTx called with empty ownerID");
  if (opts.access == Access::ReadOnly) return readScope(ownerID, beginStatement(opts), fn);
  checkNotNested(impl_.get());
  MarkStickyPrimary();
  runScope(impl_.get(), *impl_->pool, ScopeKind::Owner, NormalizeID(ownerID), fn,
           {"db: begin tx", "db: set owner", "db: commit", beginStatement(opts)});
}

void PostgresStore::readScope(std::string_view ownerID, const char* beginSQL, ScopeFn fn) {
  checkNotNested(impl_.get());
  Impl* impl = impl_.get();
  bool replica = false;
  if (impl->readPool && !IsStickyPrimary()) {
    replica = impl->breaker->Choose([impl]() -> std::optional<double> {
      Lease l(*impl->readPool);
      // Nothing received waits to be replayed: no lag, however long ago the last
      // transaction was (an idle primary sends none).
      Result r = runTimed(l.get(),
                          "SELECT CASE WHEN pg_last_wal_receive_lsn() = pg_last_wal_replay_lsn() THEN 0 "
                          "ELSE EXTRACT(EPOCH FROM (now() - pg_last_xact_replay_timestamp())) END::float8",
                          std::chrono::milliseconds(500));
      if (PQntuples(r.get()) < 1 || PQgetisnull(r.get(), 0, 0)) return std::nullopt;
      return std::strtod(PQgetvalue(r.get(), 0, 0), nullptr);
    }) == LagBreaker::Target::Replica;
  }
  std::string id = NormalizeID(ownerID);
  ScopeMessages msg{"db: begin read tx", "db: set owner (read)", nullptr, beginSQL, true};
  if (!replica) {
    runScope(impl, *impl->pool, ScopeKind::Owner, id, fn, msg);
    return;
  }
  // The replica: when no transaction can begin there, the primary serves the read.
  try {
    runScope(impl, *impl->readPool, ScopeKind::Owner, id, fn, msg);
  } catch (const BeginError& e) {
    logging::Warn("db: read pool begin failed, falling back to write pool", {{"err", e.what()}});
    // Reads leave the replica for the breaker's while, rather than each waiting on it; the rest of
    // this request reads the primary too (it wrote nothing: no mark).
    impl->breaker->TripUnreachable();
    PresetStickyPrimary();
    runScope(impl, *impl->pool, ScopeKind::Owner, id, fn,
             {"db: begin tx", "db: set owner", "db: commit", beginSQL, true});
  }
}

bool PostgresStore::HasReadPool() const { return impl_->readPool != nullptr; }

std::chrono::milliseconds PostgresStore::ReadYourWritesWindow() const {
  return impl_->readPool ? impl_->breaker->ReadYourWritesWindow() : std::chrono::milliseconds(0);
}

void PostgresStore::PingRead() {
  if (!impl_->readPool) return;
  Lease l(*impl_->readPool);
  runPlain(l.get(), "SELECT 1", "pgstore: ping read pool");
}

void PostgresStore::Close() {
  if (impl_->closed.exchange(true)) return;
  impl_->pool->Close();
  if (impl_->readPool) impl_->readPool->Close();
}

}  // namespace store
