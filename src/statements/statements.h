// Owner statements and the trust ledger, the rules every page of them shares: the management fee
// of a landlord for a month, the statement totals recomputed from the lines, the trust ledger's
// direction of each entry type, and the lines with the trust entries they write. Their money is
// written by the one money formatter (model/money_format.h).
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace store {
class Querier;
}

namespace statements {

// A calendar month: first and last day as "YYYY-MM-DD".
struct Period {
  std::string Start;
  std::string End;
};
// The month of "YYYY-MM" (year 1000-9999, month 01-12); nullopt for any other text.
std::optional<Period> monthPeriod(std::string_view yearMonth);
// The month before the one holding the date "YYYY-MM-DD".
Period previousMonth(std::string_view date);

// A landlord's management fee schedule as stored.
struct FeeSchedule {
  std::string RateType;  // "percent", "fixed", "markup_percent"
  double Rate = 0;
  bool GSTInclusive = false;
};

// The management fee of one statement.
struct ManagementFee {
  bool Due = false;  // a fee line is written (a schedule in force, rate and gross rent above 0)
  std::int64_t BaseCents = 0;
  std::int64_t GSTCents = 0;
  std::int64_t TotalCents = 0;  // base plus GST: the fee line is minus this
  std::string Description;      // the fee line's text
};

// The fee of a schedule on a gross rent: "percent" is the rate per cent of the rent, "fixed" the rate
// in dollars, any other type 0; the rate is read through its shortest decimal text (8.5 is exactly
// 8.5) and each step rounds half away from zero; GST at gstRatePct on top unless the rate includes it.
ManagementFee computeManagementFee(const FeeSchedule& s, std::int64_t grossRentCents, int gstRatePct);

// The contact's "management" schedule in force on the period's last day (effective_from on or
// before it, effective_to empty or after it), the latest effective_from first.
std::optional<FeeSchedule> managementScheduleFor(store::Querier& q, std::string_view ownerID,
                                                 std::string_view contactID, const Period& period);

// The management fee of a contact for a period: the schedule in force (managementScheduleFor)
// priced by computeManagementFee. No schedule: not due.
ManagementFee managementFeeFor(store::Querier& q, std::string_view ownerID, std::string_view contactID,
                               const Period& period, std::int64_t grossRentCents, int gstRatePct);

// The signed amount of a line typed on a statement's form: rent is money in however typed, a fee,
// a maintenance cost, an expense or an "other" line is a cost however typed, and an adjustment
// keeps the sign typed (it says which way the landlord's money moves).
std::int64_t typedLineCents(std::string_view lineType, std::int64_t typedCents);

// Recomputes the seven totals of the owner's statement from its lines in one statement: the gross
// rent is the sum of the rent lines; each fee and cost category is the sum of its lines, negated
// (a cost is stored as a positive total; a line of the other sign lowers it); the net payout is
// the sum of every line. The adjustment lines are what the net holds besides the categories
// (summaryRows). Run it in the same transaction as the change of lines.
void recalcStatementTotals(store::Querier& q, std::string_view ownerID, std::string_view statementID);

// A statement's stored totals.
struct Totals {
  std::int64_t GrossRentCents = 0, ManagementFeeCents = 0, LettingFeeCents = 0, OtherFeesCents = 0,
               MaintenanceCostsCents = 0, OtherExpensesCents = 0, NetPayoutCents = 0;
};
// A row of a statement's Summary: what it is and its amount as it counts toward the net payout
// (the costs below 0).
enum class SummaryItem {
  GrossRent,
  ManagementFee,
  LettingFee,
  OtherFees,
  MaintenanceCosts,
  OtherExpenses,
  Adjustments
};
struct SummaryRow {
  SummaryItem Item;
  std::int64_t Cents = 0;
};
// The Summary of every page, PDF and portal that shows one: the gross rent, then each cost
// category that is not 0, then the adjustments when not 0 (the net less the other rows), so that
// the rows always sum to the net payout.
std::vector<SummaryRow> summaryRows(const Totals& t);
// The Summary row's catalogue key ("pm.statements.gross_rent", ...).
std::string_view summaryKey(SummaryItem item);

// The six entry types of the trust ledger. Receipts and adjustments bring money in; the rest take it out.
bool isTrustEntryType(std::string_view type);
bool isTrustDebit(std::string_view type);
// SQL of an entry's signed amount (credits positive, debits negative, 0 for any other type) for the
// table alias given: the one ledger rule of balances, the console home, the contacts and the portal.
std::string trustSignedAmountSQL(std::string_view alias);

// SQL of the money held in trust by the account whose id is placeholder $ownerParam: each landlord's
// balance (and that of the entries without one) over all entries, summed over the balances above zero;
// read from the balances kept beside the ledger (trust_balances), one row per landlord.
std::string trustHeldSQL(int ownerParam);
// SQL of rows (lc, opening): each landlord's balance before the date of placeholder $dateParam (the
// entries without a landlord as lc NULL), as the kept balance less the entries from that date on, so
// a recent month reads few entries. Every landlord with an entry of any date has a row; a landlord
// may have several, whose sum is its balance.
std::string trustOpeningBalancesSQL(int ownerParam, int dateParam);
// SQL of one landlord's balance over all entries; contactExpr is the contact id's SQL (a column or a
// placeholder), ownerParam the account's placeholder number.
std::string trustBalanceSQL(std::string_view contactExpr, int ownerParam);
// Each landlord's balance (key "" for the entries without a landlord) just before the entry
// cursorID in date, insertion and id order: the kept balance less the entries from the cursor on;
// with no cursor, the kept balances themselves. With filterContactID, that landlord's only. A page
// of entries read newest first before the cursor gets each entry's balance after it by walking the
// page from these figures, taking each entry's signed amount away (trustSignedCents).
std::map<std::string, std::int64_t> trustBalancesBefore(store::Querier& q, std::string_view ownerID,
                                                        std::string_view filterContactID, std::string_view cursorID);
// The rent received on a manager's properties (owner placeholder $1) that no statement has taken
// yet: "FROM ... WHERE ..." over the transaction t matched to a tenancy of the property p, for a
// caller to add its own conditions (a landlord, a month) with AND. The money is in the trust
// account from the day it arrives; its ledger entry is written when a statement takes it.
std::string rentAwaitingStatementSQL();
struct AwaitingReceipt {
  std::string Date, PropertyAddress;
  std::int64_t Cents = 0;
};
struct AwaitingReceipts {
  std::vector<AwaitingReceipt> Newest;  // newest first, at most `limit`
  std::int64_t TotalCents = 0;          // of every such receipt
  std::int64_t Count = 0;
};
// Those receipts of the manager's landlords (one landlord's with filterContactID): their count and
// total from the kept rows of the landlords (rent_awaiting_statement), then the newest.
AwaitingReceipts rentAwaitingStatement(store::Querier& q, std::string_view ownerID, std::string_view filterContactID,
                                       int limit);

// An entry's signed amount: credits positive, debits negative, 0 for any other type.
std::int64_t trustSignedCents(std::string_view type, std::int64_t cents);

// The trust-ledger entry that a statement line of `lineType` and signed amount writes: money in
// (above 0) is a "receipt" for rent and an "adjustment" otherwise; money out is a "fee" for the fee
// lines and an "expense" otherwise. Nothing for a line of 0, which moves no money.
struct TrustMove {
  std::string Type;
  std::int64_t Cents = 0;  // above 0
};
std::optional<TrustMove> trustMoveOf(std::string_view lineType, std::int64_t amountCents);

// A line of a draft statement as it is added, with what it was taken from (each optional, empty
// for none): a bank line, a hand-entered expense or a maintenance job.
struct NewLine {
  std::string Type, Description;
  std::string PropertyID, TransactionID, ExpenseID, MaintenanceRequestID;
  std::int64_t AmountCents = 0, GSTCents = 0;
  std::string LineDate;          // "YYYY-MM-DD"; empty for none
  std::string EntryDate;         // the trust entry's date: LineDate when empty
  std::string EntryDescription;  // the trust entry's text: Description when empty
  // The trust entry's instant, which orders the entries of one day: the lines one statement writes
  // in one go are given instants a microsecond apart, so the ledger lists them as written. None:
  // the database's time of the write.
  std::optional<std::chrono::system_clock::time_point> EntryAt;
};
// Adds the line to the statement after its other lines, with the trust entry of the money it moves
// (trustMoveOf) for the statement's landlord, linked to the line; marks a bank line as taken by the
// statement. The totals are not recomputed (recalcStatementTotals). Runs in the caller's write
// transaction, in the scope of the statement's owner. Returns the line's id.
std::string addStatementLine(store::Querier& q, std::string_view ownerID, std::string_view statementID,
                             std::string_view contactID, const NewLine& line);
// Removes a line of the statement with its trust entry, and gives its bank line back; false when the
// statement has no such line. The totals are not recomputed.
bool removeStatementLine(store::Querier& q, std::string_view ownerID, std::string_view statementID,
                         std::string_view lineID);

// A property manager's own income of a period: the fees of its owner statements (management,
// letting, inspection and renewal fee lines dated from first to the day before next, "YYYY-MM-DD"),
// less their GST. The rent and costs of the properties it manages for landlords are the landlords'
// money held in trust, not the manager's (isManagedForLandlord).
std::int64_t feeIncomeCents(store::Querier& q, std::string_view ownerID, const std::string& first,
                            const std::string& next);

// The same fee lines one by one, by date then id: the line's date, its amount less GST, its
// description and the landlord contact of its statement (empty when none).
struct FeeLine {
  std::string ID, Date, Description, LandlordName;
  std::int64_t Cents = 0;
};
void forEachFeeLine(store::Querier& q, std::string_view ownerID, const std::string& first, const std::string& next,
                    const std::function<void(const FeeLine&)>& fn);
// SQL true for a property (the alias given) managed for a landlord, whose money is held in trust.
std::string isManagedForLandlordSQL(std::string_view alias);
// SQL true for a property (the alias given) the account holds for itself, not managed for a
// landlord: the negation of isManagedForLandlordSQL, written as a test the owner's index by landlord
// contact answers (an account with no property of its own reads none of those it manages).
std::string isOwnPropertySQL(std::string_view alias);
// Expressions (booleans) true when the owner (an expression such as "$1::uuid") manages a property
// for a landlord, and when it holds one for itself: one probe each of the owner's index by landlord
// contact (the order asked for keeps PostgreSQL's plan on that index, not on a scan of every
// account's properties), whatever the number of properties.
std::string managesForLandlordsSQL(std::string_view owner);
std::string holdsOwnPropertySQL(std::string_view owner);

// The first day the statement can be paid out on without the landlord's trust balance running
// below zero: the date of the latest money its lines bring in (a receipt or an adjustment in);
// nullopt when they bring in none.
std::optional<std::string> earliestPayoutDate(store::Querier& q, std::string_view ownerID,
                                              std::string_view statementID);

// The date of a statement's fee entries: the period's last day, or `today` when that comes first
// (a statement of the month in progress), so that a payout on or after today follows the fee.
std::string feeEntryDate(const Period& period, std::string_view today);

}  // namespace statements
