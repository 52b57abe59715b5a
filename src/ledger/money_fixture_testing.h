// The tests' one place that writes money lines, their matches and rent rows as rows, not through
// the ledger and rent services: for the tests of what the database keeps itself (the triggers and
// kept figures fed by these tables, with the statements over many rows and the changes of one
// column alone that no service makes; migrations, with rows in the schema as it was; the schema's
// own constraints) and of rows the services refuse to make but older data holds. Every other test
// seeds money as a user's action would, through ledger:: and rent:: (moneyseed, in
// ledger/money_seed_testing.h); the writers' scan (ledger_writers) holds them to that.
#pragma once
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "rent/periods.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace moneyfixture {

// A rent row of the property as it stands, in the caller's owner scope (a rent of 0 included), with
// its year of rent as the rent service writes it.
inline void rentRow(store::Querier& q, const std::string& owner, const std::string& property,
                    const std::string& effective, long long weeklyCents, const std::string& frequency = "weekly") {
  q.Exec(
      "INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents, payment_frequency, "
      "annual_rent_cents) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::date, $5, $6, $7)",
      {runtime::New(), owner, property, effective, weeklyCents, frequency,
       rent::AnnualRentOf({rent::Date{}, weeklyCents, 0, frequency})});
}

// The time a line's match was made, `at` (a timestamp): the ledger stamps a match with the time it
// is made, and a sync's tests need matches made before and after the link was connected.
inline void matchMadeAt(store::Querier& q, const std::string& owner, const std::string& txn, const std::string& at) {
  q.Exec(
      "UPDATE transaction_matches SET created_at = $3::timestamptz WHERE transaction_id = $1::uuid AND owner_id = "
      "$2::uuid",
      {txn, owner, at});
}

// One rent row moved to another date, and one removed, by its id: the rent service changes a
// schedule by recording steps and removes a property's schedule whole, so these are the writes of
// the kept figures' tests that follow every change the table can take.
inline void rentRowMoved(store::Querier& q, const std::string& owner, const std::string& row,
                         const std::string& effective) {
  q.Exec("UPDATE rent_schedule SET effective_date = $3::date WHERE id = $1::uuid AND owner_id = $2::uuid",
         {row, owner, effective});
}
inline void rentRowRemoved(store::Querier& q, const std::string& owner, const std::string& row) {
  q.Exec("DELETE FROM rent_schedule WHERE id = $1::uuid AND owner_id = $2::uuid", {row, owner});
}
// The id of the property's rent row at `effective` ("" when it has none), for the two above.
inline std::string rentRowAt(store::Querier& q, const std::string& owner, const std::string& property,
                             const std::string& effective) {
  auto rows = q.Query(
      "SELECT id::text FROM rent_schedule WHERE owner_id = $1::uuid AND property_id = $2::uuid AND effective_date = "
      "$3::date",
      {owner, property, effective});
  std::string id;
  if (rows.Next()) rows.Scan(id);
  return id;
}
// Rent rows changed or removed many in one statement, which the rent service never does (it
// writes a step at a time): the kept figures follow each row of a statement. Every row of the
// account raised by `cents` a week and a period, or given notes (no counted column); every row of
// two accounts removed (in the admin scope). rentRowsInOneStatement (below) writes several.
// Each row's year of rent is the rent service's for its raised rent, worked out here and written by
// the same statement.
inline void everyRentRowRaisedInOneStatement(store::Querier& q, const std::string& owner, long long cents) {
  std::string annual = "CASE id::text";
  auto rows = q.Query(
      "SELECT id::text, weekly_rent_cents::bigint, COALESCE(rent_cents_per_period, 0)::bigint, "
      "COALESCE(payment_frequency, 'weekly') FROM rent_schedule WHERE owner_id = $1::uuid",
      {owner});
  while (rows.Next()) {
    std::string id, frequency;
    std::int64_t weekly = 0, perPeriod = 0;
    rows.Scan(id, weekly, perPeriod, frequency);
    const std::int64_t year =
        rent::AnnualRentOf({rent::Date{}, weekly + cents, perPeriod > 0 ? perPeriod + cents : 0, frequency});
    annual += " WHEN '" + id + "' THEN " + std::to_string(year);
  }
  annual += " ELSE annual_rent_cents END";
  q.Exec(
      "UPDATE rent_schedule SET weekly_rent_cents = weekly_rent_cents + $2, rent_cents_per_period = "
      "rent_cents_per_period + $2, annual_rent_cents = " +
          annual + " WHERE owner_id = $1::uuid",
      {owner, cents});
}
inline void everyRentRowNoted(store::Querier& q, const std::string& owner, const std::string& notes) {
  q.Exec("UPDATE rent_schedule SET notes = $2 WHERE owner_id = $1::uuid", {owner, notes});
}
inline void everyRentRowRemovedInOneStatement(store::Querier& q, const std::string& owner, const std::string& other) {
  q.Exec("DELETE FROM rent_schedule WHERE owner_id IN ($1::uuid, $2::uuid)", {owner, other});
}
// One rent row moved to another of the account's properties, which no step of the rent service does.
inline void rentRowMovedToProperty(store::Querier& q, const std::string& owner, const std::string& row,
                                   const std::string& property) {
  q.Exec("UPDATE rent_schedule SET property_id = $3::uuid WHERE id = $1::uuid AND owner_id = $2::uuid",
         {row, owner, property});
}

// A line of the account booked as its expense of `category` to another account's property: the
// ledger service refuses a property that is not the account's, but a row may hold one, and the
// account's sums of expenses must leave it out.
// The same line written as a row, of a property of the account or another's, is also how a
// migration's test holds a booked line in the schema as it was before the migration.
inline void expenseLineAsRow(store::Querier& q, const std::string& owner, const std::string& property,
                             const std::string& date, long long cents, const std::string& category,
                             const std::string& description = "line") {
  q.Exec(
      "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status, "
      "expense_property_id, expense_category) VALUES ($1::uuid, $2::uuid, $3::date, $4, $5, 'expense', $6::uuid, "
      "$7)",
      {runtime::New(), owner, date, description, cents, property, category});
}
inline void expenseOnAnotherAccountsProperty(store::Querier& q, const std::string& owner, const std::string& property,
                                             const std::string& date, long long cents, const std::string& category) {
  expenseLineAsRow(q, owner, property, date, cents, category);
}

// A line of `cents` on `date` with status `status` and a match to the tenancy, written as rows:
// the account's matched credits as a migration's test holds them in the schema as it was before
// the migration (the ledger writes the schema as it is), or a line whose status says other than
// its match. Returns the line's id.
inline std::string paymentAsRows(store::Querier& q, const std::string& owner, const std::string& tenancy,
                                 const std::string& date, long long cents, const std::string& status = "matched",
                                 const std::string& description = "rent") {
  const std::string txn = runtime::New();
  q.Exec(
      "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status) VALUES ($1::uuid, "
      "$2::uuid, $3::date, $4, $5, $6)",
      {txn, owner, date, description, cents, status});
  q.Exec(
      "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) VALUES ($1::uuid, "
      "$2::uuid, $3::uuid, $4::uuid, 'manual')",
      {runtime::New(), owner, txn, tenancy});
  return txn;
}

// `count` bare lines of the owner (100 cents each), one a day from `first`, in one statement: the
// bulk a query plan's test reads as a busy account's would. The ledger service records a
// statement's lines a few hundred at a time, checking each; thousands of rows for the planner's
// statistics are only rows.
inline void linesInBulk(store::Querier& q, const std::string& owner, const std::string& first, long long count) {
  const auto from = rent::ParseDate(first);
  if (!from || count < 1) throw std::invalid_argument("lines in bulk: a first date and a count of at least one");
  q.Exec(
      "INSERT INTO transactions (id, owner_id, txn_date, amount_cents) SELECT gen_random_uuid(), $1::uuid, d::date, "
      "100 FROM generate_series($2::date, $3::date, INTERVAL '1 day') AS d",
      {owner, first, rent::FormatDate(*from + std::chrono::days(count - 1))});
}

// Line `txn` of the account matched by hand to tenancy `tenancy` with the tenancy's id written in
// the case it is given in (a literal: SQLite keeps an id as written, and older rows hold some in
// upper case, but a bound id is written in lower case, as the ledger writes every id).
inline void matchedToTenancyAsKept(store::Querier& q, const std::string& owner, const std::string& txn,
                                   const std::string& tenancy) {
  for (char c : tenancy)
    if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') throw std::invalid_argument("not an id: " + tenancy);
  q.Exec(
      "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) VALUES ($1::uuid, "
      "$2::uuid, $3::uuid, '" +
          tenancy + "', 'manual')",
      {runtime::New(), owner, txn});
  q.Exec("UPDATE transactions SET match_status = 'matched' WHERE id = $1::uuid AND owner_id = $2::uuid", {txn, owner});
}

// Every line of the account back to "unmatched" in one statement, without its match or booking:
// no write of the ledger turns many lines of every status at once, and the kept counts follow a
// statement's every row.
inline void everyLineUnmatchedInOneStatement(store::Querier& q, const std::string& owner) {
  q.Exec("DELETE FROM transaction_matches WHERE owner_id = $1::uuid", {owner});
  q.Exec(
      "UPDATE transactions SET match_status = 'unmatched', expense_property_id = NULL, expense_category = NULL WHERE "
      "owner_id = $1::uuid",
      {owner});
}
// Every line of the account booked as an expense in one statement, of `category` where it had
// none; a line booked to a property of another account (the ledger refuses one); a line's booking
// taken away, its status kept.
inline void everyLineBookedInOneStatement(store::Querier& q, const std::string& owner, const std::string& category) {
  q.Exec(
      "UPDATE transactions SET match_status = 'expense', expense_category = COALESCE(expense_category, $2) WHERE "
      "owner_id = $1::uuid",
      {owner, category});
}
inline void lineBookedToProperty(store::Querier& q, const std::string& owner, const std::string& txn,
                                 const std::string& property) {
  q.Exec("UPDATE transactions SET expense_property_id = $3::uuid WHERE id = $1::uuid AND owner_id = $2::uuid",
         {txn, owner, property});
}
inline void lineBookingTakenAway(store::Querier& q, const std::string& owner, const std::string& txn) {
  q.Exec(
      "UPDATE transactions SET expense_property_id = NULL, expense_category = NULL WHERE id = $1::uuid AND owner_id = "
      "$2::uuid",
      {txn, owner});
}

// A line given to another account alone, its match and booking left naming the first (so it
// counts nowhere), and then its match given after it, to a tenancy of that account: the ledger
// moves a line with its match at once (ledger::MoveToOwner). In the admin scope.
inline void lineGivenToAnotherAccountAlone(store::Querier& q, const std::string& txn, const std::string& toOwner) {
  q.Exec("UPDATE transactions SET owner_id = $2::uuid WHERE id = $1::uuid", {txn, toOwner});
}
inline void matchGivenToAnotherAccount(store::Querier& q, const std::string& txn, const std::string& toOwner,
                                       const std::string& tenancy) {
  q.Exec("UPDATE transaction_matches SET owner_id = $2::uuid, tenancy_id = $3::uuid WHERE transaction_id = $1::uuid",
         {txn, toOwner, tenancy});
}

// Every line of the account described anew in one statement (no counted column), and every line
// of it under `belowCents` ignored, or put back when it was ignored, in one statement.
inline void everyLineDescribedInOneStatement(store::Querier& q, const std::string& owner,
                                             const std::string& description) {
  q.Exec("UPDATE transactions SET description = $2 WHERE owner_id = $1::uuid", {owner, description});
}
inline void smallLinesIgnoredOrPutBackInOneStatement(store::Querier& q, const std::string& owner,
                                                     long long belowCents) {
  q.Exec(
      "UPDATE transactions SET match_status = CASE match_status WHEN 'ignored' THEN 'unmatched' ELSE 'ignored' END "
      "WHERE owner_id = $1::uuid AND amount_cents < $2",
      {owner, belowCents});
}
// The match of line `from` moved to line `to` (its transaction changed in place, which the ledger
// never does: it unmatches one line and matches the other), and both lines' statuses set in one
// statement. In the admin scope.
inline void matchMovedToAnotherLine(store::Querier& q, const std::string& from, const std::string& to) {
  q.Exec("UPDATE transaction_matches SET transaction_id = $2::uuid WHERE transaction_id = $1::uuid", {from, to});
  q.Exec(
      "UPDATE transactions SET match_status = CASE id WHEN $1::uuid THEN 'unmatched' ELSE 'matched' END "
      "WHERE id IN ($1::uuid, $2::uuid)",
      {from, to});
}
// Every line of two accounts removed in one statement, the second account's matches first (the
// first's go with their lines on PostgreSQL). In the admin scope.
inline void everyLineOfTwoAccountsRemovedInOneStatement(store::Querier& q, const std::string& first,
                                                        const std::string& second) {
  q.Exec("DELETE FROM transaction_matches WHERE owner_id = $1::uuid", {second});
  q.Exec("DELETE FROM transactions WHERE owner_id IN ($1::uuid, $2::uuid)", {first, second});
}
// Two lines of the account removed in one statement (the ledger removes a line at a time).
inline void linesRemovedInOneStatement(store::Querier& q, const std::string& owner, const std::string& a,
                                       const std::string& b) {
  q.Exec("DELETE FROM transactions WHERE owner_id = $1::uuid AND id IN ($2::uuid, $3::uuid)", {owner, a, b});
}

// A line's status alone set to `status` ("suggested", "ignored", "unmatched", "matched"), its
// match row and booking left as they are: states older rows hold and no write of the ledger makes,
// and the kept figures' triggers see a change of the status alone.
inline void lineStatusAlone(store::Querier& q, const std::string& owner, const std::string& txn,
                            const std::string& status) {
  q.Exec("UPDATE transactions SET match_status = $3 WHERE id = $1::uuid AND owner_id = $2::uuid", {txn, owner, status});
}
// A line's amount alone set to `cents`, its status, match and booking left as they are: the kept
// figures' triggers see a change of the amount alone.
inline void lineAmountAlone(store::Querier& q, const std::string& owner, const std::string& txn, long long cents) {
  q.Exec("UPDATE transactions SET amount_cents = $3 WHERE id = $1::uuid AND owner_id = $2::uuid",
         {txn, owner, store::Arg(cents)});
}
// A line's match removed and its line left "matched"; a matched line removed before its match (on
// PostgreSQL the match goes with it); every match of a tenancy removed, its lines left as they are.
// The ledger removes a match with the line's status, and a line with its match first.
inline void matchRemovedAlone(store::Querier& q, const std::string& owner, const std::string& txn) {
  q.Exec("DELETE FROM transaction_matches WHERE transaction_id = $1::uuid AND owner_id = $2::uuid", {txn, owner});
}
inline void lineRemovedBeforeItsMatch(store::Querier& q, const std::string& owner, const std::string& txn) {
  q.Exec("DELETE FROM transactions WHERE id = $1::uuid AND owner_id = $2::uuid", {txn, owner});
  matchRemovedAlone(q, owner, txn);
}
inline void matchesOfTenancyRemoved(store::Querier& q, const std::string& owner, const std::string& tenancy) {
  q.Exec("DELETE FROM transaction_matches WHERE tenancy_id = $1::uuid AND owner_id = $2::uuid", {tenancy, owner});
}

// The manual line that bank line `bank` is flagged as repeating marked kept as a real coincidence,
// the flag left on the bank line: the state a decision on the pair meets when another decision on
// its manual line came first, which the ledger's own decisions never leave.
inline void flaggedLinesManualNoLongerFresh(store::Querier& q, const std::string& owner, const std::string& bank) {
  q.Exec(
      "UPDATE transactions SET reconciliation_status = 'real_coincidence_kept_both' WHERE owner_id = $2::uuid AND id = "
      "(SELECT replaces_transaction_id FROM transactions WHERE id = $1::uuid AND owner_id = $2::uuid)",
      {bank, owner});
}

// The statements (PostgreSQL, run as the database's owner) that write a credit matched to a
// tenancy and a debit beside it for each row of `from` (a FROM clause and its end), with the row
// triggers set aside, and then the tenancies' payments as the triggers keep them: the bulk of a
// busy portfolio's years for a query plan's test, which one by one would take minutes. The other
// arguments are expressions over `from`'s columns: the owner, the credit's, the debit's and the
// match's ids, the tenancy and the date.
inline std::string paymentsInBulkSQL(const std::string& from, const std::string& owner, const std::string& credit,
                                     const std::string& debit, const std::string& match, const std::string& tenancy,
                                     const std::string& date) {
  return "SET session_replication_role = replica; "
         "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status) SELECT " +
         credit + ", " + owner + ", " + date + ", 'RENT ' || i, 50000 + i, 'matched'" + from +
         "INSERT INTO transactions (id, owner_id, txn_date, description, amount_cents, match_status) SELECT " + debit +
         ", " + owner + ", " + date + ", 'FEE', -100, 'unmatched'" + from +
         "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) SELECT " + match +
         ", " + owner + ", " + credit + ", " + tenancy + ", 'manual'" + from +
         "INSERT INTO tenancy_payments (tenancy_id, txn_date, transaction_id, owner_id, amount_cents, description) "
         "SELECT tm.tenancy_id, tx.txn_date, tx.id, tm.owner_id, tx.amount_cents, COALESCE(tx.description, '') "
         "FROM transaction_matches tm JOIN transactions tx ON tx.id = tm.transaction_id AND tx.owner_id = "
         "tm.owner_id WHERE tx.amount_cents > 0";
}

// A line with the four texts the transactions list searches, and those texts changed as the
// ledger never changes them (it edits no line's text), for the tests of the lines' text index: one
// text edited alone (`from` replaced by `to`), the line written again with no column changed, and
// the line removed.
inline void lineWithTexts(store::Querier& q, const std::string& owner, const std::string& id,
                          const std::string& description, const std::string& reference, const std::string& particulars,
                          const std::string& code) {
  q.Exec(
      "INSERT INTO transactions (id, owner_id, txn_date, description, meta_reference, meta_particulars, meta_code, "
      "amount_cents) VALUES ($1::uuid, $2::uuid, '2026-03-02', $3, $4, $5, $6, 45000)",
      {id, owner, description, reference, particulars, code});
}
inline void lineTextReplaced(store::Querier& q, const std::string& txn, const std::string& column,
                             const std::string& from, const std::string& to) {
  const char* const texts[] = {"description", "meta_reference", "meta_particulars", "meta_code"};
  if (std::find(std::begin(texts), std::end(texts), column) == std::end(texts))
    throw std::invalid_argument("not a searched text of a line: " + column);
  q.Exec("UPDATE transactions SET " + column + " = replace(" + column + ", $1, $2) WHERE id = $3::uuid",
         {from, to, txn});
}
inline void lineWrittenUnchanged(store::Querier& q, const std::string& txn) {
  q.Exec("UPDATE transactions SET owner_id = owner_id WHERE id = $1::uuid", {txn});
}
inline void lineRemoved(store::Querier& q, const std::string& txn) {
  q.Exec("DELETE FROM transactions WHERE id = $1::uuid", {txn});
}

// ---- rows as statements, for a database handle of a migration's or the schema's own tests ----
// The text of statements that write the money tables' rows, for tests that run statements on a
// database of their own (a migration's, with the schema as it was before it; the schema's
// constraints): ids there are any text. A column is written when a row gives it.

// 'text' as an SQL literal.
inline std::string literal(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}
inline std::string literalOrNull(const std::optional<std::string>& text) { return text ? literal(*text) : "NULL"; }

struct LineRow {
  std::string id, owner, date;
  long long cents = 0;
  std::optional<std::string> description = std::nullopt, status = std::nullopt;
  std::optional<std::string> category = std::nullopt, property = std::nullopt;  // an expense's booking
  std::optional<std::string> providerID = std::nullopt, importHash = std::nullopt;
  std::optional<std::string> type = std::nullopt;  // txn_type
  std::optional<std::string> code = std::nullopt;  // meta_code
};
inline std::string lineRowsSQL(const std::vector<LineRow>& rows) {
  using Field = std::optional<std::string> LineRow::*;
  const std::pair<const char*, Field> optional[] = {{"description", &LineRow::description},
                                                    {"match_status", &LineRow::status},
                                                    {"expense_category", &LineRow::category},
                                                    {"expense_property_id", &LineRow::property},
                                                    {"provider_id", &LineRow::providerID},
                                                    {"import_hash", &LineRow::importHash},
                                                    {"txn_type", &LineRow::type},
                                                    {"meta_code", &LineRow::code}};
  std::string columns = "id, owner_id, txn_date, amount_cents", values;
  std::vector<Field> given;
  for (const auto& [name, field] : optional)
    if (std::any_of(rows.begin(), rows.end(), [&](const LineRow& r) { return (r.*field).has_value(); })) {
      columns += std::string(", ") + name;
      given.push_back(field);
    }
  for (const auto& r : rows) {
    values += (values.empty() ? "(" : ", (") + literal(r.id) + ", " + literal(r.owner) + ", " + literal(r.date) + ", " +
              std::to_string(r.cents);
    for (Field f : given) values += ", " + literalOrNull(r.*f);
    values += ")";
  }
  return "INSERT INTO transactions (" + columns + ") VALUES " + values;
}

struct MatchRow {
  std::string id, owner, txn, tenancy, type = "manual";
};
inline std::string matchRowsSQL(const std::vector<MatchRow>& rows) {
  std::string values;
  for (const auto& r : rows)
    values += (values.empty() ? "(" : ", (") + literal(r.id) + ", " + literal(r.owner) + ", " + literal(r.txn) + ", " +
              literal(r.tenancy) + ", " + literal(r.type) + ")";
  return "INSERT INTO transaction_matches (id, owner_id, transaction_id, tenancy_id, match_type) VALUES " + values;
}

struct RentRow {
  std::string id, owner, property, date;
  long long weeklyCents = 0;
  std::optional<std::string> frequency = std::nullopt;
  std::optional<long long> periodCents = std::nullopt;  // rent_cents_per_period (a schema that has it)
  std::optional<long long> annualCents = std::nullopt;  // annual_rent_cents (a schema that has it)
};
// The rows as one INSERT; a column of frequency, amount per period or year of rent is written when
// any row gives one (NULL for the rows that do not), so a migration's test writes the schema as it was.
inline std::string rentRowsSQL(const std::vector<RentRow>& rows) {
  const auto any = [&](auto member) {
    return std::any_of(rows.begin(), rows.end(), [&](const RentRow& r) { return (r.*member).has_value(); });
  };
  const bool frequency = any(&RentRow::frequency), period = any(&RentRow::periodCents),
             annual = any(&RentRow::annualCents);
  const auto number = [](const std::optional<long long>& n) { return n ? std::to_string(*n) : std::string("NULL"); };
  std::string values;
  for (const auto& r : rows)
    values += (values.empty() ? "(" : ", (") + literal(r.id) + ", " + literal(r.owner) + ", " + literal(r.property) +
              ", " + literal(r.date) + ", " + std::to_string(r.weeklyCents) +
              (frequency ? ", " + literalOrNull(r.frequency) : std::string()) +
              (period ? ", " + number(r.periodCents) : std::string()) +
              (annual ? ", " + number(r.annualCents) : std::string()) + ")";
  return std::string("INSERT INTO rent_schedule (id, owner_id, property_id, effective_date, weekly_rent_cents") +
         (frequency ? ", payment_frequency" : "") + (period ? ", rent_cents_per_period" : "") +
         (annual ? ", annual_rent_cents" : "") + ") VALUES " + values;
}

// Several lines in one statement, as given (statuses, types and bookings the ledger refuses among
// them: a booking with no category, a credit naming a property, another account's property).
inline void linesInOneStatement(store::Querier& q, const std::vector<LineRow>& rows) { q.Exec(lineRowsSQL(rows)); }
// Several rent rows in one statement (ids, dates and amounts as given), each with the year of rent
// the rent service would write (rent::AnnualRentOf) unless the row gives one.
inline void rentRowsInOneStatement(store::Querier& q, std::vector<RentRow> rows) {
  for (auto& r : rows)
    if (!r.annualCents)
      r.annualCents =
          rent::AnnualRentOf({rent::Date{}, r.weeklyCents, r.periodCents.value_or(0), r.frequency.value_or("weekly")});
  q.Exec(rentRowsSQL(rows));
}

// The kept figures' steps after a migration, by id: a match removed or moved to another tenancy, and
// a line's amount, date or status set.
inline std::string matchRemovedSQL(const std::string& match) {
  return "DELETE FROM transaction_matches WHERE id = " + literal(match);
}
inline std::string matchMovedSQL(const std::string& match, const std::string& tenancy) {
  return "UPDATE transaction_matches SET tenancy_id = " + literal(tenancy) + " WHERE id = " + literal(match);
}
inline std::string lineAmountSQL(const std::string& txn, long long cents) {
  return "UPDATE transactions SET amount_cents = " + std::to_string(cents) + " WHERE id = " + literal(txn);
}
inline std::string lineDateSQL(const std::string& txn, const std::string& date) {
  return "UPDATE transactions SET txn_date = " + literal(date) + " WHERE id = " + literal(txn);
}
inline std::string lineStatusSQL(const std::string& txn, const std::string& status) {
  return "UPDATE transactions SET match_status = " + literal(status) + " WHERE id = " + literal(txn);
}
// One searched text of a line set (description, meta_reference, meta_particulars or meta_code).
inline std::string lineTextSQL(const std::string& txn, const std::string& column, const std::string& text) {
  const char* const texts[] = {"description", "meta_reference", "meta_particulars", "meta_code"};
  if (std::find(std::begin(texts), std::end(texts), column) == std::end(texts))
    throw std::invalid_argument("not a searched text of a line: " + column);
  return "UPDATE transactions SET " + column + " = " + literal(text) + " WHERE id = " + literal(txn);
}
inline std::string lineRemovedSQL(const std::string& txn) {
  return "DELETE FROM transactions WHERE id = " + literal(txn);
}

}  // namespace moneyfixture
