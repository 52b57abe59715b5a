// The one contract through which features reach their data: Store with its access scopes,
// the scoped Querier, result rows with typed scanning, argument values and timestamp text.
#pragma once
#include <chrono>
#include <cstdint>
#include <exception>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace store {

using TimePoint = std::chrono::system_clock::time_point;
using Bytes = std::vector<std::uint8_t>;

// The start of a statement's text for error messages: at most 300 characters on one line.
std::string ShortSQL(std::string_view sql);

// ---- errors ----

// Any failure of the database or of a statement. Messages are "component: step: cause".
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A single-row query found no row. Callers tell a missing record from a failure by this type.
class NotFound : public Error {
 public:
  NotFound() : Error("store: not found") {}
};

// A write hit a unique or primary-key constraint; features answer "already exists" from it.
class UniqueViolation : public Error {
 public:
  using Error::Error;
};

// A column could not be converted into the destination's type.
class ScanError : public Error {
 public:
  using Error::Error;
};

// The database could not be reached: no connection could be made or had, the connection broke, or
// the server is starting or shutting down. A moment later the same work may succeed: callers
// answer "try again" (503), never as if a record were missing. Each one thrown on a thread is
// counted (UnavailableCount), so a request that failed on it can be told from one that failed
// otherwise.
class Unavailable : public Error {
 public:
  explicit Unavailable(const std::string& what);
};
// How many Unavailable errors this thread has made so far.
unsigned long UnavailableCount();

// ---- timestamps ----

// Timestamps are stored and bound as UTC text "YYYY-MM-DD HH:MM:SS.ffffff" (microseconds, no zone),
// which sorts and compares correctly with "YYYY-MM-DD HH:MM:SS" defaults.
std::string FormatTime(TimePoint t);
// Reads the layouts found in the databases: "2025-03-01 14:05:09", "2025-03-01T14:05:09",
// RFC 3339 with Z or an offset, a date alone, "2025-03-01 14:05:09 +1300 NZDT", PostgreSQL's
// "2025-03-01 14:05:09+13"; each with an optional fraction of up to nine digits. No zone means UTC.
std::optional<TimePoint> ParseTime(std::string_view text);

// Identifiers taken from requests: UUID text compares case-sensitively in SQLite, so ids are
// lower-cased before use (PostgreSQL's uuid type ignores case).
std::string NormalizeID(std::string_view id);

// ---- arguments ----

// One placeholder value ($1, $2 ...). Owns its data, so a list of them can be built ahead of a call.
class Arg {
 public:
  enum class Kind : std::uint8_t { Null, Int, Float, Bool, Text, Blob, Time, TextList };

  Arg(std::nullptr_t) {}
  Arg(std::nullopt_t) {}
  Arg(bool v) : v_(v) {}
  Arg(int v) : v_(std::int64_t{v}) {}
  Arg(long v) : v_(std::int64_t{v}) {}
  Arg(long long v) : v_(std::int64_t{v}) {}
  Arg(unsigned v) : v_(std::int64_t{v}) {}
  Arg(unsigned long v);
  Arg(unsigned long long v);
  Arg(double v) : v_(v) {}
  Arg(const char* v) : v_(std::string(v)) {}
  Arg(std::string_view v) : v_(std::string(v)) {}
  Arg(const std::string& v) : v_(v) {}
  Arg(std::string&& v) : v_(std::move(v)) {}
  Arg(const Bytes& v) : v_(v) {}
  Arg(Bytes&& v) : v_(std::move(v)) {}
  template <class D>
  Arg(std::chrono::time_point<std::chrono::system_clock, D> t)
      : v_(std::chrono::time_point_cast<TimePoint::duration>(t)) {}
  // A list of texts, for "x = ANY($1::uuid[])".
  Arg(const std::vector<std::string>& v) : v_(v) {}
  Arg(std::vector<std::string>&& v) : v_(std::move(v)) {}
  template <class T>
  Arg(const std::optional<T>& v) : Arg(v ? Arg(*v) : Arg(nullptr)) {}

  Kind kind() const { return static_cast<Kind>(v_.index()); }
  std::int64_t Int() const { return std::get<std::int64_t>(v_); }
  double Float() const { return std::get<double>(v_); }
  bool Bool() const { return std::get<bool>(v_); }
  const std::string& Text() const { return std::get<std::string>(v_); }
  const Bytes& Blob() const { return std::get<Bytes>(v_); }
  TimePoint Time() const { return std::get<TimePoint>(v_); }
  const std::vector<std::string>& List() const { return std::get<std::vector<std::string>>(v_); }

 private:
  std::variant<std::monostate, std::int64_t, double, bool, std::string, Bytes, TimePoint, std::vector<std::string>> v_;
};

// The argument list of one call: `{a, b, c}` written at the call, or a std::vector<Arg>.
// It refers to the caller's values, so pass it directly to the call rather than keeping it.
class Args {
 public:
  Args() = default;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winit-list-lifetime"
  Args(std::initializer_list<Arg> list) : p_(list.begin()), n_(list.size()) {}
#pragma GCC diagnostic pop
  Args(const std::vector<Arg>& v) : p_(v.data()), n_(v.size()) {}
  const Arg* begin() const { return p_; }
  const Arg* end() const { return p_ + n_; }
  size_t size() const { return n_; }
  const Arg& operator[](size_t i) const { return p_[i]; }

 private:
  const Arg* p_ = nullptr;
  size_t n_ = 0;
};

// ---- result values ----

// One column of the current row as the database gave it; text and blobs are borrowed from the
// result and stay valid until the row advances.
struct Cell {
  enum class Kind : std::uint8_t { Null, Int, Float, Text, Blob, Bool };
  Kind kind = Kind::Null;
  std::int64_t i = 0;
  double f = 0;
  std::string_view s;
};

// Conversions from a column into a destination. They throw ScanError on a mismatch. A record type
// of a feature may add its own `Decode(const store::Cell&, T&)` (found by argument lookup).
void Decode(const Cell& c, std::string& out);  // NULL gives ""; numbers give their decimal text
void Decode(const Cell& c,
            std::string_view& out);  // text borrowed from the row, valid until it advances; NULL gives ""
void Decode(const Cell& c, long& out);
void Decode(const Cell& c, long long& out);
void Decode(const Cell& c, int& out);
void Decode(const Cell& c, double& out);
void Decode(const Cell& c, bool& out);
void Decode(const Cell& c, Bytes& out);
void Decode(const Cell& c, TimePoint& out);  // NULL leaves the destination as it was
template <class T>
void Decode(const Cell& c, std::optional<T>& out) {
  if (c.kind == Cell::Kind::Null) {
    out.reset();
    return;
  }
  T v{};
  Decode(c, v);
  out = std::move(v);
}

// What a store implements for a result set being read forward.
class Cursor {
 public:
  virtual ~Cursor() = default;
  // Advances to the next row; false at the end. Throws Error on failure.
  virtual bool Next() = 0;
  virtual int ColumnCount() const = 0;
  virtual std::string ColumnName(int i) const = 0;
  // Column i of the current row.
  virtual Cell Get(int i) const = 0;
};

// A row to scan: the result of QueryRow, or the current row of a Rows. One scan function taking
// Row& therefore serves single-row and list queries alike (see CollectRows).
class Row {
 public:
  // Copies the row's columns, in select-list order, into the destinations.
  template <class... T>
  void Scan(T&... dest) {
    prepareScan(sizeof...(T));
    int col = 0;
    try {
      ((Decode(cell(col), dest), ++col), ...);
    } catch (const ScanError& e) {
      failScan(col, e);
    }
    finishScan();
  }

 protected:
  Row() = default;
  Row(const Row&) = default;
  Row& operator=(const Row&) = default;
  ~Row() = default;
  // Throws when there is nothing to scan; checks the number of destinations.
  virtual void prepareScan(size_t n) = 0;
  virtual Cell cell(int i) const = 0;
  virtual void finishScan() {}
  [[noreturn]] void failScan(int col, const ScanError& e);
  virtual std::string columnName(int i) const = 0;
};

// A result set read forward: `while (rows.Next()) rows.Scan(a, b);`. Closing happens on
// destruction (or earlier with Close, which may be called more than once).
class Rows final : public Row {
 public:
  Rows() = default;
  explicit Rows(std::unique_ptr<Cursor> c) : cur_(std::move(c)) {}
  Rows(Rows&& o) noexcept : Row(), cur_(std::move(o.cur_)), onRow_(o.onRow_) {}
  Rows& operator=(Rows&& o) noexcept {
    cur_ = std::move(o.cur_);
    onRow_ = o.onRow_;
    return *this;
  }
  ~Rows() = default;

  // Advances to the next row; false at the end. A failure of the database throws.
  bool Next();
  void Close() {
    cur_.reset();
    onRow_ = false;
  }
  std::vector<std::string> Columns() const;
  // Column i of the current row as the database gave it, for readers of any column list (exports);
  // valid until the row advances.
  Cell Get(int i) const { return cur_->Get(i); }

 protected:
  void prepareScan(size_t n) override;
  Cell cell(int i) const override { return cur_->Get(i); }
  std::string columnName(int i) const override { return cur_->ColumnName(i); }

 private:
  friend class SingleRow;
  std::unique_ptr<Cursor> cur_;
  bool onRow_ = false;
};

// The result of QueryRow: the first row of a query, or the query's failure. Scan throws NotFound
// when the query produced no row, the query's own failure when it failed.
class SingleRow final : public Row {
 public:
  // Runs the query up to its first row; a failure is kept for Scan.
  explicit SingleRow(Rows rows);
  explicit SingleRow(std::exception_ptr failure) : err_(std::move(failure)) {}
  SingleRow(SingleRow&&) noexcept = default;
  SingleRow& operator=(SingleRow&&) noexcept = default;
  ~SingleRow() = default;

  // As Scan, but a missing row gives false instead of NotFound.
  template <class... T>
  bool TryScan(T&... dest) {
    if (!err_ && !found_) return false;
    Scan(dest...);
    return true;
  }

 protected:
  void prepareScan(size_t n) override;
  Cell cell(int i) const override;
  std::string columnName(int i) const override;
  void finishScan() override { rows_.Close(); }

 private:
  Rows rows_;
  std::exception_ptr err_;
  bool found_ = false;
};

// Gathers a result set into records with a scan function `T fn(store::Row&)`. A failing scan ends
// the collection with its exception; the result set is closed on every way out.
template <class F>
auto CollectRows(Rows rows, F&& scan) -> std::vector<std::decay_t<std::invoke_result_t<F&, Row&>>> {
  std::vector<std::decay_t<std::invoke_result_t<F&, Row&>>> out;
  while (rows.Next()) out.push_back(scan(static_cast<Row&>(rows)));
  return out;
}

// ---- statements and scopes ----

// A non-owning reference to a callable, for scope functions (no allocation per call).
template <class Sig>
class FunctionRef;
template <class R, class... A>
class FunctionRef<R(A...)> {
 public:
  template <class F, class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, FunctionRef> &&
                                              std::is_invocable_r_v<R, F&, A...>>>
  FunctionRef(F&& f)
      : obj_(const_cast<void*>(static_cast<const void*>(std::addressof(f)))), call_([](void* o, A... a) -> R {
          return (*static_cast<std::remove_reference_t<F>*>(o))(std::forward<A>(a)...);
        }) {}
  R operator()(A... a) const { return call_(obj_, std::forward<A>(a)...); }

 private:
  void* obj_;
  R (*call_)(void*, A...);
};

// One statement with its arguments, for Querier::Prefetch; it refers to the caller's text and
// values, which must outlive the call.
struct Statement {
  std::string_view sql;
  Args args;
};

// The number of rows QueryInBatches holds at once on a store that reads in batches.
inline constexpr int kBatchRows = 500;

// The handle a scope call passes to its function: statements run inside the scope's transaction.
// Valid only while that function runs. SQL is PostgreSQL-dialect text with $1, $2 ... placeholders.
class Querier {
 public:
  // Statements the scope function is about to read with Query (or QueryRow), run ahead where the
  // store gains by it: PostgreSQL sends them to the server together, in one round trip instead of
  // one each, and keeps their results; a later Query of the same text and arguments then takes
  // its kept result (once) instead of running the statement. A statement that failed fails that
  // Query, and the ones after it were not run (their Queries fail too); as with any failed
  // statement the transaction can then only be rolled back. Throws when the statements cannot be
  // sent (one that cannot be prepared, a broken connection). SQLite runs nothing here: its
  // statements cost no round trip.
  virtual void Prefetch(const std::vector<Statement>& statements) { (void)statements; }
  // Runs one statement and returns the number of rows it changed.
  virtual std::int64_t Exec(std::string_view sql, Args args = {}) = 0;
  virtual Rows Query(std::string_view sql, Args args = {}) = 0;
  // As Query, for a result that may be too large to hold at once (a table written out whole): the
  // rows are handed on in batches as they are read, so memory holds one batch, not the result.
  // PostgreSQL reads them through a cursor of the scope's transaction, kBatchRows at a time (other
  // statements may run between the rows); SQLite steps its statement as Query always does. The
  // rows must be read before the scope function returns.
  virtual Rows QueryInBatches(std::string_view sql, Args args = {}) { return Query(sql, args); }
  // Runs a query for at most one row; failures and NotFound surface from Scan.
  virtual SingleRow QueryRow(std::string_view sql, Args args = {}) = 0;
  // The scope's owner id (WithOwner, WithOwnerRead), for statements that name the owner;
  // empty in the admin and profile scopes.
  virtual const std::string& OwnerID() const = 0;
  // The scope's applicant profile id (WithProfile); empty elsewhere.
  virtual const std::string& ProfileID() const = 0;

 protected:
  ~Querier() = default;
};

using ScopeFn = FunctionRef<void(Querier&)>;

// What a scope's statements see of other transactions' commits.
enum class Isolation : std::uint8_t {
  ReadCommitted,   // each statement: what was committed before it began
  RepeatableRead,  // every statement: the data as it was when the scope's first statement began
};
// Whether a scope may write.
enum class Access : std::uint8_t { ReadWrite, ReadOnly };
struct TxOptions {
  Isolation isolation = Isolation::ReadCommitted;
  Access access = Access::ReadWrite;
};

// One request's reads as one snapshot. While a ReadSpan lives on a thread, a store may serve that
// thread's read-only work (read scopes, and NoRLS statements that only read) from one read
// transaction, begun at the first read and ended with the span, instead of one transaction each:
// a page's session lookup, access check and page reads then see one state of the data, and take
// the database's locks once. Work on the thread that may write ends that transaction first, so
// what the thread writes is seen by its later reads; a commit made by another thread meanwhile is
// not seen until the span ends. The SQLite store uses it; a store that does not simply runs each
// read as before. Spans nest (the outermost one counts).
class ReadSpan {
 public:
  ReadSpan();
  ~ReadSpan();
  ReadSpan(const ReadSpan&) = delete;
  ReadSpan& operator=(const ReadSpan&) = delete;
  // Whether a span lives on the current thread.
  static bool Active();
  // For stores: runs end(arg) when the current thread's outermost span ends (at once when none
  // lives), once per call.
  static void AtEnd(void (*end)(void*), void* arg);
};

// A download's reads: while a DownloadReads lives on a thread, its reads pass over their rows once
// (a ledger, a rent roll written out whole) and keep none for a later read. When several downloads
// run at once, the SQLite store reads each through a small page cache on the reader that serves it
// (that reader's own cache is given back at once and regrows after), so eight downloads at once do
// not fill eight readers' caches with pages that none of them reads again; a download alone reads
// through the reader's own cache, as a page does. PostgreSQL holds nothing of the kind in the
// process (QueryInBatches reads large results a batch at a time). Nests.
class DownloadReads {
 public:
  DownloadReads();
  ~DownloadReads();
  DownloadReads(const DownloadReads&) = delete;
  DownloadReads& operator=(const DownloadReads&) = delete;
  // Whether one lives on the current thread.
  static bool Active();
  // The threads of the process on which one lives.
  static int Running();
};

// Data access with scopes. Each scope call runs its function inside one transaction: committed
// when the function returns, rolled back when it throws (the exception is rethrown unchanged).
// Inside a scope function all database work goes through the Querier it was given.
class Store {
 public:
  virtual ~Store() = default;
  // Runs one statement outside any scope, committed at once; returns the rows it changed.
  virtual std::int64_t ExecNoRLS(std::string_view sql, Args args = {}) = 0;
  // Succeeds when the database answers; throws otherwise.
  virtual void Ping() = 0;
  virtual Rows QueryNoRLS(std::string_view sql, Args args = {}) = 0;
  virtual SingleRow QueryRowNoRLS(std::string_view sql, Args args = {}) = 0;
  // The operator's scope, across all accounts.
  virtual void WithAdmin(ScopeFn fn) = 0;
  // The operator's scope in a transaction of the given isolation and access, as WithOwnerTx: a
  // read-only one runs on a connection that refuses writes (SQLite: a reader; PostgreSQL: BEGIN
  // READ ONLY on the primary). A store without such a path serves it as WithAdmin.
  virtual void WithAdminTx(TxOptions opts, ScopeFn fn) {
    (void)opts;
    WithAdmin(fn);
  }
  // The operator's scope for work that only reads: WithAdminTx, read-only (SQLite: on a reader, not
  // the writer; PostgreSQL: BEGIN READ ONLY).
  void WithAdminRead(ScopeFn fn) { WithAdminTx({Isolation::ReadCommitted, Access::ReadOnly}, fn); }
  // The account ownerID: reads and writes.
  virtual void WithOwner(std::string_view ownerID, ScopeFn fn) = 0;
  // As WithOwner, for work that only reads (may be served by a read replica).
  virtual void WithOwnerRead(std::string_view ownerID, ScopeFn fn) = 0;
  // The account ownerID in a transaction of the given isolation and access (PostgreSQL: BEGIN
  // ISOLATION LEVEL ... READ ONLY; SQLite: a read transaction is one snapshot already, and a
  // read-only scope runs on a connection that refuses writes). A read-only scope may be served by
  // a read replica, as WithOwnerRead.
  virtual void WithOwnerTx(std::string_view ownerID, TxOptions opts, ScopeFn fn) = 0;
  // The applicant profile profileID.
  virtual void WithProfile(std::string_view profileID, ScopeFn fn) = 0;
  // The applicant profile profileID in a transaction of the given isolation and access, as
  // WithAdminTx: a read-only one runs on a connection that refuses writes (SQLite: a reader;
  // PostgreSQL: BEGIN READ ONLY on the primary), with the profile's setting as WithProfile's. A
  // store without such a path serves it as WithProfile.
  virtual void WithProfileTx(std::string_view profileID, TxOptions opts, ScopeFn fn) {
    (void)opts;
    WithProfile(profileID, fn);
  }
  // The applicant profile's scope for work that only reads: WithProfileTx, read-only.
  void WithProfileRead(std::string_view profileID, ScopeFn fn) {
    WithProfileTx(profileID, {Isolation::ReadCommitted, Access::ReadOnly}, fn);
  }
};

}  // namespace store
