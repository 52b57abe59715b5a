// The money ledger on PostgreSQL with row-level security, as the application role: listing with
// older pages, manual entry, matching with learning, run matching, expense booking, the CSV, sync
// counting and the duplicate queue for one owner; another owner's ids answer 404 or 422 and
// change nothing.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include <chrono>

#include "handler/bank_feed_runner.h"
#include "handler/ledger/transaction_forms_cases.h"
#include "handler/ledger/transactions.h"
#include "handler/ledger/transactions_search_cases.h"
#include "http/url.h"
#include "ledger/money_seed_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// 2026-03-01 13:00 in New Zealand.
const runtime::TimePoint kTransactionsPgNow = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
// The two owners the fixture is opened with. Its constructor writes the property, the tenant, both
// tenancies and the rent under A, so B starts with nothing that its own requests could match or
// book to.
const std::string kTransactionsPgA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kTransactionsPgB = "bbbbbbbb-0000-4000-8000-000000000002";

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// Answers as if any feed were configured and fetches nothing. The sync notice expected below is
// "3|2|1": the first, second and fourth totals reach it, while the third, 0, is left out.
struct Feeds : BankFeedRunner {
  bool Configured(BankFeed) const override { return true; }
  BankSyncTotals Run(BankFeed, const std::string&, int) override { return {3, 2, 0, 1, false}; }
};

// One owner's ledger in a PostgreSQL test database, with the handlers called directly. The clock
// is declared before the store that holds its address, and members are destroyed in reverse order,
// so the store goes first.
struct TransactionsPgPG {
  runtime::FakeClock clock{kTransactionsPgNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;
  Feeds feeds;
  std::string prop = runtime::New(), jane = runtime::New(), t1 = runtime::New(), t2 = runtime::New();

  // Seeds owner A: the property and the tenant come first because both tenancies refer to them.
  // The rent of 45000 cents is set on the property from 2026-01-05, so it is the rent of t1 and t2
  // alike.
  TransactionsPgPG() {
    db = pgtest::OpenWithTwoOwners("transactions", kTransactionsPgA, kTransactionsPgB, &clock);
    db->WithOwner(kTransactionsPgA, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
          {prop, kTransactionsPgA});
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Smith')",
             {jane, kTransactionsPgA});
      // Two tenancies with the same property, tenant and start date. Neither a name nor an amount
      // can tell them apart, which is what lets the run-matching step show that a learnt reference
      // decides.
      for (const auto& t : {t1, t2})
        q.Exec(
            "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ($1::uuid, "
            "$2::uuid, $3::uuid, $4::uuid, '2026-01-05', NOW())",
            {t, kTransactionsPgA, prop, jane});
      moneyseed::rent(q, kTransactionsPgA, prop, "2026-01-05", 45000);
    });
    // The handler keeps plain pointers into this object, so the fixture has to stay where it was
    // built. BankFeeds is not set here; the sync step sets it when it gets there.
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
    cfg.AppEnv = "production";
  }
  // Runs a handler without the router: the owner and locale go straight into the request context,
  // and path values such as the id come from params. A handler that takes its input from params
  // and the body can therefore be given "/x" as its target; the list and the CSV need the real one
  // for their query.
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
                      std::vector<std::pair<const char*, std::string>> params = {}, const std::string& body = "") {
    http::Request r;
    http::SetTarget(r, target);
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    r.body = body;
    if (!body.empty()) r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    for (const auto& [k, v] : params) r.params.emplace_back(k, v);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  void exec(const std::string& owner, const std::string& sql, store::Args args) {
    db->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
  // Reads one text value in the owner's scope. Callers cast ids and numbers with ::text, and use
  // COALESCE where the column may be NULL, so that the value fits a string.
  std::string text(const std::string& owner, const std::string& sql, store::Args args) {
    std::string v;
    db->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v;
  }
  // Stores a line through the ledger itself, past the form's checks. Repeat::Store lets tests add
  // lines that look alike, and value() fails the test if no id comes back. No type is set: the CSV
  // expected below shows such a line as CREDIT even at -99.00.
  std::string txn(const std::string& owner, int cents, const std::string& date, const std::string& desc = "x",
                  const std::string& source = "manual", const std::optional<std::string>& reference = std::nullopt) {
    ledger::NewLine line;
    line.TxnDate = date;
    line.Description = desc;
    line.AmountCents = cents;
    line.Source = source;
    line.Reference = reference;
    std::string id;
    db->WithOwner(owner,
                  [&](store::Querier& q) { id = ledger::RecordLine(q, owner, line, ledger::Repeat::Store).value(); });
    return id;
  }
  // Joins both status columns, as in "unmatched/fresh", so one comparison covers the two. The read
  // runs in the given owner's scope, so a line of B has to be asked for as B.
  std::string status(const std::string& id, const std::string& owner = kTransactionsPgA) {
    return text(owner, "SELECT match_status || '/' || reconciliation_status FROM transactions WHERE id = $1::uuid",
                {id});
  }
};

std::string location(const http::Response& r) { return r.headers.Get("Location"); }

}  // namespace

// One long scenario whose steps build on each other: the later page counts, the CSV and the
// ownership checks rely on the lines and statuses left by the earlier steps. A line added near the
// top changes the 210 rows expected further down.
TEST(TransactionsOnPostgres, OneOwnersLedgerOnly) {
  TransactionsPgPG f;
  // Entry with a tenancy: matched and learned; twice on different days makes the pattern count 2.
  for (const char* date : {"2026-02-01", "2026-02-08"}) {
    // The amount 450 is stored as 45000 cents and "FLAT+3" decodes to "FLAT 3", which is learnt in
    // lower case as "flat 3". The two dates differ, so the second post does not run into the guard
    // against a repeated day and amount.
    auto res = f.call(UITransactionCreate, kTransactionsPgA, "POST", "/app/transactions/new", {},
                      "txn_date=" + std::string(date) + "&description=rent&amount=450&tenancy_id=" + f.t2 +
                          "&meta_reference=FLAT+3");
    EXPECT_EQ(location(res), "/app/transactions?flash=flash.txn_added") << res.body;
  }
  EXPECT_EQ(f.text(kTransactionsPgA,
                   "SELECT hit_count::text FROM learned_match_patterns WHERE pattern_value = 'flat 3'", {}),
            "2");

  // Run matching: the learned pattern beats the exact name; both tenancies share the rent.
  std::string learned = f.txn(kTransactionsPgA, 45000, "2026-02-20", "JANE SMITH RENT", "manual", "FLAT 3");
  // No reference and no name, and an amount that equals the rent of both tenancies: nothing
  // prefers one, so the line has to stay unmatched. That is why the run below reports 1 and not 2.
  std::string ambiguous = f.txn(kTransactionsPgA, 45000, "2026-02-21", "rent");
  EXPECT_EQ(location(f.call(UITransactionsRunMatch, kTransactionsPgA, "POST", "/x")),
            "/app/transactions?flash=flash.txn_matched_count|1");
  // The match points at t2, the tenancy both entries above were posted to, and is recorded as
  // learned with confidence 90.
  EXPECT_EQ(f.text(kTransactionsPgA,
                   "SELECT tenancy_id::text || ' ' || match_type || ' ' || confidence FROM transaction_matches WHERE "
                   "transaction_id = $1::uuid",
                   {learned}),
            f.t2 + " learned 90");
  EXPECT_EQ(f.status(ambiguous), "unmatched/fresh");

  // Manual match, re-pointed; expense booking; ignore and restore.
  EXPECT_EQ(location(f.call(UITransactionMatchSave, kTransactionsPgA, "POST", "/x", {{"id", ambiguous}},
                            "tenancy_id=" + f.t1)),
            "/app/transactions?flash=flash.txn_matched");
  // Saving again for a line that is already matched moves it from t1 to t2 and answers with the
  // same notice as a first match.
  EXPECT_EQ(location(f.call(UITransactionMatchSave, kTransactionsPgA, "POST", "/x", {{"id", ambiguous}},
                            "tenancy_id=" + f.t2)),
            "/app/transactions?flash=flash.txn_matched");
  std::string debit = f.txn(kTransactionsPgA, -9900, "2026-02-22", "plumber");
  EXPECT_EQ(location(f.call(UITransactionCategoriseExpense, kTransactionsPgA, "POST", "/x", {{"id", debit}},
                            "property_id=" + f.prop + "&expense_category=repairs")),
            "/app/transactions?flash=flash.expense_categorised");
  EXPECT_EQ(f.status(debit), "expense/fresh");
  // Restoring works on a booked expense as well as on an ignored line. The ignore after it leaves
  // the debit "ignored", the state that the ownership checks, the search and the CSV below expect.
  EXPECT_EQ(location(f.call(UITransactionUnignore, kTransactionsPgA, "POST", "/x", {{"id", debit}})),
            "/app/transactions?flash=flash.txn_restored");
  EXPECT_EQ(location(f.call(UITransactionIgnore, kTransactionsPgA, "POST", "/x", {{"id", debit}})),
            "/app/transactions?flash=flash.txn_ignored");

  // Owner B: A's transaction is unknown, A's tenancy and property invalid; nothing changes.
  std::string theirs = f.txn(kTransactionsPgB, -100, "2026-02-22");
  EXPECT_EQ(f.call(UITransactionIgnore, kTransactionsPgB, "POST", "/x", {{"id", debit}}).status, 404);
  EXPECT_EQ(f.call(UITransactionMatchPage, kTransactionsPgB, "GET", "/x", {{"id", ambiguous}}).status, 404);
  // Both ids belong to A here, and the unknown transaction decides the answer: 404. In the next
  // call the transaction is B's own, so the tenancy is what fails and the answer is 422.
  EXPECT_EQ(
      f.call(UITransactionMatchSave, kTransactionsPgB, "POST", "/x", {{"id", ambiguous}}, "tenancy_id=" + f.t1).status,
      404);
  EXPECT_EQ(
      f.call(UITransactionMatchSave, kTransactionsPgB, "POST", "/x", {{"id", theirs}}, "tenancy_id=" + f.t1).status,
      422);
  EXPECT_EQ(f.call(UITransactionCategoriseExpense, kTransactionsPgB, "POST", "/x", {{"id", theirs}},
                   "property_id=" + f.prop + "&expense_category=rates")
                .status,
            422);
  // The refused match and the refused booking left B's line as it was recorded, and B's attempt to
  // ignore A's debit changed nothing there either.
  EXPECT_EQ(f.status(theirs, kTransactionsPgB), "unmatched/fresh");
  EXPECT_EQ(f.status(debit), "ignored/fresh");
  auto theirList = f.call(UITransactionsList, kTransactionsPgB, "GET", "/app/transactions?show=all");
  EXPECT_EQ(theirList.body.find("JANE SMITH"), std::string::npos);

  // The list's older pages walk every row once, forty a page; the search runs on PostgreSQL too.
  for (int i = 0; i < 205; ++i) f.txn(kTransactionsPgA, -1 - i, "2026-01-0" + std::to_string(1 + i % 9));
  std::set<std::string> seen;
  long pages = 0;
  std::string path = "/app/transactions?show=all";
  // Follows the list by the link in the page itself, so the cursor is tested as the page writes
  // it. The loop ends when a page holds no such link.
  while (!path.empty()) {
    auto page = f.call(UITransactionsList, kTransactionsPgA, "GET", path);
    ASSERT_EQ(page.status, 200);
    ++pages;
    const std::string mark = "<tr class=\"hover:bg-gray-50\" id=\"txn-";
    // A row's id is the 36 characters of UUID text after the mark. insert() reports false for an
    // id seen before, so a row repeated on a later page fails here, while a skipped one shows in
    // the total below.
    for (size_t p = 0; (p = page.body.find(mark, p)) != std::string::npos; ++p)
      EXPECT_TRUE(seen.insert(page.body.substr(p + mark.size(), 36)).second);
    size_t at = page.body.find("?show=all&amp;before=");
    path.clear();
    if (at == std::string::npos) break;
    // The link is HTML text, so its "&amp;" has to become "&" before it can serve as a request
    // target. One replacement is enough: the link has a single separator, the one before
    // "before=".
    std::string href = page.body.substr(at, page.body.find('"', at) - at);
    href.replace(href.find("&amp;"), 5, "&");
    path = "/app/transactions" + href;
  }
  EXPECT_EQ(seen.size(), 210u);  // five rows above and 205 debits
  // 210 rows at forty a page make five full pages and a sixth with the last 10.
  EXPECT_EQ(pages, 6);
  // The debit is ignored by now, so show=all is needed to find it. The check looks for the cell's
  // own lower-case text between tags, which the typed "PLUMB" echoed in the search box could not
  // satisfy.
  auto found = f.call(UITransactionsList, kTransactionsPgA, "GET", "/app/transactions?show=all&q=PLUMB");
  EXPECT_NE(found.body.find(">plumber<"), std::string::npos);
  EXPECT_EQ(
      f.call(UITransactionsList, kTransactionsPgB, "GET", "/app/transactions?show=all&q=PLUMB").body.find(">plumber<"),
      std::string::npos);

  // CSV and sync.
  auto csv =
      f.call(UITransactionsCSV, kTransactionsPgA, "GET", "/app/transactions/export.csv?from=2026-02-22&to=2026-02-22");
  // Both ends of the range count, so from and to on the same day give that day. The lines of 20
  // and 21 February fall outside it, and B's line of 22 February stays out because it is another
  // owner's.
  EXPECT_EQ(csv.body,
            "\xEF\xBB\xBF"
            "Date,Description,Amount (NZD),Type,Particulars,Code,Reference,Status\n"
            "2026-02-22,plumber,-99.00,CREDIT,,,,ignored\n");
  f.h.BankFeeds = &f.feeds;
  f.exec(kTransactionsPgA,
         "INSERT INTO bank_connections (id, owner_id, provider, account_id) VALUES ($1::uuid, $2::uuid, 'cdr', 'a')",
         {runtime::New(), kTransactionsPgA});
  EXPECT_EQ(location(f.call(UITransactionsSync, kTransactionsPgA, "POST", "/x")),
            "/app/transactions?flash=flash.bank_synced|3|2|1");
  // One sync adds one to the owner's count for the day, whatever number of lines it brought in.
  EXPECT_EQ(f.text(kTransactionsPgA, "SELECT cdr_syncs_today::text FROM owners WHERE id = $1::uuid",
                   {kTransactionsPgA}),
            "1");
}

// A pair is flagged and resolved by its owner, while the other owner's scan finds nothing and
// their replace changes nothing.
TEST(TransactionsOnPostgres, DuplicateQueue) {
  TransactionsPgPG f;
  // Same amount, one day apart and, after the loop, the same tenancy: the widest date gap that
  // still counts as a pair. The source "cdr" makes the first a bank line; the second keeps the
  // default "manual".
  std::string bank = f.txn(kTransactionsPgA, 50000, "2026-02-10", "BANK", "cdr"),
              manual = f.txn(kTransactionsPgA, 50000, "2026-02-11", "typed");
  for (const auto& id : {bank, manual}) {
    f.db->WithOwner(kTransactionsPgA, [&](store::Querier& q) {
      EXPECT_TRUE(ledger::Match(q, kTransactionsPgA, id, ledger::MatchTo{f.t1}, ledger::Rematch::OnlyUnmatched));
    });
  }
  EXPECT_EQ(DetectDuplicatesForOwner(f.h, kTransactionsPgB), 0);
  EXPECT_EQ(DetectDuplicatesForOwner(f.h, kTransactionsPgA), 1);
  // B gets the general error notice rather than a 404, and the status read after it shows that A's
  // pair is still flagged and open for A's own replace.
  EXPECT_EQ(location(f.call(UIReconcileReplace, kTransactionsPgB, "POST", "/x", {{"bankID", bank}})),
            "/app/transactions/reconcile?flashErr=Could+not+replace+-+please+retry");
  EXPECT_EQ(f.status(bank), "matched/likely_duplicate_of_manual");
  EXPECT_EQ(location(f.call(UIReconcileReplace, kTransactionsPgA, "POST", "/x", {{"bankID", bank}})),
            "/app/transactions/reconcile?flash=Manual+entry+replaced+with+bank+record");
  // Both lines end as replaced_by_bank. What tells them apart is the match status: the manual line
  // is set aside as ignored and the bank line stays matched, so the payment counts once.
  EXPECT_EQ(f.status(manual), "ignored/replaced_by_bank");
  EXPECT_EQ(f.status(bank), "matched/replaced_by_bank");
}

TEST(TransactionsOnPostgres, ExpensePropertyPastASelectsWorthIsSearched) {
  // The fixture's property and a select's worth more: the debit's expense form asks for the
  // property through the search, and the post books the one chosen; another owner's stays refused.
  TransactionsPgPG f;
  // These kPickerListMax properties and the fixture's own make one more than a select lists. Their
  // numbers start at 2, so the last is kPickerListMax + 1.
  for (long i = 1; i <= html::kPickerListMax; ++i)
    f.exec(kTransactionsPgA,
           "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
           {runtime::New(), kTransactionsPgA, std::to_string(i + 1) + " Picker Road"});
  const std::string theirs = runtime::New();
  f.exec(kTransactionsPgB,
         "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '9 B St', 'Napier')",
         {theirs, kTransactionsPgB});
  const std::string debit = f.txn(kTransactionsPgA, -4200, "2026-02-20", "PLUMBER");
  auto page = f.call(UITransactionExpensePage, kTransactionsPgA, "GET", "/x", {{"id", debit}});
  ASSERT_EQ(page.status, 200);
  // Neither a select nor any sign of a listed address may be in the page; the search address has
  // to be there in their place.
  EXPECT_EQ(page.body.find("<select id=\"property_id\""), std::string::npos);
  EXPECT_EQ(page.body.find("7 Picker Road"), std::string::npos);
  EXPECT_NE(page.body.find("data-search-url=\"/app/properties/search\""), std::string::npos);
  // The search picker sends a bare id, so the post has to check ownership itself: B's property is
  // refused with 422 and the debit remains open for the booking that follows.
  EXPECT_EQ(f.call(UITransactionCategoriseExpense, kTransactionsPgA, "POST", "/x", {{"id", debit}},
                   "property_id=" + theirs + "&expense_category=repairs")
                .status,
            422);
  EXPECT_EQ(f.call(UITransactionCategoriseExpense, kTransactionsPgA, "POST", "/x", {{"id", debit}},
                   "property_id=" + f.prop + "&expense_category=repairs")
                .status,
            303);
  EXPECT_EQ(f.text(kTransactionsPgA,
                   "SELECT COALESCE(expense_property_id::text, '') FROM transactions WHERE id = $1::uuid", {debit}),
            f.prop);
}

TEST(TransactionsOnPostgres, TenancyFieldsPastAListsWorthAreSearched) {
  TransactionsPgPG f;
  // Hands the shared case this fixture's way of running SQL and ledger steps in A's scope, the two
  // forms, the save and a read of the stored match. The 2 is the number of tenancies the fixture
  // has already given A.
  ledgertest::TenancyFieldsPastAListsWorth(
      kTransactionsPgA, 2, [&](const std::string& sql, store::Args args) { f.exec(kTransactionsPgA, sql, args); },
      [&](const std::function<void(store::Querier&)>& step) { f.db->WithOwner(kTransactionsPgA, step); },
      [&] { return f.call(UITransactionNew, kTransactionsPgA, "GET", "/app/transactions/new").body; },
      [&](const std::string& id) {
        return f.call(UITransactionMatchPage, kTransactionsPgA, "GET", "/x", {{"id", id}}).body;
      },
      [&](const std::string& id, const std::string& tenancy) {
        return location(
            f.call(UITransactionMatchSave, kTransactionsPgA, "POST", "/x", {{"id", id}}, "tenancy_id=" + tenancy));
      },
      [&](const std::string& id) {
        // MAX yields a row even when the line has no match, and COALESCE turns its NULL into '',
        // so an unmatched line reads as an empty id.
        return f.text(
            kTransactionsPgA,
            "SELECT COALESCE(MAX(tenancy_id::text), '') FROM transaction_matches WHERE transaction_id = $1::uuid",
            {id});
      });
}

TEST(TransactionsOnPostgres, SearchShowsWhatThePlainStatementFinds) {
  TransactionsPgPG f;
  // The scope callback takes the owner as an argument because the case writes lines for both
  // accounts; the list is read as A alone.
  ledgertest::SearchShowsWhatThePlainStatementFinds(
      kTransactionsPgA, kTransactionsPgB,
      [&](const std::string& who, const std::function<void(store::Querier&)>& fn) { f.db->WithOwner(who, fn); },
      [&](const std::string& path) { return f.call(UITransactionsList, kTransactionsPgA, "GET", path).body; });
}

}  // namespace handler
