// The one write path of money lines (`transactions`) and their matches (`transaction_matches`):
// recording lines, matching, unmatching, ignoring, booking expenses, the duplicate queue's
// decisions, statement marks, and moving, editing and deleting a line.
//
// Every write takes the account (owner id) it is made for and runs in the caller's transaction
// (the Querier of an owner scope of that account, or of the admin scope); Own() runs one in a
// transaction of its own. Each id a write is given is checked to belong to the account, inside the
// write's own statements where it can be, so a batch costs no extra statement per line. The kept
// figures fed by these tables are brought up to date by the database's triggers within the same
// transaction, on both databases.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "store/own.h"
#include "store/store.h"

namespace ledger {

// ---- recording lines ----

// One line to record. The defaults are the table's own.
struct NewLine {
  std::string ID;       // "" gives a new id
  std::string TxnDate;  // YYYY-MM-DD
  std::string Description;
  std::int64_t AmountCents = 0;  // credits positive
  std::string TxnType = "CREDIT";
  std::string Source = "manual";
  // "unmatched", "ignored" or "expense"; a line recorded as matched goes through RecordPayment,
  // except copies kept for history only (a property's transfer), which have no match row.
  std::string MatchStatus = "unmatched";
  std::string AccountID;  // the bank account's id as a feed names it
  std::optional<std::string> ProviderID, ProviderHash, ImportHash;
  std::optional<std::string> Particulars, Code, Reference, OtherAccount;
  std::string ReconciliationStatus = "fresh";
  std::optional<std::string> ReplacesID;  // the account's manual line this one likely repeats
  std::optional<std::string> ExpensePropertyID, ExpenseCategory;
  std::optional<store::TimePoint> CreatedAt;  // nullopt: now
};

// What becomes of a line the account already holds under the same key.
enum class Repeat : std::uint8_t {
  Store,  // no key: always stored
  // skipped when the account holds a line of the same import_hash; a bank statement's line (source
  // "csv_import", whose hash is of its day's line), when the account holds one of that day and hash
  SkipSameImportHash,
  SkipSameProviderID,  // skipped when the account holds a line of the same provider_id
};

// Records lines, a few hundred to a statement. Returns the ids of the lines stored, in order (a
// skipped repeat is left out). Throws store::Error (nothing stored) when a line names a property
// or a line to replace that is not the account's.
std::vector<std::string> RecordLines(store::Querier& q, std::string_view ownerID, const std::vector<NewLine>& lines,
                                     Repeat repeat);
// One line; its id, or nullopt when it was skipped as a repeat.
std::optional<std::string> RecordLine(store::Querier& q, std::string_view ownerID, const NewLine& line, Repeat repeat);

// ---- matches ----

// The tenancy a line is matched to, and how.
struct MatchTo {
  std::string TenancyID;
  std::string Type = "manual";  // "manual", "learned", "exact" or "amount_only"
  int Confidence = 100;
  std::string Notes;  // "" stores NULL
};

// A payment recorded already matched: the line (status "matched") and its match row. nullopt,
// nothing written, when the tenancy is not the account's or the line was skipped as a repeat.
std::optional<std::string> RecordPayment(store::Querier& q, std::string_view ownerID, NewLine line, const MatchTo& to,
                                         Repeat repeat);

enum class Rematch : std::uint8_t {
  OnlyUnmatched,  // a line with a match row, or not "unmatched", is left as it is
  Replace,        // the match is made whatever the line was; a match to another tenancy moves
};
// Matches line txnID to a tenancy of the account. Returns true when it was written: with
// OnlyUnmatched, when the line was unmatched with no match row and is now matched; with Replace,
// when the line is now matched to that tenancy. False, nothing written, when the line or the
// tenancy is not the account's. Moving a line between tenancies is a Replace; a line a paid
// statement holds throws HeldByPaidStatement.
bool Match(store::Querier& q, std::string_view ownerID, std::string_view txnID, const MatchTo& to, Rematch rematch);
// Many unmatched lines matched at once (a matching pass's decisions), in a few statements: each
// line that is the account's, unmatched and without a match row, to its tenancy when that is the
// account's, as Match with OnlyUnmatched does line by line. Returns the ids of the lines matched.
std::vector<std::string> MatchUnmatched(store::Querier& q, std::string_view ownerID,
                                        const std::vector<std::pair<std::string, MatchTo>>& lines);
// Removes line txnID's match; a matched line becomes "unmatched". False when it had no match.
// A line a paid statement holds throws HeldByPaidStatement.
bool Unmatch(store::Querier& q, std::string_view ownerID, std::string_view txnID);
// Every line matched to a tenancy of the property becomes "unmatched" without its match, and every
// line booked to the property as an expense goes back to "unmatched": the lines stay, the
// property goes (its deletion).
void ReleaseProperty(store::Querier& q, std::string_view ownerID, std::string_view propertyID);

// ---- ignoring and booking ----

// An unmatched line set aside as "ignored". False when it was not unmatched (or not the account's).
bool Ignore(store::Querier& q, std::string_view ownerID, std::string_view txnID);
// An ignored line, or one booked as an expense, back to "unmatched" without its booking. A line a
// paid statement holds throws HeldByPaidStatement.
bool Unignore(store::Querier& q, std::string_view ownerID, std::string_view txnID);
// Every unmatched debit of the account set aside; returns how many.
std::int64_t IgnoreUnmatchedDebits(store::Querier& q, std::string_view ownerID);
// An unmatched or ignored debit booked as an expense of a property of the account. False when the
// line is not such a debit of the account or the property is not the account's.
bool BookExpense(store::Querier& q, std::string_view ownerID, std::string_view txnID, std::string_view propertyID,
                 std::string_view category);

// ---- the duplicate queue (a bank line repeating a manual entry) ----

// Flags bank line bankID as likely repeating manual line manualID; false when it is not "fresh".
bool FlagLikelyDuplicate(store::Querier& q, std::string_view ownerID, std::string_view bankID,
                         std::string_view manualID);
struct Replaced {
  std::string ManualID;
  std::int64_t AmountCents = 0;
};
// The bank line takes the manual line's tenancy, the manual line is set aside as ignored without
// its match; both are marked replaced by reconciledBy ("" for none). nullopt, nothing written,
// when bankID is not flagged or its manual line is no longer fresh and matched. A manual line a paid
// statement holds throws HeldByPaidStatement.
std::optional<Replaced> ReplaceManualWithBank(store::Querier& q, std::string_view ownerID, std::string_view bankID,
                                              std::string_view reconciledBy);
// Both lines are kept, marked a real coincidence; the manual line's id, or nullopt, nothing
// written, when bankID is not flagged.
std::optional<std::string> KeepBoth(store::Querier& q, std::string_view ownerID, std::string_view bankID);

// ---- statement marks (a property manager's owner statements) ----

// The line is on the account's statement statementID.
void PutOnStatement(store::Querier& q, std::string_view ownerID, std::string_view txnID, std::string_view statementID);
// Off it again (a removed statement line); lines on another statement are left.
void TakeOffStatement(store::Querier& q, std::string_view ownerID, std::string_view txnID,
                      std::string_view statementID);
// Every line of the statement's lines marked disbursed now, with the statement.
void MarkStatementDisbursed(store::Querier& q, std::string_view ownerID, std::string_view statementID);
// Every line marked with the statement freed of it (a draft deleted).
void ClearStatement(store::Querier& q, std::string_view ownerID, std::string_view statementID);

// ---- lines a paid statement holds ----

// A paid owner statement: its money is paid out, so the lines it holds (its bank lines, marked
// with it, and the hand-entered expenses it took) stay as they were; a correction goes on the
// next statement as an adjustment.
struct PaidStatement {
  std::string ID, LandlordName;
  std::string PeriodStart;  // "YYYY-MM-DD"
};
// Thrown, nothing written, by a write that would change a line a paid statement holds: a match
// moved or removed, a booking undone, an edit, a deletion, a replacement by a bank line.
class HeldByPaidStatement : public store::Error {
 public:
  explicit HeldByPaidStatement(PaidStatement s);
  PaidStatement statement;
};
// The paid statement that holds the account's line txnID, or the hand-entered expense expenseID;
// nullopt when none does.
std::optional<PaidStatement> PaidStatementHolding(store::Querier& q, std::string_view ownerID, std::string_view txnID);
std::optional<PaidStatement> PaidStatementHoldingExpense(store::Querier& q, std::string_view ownerID,
                                                         std::string_view expenseID);
// Throws HeldByPaidStatement when a paid statement holds the expense (before a page changes it).
void RequireExpenseNotPaidOut(store::Querier& q, std::string_view ownerID, std::string_view expenseID);

// ---- moving, editing and deleting a line ----

// Line txnID of account fromOwner moved to account toOwner, matched to toTenancy (a tenancy of
// toOwner) or, with "", unmatched. Its match, expense booking and duplicate flag stay behind; it is
// unmatched first and matched again after the move, so every figure kept per owner or tenancy
// follows. Runs in the admin scope (it touches two accounts). False, nothing written, when the line
// is not fromOwner's, is on a draft or sent statement, or toTenancy is not toOwner's; a line a paid
// statement holds throws HeldByPaidStatement.
bool MoveToOwner(store::Querier& q, std::string_view fromOwner, std::string_view txnID, std::string_view toOwner,
                 std::string_view toTenancy);

// What an edit changes; nullopt leaves a field.
struct LineEdit {
  std::optional<std::string> TxnDate, Description, TxnType;
  std::optional<std::int64_t> AmountCents;
};
// False when the line is not the account's; a line a paid statement holds throws
// HeldByPaidStatement.
bool EditLine(store::Querier& q, std::string_view ownerID, std::string_view txnID, const LineEdit& edit);
enum class Deleted : std::uint8_t { Done, NotFound, OnStatement };
// The line and its match removed; a bank line flagged as repeating it becomes fresh again. A line
// on a statement is refused: a paid one's throws HeldByPaidStatement, a draft's or a sent one's
// answers OnStatement.
Deleted DeleteLine(store::Querier& q, std::string_view ownerID, std::string_view txnID);

// ---- a transaction of its own ----

// Runs one write above in an owner-scope transaction of its own (store/own.h):
//   ledger::Own(db, owner, ...)
using store::Own;

}  // namespace ledger
