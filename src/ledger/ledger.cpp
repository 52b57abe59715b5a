// The writes of money lines and matches; see ledger.h for each write's contract.
#include "ledger/ledger.h"

#include <algorithm>
#include <set>

#include "runtime/ids.h"

namespace ledger {
namespace {

// A write for account ownerID in an owner scope of another account is a programming error: it
// would bypass the scope's isolation (and row-level security refuses it on PostgreSQL anyway).
std::string accountOf(store::Querier& q, std::string_view ownerID) {
  std::string owner = store::NormalizeID(ownerID);
  if (owner.empty()) throw store::Error("ledger: no account");
  if (!q.OwnerID().empty() && store::NormalizeID(q.OwnerID()) != owner)
    throw store::Error("ledger: account " + owner + " written in the scope of " + q.OwnerID());
  return owner;
}

// Throws unless every id is a row of the account in table.
void requireOwned(store::Querier& q, const std::string& owner, std::string_view table,
                  const std::set<std::string>& ids) {
  if (ids.empty()) return;
  std::int64_t n = 0;
  q.QueryRow("SELECT COUNT(*) FROM " + std::string(table) + " WHERE owner_id = $1::uuid AND id = ANY($2::uuid[])",
             {owner, std::vector<std::string>(ids.begin(), ids.end())})
      .Scan(n);
  if (n != static_cast<std::int64_t>(ids.size()))
    throw store::Error("ledger: record lines: a " + std::string(table) + " id is not the account's");
}

bool owns(store::Querier& q, const std::string& owner, std::string_view table, std::string_view id) {
  std::int64_t n = 0;
  q.QueryRow("SELECT COUNT(*) FROM " + std::string(table) + " WHERE id = $1::uuid AND owner_id = $2::uuid",
             {store::NormalizeID(id), owner})
      .Scan(n);
  return n == 1;
}

// Throws HeldByPaidStatement when a paid statement holds the account's line txn.
void requireNotPaidOut(store::Querier& q, const std::string& owner, std::string_view txn) {
  if (auto held = PaidStatementHolding(q, owner, txn)) throw HeldByPaidStatement(std::move(*held));
}

// Lines to a statement: with 21 values a line, well within both databases' limits on placeholders.
constexpr size_t kBatch = 250;

// The source of a bank statement's lines, whose import hash is unique to the account on the line's
// day (the hash is of the day's line): the other lines' import hashes are unique by themselves.
constexpr std::string_view kStatementSource = "csv_import";

bool statementLine(const NewLine& l) { return l.Source == kStatementSource; }

std::string insertSQL(size_t lines, bool createdAt, Repeat repeat, bool statementLines) {
  std::string sql =
      "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, txn_type, source, match_status, "
      "account_id, provider_id, provider_hash, import_hash, meta_particulars, meta_code, meta_reference, "
      "other_party_account, reconciliation_status, replaces_transaction_id, expense_property_id, expense_category";
  sql += createdAt ? ", created_at) VALUES " : ") VALUES ";
  const int per = createdAt ? 20 : 19;
  for (size_t i = 0; i < lines; ++i) {
    const int b = 1 + static_cast<int>(i) * per;
    auto p = [&](int k) { return "$" + std::to_string(b + k); };
    if (i) sql += ", ";
    sql += "(" + p(1) + "::uuid, $1::uuid, " + p(2) + "::date";
    for (int k = 3; k <= 16; ++k) sql += ", " + p(k);
    sql += ", " + p(17) + "::uuid, " + p(18) + "::uuid, " + p(19);
    if (createdAt) sql += ", COALESCE(" + p(20) + "::timestamptz, CURRENT_TIMESTAMP)";
    sql += ")";
  }
  if (repeat == Repeat::SkipSameImportHash && statementLines)
    sql +=
        " ON CONFLICT (owner_id, txn_date, import_hash) WHERE import_hash IS NOT NULL AND source = 'csv_import' "
        "DO NOTHING";
  else if (repeat == Repeat::SkipSameImportHash)
    sql += " ON CONFLICT (owner_id, import_hash) WHERE import_hash IS NOT NULL AND source <> 'csv_import' DO NOTHING";
  else if (repeat == Repeat::SkipSameProviderID) sql += " ON CONFLICT (owner_id, provider_id) DO NOTHING";
  return sql + " RETURNING id::text";
}

void addArgs(std::vector<store::Arg>& args, const NewLine& l, const std::string& id, bool createdAt) {
  auto id_ = [](const std::optional<std::string>& v) {
    return v ? store::Arg(store::NormalizeID(*v)) : store::Arg(nullptr);
  };
  args.emplace_back(id);
  args.emplace_back(l.TxnDate);
  args.emplace_back(l.Description);
  args.emplace_back(l.AmountCents);
  args.emplace_back(l.TxnType);
  args.emplace_back(l.Source);
  args.emplace_back(l.MatchStatus);
  args.emplace_back(l.AccountID);
  args.emplace_back(l.ProviderID);
  args.emplace_back(l.ProviderHash);
  args.emplace_back(l.ImportHash);
  args.emplace_back(l.Particulars);
  args.emplace_back(l.Code);
  args.emplace_back(l.Reference);
  args.emplace_back(l.OtherAccount);
  args.emplace_back(l.ReconciliationStatus);
  args.emplace_back(id_(l.ReplacesID));
  args.emplace_back(id_(l.ExpensePropertyID));
  args.emplace_back(l.ExpenseCategory);
  if (createdAt) args.emplace_back(l.CreatedAt ? store::Arg(*l.CreatedAt) : store::Arg(nullptr));
}

}  // namespace

// ---- recording lines ----

std::vector<std::string> RecordLines(store::Querier& q, std::string_view ownerID, const std::vector<NewLine>& lines,
                                     Repeat repeat) {
  const std::string owner = accountOf(q, ownerID);
  std::vector<std::string> stored;
  if (lines.empty()) return stored;
  std::set<std::string> replaces, properties;
  bool createdAt = false;
  for (const auto& l : lines) {
    if (l.ReplacesID) replaces.insert(store::NormalizeID(*l.ReplacesID));
    if (l.ExpensePropertyID) properties.insert(store::NormalizeID(*l.ExpensePropertyID));
    createdAt = createdAt || l.CreatedAt.has_value();
  }
  requireOwned(q, owner, "transactions", replaces);
  requireOwned(q, owner, "properties", properties);
  std::vector<store::Arg> args;
  for (size_t i = 0, n = 0; i < lines.size(); i += n) {
    // Each INSERT names one key to skip repeats by: under SkipSameImportHash, a run of a bank
    // statement's lines or of other lines goes in one, in the lines' order.
    const bool statement = statementLine(lines[i]);
    n = 1;
    while (n < kBatch && i + n < lines.size() &&
           (repeat != Repeat::SkipSameImportHash || statementLine(lines[i + n]) == statement))
      ++n;
    args.clear();
    args.emplace_back(owner);
    for (size_t k = i; k < i + n; ++k)
      addArgs(args, lines[k], lines[k].ID.empty() ? runtime::NewTimeOrdered() : store::NormalizeID(lines[k].ID),
              createdAt);
    auto rows = q.Query(insertSQL(n, createdAt, repeat, statement), args);
    while (rows.Next()) {
      std::string id;
      rows.Scan(id);
      stored.push_back(std::move(id));
    }
  }
  return stored;
}

std::optional<std::string> RecordLine(store::Querier& q, std::string_view ownerID, const NewLine& line, Repeat repeat) {
  auto ids = RecordLines(q, ownerID, {line}, repeat);
  if (ids.empty()) return std::nullopt;
  return std::move(ids.front());
}

// ---- matches ----

namespace {

// The match row of the account's line txn to a tenancy of the account; on a line that has one,
// nothing (keep) or the row changed to this tenancy and kind (replace). The rows it wrote.
std::int64_t writeMatch(store::Querier& q, const std::string& owner, const std::string& txn, const MatchTo& to,
                        Rematch rematch) {
  static const std::string kInsert =
      "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type, confidence, notes) "
      "SELECT $1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::text, $6::int, NULLIF($7::text, '') "
      "WHERE EXISTS (SELECT 1 FROM transactions WHERE id = $3::uuid AND owner_id = $2::uuid) "
      "AND EXISTS (SELECT 1 FROM tenancies WHERE id = $4::uuid AND owner_id = $2::uuid) "
      "ON CONFLICT (transaction_id) DO ";
  static const std::string kKeep = kInsert + "NOTHING";
  static const std::string kReplace = kInsert +
                                      "UPDATE SET tenancy_id = EXCLUDED.tenancy_id, match_type = EXCLUDED.match_type, "
                                      "confidence = EXCLUDED.confidence";
  return q.Exec(rematch == Rematch::Replace ? kReplace : kKeep,
                {runtime::New(), owner, txn, store::NormalizeID(to.TenancyID), to.Type, to.Confidence, to.Notes});
}

}  // namespace

std::optional<std::string> RecordPayment(store::Querier& q, std::string_view ownerID, NewLine line, const MatchTo& to,
                                         Repeat repeat) {
  const std::string owner = accountOf(q, ownerID);
  if (!owns(q, owner, "tenancies", to.TenancyID)) return std::nullopt;
  // The line is stored matched and its match row written next, in the same transaction: each kept
  // figure of matched income follows the match row, so the line is written once, never stored
  // unmatched and then changed.
  line.MatchStatus = "matched";
  auto id = RecordLine(q, owner, line, repeat);
  if (id && writeMatch(q, owner, *id, to, Rematch::OnlyUnmatched) != 1)
    throw store::Error("ledger: record payment: the match was not made");
  return id;
}

bool Match(store::Querier& q, std::string_view ownerID, std::string_view txnID, const MatchTo& to, Rematch rematch) {
  const std::string owner = accountOf(q, ownerID), txn = store::NormalizeID(txnID);
  // Only a line with no match can be matched without Replace, and a paid statement holds none.
  if (rematch == Rematch::Replace) requireNotPaidOut(q, owner, txn);
  const std::int64_t written = writeMatch(q, owner, txn, to, rematch);
  if (rematch == Rematch::Replace) {
    if (written != 1) return false;
    return q.Exec("UPDATE transactions SET match_status = 'matched' WHERE id = $1::uuid AND owner_id = $2::uuid",
                  {txn, owner}) == 1;
  }
  const std::int64_t updated = q.Exec(
      "UPDATE transactions SET match_status = 'matched' WHERE id = $1::uuid AND owner_id = $2::uuid "
      "AND match_status = 'unmatched'",
      {txn, owner});
  return written == 1 && updated == 1;
}

std::vector<std::string> MatchUnmatched(store::Querier& q, std::string_view ownerID,
                                        const std::vector<std::pair<std::string, MatchTo>>& lines) {
  const std::string owner = accountOf(q, ownerID);
  constexpr size_t kRows = 250;
  constexpr int kParams = 6;
  auto insertSQL = [](size_t rows) {
    std::string values;
    for (size_t i = 0; i < rows; ++i) {
      const int b = 2 + static_cast<int>(i) * kParams;
      values += (i ? ", ($" : "($") + std::to_string(b) + "::text, $" + std::to_string(b + 1) + "::text, $" +
                std::to_string(b + 2) + "::text, $" + std::to_string(b + 3) + "::text, $" + std::to_string(b + 4) +
                "::int, $" + std::to_string(b + 5) + "::text)";
    }
    // The line and the tenancy are the account's, the line unmatched; a line with a match row is left.
    // Each row's line and tenancy are looked up by key (scalar subqueries): as EXISTS, PostgreSQL
    // joined the rows to every unmatched line and every tenancy of the account.
    return "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type, confidence, notes) "
           "SELECT v.column1::uuid, $1::uuid, v.column2::uuid, v.column3::uuid, v.column4, v.column5, "
           "NULLIF(v.column6, '') FROM (VALUES " +
           values +
           ") AS v WHERE (SELECT x.match_status FROM transactions x WHERE x.id = v.column2::uuid "
           "AND x.owner_id = $1::uuid) = 'unmatched' AND (SELECT t.owner_id FROM tenancies t "
           "WHERE t.id = v.column3::uuid AND t.owner_id = $1::uuid) IS NOT NULL "
           "ON CONFLICT (transaction_id) DO NOTHING RETURNING transaction_id::text";
  };
  static const std::string kFull = insertSQL(kRows);
  std::vector<std::string> matched;
  for (size_t from = 0; from < lines.size(); from += kRows) {
    const size_t n = std::min(kRows, lines.size() - from);
    std::vector<store::Arg> args{owner};
    for (size_t i = from; i < from + n; ++i) {
      const auto& [txn, to] = lines[i];
      args.emplace_back(runtime::New());
      args.emplace_back(store::NormalizeID(txn));
      args.emplace_back(store::NormalizeID(to.TenancyID));
      args.emplace_back(to.Type);
      args.emplace_back(std::int64_t(to.Confidence));
      args.emplace_back(to.Notes);
    }
    std::vector<std::string> made;
    {
      auto rows = q.Query(n == kRows ? kFull : insertSQL(n), args);
      while (rows.Next()) {
        std::string id;
        rows.Scan(id);
        made.push_back(std::move(id));
      }
    }
    if (made.empty()) continue;
    q.Exec(
        "UPDATE transactions SET match_status = 'matched' WHERE owner_id = $1::uuid AND id = ANY($2::uuid[]) "
        "AND match_status = 'unmatched'",
        {owner, made});
    matched.insert(matched.end(), made.begin(), made.end());
  }
  return matched;
}

bool Unmatch(store::Querier& q, std::string_view ownerID, std::string_view txnID) {
  const std::string owner = accountOf(q, ownerID), txn = store::NormalizeID(txnID);
  requireNotPaidOut(q, owner, txn);
  const bool had = q.Exec("DELETE FROM transaction_matches WHERE transaction_id = $1::uuid AND owner_id = $2::uuid",
                          {txn, owner}) == 1;
  q.Exec(
      "UPDATE transactions SET match_status = 'unmatched' WHERE id = $1::uuid AND owner_id = $2::uuid "
      "AND match_status = 'matched'",
      {txn, owner});
  return had;
}

void ReleaseProperty(store::Querier& q, std::string_view ownerID, std::string_view propertyID) {
  const std::string owner = accountOf(q, ownerID), property = store::NormalizeID(propertyID);
  constexpr std::string_view kOfTenancies =
      "tenancy_id IN (SELECT id FROM tenancies WHERE property_id = $1::uuid AND owner_id = $2::uuid)";
  q.Exec(
      "UPDATE transactions SET match_status = 'unmatched' WHERE owner_id = $2::uuid AND match_status = 'matched' "
      "AND id IN (SELECT transaction_id FROM transaction_matches WHERE owner_id = $2::uuid AND " +
          std::string(kOfTenancies) + ")",
      {property, owner});
  q.Exec(
      "UPDATE transactions SET match_status = 'unmatched', expense_property_id = NULL, expense_category = NULL "
      "WHERE expense_property_id = $1::uuid AND owner_id = $2::uuid",
      {property, owner});
  q.Exec("DELETE FROM transaction_matches WHERE owner_id = $2::uuid AND " + std::string(kOfTenancies),
         {property, owner});
}

// ---- ignoring and booking ----

bool Ignore(store::Querier& q, std::string_view ownerID, std::string_view txnID) {
  const std::string owner = accountOf(q, ownerID);
  return q.Exec(
             "UPDATE transactions SET match_status = 'ignored' WHERE id = $1::uuid AND owner_id = $2::uuid "
             "AND match_status = 'unmatched'",
             {store::NormalizeID(txnID), owner}) == 1;
}

bool Unignore(store::Querier& q, std::string_view ownerID, std::string_view txnID) {
  const std::string owner = accountOf(q, ownerID);
  requireNotPaidOut(q, owner, txnID);
  return q.Exec(
             "UPDATE transactions SET match_status = 'unmatched', expense_property_id = NULL, "
             "expense_category = NULL WHERE id = $1::uuid AND owner_id = $2::uuid "
             "AND match_status IN ('ignored', 'expense')",
             {store::NormalizeID(txnID), owner}) == 1;
}

std::int64_t IgnoreUnmatchedDebits(store::Querier& q, std::string_view ownerID) {
  const std::string owner = accountOf(q, ownerID);
  return q.Exec(
      "UPDATE transactions SET match_status = 'ignored' WHERE owner_id = $1::uuid "
      "AND match_status = 'unmatched' AND amount_cents < 0",
      {owner});
}

bool BookExpense(store::Querier& q, std::string_view ownerID, std::string_view txnID, std::string_view propertyID,
                 std::string_view category) {
  const std::string owner = accountOf(q, ownerID);
  return q.Exec(
             "UPDATE transactions SET match_status = 'expense', expense_property_id = $3::uuid, "
             "expense_category = $4 WHERE id = $1::uuid AND owner_id = $2::uuid AND amount_cents < 0 "
             "AND match_status IN ('unmatched', 'ignored') "
             "AND EXISTS (SELECT 1 FROM properties WHERE id = $3::uuid AND owner_id = $2::uuid)",
             {store::NormalizeID(txnID), owner, store::NormalizeID(propertyID), category}) == 1;
}

// ---- the duplicate queue ----

bool FlagLikelyDuplicate(store::Querier& q, std::string_view ownerID, std::string_view bankID,
                         std::string_view manualID) {
  const std::string owner = accountOf(q, ownerID);
  return q.Exec(
             "UPDATE transactions SET reconciliation_status = 'likely_duplicate_of_manual', replaces_transaction_id = "
             "$2::uuid WHERE id = $1::uuid AND owner_id = $3::uuid AND reconciliation_status = 'fresh' "
             "AND EXISTS (SELECT 1 FROM transactions m WHERE m.id = $2::uuid AND m.owner_id = $3::uuid)",
             {store::NormalizeID(bankID), store::NormalizeID(manualID), owner}) == 1;
}

std::optional<Replaced> ReplaceManualWithBank(store::Querier& q, std::string_view ownerID, std::string_view bankID,
                                              std::string_view reconciledBy) {
  const std::string owner = accountOf(q, ownerID), bank = store::NormalizeID(bankID), by(reconciledBy);
  Replaced r;
  std::string tenancy;
  // The flagged pair, with the manual row still fresh and matched.
  if (!q.QueryRow("SELECT m.id::text, mm.tenancy_id::text, b.amount_cents::bigint FROM transactions b "
                  "JOIN transactions m ON m.id = b.replaces_transaction_id AND m.owner_id = b.owner_id "
                  "JOIN transaction_matches mm ON mm.transaction_id = m.id AND mm.owner_id = m.owner_id "
                  "WHERE b.id = $1::uuid AND b.owner_id = $2::uuid AND b.reconciliation_status = "
                  "'likely_duplicate_of_manual' AND m.reconciliation_status = 'fresh'",
                  {bank, owner})
           .TryScan(r.ManualID, tenancy, r.AmountCents))
    return std::nullopt;
  requireNotPaidOut(q, owner, r.ManualID);
  requireNotPaidOut(q, owner, bank);
  q.Exec("DELETE FROM transaction_matches WHERE transaction_id = $1::uuid AND owner_id = $2::uuid",
         {r.ManualID, owner});
  q.Exec(
      "INSERT INTO transaction_matches (owner_id, transaction_id, tenancy_id, match_type, confidence) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, 'manual', 100) ON CONFLICT (transaction_id) DO NOTHING",
      {owner, bank, tenancy});
  q.Exec(
      "UPDATE transactions SET reconciliation_status = 'replaced_by_bank', reconciled_at = NOW(), "
      "reconciled_by = NULLIF($3, ''), match_status = 'matched' WHERE id = $1::uuid AND owner_id = $2::uuid",
      {bank, owner, by});
  q.Exec(
      "UPDATE transactions SET reconciliation_status = 'replaced_by_bank', reconciled_at = NOW(), "
      "reconciled_by = NULLIF($3, ''), match_status = 'ignored' WHERE id = $1::uuid AND owner_id = $2::uuid",
      {r.ManualID, owner, by});
  return r;
}

std::optional<std::string> KeepBoth(store::Querier& q, std::string_view ownerID, std::string_view bankID) {
  const std::string owner = accountOf(q, ownerID), bank = store::NormalizeID(bankID);
  std::string manual;
  if (!q.QueryRow("SELECT replaces_transaction_id::text FROM transactions WHERE id = $1::uuid AND owner_id = $2::uuid "
                  "AND reconciliation_status = 'likely_duplicate_of_manual' AND replaces_transaction_id IS NOT NULL",
                  {bank, owner})
           .TryScan(manual))
    return std::nullopt;
  q.Exec(
      "UPDATE transactions SET reconciliation_status = 'real_coincidence_kept_both', replaces_transaction_id = NULL "
      "WHERE id = $1::uuid AND owner_id = $2::uuid",
      {bank, owner});
  q.Exec(
      "UPDATE transactions SET reconciliation_status = 'real_coincidence_kept_both' WHERE id = $1::uuid "
      "AND owner_id = $2::uuid",
      {manual, owner});
  return manual;
}

// ---- statement marks ----

void PutOnStatement(store::Querier& q, std::string_view ownerID, std::string_view txnID, std::string_view statementID) {
  const std::string owner = accountOf(q, ownerID);
  q.Exec(
      "UPDATE transactions SET disbursement_statement_id = $3::uuid WHERE id = $1::uuid AND owner_id = $2::uuid "
      "AND EXISTS (SELECT 1 FROM owner_statements s WHERE s.id = $3::uuid AND s.owner_id = $2::uuid)",
      {store::NormalizeID(txnID), owner, store::NormalizeID(statementID)});
}

void TakeOffStatement(store::Querier& q, std::string_view ownerID, std::string_view txnID,
                      std::string_view statementID) {
  const std::string owner = accountOf(q, ownerID);
  q.Exec(
      "UPDATE transactions SET disbursement_statement_id = NULL WHERE id = $1::uuid AND owner_id = $2::uuid "
      "AND disbursement_statement_id = $3::uuid",
      {store::NormalizeID(txnID), owner, store::NormalizeID(statementID)});
}

void MarkStatementDisbursed(store::Querier& q, std::string_view ownerID, std::string_view statementID) {
  const std::string owner = accountOf(q, ownerID);
  q.Exec(
      "UPDATE transactions SET disbursed_at = now(), disbursement_statement_id = $1::uuid WHERE owner_id = $2::uuid "
      "AND id IN (SELECT transaction_id FROM owner_statement_lines WHERE statement_id = $1::uuid AND owner_id = "
      "$2::uuid AND transaction_id IS NOT NULL)",
      {store::NormalizeID(statementID), owner});
}

void ClearStatement(store::Querier& q, std::string_view ownerID, std::string_view statementID) {
  const std::string owner = accountOf(q, ownerID);
  q.Exec(
      "UPDATE transactions SET disbursement_statement_id = NULL, disbursed_at = NULL WHERE owner_id = $2::uuid "
      "AND disbursement_statement_id = $1::uuid",
      {store::NormalizeID(statementID), owner});
}

// ---- lines a paid statement holds ----

HeldByPaidStatement::HeldByPaidStatement(PaidStatement s)
    : store::Error("ledger: held by the paid statement " + s.ID), statement(std::move(s)) {}

namespace {

// The paid statement s of the account (owner $2) that a row joined as `holder` names, the row
// being the one of id $1.
std::optional<PaidStatement> paidStatementOf(store::Querier& q, const std::string& owner, std::string_view holder,
                                             std::string_view id) {
  PaidStatement s;
  if (!q.QueryRow("SELECT s.id::text, COALESCE(c.name, ''), s.period_start::text FROM " + std::string(holder) +
                      " LEFT JOIN landlord_contacts c ON c.id = s.landlord_contact_id AND c.owner_id = s.owner_id "
                      "WHERE x.owner_id = $2::uuid AND s.status = 'paid' ORDER BY s.period_start, s.id LIMIT 1",
                  {store::NormalizeID(id), owner})
           .TryScan(s.ID, s.LandlordName, s.PeriodStart))
    return std::nullopt;
  s.ID = store::NormalizeID(s.ID);
  s.PeriodStart.resize(std::min<size_t>(s.PeriodStart.size(), 10));
  return s;
}

}  // namespace

std::optional<PaidStatement> PaidStatementHolding(store::Querier& q, std::string_view ownerID, std::string_view txnID) {
  // The line's mark names the statement that took it.
  return paidStatementOf(q, accountOf(q, ownerID),
                         "transactions x JOIN owner_statements s ON s.id = x.disbursement_statement_id AND "
                         "s.owner_id = x.owner_id AND x.id = $1::uuid",
                         txnID);
}

std::optional<PaidStatement> PaidStatementHoldingExpense(store::Querier& q, std::string_view ownerID,
                                                         std::string_view expenseID) {
  // The statement line that took the expense names it.
  return paidStatementOf(q, accountOf(q, ownerID),
                         "owner_statement_lines x JOIN owner_statements s ON s.id = x.statement_id AND "
                         "s.owner_id = x.owner_id AND x.expense_id = $1::uuid",
                         expenseID);
}

void RequireExpenseNotPaidOut(store::Querier& q, std::string_view ownerID, std::string_view expenseID) {
  if (auto held = PaidStatementHoldingExpense(q, ownerID, expenseID)) throw HeldByPaidStatement(std::move(*held));
}

// ---- moving, editing and deleting ----

namespace {

// Lines of the account that name txn as the line they repeat name none any more, and a flag still
// waiting for a decision is dropped (txn leaves the account or goes).
void releaseRepeatsOf(store::Querier& q, const std::string& owner, const std::string& txn) {
  q.Exec(
      "UPDATE transactions SET replaces_transaction_id = NULL, reconciliation_status = CASE WHEN "
      "reconciliation_status = 'likely_duplicate_of_manual' THEN 'fresh' ELSE reconciliation_status END "
      "WHERE owner_id = $1::uuid AND replaces_transaction_id = $2::uuid",
      {owner, txn});
}

// Whether the account's line is on a statement; nullopt when it is not the account's.
std::optional<bool> onStatement(store::Querier& q, const std::string& owner, const std::string& txn) {
  bool on = false;
  if (!q.QueryRow("SELECT disbursement_statement_id IS NOT NULL FROM transactions WHERE id = $1::uuid AND "
                  "owner_id = $2::uuid",
                  {txn, owner})
           .TryScan(on))
    return std::nullopt;
  return on;
}

}  // namespace

bool MoveToOwner(store::Querier& q, std::string_view fromOwner, std::string_view txnID, std::string_view toOwner,
                 std::string_view toTenancy) {
  if (!q.OwnerID().empty()) throw store::Error("ledger: move to owner: needs the admin scope");
  const std::string from = accountOf(q, fromOwner), to = accountOf(q, toOwner), txn = store::NormalizeID(txnID);
  const auto on = onStatement(q, from, txn);
  if (on && *on) requireNotPaidOut(q, from, txn);
  if (!on || *on) return false;
  if (!toTenancy.empty() && !owns(q, to, "tenancies", toTenancy)) return false;
  if (from == to) {
    if (!toTenancy.empty()) return Match(q, from, txn, MatchTo{std::string(toTenancy)}, Rematch::Replace);
    Unmatch(q, from, txn);
    return true;
  }
  Unmatch(q, from, txn);
  // What ties the line to the account it leaves: a booking to one of its properties, a flag that it
  // repeats one of its lines, or another line's flag that it repeats this one.
  q.Exec(
      "UPDATE transactions SET match_status = CASE WHEN match_status = 'expense' THEN 'unmatched' ELSE "
      "match_status END, expense_category = CASE WHEN match_status = 'expense' THEN NULL ELSE expense_category "
      "END, expense_property_id = NULL WHERE id = $1::uuid AND owner_id = $2::uuid AND (match_status = 'expense' "
      "OR expense_property_id IS NOT NULL)",
      {txn, from});
  q.Exec(
      "UPDATE transactions SET replaces_transaction_id = NULL, reconciliation_status = CASE WHEN "
      "reconciliation_status = 'likely_duplicate_of_manual' THEN 'fresh' ELSE reconciliation_status END "
      "WHERE id = $1::uuid AND owner_id = $2::uuid AND replaces_transaction_id IS NOT NULL",
      {txn, from});
  releaseRepeatsOf(q, from, txn);
  q.Exec("UPDATE transactions SET owner_id = $3::uuid WHERE id = $1::uuid AND owner_id = $2::uuid", {txn, from, to});
  if (!toTenancy.empty() && !Match(q, to, txn, MatchTo{std::string(toTenancy)}, Rematch::Replace))
    throw store::Error("ledger: move to owner: the match was not made");
  return true;
}

bool EditLine(store::Querier& q, std::string_view ownerID, std::string_view txnID, const LineEdit& edit) {
  const std::string owner = accountOf(q, ownerID);
  requireNotPaidOut(q, owner, txnID);
  std::vector<store::Arg> args{store::NormalizeID(txnID), owner};
  std::string set;
  auto add = [&](std::string_view column, store::Arg value, std::string_view cast) {
    args.push_back(std::move(value));
    set += (set.empty() ? "" : ", ") + std::string(column) + " = $" + std::to_string(args.size()) + std::string(cast);
  };
  if (edit.TxnDate) add("txn_date", *edit.TxnDate, "::date");
  if (edit.Description) add("description", *edit.Description, "");
  if (edit.AmountCents) add("amount_cents", *edit.AmountCents, "");
  if (edit.TxnType) add("txn_type", *edit.TxnType, "");
  if (set.empty()) return owns(q, owner, "transactions", txnID);
  return q.Exec("UPDATE transactions SET " + set + " WHERE id = $1::uuid AND owner_id = $2::uuid", args) == 1;
}

Deleted DeleteLine(store::Querier& q, std::string_view ownerID, std::string_view txnID) {
  const std::string owner = accountOf(q, ownerID), txn = store::NormalizeID(txnID);
  const auto on = onStatement(q, owner, txn);
  if (!on) return Deleted::NotFound;
  if (*on) requireNotPaidOut(q, owner, txn);
  if (*on) return Deleted::OnStatement;
  Unmatch(q, owner, txn);
  releaseRepeatsOf(q, owner, txn);
  q.Exec("DELETE FROM transactions WHERE id = $1::uuid AND owner_id = $2::uuid", {txn, owner});
  return Deleted::Done;
}

}  // namespace ledger
