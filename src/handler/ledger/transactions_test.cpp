// The money ledger through its handlers on SQLite with a fixed clock (1 March 2026 in New Zealand)
// and recording fakes for the accounting push, receipts, notices and bank feeds.
#include "handler/ledger/transactions.h"
#include "handler/ledger/transaction_forms_cases.h"
#include "handler/ledger/transactions_search_cases.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include <condition_variable>
#include <mutex>

#include "handler/accounting_sync.h"
#include "handler/bank_feed_runner.h"
#include "handler/payment_follow_ups.h"
#include "handler/properties/properties.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "runtime/ids.h"
#include "store/sqlite/query_plan_testing.h"

using namespace handler;

namespace {

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// Records every follow-up; the handlers start most of them as background tasks.
struct Recorder : AccountingSync, PaymentFollowUps {
  // Guards calls: the follow-ups may arrive from background threads while the test reads the list.
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> calls;
  void add(std::string s) {
    std::lock_guard<std::mutex> l(mu);
    calls.push_back(std::move(s));
    cv.notify_all();
  }
  // Not recorded, so a contact sync cannot be mistaken for a payment's follow-up in waitFor's
  // count.
  void SyncTenantContact(const std::string&, const std::string&, const std::string&, const std::string&) override {}
  // The entry holds the tenancy, the cents and the date, so a test can check what was pushed, and
  // for which day, by one prefix.
  void PushRentPayment(const std::string&, const std::string& tenancy, const std::string&, std::int64_t cents,
                       const std::string& date) override {
    add("xero " + tenancy + " " + std::to_string(cents) + " " + date);
  }
  void PushExpense(const std::string&, const std::string&, const std::string&, const std::string&, std::int64_t,
                   const std::string&, bool, const std::string& key) override {
    add("expense " + key);
  }
  void SendAutoReceipt(const std::string&, const std::string& txn) override { add("receipt " + txn); }
  void SendPaymentNotification(const std::string&, const std::string& tenancy, std::int64_t,
                               const std::string&) override {
    add("notice " + tenancy);
  }
  void DismissOverdueReminders(const std::string&, const std::string& tenancy) override { add("dismiss " + tenancy); }
  // The calls once there are at least n of them (the background tasks need a moment).
  std::vector<std::string> waitFor(size_t n) {
    // Waits at most ten seconds and then returns what has arrived, so a missing follow-up shows as
    // a failed count in the test and not as a hang. The copy is made under the lock, since more
    // calls may still come in.
    std::unique_lock<std::mutex> l(mu);
    cv.wait_for(l, std::chrono::seconds(10), [&] { return calls.size() >= n; });
    return calls;
  }
  // Counts the entries that start with the prefix; rfind from position 0 can match nowhere else.
  // "receipt " counts the receipts for any line, "receipt " and an id those of that line.
  long countOf(const std::string& prefix) {
    std::lock_guard<std::mutex> l(mu);
    long n = 0;
    for (const auto& c : calls) n += c.rfind(prefix, 0) == 0;
    return n;
  }
};

// A bank feed whose outcome the test sets between syncs: the totals to report, a failure, or
// access revoked through totals.
struct FakeFeeds : BankFeedRunner {
  BankSyncTotals totals{3, 2, 0, 1, false};
  bool fail = false, akahuConfigured = true;
  std::vector<BankFeed> runs;
  bool Configured(BankFeed f) const override { return f != BankFeed::Akahu || akahuConfigured; }
  BankSyncTotals Run(BankFeed f, const std::string&, int) override {
    // Noted before the throw, so runs also counts a fetch that fails.
    runs.push_back(f);
    if (fail) throw std::runtime_error("feed down");
    return totals;
  }
};

// The ledger on the tenancy tests' SQLite fixture, with a second owner for the ownership checks.
// One Recorder stands behind both the accounting push and the payment follow-ups, so their calls
// land in a single list and can be waited for together.
struct T : tenancytest::Fixture {
  Recorder rec;
  std::string other = t.AddOwner("other@example.com");

  T() {
    h.Accounting = &rec;
    h.FollowUps = &rec;
  }
  // Makes a live tenancy with its own property and tenant, on a weekly rent from 2026-01-05, so it
  // is current on the fixed day of 1 March 2026. It goes through createTenancyTx and so gets
  // whatever a tenancy made by the application gets.
  std::string tenancy(const std::string& who, const std::string& name, int weekly,
                      const std::string& address = "1 Main St") {
    TenancyParams p;
    p.PropertyID = property(who, address);
    p.TenantID = tenant(who, name);
    p.StartDate = "2026-01-05";
    p.TenancyType = "periodic";
    p.PaymentFrequency = "weekly";
    p.WeeklyRentCents = weekly;
    std::string id;
    t->WithOwner(who, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, clock); });
    return id;
  }
  // Records a line directly in the ledger, so neither the form's checks nor its duplicate guard
  // apply. The status can be given, which lets a test start from an ignored line; the type is left
  // unset.
  std::string txn(const std::string& who, int cents, const std::string& desc = "x",
                  const std::string& date = "2026-02-25", const std::string& status = "unmatched",
                  const std::string& source = "manual") {
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = desc;
    line.AmountCents = cents;
    line.MatchStatus = status;
    line.Source = source;
    std::string id;
    t->WithOwner(who, [&](store::Querier& q) { id = ledger::RecordLine(q, who, line, ledger::Repeat::Store).value(); });
    return id;
  }
  // Matches through the ledger and not through a handler, so no follow-up is started and the
  // recorder stays empty. OnlyUnmatched makes this fail for a line that already has a match, which
  // catches a test that sets a line up twice.
  void matchTo(const std::string& txnID, const std::string& tenancyID, const std::string& who = "") {
    const std::string& of = who.empty() ? owner : who;
    t->WithOwner(of, [&](store::Querier& q) {
      EXPECT_TRUE(ledger::Match(q, of, txnID, ledger::MatchTo{tenancyID}, ledger::Rematch::OnlyUnmatched));
    });
  }
  void bookExpense(const std::string& txnID, const std::string& property, const std::string& category) {
    t->WithOwner(owner,
                 [&](store::Querier& q) { EXPECT_TRUE(ledger::BookExpense(q, owner, txnID, property, category)); });
  }
  // The column name is pasted into the statement, so it has to be a literal from a test. NULL
  // reads as "", and the read runs outside any owner's scope, so it works for the lines of both
  // owners.
  std::string col(const std::string& id, const std::string& column) {
    std::string v;
    t->QueryRowNoRLS("SELECT COALESCE(CAST(" + column + " AS TEXT), '') FROM transactions WHERE id = $1", {id}).Scan(v);
    return v;
  }
  // Gives "tenancy type confidence", for example an id followed by " manual 100", or "" for a line
  // without a match: MAX yields one row in either case. With several match rows it would show one
  // of them, so a test that cares counts the rows as well.
  std::string matchOf(const std::string& id) {
    std::string v;
    t->QueryRowNoRLS(
         "SELECT COALESCE(MAX(tenancy_id || ' ' || match_type || ' ' || confidence), '') FROM "
         "transaction_matches WHERE transaction_id = $1",
         {id})
        .Scan(v);
    return v;
  }
  // Runs a handler without the router, as the fixture's owner unless another is named. With hx the
  // request carries the header that marks it as htmx, and the ignore, restore and expense handlers
  // answer it differently from a plain post.
  http::Response call(Fn fn, const std::string& method, const std::string& path, tenancytest::Fields fields = {},
                      std::initializer_list<std::pair<const char*, std::string>> params = {}, bool hx = false,
                      const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, method, path, fields, params);
    req.ctx.csrfToken = "tok";
    if (hx) req.headers.Set("HX-Request", "true");
    http::Response res;
    fn(h, req, res);
    return res;
  }
};

bool transactionsHas(const std::string& body, const std::string& text) { return body.find(text) != std::string::npos; }
// A plain post is redirected by Location and an htmx one by HX-Redirect; the tests read either
// through here. A response with neither gives "".
std::string transactionsLocation(const http::Response& r) {
  std::string l = r.headers.Get("Location");
  return l.empty() ? r.headers.Get("HX-Redirect") : l;
}

}  // namespace

TEST(TransactionsList, AmountsActionsAndOlderPages) {
  T f;
  f.txn(f.owner, -1250, "POWER BILL");
  std::string credit = f.txn(f.owner, 150000, "RENT", "2026-02-26");
  std::string ignored = f.txn(f.owner, 700, "ignored one", "2026-02-24", "ignored");
  auto res = f.call(UITransactionsList, "GET", "/app/transactions");
  ASSERT_EQ(res.status, 200);
  EXPECT_TRUE(transactionsHas(res.body, "-$12.50"));
  EXPECT_TRUE(transactionsHas(res.body, "$1,500"));
  EXPECT_TRUE(transactionsHas(res.body, "/app/transactions/" + credit + "/match"));
  EXPECT_FALSE(transactionsHas(res.body, "ignored one"));
  EXPECT_TRUE(transactionsHas(f.call(UITransactionsList, "GET", "/app/transactions?show=all").body, "ignored one"));
  // Three lines are far from a full page, so no link to older ones may appear.
  EXPECT_FALSE(transactionsHas(res.body, ">Older<"));

  // Spreads 250 lines over the 28 days of January's start: i = 8 gives "2026-01-09" and i = 9
  // gives "2026-01-10". Eight or nine lines share each date, so a page often ends in the middle of
  // a day, and a cursor holding the date alone would skip or repeat lines.
  for (int i = 0; i < 250; ++i)
    f.txn(f.owner, 100 + i, "bulk " + std::to_string(i),
          "2026-01-" + std::string(i % 28 < 9 ? "0" : "") + std::to_string(i % 28 + 1));
  auto rowIDs = [](const std::string& body) {
    std::vector<std::string> ids;
    const std::string mark = "<tr class=\"hover:bg-gray-50\" id=\"txn-";
    for (size_t p = 0; (p = body.find(mark, p)) != std::string::npos; ++p)
      ids.push_back(body.substr(p + mark.size(), 36));
    return ids;
  };
  // The address of the next older page, or "" on the last one. It is read from HTML, so each
  // "&amp;" is turned back into "&" before the address is requested.
  auto olderHref = [](const std::string& body) {
    size_t at = body.find("?filter=unmatched&amp;before=");
    if (at == std::string::npos) return std::string();
    std::string href = body.substr(at, body.find('"', at) - at);
    for (size_t p; (p = href.find("&amp;")) != std::string::npos;) href.replace(p, 5, "&");
    return href;
  };
  // 252 unmatched rows walked by the Older links: pages of 40, each row once, the newest first;
  // later pages link back to the newest.
  res = f.call(UITransactionsList, "GET", "/app/transactions?filter=unmatched");
  ASSERT_EQ(res.status, 200);
  EXPECT_FALSE(transactionsHas(res.body, ">Newest<"));
  std::set<std::string> seen;
  std::vector<size_t> pageRows;
  // Takes the rows of the page in hand, then fetches the next by its link, until a page has none.
  // The Newest link is checked on the later pages alone, since the first page must not have it.
  for (std::string body = res.body;;) {
    const auto ids = rowIDs(body);
    pageRows.push_back(ids.size());
    seen.insert(ids.begin(), ids.end());
    const std::string href = olderHref(body);
    if (href.empty()) break;
    auto older = f.call(UITransactionsList, "GET", "/app/transactions" + href);
    ASSERT_EQ(older.status, 200);
    EXPECT_TRUE(transactionsHas(older.body, "href=\"/app/transactions?filter=unmatched\">Newest<"));
    body = older.body;
  }
  // 250 lines and the two unmatched ones from the start make 252, which is six pages of 40 and one
  // of 12. The sizes add up to the number of distinct ids, so no row was shown twice. The ignored
  // line is kept out by the filter.
  EXPECT_EQ(pageRows, (std::vector<size_t>{40, 40, 40, 40, 40, 40, 12}));
  EXPECT_EQ(seen.size(), 252u);
  // A cursor that cannot be read does not make the request fail.
  EXPECT_EQ(f.call(UITransactionsList, "GET", "/app/transactions?before=garbage").status, 200);
}

TEST(TransactionsList, SearchInSQLKeepsTheFilter) {
  T f;
  f.txn(f.owner, 150000, "RENT J SMITH", "2026-02-20");
  f.txn(f.owner, 150000, "rent j smith again", "2026-02-21", "ignored");
  f.txn(f.owner, -4000, "POWER 50% OFF", "2026-02-22");
  f.txn(f.owner, -900, "WATER", "2026-02-23");
  auto list = [&](const std::string& path) { return f.call(UITransactionsList, "GET", path).body; };
  auto rows = [](const std::string& body) {
    long n = 0;
    for (size_t p = 0; (p = body.find("<tr class=\"hover:bg-gray-50\" id=\"txn-", p)) != std::string::npos; ++p) ++n;
    return n;
  };
  // "50%25" reaches the handler as "50%" and finds the one line that has it. "_" finds nothing
  // because no line contains an underscore; as a LIKE wildcard it would have matched any of them.
  const struct {
    std::string path;
    long found;
  } cases[] = {
      {"/app/transactions?q=smith", 1},           // the ignored row stays hidden
      {"/app/transactions?q=smith&show=all", 2},  // unless shown
      {"/app/transactions?q=50%25", 1},           // LIKE's wildcard taken as typed
      {"/app/transactions?q=_", 0},
      {"/app/transactions?q=water&filter=unmatched", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(rows(list(c.path)), c.found) << c.path;
  // A search without results names the typed text, with its quotes escaped for HTML.
  const std::string none = list("/app/transactions?q=nothing&filter=unmatched");
  EXPECT_TRUE(transactionsHas(none, "No transactions match &#34;nothing&#34;."));
  // The search box keeps the filter.
  EXPECT_TRUE(transactionsHas(none, "<input type=\"hidden\" name=\"filter\" value=\"unmatched\">"));
  // Another owner's rows never match.
  f.txn(f.other, 100, "SMITH OTHER", "2026-02-20");
  EXPECT_EQ(rows(list("/app/transactions?q=other")), 0);
}

TEST(TransactionsList, SearchShowsWhatThePlainStatementFinds) {
  T f;
  // Takes the same case as the PostgreSQL test, so both databases are held to the same results.
  // Lines are written in the scope of the account named; the list is read as the fixture's owner.
  ledgertest::SearchShowsWhatThePlainStatementFinds(
      f.owner, f.other,
      [&](const std::string& who, const std::function<void(store::Querier&)>& fn) { f.t->WithOwner(who, fn); },
      [&](const std::string& path) { return f.call(UITransactionsList, "GET", path).body; });
}

// A text few lines hold is read through the text index: the lines holding it, each its own row by
// rowid, then sorted; not a walk of the account's lines. With the statistics of an empty database
// and of many lines.
TEST(TransactionsList, RareTextReadsThroughTheTextIndex) {
  T f;
  // Returns SQLite's plan for the list's own statement, taken from transactionsListSQL, so a
  // change to that statement is tested here without copying it.
  const auto plan = [&](const TransactionsListRead& read, std::vector<store::Arg> args) {
    std::string out;
    f.t->WithOwnerRead(f.owner, [&](store::Querier& q) {
      out += store::sqlitetest::QueryPlan(q, transactionsListSQL(read), store::Args(args));
    });
    return out;
  };
  for (const bool many : {false, true}) {
    SCOPED_TRACE(many ? "statistics of many lines" : "statistics of an empty database");
    // The second round adds 300 lines that do not hold the text and refreshes the statistics. The
    // planner may choose differently once it knows the table's size, and the plan has to hold both
    // ways.
    if (many) {
      for (int i = 0; i < 300; ++i)
        f.txn(f.owner, 100 + i, "RENT " + std::to_string(i) + " Rimu Cres", "2026-02-" + std::to_string(10 + i % 18));
      f.t->RefreshStatistics();
    }
    for (const bool before : {false, true}) {
      // The order follows the statement's parameters: owner, LIKE pattern, then the cursor's date,
      // created_at and id if there is one, and the text index query last. The cursor is inserted
      // before the last is appended, so the query stays at the end.
      std::vector<store::Arg> args = {f.owner, likeContains("Ann Ngata")};
      if (before) args.insert(args.end(), {"2026-02-20", "2026-02-20 10:00:00", runtime::New()});
      args.emplace_back("\"Ann Ngata\"");
      // The values are positional: search and textIndex on, unmatched and showAll off, before as
      // the loop has it, and walkFirst and postgres at their defaults. A field added among the
      // first five would shift them.
      const std::string p = plan({false, false, true, before, true}, args);
      // The virtual table is the text index. The plan has to start from it and then fetch
      // transactions by rowid, which together rule out a walk through the owner's lines.
      EXPECT_THAT(p, ::testing::HasSubstr("VIRTUAL TABLE INDEX")) << p;
      EXPECT_THAT(p, ::testing::HasSubstr("SEARCH t USING INTEGER PRIMARY KEY (rowid=?)")) << p;
    }
  }
}

TEST(TransactionsIgnore, HtmxPlainNoOpsAndRestore) {
  T f;
  const std::string mo = f.tenancy(f.owner, "Mo Ngata", 50000);
  std::string a = f.txn(f.owner, -500), b = f.txn(f.owner, -600), matched = f.txn(f.owner, 4000, "m", "2026-02-25");
  f.matchTo(matched, mo);
  // For htmx the answer is an empty body with the toast in a header, so nothing is left to put
  // where the row was. The plain post below is redirected to the list with a notice instead.
  auto res = f.call(UITransactionIgnore, "POST", "/x", {}, {{"id", a}}, true);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.body, "");
  EXPECT_EQ(res.headers.Get("HX-Trigger"), R"({"showToast":"Transaction ignored"})");
  res = f.call(UITransactionIgnore, "POST", "/x", {}, {{"id", b}});
  EXPECT_EQ(res.status, 303);
  EXPECT_EQ(transactionsLocation(res), "/app/transactions?flash=flash.txn_ignored");
  EXPECT_EQ(f.col(b, "match_status"), "ignored");

  // Nothing to do: 409 for htmx (sent to the list with the notice), the notice for a plain post.
  res = f.call(UITransactionIgnore, "POST", "/x", {}, {{"id", matched}}, true);
  EXPECT_EQ(res.status, 409);
  EXPECT_EQ(res.headers.Get("HX-Redirect"), "/app/transactions?flashErr=flash.txn_not_changed");
  res = f.call(UITransactionIgnore, "POST", "/x", {}, {{"id", matched}});
  EXPECT_EQ(transactionsLocation(res), "/app/transactions?flashErr=flash.txn_not_changed");
  // A payment matched to a tenancy cannot be ignored by either kind of post; both attempts left it
  // matched.
  EXPECT_EQ(f.col(matched, "match_status"), "matched");

  // Three ids that are no transaction of the caller: one of the right length with a letter that is
  // not hexadecimal, one well formed but unknown, and one of another owner. The answers are alike,
  // so a 404 does not tell whether the id exists.
  EXPECT_EQ(f.call(UITransactionIgnore, "POST", "/x", {}, {{"id", "g" + a.substr(1)}}).status, 404);
  EXPECT_EQ(f.call(UITransactionIgnore, "POST", "/x", {}, {{"id", runtime::New()}}).status, 404);
  EXPECT_EQ(f.call(UITransactionIgnore, "POST", "/x", {}, {{"id", a}}, false, f.other).status, 404);

  // Restoring an expense clears its property and category; the htmx answer is the row.
  std::string prop = f.property(f.owner);
  // The line was ignored at the start of this test; the ledger books it as an expense from that
  // state too. Restoring it then has a property and a category to clear.
  f.bookExpense(a, prop, "rates");
  res = f.call(UITransactionUnignore, "POST", "/x", {}, {{"id", a}}, true);
  EXPECT_EQ(res.status, 200);
  EXPECT_TRUE(transactionsHas(res.body, "<tr"));
  EXPECT_TRUE(transactionsHas(res.body, "/app/transactions/" + a + "/expense"));
  EXPECT_EQ(f.col(a, "match_status"), "unmatched");
  EXPECT_EQ(f.col(a, "expense_property_id"), "");
  EXPECT_EQ(f.col(a, "expense_category"), "");

  // Ignore all debits: the unmatched ones only.
  f.txn(f.owner, -1), f.txn(f.owner, -2);
  // A line of zero is not a debit and must not be counted below.
  f.txn(f.owner, 0);
  // The 3 are the restored line of -500 and the two new ones of -1 and -2. The line of -600 was
  // already ignored, and the matched line is a credit.
  res = f.call(UITransactionIgnoreAllDebits, "POST", "/x");
  EXPECT_EQ(transactionsLocation(res), "/app/transactions?flash=flash.txn_debits_ignored|3");
}

TEST(TransactionsRunMatch, MatchesOnceWithFollowUpsAndLeavesDebits) {
  T f;
  std::string t1 = f.tenancy(f.owner, "Jane Smith", 45000);
  std::string rent = f.txn(f.owner, 45000, "JANE SMITH RENT", "2026-02-23");
  std::string debit = f.txn(f.owner, -20000, "MORTGAGE", "2026-02-24");
  auto res = f.call(UITransactionsRunMatch, "POST", "/x");
  EXPECT_EQ(transactionsLocation(res), "/app/transactions?flash=flash.txn_matched_count|1");
  // The tenant's full name stands in the description and the amount is the rent, which gives an
  // exact match with confidence 95.
  EXPECT_EQ(f.matchOf(rent), t1 + " exact 95");
  EXPECT_EQ(f.col(debit, "match_status"), "unmatched");
  // Two follow-ups belong to a payment matched by the run: the push to the accounts and the
  // receipt. The push carries the payment's own date, 23 February, and not today's.
  auto calls = f.rec.waitFor(2);
  EXPECT_EQ(f.rec.countOf("xero " + t1 + " 45000 2026-02-23"), 1);
  EXPECT_EQ(f.rec.countOf("receipt " + rent), 1);
  EXPECT_EQ(f.rec.countOf("notice"), 0);
  // A second run matches nothing and starts nothing.
  EXPECT_EQ(transactionsLocation(f.call(UITransactionsRunMatch, "POST", "/x")),
            "/app/transactions?flash=flash.txn_matched_count|0");
}

TEST(TransactionsMatch, RematchKeepsOneRowAndStartsFollowUpsOnce) {
  T f;
  // Two tenancies at different addresses with the same rent, so the amount of the line suits
  // either and the choice is the one posted.
  std::string a = f.tenancy(f.owner, "Ann Lee", 50000), b = f.tenancy(f.owner, "Bob Brown", 50000, "2 Side St");
  std::string row = f.txn(f.owner, 50000, "deposit", "2026-02-20");
  auto page = f.call(UITransactionMatchPage, "GET", "/x", {}, {{"id", row}});
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(transactionsHas(page.body, "Ann Lee"));
  auto res = f.call(UITransactionMatchSave, "POST", "/x", {{"tenancy_id", a}}, {{"id", row}});
  EXPECT_EQ(transactionsLocation(res), "/app/transactions?flash=flash.txn_matched");
  f.rec.waitFor(3);  // dismiss, xero, receipt
  res = f.call(UITransactionMatchSave, "POST", "/x", {{"tenancy_id", b}}, {{"id", row}});
  EXPECT_EQ(transactionsLocation(res), "/app/transactions?flash=flash.txn_matched");
  EXPECT_EQ(f.matchOf(row), b + " manual 100");
  // matchOf shows one match even if there were two, so the rows are counted here: the second save
  // has to replace the first match and not add to it.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transaction_matches WHERE transaction_id = $1", {row}), 1);
  // A later payment's follow-ups arrive after any that the re-match would have started.
  std::string later = f.txn(f.owner, 50000, "other", "2026-02-27");
  f.call(UITransactionMatchSave, "POST", "/x", {{"tenancy_id", a}}, {{"id", later}});
  // Three follow-ups for the first payment and three for the later one. Had moving the first match
  // started its own, the counts below would show 3 instead of 2.
  f.rec.waitFor(6);
  EXPECT_EQ(f.rec.countOf("xero "), 2);
  EXPECT_EQ(f.rec.countOf("receipt "), 2);
  EXPECT_EQ(f.rec.countOf("dismiss "), 2);

  // Ids that are not the owner's: 404 for the transaction, 422 for the tenancy; nothing changes.
  std::string theirs = f.txn(f.other, 50000);
  // The other owner does not know the transaction, so the answer is 404 before the tenancy
  // matters. With their own transaction and a tenancy that is not theirs it is 422, and an id that
  // is no UUID at all gets the same.
  EXPECT_EQ(f.call(UITransactionMatchSave, "POST", "/x", {{"tenancy_id", a}}, {{"id", row}}, false, f.other).status,
            404);
  EXPECT_EQ(f.call(UITransactionMatchPage, "GET", "/x", {}, {{"id", row}}, false, f.other).status, 404);
  EXPECT_EQ(f.call(UITransactionMatchSave, "POST", "/x", {{"tenancy_id", a}}, {{"id", theirs}}, false, f.other).status,
            422);
  EXPECT_EQ(
      f.call(UITransactionMatchSave, "POST", "/x", {{"tenancy_id", "abc"}}, {{"id", theirs}}, false, f.other).status,
      422);
  EXPECT_EQ(f.col(theirs, "match_status"), "unmatched");
  EXPECT_EQ(f.matchOf(row), b + " manual 100");
}

TEST(TransactionsNew, AmountsDuplicatesAndFollowUps) {
  T f;
  std::string t1 = f.tenancy(f.owner, "Jane Smith", 45000);
  // Builds the form body itself, so a case can add fields to the three that are sent each time.
  // The default date is used where the day does not matter.
  auto post = [&](const std::string& amount, tenancytest::Fields extra = {}, const std::string& date = "2026-02-10") {
    auto req = tenancytest::request(f.owner, "POST", "/app/transactions/new");
    http::Values v;
    v.Add("txn_date", date);
    v.Add("description", "rent");
    v.Add("amount", amount);
    for (const auto& [k, val] : extra) v.Add(k, val);
    req.body = v.Encode();
    http::Response res;
    UITransactionCreate(f.h, req, res);
    return res;
  };
  // Lines can share a created_at, so rowid settles which of them is the latest.
  auto centsOfLatest = [&] {
    long long c = 0;
    f.t->QueryRowNoRLS("SELECT amount_cents FROM transactions ORDER BY created_at DESC, rowid DESC LIMIT 1").Scan(c);
    return c;
  };
  // An amount is accepted with at most two decimals and commas at the thousands, and is converted
  // without rounding errors: "0.29" must give 29, where cutting off 0.29 * 100 in floating point
  // would give 28. "21474836.48" is 2147483648 cents, one more than a 32-bit integer holds.
  struct Case {
    const char* amount;
    long long cents;  // 0: refused
  } cases[] = {{"0.285", 0}, {"0.005", 0}, {"0.29", 29}, {"$1,600", 160000}, {"1,600", 160000},
               {"0.001", 0}, {"1,60", 0},  {"1e3", 0},   {"-5", 0},          {"21474836.48", 0}};
  int day = 1;
  for (const auto& c : cases) {
    // A day of its own for each case, from 2025-01-01 to 2025-01-10, so the two amounts of $1,600
    // are not entries of the same day.
    const std::string date = "2025-01-" + std::string(day < 10 ? "0" : "") + std::to_string(day);
    ++day;
    auto res = post(c.amount, {{"confirm_duplicate", "1"}}, date);
    // A refusal is the form again with status 200 and what was typed still in it; success is a
    // redirect. The status alone therefore does not show whether a line was stored.
    if (c.cents == 0) {
      EXPECT_EQ(res.status, 200) << c.amount;
      EXPECT_TRUE(transactionsHas(res.body, "Invalid amount")) << c.amount;
      EXPECT_TRUE(transactionsHas(res.body, std::string("value=\"") + c.amount)) << "typed value kept: " << c.amount;
    } else {
      EXPECT_EQ(transactionsLocation(res), "/app/transactions?flash=flash.txn_added") << c.amount;
      EXPECT_EQ(centsOfLatest(), c.cents) << c.amount;
    }
  }
  EXPECT_TRUE(transactionsHas(post("5", {}, "2025-02-30").body, "Invalid date"));

  // The duplicate guard: any row of the same day and signed amount, ignored ones too.
  f.txn(f.owner, 160000, "bank", "2025-03-05", "ignored", "cdr");
  // The confirmation counts only as "1". With "on" the guard still answers, naming the amount and
  // the day, and offers a required box that sends the expected value.
  auto res = post("1600", {{"confirm_duplicate", "on"}}, "2025-03-05");
  EXPECT_TRUE(transactionsHas(res.body, "A payment of $1,600 on 05/03/2025 already exists for this account"));
  EXPECT_TRUE(transactionsHas(res.body, "name=\"confirm_duplicate\" value=\"1\" required"));
  EXPECT_EQ(transactionsLocation(post("1600", {{"confirm_duplicate", "1"}}, "2025-03-05")),
            "/app/transactions?flash=flash.txn_added");

  // A debit typed as "debit" is a credit; a DEBIT with a tenancy is matched without follow-ups.
  post("7", {{"txn_type", "debit"}}, "2025-04-01");
  // The type is compared exactly: lower-case "debit" leaves the amount positive, at 700. With
  // "DEBIT" the typed 8 is stored as -800, which is how the next line is found.
  EXPECT_EQ(centsOfLatest(), 700);
  post("8", {{"txn_type", "DEBIT"}, {"tenancy_id", t1}}, "2025-04-02");
  std::string debitID;
  f.t->QueryRowNoRLS("SELECT id FROM transactions WHERE amount_cents = -800").Scan(debitID);
  EXPECT_EQ(f.matchOf(debitID), t1 + " manual 100");
  EXPECT_EQ(f.col(debitID, "txn_type"), "DEBIT");

  // A credit with a tenancy: matched, and each follow-up once.
  post("450", {{"tenancy_id", t1}, {"meta_reference", "FLAT 3"}}, "2025-04-03");
  // The credit's notice, push and receipt. The single receipt counted below also shows that the
  // debit matched before it started none.
  f.rec.waitFor(3);
  EXPECT_EQ(f.rec.countOf("notice " + t1), 1);
  EXPECT_EQ(f.rec.countOf("xero " + t1 + " 45000 2025-04-03"), 1);
  EXPECT_EQ(f.rec.countOf("receipt "), 1);

  // Another owner's tenancy is refused; nothing is stored.
  std::string theirs = f.tenancy(f.other, "Zed Other", 30000, "9 Far Rd");
  // Counted once the other owner's tenancy exists and before the post, so the equal count
  // afterwards is down to the refusal.
  const long long before = f.count("SELECT COUNT(*) FROM transactions");
  EXPECT_TRUE(
      transactionsHas(post("300", {{"tenancy_id", theirs}}, "2025-05-01").body, "Choose one of your tenancies"));
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM transactions"), before);
}

TEST(TransactionsExpense, GuardsVocabularyAndOwnership) {
  T f;
  std::string prop = f.property(f.owner, "5 Rates Rd");
  std::string debit = f.txn(f.owner, -12345, "COUNCIL"), credit = f.txn(f.owner, 5000);
  // Posts the expense form for a line, as the fixture's owner by default. The optional arguments
  // turn the same post into another owner's or an htmx one.
  auto save = [&](const std::string& id, const std::string& property, const std::string& category,
                  const std::string& who = "", bool hx = false) {
    return f.call(UITransactionCategoriseExpense, "POST", "/x",
                  {{"property_id", property}, {"expense_category", category}}, {{"id", id}}, hx, who);
  };
  // Categories are compared exactly, so "Rates" is refused where "rates" is accepted elsewhere in
  // these tests. A blank one is refused with the same status.
  EXPECT_EQ(save(debit, prop, "Rates").status, 422);
  EXPECT_EQ(save(debit, prop, " ").status, 422);
  EXPECT_EQ(save(debit, "", "rates").body, "Property and category are required\n");
  EXPECT_EQ(save(debit, f.property(f.other), "rates").body, "Invalid property\n");
  EXPECT_EQ(save(debit, prop, "rates", f.other).status, 404);
  // None of the five refused posts above may have booked the debit, whichever check stopped them.
  EXPECT_EQ(f.col(debit, "match_status"), "unmatched");
  auto res = save(debit, prop, "land_tax", "", true);
  EXPECT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.Get("HX-Trigger"), R"({"showToast":"Expense categorised"})");
  EXPECT_EQ(f.col(debit, "expense_category"), "land_tax");
  // A credit cannot be booked as an expense. The property and category are valid here, so the
  // answer is the notice that nothing changed and not a 422.
  EXPECT_EQ(transactionsLocation(save(credit, prop, "rates")), "/app/transactions?flashErr=flash.txn_not_changed");

  auto page = f.call(UITransactionExpensePage, "GET", "/x", {}, {{"id", debit}});
  // The form shows the debit of -12345 cents as a plain amount.
  EXPECT_TRUE(transactionsHas(page.body, "$123.45"));
  // The account made New South Welsh by a property of the state added through its form.
  ASSERT_EQ(tenancytest::addStateProperty(f.h, f.owner, "1 George St", "Sydney", "2000", "NSW"), 303);
  auto req = tenancytest::accountRequest(f.h, f.owner, "GET", "/x", {}, {{"id", debit}});
  http::Response au;
  UITransactionExpensePage(f.h, req, au);
  // Counts the options of the whole page, both selects together. The property made above for the
  // other owner must not be among them; it would raise the number by one.
  long options = 0;
  for (size_t p = 0; (p = au.body.find("<option value=\"", p)) != std::string::npos; ++p) ++options;
  EXPECT_EQ(options, 2 + 2 + 18);  // two empty choices, the two properties, the 18 Australian categories
}

TEST(TransactionsExpense, PastASelectsWorthOfPropertiesThePropertyIsASearch) {
  // An owner with more properties than a select lists: the debit's expense form asks for its
  // property through the type-ahead search (no option per property), and the post still books it.
  T f;
  // This one and those numbered 2 to kPickerListMax + 1 are together one more than a select lists,
  // the smallest number that brings up the search.
  const std::string first = f.property(f.owner, "1 Picker Road");
  for (long i = 2; i <= html::kPickerListMax + 1; ++i) f.property(f.owner, std::to_string(i) + " Picker Road");
  const std::string debit = f.txn(f.owner, -4200, "PLUMBER");
  auto page = f.call(UITransactionExpensePage, "GET", "/x", {}, {{"id", debit}});
  ASSERT_EQ(page.status, 200);
  // The property's select and the listed addresses are gone, with the search address and its
  // script in their place. The category has a short fixed list and stays a select.
  EXPECT_FALSE(transactionsHas(page.body, "<select id=\"property_id\""));
  EXPECT_FALSE(transactionsHas(page.body, "7 Picker Road"));
  EXPECT_TRUE(transactionsHas(page.body, "data-search-url=\"/app/properties/search\""));
  EXPECT_TRUE(transactionsHas(page.body, "/static/search-picker.js"));
  EXPECT_TRUE(transactionsHas(page.body, "<select id=\"expense_category\""));
  EXPECT_EQ(f.call(UITransactionCategoriseExpense, "POST", "/x",
                   {{"property_id", first}, {"expense_category", "repairs"}}, {{"id", debit}})
                .status,
            303);
  EXPECT_EQ(f.col(debit, "expense_property_id"), first);
}

TEST(TransactionsCSV, FormatAndRange) {
  T f;
  // The description has a comma and quotes, so its field must be quoted and the inner quotes
  // doubled. Five cents checks that the amount keeps its zeros: -5 is written as -0.05.
  f.txn(f.owner, -5, "Rent, \"May\"", "2026-02-01");
  f.txn(f.owner, 0, "=cmd", "2026-02-02");
  auto res = f.call(UITransactionsCSV, "GET", "/app/transactions/export.csv");
  ASSERT_EQ(res.status, 200);
  EXPECT_EQ(res.headers.Get("Content-Type"), "text/csv; charset=utf-8");
  // The file name carries today's date in New Zealand, 1 March by the fixed clock.
  EXPECT_EQ(res.headers.Get("Content-Disposition"), "attachment; filename=\"transactions-2026-03-01.csv\"");
  // Newest first, after a byte order mark. The text "=cmd" gets a leading apostrophe, so a
  // spreadsheet reads it as text and not as a formula.
  EXPECT_EQ(res.body,
            "\xEF\xBB\xBF"
            "Date,Description,Amount (NZD),Type,Particulars,Code,Reference,Status\n"
            "2026-02-02,'=cmd,0.00,CREDIT,,,,unmatched\n"
            "2026-02-01,\"Rent, \"\"May\"\"\",-0.05,CREDIT,,,,unmatched\n");
  EXPECT_EQ(
      f.call(UITransactionsCSV, "GET", "/app/transactions/export.csv?from=2026-02-02&to=2026-02-02").body,
      "\xEF\xBB\xBF"
      "Date,Description,Amount (NZD),Type,Particulars,Code,Reference,Status\n2026-02-02,'=cmd,0.00,CREDIT,,,,unmatched\n");
  // A date that cannot be read is refused with 400; the export does not fall back to the full
  // range.
  EXPECT_EQ(f.call(UITransactionsCSV, "GET", "/app/transactions/export.csv?from=yesterday").status, 400);
  EXPECT_EQ(f.call(UITransactionsCSV, "GET", "/app/transactions/export.csv", {}, {}, false, f.other).body,
            "\xEF\xBB\xBF"
            "Date,Description,Amount (NZD),Type,Particulars,Code,Reference,Status\n");
}

TEST(TransactionsSync, DailyLimitRevocationAndTotals) {
  T f;
  f.cfg.AppEnv = "production";
  // No feed runner is set yet, and the answer is the same as for an owner who has a runner but no
  // connection, which is the next check.
  EXPECT_TRUE(
      transactionsHas(transactionsLocation(f.call(UITransactionsSync, "POST", "/x")), "flashErr=No+bank+connections"));
  FakeFeeds feeds;
  f.h.BankFeeds = &feeds;
  EXPECT_TRUE(
      transactionsHas(transactionsLocation(f.call(UITransactionsSync, "POST", "/x")), "flashErr=No+bank+connections"));
  // One connection of one provider. Both feeds are configured in the fake, yet the two syncs that
  // follow make two runs, so a feed without a connection is not fetched.
  f.t->ExecNoRLS("INSERT INTO bank_connections (id, owner_id, provider, account_id) VALUES ($1, $2, 'cdr', 'acc-1')",
                 {runtime::New(), f.owner});
  EXPECT_EQ(transactionsLocation(f.call(UITransactionsSync, "POST", "/x")),
            "/app/transactions?flash=flash.bank_synced|3|2|1");
  // A failing fetch leaves last_synced_at alone: two attempts a day, then "already synced".
  feeds.totals = {};
  EXPECT_EQ(transactionsLocation(f.call(UITransactionsSync, "POST", "/x")),
            "/app/transactions?flash=flash.bank_synced|0|0|0");
  EXPECT_EQ(transactionsLocation(f.call(UITransactionsSync, "POST", "/x")),
            "/app/transactions?flash=flash.already_synced_today");
  // The third sync was turned away before it reached the feed.
  EXPECT_EQ(feeds.runs.size(), 2u);

  // Puts the day's count back to zero, so the next sync is stopped by the feed's failure and not
  // by the limit. The same is done before the revoked case.
  f.t->ExecNoRLS("UPDATE owners SET cdr_syncs_today = 0 WHERE id = $1", {f.owner});
  feeds.fail = true;
  EXPECT_EQ(transactionsLocation(f.call(UITransactionsSync, "POST", "/x")),
            "/app/transactions?flashErr=flash.bank_sync_failed");
  f.t->ExecNoRLS("UPDATE owners SET cdr_syncs_today = 0 WHERE id = $1", {f.owner});
  feeds.fail = false;
  // Revoked access is no exception but a flag in the totals, and it sends the owner to the bank
  // page instead of the list.
  feeds.totals.revoked = true;
  EXPECT_EQ(transactionsLocation(f.call(UITransactionsSync, "POST", "/x")),
            "/app/bank?flashErr=flash.bank_access_revoked");
  // Synced today: nothing runs.
  f.t->ExecNoRLS("UPDATE bank_connections SET last_synced_at = $1", {store::FormatTime(f.clock.Now())});
  // The count stands at one since the last reset, below the limit of two, so it is the
  // connection's last_synced_at of today that stops this sync.
  EXPECT_EQ(transactionsLocation(f.call(UITransactionsSync, "POST", "/x")),
            "/app/transactions?flash=flash.already_synced_today");
}

TEST(Reconcile, FlagsOnlyUnambiguousPairsAndResolvesThem) {
  T f;
  std::string ten = f.tenancy(f.owner, "Ann Lee", 50000);
  // A bank line and a manual line of the same amount, both matched to the one tenancy. Callers
  // give each pair its own amount, so lines of different pairs cannot become candidates for each
  // other.
  auto pair = [&](const std::string& bankDate, const std::string& manualDate, int cents) {
    std::string bank = f.txn(f.owner, cents, "BANK", bankDate, "unmatched", "akahu");
    std::string manual = f.txn(f.owner, cents, "manual", manualDate);
    f.matchTo(bank, ten);
    f.matchTo(manual, ten);
    return std::pair{bank, manual};
  };
  auto [b1, m1] = pair("2026-02-10", "2026-02-11", 50000);
  // The amount and the tenancy agree, but two days are more than the one day allowed.
  auto [b2, m2] = pair("2026-02-10", "2026-02-12", 50001);  // two days apart
  auto [b3, m3] = pair("2026-02-20", "2026-02-20", 50002);
  // Now the bank line b3 has two manual candidates, one on its own day and one a day later. With
  // no way to tell which is the repeat, neither may be flagged.
  std::string m3b = f.txn(f.owner, 50002, "manual again", "2026-02-21");  // a second candidate
  f.matchTo(m3b, ten);
  // An imported line with the amount and tenancy of the first pair, on the bank line's own day. It
  // counts as neither a bank line nor a manual one: as either it would give b1 or m1 a second
  // candidate, and the pair would not be flagged.
  std::string selfHosted = f.txn(f.owner, 50000, "sh", "2026-02-10", "unmatched", "csv_import");
  f.matchTo(selfHosted, ten);
  // A sync's scan looks only at the tenancies of its new matches.
  const std::vector<std::string> none, other{runtime::New()}, mine{ten};
  // An empty list means no tenancy and so finds nothing; it is the null default that means the
  // whole ledger.
  EXPECT_EQ(DetectDuplicatesForOwner(f.h, f.owner, &none), 0);
  EXPECT_EQ(DetectDuplicatesForOwner(f.h, f.owner, &other), 0);
  EXPECT_EQ(f.col(b1, "reconciliation_status"), "fresh");
  EXPECT_EQ(DetectDuplicatesForOwner(f.h, f.owner, &mine), 1);
  // The manual line deleted and entered again: its bank line is fresh once more, for the full scan.
  f.t->WithOwner(f.owner,
                 [&](store::Querier& q) { EXPECT_EQ(ledger::DeleteLine(q, f.owner, m1), ledger::Deleted::Done); });
  // Deleting the manual line also took the flag off its bank line. Without that, b1 would not be
  // fresh and the scan below could not pair it again.
  EXPECT_EQ(f.col(b1, "reconciliation_status"), "fresh");
  m1 = f.txn(f.owner, 50000, "manual", "2026-02-11");
  f.matchTo(m1, ten);
  EXPECT_EQ(DetectDuplicatesForOwner(f.h, f.owner), 1);
  EXPECT_EQ(f.col(b1, "reconciliation_status"), "likely_duplicate_of_manual");
  // The flag is kept on the bank line and points at the manual one, which is why the posts below
  // take the bank line's id.
  EXPECT_EQ(f.col(b1, "replaces_transaction_id"), m1);
  EXPECT_EQ(f.col(b2, "reconciliation_status"), "fresh");
  EXPECT_EQ(f.col(b3, "reconciliation_status"), "fresh");

  auto page = f.call(UIReconcileList, "GET", "/app/transactions/reconcile");
  EXPECT_TRUE(transactionsHas(page.body, "Replace all 1 (recommended)"));
  EXPECT_TRUE(transactionsHas(page.body, "$500"));

  auto res = f.call(UIReconcileReplace, "POST", "/x", {}, {{"bankID", b1}});
  EXPECT_EQ(transactionsLocation(res), "/app/transactions/reconcile?flash=Manual+entry+replaced+with+bank+record");
  EXPECT_EQ(f.col(m1, "match_status"), "ignored");
  EXPECT_EQ(f.col(m1, "reconciliation_status"), "replaced_by_bank");
  // The manual line loses its match along with its status, so the tenancy is left with one payment
  // for the two lines.
  EXPECT_EQ(f.matchOf(m1), "");
  EXPECT_EQ(f.col(b1, "match_status"), "matched");
  EXPECT_EQ(f.col(b1, "reconciliation_status"), "replaced_by_bank");
  // The pair is resolved and no longer flagged, so a second replace changes nothing and answers
  // with an error notice. An id that is no UUID gets a 404 instead.
  EXPECT_EQ(transactionsLocation(f.call(UIReconcileReplace, "POST", "/x", {}, {{"bankID", b1}})),
            "/app/transactions/reconcile?flashErr=Could+not+replace+-+please+retry");
  EXPECT_EQ(f.call(UIReconcileReplace, "POST", "/x", {}, {{"bankID", "nope"}}).status, 404);

  // Keep both once; the second time there is nothing flagged.
  auto [b4, m4] = pair("2026-01-10", "2026-01-10", 40000);
  // Only the new pair is found: the first one is resolved, and lines that are no longer fresh are
  // not looked at again.
  EXPECT_EQ(DetectDuplicatesForOwner(f.h, f.owner), 1);
  EXPECT_EQ(transactionsLocation(f.call(UIReconcileKeepBoth, "POST", "/x", {}, {{"bankID", b4}})),
            "/app/transactions/reconcile?flash=Marked+as+real+coincidence");
  EXPECT_EQ(transactionsLocation(f.call(UIReconcileKeepBoth, "POST", "/x", {}, {{"bankID", b4}})),
            "/app/transactions/reconcile?flashErr=Could+not+update");
  // Keeping both marks the manual line as well as the bank line, so a later scan does not raise
  // the pair again.
  EXPECT_EQ(f.col(m4, "reconciliation_status"), "real_coincidence_kept_both");

  // Bulk: three flagged, one whose manual row is no longer fresh fails.
  std::vector<std::string> banks;
  // Three pairs on 20, 21 and 22 January with amounts of 30000, 30001 and 30002 cents. The days
  // are next to each other, so it is the amounts that keep the pairs apart.
  for (int i = 0; i < 3; ++i)
    banks.push_back(pair("2026-01-2" + std::to_string(i), "2026-01-2" + std::to_string(i), 30000 + i).first);
  EXPECT_EQ(DetectDuplicatesForOwner(f.h, f.owner), 3);
  f.t->WithOwner(f.owner,
                 [&](store::Querier& q) { moneyfixture::flaggedLinesManualNoLongerFresh(q, f.owner, banks[1]); });
  // The pair that cannot be replaced is passed over, and the other two are still done: a failure
  // does not undo the rest. The whole run leaves one entry in the activity log.
  EXPECT_EQ(transactionsLocation(f.call(UIReconcileBulk, "POST", "/x")),
            "/app/transactions/reconcile?flash=Replaced+2+manual+entries");
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE action = 'txn.reconcile.bulk'"), 1);
  EXPECT_TRUE(transactionsHas(f.call(UIReconcileList, "GET", "/x", {}, {}, false, f.other).body,
                              "No duplicates to review. Nicely done."));
}

// Deleting a property has to release the lines that point at it or at its tenancies. The lines
// themselves stay in the ledger, free to be matched or booked again.
TEST(PropertyDelete, ReturnsItsPaymentsAndExpensesToUnmatched) {
  T f;
  std::string ten = f.tenancy(f.owner, "Ann Lee", 50000, "7 Gone St");
  std::string prop;
  f.t->QueryRowNoRLS("SELECT property_id FROM tenancies WHERE id = $1", {ten}).Scan(prop);
  // Ends the tenancy on 1 February, before the fixed today of 1 March, so the property has no
  // current tenancy when it is deleted.
  f.t->ExecNoRLS("UPDATE tenancies SET end_date = '2026-02-01' WHERE id = $1", {ten});
  std::string paid = f.txn(f.owner, 50000);
  f.matchTo(paid, ten);
  std::string expense = f.txn(f.owner, -900, "repair", "2026-02-25");
  f.bookExpense(expense, prop, "repairs");
  auto res = f.call(UIPropertyDeletePost, "POST", "/x", {}, {{"id", prop}});
  ASSERT_EQ(transactionsLocation(res), "/app/properties?flash=flash.property_deleted");
  // The payment reached the property through its tenancy and the expense directly; both have to
  // come back without a trace of it.
  EXPECT_EQ(f.col(paid, "match_status"), "unmatched");
  EXPECT_EQ(f.matchOf(paid), "");
  EXPECT_EQ(f.col(expense, "match_status"), "unmatched");
  EXPECT_EQ(f.col(expense, "expense_property_id"), "");
  EXPECT_EQ(f.col(expense, "expense_category"), "");
}

TEST(TransactionForms, TenancyFieldsPastAListsWorthAreSearched) {
  T f;
  // The fixture has made no tenancy for this owner yet, hence the 0 where the PostgreSQL test
  // passes 2. The last callback cuts the tenancy's id, 36 characters, from the front of the match;
  // a line without a match gives "".
  ledgertest::TenancyFieldsPastAListsWorth(
      f.owner, 0,
      [&](const std::string& sql, store::Args args) {
        f.t->WithOwner(f.owner, [&](store::Querier& q) { q.Exec(sql, args); });
      },
      [&](const std::function<void(store::Querier&)>& step) { f.t->WithOwner(f.owner, step); },
      [&] { return f.call(UITransactionNew, "GET", "/app/transactions/new").body; },
      [&](const std::string& id) {
        return f.call(UITransactionMatchPage, "GET", "/x", {}, {{"id", id}}).body;
      },
      [&](const std::string& id, const std::string& tenancy) {
        std::string to =
            transactionsLocation(f.call(UITransactionMatchSave, "POST", "/x", {{"tenancy_id", tenancy}}, {{"id", id}}));
        // A refused save has no redirect and starts no follow-ups, so waiting for them would take
        // up the full ten seconds.
        if (!to.empty()) f.rec.waitFor(3);  // dismiss, xero, receipt: the background work ends within the test
        return to;
      },
      [&](const std::string& id) { return f.matchOf(id).substr(0, 36); });
}
