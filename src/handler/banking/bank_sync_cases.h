// The bank-feed sync's scenarios, run on SQLite and on PostgreSQL: owner A's Akahu and
// open-banking connections against the loopback fakes, owner B holding identical rows that A's
// sync must never read, match, flag or change.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "bankfeed/cdr.h"
#include "bankfeed/testing/fakes.h"
#include "handler/banking/bank_sync.h"
#include "handler/handler.h"
#include "ledger/money_seed_testing.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace banksynctest {

using bankfake::json;

// Monday 2024-05-06, 12:00 in New Zealand.
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2024} / 5 / 6};
// The letter a is a hex digit, so 64 of them pass the key format that encryptToken requires; any
// other length would make it throw before a connection row is stored.
inline const std::string kTokenKey(64, 'a');

// One database's worth of scenario state: the handler under test, its settings and the ids of two
// owners. The settings are held by reference, and scenarios change them after sync has been built,
// so a new value has to take effect on the next run. Members initialise in declaration order, so h
// must stay above sync, whose initialiser uses it.
struct Env {
  handler::Handler& h;
  runtime::Config& cfg;
  std::string a, b;
  handler::BankSync sync{h};
  // Counts connections for both owners together and is not reset, so no two rows made through one
  // Env share a connected_at.
  int connections = 0;

  // Each call opens its own WithOwner scope, so the seeding helpers issue their inserts one after
  // another instead of as a single unit.
  void exec(const std::string& owner, const std::string& sql, store::Args args) {
    h.DB->WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, args); });
  }
  // Expects a query that yields one text column. Callers wrap nullable columns in COALESCE, so an
  // empty string here means the stored value is NULL.
  std::string text(const std::string& owner, const std::string& sql, store::Args args) {
    std::string v;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v;
  }
  long count(const std::string& owner, const std::string& sql, store::Args args) {
    long v = 0;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v;
  }
  // A property with Jane Smith's tenancy at 500.00 a week, from 2024-01-01.
  void tenancy(const std::string& owner) {
    // The ids are made up front because the tenancy row has to name both the property and the
    // tenant, which are inserted first.
    const std::string prop = runtime::New(), jane = runtime::New();
    exec(
        owner,
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
        {prop, owner});
    exec(owner, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jane Smith')",
         {jane, owner});
    exec(owner,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ($1::uuid, "
         "$2::uuid, $3::uuid, $4::uuid, '2024-01-01', NOW())",
         {runtime::New(), owner, prop, jane});
    // The amount is in cents, 50000 for 500.00, and the tenancy only attracts a credit in the sync
    // scenarios because their rent lines carry the same figure.
    h.DB->WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, prop, "2024-01-01", 50000); });
  }
  std::string connection(const std::string& owner, const std::string& provider, const std::string& display,
                         const std::string& account, const std::string& token) {
    // The token is sealed on the way in, since the sync decrypts what it reads and treats plain
    // text as an error. The display text fills both display_name and account_name, which is why
    // error messages can be checked against it.
    const std::string id = runtime::New();
    // Connected a second apart, so their order is fixed.
    exec(owner,
         "INSERT INTO bank_connections (id, owner_id, provider, display_name, account_name, account_id, user_token, "
         "connected_at) VALUES ($1::uuid, $2::uuid, $3, $4, $4, $5, $6, $7::timestamptz)",
         {id, owner, provider, display, account, handler::encryptToken(h, token),
          kNow - std::chrono::hours(1) + std::chrono::seconds(++connections)});
    return id;
  }
  std::string manual(const std::string& owner, const std::string& date, long cents, const std::string& desc) {
    std::string id;
    h.DB->WithOwner(owner, [&](store::Querier& q) { id = moneyseed::line(q, owner, date, cents, desc); });
    return id;
  }
  // Owner B's rows: what A's sync must leave exactly as they are.
  std::string ownerBState() {
    // Flattens the rows into one string so a single comparison catches any change: a new or
    // altered ledger line, a match, a connection status or a sync time.
    std::string s;
    h.DB->WithOwnerRead(b, [&](store::Querier& q) {
      // The fixed order keeps the string stable between calls, and COALESCE turns a missing link
      // into an empty last field.
      auto rows = q.Query(
          "SELECT description, match_status, reconciliation_status, COALESCE(replaces_transaction_id::text, '') "
          "FROM transactions WHERE owner_id = $1::uuid ORDER BY description",
          {b});
      while (rows.Next()) {
        std::string d, m, r, x;
        rows.Scan(d, m, r, x);
        s += d + "/" + m + "/" + r + "/" + x + ";";
      }
      long n = 0;
      q.QueryRow("SELECT COUNT(*) FROM transaction_matches WHERE owner_id = $1::uuid", {b}).Scan(n);
      s += "matches=" + std::to_string(n);
      // Ordering by provider is enough while this owner holds one connection per provider, as in
      // the scenarios here; a second one would leave their order open.
      auto conns = q.Query(
          "SELECT connection_status, COALESCE(last_synced_at::text, '') FROM bank_connections "
          "WHERE owner_id = $1::uuid ORDER BY provider",
          {b});
      while (conns.Next()) {
        std::string st, ls;
        conns.Scan(st, ls);
        s += ";" + st + "/" + ls;
      }
    });
    return s;
  }
};

// Returns the exception's text, or an empty string when nothing was thrown, so both the failure
// and its wording can be checked in one expression.
inline std::string failure(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

// The steps build on each other's rows: missing settings, a first sync, a repeat, an inactive
// account, then a refused token. Moving one changes the counts expected by those after it.
inline void AkahuSync(Env& e) {
  bankfake::FakeAkahu fake;
  e.cfg.AkahuBaseURL = fake.baseURL();
  // There are no connections yet either, so this also fixes that the app token is checked before
  // the connections are looked at.
  EXPECT_EQ(failure([&] { e.sync.runAkahuSync({}, e.a, 90); }), "akahu app token not configured");
  e.cfg.AkahuAppToken = fake.appToken;
  EXPECT_EQ(failure([&] { e.sync.runAkahuSync({}, e.a, 90); }),
            "no bank accounts connected - add one under Bank Accounts");

  // Both owners get the same account id, token and ledger rows, so a query that forgot its owner
  // filter would show up as a change in the second owner's state.
  for (const auto& o : {e.a, e.b}) {
    e.tenancy(o);
    e.connection(o, "akahu", "Rent", "acc_1", fake.userToken);
    e.manual(o, "2024-05-02", 7700, "cash from Bob");
    e.manual(o, "2024-04-20", 50000, "JANE SMITH RENT");  // B's unmatched credit A's sync must not link
  }
  // A's old manual rent row is linked by A's sync; B's stays as it is.
  const std::string before = e.ownerBState();

  // Eight lines come in and six are stored: the second trans_2 repeats an id and the last line has
  // none. Debits arrive with both signs to show that 12.5 and -12.5 each end up as -1250 cents.
  // May is UTC+12 in New Zealand, so 13:30 UTC on 1 May is 01:30 on 2 May, the date of the manual
  // cash entry.
  json lines = json::array({
      bankfake::FakeAkahu::Line("trans_1", "2024-05-01T01:00:00.000Z", 500, "CREDIT", "JANE SMITH RENT"),  // Wed 1 May
      bankfake::FakeAkahu::Line("trans_2", "2024-04-30T01:00:00.000Z", 12.5, "DEBIT", "rates"),
      bankfake::FakeAkahu::Line("trans_3", "2024-05-02T01:00:00.000Z", -12.5, "DEBIT", "repairs"),
      bankfake::FakeAkahu::Line("trans_4", "2024-05-03T01:00:00.000Z", -12.5, "EFTPOS", "hardware"),
      bankfake::FakeAkahu::Line("trans_2", "2024-04-30T01:00:00.000Z", 12.5, "DEBIT", "rates again"),
      bankfake::FakeAkahu::Line("trans_5", "2024-05-01T13:30:00.000Z", 77, "CREDIT", "BOB"),    // NZ 2 May
      bankfake::FakeAkahu::Line("trans_6", "2024-05-01T14:30:00.000Z", 77, "CREDIT", "ALICE"),  // NZ 2 May
      bankfake::FakeAkahu::Line("", "2024-05-01T14:30:00.000Z", 1, "CREDIT", "no id"),
  });
  fake.pages = {lines};
  handler::SyncResult r = e.sync.runAkahuSync({}, e.a, 90);
  EXPECT_FALSE(r.Err) << *r.Err;
  EXPECT_EQ(r.Fetched, 8);
  EXPECT_EQ(r.Inserted, 6);
  EXPECT_EQ(r.Inserted + r.Skipped, r.Fetched);
  EXPECT_EQ(r.Matched, 2);  // the new credit and A's old manual rent row
  auto seen = fake.requests();
  // Must stop the scenario here, because the next check indexes the second request.
  ASSERT_GE(seen.size(), 2u);
  // The window counts back from the New Zealand date of the fixed clock: 6 May 2024 less 90 days
  // is 6 February, with the leap day included.
  EXPECT_EQ(seen[1].target, "/v1/accounts/acc_1/transactions?start=2024-02-06");
  // Joins five columns into one string so that a row is checked whole. Lines from Akahu are stored
  // with the source cdr as well.
  auto row = [&](const std::string& pid) {
    return e.text(e.a,
                  "SELECT amount_cents || '|' || txn_date::text || '|' || match_status || '|' || reconciliation_status "
                  "|| '|' || source FROM transactions WHERE owner_id = $1::uuid AND provider_id = $2",
                  {e.a, pid});
  };
  EXPECT_EQ(row("trans_1"), "50000|2024-05-01|matched|fresh|cdr");
  // Debits keep their sign rule and stay unmatched in the week of the linked Wednesday credit.
  EXPECT_EQ(row("trans_2"), "-1250|2024-04-30|unmatched|fresh|cdr");
  EXPECT_EQ(row("trans_3"), "-1250|2024-05-02|unmatched|fresh|cdr");
  EXPECT_EQ(row("trans_4"), "-1250|2024-05-03|unmatched|fresh|cdr");
  // The first line repeating the manual entry is flagged to it; the second is not.
  EXPECT_EQ(row("trans_5"), "7700|2024-05-02|unmatched|likely_duplicate_of_manual|cdr");
  EXPECT_EQ(row("trans_6"), "7700|2024-05-02|unmatched|fresh|cdr");
  // The join compares owners as well as ids, so a link to another owner's row would not be found.
  EXPECT_EQ(e.text(e.a,
                   "SELECT t.description FROM transactions d JOIN transactions t ON t.id = d.replaces_transaction_id "
                   "AND t.owner_id = d.owner_id WHERE d.owner_id = $1::uuid AND d.provider_id = 'trans_5'",
                   {e.a}),
            "cash from Bob");
  EXPECT_NE(e.text(e.a, "SELECT COALESCE(last_synced_at::text, '') FROM bank_connections WHERE owner_id = $1::uuid",
                   {e.a}),
            "");
  EXPECT_EQ(e.ownerBState(), before);

  // Run again: nothing new, nothing matched twice.
  r = e.sync.runAkahuSync({}, e.a, 90);
  EXPECT_EQ(r.Inserted, 0);
  EXPECT_EQ(r.Matched, 0);
  // The fake still serves the same page, so each fetched line is recognised as stored and counted
  // as skipped.
  EXPECT_EQ(r.Skipped, r.Fetched);
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM transaction_matches WHERE owner_id = $1::uuid", {e.a}), 2);

  // A second connection: the first one's inactive account no longer stops it.
  e.connection(e.a, "akahu", "Savings", "acc_2", fake.userToken);
  // The lower-case status of acc_2 must still count as active, as its one line is expected to be
  // stored.
  fake.accounts = json::array({{{"_id", "acc_1"}, {"name", "Rent"}, {"status", "INACTIVE"}},
                               {{"_id", "acc_2"}, {"name", "Savings"}, {"status", "active"}}});
  fake.pages = {
      json::array({bankfake::FakeAkahu::Line("trans_9", "2024-05-05T01:00:00.000Z", 3, "CREDIT", "interest")})};
  r = e.sync.runAkahuSync({}, e.a, 90);
  ASSERT_TRUE(r.Err);
  EXPECT_EQ(*r.Err, "bank account \"Rent\" is inactive - please reconnect via Bank Accounts");
  EXPECT_EQ(r.Inserted, 1);
  EXPECT_EQ(e.text(e.a,
                   "SELECT connection_status FROM bank_connections WHERE owner_id = $1::uuid AND account_id = 'acc_1'",
                   {e.a}),
            "INACTIVE");
  fake.accountsStatus = 401;
  r = e.sync.runAkahuSync({}, e.a, 90);
  // Both connections fail now, and Err keeps the failure of the one connected first. The count of
  // two below also shows that a connection already marked INACTIVE is tried again on the next
  // sync.
  EXPECT_EQ(*r.Err, "bank connection \"Rent\" has been revoked - please reconnect via Bank Accounts");
  EXPECT_EQ(e.count(e.a,
                    "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid AND connection_status = 'REVOKED'",
                    {e.a}),
            2);
  EXPECT_EQ(e.ownerBState(), before);
  // The ledger's runner reports a feed that synced nothing as failed.
  EXPECT_NE(failure([&] { e.sync.Run(handler::BankFeed::Akahu, e.a, 90); }), "");
}

// A batch that dies after its 100th insert leaves nothing; the next sync stores each line once.
inline void AkahuCrashSafety(Env& e) {
  bankfake::FakeAkahu fake;
  e.cfg.AkahuBaseURL = fake.baseURL();
  e.cfg.AkahuAppToken = fake.appToken;
  e.connection(e.a, "akahu", "Rent", "acc_1", fake.userToken);
  // Ids, amounts and the final argument differ on each line, so none can be dropped as a repeat of
  // another and the stored total must be exactly 2000.
  json lines = json::array();
  for (int i = 0; i < 2000; ++i)
    lines.push_back(bankfake::FakeAkahu::Line("t" + std::to_string(i), "2024-04-01T01:00:00.000Z", 1 + i, "DEBIT", "x",
                                              "", "", "h" + std::to_string(i)));
  fake.pages = {lines};
  // Throws from inside the batch's transaction, so the hundred rows already inserted have to roll
  // back with it. The sync reports this in Err instead of throwing.
  e.sync.afterInsert = [](long n) {
    if (n == 100) throw std::runtime_error("failpoint: killed after insert 100");
  };
  handler::SyncResult r = e.sync.runAkahuSync({}, e.a, 90);
  ASSERT_TRUE(r.Err);
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {e.a}), 0);
  // The sync time must stay unset along with the rows; a connection stamped here would look synced
  // although nothing was stored.
  EXPECT_EQ(e.text(e.a, "SELECT COALESCE(last_synced_at::text, '') FROM bank_connections WHERE owner_id = $1::uuid",
                   {e.a}),
            "");
  // Without clearing the hook, the retry would stop at its hundredth insert again.
  e.sync.afterInsert = nullptr;
  r = e.sync.runAkahuSync({}, e.a, 90);
  EXPECT_FALSE(r.Err);
  EXPECT_EQ(r.Inserted, 2000);
  r = e.sync.runAkahuSync({}, e.a, 90);
  EXPECT_EQ(r.Inserted, 0);
  EXPECT_EQ(e.count(e.a, "SELECT COUNT(*) FROM transactions WHERE owner_id = $1::uuid", {e.a}), 2000);
}

inline void CDRSync(Env& e) {
  // Being static, the key pair is generated on the first call and reused when the scenario runs
  // again on another database.
  static const auto key = bankfake::NewRSAKey();
  // Two banks with the same client and key, so one can be made to refuse requests while the other
  // keeps answering.
  bankfake::FakeBank bank("client-1", key.second), other("client-1", key.second);
  // The registered name is what a connection's provider column refers to, so it must equal the
  // value passed to connection().
  auto provider = [&](const std::string& name, bankfake::FakeBank& at) {
    bankfeed::CdrConfig c;
    c.BaseURL = at.origin();
    c.PrivateKeyPEM = key.first;
    c.KeyID = "kid-1";
    c.ClientID = "client-1";
    c.ProviderName = name;
    bankfeed::Register(std::make_shared<bankfeed::CdrProvider>(c));
  };
  provider("cdr", bank);
  provider("asb", other);
  bankfeed::Register(std::make_shared<bankfeed::Stub>("stubbank", "Stub", std::vector<std::string>{"NZ"}));
  EXPECT_EQ(e.sync.runCDRSync({}, e.a, 90).Fetched, 0);  // no connection: an empty result
  e.tenancy(e.a);
  e.tenancy(e.b);
  e.connection(e.a, "cdr", "Everyday", "acc-1", "at-1");
  e.connection(e.a, "stubbank", "Stub", "acc-9", "at-1");
  e.connection(e.b, "cdr", "Everyday", "acc-1", "at-1");
  const std::string before = e.ownerBState();
  // Twelve lines, ten of them usable: nine debits from 12.50 to 12.59, where index 4 carries an
  // unreadable amount, and the posted rent credit. The pending credit has the same amount and
  // text, so leaving it out keeps the match count at one.
  json page = json::array();
  for (int i = 0; i < 10; ++i)
    page.push_back(bankfake::FakeBank::Txn("tx-" + std::to_string(i), "Debit",
                                           i == 4 ? "abc" : "12.5" + std::to_string(i), "2024-05-01T20:00:00Z",
                                           "bill"));
  page.push_back(bankfake::FakeBank::Txn("tx-rent", "Credit", "500.00", "2024-05-02", "JANE SMITH RENT"));
  page.push_back(bankfake::FakeBank::Txn("tx-pend", "Credit", "500.00", "2024-05-03", "JANE SMITH RENT", "Pending"));
  bank.pages = {page};
  handler::SyncResult r = e.sync.runCDRSync({}, e.a, 90);
  EXPECT_EQ(r.Fetched, 10);  // one bad amount and the pending line left out
  EXPECT_EQ(r.Inserted, 10);
  EXPECT_EQ(r.Matched, 1);
  EXPECT_FALSE(r.Revoked);
  // The positive Debit of 12.50 is stored as -1250, 20:00 UTC on 1 May becomes 2 May in New
  // Zealand, and the id gains the provider's name as a prefix.
  EXPECT_EQ(e.text(e.a,
                   "SELECT amount_cents || '|' || txn_date::text || '|' || txn_type FROM transactions "
                   "WHERE owner_id = $1::uuid AND provider_id = 'cdr:tx-0'",
                   {e.a}),
            "-1250|2024-05-02|DEBIT");
  EXPECT_EQ(e.text(e.a,
                   "SELECT match_status FROM transactions WHERE owner_id = $1::uuid AND provider_id = 'cdr:tx-rent'",
                   {e.a}),
            "matched");
  r = e.sync.runCDRSync({}, e.a, 90);
  EXPECT_EQ(r.Inserted, 0);
  EXPECT_EQ(r.Matched, 0);
  EXPECT_EQ(e.ownerBState(), before);

  // The bank refuses the token: every active "cdr" connection of A is revoked, asb still syncs.
  e.connection(e.a, "cdr", "Second", "acc-2", "at-1");
  e.connection(e.a, "asb", "ASB", "acc-3", "at-1");
  // Only the first bank refuses; the one behind asb is untouched.
  bank.txnStatus = 403;
  r = e.sync.runCDRSync({}, e.a, 90);
  EXPECT_TRUE(r.Revoked);
  EXPECT_EQ(e.count(e.a,
                    "SELECT COUNT(*) FROM bank_connections WHERE owner_id = $1::uuid AND provider = 'cdr' "
                    "AND connection_status = 'REVOKED'",
                    {e.a}),
            2);
  // Another provider's refusal must not spread here, and the sync time is set even though this
  // bank was given no pages.
  EXPECT_EQ(e.text(e.a,
                   "SELECT connection_status || '|' || CASE WHEN last_synced_at IS NULL THEN 'never' ELSE 'synced' END "
                   "FROM bank_connections WHERE owner_id = $1::uuid AND provider = 'asb'",
                   {e.a}),
            "active|synced");
  // The second owner also has a cdr connection with the same token, so this shows the revocation
  // stays within the first owner's rows.
  EXPECT_EQ(e.ownerBState(), before);
  // The registry outlives this function while the fake banks do not, so providers left in it would
  // point at origins that no longer answer.
  bankfeed::ResetRegistry();
}

}  // namespace banksynctest
