// The trust ledger: running balances per page entry from the kept balances walked down the page,
// pages of 100 newest first by keyset, the export read forward row by row, and the month's summary
// in one grouped statement (opening balances from the kept balances, the month's entries read
// apart). Every statement names the manager.
#include "handler/pm/trust.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "handler/activity.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "jurisdiction/config.h"
#include "model/money.h"
#include "model/text.h"
#include "money/csv.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "statements/statements.h"
#include "store/store.h"
#include "templates/pm/statements.h"

namespace handler {
namespace {

using html::T;

// Entries shown per ledger page. The query asks for one more than this, so a 101st row shows that
// an older page exists without a separate count.
constexpr int kPage = 100;
// The largest adjustment accepted, in cents: 999,999,999.99 in whole units.
constexpr std::int64_t kMaxAdjustCents = 99999999999;
// The first string is the form field's name, which UIPMTrustAdjust compares with refusal()->field
// to pick a message; the second is the label shown to the manager.
constexpr input::Field kTrustDirection{"direction", "Direction", 10}, kTrustAmount{"amount", "Amount", 30},
    kTrustDescription{"description", "Description", 255}, kTrustNotes{"notes", "Reason / audit notes", 1000},
    kTrustDate{"entry_date", "Date", 10}, kTrustContact{"landlord_contact_id", "Landlord", 36};
constexpr std::string_view kTrustDirectionList[] = {"credit", "debit"};
constexpr std::span<const std::string_view> kTrustDirections{kTrustDirectionList};

// The filter of the query string: empty (all landlords) or one id; nullopt when it is not an id.
std::optional<std::string> filterOf(http::Request& req) {
  // Callers answer nullopt with 404 and treat the empty string as no filter. The id is normalized
  // because showLedger compares it, as plain text, with the ids of the loaded contacts.
  std::string f = req.Query("landlord_contact_id");
  if (f.empty()) return std::string();
  if (!runtime::Valid(f)) return std::nullopt;
  return store::NormalizeID(f);
}

// Status 303 makes the browser fetch the ledger with GET, so reloading the page afterwards does
// not post the adjustment again. The flash goes into the address as it stands, so pass only text
// that needs no escaping there.
void toLedger(http::Request&, http::Response& res, std::string_view flash) {
  res.Redirect("/app/pm/trust/ledger?flash=" + std::string(flash), 303);
}

}  // namespace

namespace {

// The ledger's page; with a refused adjustment, its message and the form as typed (422).
void showLedger(Handler& h, http::Request& req, http::Response& res, const html::TrustAdjustTyped* typed = nullptr,
                const std::string& error = "") {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  auto filter = filterOf(req);
  if (!filter) return res.Error(kNotFound, 404);
  std::string before = req.Query("before");
  // The cursor is the id of the last entry on the page before. It is checked here because the SQL
  // casts it to uuid: a malformed one gets a 404 instead of failing in the database as a 500.
  if (!before.empty() && !runtime::Valid(before)) return res.Error(kNotFound, 404);
  before = before.empty() ? before : store::NormalizeID(before);
  html::PMTrustLedgerData d;
  if (typed) d.Adjust = *typed;
  d.AdjustError = error;
  d.FilterContactID = *filter;
  d.FirstPage = before.empty();
  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      auto rows = q.Query("SELECT id::text, name FROM landlord_contacts WHERE owner_id = $1::uuid ORDER BY name, id",
                          {manager});
      while (rows.Next()) {
        html::LandlordContact c;
        rows.Scan(c.ID, c.Name);
        c.ID = store::NormalizeID(c.ID);
        d.Contacts.push_back(std::move(c));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMTrustLedger: load contacts", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The filter must be one of the contacts just loaded for this manager; another manager's
  // landlord id gets the same 404 as a malformed one. The text comparison works because both sides
  // were normalized.
  if (!filter->empty()) {
    bool mine = false;
    for (const auto& c : d.Contacts) mine = mine || c.ID == *filter;
    if (!mine) return res.Error(kNotFound, 404);
  }
  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      // The page first: the 100 entries before the cursor entry, newest first. Then the balance after
      // each entry of the page: its landlord's balance before the cursor (the entries without a
      // landlord are one pool), less the page's newer entries of that landlord, walking down.
      std::vector<store::Arg> args{manager};
      // This inner query picks only the ids and sort columns of the page. Its placeholders follow
      // the order in which args grows: the manager is $1, the filter if present is $2, and the
      // cursor takes the next number, $3 with a filter and $2 without.
      std::string page =
          "SELECT e.id, e.entry_date, e.created_at, e.landlord_contact_id FROM trust_ledger_entries e WHERE e.owner_id = $1::uuid";
      if (!filter->empty()) {
        args.emplace_back(*filter);
        page += " AND e.landlord_contact_id = $2::uuid";
      }
      if (!before.empty()) {
        args.emplace_back(before);
        const std::string p = "$" + std::to_string(args.size());
        // Compares the whole sort key, so entries that share a date, or even a creation time, are
        // neither repeated nor skipped between pages. The cursor's key is looked up under the same
        // manager; an id that is not among this manager's entries yields nulls, the comparison is
        // never true and the page comes back empty.
        page +=
            " AND (e.entry_date, e.created_at, e.id) < (SELECT b.entry_date, b.created_at, b.id FROM trust_ledger_entries b WHERE "
            "b.id = " +
            p + "::uuid AND b.owner_id = $1::uuid)";
      }
      page += " ORDER BY e.entry_date DESC, e.created_at DESC, e.id DESC LIMIT " + std::to_string(kPage + 1);
      // The texts and the landlord's name are joined on only after the page is cut down to its
      // rows. The order is stated again because a join does not keep the order of the inner query.
      const std::string sql =
          "WITH page AS (" + page +
          ") SELECT e.id::text, e.entry_type, e.amount_cents, e.entry_date::text, e.description, "
          "COALESCE(e.landlord_contact_id::text, ''), COALESCE(c.name, ''), e.notes, e.created_by"
          " FROM page JOIN trust_ledger_entries e ON e.id = page.id LEFT JOIN landlord_contacts c ON c.id = e.landlord_contact_id AND "
          "c.owner_id = e.owner_id ORDER BY page.entry_date DESC, page.created_at DESC, page.id DESC";
      auto rows = q.Query(sql, args);
      while (rows.Next()) {
        html::TrustLedgerEntry e;
        rows.Scan(e.ID, e.EntryType, e.AmountCents, e.EntryDate, e.Description, e.LandlordContactID, e.LandlordName,
                  e.Notes, e.CreatedBy);
        e.ID = store::NormalizeID(e.ID);
        e.EntryDate = e.EntryDate.substr(0, 10);
        if (!e.LandlordContactID.empty()) e.LandlordContactID = store::NormalizeID(e.LandlordContactID);
        d.Entries.push_back(std::move(e));
      }
      rows.Close();
      // With 101 rows the extra one is dropped and the 100th entry becomes the cursor, so the next
      // page starts strictly after it. With 100 or fewer, NextCursor stays empty.
      if (d.Entries.size() > static_cast<size_t>(kPage)) {
        d.Entries.resize(kPage);
        d.NextCursor = d.Entries.back().ID;
      }
      // Balances are keyed by normalized landlord id, with the empty string for entries that have
      // no landlord, so the lookup below needs the ids as normalized in the read loop.
      auto running = statements::trustBalancesBefore(q, manager, *filter, before);
      for (auto& e : d.Entries) {
        auto& balance = running[e.LandlordContactID];
        // The entry shows the balance that includes it, then its own amount is taken off for the
        // next older entry of the same landlord. From 500, an entry signed +200 shows 500 and
        // leaves 300; an older one signed -50 shows 300 and leaves 350. This holds only while the
        // entries run newest first.
        e.RunningBalance = balance;
        balance -= statements::trustSignedCents(e.EntryType, e.AmountCents);
      }
      if (filter->empty()) {
        q.QueryRow("SELECT " + statements::trustHeldSQL(1), {manager}).Scan(d.TotalHeldCents);
      } else {
        q.QueryRow("SELECT " + statements::trustBalanceSQL("$2::uuid", 1), {manager, *filter}).Scan(d.TotalHeldCents);
        // An overdrawn landlord counts as zero held, although the running balances in the rows may
        // still go below zero.
        d.TotalHeldCents = std::max<std::int64_t>(d.TotalHeldCents, 0);
      }
      // The rent already in the trust account that a statement has not yet taken into the ledger.
      const auto awaiting = statements::rentAwaitingStatement(q, manager, *filter, 10);
      d.AwaitingCents = awaiting.TotalCents;
      d.AwaitingCount = awaiting.Count;
      for (const auto& r : awaiting.Newest) d.Awaiting.push_back({r.Date, r.PropertyAddress, r.Cents});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMTrustLedger: query", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Set only once all the reads have succeeded, so a failed read still answers 500 even when the
  // form was refused.
  if (!error.empty()) res.status = 422;
  render(res, req, [&](html::Html& b) { html::PMTrustLedgerPage(b, req.ctx, d); });
}

}  // namespace

void UIPMTrustLedger(Handler& h, http::Request& req, http::Response& res) { showLedger(h, req, res); }

// Checks the form, then writes one entry and redirects to the ledger. A refused form is answered
// by showLedger with the ledger itself, the message and the typed values; nothing has been written
// by then.
void UIPMTrustAdjust(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  input::Form in(req);
  // The raw text is kept apart from the parsed values so that a refused form comes back as the
  // manager typed it.
  html::TrustAdjustTyped typed{in.Typed("direction"),  in.Typed("landlord_contact_id"), in.Typed("amount"),
                               in.Typed("entry_date"), in.Typed("description"),         in.Typed("notes")};
  const std::string direction = in.OneOf(kTrustDirection, kTrustDirections);
  const auto cents = in.Money(kTrustAmount, 1, kMaxAdjustCents);
  const std::string description = model::TrimSpace(in.Text(kTrustDescription));
  const std::string notes = model::TrimSpace(in.Text(kTrustNotes));
  const auto date = in.Date(kTrustDate);
  const std::string contact = in.ID(kTrustContact).value_or("");
  std::string error;
  // A refusal recorded by the parser is reported before the checks for blank fields, and only one
  // message is shown. An amount that was read but is zero or less gets the page's own wording;
  // other refusals, such as one above the maximum, keep the parser's message.
  if (in.refusal()) {
    const auto& field = in.refusal()->field;
    error = field == kTrustAmount.name && cents && *cents <= 0 ? T(req.ctx, "flash.trust.adjust.invalid_amount")
                                                               : in.refusal()->message;
  } else if (direction.empty()) {
    error = std::string(kTrustDirection.label) + ": choose credit or debit.";
  } else if (!cents) {
    error = T(req.ctx, "flash.trust.adjust.invalid_amount");
  } else if (description.empty()) {
    error = T(req.ctx, "flash.trust.adjust.description_required");
  } else if (notes.empty()) {
    error = T(req.ctx, "flash.trust.adjust.notes_required");
  } else if (!date) {
    error = T(req.ctx, "flash.trust.adjust.invalid_date");
  }
  if (!error.empty()) {
    // A landlord id that was refused is not put back into the form; the other fields keep what was
    // typed.
    if (!in.ok() && in.refusal()->field == kTrustContact.name) typed.ContactID.clear();
    return showLedger(h, req, res, &typed, error);
  }
  // Stays true when no landlord was chosen, as there is nothing to look up. When the lookup finds
  // no row, the callback returns before the insert and the request ends in a 404.
  bool found = true;
  try {
    h.DB->WithOwner(manager, [&](store::Querier& q) {
      if (!contact.empty()) {
        int one = 0;
        found = q.QueryRow("SELECT 1 FROM landlord_contacts WHERE id = $1::uuid AND owner_id = $2::uuid",
                           {contact, manager})
                    .TryScan(one);
        if (!found) return;
      }
      // The amount is stored positive and the entry type carries the direction: a credit becomes
      // an adjustment, a debit a disbursement. The monthly summary therefore counts them under
      // receipts and disbursements. Without a landlord the column is null, which puts the entry in
      // the shared pool.
      q.Exec(
          "INSERT INTO trust_ledger_entries (owner_id, entry_type, amount_cents, entry_date, landlord_contact_id, description, notes, "
          "created_by, created_at) VALUES ($1::uuid, $2, $3, $4::date, $5::uuid, $6, $7, 'pm', $8)",
          {manager, direction == "credit" ? "adjustment" : "disbursement", *cents, *date,
           contact.empty() ? store::Arg(nullptr) : store::Arg(contact), description, notes, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMTrustAdjust: insert", {{"err", e.what()}});
    return toLedger(req, res, "ERR:flash.generic_error");
  }
  if (!found) return res.Error(kNotFound, 404);
  toLedger(req, res, "flash.trust.adjust.saved");
}

void UIPMTrustLedgerCSV(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  auto filter = filterOf(req);
  // Checked before the download is set up. A well-formed id with no entries under this manager
  // gives a file with just the header row, where the ledger page would answer 404 for a landlord
  // that is not the manager's.
  if (!filter) return res.Error(kNotFound, 404);
  // Written as it is read: a ledger of any length holds one batch of rows and a bounded buffer.
  CSVDownload body(res, "trust-ledger.csv");
  try {
    body += money::csvRecord({"Date", "Type", "Landlord", "Description", "Amount", "Balance", "Notes", "Created By"});
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      std::string sql =
          "SELECT e.entry_date::text, e.entry_type, e.amount_cents, COALESCE(c.name, ''), e.description, COALESCE(e.notes, ''), "
          "e.created_by FROM trust_ledger_entries e LEFT JOIN landlord_contacts c ON c.id = e.landlord_contact_id AND "
          "c.owner_id = e.owner_id WHERE e.owner_id = $1::uuid";
      std::vector<store::Arg> args{manager};
      if (!filter->empty()) {
        args.emplace_back(*filter);
        sql += " AND e.landlord_contact_id = $2::uuid";
      }
      // Oldest first, the reverse of the page, so the balance can be built up from zero while the
      // rows are read.
      sql += " ORDER BY e.entry_date, e.created_at, e.id";
      auto rows = q.QueryInBatches(sql, args);
      // One balance runs over all exported rows. Without a filter it is therefore the total across
      // landlords, whereas the page keeps a balance for each landlord.
      std::int64_t balance = 0;
      using money::CSVSource;
      while (rows.Next()) {
        std::string date, type, name, description, notes, by;
        std::int64_t amount = 0;
        rows.Scan(date, type, amount, name, description, notes, by);
        const bool debit = statements::isTrustDebit(type);
        // Amounts are stored unsigned, so the type decides the sign: a receipt of 1000 followed by
        // a fee of 300 gives balances of 1000 and 700, with the fee exported as -300.
        balance += debit ? -amount : amount;
        body += money::csvRecord(
            {money::csvField(date.substr(0, 10)), money::csvField(type), money::csvField(name, CSVSource::Outside),
             money::csvField(description, CSVSource::Outside), money::csvAmount(debit ? -amount : amount),
             money::csvAmount(balance), money::csvField(notes, CSVSource::Outside), money::csvField(by)});
      }
    });
  } catch (const http::StreamClosed&) {
    // Handlers are tried in order, so this one has to stand before the general one, which would
    // otherwise be able to log a departed client as a query error.
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("UIPMTrustLedgerCSV: query", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  body.Send();
}

void UIPMTrustReconcile(Handler& h, http::Request& req, http::Response& res) {
  const std::string manager = store::NormalizeID(req.ctx.ownerID);
  const auto& rules = ownerJurisdiction(h, manager);
  // Today is taken from the manager's jurisdiction, so the current month turns over on its
  // calendar and not the server's.
  const std::string today = rules.Now(h.clock()).DateText();
  const int thisYear = std::atoi(today.substr(0, 4).c_str()), thisMonth = std::atoi(today.substr(5, 2).c_str());
  // "YYYY-M[M]...": a year, a hyphen and a month 1-12; anything else is this month.
  int year = thisYear, month = thisMonth;
  const std::string m = req.Query("month");
  if (auto dash = m.find('-'); dash != std::string::npos && dash > 0) {
    char* end = nullptr;
    long y = std::strtol(m.c_str(), &end, 10);
    long mo = std::strtol(m.c_str() + dash + 1, nullptr, 10);
    // The number before the hyphen must end exactly at it, which rejects "2024x-3". The digit test
    // after it is needed because strtol also accepts spaces and signs, as in "2024-+3". Text after
    // the month is ignored: "2024-3-15" means March 2024, while "2024-13" falls back to this
    // month.
    const bool digits =
        end == m.c_str() + dash && dash + 1 < m.size() && std::isdigit(static_cast<unsigned char>(m[dash + 1]));
    if (digits && y >= 1000 && y <= 9999 && mo >= 1 && mo <= 12) {
      year = static_cast<int>(y);
      month = static_cast<int>(mo);
    }
  }
  auto ym = [](int y, int mo) { return fmt::format("{:04d}-{:02d}", y, mo); };
  // The result is dereferenced without a test, which relies on the range checks above and on the
  // zero padding: "2024-3" arrives here as "2024-03". Keep both if the parsing changes.
  const auto period = *statements::monthPeriod(ym(year, month));
  html::PMTrustReconcileData d;
  d.PeriodStart = period.Start;
  d.PeriodEnd = period.End;
  d.MonthParam = ym(year, month);
  // The year changes at either end: January 2025 links back to 2024-12, and December 2025 forward
  // to 2026-01.
  d.PrevMonthParam = month == 1 ? ym(year - 1, 12) : ym(year, month - 1);
  d.NextMonthParam = month == 12 ? ym(year + 1, 1) : ym(year, month + 1);
  d.IsCurrentMonth = year == thisYear && month == thisMonth;
  // A month still running is reconciled as at today, not its last day.
  d.AsAt = d.IsCurrentMonth && today < period.End ? today : period.End;
  try {
    h.DB->WithOwnerRead(manager, [&](store::Querier& q) {
      // Sums per landlord id, then the landlords' names (entries whose landlord is gone join the
      // entries without one as "Unknown"): the opening balances from the kept balances less the
      // entries from the month on, the month's columns from the month's entries only. Every landlord
      // with an entry of any date has a row (one whose entries all come after the month, of zeros).
      auto in = [](std::string_view types) {
        // The type list is spliced into the SQL as it is, so pass only literals written in this
        // function, never request data.
        return "SUM(CASE WHEN e.entry_type IN (" + std::string(types) + ") THEN e.amount_cents ELSE 0 END)";
      };
      // Both halves of the union must give the same columns in the same order, as must the Scan
      // below: one half fills the opening balance and zeros, the other a zero and the month's
      // sums. Grouping by the joined contact, not by the entry's own id, is what merges entries
      // without a known landlord into one row. A new entry type must be added to one of the lists,
      // or it would appear in no column.
      auto rows = q.Query(
          "SELECT COALESCE(c.id::text, ''), COALESCE(c.name, 'Unknown'), COALESCE(SUM(g.opening), 0), "
          "COALESCE(SUM(g.receipts), 0), COALESCE(SUM(g.disbursements), 0), COALESCE(SUM(g.fees), 0), "
          "COALESCE(SUM(g.expenses), 0), COALESCE(SUM(g.refunds), 0) FROM (SELECT ob.lc, ob.opening, "
          "0 AS receipts, 0 AS disbursements, 0 AS fees, 0 AS expenses, 0 AS refunds FROM (" +
              statements::trustOpeningBalancesSQL(1, 2) + ") ob UNION ALL SELECT e.landlord_contact_id, 0, " +
              in("'receipt', 'adjustment'") + ", " + in("'disbursement'") + ", " + in("'fee'") + ", " +
              in("'expense'") + ", " + in("'refund'") +
              " FROM trust_ledger_entries e WHERE e.owner_id = $1::uuid AND e.entry_date >= $2::date AND "
              "e.entry_date <= $3::date GROUP BY e.landlord_contact_id) g "
              "LEFT JOIN landlord_contacts c ON c.id = g.lc AND c.owner_id = $1::uuid GROUP BY c.id, c.name "
              "ORDER BY c.name ASC NULLS LAST, c.id",
          {manager, period.Start, period.End});
      while (rows.Next()) {
        html::TrustReconcileRow r;
        rows.Scan(r.LandlordID, r.LandlordName, r.OpeningBalanceCents, r.ReceiptsCents, r.DisbursementsCents,
                  r.FeesCents, r.ExpensesCents, r.RefundsCents);
        // Receipts here include adjustments, and the other columns are positive sums to subtract.
        // Opening 1000, receipts 500, disbursements 300, fees 50, expenses 20 and no refunds close
        // at 1130.
        r.ClosingBalanceCents = r.OpeningBalanceCents + r.ReceiptsCents - r.DisbursementsCents - r.FeesCents -
                                r.ExpensesCents - r.RefundsCents;
        // Overdrawn landlords do not reduce what is owed to the others: closings of 1130 and -200
        // give a liability of 1130, not 930.
        if (r.ClosingBalanceCents > 0) d.TotalLiabilityCents += r.ClosingBalanceCents;
        d.Rows.push_back(std::move(r));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIPMTrustReconcile: query", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  render(res, req, [&](html::Html& b) { html::PMTrustReconcilePage(b, req.ctx, d); });
}

}  // namespace handler
