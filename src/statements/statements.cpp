// The shared rules of owner statements and the trust ledger.
#include "statements/statements.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdlib>

#include "kept/kept.h"
#include "ledger/ledger.h"
#include "model/money_format.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace statements {
namespace {

using i128 = __int128;

// num / den rounded half away from zero (den > 0).
std::int64_t divRound(i128 num, i128 den) {
  // Works on the magnitude and puts the sign back at the end, so both signs round alike: 25 over
  // 10 gives (50 + 10) / 20 = 3, and -25 over 10 gives -3. Plain integer division would cut both
  // to 2.
  i128 q = (2 * (num < 0 ? -num : num) + den) / (2 * den);
  return static_cast<std::int64_t>(num < 0 ? -q : q);
}

// The rate's shortest decimal text as digits and a scale: 8.5 is 85 and 1.
bool decimalOf(double v, i128& mantissa, int& scale) {
  // Written as a negated test so that NaN is refused along with negative rates. The upper bound
  // keeps the whole part to 13 digits.
  if (!(v >= 0) || v > 1e12) return false;
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  // A very small rate can need more decimals than the buffer holds; to_chars then reports an error
  // and the rate counts as unreadable.
  if (r.ec != std::errc()) return false;
  mantissa = 0;
  scale = 0;
  bool frac = false;
  for (const char* p = buf; p != r.ptr; ++p) {
    if (*p == '.') {
      frac = true;
      continue;
    }
    // The point is skipped and the digits run together: 8.25 goes 8, 82, 825, with scale 2.
    mantissa = mantissa * 10 + (*p - '0');
    if (frac) ++scale;
    // With at most 12 decimals and 13 whole digits the mantissa stays within 25 digits, well
    // inside 128 bits.
    if (scale > 12) return false;
  }
  return true;
}

// Gives 1 for 0, so a rate without decimals is divided by nothing extra.
i128 pow10(int n) {
  i128 v = 1;
  while (n-- > 0) v *= 10;
  return v;
}

// Goes through the calendar type, so February has 29 days in a leap year. The month must be 1 to
// 12, which monthPeriod checks before calling.
int daysIn(int y, int m) {
  using namespace std::chrono;
  return static_cast<int>(static_cast<unsigned>((year{y} / month{static_cast<unsigned>(m)} / last).day()));
}

}  // namespace

std::optional<Period> monthPeriod(std::string_view s) {
  // The length is tested first, which keeps the fixed positions read here and in the loop below
  // inside the text.
  if (s.size() != 7 || s[4] != '-') return std::nullopt;
  for (size_t i : {0, 1, 2, 3, 5, 6})
    if (s[i] < '0' || s[i] > '9') return std::nullopt;
  int y = std::atoi(std::string(s.substr(0, 4)).c_str()), m = std::atoi(std::string(s.substr(5, 2)).c_str());
  // Refusing years below 1000 keeps the year at four digits without padding; the dates built below
  // are then ten characters wide and compare in date order as plain text.
  if (y < 1000 || m < 1 || m > 12) return std::nullopt;
  return Period{fmt::format("{:04d}-{:02d}-01", y, m), fmt::format("{:04d}-{:02d}-{:02d}", y, m, daysIn(y, m))};
}

// The date must be well formed, with its month at characters 6 and 7: nothing is checked here, and
// the result of monthPeriod is dereferenced directly. The month before must itself be one
// monthPeriod accepts.
Period previousMonth(std::string_view date) {
  int y = std::atoi(std::string(date.substr(0, 4)).c_str()), m = std::atoi(std::string(date.substr(5, 2)).c_str());
  // January counts down to 0 and becomes month 12 of the year before.
  if (--m == 0) {
    m = 12;
    --y;
  }
  return *monthPeriod(fmt::format("{:04d}-{:02d}", y, m));
}

ManagementFee computeManagementFee(const FeeSchedule& s, std::int64_t gross, int gstRatePct) {
  ManagementFee f;
  // The negated test also catches a NaN rate. The fee returned here has Due false and zero
  // amounts, which tells the caller to write no line.
  if (!(s.Rate > 0) || gross <= 0) return f;
  f.Due = true;
  i128 mant = 0;
  int scale = 0;
  const bool readable = decimalOf(s.Rate, mant, scale);
  // For 8.5 per cent of 50000 cents the mantissa is 85 and the scale 1, so the base is 50000 * 85
  // / 1000 = 4250 cents. A fixed rate of 25.5 dollars is 255 * 100 / 10 = 2550 cents. The division
  // comes last, so the base is rounded only once.
  if (readable && s.RateType == "percent") f.BaseCents = divRound(i128(gross) * mant, 100 * pow10(scale));
  else if (readable && s.RateType == "fixed") f.BaseCents = divRound(mant * 100, pow10(scale));
  // GST is taken on the base already rounded to cents: 15 per cent of 4250 is 637.5, which rounds
  // to 638 and makes the total 4888. For an inclusive rate it stays 0 and the total equals the
  // base.
  f.GSTCents = s.GSTInclusive ? 0 : divRound(i128(f.BaseCents) * gstRatePct, 100);
  f.TotalCents = f.BaseCents + f.GSTCents;
  // The percentage is shown with two decimals, while the amount above was worked out from all the
  // decimals of the rate.
  std::string what = s.RateType == "fixed"
                         ? fmt::format("{} fixed", model::FormatMoneyCentsExact(f.BaseCents))
                         : fmt::format("{:.2f}% of {} rent", s.Rate, model::FormatMoneyCentsExact(gross));
  f.Description = "Management fee (" + what + ")" +
                  (s.GSTInclusive ? std::string(" (GST incl.)") : " + GST " + model::FormatMoneyCentsExact(f.GSTCents));
  return f;
}

std::optional<FeeSchedule> managementScheduleFor(store::Querier& q, std::string_view ownerID,
                                                 std::string_view contactID, const Period& period) {
  FeeSchedule s;
  // Only the period's last day counts: a schedule that starts on that day prices the whole month,
  // and one whose effective_to is that day is already out. Creation time and id break ties between
  // schedules with the same start, so the choice is repeatable.
  bool found = q.QueryRow(
                    "SELECT rate_type, rate, gst_inclusive FROM fee_schedules WHERE owner_id = $1::uuid "
                    "AND landlord_contact_id = $2::uuid AND fee_type = 'management' AND effective_from <= $3::date "
                    "AND (effective_to IS NULL OR effective_to > $3::date) "
                    "ORDER BY effective_from DESC, created_at DESC, id DESC LIMIT 1",
                    {std::string(ownerID), std::string(contactID), period.End})
                   .TryScan(s.RateType, s.Rate, s.GSTInclusive);
  if (!found) return std::nullopt;
  return s;
}

ManagementFee managementFeeFor(store::Querier& q, std::string_view ownerID, std::string_view contactID,
                               const Period& period, std::int64_t grossRentCents, int gstRatePct) {
  auto s = managementScheduleFor(q, ownerID, contactID, period);
  // The empty fee has Due false, the same answer as for a zero rate or no rent.
  if (!s) return {};
  return computeManagementFee(*s, grossRentCents, gstRatePct);
}

std::int64_t typedLineCents(std::string_view lineType, std::int64_t typedCents) {
  // The typed sign is dropped here and set again by the line type: 5000 and -5000 both become 5000
  // for rent and -5000 for maintenance.
  const std::int64_t size = typedCents < 0 ? -typedCents : typedCents;
  if (lineType == "adjustment") return typedCents;
  return lineType == "rent" ? size : -size;
}

void recalcStatementTotals(store::Querier& q, std::string_view ownerID, std::string_view statementID) {
  // Builds one subquery per category, tied to the statement being updated and to its owner. A
  // category without lines sums to NULL, which COALESCE turns into 0. The types are pasted in as
  // SQL text, so they must be literals from this function.
  auto sum = [](std::string_view sign, std::string_view types) {
    return "COALESCE((SELECT " + std::string(sign) +
           "SUM(l.amount_cents) FROM owner_statement_lines l WHERE l.statement_id = s.id AND l.owner_id = s.owner_id "
           "AND l.line_type IN (" +
           std::string(types) + ")), 0)";
  };
  // Everything is summed afresh from the lines, so running it again changes no total. Rent of
  // 200000, a management fee of -17000 and an adjustment of 5000 give gross 200000, fee 17000 and
  // net 188000. A new line type has to be added to a category here, or it shows up only in the
  // net.
  q.Exec("UPDATE owner_statements AS s SET gross_rent_cents = " + sum("", "'rent'") + ", management_fee_cents = " +
             sum("-", "'management_fee'") + ", letting_fee_cents = " + sum("-", "'letting_fee'") +
             ", other_fees_cents = " + sum("-", "'inspection_fee', 'renewal_fee', 'other'") +
             ", maintenance_costs_cents = " + sum("-", "'maintenance'") +
             ", other_expenses_cents = " + sum("-", "'expense'") +
             ", net_payout_cents = COALESCE((SELECT SUM(l.amount_cents) FROM owner_statement_lines l WHERE "
             "l.statement_id = s.id AND l.owner_id = s.owner_id), 0), updated_at = now() WHERE s.id = $1::uuid AND "
             "s.owner_id = $2::uuid",
         {std::string(statementID), std::string(ownerID)});
}

std::vector<SummaryRow> summaryRows(const Totals& t) {
  // The gross rent row is there even when it is 0, so the result is never empty.
  std::vector<SummaryRow> rows{{SummaryItem::GrossRent, t.GrossRentCents}};
  // Starts as the net less the gross and gets each cost added back, leaving what no category
  // explains: 188000 - 200000 = -12000, plus a fee of 17000, leaves 5000 of adjustments.
  std::int64_t rest = t.NetPayoutCents - t.GrossRentCents;
  for (auto [item, cents] : {std::pair{SummaryItem::ManagementFee, t.ManagementFeeCents},
                             {SummaryItem::LettingFee, t.LettingFeeCents},
                             {SummaryItem::OtherFees, t.OtherFeesCents},
                             {SummaryItem::MaintenanceCosts, t.MaintenanceCostsCents},
                             {SummaryItem::OtherExpenses, t.OtherExpensesCents}}) {
    // Skipping a zero category does not disturb the remainder, since it would add nothing.
    if (cents == 0) continue;
    // Stored costs are positive totals, so the sign turns here to make the rows add up to the net.
    // A category whose total is below 0 appears as money in.
    rows.push_back({item, -cents});
    rest += cents;
  }
  if (rest != 0) rows.push_back({SummaryItem::Adjustments, rest});
  return rows;
}

std::string_view summaryKey(SummaryItem item) {
  switch (item) {
    case SummaryItem::GrossRent: return "pm.statements.gross_rent";
    case SummaryItem::ManagementFee: return "pm.statements.management_fee";
    case SummaryItem::LettingFee: return "pm.statements.letting_fee";
    case SummaryItem::OtherFees: return "pm.statements.other_fees";
    case SummaryItem::MaintenanceCosts: return "pm.statements.maintenance_costs";
    case SummaryItem::OtherExpenses: return "pm.statements.other_expenses";
    case SummaryItem::Adjustments: return "pm.statements.adjustments";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compilers that
  // check enum switches can point out an item added without a key.
  return "";
}

// The debit types come from isTrustDebit, so a new debit type is picked up here without a second
// list.
bool isTrustEntryType(std::string_view t) { return t == "receipt" || t == "adjustment" || isTrustDebit(t); }
// The same four types are spelled out in the SQL of trustSignedAmountSQL; the two lists must
// change together, or balances worked out in SQL and in code drift apart.
bool isTrustDebit(std::string_view t) { return t == "disbursement" || t == "fee" || t == "expense" || t == "refund"; }

std::string trustSignedAmountSQL(std::string_view a) {
  // An empty alias leaves the column names unqualified, for a query over a single table. The alias
  // becomes SQL text and cannot be a bound value.
  const std::string p = a.empty() ? std::string() : std::string(a) + ".";
  // The outer parentheses matter: callers put a minus sign or SUM around the whole expression.
  // Amounts are stored without direction, which the entry type supplies.
  return "(CASE WHEN " + p + "entry_type IN ('receipt', 'adjustment') THEN " + p + "amount_cents WHEN " + p +
         "entry_type IN ('disbursement', 'fee', 'expense', 'refund') THEN -" + p + "amount_cents ELSE 0 END)";
}

std::string trustHeldSQL(int ownerParam) {
  // A landlord below zero does not reduce what is held for the others: balances of 500, -200 and
  // 300 give 800, not 600.
  return "(SELECT COALESCE(SUM(held.balance_cents), 0) FROM trust_balances held WHERE held.owner_id = $" +
         std::to_string(ownerParam) + "::uuid AND held.balance_cents > 0)";
}

std::string trustOpeningBalancesSQL(int ownerParam, int dateParam) {
  // The later entries one row each, not grouped here: grouped, SQLite would walk the office's every
  // entry in landlord order rather than the date range.
  const std::string owner = "$" + std::to_string(ownerParam) + "::uuid";
  // The entries without a landlord are kept under an empty key, which is no valid uuid, so NULLIF
  // makes it NULL before the cast. Each later entry is then undone: a kept balance of 90000 with a
  // receipt of 50000 and a fee of 4000 since the date gives 90000 - 50000 + 4000 = 44000. Entries
  // on the date itself are undone too.
  return "SELECT NULLIF(kb.landlord_key, '')::uuid AS lc, kb.balance_cents AS opening FROM trust_balances kb "
         "WHERE kb.owner_id = " +
         owner + " UNION ALL SELECT later.landlord_contact_id, -" + trustSignedAmountSQL("later") +
         " FROM trust_ledger_entries later WHERE later.owner_id = " + owner + " AND later.entry_date >= $" +
         std::to_string(dateParam) + "::date";
}

std::string trustBalanceSQL(std::string_view contactExpr, int ownerParam) {
  // Adds up the ledger entries themselves, not the kept balances. A contact expression that is
  // NULL matches no entry and gives 0, so this does not reach the entries without a landlord.
  return "(SELECT COALESCE(SUM(" + trustSignedAmountSQL("tb") +
         "), 0) FROM trust_ledger_entries tb WHERE tb.owner_id = $" + std::to_string(ownerParam) +
         "::uuid AND tb.landlord_contact_id = " + std::string(contactExpr) + ")";
}

std::map<std::string, std::int64_t> trustBalancesBefore(store::Querier& q, std::string_view ownerID,
                                                        std::string_view filterContactID, std::string_view cursorID) {
  std::map<std::string, std::int64_t> out;
  // Placeholders are numbered by position in this list: the owner is $1, and the filter, when
  // given, has to be added before the cursor because the SQL names it $2.
  std::vector<store::Arg> args{std::string(ownerID)};
  std::string kept = "SELECT kb.landlord_key, kb.balance_cents FROM trust_balances kb WHERE kb.owner_id = $1::uuid";
  std::string later;
  if (!filterContactID.empty()) {
    args.emplace_back(std::string(filterContactID));
    kept += " AND kb.landlord_key = $2";
  }
  if (!cursorID.empty()) {
    args.emplace_back(std::string(cursorID));
    // The cursor's number depends on the filter: $2 without one, $3 with one.
    const std::string c = "$" + std::to_string(args.size());
    // The comparison includes the cursor entry, so its own amount is taken away as well. It
    // compares date, creation time and id as one key, which must match the order the page is read
    // in. When the owner has no entry with the cursor's id, the comparison is NULL, no row is
    // subtracted and the kept balances come back unchanged.
    later =
        " UNION ALL SELECT COALESCE(later.landlord_contact_id::text, ''), -SUM(" + trustSignedAmountSQL("later") +
        ") FROM trust_ledger_entries later WHERE later.owner_id = $1::uuid" +
        (filterContactID.empty() ? std::string() : std::string(" AND later.landlord_contact_id = $2::uuid")) +
        " AND (later.entry_date, later.created_at, later.id) >= (SELECT b.entry_date, b.created_at, b.id FROM trust_ledger_entries b "
        "WHERE b.id = " +
        c + "::uuid AND b.owner_id = $1::uuid) GROUP BY later.landlord_contact_id";
  }
  auto rows = q.Query(kept + later, args);
  while (rows.Next()) {
    std::string key;
    std::int64_t cents = 0;
    rows.Scan(key, cents);
    // A landlord can arrive twice, as its kept balance and as the negated sum of its later
    // entries. Normalising the id brings both to one key and the addition yields the balance
    // before the cursor.
    out[store::NormalizeID(key)] += cents;
  }
  return out;
}

std::string rentAwaitingStatementSQL() {
  // The rule macro is joined directly to the words around it, so its text has to begin and end
  // with a space.
  return "FROM transactions t, transaction_matches m, tenancies tn, properties p WHERE t.owner_id = $1::uuid "
         "AND" TB_KEPT_MATCHED_INCOME_RULE("t", "m", "tn") "AND p.id = tn.property_id AND p.owner_id = tn.owner_id "
         "AND p.landlord_contact_id IS NOT NULL AND t.disbursement_statement_id IS NULL";
}

AwaitingReceipts rentAwaitingStatement(store::Querier& q, std::string_view ownerID, std::string_view filterContactID,
                                       int limit) {
  AwaitingReceipts out;
  std::vector<store::Arg> args{std::string(ownerID)};
  if (!filterContactID.empty()) args.emplace_back(std::string(filterContactID));
  // The count and total kept per landlord (rent_awaiting_statement, in the registry of kept figures).
  std::string kept =
      "SELECT COALESCE(SUM(k.awaiting_count), 0)::bigint, COALESCE(SUM(k.awaiting_cents), 0)::bigint FROM "
      "rent_awaiting_statement k WHERE k.owner_id = $1::uuid";
  if (!filterContactID.empty()) kept += " AND k.landlord_contact_id = $2::uuid";
  // The sums have no GROUP BY, so exactly one row comes back even for a manager with nothing
  // awaiting.
  q.QueryRow(kept, args).Scan(out.Count, out.TotalCents);
  // Spares the walk over the transactions when the kept figures say there is nothing to list.
  if (out.Count == 0) return out;
  // The newest receipts: the receipts without a statement walked newest first from their own index
  // (idx_transactions_awaiting_statement), each looked up through its match (one a line) to its
  // property, until the page has `limit`; joined, the database read every receipt of the newest day
  // (a few hundred at 2,000 properties) before putting them in order.
  const std::string contact = filterContactID.empty() ? std::string() : " AND p.landlord_contact_id = $2::uuid";
  // The inner query gives a NULL address when a receipt has no qualifying match, and the outer
  // test drops it. COALESCE on the address line keeps a matched property with no address from
  // being dropped the same way. The id settles the order within a day, so the limit cuts at the
  // same place each time.
  auto rows = q.Query(
      "SELECT w.txn_date::text, w.address, w.amount_cents FROM (SELECT t.txn_date, t.id, t.amount_cents, (SELECT "
      "COALESCE(p.address_line1, '') FROM transaction_matches m, tenancies tn, properties p WHERE" TB_KEPT_MATCHED_INCOME_RULE(
          "t", "m",
          "tn") "AND p.id = tn.property_id AND p.owner_id = tn.owner_id AND p.landlord_contact_id IS NOT NULL" +
          contact +
          ") AS address FROM transactions t WHERE t.owner_id = $1::uuid AND t.amount_cents > 0 AND "
          "t.disbursement_statement_id IS NULL) w WHERE w.address IS NOT NULL ORDER BY w.txn_date DESC, w.id DESC LIMIT " +
          std::to_string(limit),
      args);
  while (rows.Next()) {
    AwaitingReceipt r;
    rows.Scan(r.Date, r.PropertyAddress, r.Cents);
    r.Date = r.Date.substr(0, 10);
    out.Newest.push_back(std::move(r));
  }
  return out;
}

// The counterpart in code of trustSignedAmountSQL: a fee of 4250 is -4250, a receipt of 4250 stays
// as it is.
std::int64_t trustSignedCents(std::string_view type, std::int64_t cents) {
  if (type == "receipt" || type == "adjustment") return cents;
  if (isTrustDebit(type)) return -cents;
  return 0;
}

std::optional<TrustMove> trustMoveOf(std::string_view lineType, std::int64_t cents) {
  if (cents == 0) return std::nullopt;
  // Only the sign decides the direction, so a fee line above 0, such as a fee given back, is
  // recorded as an adjustment.
  if (cents > 0) return TrustMove{lineType == "rent" ? "receipt" : "adjustment", cents};
  const bool fee = lineType == "management_fee" || lineType == "letting_fee" || lineType == "inspection_fee" ||
                   lineType == "renewal_fee";
  // The amount turns positive because the entry type now carries the direction: a management fee
  // line of -4888 becomes a fee of 4888, which trustSignedCents reads as -4888 again. A rent line
  // below 0 ends up as an expense.
  return TrustMove{fee ? "fee" : "expense", -cents};
}

std::string addStatementLine(store::Querier& q, std::string_view ownerID, std::string_view statementID,
                             std::string_view contactID, const NewLine& l) {
  // The line's id is made here and not by the database, because the trust entry written further
  // down has to refer to it.
  const std::string id = runtime::New(), owner(ownerID), stmt(statementID);
  // An absent link or date is stored as NULL; an empty text is not a valid uuid or date.
  const auto orNull = [](const std::string& v) { return v.empty() ? store::Arg(nullptr) : store::Arg(v); };
  // The position is one past the highest in the statement, or 0 for its first line. Taking the
  // highest and not the count avoids a clash after a line in the middle was removed.
  q.Exec(
      "INSERT INTO owner_statement_lines (id, owner_id, statement_id, line_type, description, property_id, transaction_id, "
      "expense_id, maintenance_request_id, amount_cents, gst_cents, line_date, sort_order) VALUES ($1::uuid, $2::uuid, $3::uuid, "
      "$4, $5, $6::uuid, $7::uuid, $8::uuid, $9::uuid, $10, $11, $12::date, (SELECT COALESCE(MAX(sort_order) + 1, 0) FROM "
      "owner_statement_lines WHERE statement_id = $3::uuid AND owner_id = $2::uuid))",
      {id, owner, stmt, l.Type, l.Description, orNull(l.PropertyID), orNull(l.TransactionID), orNull(l.ExpenseID),
       orNull(l.MaintenanceRequestID), l.AmountCents, l.GSTCents, orNull(l.LineDate)});
  if (!l.TransactionID.empty()) ledger::PutOnStatement(q, owner, l.TransactionID, stmt);
  if (const auto move = trustMoveOf(l.Type, l.AmountCents)) {
    // A line that moves money needs one of these two dates, since the chosen one is bound as it is
    // and not turned into NULL. A line of 0 writes no entry and can do without.
    const std::string& date = l.EntryDate.empty() ? l.LineDate : l.EntryDate;
    // The entry carries the line's id in statement_line_id, by which removeStatementLine finds it
    // again. Its amount is the line's whole amount, with no separate GST.
    q.Exec(
        "INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, statement_id, "
        "statement_line_id, property_id, transaction_id, description, created_by, created_at) VALUES ($1::uuid, $2, $3, "
        "$4::date, $5::uuid, $6::uuid, $7::uuid, $8::uuid, $9::uuid, $10, 'system', COALESCE($11::timestamptz, CURRENT_TIMESTAMP))",
        {owner, move->Type, move->Cents, date, std::string(contactID), stmt, id, orNull(l.PropertyID),
         orNull(l.TransactionID), l.EntryDescription.empty() ? l.Description : l.EntryDescription,
         l.EntryAt ? store::Arg(*l.EntryAt) : store::Arg(nullptr)});
  }
  return id;
}

bool removeStatementLine(store::Querier& q, std::string_view ownerID, std::string_view statementID,
                         std::string_view lineID) {
  const std::string owner(ownerID), stmt(statementID), line(lineID);
  // Tells apart two cases: a missing line ends the function with false, while a line that came
  // from no bank transaction is found and leaves this empty.
  std::optional<std::string> txn;
  // The transaction id has to be read before the deletes, as it is stored on the line itself.
  if (!q.QueryRow(
            "SELECT transaction_id::text FROM owner_statement_lines WHERE id = $1::uuid AND statement_id = $2::uuid "
            "AND owner_id = $3::uuid",
            {line, stmt, owner})
           .TryScan(txn))
    return false;
  // The entry refers to the line, so it goes first. For a line of 0 there is no entry and this
  // deletes nothing.
  q.Exec(
      "DELETE FROM trust_ledger_entries WHERE owner_id = $1::uuid AND statement_id = $2::uuid AND statement_line_id = $3::uuid",
      {owner, stmt, line});
  q.Exec("DELETE FROM owner_statement_lines WHERE id = $1::uuid AND statement_id = $2::uuid AND owner_id = $3::uuid",
         {line, stmt, owner});
  // Frees the bank line, so that it can count as awaiting a statement again.
  if (txn) ledger::TakeOffStatement(q, owner, *txn, stmt);
  return true;
}

namespace {
// The fee lines of an owner's statements dated in a period ($1 the owner, $2 and $3 the period).
constexpr std::string_view kFeeLinesWhere =
    " WHERE l.owner_id = $1::uuid AND l.line_type IN ('management_fee', 'letting_fee', 'inspection_fee', 'renewal_fee') "
    "AND l.line_date >= $2::date AND l.line_date < $3::date";
}  // namespace

std::int64_t feeIncomeCents(store::Querier& q, std::string_view ownerID, const std::string& first,
                            const std::string& next) {
  std::int64_t cents = 0;
  // Fee lines are stored below 0 with their GST above 0, so a line of -4888 with GST of 638 counts
  // as 4888 - 638 = 4250. A fee line above 0 lowers the income.
  q.QueryRow("SELECT COALESCE(SUM(-l.amount_cents - l.gst_cents), 0)::bigint FROM owner_statement_lines l" +
                 std::string(kFeeLinesWhere),
             {std::string(ownerID), first, next})
      .Scan(cents);
  return cents;
}

void forEachFeeLine(store::Querier& q, std::string_view ownerID, const std::string& first, const std::string& next,
                    const std::function<void(const FeeLine&)>& fn) {
  // Built once and reused by later calls. The landlord is joined with LEFT JOIN, so a fee line
  // whose statement has no contact is still listed, with an empty name.
  static const std::string sql =
      "SELECT l.id::text, l.line_date::text, (-l.amount_cents - l.gst_cents)::bigint, COALESCE(l.description, ''), "
      "COALESCE(c.name, '') FROM owner_statement_lines l JOIN owner_statements s ON s.id = l.statement_id AND "
      "s.owner_id = l.owner_id LEFT JOIN landlord_contacts c ON c.id = s.landlord_contact_id AND c.owner_id = s.owner_id" +
      std::string(kFeeLinesWhere) + " ORDER BY l.line_date, l.id";
  auto rows = q.Query(sql, {std::string(ownerID), first, next});
  // One object serves all rows and is overwritten by the next, so the callback must copy whatever
  // it wants to keep. It runs while the result is still being read.
  FeeLine f;
  while (rows.Next()) {
    rows.Scan(f.ID, f.Date, f.Cents, f.Description, f.LandlordName);
    f.ID = store::NormalizeID(f.ID);
    // Cuts off a time part, leaving only the day.
    if (f.Date.size() > 10) f.Date.resize(10);
    fn(f);
  }
}

std::string isManagedForLandlordSQL(std::string_view alias) {
  return "(" + std::string(alias) + ".landlord_contact_id IS NOT NULL)";
}

std::string isOwnPropertySQL(std::string_view alias) {
  return "(" + std::string(alias) + ".landlord_contact_id IS NULL)";
}

namespace {

// The subquery is NULL when no property passes, which makes this an existence test. The test
// passed in must use the alias pf, the name the table has here.
std::string firstPropertyOfSQL(std::string_view owner, std::string_view test) {
  return "((SELECT pf.id FROM properties pf WHERE pf.owner_id = " + std::string(owner) + " AND " + std::string(test) +
         " ORDER BY pf.landlord_contact_id LIMIT 1) IS NOT NULL)";
}

}  // namespace

std::string managesForLandlordsSQL(std::string_view owner) {
  return firstPropertyOfSQL(owner, isManagedForLandlordSQL("pf"));
}

std::string holdsOwnPropertySQL(std::string_view owner) { return firstPropertyOfSQL(owner, isOwnPropertySQL("pf")); }

std::optional<std::string> earliestPayoutDate(store::Querier& q, std::string_view ownerID,
                                              std::string_view statementID) {
  std::optional<std::string> latest;
  // MAX over no entries still returns one row, holding NULL, which becomes the empty result.
  q.QueryRow(
       "SELECT MAX(entry_date)::text FROM trust_ledger_entries WHERE owner_id = $1::uuid AND statement_id = $2::uuid "
       "AND entry_type IN ('receipt', 'adjustment')",
       {std::string(ownerID), std::string(statementID)})
      .Scan(latest);
  // The minimum keeps resize from padding a shorter text with null characters.
  if (latest) latest->resize(std::min<size_t>(latest->size(), 10));
  return latest;
}

std::string feeEntryDate(const Period& period, std::string_view today) {
  // Dates in year-month-day form sort as text, so a plain comparison is enough. With a period
  // ending on the 30th, a today of the 12th is used as it is, and one in the next month gives the
  // 30th. A today that is not ten characters long, such as an empty one, also gives the last day.
  return today.size() == 10 && std::string(today) < period.End ? std::string(today) : period.End;
}

}  // namespace statements
