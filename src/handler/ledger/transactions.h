// The money ledger: the transactions list and its row actions (ignore, restore, ignore all
// debits), manual matching, run matching and bank sync, manual entry, debit-to-expense booking,
// the CSV download and the bank-versus-manual duplicate queue.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "model/transaction.h"
#include "templates/ledger/transactions.h"

namespace jurisdiction {
struct Todays;
}
namespace store {
class Querier;
class Row;
}  // namespace store

namespace handler {

// The ledger's 16 columns, in the order of model::Transaction.
extern const std::string_view kTxnColumns;
// One row selected with kTxnColumns (first) into a Transaction.
model::Transaction scanTxn(store::Row& row);
// The scope owner's tenancies current on `today`, with property, primary tenant and the rent in
// force that day, by address; liveOnly leaves drafts (never activated) out. Throws the store's
// errors ("load tenancies: ...").
std::vector<model::TenancyOption> loadActiveTenancies(store::Querier& q, const jurisdiction::Todays& todays,
                                                      bool liveOnly = false);

// A transaction entered by hand: a credit or debit on a date, optionally paid to a tenancy.
struct ManualTransaction {
  std::string TxnDate;  // YYYY-MM-DD
  std::string Description;
  std::int32_t AmountCents = 0;  // negative for a debit
  std::string TxnType;           // "CREDIT" or "DEBIT"
  std::string MetaReference;     // "" stores NULL
  std::string TenancyID;         // "" for none
};
// Records it in the caller's owner-scope transaction and returns its id. With a tenancy it is
// matched to it (manual, confidence 100) and the match is learnt; without one, a credit runs the
// matching of the owner's unmatched rows as of today. Learning and matching never fail it (each
// under a savepoint, logged). nullopt, nothing written, when the tenancy is not the owner's.
// Validates nothing else; the kept income totals follow from the match row.
std::optional<std::string> recordTransactionTx(store::Querier& q, const ManualTransaction& t,
                                               const jurisdiction::Todays& todays);

// The transactions list's read, newest first, one row past the page: $1 the owner; with a search
// its pattern (likeContains) as $2, matched in the description, reference, particulars or code; with a
// cursor (an older page) the last row's date, created_at and id next. walkFirst above 0: only that
// many of the newest lines are searched. textIndex: the lines are those the text index
// (transactions_text) holds the text of: on SQLite those it holds the FTS5 query in, the query the
// last argument; on PostgreSQL (postgres) its rows of the owner, which its policy narrows to those
// holding the pattern the read set as app.text_search.
struct TransactionsListRead {
  bool unmatched = false, showAll = false, search = false, before = false, textIndex = false;
  std::int64_t walkFirst = 0;
  bool postgres = false;
};
std::string transactionsListSQL(const TransactionsListRead& r);

// GET /app/transactions: 200 rows a page, newest first; ?filter=unmatched, ?show=all, and
// ?before=<date>|<created>|<id> for the older pages.
void UITransactionsList(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/{id}/ignore, /unignore and /app/transactions/ignore-debits.
void UITransactionIgnore(Handler& h, http::Request& req, http::Response& res);
void UITransactionUnignore(Handler& h, http::Request& req, http::Response& res);
void UITransactionIgnoreAllDebits(Handler& h, http::Request& req, http::Response& res);
// GET and POST /app/transactions/{id}/match.
void UITransactionMatchPage(Handler& h, http::Request& req, http::Response& res);
void UITransactionMatchSave(Handler& h, http::Request& req, http::Response& res);
// POST /app/transactions/match and /app/transactions/sync.
void UITransactionsRunMatch(Handler& h, http::Request& req, http::Response& res);
void UITransactionsSync(Handler& h, http::Request& req, http::Response& res);
// GET and POST /app/transactions/new.
void UITransactionNew(Handler& h, http::Request& req, http::Response& res);
void UITransactionCreate(Handler& h, http::Request& req, http::Response& res);
// GET and POST /app/transactions/{id}/expense.
void UITransactionExpensePage(Handler& h, http::Request& req, http::Response& res);
void UITransactionCategoriseExpense(Handler& h, http::Request& req, http::Response& res);
// GET /app/transactions/export.csv?from=&to=
void UITransactionsCSV(Handler& h, http::Request& req, http::Response& res);

// The duplicate queue: bank-feed rows that repeat a manual entry of the same tenancy.
// Flags each bank row (sources "bank", "akahu", "cdr", "bank_sync") matched to a tenancy whose
// only candidate is one manual row of the same amount and tenancy within a day, which itself has
// that bank row as its only candidate; both still "fresh". Returns the number flagged.
// With `tenancies`, only those tenancies' rows are looked at (a sync passes the tenancies of its
// new matches: a new pair needs a newly matched row).
int DetectDuplicatesForOwner(Handler& h, const std::string& ownerID,
                             const std::vector<std::string>* tenancies = nullptr);
std::vector<html::DuplicatePair> ListDuplicatePairs(Handler& h, const std::string& ownerID);
// Replace: the bank row takes the manual row's tenancy, the manual row is set aside as ignored
// without its match. Throws store::NotFound when the pair is not flagged or the manual row is no
// longer fresh.
void ReplaceManualWithBank(Handler& h, const http::RequestContext* ctx, const std::string& ownerID,
                           const std::string& bankID);
void KeepBothTransactions(Handler& h, const http::RequestContext* ctx, const std::string& ownerID,
                          const std::string& bankID);
int BulkReplaceForOwner(Handler& h, const http::RequestContext* ctx, const std::string& ownerID);
// GET /app/transactions/reconcile and its three posts.
void UIReconcileList(Handler& h, http::Request& req, http::Response& res);
void UIReconcileReplace(Handler& h, http::Request& req, http::Response& res);
void UIReconcileKeepBoth(Handler& h, http::Request& req, http::Response& res);
void UIReconcileBulk(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
