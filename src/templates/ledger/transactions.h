// The money ledger's pages: the transactions list with its row, amount and status components,
// the manual match page, the manual entry page, the expense page and the duplicate queue.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "model/expense_categories.h"
#include "model/transaction.h"
#include "templates/html.h"
#include "templates/search_picker.h"

namespace html {

struct TransactionsListData {
  std::vector<model::Transaction> Rows;
  bool ShowAll = false;
  std::string Filter;     // "unmatched" or empty
  std::string Query;      // the search typed; empty for none
  std::string Flash;      // as for App ("ERR:" for an error)
  std::string OlderURL;   // the next page of older rows; empty on the last page
  std::string NewestURL;  // the first page, on a later one
  bool Paged = false;     // this page continues an earlier one
};
void TransactionsPage(Html& h, const http::RequestContext& ctx, const TransactionsListData& d);
// One table row: the partial answer of a restore.
void TransactionRow(Html& h, const http::RequestContext& ctx, const model::Transaction& t);
// Signed money, red below zero: "-$12.50", "$1,500".
void amountCell(Html& h, std::int32_t cents);
void matchStatusTag(Html& h, const http::RequestContext& ctx, std::string_view status);

// A form's tenancy: a select of Tenancies, or, past html::kPickerListMax current tenancies
// (TenancySearch, Tenancies then empty), a type-ahead search of them.
struct TransactionMatchData {
  model::Transaction Transaction;
  std::vector<model::TenancyOption> Tenancies;
  bool TenancySearch = false;
  std::string ErrMsg;
};
void TransactionMatchPage(Html& h, const http::RequestContext& ctx, const TransactionMatchData& d);

struct TransactionNewData {
  std::string ErrMsg, DupWarn;
  std::vector<model::TenancyOption> Tenancies;
  bool TenancySearch = false;
  std::optional<PickerChoice> ChosenTenancy;  // the search's chip of TenancyID
  std::string TxnDate, Description, Amount, TxnType, TenancyID, MetaReference;
};
void TransactionNewPage(Html& h, const http::RequestContext& ctx, const TransactionNewData& d);

struct PropertyChoice {
  std::string ID, Label;  // Label: "address_line1, city"
};
// The expense form of a debit: its property from a select of the owner's properties, or past
// kPickerListMax of them (PropertySearch, Properties then empty) a type-ahead search.
struct TransactionExpenseData {
  model::Transaction Transaction;
  std::vector<PropertyChoice> Properties;
  bool PropertySearch = false;
  std::vector<model::ExpenseCategory> Categories;  // of the request's country
  std::string ErrMsg;
};
void TransactionExpensePage(Html& h, const http::RequestContext& ctx, const TransactionExpenseData& d);

// One bank row flagged as the duplicate of a manual row.
struct DuplicatePair {
  std::string BankTxnID, ManualTxnID, TenancyID;
  std::int64_t AmountCents = 0;
  std::string BankTxnDate, ManualTxnDate, BankDescription, ManualDescription, PropertyAddress, TenantName;
  std::string Confidence = "strong";
};
// "$500.00", "-$0.05".
std::string reconcileAmount(std::int64_t cents);
void ReconcilePage(Html& h, const http::RequestContext& ctx, const std::vector<DuplicatePair>& pairs,
                   std::string_view flash, std::string_view flashErr);

}  // namespace html
