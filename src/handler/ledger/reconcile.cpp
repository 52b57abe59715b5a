// The bank-versus-manual duplicate queue: the scan that flags a bank row repeating a manual entry
// of the same tenancy, the queue page, and replace, keep both and replace all.
#include <fmt/format.h>

#include <map>
#include <tuple>

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/ledger/transactions.h"
#include "ledger/ledger.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// Finds bank transactions that repeat a manual entry and lets the owner settle each pair.
// Detection flags the bank row, the listing reads flagged rows back with their manual partner, and
// the replace and keep-both actions take the bank row's id to resolve a pair. The state lives in
// the database, so the steps can run in separate requests. The page handlers at the end turn
// results and exceptions into redirects back to the queue with a message.
constexpr std::string_view kQueue = "/app/transactions/reconcile";

// One matched transaction as the scan sees it. The day is parsed from the date text so that rows
// can be compared by day count.
struct Row {
  std::string id, date;
  bool bank = false;
  rent::Date day{};
};

// Gives the user id to record against a replacement. Without a request context, or when the acting
// user is not a valid UUID, it falls back to the owner.
std::string reconciler(const http::RequestContext* ctx, const std::string& owner) {
  const std::string& acting = ctx ? ctx->actingAsUser : owner;
  return runtime::Valid(acting) ? store::NormalizeID(acting) : owner;
}

}  // namespace

// Returns how many pairs were newly flagged. A null tenancy list scans all of the owner's
// tenancies, while an empty list means there is nothing to scan and returns 0 without touching the
// database.
int DetectDuplicatesForOwner(Handler& h, const std::string& ownerID, const std::vector<std::string>* tenancies) {
  if (tenancies && tenancies->empty()) return 0;
  int flagged = 0;
  h.DB->WithOwner(ownerID, [&](store::Querier& q) {
    // Fresh matched rows of both kinds, grouped by tenancy and amount; pairs are found in memory
    // (dates a day apart), which keeps the statement the same on both databases.
    std::map<std::pair<std::string, std::int64_t>, std::vector<Row>> groups;
    {
      // The inner block ends the result set before the flagging statements run on the same
      // querier.
      store::Rows rows;
      try {
        const std::string sql =
            "SELECT t.id::text, t.txn_date::text, t.source IN ('bank', 'akahu', 'cdr', 'bank_sync'), tm.tenancy_id::text, "
            "t.amount_cents FROM transaction_matches tm JOIN transactions t ON t.id = tm.transaction_id "
            "AND t.owner_id = tm.owner_id WHERE tm.owner_id = $1::uuid AND t.reconciliation_status = 'fresh' "
            "AND COALESCE(t.source, 'manual') IN ('manual', 'bank', 'akahu', 'cdr', 'bank_sync')";
        rows = tenancies ? q.Query(sql + " AND tm.tenancy_id = ANY($2::uuid[])", {q.OwnerID(), *tenancies})
                         : q.Query(sql, {q.OwnerID()});
      } catch (const std::exception& e) {
        // The prefix tells the caller which step failed. The original exception type is lost here,
        // so callers see a store::Error for any query failure.
        throw store::Error(std::string("query pairs: ") + e.what());
      }
      while (rows.Next()) {
        Row r;
        std::string tenancy;
        std::int64_t amount = 0;
        rows.Scan(r.id, r.date, r.bank, tenancy, amount);
        auto d = rent::ParseDate(r.date);
        // A row whose date cannot be read has no day to compare, so it takes no part in pairing.
        if (!d) continue;
        r.day = *d;
        // The amount is part of the key, so two rows can pair only if they agree to the cent and
        // belong to the same tenancy.
        groups[{tenancy, amount}].push_back(std::move(r));
      }
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const auto& [key, list] : groups) {
      // Dates match when they are at most one day apart in either direction: 3 March and 4 March
      // match, 3 March and 5 March do not.
      auto near = [](const Row& a, const Row& b) {
        auto diff = (a.day - b.day).count();
        return diff >= -1 && diff <= 1;
      };
      for (const auto& b : list) {
        if (!b.bank) continue;
        // Points into the group's list, which is not changed after loading, so it stays valid
        // through the loop.
        const Row* only = nullptr;
        int n = 0;
        for (const auto& m : list)
          if (!m.bank && near(b, m)) ++n, only = &m;
        // An ambiguous bank row is left alone. With a bank row on 4 March and manual rows on 3 and
        // 5 March, n is 2 and nothing is flagged.
        if (n != 1) continue;
        // The manual row must have this bank row as its only candidate too.
        int back = 0;
        for (const auto& o : list)
          if (o.bank && near(o, *only)) ++back;
        // Checks the other direction. Bank rows on 3 and 4 March with one manual row on 4 March
        // each find n = 1, but back is 2, so neither is paired.
        if (back == 1) pairs.emplace_back(b.id, only->id);
      }
    }
    // Flagging starts after all groups are examined, and a pair adds to the count only when the
    // ledger call reports success.
    for (const auto& [bank, manual] : pairs)
      flagged += ledger::FlagLikelyDuplicate(q, q.OwnerID(), bank, manual) ? 1 : 0;
  });
  return flagged;
}

// Reads the queue, newest bank date first with the id breaking ties. The manual row is
// inner-joined, so a flagged row without its partner is not listed. Tenancy, property and tenant
// are left-joined, so a pair missing those still appears with blank text.
std::vector<html::DuplicatePair> ListDuplicatePairs(Handler& h, const std::string& ownerID) {
  std::vector<html::DuplicatePair> out;
  h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT b.id::text, m.id::text, COALESCE(bm.tenancy_id::text, ''), b.amount_cents::bigint, b.txn_date::text, "
        "m.txn_date::text, b.description, m.description, COALESCE(p.address_line1 || ', ' || p.city, ''), "
        "COALESCE(tn.full_name, '') FROM transactions b "
        "JOIN transactions m ON m.id = b.replaces_transaction_id AND m.owner_id = b.owner_id "
        "LEFT JOIN transaction_matches bm ON bm.transaction_id = b.id AND bm.owner_id = b.owner_id "
        "LEFT JOIN tenancies t ON t.id = bm.tenancy_id AND t.owner_id = b.owner_id "
        "LEFT JOIN properties p ON p.id = t.property_id AND p.owner_id = b.owner_id "
        "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = b.owner_id "
        "WHERE b.owner_id = $1::uuid AND b.reconciliation_status = 'likely_duplicate_of_manual' "
        // Repeats the queue index's condition so SQLite may use that partial index; without it SQLite walks
        // every row of the owner.
        "AND b.reconciliation_status NOT IN ('fresh', 'replaced_by_bank') "
        "ORDER BY b.txn_date DESC, b.id",
        {q.OwnerID()});
    while (rows.Next()) {
      html::DuplicatePair p;
      rows.Scan(p.BankTxnID, p.ManualTxnID, p.TenancyID, p.AmountCents, p.BankTxnDate, p.ManualTxnDate,
                p.BankDescription, p.ManualDescription, p.PropertyAddress, p.TenantName);
      out.push_back(std::move(p));
    }
  });
  return out;
}

// Resolves one flagged pair in the bank row's favour. The ledger does the change and returns the
// manual id and amount, which feed the activity entry.
void ReplaceManualWithBank(Handler& h, const http::RequestContext* ctx, const std::string& ownerID,
                           const std::string& bankID) {
  const std::string by = reconciler(ctx, ownerID);
  // The flagged pair, with the manual row still fresh and matched; NotFound otherwise.
  const auto replaced = ledger::Own(*h.DB, ownerID, ledger::ReplaceManualWithBank, bankID, by);
  // Throwing here keeps the activity log from recording a replacement that did not happen.
  if (!replaced) throw store::NotFound();
  const std::string& manual = replaced->ManualID;
  const std::int64_t amount = replaced->AmountCents;
  logActivity(h, ctx, ownerID, "", "", "txn.reconcile.replaced",
              fmt::format("Replaced manual txn {} with bank txn {} (amount {} cents)", manual, bankID, amount));
  logging::Info("reconcile: manual replaced by bank", {{"owner_id", ownerID}, {"bank_id", bankID}, {"reconciler", by}});
}

// Settles a pair as two separate payments. As with replacing, a refusal from the ledger becomes
// NotFound and nothing is logged as activity.
void KeepBothTransactions(Handler& h, const http::RequestContext* ctx, const std::string& ownerID,
                          const std::string& bankID) {
  if (!ledger::Own(*h.DB, ownerID, ledger::KeepBoth, bankID)) throw store::NotFound();
  logActivity(h, ctx, ownerID, "", "", "txn.reconcile.keep_both",
              fmt::format("Kept both bank and manual transactions (id={}) - real coincidence", bankID));
}

// Replaces pairs one at a time from a list read in full beforehand, so the queue may shrink while
// the loop runs. A pair that fails is logged and skipped, and earlier replacements stand. The
// result counts successes only; an error while listing reaches the caller.
int BulkReplaceForOwner(Handler& h, const http::RequestContext* ctx, const std::string& ownerID) {
  int done = 0;
  for (const auto& p : ListDuplicatePairs(h, ownerID)) {
    try {
      ReplaceManualWithBank(h, ctx, ownerID, p.BankTxnID);
      ++done;
    } catch (const std::exception& e) {
      logging::Warn("bulk replace: one pair failed, continuing", {{"bank_id", p.BankTxnID}, {"err", e.what()}});
    }
  }
  // Written once per run, even when the count is 0, in addition to the entry for each replaced
  // pair.
  logActivity(h, ctx, ownerID, "", "", "txn.reconcile.bulk",
              fmt::format("Bulk-replaced {} manual transactions with bank-authoritative rows", done));
  return done;
}

void UIReconcileList(Handler& h, http::Request& req, http::Response& res) {
  std::vector<html::DuplicatePair> pairs;
  try {
    pairs = ListDuplicatePairs(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("UIReconcileList: list", {{"err", e.what()}, {"owner_id", req.ctx.ownerID}});
    // A failed listing answers 500 because the queue page itself cannot be shown; the actions
    // below redirect to it instead.
    return res.Error("server error", 500);
  }
  render(res, req,
         [&](html::Html& b) { html::ReconcilePage(b, req.ctx, pairs, req.Query("flash"), req.Query("flashErr")); });
}

namespace {

// The path's bank id, lower-cased; empty after answering 404 when it is not a UUID.
std::string bankID(http::Request& req, http::Response& res) {
  std::string raw = req.Param("bankID");
  if (!runtime::Valid(raw)) {
    res.Error("404 page not found", 404);
    return {};
  }
  return store::NormalizeID(raw);
}

}  // namespace

void UIReconcileReplace(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = bankID(req, res);
  // An empty id means the 404 has already been sent, so nothing more may be written.
  if (id.empty()) return;
  try {
    ReplaceManualWithBank(h, &req.ctx, req.ctx.ownerID, id);
  } catch (const ledger::HeldByPaidStatement& held) {
    // Caught ahead of the general handler so the user learns which statement holds the entry. It
    // goes out as an ordinary flash and is not logged as a warning.
    return uiRedirect(res, req, std::string(kQueue) + "?flash=" + heldByPaidStatementFlash(held.statement));
  } catch (const std::exception& e) {
    logging::Warn("UIReconcileReplace", {{"err", e.what()}, {"bank_id", id}});
    // NotFound also ends here, for example when the pair was already settled in another tab. The
    // message is written already encoded for a query string, with plus signs for spaces.
    return uiRedirect(res, req, std::string(kQueue) + "?flashErr=Could+not+replace+-+please+retry");
  }
  uiRedirect(res, req, std::string(kQueue) + "?flash=Manual+entry+replaced+with+bank+record");
}

void UIReconcileKeepBoth(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = bankID(req, res);
  if (id.empty()) return;
  try {
    KeepBothTransactions(h, &req.ctx, req.ctx.ownerID, id);
  } catch (const std::exception& e) {
    logging::Warn("UIReconcileKeepBoth", {{"err", e.what()}, {"bank_id", id}});
    return uiRedirect(res, req, std::string(kQueue) + "?flashErr=Could+not+update");
  }
  uiRedirect(res, req, std::string(kQueue) + "?flash=Marked+as+real+coincidence");
}

void UIReconcileBulk(Handler& h, http::Request& req, http::Response& res) {
  int n = 0;
  try {
    n = BulkReplaceForOwner(h, &req.ctx, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Warn("UIReconcileBulk", {{"err", e.what()}, {"owner_id", req.ctx.ownerID}});
    return uiRedirect(res, req, std::string(kQueue) + "?flashErr=Bulk+replace+hit+an+error+-+0+done");
  }
  // The number may be lower than the queue's length, since pairs that failed were skipped.
  uiRedirect(res, req, std::string(kQueue) + "?flash=Replaced+" + std::to_string(n) + "+manual+entries");
}

}  // namespace handler
