// Owner statements of the property manager's console: the list, the generation form, one
// statement's page, the statement e-mail, the trust ledger and its monthly summary, the maintenance
// billing page and the landlords' owner portal.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "statements/statements.h"
#include "templates/html.h"
#include "templates/pm/contacts.h"

namespace html {

struct OwnerStatementLine {
  std::string ID, StatementID, LineType, Description;
  std::optional<std::string> PropertyID, TransactionID, MaintenanceRequestID;
  std::int64_t AmountCents = 0, GSTCents = 0;
  std::string LineDate;  // "YYYY-MM-DD"; empty: none
  std::int64_t SortOrder = 0;
};

struct OwnerStatement {
  std::string ID, LandlordContactID, LandlordName;
  std::string PeriodStart, PeriodEnd;  // "YYYY-MM-DD"
  std::string Status;
  std::int64_t GrossRentCents = 0, ManagementFeeCents = 0, LettingFeeCents = 0, OtherFeesCents = 0,
               MaintenanceCostsCents = 0, OtherExpensesCents = 0, NetPayoutCents = 0;
  std::optional<std::string> PayoutDate, PayoutReference, PDFS3Key, EmailedAt, Notes;
  std::vector<OwnerStatementLine> Lines;
};

// The statement's stored totals, for its Summary (statements::summaryRows).
statements::Totals statementTotals(const OwnerStatement& s);

// The nine line types in the order the add-line form offers them.
const std::vector<std::string>& statementLineTypes();

// "Mar 2025" of a "YYYY-MM-DD" date; "March 2025" (long); "5 Mar 2025" (day).
std::string stmtMonth(std::string_view ymd);
std::string stmtMonthLong(std::string_view ymd);
std::string stmtDay(std::string_view ymd);

struct PMStatementsListData {
  std::vector<OwnerStatement> Statements;
  bool AutoSend = false;
};
void PMStatementsList(Html& h, const http::RequestContext& ctx, const PMStatementsListData& d, std::string_view flash);

// The contacts the generation form offers: every one (Listed, by name) while a list holds them, or
// else a search of them (Search), with the contact already chosen when the form comes back.
struct StatementContactChoices {
  std::vector<LandlordContact> Listed;
  bool Search = false;
  std::optional<LandlordContact> Chosen;
};

// The generation form: today is the manager's date ("YYYY-MM-DD"), the month before it is offered.
void PMStatementGenerateForm(Html& h, const http::RequestContext& ctx, const StatementContactChoices& contacts,
                             std::string_view errKey, std::string_view selectedContactID, std::string_view today);

// One statement; canEmail is false when no mail transport exists (the page says so).
void PMStatementDetail(Html& h, const http::RequestContext& ctx, const OwnerStatement& s, std::string_view flash,
                       bool canEmail, std::string_view today);

struct PMStatementEmail {
  std::string Subject, HTML;
};
// The statement mail; portalURL: the owner's portal, linked from the mail (empty: no public
// address to link).
PMStatementEmail PMStatementEmailHTML(const http::RequestContext& ctx, const OwnerStatement& s, std::string_view pmName,
                                      std::string_view siteURL, std::string_view portalURL);

// Fee schedules of a landlord contact (the contact page's card).
struct FeeSchedule {
  std::string ID, FeeType, RateType;
  double Rate = 0;
  bool GSTInclusive = false;
  std::string EffectiveFrom;  // "YYYY-MM-DD"
};
// today ("YYYY-MM-DD"): the form's first day of a new schedule until the manager picks another.
void PMFeeScheduleCard(Html& h, const http::RequestContext& ctx, std::string_view contactID,
                       const std::vector<FeeSchedule>& fees, std::string_view today);

// The trust ledger.
struct TrustLedgerEntry {
  std::string ID, EntryType, EntryDate, Description, LandlordContactID, LandlordName, CreatedBy, CreatedAt;
  std::optional<std::string> Notes;
  std::int64_t AmountCents = 0, RunningBalance = 0;
};
// The manual adjustment's fields as typed, shown again with its refusal.
struct TrustAdjustTyped {
  std::string Direction = "credit", ContactID, Amount, Date, Description, Notes;
};
struct PMTrustLedgerData {
  std::vector<TrustLedgerEntry> Entries;  // newest first, at most a page
  TrustAdjustTyped Adjust;
  std::string AdjustError;  // the refusal of a manual adjustment; its form is shown open
  std::vector<LandlordContact> Contacts;
  std::string FilterContactID;
  std::int64_t TotalHeldCents = 0;
  // Rent received and held that no statement has taken yet (not in the ledger's entries): its
  // total, its count and the newest few.
  struct AwaitingReceipt {
    std::string Date, PropertyAddress;
    std::int64_t Cents = 0;
  };
  std::int64_t AwaitingCents = 0, AwaitingCount = 0;
  std::vector<AwaitingReceipt> Awaiting;
  std::string NextCursor;  // empty: no older page
  bool FirstPage = true;
};
void PMTrustLedgerPage(Html& h, const http::RequestContext& ctx, const PMTrustLedgerData& d);

struct TrustReconcileRow {
  std::string LandlordID, LandlordName;
  std::int64_t OpeningBalanceCents = 0, ReceiptsCents = 0, DisbursementsCents = 0, FeesCents = 0, ExpensesCents = 0,
               RefundsCents = 0, ClosingBalanceCents = 0;
};
struct PMTrustReconcileData {
  std::string PeriodStart, PeriodEnd, MonthParam, PrevMonthParam, NextMonthParam;
  std::string AsAt;  // "YYYY-MM-DD": the month's last day, or today while the month is running
  bool IsCurrentMonth = false;
  std::vector<TrustReconcileRow> Rows;
  std::int64_t TotalLiabilityCents = 0;
};
void PMTrustReconcilePage(Html& h, const http::RequestContext& ctx, const PMTrustReconcileData& d);

// Billing a maintenance job to a draft statement.
struct PMMaintenanceBillData {
  std::string MaintenanceID, MaintenanceTitle, PropertyAddress, LandlordName;
  std::int64_t ActualCostCents = 0;
  std::vector<OwnerStatement> DraftStatements;
  std::string ErrMsg;
  std::string BilledStatementID;  // the statement the job is already on; empty: none
};
void PMMaintenanceBillPage(Html& h, const http::RequestContext& ctx, const PMMaintenanceBillData& d);

}  // namespace html
