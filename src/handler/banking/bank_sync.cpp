// The bank-feed sync of the cloud edition: Akahu connections through the Akahu client,
// open-banking connections through their registered provider; one transaction per connection.
#include "handler/banking/bank_sync.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "bankfeed/akahu.h"
#include "bankfeed/cdr.h"
#include "crypto/crypto.h"
#include "handler/accounting_sync.h"
#include "handler/activity.h"
#include "handler/banking/bank_connect.h"
#include "handler/handler.h"
#include "handler/ledger/transactions.h"
#include "handler/payment_follow_ups.h"
#include "handler/properties/property_history.h"
#include "jurisdiction/config.h"
#include "jurisdiction/todays.h"
#include "ledger/ledger.h"
#include "matching/matching.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// Turns the configured key from hex text into raw bytes, two digits to a byte: "3a" gives 3 * 16 +
// 10 = 58, so 64 digits give 32 bytes. The length check comes first and also keeps k[i + 1] in
// range.
std::string hexKey(const Handler& h) {
  const std::string& k = h.cfg().TokenEncryptionKey;
  if (k.size() != 64) throw std::runtime_error("decode encryption key: want 64 hex characters");
  std::string out;
  for (size_t i = 0; i < k.size(); i += 2) {
    auto nib = [](char c) -> int {
      if (c >= '0' && c <= '9') return c - '0';
      if (c >= 'a' && c <= 'f') return c - 'a' + 10;
      if (c >= 'A' && c <= 'F') return c - 'A' + 10;
      return -1;
    };
    int a = nib(k[i]), b = nib(k[i + 1]);
    if (a < 0 || b < 0) throw std::runtime_error("decode encryption key: not hexadecimal");
    out += static_cast<char>(a * 16 + b);
  }
  return out;
}

// The lambda takes unsigned char because toupper is undefined for negative values, which a plain
// char can hold.
std::string upper(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
  return s;
}

// One row of bank_connections as text. userToken is still encrypted here; the sync loops pass it
// through decryptToken before use.
struct Conn {
  std::string id, provider, displayName, accountName, accountID, userToken, status;
};

// The flag picks one of two literal conditions, so between them the two calls cover every provider
// without overlap. Rows come back oldest connection first, with the id breaking ties, which fixes
// the order in which the syncs work through them.
std::vector<Conn> ownerBankConnections(Handler& h, const std::string& owner, bool akahu) {
  std::vector<Conn> out;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    store::Rows rows;
    try {
      rows = q.Query(std::string("SELECT id::text, provider, display_name, account_name, account_id, user_token, "
                                 "connection_status FROM bank_connections WHERE owner_id = $1::uuid AND provider ") +
                         (akahu ? "= 'akahu'" : "<> 'akahu'") + " ORDER BY connected_at, id",
                     {q.OwnerID()});
    } catch (const std::exception& e) {
      throw std::runtime_error(std::string("query bank_connections: ") + e.what());
    }
    while (rows.Next()) {
      Conn c;
      try {
        rows.Scan(c.id, c.provider, c.displayName, c.accountName, c.accountID, c.userToken, c.status);
      } catch (const std::exception& e) {
        throw std::runtime_error(std::string("scan bank_connection: ") + e.what());
      }
      out.push_back(std::move(c));
    }
  });
  return out;
}

// One line ready for the ledger.
struct Line {
  std::string providerID, hash, accountID, date, description, type;
  std::int32_t cents = 0;
  std::optional<std::string> particulars, code, reference;
};

// The result of one connection's transaction. The rent matches are carried out in made because
// their follow-ups must wait until the commit.
struct Batch {
  long inserted = 0, skipped = 0;
  std::vector<matching::NewMatch> made;
};

// Absent bank fields become nullopt rather than empty text. repeatOf compares particulars with IS
// NOT DISTINCT FROM, so two lines that both lack them count as equal.
std::optional<std::string> nonEmpty(const std::string& s) { return s.empty() ? std::nullopt : std::optional(s); }

// Calendar arithmetic across month ends: "2024-03-01" shifted by -1 gives "2024-02-29". Text that
// does not parse as a date is returned unchanged.
std::string shiftDate(const std::string& date, int days) {
  auto d = rent::ParseDate(date);
  return d ? rent::FormatDate(std::chrono::sys_days{*d} + std::chrono::days{days}) : date;
}

// A row the line may repeat and that no other line is flagged against yet: on the Akahu path,
// another account's line of the same amount and particulars a day either side, or a row entered
// by hand (manual or CSV) on the same date with the same amount.
std::optional<std::string> repeatOf(store::Querier& q, const Line& l) {
  std::string id;
  // The three dates as equalities, so the (owner, date, amount) index finds exactly the rows of
  // that amount instead of every row of the three days.
  if (q.QueryRow(
           "SELECT t.id::text FROM transactions t WHERE t.owner_id = $1::uuid AND t.amount_cents = $2 "
           "AND t.txn_date IN ($3::date, $7::date, $4::date) AND t.account_id <> $5 "
           "AND t.meta_particulars IS NOT DISTINCT FROM $6 AND NOT EXISTS (SELECT 1 FROM transactions d "
           "WHERE d.owner_id = t.owner_id AND d.replaces_transaction_id = t.id) ORDER BY t.txn_date, t.id LIMIT 1",
           {q.OwnerID(), l.cents, shiftDate(l.date, -1), shiftDate(l.date, 1), l.accountID, l.particulars, l.date})
          .TryScan(id))
    return id;
  // Tried only when no other account's line fits. A row without a source counts as entered by
  // hand, and the oldest such row is taken first.
  if (q.QueryRow("SELECT t.id::text FROM transactions t WHERE t.owner_id = $1::uuid AND t.txn_date = $2::date "
                 "AND t.amount_cents = $3 AND COALESCE(t.source, 'manual') IN ('manual', 'csv_import') "
                 "AND NOT EXISTS (SELECT 1 FROM transactions d WHERE d.owner_id = t.owner_id "
                 "AND d.replaces_transaction_id = t.id) ORDER BY t.created_at, t.id LIMIT 1",
                 {q.OwnerID(), l.date, l.cents})
          .TryScan(id))
    return id;
  return std::nullopt;
}

// Decides whether runBatch looks for repeats with repeatOf, which it does for Akahu alone, and how
// an insert error is worded.
enum class Path { Akahu, OpenBanking };

// Inserts, flags and the matching pass: the caller runs it inside the connection's one transaction.
Batch runBatch(store::Querier& q, const std::vector<Line>& lines, Path path, const jurisdiction::Todays& todays,
               const std::function<void(long)>& afterInsert) {
  Batch b;
  // The batch's hashes the owner already holds, in one statement; a hash stored by this batch
  // counts as held too.
  std::unordered_set<std::string> held;
  {
    // Lines without a hash are left out; they are checked by provider id alone when stored. With
    // no hashes at all the query is not sent.
    std::vector<std::string> hashes;
    for (const auto& l : lines)
      if (!l.hash.empty()) hashes.push_back(l.hash);
    if (!hashes.empty()) {
      auto rows = q.Query(
          "SELECT DISTINCT provider_hash FROM transactions WHERE owner_id = $1::uuid "
          "AND provider_hash IS NOT NULL AND provider_hash = ANY($2::text[])",
          {q.OwnerID(), hashes});
      while (rows.Next()) {
        std::string hsh;
        rows.Scan(hsh);
        held.insert(std::move(hsh));
      }
    }
  }
  for (const auto& l : lines) {
    // A held hash ends the work on the line before any insert is tried. An empty hash must not be
    // looked up, or unrelated lines without one would seem to be the same.
    if (!l.hash.empty() && held.count(l.hash)) {
      ++b.skipped;
      continue;
    }
    // Looked up line by line, after the earlier lines are stored with their ReplacesID. So if one
    // manual row of 5000 cents meets two new lines of 5000 on that date, the first line is flagged
    // against it and the second no longer finds it.
    std::optional<std::string> repeat = path == Path::Akahu ? repeatOf(q, l) : std::nullopt;
    ledger::NewLine n;
    n.ProviderID = l.providerID;
    n.ProviderHash = l.hash;
    n.AccountID = l.accountID;
    n.TxnDate = l.date;
    n.Description = l.description;
    n.AmountCents = l.cents;
    n.TxnType = l.type;
    n.Particulars = l.particulars;
    n.Code = l.code;
    n.Reference = l.reference;
    // Both paths use this source. It is not among the sources that the second query of repeatOf
    // accepts, so synced lines do not pass for hand-entered ones.
    n.Source = "cdr";
    // A suspected repeat is still stored, with a status and a link to the earlier row, rather than
    // dropped.
    if (repeat) {
      n.ReconciliationStatus = "likely_duplicate_of_manual";
      n.ReplacesID = repeat;
    }
    bool stored = false;
    try {
      // An empty result means that no row was stored, and the line then counts as skipped. An
      // exception is different: it is rethrown with the line's id and leaves the caller's
      // transaction callback, so the whole batch fails.
      stored = ledger::RecordLine(q, q.OwnerID(), n, ledger::Repeat::SkipSameProviderID).has_value();
    } catch (const std::exception& e) {
      throw std::runtime_error((path == Path::Akahu ? "insert transaction " : "insert CDR transaction ") +
                               l.providerID + ": " + e.what());
    }
    if (stored) {
      // The hash is added only once its line is stored. A later line with the same hash is then
      // skipped without asking the database again.
      if (!l.hash.empty()) held.insert(l.hash);
      ++b.inserted;
      // Called inside the open transaction with the running count of stored lines. It stands
      // outside the try block, so an exception from it leaves runBatch with its own message.
      if (afterInsert) afterInsert(b.inserted);
    } else {
      ++b.skipped;
    }
  }
  // Runs once after the loop, on the same querier, so that it can match the lines just inserted
  // before they are committed. It also runs when the batch stored nothing.
  try {
    b.made = matching::runMatchingTx(q, todays);
  } catch (const std::exception& e) {
    throw std::runtime_error(std::string("query unmatched: ") + e.what());
  }
  return b;
}

// Uses a transaction of its own, apart from the batch. A failure is only logged, so a status that
// can't be written does not stop the sync.
void setStatus(Handler& h, const std::string& owner, const std::string& connID, const std::string& status) {
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("UPDATE bank_connections SET connection_status = $1 WHERE id = $2::uuid AND owner_id = $3::uuid",
             {status, connID, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Warn("bank sync: status update", {{"err", e.what()}});
  }
}

// Called only after a connection's batch has committed, so a failed batch leaves the previous time
// in place. Like setStatus, it logs its own failure and returns, because the lines are already
// stored.
void setSynced(Handler& h, const std::string& owner, const std::string& connID) {
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec("UPDATE bank_connections SET last_synced_at = $1::timestamptz WHERE id = $2::uuid AND owner_id = $3::uuid",
             {h.clock().Now(), connID, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Warn("bank sync: last_synced_at", {{"err", e.what()}});
  }
}

// The work a linked rent credit sets off, after the commit: the synchronous steps here, the
// notice, accounting push and receipt as detached background tasks.
void followUps(Handler& h, const std::string& owner, const std::vector<matching::NewMatch>& made,
               const char* label = "handler/sync: accounting push") {
  for (const auto& m : made) {
    // A date that does not parse skips only the income record; the other steps for the match still
    // run.
    if (auto d = rent::ParseDate(m.date)) recordRentIncome(h, owner, m.tenancyID, m.cents, *d);
    PaymentFollowUps* f = h.FollowUps;
    // FollowUps and Accounting may each be null, and their steps are then left out.
    if (f) {
      // The background tasks may outlive this call and the match list, so owner and the match's
      // values are captured by copy. The pointer f is captured as it is, so the object behind it
      // must outlive the task.
      runtime::Go("handler/sync: payment notice",
                  [f, owner, t = m.tenancyID, c = m.cents] { f->SendPaymentNotification(owner, t, c, "en"); });
      f->DismissOverdueReminders(owner, m.tenancyID);
    }
    if (AccountingSync* a = h.Accounting)
      runtime::Go(label, [a, owner, t = m.tenancyID, id = m.txnID, c = m.cents, d = m.date] {
        a->PushRentPayment(owner, t, id, c, d);
      });
    if (f) runtime::Go("handler/sync: receipt", [f, owner, id = m.txnID] { f->SendAutoReceipt(owner, id); });
  }
}

// The Akahu fetch window is counted back from this date rather than from the date in the server's
// own time zone.
std::string nzToday(Handler& h) { return bankfeed::NZDate(h.clock().Now()); }
// The matcher's todays: each tenancy's property's, New Zealand's for the account.
jurisdiction::Todays matchTodays(Handler& h) {
  return jurisdiction::Todays::At(h.clock().Now(), jurisdiction::GetByCode("NZ"));
}

}  // namespace

// Makes the follow-ups callable from outside this file's unnamed namespace, with the default task
// label. Call it only once the transaction that made the matches has committed.
void bankSyncFollowUps(Handler& h, const std::string& ownerID, const std::vector<matching::NewMatch>& made) {
  followUps(h, ownerID, made);
}

// Shares hexKey with decryptToken, so tokens stored under one configured key can be read back only
// under that same key. Both throw if the key is not 64 hex digits.
std::string encryptToken(const Handler& h, std::string_view token) { return crypto::Encrypt(token, hexKey(h)); }

std::string decryptToken(const Handler& h, std::string_view stored) { return crypto::Decrypt(stored, hexKey(h)); }

// Open banking needs no setting here, since runCDRSync looks up a provider for each connection.
// The self-hosted feed needs both the self-hosted mode and a cloud address.
bool BankSync::Configured(BankFeed feed) const {
  switch (feed) {
    case BankFeed::Akahu: return !h_.cfg().AkahuAppToken.empty();
    case BankFeed::OpenBanking: return true;
    case BankFeed::SelfHosted: return h_.cfg().IsSelfHosted() && !h_.cfg().CloudBaseURL.empty();
  }
  // Reached only by a value outside the enumerators handled above.
  return false;
}

// Picks the sync for the feed and reduces its result to totals. The five-minute limit covers the
// whole Akahu or open-banking run, not each connection; the self-hosted path is not given it.
BankSyncTotals BankSync::Run(BankFeed feed, const std::string& ownerID, int lookbackDays) {
  const auto ctx = bankfeed::Context::WithTimeout(std::chrono::minutes(5));
  SyncResult r;
  switch (feed) {
    case BankFeed::Akahu:
      r = runAkahuSync(ctx, ownerID, lookbackDays);
      // An error is thrown only if the run has nothing to show. If one connection fails and
      // another fetches 12 lines, the totals are returned and the error is not. If the other
      // succeeds with 0 lines, the error is thrown.
      if (r.Err && r.Fetched == 0 && r.Inserted == 0 && r.Matched == 0) throw bankfeed::Error(*r.Err);
      break;
    // runCDRSync never sets Err. Its failures for single connections go to the log, and a
    // withdrawn consent is reported through Revoked.
    case BankFeed::OpenBanking: r = runCDRSync(ctx, ownerID, lookbackDays); break;
    case BankFeed::SelfHosted:
      r = runProxySync(ownerID);
      // Fetched alone decides here, so an account that fails is passed over in silence once
      // another has returned lines.
      if (r.Err && r.Fetched == 0) throw bankfeed::Error(*r.Err);
      break;
  }
  return {r.Fetched, r.Inserted, r.Skipped, r.Matched, r.Revoked};
}

SyncResult BankSync::runAkahuSync(const bankfeed::Context& ctx, const std::string& owner, int days) {
  const runtime::Config& cfg = h_.cfg();
  if (cfg.AkahuAppToken.empty()) throw bankfeed::Error("akahu app token not configured");
  std::vector<Conn> conns;
  try {
    conns = ownerBankConnections(h_, owner, true);
  } catch (const std::exception& e) {
    throw bankfeed::Error(std::string("load bank connections: ") + e.what());
  }
  // Having no connections is an error on this path, whereas runCDRSync returns zero totals for it.
  if (conns.empty()) throw bankfeed::Error("no bank accounts connected - add one under Bank Accounts");
  const std::string today = nzToday(h_);
  // With today at 2024-03-10 and 30 days, the fetch starts at 2024-02-09.
  const std::string start = shiftDate(today, -days);
  SyncResult total;
  // Keeps the first message only; later failures are logged but do not replace it.
  auto fail = [&](const std::string& msg) {
    if (!total.Err) total.Err = msg;
  };
  // Each connection stands alone: a failure is noted and the loop goes on to the next one, leaving
  // what earlier connections committed untouched.
  for (const auto& c : conns) {
    logging::Info("syncOneConnection: entry", {{"owner", owner}, {"connection_id", c.id}, {"account_id", c.accountID}});
    std::string token;
    try {
      token = decryptToken(h_, c.userToken);
    } catch (const std::exception& e) {
      logging::Error("syncOneConnection: decrypt token", {{"connection_id", c.id}, {"err", e.what()}});
      fail("decrypt token (conn " + c.id + "): " + e.what());
      continue;
    }
    // A client is built for each connection because the user token differs between them, while the
    // app token is shared.
    bankfeed::AkahuClient client(cfg.AkahuAppToken, token,
                                 cfg.AkahuBaseURL.empty() ? std::string(bankfeed::kAkahuDefaultBaseURL)
                                                          : cfg.AkahuBaseURL);
    client.ctx = ctx;
    const std::string revoked =
        "bank connection " + bankfeed::Quote(c.displayName) + " has been revoked - please reconnect via Bank Accounts";
    try {
      // Stays false when the account is not in the list or has no status, and the fetch then goes
      // ahead.
      bool inactive = false;
      for (const auto& a : client.ListAccounts()) {
        if (a.ID != c.accountID) continue;
        // Stored in upper case, whatever case the bank feed uses. An empty status leaves the
        // stored one alone.
        if (!a.Status.empty()) setStatus(h_, owner, c.id, upper(a.Status));
        inactive = upper(a.Status) == "INACTIVE";
        break;
      }
      if (inactive) {
        logging::Warn("syncOneConnection: account INACTIVE",
                      {{"owner", owner}, {"connection_id", c.id}, {"account_id", c.accountID}});
        fail("bank account " + bankfeed::Quote(c.displayName) + " is inactive - please reconnect via Bank Accounts");
        continue;
      }
    } catch (const std::exception& e) {
      // A refused token makes the fetch pointless, so the connection is marked and left. The check
      // comes before the fetch so that this state reaches the owner's connection record.
      if (bankfeed::IsUnauthorized(e)) {
        logging::Warn("syncOneConnection: token revoked externally",
                      {{"owner", owner}, {"connection_id", c.id}, {"account_id", c.accountID}});
        setStatus(h_, owner, c.id, "REVOKED");
        fail(revoked);
        continue;
      }
      // Any other failure of the check: the fetch still goes ahead.
    }
    std::vector<bankfeed::AkahuTxn> fetched;
    try {
      fetched = client.ListTransactions(c.accountID, start);
    } catch (const std::exception& e) {
      // Needed even after the account check, which may have failed for another reason or passed
      // just before the token was withdrawn.
      if (bankfeed::IsUnauthorized(e)) {
        logging::Warn("syncOneConnection: token revoked externally",
                      {{"owner", owner}, {"connection_id", c.id}, {"account_id", c.accountID}});
        fail(revoked);
      } else {
        logging::Error("syncOneConnection: fetch", {{"connection_id", c.id}, {"err", e.what()}});
        fail("akahu fetch (conn " + c.id + "): " + e.what());
      }
      continue;
    }
    SyncResult one;
    one.Fetched = static_cast<long>(fetched.size());
    std::vector<Line> lines;
    for (const auto& t : fetched) {
      auto cents = bankfeed::AkahuAmountCents(t.Amount, t.Type);
      // The id is required because the ledger uses it to recognise a line it already has. The
      // amount is empty when it can't be expressed in cents.
      if (t.ID.empty() || !cents) {
        logging::Warn("syncOneConnection: line skipped",
                      {{"connection_id", c.id},
                       {"reason", t.ID.empty() ? "no provider id" : "amount out of range"},
                       {"id", t.ID}});
        ++one.Skipped;
        continue;
      }
      Line l;
      l.providerID = t.ID;
      l.hash = t.Hash;
      l.accountID = t.AccountID;
      l.date = bankfeed::parseAkahuDate(t.Date);
      l.description = t.Description;
      l.type = t.Type;
      l.cents = *cents;
      l.particulars = nonEmpty(t.Particulars);
      l.code = nonEmpty(t.Code);
      l.reference = nonEmpty(t.Reference);
      // Checked before the transaction opens: the queries cast this text to a date, and one bad
      // value there would fail every line of the batch.
      if (!rent::ParseDate(l.date)) {
        logging::Warn("syncOneConnection: line skipped",
                      {{"connection_id", c.id}, {"reason", "bad date"}, {"id", t.ID}});
        ++one.Skipped;
        continue;
      }
      lines.push_back(std::move(l));
    }
    Batch b;
    try {
      // Inserts, flags and matches commit together. If anything throws, b is not used, and neither
      // follow-ups nor the sync time are written for this connection.
      h_.DB->WithOwner(owner,
                       [&](store::Querier& q) { b = runBatch(q, lines, Path::Akahu, matchTodays(h_), afterInsert); });
    } catch (const std::exception& e) {
      logging::Error("syncOneConnection: batch", {{"connection_id", c.id}, {"err", e.what()}});
      fail(e.what());
      continue;
    }
    one.Inserted = b.inserted;
    // Adds to the lines already turned away. With 10 fetched, 1 without an id and 2 with a held
    // hash, Skipped is 1 + 2 = 3 and Inserted is 7.
    one.Skipped += b.skipped;
    one.Matched = static_cast<long>(b.made.size());
    // Must stay after the transaction: the notices and receipts concern matches that a rollback
    // would have undone.
    followUps(h_, owner, b.made, "handler/sync:299");
    setSynced(h_, owner, c.id);
    // The scan is given the tenancies that just received a match. The lines are already committed,
    // so a failure here is logged and the connection still counts as synced.
    try {
      std::vector<std::string> matchedTenancies;
      for (const auto& m : b.made) matchedTenancies.push_back(m.tenancyID);
      int flagged = DetectDuplicatesForOwner(h_, owner, &matchedTenancies);
      if (flagged > 0) logging::Info("reconciliation: flagged duplicates", {{"owner_id", owner}, {"flagged", flagged}});
    } catch (const std::exception& e) {
      logging::Warn("reconciliation: post-sync scan failed", {{"err", e.what()}, {"owner_id", owner}});
    }
    logging::Info("syncOneConnection: done", {{"owner", owner},
                                              {"connection_id", c.id},
                                              {"fetched", one.Fetched},
                                              {"inserted", one.Inserted},
                                              {"matched", one.Matched}});
    // Reached only by connections whose batch committed. Lines fetched for a failed batch are not
    // in the totals, so Run can still see zeros and report the error.
    total.Fetched += one.Fetched, total.Inserted += one.Inserted, total.Skipped += one.Skipped,
        total.Matched += one.Matched;
  }
  return total;
}

// The grant is checked before any account is read, since each proxied fetch needs it. With no
// linked accounts the loop does nothing and zero totals are returned.
SyncResult BankSync::runProxySync(const std::string& owner) {
  const std::string grant = instanceGrant(h_);
  if (grant.empty()) throw bankfeed::Error("this instance holds no grant from the cloud - check the Cloud link page");
  struct Account {
    std::string provider, accountID;
    std::optional<store::TimePoint> lastSynced;
  };
  std::vector<Account> accounts;
  try {
    h_.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // Several rows for one account are folded into a single fetch, starting from their oldest
      // sync time. MIN ignores nulls, so lastSynced is empty only when none of the rows has a
      // time.
      auto rows = q.Query(
          "SELECT provider, account_id, MIN(last_synced_at) FROM sh_bank_connections "
          "WHERE owner_id = $1::uuid GROUP BY provider, account_id ORDER BY provider, account_id",
          {q.OwnerID()});
      while (rows.Next()) {
        Account a;
        rows.Scan(a.provider, a.accountID, a.lastSynced);
        accounts.push_back(std::move(a));
      }
    });
  } catch (const std::exception& e) {
    throw bankfeed::Error(std::string("load proxied connections: ") + e.what());
  }
  SyncResult total;
  for (const auto& a : accounts) {
    // Reaches one day further back than the last sync: a time of 10 May 08:00 asks from 9 May
    // 08:00. An account never synced sends an empty start.
    const std::string since = a.lastSynced ? bankfeed::RFC3339(*a.lastSynced - std::chrono::hours(24)) : std::string();
    try {
      ProxySyncResult r = syncCDRAccountViaProxy(h_, owner, a.provider, a.accountID, grant, since);
      total.Fetched += r.fetched, total.Inserted += r.inserted, total.Skipped += r.skipped, total.Matched += r.matched;
    } catch (const std::exception& e) {
      logging::Warn("runProxySync: account failed",
                    {{"provider", a.provider}, {"account", a.accountID}, {"err", e.what()}});
      // As with Akahu, the first error is kept and the remaining accounts are still tried.
      if (!total.Err) total.Err = e.what();
    }
  }
  return total;
}

SyncResult BankSync::runCDRSync(const bankfeed::Context& ctx, const std::string& owner, int days) {
  std::vector<Conn> conns;
  try {
    conns = ownerBankConnections(h_, owner, false);
  } catch (const std::exception& e) {
    throw bankfeed::Error(std::string("load CDR connections: ") + e.what());
  }
  SyncResult total;
  if (conns.empty()) return total;
  // A point in time rather than a calendar date: with 30 days it is exactly 720 hours before now.
  const auto since = h_.clock().Now() - std::chrono::days{days};
  for (const auto& c : conns) {
    auto provider = bankfeed::Get(c.provider);
    // Skips a name with no registered provider and also a provider of another kind. The cast is
    // only a test; the fetch goes through the base interface.
    if (!provider || !dynamic_cast<const bankfeed::CdrProvider*>(provider.get())) {
      logging::Warn("runCDRSync: unknown provider, skipping", {{"provider", c.provider}});
      continue;
    }
    std::string token;
    try {
      token = decryptToken(h_, c.userToken);
    } catch (const std::exception& e) {
      logging::Error("runCDRSync: decrypt token failed",
                     {{"provider", c.provider}, {"account", c.accountID}, {"err", e.what()}});
      continue;
    }
    logging::Info("runCDRSync: fetching", {{"provider", c.provider}, {"account", c.accountID}});
    std::vector<bankfeed::BankTxn> fetched;
    try {
      fetched = provider->FetchTransactions(ctx, token, c.accountID, since);
    } catch (const std::exception& e) {
      const std::string msg = e.what();
      // The kind of failure is read from the message text, and the search is case-sensitive. A
      // provider must keep one of these lower-case words in its message for a withdrawn consent to
      // be recognised.
      if (msg.find("unauthorized") != std::string::npos || msg.find("revoked") != std::string::npos) {
        logging::Warn("runCDRSync: token revoked, marking provider connections",
                      {{"provider", c.provider}, {"account", c.accountID}});
        try {
          // Marks all of the owner's active connections with this provider, not only the one that
          // failed. Those with another status keep it. The list in memory was loaded earlier, so
          // its remaining connections are still tried.
          h_.DB->WithOwner(owner, [&](store::Querier& q) {
            q.Exec(
                "UPDATE bank_connections SET connection_status = 'REVOKED' WHERE owner_id = $1::uuid "
                "AND provider = $2 AND UPPER(connection_status) = 'ACTIVE'",
                {q.OwnerID(), c.provider});
          });
        } catch (const std::exception& ue) {
          logging::Warn("runCDRSync: revoke update", {{"err", ue.what()}});
        }
        // Set even if the update above failed, so the caller still learns of the withdrawal.
        total.Revoked = true;
      } else {
        logging::Error("runCDRSync: fetch failed", {{"provider", c.provider}, {"account", c.accountID}, {"err", msg}});
      }
      continue;
    }
    SyncResult one;
    one.Fetched = static_cast<long>(fetched.size());
    std::vector<Line> lines;
    for (const auto& t : fetched) {
      // An empty id would leave only the provider prefix, and all such lines would then look like
      // the same transaction.
      if (t.ProviderID.empty()) {
        logging::Warn("runCDRSync: line without id skipped", {{"provider", c.provider}, {"account", c.accountID}});
        ++one.Skipped;
        continue;
      }
      // The prefix means that id 17 from two providers gives two different ledger ids. Particulars
      // and code stay unset on this path.
      Line l;
      // Transaction ids are unique per bank only.
      l.providerID = c.provider + ":" + t.ProviderID;
      l.hash = t.Hash;
      // Taken from the connection, since the fetch was made for that one account.
      l.accountID = c.accountID;
      l.date = t.DateText;
      l.description = t.Description;
      l.type = t.Type;
      l.cents = t.AmountCents;
      l.reference = t.Reference;
      lines.push_back(std::move(l));
    }
    Batch b;
    try {
      h_.DB->WithOwner(owner, [&](store::Querier& q) {
        // With this path no line is compared with hand-entered rows or other accounts; only hashes
        // and provider ids stop repeats.
        b = runBatch(q, lines, Path::OpenBanking, matchTodays(h_), afterInsert);
      });
    } catch (const std::exception& e) {
      // Only logged: the connection adds nothing to the totals, gets no follow-ups and keeps its
      // old sync time.
      logging::Error("runCDRSync: db error", {{"account", c.accountID}, {"err", e.what()}});
      continue;
    }
    one.Inserted = b.inserted;
    one.Skipped += b.skipped;
    one.Matched = static_cast<long>(b.made.size());
    followUps(h_, owner, b.made, "handler/sync:780");
    setSynced(h_, owner, c.id);
    logging::Info("runCDRSync: done", {{"account", c.accountID},
                                       {"fetched", one.Fetched},
                                       {"inserted", one.Inserted},
                                       {"matched", one.Matched}});
    // Counts only committed connections, as on the Akahu path.
    total.Fetched += one.Fetched, total.Inserted += one.Inserted, total.Skipped += one.Skipped,
        total.Matched += one.Matched;
  }
  return total;
}

}  // namespace handler
