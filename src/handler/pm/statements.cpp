// Owner statements: generation, the pages and the posts that change a statement. Lines, totals and
// trust entries of one change are written in one transaction, the totals by the one rule of
// statements::recalcStatementTotals.
#include "handler/pm/statements.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/mail/mail.h"
#include "handler/pm/contacts.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "ledger/ledger.h"
#include "model/money.h"
#include "model/property.h"
#include "model/text.h"
#include "money/csv.h"
#include "money/expenses.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "templates/search_picker.h"

namespace handler {
namespace {

constexpr std::int64_t kMaxLineCents = 99999999999;  // $999,999,999.99 either way

// The statement columns; the caller adds the conditions after "WHERE s.owner_id = $1::uuid".
constexpr std::string_view kStatementSelect =
    "SELECT s.id::text, s.landlord_contact_id::text, c.name, s.period_start::text, s.period_end::text, s.status, "
    "s.gross_rent_cents, s.management_fee_cents, s.letting_fee_cents, s.other_fees_cents, s.maintenance_costs_cents, "
    "s.other_expenses_cents, s.net_payout_cents, s.payout_date::text, s.payout_reference, s.pdf_s3_key, s.emailed_at, s.notes "
    "FROM owner_statements s JOIN landlord_contacts c ON c.id = s.landlord_contact_id AND c.owner_id = s.owner_id "
    "WHERE s.owner_id = $1::uuid";

// The order of the Scan arguments is the column order of kStatementSelect, so a column added to
// one must be added to the other at the same place. Lines are not read here and stay empty.
html::OwnerStatement scanStatement(store::Row& r) {
  html::OwnerStatement s;
  std::optional<store::TimePoint> emailed;
  r.Scan(s.ID, s.LandlordContactID, s.LandlordName, s.PeriodStart, s.PeriodEnd, s.Status, s.GrossRentCents,
         s.ManagementFeeCents, s.LettingFeeCents, s.OtherFeesCents, s.MaintenanceCostsCents, s.OtherExpensesCents,
         s.NetPayoutCents, s.PayoutDate, s.PayoutReference, s.PDFS3Key, emailed, s.Notes);
  s.ID = store::NormalizeID(s.ID);
  s.LandlordContactID = store::NormalizeID(s.LandlordContactID);
  // The dates are cut to their first ten characters, so a value such as "2025-03-01 00:00:00"
  // becomes "2025-03-01" and can be compared and printed as a plain date.
  s.PeriodStart = s.PeriodStart.substr(0, 10);
  s.PeriodEnd = s.PeriodEnd.substr(0, 10);
  if (s.PayoutDate) s.PayoutDate = s.PayoutDate->substr(0, 10);
  if (emailed) s.EmailedAt = store::FormatTime(*emailed);
  return s;
}

// The path parameter as an id, lower-cased; nullopt when it is not one.
std::optional<std::string> pathID(http::Request& req, std::string_view name) {
  // The test comes before any query because the id is cast to uuid in SQL, where a malformed one
  // would be a database error. The callers answer nullopt with a 404.
  std::string id = req.Param(std::string(name));
  if (!runtime::Valid(id)) return std::nullopt;
  return store::NormalizeID(id);
}

// The fragment goes last, after the query, as in "?flash=pm.statements.flash_line_added#lines".
// The flash is put in as given, so a caller whose flash carries spaces or values has to escape it
// first.
void statementsBack(http::Request& req, http::Response& res, const std::string& id, std::string_view flash,
                    std::string_view fragment = {}) {
  uiRedirect(res, req, "/app/pm/statements/" + id + "?flash=" + std::string(flash) + std::string(fragment));
}

// A real calendar date "YYYY-MM-DD".
bool isDate(std::string_view s) {
  // Length and dashes are tested besides the parse, so the text has exactly the stored form:
  // "2025-03-05" fits, "2025-3-5" does not. Code that compares dates as text depends on this.
  return s.size() == 10 && rent::ParseDate(s).has_value() && s[4] == '-' && s[7] == '-';
}

// Fills a new statement from the landlord's month: the matched rent of the landlord's properties,
// then their expenses as every report counts them (the expenses entered by hand and the bank lines
// categorised as expenses; a maintenance job is billed to a statement from its own page), each not
// yet taken by a statement, each line with its trust entry; then the management fee, its entry
// dated no later than today; then the totals. Runs inside the caller's write transaction.
void fillStatement(store::Querier& q, const std::string& owner, const std::string& stmt, const std::string& contact,
                   const statements::Period& period, const std::string& today, const jurisdiction::Config& rules,
                   store::TimePoint at) {
  // The landlord's properties and their addresses as a statement names them.
  std::unordered_map<std::string, std::string> addresses;
  {
    // The map serves three ends: it names the property in each line, it decides which expenses
    // belong to the landlord, and it gives the second sort key of the costs. Its keys are
    // normalised ids, so every lookup must normalise too.
    auto rows =
        q.Query("SELECT p.id::text, " + model::StreetLabelSQL("p") +
                    ", p.suburb FROM properties p WHERE p.owner_id = $1::uuid AND p.landlord_contact_id = $2::uuid",
                {owner, contact});
    std::string id, line1;
    std::optional<std::string> suburb;
    while (rows.Next()) {
      rows.Scan(id, line1, suburb);
      // "12 Hill Rd" with the suburb "Karori" gives "12 Hill Rd, Karori"; a null or empty suburb
      // adds no comma.
      addresses[store::NormalizeID(id)] = line1 + (suburb && !suburb->empty() ? ", " + *suburb : std::string());
    }
  }
  // Collected in the order in which they are to be written, the rent first and then the costs,
  // because the loop further down gives each its instant by position.
  std::vector<statements::NewLine> lines;
  // The sum of the matched rent, kept apart from the costs because the management fee is worked
  // from it.
  std::int64_t gross = 0;
  {
    // The shared fragment supplies the FROM and the first conditions, with t for the bank line, p
    // for the property and the owner as $1. Both ends of the period are included: March takes
    // lines dated from the 1st to the 31st.
    auto rows =
        q.Query("SELECT t.id::text, t.amount_cents, t.txn_date::text, COALESCE(t.description, ''), p.id::text " +
                    statements::rentAwaitingStatementSQL() +
                    " AND p.landlord_contact_id = $2::uuid AND t.txn_date >= $3::date AND t.txn_date <= $4::date "
                    "ORDER BY t.txn_date, p.address_line1, t.id",
                {owner, contact, period.Start, period.End});
    while (rows.Next()) {
      statements::NewLine l;
      std::string description;
      rows.Scan(l.TransactionID, l.AmountCents, l.LineDate, description, l.PropertyID);
      l.TransactionID = store::NormalizeID(l.TransactionID);
      l.PropertyID = store::NormalizeID(l.PropertyID);
      l.LineDate = l.LineDate.substr(0, 10);
      const std::string& address = addresses[l.PropertyID];
      l.Type = "rent";
      // The statement line adds the bank line's own text in brackets, as in "Rent - 12 Hill Rd,
      // Karori (week 3)"; the trust entry below carries the address alone.
      l.Description = "Rent - " + address + (description.empty() ? std::string() : " (" + description + ")");
      l.EntryDescription = "Rent receipt - " + address;
      gross += l.AmountCents;
      lines.push_back(std::move(l));
    }
  }
  // The month's expenses of the landlord's properties, from the one reader of expenses, less those
  // a statement has taken already.
  std::vector<statements::NewLine> costs;
  // Two lists, because the two kinds of expense are marked as taken in different places: a bank
  // line on its own transactions row, an entered expense by the statement line that names it.
  std::vector<std::string> bankIDs, enteredIDs;
  // The expense reader is given the day after the period as its end: for a month ending 2025-03-31
  // that is 2025-04-01. The result is dereferenced untested, so period.End must be a real date.
  const rent::Date next = *rent::ParseDate(period.End) + std::chrono::days{1};
  money::forEachExpense(q, {period.Start, rent::FormatDate(next), rules.Location()}, [&](const money::ExpenseLine& e) {
    if (e.Source == money::ExpenseSource::Maintenance) return;
    // The reader is not told which landlord is meant, so expenses of properties outside the map
    // are dropped here.
    auto address = addresses.find(store::NormalizeID(e.PropertyID));
    if (address == addresses.end()) return;
    statements::NewLine l;
    l.Type = "expense";
    // Just one of TransactionID and ExpenseID is filled below, by the expense's source. The empty
    // one later tells which id to look for among those taken.
    l.PropertyID = address->first;
    (e.Source == money::ExpenseSource::Bank ? l.TransactionID : l.ExpenseID) = store::NormalizeID(e.ID);
    (e.Source == money::ExpenseSource::Bank ? bankIDs : enteredIDs).push_back(store::NormalizeID(e.ID));
    // A cost lowers the payout and is kept as a negative amount: an expense of 12050 cents becomes
    // a line of -12050.
    l.AmountCents = -e.Cents;
    l.LineDate = e.Date;
    l.Description = e.Description.empty() ? "Expense - " + address->second : e.Description;
    costs.push_back(std::move(l));
  });
  std::unordered_set<std::string> taken;
  // With no expense in the month there is nothing to ask. Otherwise one statement covers both
  // lists, after the reader is done, rather than a query for each expense.
  if (!bankIDs.empty() || !enteredIDs.empty()) {
    auto rows = q.Query(
        "SELECT t.id::text FROM transactions t WHERE t.owner_id = $1::uuid AND t.id = ANY($2::uuid[]) "
        "AND t.disbursement_statement_id IS NOT NULL UNION ALL SELECT l.expense_id::text FROM owner_statement_lines l "
        "WHERE l.owner_id = $1::uuid AND l.expense_id = ANY($3::uuid[])",
        {owner, bankIDs, enteredIDs});
    std::string id;
    while (rows.Next()) {
      rows.Scan(id);
      taken.insert(store::NormalizeID(id));
    }
  }
  // By date, then address, as the rent.
  std::stable_sort(costs.begin(), costs.end(), [&](const statements::NewLine& a, const statements::NewLine& b) {
    // Dates as "YYYY-MM-DD" sort as text in calendar order. The lookups add nothing to the map,
    // since each cost took its PropertyID from one of its keys. The sort is stable, so costs with
    // the same date and address keep the reader's order.
    return std::tie(a.LineDate, addresses[a.PropertyID]) < std::tie(b.LineDate, addresses[b.PropertyID]);
  });
  for (auto& l : costs)
    if (!taken.count(l.TransactionID.empty() ? l.ExpenseID : l.TransactionID)) lines.push_back(std::move(l));
  // Each entry a microsecond after the one before: the trust ledger lists a day's entries by their
  // instants, so the rent comes before the fee taken from it (never a running balance below zero).
  for (auto& l : lines) {
    // Three lines starting at 10:00:00.000000 get .000000, .000001 and .000002; at then stands at
    // .000003, which the management fee takes below.
    l.EntryAt = at;
    at += std::chrono::microseconds{1};
    statements::addStatementLine(q, owner, stmt, contact, l);
  }
  // Worked from the rent before any cost is taken off. When no fee is due, no line is written for
  // it and the statement holds the rent and costs alone.
  const auto fee = statements::managementFeeFor(q, owner, contact, period, gross, rules.GSTRate);
  if (fee.Due) {
    statements::NewLine l;
    l.Type = "management_fee";
    l.Description = fee.Description;
    // The whole fee is negated because it leaves the landlord's money; the GST part keeps the sign
    // it comes with.
    l.AmountCents = -fee.TotalCents;
    l.GSTCents = fee.GSTCents;
    // The line carries the last day of the period, while its trust entry below gets a date of its
    // own, so the two can differ when the month has not ended yet.
    l.LineDate = period.End;
    l.EntryDate = statements::feeEntryDate(period, today);
    l.EntryDescription = "Management fee - " + html::fmtDate(period.Start) + " to " + html::fmtDate(period.End);
    l.EntryAt = at;
    statements::addStatementLine(q, owner, stmt, contact, l);
  }
  // Comes last because the totals are made from the lines just written; a line added after this
  // call would be missing from them.
  statements::recalcStatementTotals(q, owner, stmt);
}

// Why a statement of the landlord's month cannot be made (a catalogue key), or "" when it can: one
// exists already, the landlord has no property, no tenancy of theirs overlaps the month, or no
// management fee schedule is in force.
std::string refusalFor(store::Querier& q, const std::string& owner, const std::string& contact,
                       const statements::Period& period) {
  // The order of the tests below decides which reason is shown when several hold. The three counts
  // come back in one statement.
  std::int64_t exists = 0, properties = 0, tenancies = 0;
  q.QueryRow(
       "SELECT (SELECT COUNT(*) FROM owner_statements WHERE owner_id = $1::uuid AND landlord_contact_id = $2::uuid "
       "AND period_start = $3::date), (SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid AND landlord_contact_id = "
       "$2::uuid), (SELECT COUNT(*) FROM tenancies t JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
       "WHERE p.owner_id = $1::uuid AND p.landlord_contact_id = $2::uuid AND t.start_date <= $4::date "
       "AND (t.end_date IS NULL OR t.end_date >= $3::date))",
       {owner, contact, period.Start, period.End})
      .Scan(exists, properties, tenancies);
  // Two requests at the same moment can both count 0 here. The insert that comes second then
  // throws UniqueViolation, which both callers treat as a statement that exists already.
  if (exists > 0) return "pm.statements.err_exists";
  if (properties == 0) return "pm.statements.err_no_properties";
  // A tenancy overlaps when it starts by the period's end and has no end before its start. For
  // March 2025, one that ended on 2025-03-01 counts and one that ended on 2025-02-28 does not.
  if (tenancies == 0) return "pm.statements.err_no_tenancy";
  // Asked last, as it is a further query that is of use only when the counts have passed.
  if (!statements::managementScheduleFor(q, owner, contact, period)) return "pm.statements.err_no_fee_schedule";
  return "";
}

// The status of the manager's statement; nullopt when it is not the manager's.
std::optional<std::string> statusOf(store::Querier& q, const std::string& owner, const std::string& id) {
  // Read inside the caller's transaction, so that the status and the change that depends on it
  // belong together.
  std::string status;
  if (!q.QueryRow("SELECT status FROM owner_statements WHERE id = $1::uuid AND owner_id = $2::uuid", {id, owner})
           .TryScan(status))
    return std::nullopt;
  return status;
}

}  // namespace

// ---- loaders ----

std::vector<html::OwnerStatement> listOwnerStatements(Handler& h, std::string_view managerID) {
  const std::string manager = store::NormalizeID(managerID);
  std::vector<html::OwnerStatement> out;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    // Newest period first, then by landlord; the id settles ties so that the order does not vary
    // between loads. The rows are heads alone, with Lines left empty.
    out = store::CollectRows(q.Query(std::string(kStatementSelect) + " ORDER BY s.period_start DESC, c.name, s.id",
                                     {manager}),
                             scanStatement);
  });
  return out;
}

// Works in the caller's transaction, so a caller can read more about the statement beside it, as
// the mailing does with the landlord's address. A malformed id, an unknown one and another
// manager's all give nullopt.
std::optional<html::OwnerStatement> getOwnerStatementByID(store::Querier& q, std::string_view managerID,
                                                          std::string_view id) {
  if (!runtime::Valid(std::string(id))) return std::nullopt;
  const std::string manager = store::NormalizeID(managerID), sid = store::NormalizeID(id);
  std::optional<html::OwnerStatement> s;
  auto rows = q.Query(std::string(kStatementSelect) + " AND s.id = $2::uuid", {manager, sid});
  if (rows.Next()) s = scanStatement(rows);
  // The first result is closed before the lines are asked for through the same Querier.
  rows.Close();
  if (!s) return s;
  // The lines come in their sort_order, with the id as a tie-break, so the page and the PDF show
  // the same sequence.
  auto lines = q.Query(
      "SELECT id::text, line_type, description, property_id::text, transaction_id::text, "
      "maintenance_request_id::text, amount_cents, gst_cents, line_date::text, sort_order "
      "FROM owner_statement_lines WHERE statement_id = $1::uuid AND owner_id = $2::uuid ORDER BY sort_order, id",
      {sid, manager});
  while (lines.Next()) {
    html::OwnerStatementLine l;
    std::optional<std::string> date;
    lines.Scan(l.ID, l.LineType, l.Description, l.PropertyID, l.TransactionID, l.MaintenanceRequestID, l.AmountCents,
               l.GSTCents, date, l.SortOrder);
    l.ID = store::NormalizeID(l.ID);
    l.StatementID = sid;
    // A line may have been added without a date; it then reads as "", which prints as an empty
    // cell.
    l.LineDate = date ? date->substr(0, 10) : std::string();
    s->Lines.push_back(std::move(l));
  }
  return s;
}

// The same read in a transaction of its own, for callers that need nothing else from the store.
// Store errors pass through to them.
std::optional<html::OwnerStatement> getOwnerStatementByID(Handler& h, std::string_view managerID, std::string_view id) {
  std::optional<html::OwnerStatement> s;
  h.DB->WithOwnerRead(store::NormalizeID(managerID),
                      [&](store::Querier& q) { s = getOwnerStatementByID(q, managerID, id); });
  return s;
}

std::vector<html::FeeSchedule> loadFeeSchedules(Handler& h, std::string_view managerID, std::string_view contactID) {
  const std::string manager = store::NormalizeID(managerID);
  std::vector<html::FeeSchedule> out;
  h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
    // A schedule without effective_to is one that has not been replaced; UIPMFeeCreate sets that
    // column on the old one. Schedules that have been closed are left out of this list.
    auto rows = q.Query(
        "SELECT id::text, fee_type, rate_type, rate, gst_inclusive, effective_from::text FROM fee_schedules "
        "WHERE owner_id = $1::uuid AND landlord_contact_id = $2::uuid AND effective_to IS NULL "
        "ORDER BY fee_type, created_at, id",
        {manager, store::NormalizeID(contactID)});
    while (rows.Next()) {
      html::FeeSchedule f;
      rows.Scan(f.ID, f.FeeType, f.RateType, f.Rate, f.GSTInclusive, f.EffectiveFrom);
      f.ID = store::NormalizeID(f.ID);
      f.EffectiveFrom = f.EffectiveFrom.substr(0, 10);
      out.push_back(std::move(f));
    }
  });
  return out;
}

// ---- the list, the switch and the payouts file ----

void UIPMStatementsList(Handler& h, http::Request& req, http::Response& res) {
  html::PMStatementsListData d;
  try {
    d.Statements = listOwnerStatements(h, req.ctx.ownerID);
  } catch (const std::exception& e) {
    logging::Error("pm statements list", {{"owner", req.ctx.ownerID}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  // A try of its own, because the page is still useful without the switch: an error here shows it
  // as off, whereas a failure to read the list above is a 500.
  try {
    // Optional, so that a null column or a missing row also reads as off.
    std::optional<bool> on;
    h.DB->WithOwnerRead(store::NormalizeID(req.ctx.ownerID), [&](store::Querier& q) {
      q.QueryRow("SELECT pm_auto_send_statements FROM owners WHERE id = $1::uuid",
                 {store::NormalizeID(req.ctx.ownerID)})
          .TryScan(on);
    });
    d.AutoSend = on.value_or(false);
  } catch (const std::exception&) {
    d.AutoSend = false;
  }
  render(res, req, [&](html::Html& b) { html::PMStatementsList(b, req.ctx, d, req.Query("flash")); });
}

void UIPMStatementsToggleAutoSend(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  // Any value but "true", a missing field included, switches the sending off.
  const bool on = req.FormValue("enabled") == "true";
  std::int64_t changed = 0;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      changed = q.Exec("UPDATE owners SET pm_auto_send_statements = $2, updated_at = $3 WHERE id = $1::uuid",
                       {manager, on, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMStatementsToggleAutoSend", {{"owner", manager}, {"err", e.what()}});
  }
  // changed is still 0 when the update threw and also when it matched no account, so this one test
  // answers both.
  if (changed == 0) return uiRedirect(res, req, "/app/pm/statements?flash=ERR:flash.generic_error");
  uiRedirect(res, req,
             std::string("/app/pm/statements?flash=") +
                 (on ? "pm.statements.flash_autosend_on" : "pm.statements.flash_autosend_off"));
}

void UIPMPayoutsCSV(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  const auto& rules = ownerJurisdiction(h, manager);
  const std::string currency = rules.CurrencyCode.empty() ? "NZD" : rules.CurrencyCode;
  // The month as "YYYY-MM"; when left out, the latest month that has a statement is used.
  std::string period = req.Query("period");
  std::string body;
  auto t = [&](std::string_view k) { return money::csvField(html::T(req.ctx, k)); };
  // The heading is written before any query, so a month without statements still gives a file with
  // its column names.
  body +=
      money::csvRecord({t("pm.payouts.csv_landlord"), t("pm.payouts.csv_period"), t("pm.payouts.csv_gross"),
                        t("pm.payouts.csv_mgmt_fee"), t("pm.payouts.csv_letting_fee"), t("pm.payouts.csv_other_fees"),
                        t("pm.payouts.csv_maintenance"), t("pm.payouts.csv_other_exp"),
                        money::csvField(html::T(req.ctx, "pm.payouts.csv_net") + " (" + currency + ")"),
                        t("pm.payouts.csv_bank_name"), t("pm.payouts.csv_bank_account"), t("pm.payouts.csv_status")});
  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      if (period.empty()) {
        std::optional<std::string> latest;
        q.QueryRow("SELECT MAX(period_start)::text FROM owner_statements WHERE owner_id = $1::uuid", {manager})
            .TryScan(latest);
        // MAX over no rows is null and leaves the period empty. Otherwise "2025-03-01" is cut to
        // "2025-03", the form in which a month is given in the address.
        if (latest && latest->size() >= 7) period = latest->substr(0, 7);
      }
      auto month = statements::monthPeriod(period);
      // Leaves the lambda alone: a period that is not a month is answered with the heading and no
      // rows, not with an error.
      if (!month) return;
      auto rows = q.Query(
          "SELECT c.name, COALESCE(c.bank_account, ''), COALESCE(c.bank_account_name, ''), s.period_start::text, s.period_end::text, "
          "s.gross_rent_cents, s.management_fee_cents, s.letting_fee_cents, s.other_fees_cents, s.maintenance_costs_cents, "
          "s.other_expenses_cents, s.net_payout_cents, s.status FROM owner_statements s JOIN landlord_contacts c ON "
          "c.id = s.landlord_contact_id AND c.owner_id = s.owner_id WHERE s.owner_id = $1::uuid AND s.period_start = $2::date "
          "ORDER BY c.name, s.id",
          {manager, month->Start});
      while (rows.Next()) {
        std::string name, account, accountName, start, end, status;
        std::int64_t g, m, l, o, mt, e, n;
        // The targets follow the select's columns one by one. Seven amounts of the same type stand
        // in a row here, so a swap would compile and put figures under the wrong heading.
        rows.Scan(name, account, accountName, start, end, g, m, l, o, mt, e, n, status);
        using money::CSVSource;
        // The fields follow the heading, not the select: the account's name stands before its
        // number here, though the number is read first.
        body += money::csvRecord({money::csvField(name, CSVSource::Outside),
                                  money::csvField(start.substr(0, 10) + " to " + end.substr(0, 10)),
                                  money::csvAmount(g), money::csvAmount(m), money::csvAmount(l), money::csvAmount(o),
                                  money::csvAmount(mt), money::csvAmount(e), money::csvAmount(n),
                                  money::csvField(accountName, CSVSource::Outside),
                                  money::csvField(account, CSVSource::Outside), money::csvField(status)});
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMPayoutsCSV: query", {{"owner", manager}, {"err", e.what()}});
    // The file is built in memory and sent at the very end, so an error after some rows still
    // gives a plain 500 and not half a file.
    return res.Error("Database error", 500);
  }
  sendCSV(res, "tallowbrook-payouts.csv", body);
}

// ---- generation ----

void UIPMStatementGenerate(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  // The contacts are listed whole up to what a list holds; past it the form searches them, so the
  // page is the same size however many contacts the manager has.
  html::StatementContactChoices choices;
  try {
    // One more than the list may hold is asked for: getting that extra row shows that there are
    // too many, without counting them. The contacts are loaded for a post as well, since a refusal
    // draws the form again.
    choices.Listed = loadLandlordContactChoices(h, manager, html::kPickerListMax + 1);
  } catch (const std::exception& e) {
    logging::Error("pm statement generate: contacts", {{"owner", manager}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (choices.Listed.size() > static_cast<size_t>(html::kPickerListMax)) {
    choices.Search = true;
    choices.Listed.clear();
  }
  const auto& rules = ownerJurisdiction(h, manager);
  const std::string today = rules.Now(h.clock()).DateText();
  // Draws the form, with a refusal's message and the contact already chosen when there is one, so
  // that the manager need not pick it again.
  auto form = [&](std::string_view err, std::string_view selected) {
    // Needed only in search mode; a list that is shown whole already holds the chosen contact.
    if (choices.Search && !selected.empty()) {
      // The chosen contact drawn again as the picker's chip.
      try {
        choices.Chosen = loadLandlordContactChoice(h, manager, selected);
      } catch (const std::exception& e) {
        // Only a warning: the form is drawn without the chip and the contact can be searched
        // again.
        logging::Warn("pm statement generate: chosen contact", {{"owner", manager}, {"err", e.what()}});
      }
    }
    render(res, req, [&](html::Html& b) { html::PMStatementGenerateForm(b, req.ctx, choices, err, selected, today); });
  };
  // A GET is answered here; what follows handles the submitted form.
  if (req.method == "GET") return form("", "");

  std::string contact = model::TrimSpace(req.FormValue("landlord_contact_id"));
  if (contact.empty()) return form("pm.statements.err_contact", "");
  // An empty choice gets a message on the form, but a text that is not an id is answered as not
  // found, like a contact of another manager below.
  if (!runtime::Valid(contact)) return res.Error(kNotFound, 404);
  contact = store::NormalizeID(contact);
  bool mine = false;
  try {
    // Ownership is settled before the period is looked at, so a refusal further down redraws the
    // form with a contact known to be the manager's.
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      std::string found;
      mine = q.QueryRow("SELECT id::text FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid",
                        {contact, manager})
                 .TryScan(found);
    });
  } catch (const std::exception& e) {
    logging::Error("pm statement generate: contact", {{"owner", manager}, {"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!mine) return res.Error(kNotFound, 404);
  // The two fields are joined into one month: "2025" and "03" give "2025-03". Blanks around either
  // are dropped first.
  auto period = statements::monthPeriod(model::TrimSpace(req.FormValue("period_year")) + "-" +
                                        model::TrimSpace(req.FormValue("period_month_num")));
  if (!period) return form("pm.statements.err_period", contact);
  // A checkbox is sent when it is ticked and is absent otherwise. Without it the draft is made
  // with no lines, to be filled by hand.
  const bool autoPull = req.FormValue("auto_pull") == "on";

  // The id is made here rather than by the database, as both the lines and the redirect after the
  // commit need it.
  std::string refusal, id = runtime::New();
  try {
    // The check, the insert and the filling share one transaction, so an error while filling
    // leaves no half-made draft that would block the next try as existing.
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      refusal = refusalFor(q, manager, contact, *period);
      // Nothing has been written yet; the reason is carried out of the lambda and shown on the
      // form.
      if (!refusal.empty()) return;
      q.Exec(
          "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, status) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4::date, $5::date, 'draft')",
          {id, manager, contact, period->Start, period->End});
      if (autoPull) fillStatement(q, manager, id, contact, *period, today, rules, h.clock().Now());
    });
  } catch (const store::UniqueViolation&) {
    // Another request made the same landlord's month after the check above had passed. It is shown
    // as the ordinary refusal, not as an error.
    refusal = "pm.statements.err_exists";
  } catch (const std::exception& e) {
    logging::Error("pm statement generate", {{"owner", manager}, {"err", e.what()}});
    refusal = "pm.statements.err_save";
  }
  if (!refusal.empty()) return form(refusal, contact);
  uiRedirect(res, req, "/app/pm/statements/" + id + "?flash=pm.statements.flash_generated");
}

void UIPMStatementsGenerateAll(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  const auto& rules = ownerJurisdiction(h, manager);
  const std::string today = rules.Now(h.clock()).DateText();
  // Counted from today in the manager's jurisdiction: on 2025-04-10 the month is March 2025.
  const auto period = statements::previousMonth(today);
  std::vector<std::string> contacts;
  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      // The contacts are read to the end and this transaction closed before the write transactions
      // start, one for each landlord.
      auto rows =
          q.Query("SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid ORDER BY name, id", {manager});
      while (rows.Next()) {
        std::string id;
        rows.Scan(id);
        contacts.push_back(store::NormalizeID(id));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMStatementsGenerateAll: list contacts", {{"owner", manager}, {"err", e.what()}});
    return uiRedirect(res, req, "/app/pm/statements?flash=ERR:flash.pm_genall_failed");
  }
  int created = 0, skipped = 0;
  for (const auto& contact : contacts) {
    // Each landlord in a transaction of its own: one failure leaves the others' drafts standing. A
    // landlord is skipped where the form would refuse the month; the others get the statement the
    // form makes.
    bool existed = false;
    try {
      h.DB->WithOwner(manager, [&](store::Querier& q) {
        // Any refusal counts as skipped, not just an existing statement, despite the variable's
        // name.
        if (!refusalFor(q, manager, contact, period).empty()) {
          existed = true;
          return;
        }
        const std::string id = runtime::New();
        q.Exec(
            "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, status) VALUES "
            "($1::uuid, $2::uuid, $3::uuid, $4::date, $5::date, 'draft')",
            {id, manager, contact, period.Start, period.End});
        // The lines are pulled in without asking; the form's choice of an empty draft does not
        // exist here.
        fillStatement(q, manager, id, contact, period, today, rules, h.clock().Now());
      });
    } catch (const store::UniqueViolation&) {
      existed = true;
    } catch (const std::exception& e) {
      logging::Error("UIPMStatementsGenerateAll: contact",
                     {{"owner", manager}, {"contact", contact}, {"err", e.what()}});
      // Moves on without counting: a landlord whose transaction failed is in neither number and
      // appears in the log.
      continue;
    }
    ++(existed ? skipped : created);
  }
  logging::Info("UIPMStatementsGenerateAll: done",
                {{"owner", manager}, {"created", std::to_string(created)}, {"skipped", std::to_string(skipped)}});
  // The counts follow the message key, divided by bars: 3 made and 2 skipped give
  // "flash.pm_genall_done|3|2".
  uiRedirect(res, req, fmt::format("/app/pm/statements?flash=flash.pm_genall_done|{}|{}", created, skipped));
}

// ---- one statement ----

namespace {

// The statement's page; with a refusal of one of its forms, the field's message (422) and, for the
// notes, the notes as typed.
void showStatement(Handler& h, http::Request& req, http::Response& res, const std::string& error = "",
                   const std::optional<std::string>& typedNotes = std::nullopt) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::optional<html::OwnerStatement> s;
  try {
    // The path's id goes in unchecked because the reader itself returns nullopt for a malformed
    // one. After a store error s is empty as well, so that case is logged and then answered with
    // the same 404.
    s = getOwnerStatementByID(h, manager, req.Param("id"));
  } catch (const std::exception& e) {
    logging::Error("UIPMStatementDetail", {{"owner", manager}, {"err", e.what()}});
  }
  if (!s) return res.Error(kNotFound, 404);
  const auto& rules = ownerJurisdiction(h, manager);
  if (s->EmailedAt) {
    // The stored instant is replaced by its date in the manager's time zone: 12:30 UTC on 31 March
    // 2025 is already 1 April in Auckland. A text that does not parse is left as it is.
    if (auto t = store::ParseTime(*s->EmailedAt)) s->EmailedAt = rules.Location().DateText(*t);
  }
  const bool canEmail = mailSender(h) != nullptr;
  // Changes the copy being drawn and not the stored notes, so a refused text stays in the box to
  // be corrected.
  if (typedNotes) s->Notes = *typedNotes;
  if (!error.empty()) res.status = 422;
  render(res, req, [&](html::Html& b) {
    // A refusal takes the place of the flash in the address, with the same "ERR:" mark that the
    // redirects use.
    html::PMStatementDetail(b, req.ctx, *s, error.empty() ? req.Query("flash") : "ERR:" + error, canEmail,
                            rules.Now(h.clock()).DateText());
  });
}

// The text fields of a statement's forms: valid UTF-8 within their caps, else the refusal's message.
std::optional<std::string> statementTextRefusal(http::Request& req, std::initializer_list<input::Field> fields) {
  input::Form in(req);
  for (const auto& f : fields) in.Text(f);
  // Asked after every field has been given to the form, so that none goes unchecked.
  if (in.refusal()) return in.refusal()->message;
  return std::nullopt;
}

}  // namespace

void UIPMStatementDetail(Handler& h, http::Request& req, http::Response& res) { showStatement(h, req, res); }

void UIPMStatementAddLine(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, "id");
  if (!id) return res.Error(kNotFound, 404);
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  if (auto refused = statementTextRefusal(req, {{"line_type", "Line type", 40},
                                                {"description", "Description", 300},
                                                {"line_date", "Date", 10},
                                                {"property_id", "Property", 36},
                                                {"amount_dollars", "Amount", 30}}))
    return showStatement(h, req, res, *refused);
  const std::string type = req.FormValue("line_type"), description = model::TrimSpace(req.FormValue("description"));
  const std::string date = model::TrimSpace(req.FormValue("line_date"));
  std::string property = model::TrimSpace(req.FormValue("property_id"));
  // Faults in the typed fields are noted here but not answered yet. The transaction first looks at
  // the statement, and a missing or no longer editable one takes precedence over a bad amount.
  enum class Outcome { Added, NotFound, NotDraft, Invalid, BadAmount, Failed } outcome = Outcome::Added;
  const auto& types = html::statementLineTypes();
  auto cents = model::ParseTypedMoneyCents(model::TrimSpace(req.FormValue("amount_dollars")));
  // The type must be one of those the page offers, so no other text reaches the table. The
  // description is measured in bytes after trimming.
  if (std::find(types.begin(), types.end(), type) == types.end() || description.empty() || description.size() > 300)
    outcome = Outcome::Invalid;
  else if (!cents || *cents == 0 || *cents > kMaxLineCents || *cents < -kMaxLineCents ||
           (!date.empty() && !isDate(date)))
    outcome = Outcome::BadAmount;  // a line of no money ("0.004" reads as 0 cents) says nothing
  else if (!property.empty() && !runtime::Valid(property)) return res.Error(kNotFound, 404);
  if (!property.empty()) property = store::NormalizeID(property);
  const std::string today = ownerJurisdiction(h, manager).Now(h.clock()).DateText();
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      std::string status, contact;
      statements::Period period;
      // Status, contact and period are read in the transaction that adds the line; the contact and
      // period are needed for the trust entry.
      if (!q.QueryRow(
                "SELECT status, landlord_contact_id::text, period_start::text, period_end::text FROM owner_statements "
                "WHERE id = $1::uuid AND owner_id = $2::uuid",
                {*id, manager})
               .TryScan(status, contact, period.Start, period.End)) {
        outcome = Outcome::NotFound;
        return;
      }
      // Lines change on drafts alone: once a statement is sent or paid, its figures have to stay
      // what the landlord was told.
      if (status != "draft") {
        outcome = Outcome::NotDraft;
        return;
      }
      // The statement exists and is a draft, so a fault noted before the transaction now decides;
      // nothing is written.
      if (outcome != Outcome::Added) return;
      int one = 0;
      if (!property.empty() &&
          !q.QueryRow("SELECT 1 FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid", {property, manager})
               .TryScan(one)) {
        // A property that is not the manager's is answered like a missing statement. The property
        // is optional, and an empty one skips this test.
        outcome = Outcome::NotFound;
        return;
      }
      // The line moves the landlord's money in trust as it says: its entry with it, dated as the
      // line, or as the statement's fees when it has no date.
      period.Start = period.Start.substr(0, 10);
      period.End = period.End.substr(0, 10);
      statements::NewLine l;
      l.Type = type;
      l.Description = description;
      l.PropertyID = property;
      l.AmountCents = statements::typedLineCents(type, *cents);
      l.LineDate = date;
      // Without a typed date the line itself stays undated, but its trust entry needs a day and
      // takes the one the fees get.
      l.EntryDate = date.empty() ? statements::feeEntryDate(period, today) : date;
      statements::addStatementLine(q, manager, *id, store::NormalizeID(contact), l);
      // Same transaction as the line, so no reader sees the new line beside the old totals.
      statements::recalcStatementTotals(q, manager, *id);
    });
  } catch (const std::exception& e) {
    logging::Error("pm statement add line", {{"owner", manager}, {"stmt", *id}, {"err", e.what()}});
    // Replaces whatever was noted before the throw: the transaction did not commit, so no line was
    // added.
    outcome = Outcome::Failed;
  }
  switch (outcome) {
    case Outcome::NotFound: return res.Error(kNotFound, 404);
    case Outcome::NotDraft: return statementsBack(req, res, *id, "ERR:pm.statements.err_not_draft");
    case Outcome::Invalid: return statementsBack(req, res, *id, "ERR:flash.statement_invalid_item");
    case Outcome::BadAmount: return statementsBack(req, res, *id, "ERR:flash.statement_invalid_amount");
    case Outcome::Failed: return statementsBack(req, res, *id, "ERR:flash.statement_line_add_failed");
    case Outcome::Added: break;
  }
  // The fragment brings the browser back to the lines rather than to the top of the page.
  statementsBack(req, res, *id, "pm.statements.flash_line_added", "#lines");
}

void UIPMStatementDeleteLine(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, "id"), line = pathID(req, "lineID");
  if (!id || !line) return res.Error(kNotFound, 404);
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  // Starts as the success and is changed inside the transaction by whatever stops the removal.
  enum class Outcome { Removed, NotFound, NotDraft } outcome = Outcome::Removed;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      auto status = statusOf(q, manager, *id);
      if (!status) {
        outcome = Outcome::NotFound;
        return;
      }
      if (*status != "draft") {
        outcome = Outcome::NotDraft;
        return;
      }
      // The line takes its trust entry and its bank line's mark with it.
      if (!statements::removeStatementLine(q, manager, *id, *line)) {
        // The statement exists but has no such line, for instance when the button was pressed
        // twice; the answer is a 404.
        outcome = Outcome::NotFound;
        return;
      }
      // The totals still include the removed line until this runs, so it belongs in the same
      // transaction.
      statements::recalcStatementTotals(q, manager, *id);
    });
  } catch (const std::exception& e) {
    logging::Error("pm statement delete line", {{"owner", manager}, {"stmt", *id}, {"err", e.what()}});
    return statementsBack(req, res, *id, "ERR:flash.generic_error");
  }
  if (outcome == Outcome::NotFound) return res.Error(kNotFound, 404);
  if (outcome == Outcome::NotDraft) return statementsBack(req, res, *id, "ERR:pm.statements.err_not_draft");
  statementsBack(req, res, *id, "pm.statements.flash_line_removed", "#lines");
}

void UIPMStatementSaveNotes(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, "id");
  if (!id) return res.Error(kNotFound, 404);
  const std::string manager = store::NormalizeID(req.ctx.ownerID), notes = model::TrimSpace(req.FormValue("notes"));
  // The text is drawn back as it was typed, before trimming, so a note over the cap can be
  // shortened instead of written again.
  if (auto refused = statementTextRefusal(req, {{"notes", "Notes", 2000}}))
    return showStatement(h, req, res, *refused, input::Shown(req.FormValue("notes")));
  std::int64_t changed = 0;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      // There is no condition on the status: notes may be changed on sent and paid statements too.
      // Empty notes are stored as null, which clears them.
      changed = q.Exec(
          "UPDATE owner_statements SET notes = $3, updated_at = now() WHERE id = $1::uuid AND owner_id = $2::uuid",
          {*id, manager, notes.empty() ? store::Arg(nullptr) : store::Arg(notes)});
    });
  } catch (const std::exception& e) {
    logging::Error("pm statement notes", {{"owner", manager}, {"stmt", *id}, {"err", e.what()}});
    return statementsBack(req, res, *id, "ERR:flash.generic_error");
  }
  // No row matched, which means the statement does not exist or belongs to someone else.
  if (changed == 0) return res.Error(kNotFound, 404);
  statementsBack(req, res, *id, "pm.statements.flash_notes_saved");
}

// Records that the manager has passed the statement on in some other way: no mail goes out and
// emailed_at is not touched.
void UIPMStatementMarkSent(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, "id");
  if (!id) return res.Error(kNotFound, 404);
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::optional<std::string> before;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      before = statusOf(q, manager, *id);
      // An empty optional is unequal to any text, so a missing statement skips the update and is
      // answered below. The update repeats the status test in case it has changed since it was
      // read.
      if (before == "draft")
        q.Exec(
            "UPDATE owner_statements SET status = 'sent', updated_at = now() WHERE id = $1::uuid AND owner_id = $2::uuid "
            "AND status = 'draft'",
            {*id, manager});
    });
  } catch (const std::exception& e) {
    logging::Error("pm statement mark sent", {{"owner", manager}, {"stmt", *id}, {"err", e.what()}});
    return statementsBack(req, res, *id, "ERR:flash.generic_error");
  }
  if (!before) return res.Error(kNotFound, 404);
  // The answer is chosen from the status as it was before the update: "draft" means that this
  // request did the marking.
  if (*before == "paid") return statementsBack(req, res, *id, "ERR:pm.statements.err_not_sendable");
  if (*before != "draft") return statementsBack(req, res, *id, "ERR:pm.statements.err_already_sent");
  statementsBack(req, res, *id, "pm.statements.flash_sent");
}

// Works in two transactions: the manager's own books first, with status, fees and disbursement
// together, and then the landlord's account if one is linked. Refusals found inside the first are
// carried out in variables and answered after it.
void UIPMStatementMarkPaid(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, "id");
  if (!id) return res.Error(kNotFound, 404);
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  if (auto refused = statementTextRefusal(req, {{"payout_reference", "Payout reference", 100},
                                                {"payout_date", "Payout date", 10}}))
    return showStatement(h, req, res, *refused);
  const std::string ref = model::TrimSpace(req.FormValue("payout_reference"));
  std::string date = model::TrimSpace(req.FormValue("payout_date"));
  // A blank date means today in the manager's jurisdiction. It is filled in before the test, so
  // one check covers typed and default dates.
  if (date.empty()) date = ownerJurisdiction(h, manager).Now(h.clock()).DateText();
  if (!isDate(date)) return statementsBack(req, res, *id, "ERR:pm.statements.err_payout_date");
  if (ref.size() > 100) return statementsBack(req, res, *id, "ERR:pm.statements.err_payout_ref");
  std::optional<std::string> before;
  std::optional<std::string> landlordAccount;
  std::int64_t net = 0;
  std::string start, end, pmName;
  std::optional<std::string> payableFrom;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      before = statusOf(q, manager, *id);
      // Leaves before any write. The same test follows the transaction, where the answer can be
      // sent.
      if (before != "draft" && before != "sent") return;
      // The landlord is paid out of money the trust account holds by then.
      payableFrom = statements::earliestPayoutDate(q, manager, *id);
      // Both are "YYYY-MM-DD", so comparing them as text compares the days: "2025-03-09" is before
      // "2025-03-12". Without an earliest date there is no limit.
      if (payableFrom && date < *payableFrom) return;
      q.Exec(
          "UPDATE owner_statements SET status = 'paid', payout_reference = $3, payout_date = $4::date, updated_at = now() "
          "WHERE id = $1::uuid AND owner_id = $2::uuid AND status IN ('draft', 'sent')",
          {*id, manager, ref.empty() ? store::Arg(nullptr) : store::Arg(ref), date});
      // Part of the same transaction as the new status, so the ledger's mark cannot stand without
      // the payment.
      ledger::MarkStatementDisbursed(q, manager, *id);
      std::string contact;
      q.QueryRow(
           "SELECT s.landlord_contact_id::text, s.net_payout_cents, s.period_start::text, s.period_end::text, "
           "c.source_owner_id::text, COALESCE(o.full_name, '') FROM owner_statements s JOIN landlord_contacts c ON "
           "c.id = s.landlord_contact_id AND c.owner_id = s.owner_id JOIN owners o ON o.id = s.owner_id "
           "WHERE s.id = $1::uuid AND s.owner_id = $2::uuid",
           {*id, manager})
          .Scan(contact, net, start, end, landlordAccount, pmName);
      // Cut to plain dates, since both go into the descriptions of the trust entry and of the
      // landlord's bank line.
      start = start.substr(0, 10);
      end = end.substr(0, 10);
      // The fees are taken before the payout: none is dated after it.
      q.Exec(
          "UPDATE trust_ledger_entries SET entry_date = $3::date WHERE owner_id = $1::uuid AND statement_id = $2::uuid "
          "AND entry_type = 'fee' AND entry_date > $3::date",
          {manager, *id, date});
      // The payout comes after every entry of its statement, also on their date: the ledger's order
      // within a day is the entries' time, so the payout's row shows what remains after it.
      std::optional<store::TimePoint> latest;
      q.QueryRow(
           "SELECT MAX(created_at) FROM trust_ledger_entries WHERE owner_id = $1::uuid AND statement_id = $2::uuid",
           {manager, *id})
          .Scan(latest);
      store::TimePoint at = h.clock().Now();
      // If the last entry is stamped 10:00:00.000005 and the clock says .000003, the payout gets
      // .000006; a clock already past the last entry is used as it is. This matters because
      // entries made together are stamped slightly ahead.
      if (latest && *latest >= at) at = *latest + std::chrono::microseconds{1};
      // A net of zero or less moves no money to the landlord: the statement becomes paid without a
      // disbursement entry. The NOT EXISTS in the insert keeps a statement to one such entry.
      if (net > 0)
        q.Exec(
            "INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, statement_id, "
            "description, created_by, created_at) SELECT $1::uuid, 'disbursement', $2, $3::date, $4::uuid, $5::uuid, $6, 'system', "
            "$7::timestamptz WHERE NOT EXISTS (SELECT 1 FROM trust_ledger_entries WHERE owner_id = $1::uuid "
            "AND statement_id = $5::uuid AND entry_type = 'disbursement')",
            {manager, net, date, contact, *id,
             "Disbursement to landlord - " + html::fmtDate(start) + " to " + html::fmtDate(end) +
                 (ref.empty() ? std::string() : " (" + ref + ")"),
             at});
    });
  } catch (const std::exception& e) {
    logging::Error("pm statement mark paid", {{"owner", manager}, {"stmt", *id}, {"err", e.what()}});
    // The first transaction did not commit, so the statement keeps its status and the trust
    // entries their dates.
    return statementsBack(req, res, *id, "ERR:pm.statements.err_paid_failed");
  }
  if (!before) return res.Error(kNotFound, 404);
  if (*before != "draft" && *before != "sent")
    return statementsBack(req, res, *id, "ERR:pm.statements.err_not_sendable");
  if (payableFrom && date < *payableFrom) {
    const std::string day = html::stmtDay(*payableFrom);
    // The flash holds the key and the day twice, divided by bars. It is escaped here because the
    // day contains spaces and statementsBack adds the text unchanged.
    return statementsBack(req, res, *id,
                          http::QueryEscape("ERR:pm.statements.err_payout_before_receipt|" + day + "|" + day));
  }
  // The landlord's own account books the payout as money in, once per statement.
  if (landlordAccount && !landlordAccount->empty() && net > 0) {
    // The linked account is a different owner, so its booking runs under that owner in a
    // transaction of its own, after the manager's has committed.
    const std::string account = store::NormalizeID(*landlordAccount);
    try {
      h.DB->WithOwner(account, [&](store::Querier& q) {
        ledger::NewLine payout;
        payout.TxnDate = date;
        payout.Description =
            "PM payout - " + pmName + " (" + start + " to " + end + ")" + (ref.empty() ? std::string() : " ref:" + ref);
        payout.AmountCents = net;
        payout.MatchStatus = "ignored";
        payout.Source = "pm_payout";
        // Built from the statement's id, so a repeated booking has the same hash and RecordLine
        // skips it.
        payout.ImportHash = "pm_payout_" + *id;
        ledger::RecordLine(q, account, payout, ledger::Repeat::SkipSameImportHash);
      });
    } catch (const std::exception& e) {
      logging::Error("createPMPayoutTransaction: insert failed",
                     {{"stmt", *id}, {"landlord", account}, {"err", e.what()}});
      // The payment itself stands, as its transaction has committed; the message concerns the
      // landlord's booking alone.
      return statementsBack(req, res, *id, "ERR:pm.statements.err_payout_txn");
    }
  }
  statementsBack(req, res, *id, "pm.statements.flash_paid");
}

void UIPMStatementDelete(Handler& h, http::Request& req, http::Response& res) {
  auto id = pathID(req, "id");
  if (!id) return res.Error(kNotFound, 404);
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::optional<std::string> status;
  try {
    // Lines, the statement's trust entries and the marks on its bank lines go with the draft.
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      status = statusOf(q, manager, *id);
      // Stops for a missing statement as well as for one that is not a draft; the two are told
      // apart after the transaction.
      if (status != "draft") return;
      q.Exec("DELETE FROM owner_statement_lines WHERE statement_id = $1::uuid AND owner_id = $2::uuid", {*id, manager});
      q.Exec("DELETE FROM trust_ledger_entries WHERE statement_id = $1::uuid AND owner_id = $2::uuid", {*id, manager});
      // Releases the bank lines, so that their rent and costs can be picked up by a later
      // statement of the same month.
      ledger::ClearStatement(q, manager, *id);
      // The statement goes last, after the rows that carry its id.
      q.Exec("DELETE FROM owner_statements WHERE id = $1::uuid AND owner_id = $2::uuid AND status = 'draft'",
             {*id, manager});
    });
  } catch (const std::exception& e) {
    logging::Error("pm statement delete", {{"owner", manager}, {"stmt", *id}, {"err", e.what()}});
    return statementsBack(req, res, *id, "ERR:flash.generic_error");
  }
  if (!status) return res.Error(kNotFound, 404);
  // The status was read before the deletion, so "draft" here means that the statement has been
  // removed.
  if (*status != "draft") return statementsBack(req, res, *id, "ERR:pm.statements.err_delete_not_draft");
  uiRedirect(res, req, "/app/pm/statements?flash=pm.statements.flash_deleted");
}

// ---- fee schedules ----

void UIPMFeeCreate(Handler& h, http::Request& req, http::Response& res) {
  auto contact = pathID(req, "id");
  if (!contact) return res.Error(kNotFound, 404);
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  // Ends in "?flash=", so each use adds the message key and then "#fees", which returns to the fee
  // section of the contact's page.
  const std::string backTo = "/app/pm/contacts/" + *contact + "?flash=";
  if (auto refused = statementTextRefusal(req, {{"fee_type", "Fee type", 40},
                                                {"rate_type", "Rate type", 40},
                                                {"notes", "Notes", 1000},
                                                {"rate", "Rate", 30},
                                                {"effective_from", "From", 10}}))
    return res.Error(*refused, 422);
  const std::string feeType = req.FormValue("fee_type"), rateType = req.FormValue("rate_type");
  const std::string notes = model::TrimSpace(req.FormValue("notes"));
  // A percentage is typed as a number ("8.5", "8.5%"); a dollar sign is an amount, not a percentage.
  std::string typedRate = model::TrimSpace(req.FormValue("rate"));
  // True for both percentage types, and for an unknown type too, which the list below refuses.
  const bool percent = rateType != "fixed";
  // The sign is cut off and the rest trimmed again, so "8.5 %" is read as "8.5".
  if (percent && typedRate.ends_with('%')) typedRate = model::TrimSpace(typedRate.substr(0, typedRate.size() - 1));
  auto hundredths =
      percent && typedRate.find('$') != std::string::npos ? std::nullopt : model::ParseTypedMoneyCents(typedRate);
  // Both kinds of rate are held in hundredths: 8.5 % is 850 and the limit of 10000 is 100.00 %;
  // for a fixed fee 9999900 is 99,999.00 dollars.
  const std::int64_t max = rateType == "fixed" ? 9999900 : 10000;  // $99,999 or 100 %
  // A fee schedule charges something: a rate of nothing (blank, "0", "0.004") is refused.
  if (!hundredths || *hundredths <= 0 || *hundredths > max)
    return uiRedirect(res, req, backTo + "ERR:flash.fee_invalid_rate#fees");
  // Fee and rate types are stored as sent, so these lists decide which texts can reach the table.
  static const std::vector<std::string> kFeeTypes = {"management",         "letting",     "inspection", "lease_renewal",
                                                     "maintenance_markup", "advertising", "other"};
  static const std::vector<std::string> kRateTypes = {"percent", "fixed", "markup_percent"};
  if (std::find(kFeeTypes.begin(), kFeeTypes.end(), feeType) == kFeeTypes.end() ||
      std::find(kRateTypes.begin(), kRateTypes.end(), rateType) == kRateTypes.end())
    return uiRedirect(res, req, backTo + "ERR:flash.fee_invalid_type#fees");
  // The schedule applies from the day the form names (today when it names none), so that a month
  // already past can be charged under it; the schedule it replaces ends that day.
  std::string from = model::TrimSpace(req.FormValue("effective_from"));
  if (from.empty()) from = ownerJurisdiction(h, manager).Now(h.clock()).DateText();
  if (!isDate(from)) return uiRedirect(res, req, backTo + "ERR:flash.fee_invalid_from#fees");
  bool found = false;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      int one = 0;
      // The contact must be the manager's own before anything is written, as the id comes from the
      // address.
      found =
          q.QueryRow("SELECT 1 FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid", {*contact, manager})
              .TryScan(one);
      if (!found) return;
      // Closes the open schedule of this fee type and leaves the contact's other types alone. It
      // must run before the insert, or it would close the new schedule too. The old one ends on
      // the day the new one starts, so no day between them is without a fee.
      q.Exec(
          "UPDATE fee_schedules SET effective_to = $4::date WHERE owner_id = $1::uuid AND landlord_contact_id = $2::uuid "
          "AND fee_type = $3 AND effective_to IS NULL",
          {manager, *contact, feeType, from});
      // The hundredths become the stored rate: 850 / 100.0 = 8.5. Ticking the GST box means that
      // GST comes on top, so gst_inclusive is true when the box is not ticked.
      q.Exec(
          "INSERT INTO fee_schedules (id, owner_id, landlord_contact_id, fee_type, rate_type, rate, gst_inclusive, effective_from, "
          "notes) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7, $8::date, $9)",
          {runtime::New(), manager, *contact, feeType, rateType, static_cast<double>(*hundredths) / 100.0,
           req.FormValue("add_gst") != "on", from, notes.empty() ? store::Arg(nullptr) : store::Arg(notes)});
    });
  } catch (const std::exception& e) {
    logging::Error("pm fee create", {{"owner", manager}, {"contact", *contact}, {"err", e.what()}});
    return uiRedirect(res, req, backTo + "ERR:flash.fee_add_failed#fees");
  }
  if (!found) return res.Error(kNotFound, 404);
  uiRedirect(res, req, backTo + "flash.fee_added#fees");
}

void UIPMFeeDelete(Handler& h, http::Request& req, http::Response& res) {
  auto contact = pathID(req, "id"), fee = pathID(req, "feeID");
  if (!contact || !fee) return res.Error(kNotFound, 404);
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  std::int64_t changed = 0;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      // The fee has to match the contact and the manager as well as its own id. The row is removed
      // outright, and a schedule it had replaced keeps its end date.
      changed = q.Exec(
          "DELETE FROM fee_schedules WHERE id = $1::uuid AND landlord_contact_id = $2::uuid AND owner_id = $3::uuid",
          {*fee, *contact, manager});
    });
  } catch (const std::exception& e) {
    logging::Error("pm fee delete", {{"owner", manager}, {"contact", *contact}, {"err", e.what()}});
    return uiRedirect(res, req, "/app/pm/contacts/" + *contact + "?flash=ERR:flash.generic_error#fees");
  }
  // Nothing matched: an unknown fee, another contact's, or one already removed.
  if (changed == 0) return res.Error(kNotFound, 404);
  uiRedirect(res, req, "/app/pm/contacts/" + *contact + "?flash=flash.fee_removed#fees");
}

}  // namespace handler
