// The money ledger's pages and actions. Every statement names the owner; every id from a request
// is checked to be the owner's inside the write that uses it.
#include "handler/ledger/transactions.h"

#include <fmt/format.h>

#include <array>
#include <limits>
#include <optional>

#include "handler/accounting_sync.h"
#include "handler/activity.h"
#include "handler/bank_feed_runner.h"
#include "handler/csv_download.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/payment_follow_ups.h"
#include "handler/properties/property_history.h"
#include "handler/search.h"
#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_choices.h"
#include "http/url.h"
#include "jurisdiction/config.h"
#include "jurisdiction/context.h"
#include "jurisdiction/todays.h"
#include "ledger/ledger.h"
#include "matching/matching.h"
#include "model/money.h"
#include "model/money_format.h"
#include "model/text.h"
#include "money/csv.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/savepoint.h"
#include "store/sqlite/sqlite_store.h"
#include "store/store.h"
#include "templates/helpers.h"
#include "tenancy/current.h"

namespace handler {

const std::string_view kTxnColumns =
    "id::text, owner_id::text, provider_id, provider_hash, account_id, txn_date::text, description, amount_cents, "
    "txn_type, meta_particulars, meta_code, meta_reference, match_status, expense_property_id::text, "
    "expense_category, created_at";

namespace {

constexpr std::string_view kList = "/app/transactions";
constexpr std::string_view kNotChanged = "/app/transactions?flashErr=flash.txn_not_changed";
// Rows a page: fewer than the other lists' since each is drawn twice (the table and the phone
// list); a page of the benchmark portfolio stays under 100 kB.
constexpr int kPageSize = 40;
const std::string kDemoOwner = "00000000-0000-0000-0000-000000000001";

template <class... Extra>
model::Transaction scanTxnWith(store::Row& row, Extra&... extra) {
  model::Transaction t;
  row.Scan(t.ID, t.OwnerID, t.ProviderID, t.ProviderHash, t.AccountID, t.TxnDate, t.Description, t.AmountCents,
           t.TxnType, t.MetaParticulars, t.MetaCode, t.MetaReference, t.MatchStatus, t.ExpensePropertyID,
           t.ExpenseCategory, t.CreatedAt, extra...);
  return t;
}

// A search for a text of three or more characters walks at most this many of the account's newest
// lines (in the list's order, past the cursor); a text they hold a page of is shown from them, as
// before. A text rarer than that is read through the trigram index of the lines' texts
// (transactions_text): the lines holding its trigrams, then the owner's of them in the list's order.
constexpr std::int64_t kWalkFirst = 2000;

// The text's trigrams as an FTS5 query, each a string in double quotes (its own doubled), all of
// them required; "" for a text of fewer than three characters, which has none. The index ignores
// case and where in a line's texts the trigrams lie, so it finds a superset of ILIKE's matches,
// tested again on the rows.
std::string textIndexQuery(std::string_view text) {
  std::vector<std::string_view> chars;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = 1;
    while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80) ++n;
    chars.push_back(text.substr(i, n));
    i += n;
  }
  std::string out;
  for (std::size_t i = 0; i + 3 <= chars.size(); ++i) {
    out += out.empty() ? "\"" : " AND \"";
    for (std::size_t k = i; k < i + 3; ++k)
      for (char c : chars[k]) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    out += "\"";
  }
  return out;
}

// The path's transaction id, lower-cased; empty after answering 404 when it is not a UUID.
std::string pathID(http::Request& req, http::Response& res, std::string_view name = "id") {
  std::string raw = req.Param(name);
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

std::optional<model::Transaction> loadTxn(store::Querier& q, const std::string& id) {
  auto row = q.QueryRow("SELECT " + std::string(kTxnColumns) +
                            " FROM transactions WHERE id = $1::uuid AND owner_id = $2::uuid",
                        {id, q.OwnerID()});
  try {
    return scanTxnWith(row);
  } catch (const store::NotFound&) {
    return std::nullopt;
  }
}

bool txnExists(store::Querier& q, const std::string& id) {
  long long n = 0;
  q.QueryRow("SELECT COUNT(*) FROM transactions WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
      .Scan(n);
  return n > 0;
}

bool tenancyIsOwners(store::Querier& q, const std::string& id) {
  long long n = 0;
  q.QueryRow("SELECT COUNT(*) FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()}).Scan(n);
  return n > 0;
}

// A state change that found the row in another state: the list with the fixed notice, 409 for
// htmx (which then follows HX-Redirect), 303 for a plain post.
void notChanged(http::Request& req, http::Response& res) {
  if (req.IsHX()) {
    res.status = 409;
    res.headers.Set("HX-Redirect", std::string(kNotChanged));
    res.body.clear();
    return;
  }
  res.Redirect(kNotChanged, 303);
}

// Background follow-ups of one new rent payment, after the commit; none for amounts of 0 or less.
void pushAndReceipt(Handler& h, const std::string& owner, const std::string& tenancy, const std::string& txn,
                    std::int64_t cents, const std::string& date) {
  if (cents <= 0) return;
  if (AccountingSync* sync = h.Accounting)
    runtime::Go("handler/ledger: rent payment push",
                [sync, owner, tenancy, txn, cents, date] { sync->PushRentPayment(owner, tenancy, txn, cents, date); });
  if (PaymentFollowUps* f = h.FollowUps)
    runtime::Go("handler/ledger: receipt", [f, owner, txn] { f->SendAutoReceipt(owner, txn); });
}

void recordIncome(Handler& h, const std::string& owner, const std::string& tenancy, std::int64_t cents,
                  const std::string& date) {
  if (auto d = rent::ParseDate(date)) recordRentIncome(h, owner, tenancy, cents, *d);
}

// Each jurisdiction's today and the account's, for the tenancies a form offers.
jurisdiction::Todays todaysFor(Handler& h, const std::string& owner) {
  return jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner));
}

}  // namespace

model::Transaction scanTxn(store::Row& row) { return scanTxnWith(row); }

std::vector<model::TenancyOption> loadActiveTenancies(store::Querier& q, const jurisdiction::Todays& todays,
                                                      bool liveOnly) {
  // The owner's tenancies current on the earliest today, by the owner's index on end dates; each
  // then held to its own property's today, and its rent the one in force on that day.
  static const auto sql = [](bool live) {
    return "SELECT t.id::text, p.address_line1 || ', ' || p.city, COALESCE(tn.full_name, ''), "
           "COALESCE(rs.weekly_rent_cents, 0), COALESCE(rs.payment_frequency, 'weekly'), "
           "COALESCE(rs.rent_cents_per_period, 0) FROM tenancies t "
           "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
           "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
           "LEFT JOIN LATERAL (SELECT r.weekly_rent_cents, r.payment_frequency, r.rent_cents_per_period "
           "FROM rent_schedule r WHERE r.property_id = t.property_id AND r.owner_id = t.owner_id AND "
           "r.effective_date <= " +
           jurisdiction::TodaySQL("p", 3) + " ORDER BY r.effective_date DESC LIMIT 1) rs ON true WHERE " +
           tenancy::CurrentOwnedTenancySQL("t", 1, 2) + " AND " + tenancy::CurrentOnPropertyTodaySQL("t", "p", 3) +
           (live ? " AND t.activated_at IS NOT NULL" : "") + " ORDER BY p.address_line1, t.id";
  };
  static const std::string all = sql(false), live = sql(true);
  std::vector<store::Arg> args{q.OwnerID(), todays.Earliest()};
  jurisdiction::AppendTodayArgs(args, todays);
  store::Rows rows;
  try {
    rows = q.Query(liveOnly ? live : all, args);
  } catch (const std::exception& e) {
    throw store::Error(std::string("load tenancies: ") + e.what());
  }
  std::vector<model::TenancyOption> out;
  while (rows.Next()) {
    model::TenancyOption o;
    rows.Scan(o.ID, o.PropertyAddress, o.TenantName, o.WeeklyRentCents, o.PaymentFrequency, o.RentCentsPerPeriod);
    out.push_back(std::move(o));
  }
  return out;
}

namespace {

// The current tenancies a form lists (into `out`), or true, listing none, when there are more than
// a select holds (html::kPickerListMax): the form's tenancy is then a type-ahead search.
bool tenancyChoicesTo(store::Querier& q, const jurisdiction::Todays& today, std::vector<model::TenancyOption>& out) {
  if (moreCurrentTenanciesThan(q, today, static_cast<std::size_t>(html::kPickerListMax), false)) return true;
  out = loadActiveTenancies(q, today);
  return false;
}

// The picker's chip of a tenancy of the owner ("address - tenant"), when it is one.
std::optional<html::PickerChoice> tenancyChoice(store::Querier& q, const std::string& id) {
  auto rows = q.Query(
      "SELECT t.id::text, p.address_line1 || ' - ' || COALESCE(tn.full_name, '') FROM tenancies t "
      "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id "
      "LEFT JOIN tenants tn ON tn.id = t.tenant_id AND tn.owner_id = t.owner_id "
      "WHERE t.id = $1::uuid AND t.owner_id = $2::uuid",
      {store::NormalizeID(id), q.OwnerID()});
  if (!rows.Next()) return std::nullopt;
  html::PickerChoice c;
  rows.Scan(c.ID, c.Name);
  c.ID = store::NormalizeID(c.ID);
  return c;
}

}  // namespace

// ---- list ----

std::string transactionsListSQL(const TransactionsListRead& r) {
  // The owner's lines in the filter, older than the cursor; the search's test; then the order.
  std::string lines = "owner_id = $1::uuid";
  if (r.unmatched) lines += " AND match_status = 'unmatched'";
  else if (!r.showAll) lines += " AND match_status <> 'ignored'";
  const int cursor = r.search ? 3 : 2;
  if (r.before) {
    const std::string a = "$" + std::to_string(cursor), b = "$" + std::to_string(cursor + 1),
                      c = "$" + std::to_string(cursor + 2);
    lines += " AND (txn_date < " + a + "::date OR (txn_date = " + a + "::date AND (created_at < " + b +
             "::timestamptz OR (created_at = " + b + "::timestamptz AND id < " + c + "::uuid))))";
  }
  std::string search;
  if (r.search)
    search =
        " AND (description ILIKE $2 ESCAPE '!' OR meta_reference ILIKE $2 ESCAPE '!' OR meta_particulars "
        "ILIKE $2 ESCAPE '!' OR meta_code ILIKE $2 ESCAPE '!')";
  // Qualified: the output columns of the same names are text.
  const std::string order = " ORDER BY t.txn_date DESC, t.created_at DESC, t.id DESC";
  std::string from;
  if (r.search && r.textIndex && r.postgres) {
    // The owner's lines whose texts hold the pattern, by the index's trigrams, each its own row by id.
    from =
        "(SELECT id AS text_id FROM transactions_text WHERE owner_id = $1::uuid) x JOIN transactions t ON t.id = "
        "x.text_id WHERE " +
        lines;
  } else if (r.search && r.textIndex) {
    // The lines holding the text's trigrams first (CROSS JOIN keeps SQLite's order), each its own
    // row by rowid.
    from = "(SELECT rowid AS text_rowid FROM transactions_text WHERE transactions_text MATCH $" +
           std::to_string(cursor + (r.before ? 3 : 0)) +
           ") x CROSS JOIN transactions t WHERE t.rowid = x.text_rowid AND " + lines;
  } else if (r.search && r.walkFirst > 0) {
    from = "(SELECT * FROM transactions t WHERE " + lines + order + " LIMIT " + std::to_string(r.walkFirst) +
           ") t WHERE TRUE";
  } else {
    from = "transactions t WHERE " + lines;
  }
  // One row past the page tells whether an older page follows.
  return "SELECT " + std::string(kTxnColumns) + ", created_at::text AS cursor_created FROM " + from + search + order +
         " LIMIT " + std::to_string(kPageSize + 1);
}

void UITransactionsList(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  html::TransactionsListData d;
  d.Filter = req.Query("filter") == "unmatched" ? "unmatched" : "";
  d.ShowAll = req.Query("show") == "all";
  d.Query = searchText(req, kSearchMaxText);
  d.Flash = req.Query("flash");
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;

  // The cursor of an older page: the last row shown, as date|created_at|id; a malformed one is ignored.
  std::optional<std::array<std::string, 3>> before;
  if (std::string b = req.Query("before"); !b.empty()) {
    size_t p1 = b.find('|'), p2 = p1 == std::string::npos ? p1 : b.find('|', p1 + 1);
    if (p2 != std::string::npos) {
      std::string date = b.substr(0, p1), created = b.substr(p1 + 1, p2 - p1 - 1), id = b.substr(p2 + 1);
      if (rent::ParseDate(date) && store::ParseTime(created) && runtime::Valid(id))
        before = std::array<std::string, 3>{date, created, store::NormalizeID(id)};
    }
  }
  d.Paged = before.has_value();

  std::vector<store::Arg> args = {store::Arg(owner)};
  if (!d.Query.empty()) args.emplace_back(likeContains(d.Query));
  if (before) args.insert(args.end(), {(*before)[0], (*before)[1], (*before)[2]});
  const TransactionsListRead read{!d.Filter.empty(), d.ShowAll, !d.Query.empty(), before.has_value(), false};
  const bool sqlite = dynamic_cast<store::SQLiteStore*>(h.DB) != nullptr;
  std::string lastCreated;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // A text of three or more characters (one with trigrams): the newest lines walked first, at
      // most kWalkFirst of them; short of a page there, the text is rare and read through the text
      // index.
      const std::string query = read.search ? textIndexQuery(d.Query) : "";
      TransactionsListRead how = read;
      how.postgres = !sqlite;
      std::vector<store::Arg> all = args;
      if (!query.empty()) {
        how.walkFirst = kWalkFirst;
        auto rows = q.Query(transactionsListSQL(how), store::Args(all));
        std::vector<std::pair<model::Transaction, std::string>> walked;
        while (rows.Next()) {
          std::string created;
          model::Transaction t = scanTxnWith(rows, created);
          walked.emplace_back(std::move(t), std::move(created));
        }
        if (walked.size() > static_cast<size_t>(kPageSize)) {
          for (auto& [t, created] : walked) {
            d.Rows.push_back(std::move(t));
            if (d.Rows.size() <= static_cast<size_t>(kPageSize)) lastCreated = created;
          }
          return;
        }
        how.walkFirst = 0;
        how.textIndex = true;
        if (sqlite) all.emplace_back(query);
        else q.Exec("SELECT set_config('app.text_search', $1, true)", {args[1]});
      }
      auto rows = q.Query(transactionsListSQL(how), store::Args(all));
      while (rows.Next()) {
        std::string created;
        d.Rows.push_back(scanTxnWith(rows, created));
        if (d.Rows.size() <= static_cast<size_t>(kPageSize)) lastCreated = created;
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITransactionsList", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  http::Values keep;
  if (!d.Filter.empty()) keep.Add("filter", "unmatched");
  if (d.ShowAll) keep.Add("show", "all");
  if (!d.Query.empty()) keep.Add("q", d.Query);
  const std::string first = std::string(kList) + (keep.Encode().empty() ? "" : "?" + keep.Encode());
  if (d.Paged) d.NewestURL = first;
  if (d.Rows.size() > static_cast<size_t>(kPageSize)) {
    d.Rows.pop_back();
    const auto& last = d.Rows.back();
    keep.Add("before", last.TxnDate + "|" + lastCreated + "|" + last.ID);
    d.OlderURL = std::string(kList) + "?" + keep.Encode();
  }
  render(res, req, [&](html::Html& b) { html::TransactionsPage(b, req.ctx, d); });
}

// ---- ignore, restore, ignore all debits ----

void UITransactionIgnore(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  bool changed = false, exists = false;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      changed = ledger::Ignore(q, q.OwnerID(), id);
      exists = changed || txnExists(q, id);
    });
  } catch (const std::exception& e) {
    logging::Error("UITransactionIgnore", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!exists) return res.Error(kNotFound, 404);
  if (!changed) return notChanged(req, res);
  if (req.IsHX()) {
    res.status = 200;
    res.headers.Set("HX-Trigger", R"({"showToast":"Transaction ignored"})");
    return;
  }
  uiRedirect(res, req, "/app/transactions?flash=flash.txn_ignored");
}

void UITransactionUnignore(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  bool changed = false;
  std::optional<model::Transaction> t;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      changed = ledger::Unignore(q, q.OwnerID(), id);
      t = loadTxn(q, id);
    });
  } catch (const ledger::HeldByPaidStatement& held) {
    return uiRedirect(res, req, "/app/transactions?flash=" + heldByPaidStatementFlash(held.statement));
  } catch (const std::exception& e) {
    logging::Error("UITransactionUnignore", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!t) return res.Error(kNotFound, 404);
  if (!changed) return notChanged(req, res);
  if (req.IsHX()) return render(res, req, [&](html::Html& b) { html::TransactionRow(b, req.ctx, *t); });
  uiRedirect(res, req, "/app/transactions?flash=flash.txn_restored");
}

void UITransactionIgnoreAllDebits(Handler& h, http::Request& req, http::Response& res) {
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) { n = ledger::IgnoreUnmatchedDebits(q, q.OwnerID()); });
  } catch (const std::exception& e) {
    logging::Error("UITransactionIgnoreAllDebits", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  uiRedirect(res, req, "/app/transactions?flash=flash.txn_debits_ignored|" + std::to_string(n));
}

// ---- manual match ----

namespace {

// The match page of transaction `id`, with errMsg above the form (and status 422) when it is set.
void renderMatch(Handler& h, http::Request& req, http::Response& res, const std::string& id,
                 const std::string& errMsg) {
  const std::string& owner = req.ctx.ownerID;
  const jurisdiction::Todays today = todaysFor(h, owner);
  html::TransactionMatchData d;
  d.ErrMsg = errMsg;
  bool found = false;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto t = loadTxn(q, id);
      if (!t) return;
      found = true;
      d.Transaction = std::move(*t);
      d.TenancySearch = tenancyChoicesTo(q, today, d.Tenancies);
    });
  } catch (const std::exception& e) {
    logging::Error("UITransactionMatchPage", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  render(res, req, [&](html::Html& b) { html::TransactionMatchPage(b, req.ctx, d); });
  if (!errMsg.empty()) res.status = 422;
}

}  // namespace

void UITransactionMatchPage(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  renderMatch(h, req, res, id, "");
}

void UITransactionMatchSave(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string rawTenancy = req.FormValue("tenancy_id");
  // Nothing picked (the type-ahead search posts no field until a tenancy is chosen): the form again.
  if (rawTenancy.empty()) return renderMatch(h, req, res, id, html::T(req.ctx, "ll.txn.select_tenancy"));
  if (!runtime::Valid(rawTenancy)) return res.Error("invalid tenancy_id", 422);
  const std::string tenancy = store::NormalizeID(rawTenancy);
  const std::string& owner = req.ctx.ownerID;
  enum { Done, NoTxn, NoTenancy } outcome = Done;
  bool wasMatched = false;
  std::int64_t cents = 0;
  std::string date;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      auto t = loadTxn(q, id);
      if (!t) return void(outcome = NoTxn);
      if (!tenancyIsOwners(q, tenancy)) return void(outcome = NoTenancy);
      wasMatched = t->MatchStatus == "matched";
      cents = t->AmountCents;
      date = t->TxnDate;
      if (!ledger::Match(q, q.OwnerID(), id, ledger::MatchTo{tenancy}, ledger::Rematch::Replace))
        throw store::Error("match not written");
    });
  } catch (const ledger::HeldByPaidStatement& held) {
    return uiRedirect(res, req, "/app/transactions?flash=" + heldByPaidStatementFlash(held.statement));
  } catch (const std::exception& e) {
    logging::Error("UITransactionMatchSave", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (outcome == NoTxn) return res.Error(kNotFound, 404);
  if (outcome == NoTenancy) return res.Error("invalid tenancy_id", 422);
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) { matching::LearnFromManualMatch(q, tenancy, id); });
  } catch (const std::exception& e) {
    logging::Warn("UITransactionMatchSave: learn", {{"err", e.what()}});
  }
  // A row that was matched already had its follow-ups; re-pointing it starts none again.
  if (cents > 0 && !wasMatched) {
    recordIncome(h, owner, tenancy, cents, date);
    if (h.FollowUps) h.FollowUps->DismissOverdueReminders(owner, tenancy);
    pushAndReceipt(h, owner, tenancy, id, cents, date);
  }
  uiRedirect(res, req, "/app/transactions?flash=flash.txn_matched");
}

// ---- run matching and sync ----

void UITransactionsRunMatch(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const jurisdiction::Todays todays = todaysFor(h, owner);
  std::vector<matching::NewMatch> made;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) { made = matching::runMatchingTx(q, todays); });
  } catch (const std::exception& e) {
    logging::Error("UITransactionsRunMatch", {{"err", e.what()}, {"owner_id", owner}});
    return uiRedirect(res, req, "/app/transactions?flashErr=flash.matching_failed");
  }
  for (const auto& m : made) pushAndReceipt(h, owner, m.tenancyID, m.txnID, m.cents, m.date);
  uiRedirect(res, req, "/app/transactions?flash=flash.txn_matched_count|" + std::to_string(made.size()));
}

namespace {

struct FeedState {
  long connections = 0;
  bool needsSync = false;
};

// Whether the feed's connections exist and one of them was not synced since the start of today.
FeedState feedState(store::Querier& q, std::string_view table, std::string_view filter, store::TimePoint dayStart) {
  FeedState s;
  long synced = 0;
  std::optional<store::TimePoint> oldest;
  try {
    q.QueryRow("SELECT COUNT(*), COUNT(last_synced_at), MIN(last_synced_at) FROM " + std::string(table) +
                   " WHERE owner_id = $1::uuid" + std::string(filter),
               {q.OwnerID()})
        .Scan(s.connections, synced, oldest);
  } catch (const std::exception& e) {
    logging::Warn("UITransactionsSync: connections", {{"err", e.what()}});
    return {};
  }
  s.needsSync = s.connections > 0 && (synced < s.connections || !oldest || *oldest < dayStart);
  return s;
}

}  // namespace

void UITransactionsSync(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  if (owner == kDemoOwner && h.cfg().AppEnv != "test")
    return uiRedirect(res, req, "/app/transactions?flash=flash.bank_demo_disabled");
  const jurisdiction::Config& rules = ownerJurisdiction(h, owner);
  const auto now = rules.Now(h.clock());
  const store::TimePoint dayStart = rules.StartOfDay(now.Instant);
  const std::string today = now.DateText();

  BankFeedRunner* runner = h.BankFeeds;
  const bool selfHosted = h.cfg().IsSelfHosted();
  FeedState direct, akahu;
  if (runner) {
    try {
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        if (selfHosted) {
          direct = feedState(q, "sh_bank_connections", "", dayStart);
        } else {
          direct = feedState(q, "bank_connections", " AND provider <> 'akahu'", dayStart);
          akahu = feedState(q, "bank_connections", " AND provider = 'akahu'", dayStart);
        }
      });
    } catch (const std::exception& e) {
      logging::Warn("UITransactionsSync: read", {{"err", e.what()}});
    }
  }
  if (direct.connections == 0 && akahu.connections == 0)
    return uiRedirect(res, req,
                      "/app/transactions?flashErr=" +
                          http::QueryEscape("No bank connections. Import transactions via CSV from the Bank Accounts "
                                            "page, or connect via Open Banking when available."));
  if (!direct.needsSync && !akahu.needsSync)
    return uiRedirect(res, req, "/app/transactions?flash=flash.already_synced_today");

  BankSyncTotals total;
  const BankFeed directFeed = selfHosted ? BankFeed::SelfHosted : BankFeed::OpenBanking;
  if (direct.needsSync) {
    // At most two attempts a day at the feed the bank meters, counted before the attempt.
    long attempts = 0;
    try {
      h.DB->WithOwner(owner, [&](store::Querier& q) {
        q.Exec(
            "UPDATE owners SET cdr_syncs_today = CASE WHEN cdr_sync_date = $2::date THEN cdr_syncs_today + 1 "
            "ELSE 1 END, cdr_sync_date = $2::date WHERE id = $1::uuid",
            {q.OwnerID(), today});
        q.QueryRow("SELECT cdr_syncs_today FROM owners WHERE id = $1::uuid", {q.OwnerID()}).Scan(attempts);
      });
    } catch (const std::exception& e) {
      logging::Warn("UITransactionsSync: count attempt", {{"err", e.what()}});
    }
    if (attempts > 2) {
      logging::Warn("cloud CDR: daily sync limit exceeded", {{"owner_id", owner}, {"syncs_today", attempts}});
      return uiRedirect(res, req, "/app/transactions?flash=flash.already_synced_today");
    }
    try {
      BankSyncTotals t = runner->Run(directFeed, owner, 90);
      total.fetched += t.fetched, total.inserted += t.inserted, total.matched += t.matched;
      total.revoked = t.revoked;
    } catch (const std::exception& e) {
      logging::Error("UITransactionsSync: feed failed", {{"err", e.what()}, {"owner_id", owner}});
      return uiRedirect(res, req, "/app/transactions?flashErr=flash.bank_sync_failed");
    }
  }
  if (akahu.needsSync && runner->Configured(BankFeed::Akahu)) {
    try {
      BankSyncTotals t = runner->Run(BankFeed::Akahu, owner, 90);
      total.fetched += t.fetched, total.inserted += t.inserted, total.matched += t.matched;
    } catch (const std::exception& e) {
      logging::Error("UITransactionsSync: akahu failed", {{"err", e.what()}, {"owner_id", owner}});
      return uiRedirect(res, req, "/app/transactions?flashErr=flash.bank_sync_failed");
    }
  }
  if (total.revoked) return uiRedirect(res, req, "/app/bank?flashErr=flash.bank_access_revoked");
  uiRedirect(res, req,
             fmt::format("/app/transactions?flash=flash.bank_synced|{}|{}|{}", total.fetched, total.inserted,
                         total.matched));
}

// ---- manual entry ----

namespace {

void renderNew(Handler& h, http::Request& req, http::Response& res, html::TransactionNewData d) {
  const std::string& owner = req.ctx.ownerID;
  const jurisdiction::Todays today = todaysFor(h, owner);
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      d.TenancySearch = tenancyChoicesTo(q, today, d.Tenancies);
      if (d.TenancySearch && runtime::Valid(d.TenancyID)) d.ChosenTenancy = tenancyChoice(q, d.TenancyID);
    });
  } catch (const std::exception& e) {
    logging::Warn("transactions: picker", {{"err", e.what()}});
  }
  render(res, req, [&](html::Html& b) { html::TransactionNewPage(b, req.ctx, d); });
}

}  // namespace

void UITransactionNew(Handler& h, http::Request& req, http::Response& res) { renderNew(h, req, res, {}); }

std::optional<std::string> recordTransactionTx(store::Querier& q, const ManualTransaction& t,
                                               const jurisdiction::Todays& todays) {
  const std::string& tenancy = t.TenancyID;
  ledger::NewLine line;
  line.TxnDate = t.TxnDate;
  line.Description = t.Description;
  line.AmountCents = t.AmountCents;
  line.TxnType = t.TxnType;
  if (!t.MetaReference.empty()) line.Reference = t.MetaReference;
  if (tenancy.empty()) {
    std::string id = *ledger::RecordLine(q, q.OwnerID(), line, ledger::Repeat::Store);
    if (t.AmountCents > 0) {
      try {
        store::Savepoint(q, [&](store::Querier& q) { matching::runMatchingOnLinesTx(q, todays, {id}); });
      } catch (const std::exception& e) {
        logging::Warn("UITransactionCreate: matching", {{"err", e.what()}});
      }
    }
    return id;
  }
  // nullopt, nothing written, when the tenancy is not the owner's.
  auto id = ledger::RecordPayment(q, q.OwnerID(), line, ledger::MatchTo{tenancy}, ledger::Repeat::Store);
  if (!id) return std::nullopt;
  try {
    store::Savepoint(q, [&](store::Querier& q) { matching::LearnFromManualMatch(q, tenancy, *id); });
  } catch (const std::exception& e) {
    logging::Warn("UITransactionCreate: learn", {{"err", e.what()}});
  }
  return id;
}

void UITransactionCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  html::TransactionNewData d;
  d.TxnDate = model::TrimSpace(req.FormValue("txn_date"));
  d.Description = model::TrimSpace(req.FormValue("description"));
  d.Amount = model::TrimSpace(req.FormValue("amount"));
  d.TxnType = req.FormValue("txn_type") == "DEBIT" ? "DEBIT" : "CREDIT";
  d.TenancyID = model::TrimSpace(req.FormValue("tenancy_id"));
  d.MetaReference = model::TrimSpace(req.FormValue("meta_reference"));
  auto refuse = [&](std::string msg) {
    d.ErrMsg = std::move(msg);
    renderNew(h, req, res, d);
  };
  if (d.TxnDate.empty() || d.Description.empty() || d.Amount.empty())
    return refuse("Date, description and amount are required");
  if (!rent::ParseDate(d.TxnDate)) return refuse("Invalid date");
  {
    input::Check c;
    c.Text({"description", "Description", 500}, d.Description)
        .Text({"meta_reference", "Reference", 200}, d.MetaReference)
        .Date({"txn_date", "Date", 10}, d.TxnDate);
    if (c.refusal()) return refuse(c.refusal()->message);
  }
  auto parsed = model::ParseTypedMoneyCents(d.Amount);
  if (!parsed || *parsed < 1 || *parsed > std::numeric_limits<std::int32_t>::max()) return refuse("Invalid amount");
  const std::int32_t cents = static_cast<std::int32_t>(d.TxnType == "DEBIT" ? -*parsed : *parsed);
  // Only a well-formed id names a tenancy; anything else is "no tenancy".
  const std::string tenancy = runtime::Valid(d.TenancyID) ? store::NormalizeID(d.TenancyID) : std::string();
  if (tenancy.empty()) d.TenancyID.clear();

  if (req.FormValue("confirm_duplicate") != "1") {
    bool dup = false;
    try {
      h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
        long long n = 0;
        q.QueryRow(
             "SELECT COUNT(*) FROM (SELECT 1 FROM transactions WHERE owner_id = $1::uuid AND txn_date = $2::date "
             "AND amount_cents = $3 LIMIT 1) x",
             {q.OwnerID(), d.TxnDate, cents})
            .Scan(n);
        dup = n > 0;
      });
    } catch (const std::exception& e) {
      logging::Warn("UITransactionCreate: duplicate look-up", {{"err", e.what()}});
    }
    if (dup) {
      d.DupWarn = html::Tf(req.ctx, "ll.txn.dup_warn", model::FormatMoneyCents(cents), html::fmtDate(d.TxnDate));
      return renderNew(h, req, res, d);
    }
  }

  const jurisdiction::Todays todays = todaysFor(h, owner);
  std::string id;
  bool tenancyOK = true;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      auto created =
          recordTransactionTx(q, {d.TxnDate, d.Description, cents, d.TxnType, d.MetaReference, tenancy}, todays);
      if (!(tenancyOK = created.has_value())) return;
      id = *created;
    });
  } catch (const std::exception& e) {
    logging::Error("UITransactionCreate: save", {{"err", e.what()}, {"owner_id", owner}});
    return refuse("Could not save the transaction");
  }
  if (!tenancyOK) return refuse("Choose one of your tenancies");
  if (!tenancy.empty() && cents > 0) {
    recordIncome(h, owner, tenancy, cents, d.TxnDate);
    if (PaymentFollowUps* f = h.FollowUps)
      runtime::Go("handler/ledger: payment notice", [f, owner, tenancy, cents, locale = req.ctx.locale] {
        f->SendPaymentNotification(owner, tenancy, cents, locale);
      });
    pushAndReceipt(h, owner, tenancy, id, cents, d.TxnDate);
  }
  uiRedirect(res, req, "/app/transactions?flash=flash.txn_added");
}

// ---- expense ----

namespace {

bool knownCategory(std::string_view v) {
  for (const auto& list : {model::ExpenseCategoriesNZ(), model::ExpenseCategoriesAU()})
    for (const auto& c : list)
      if (c.Value == v) return true;
  return false;
}

}  // namespace

void UITransactionExpensePage(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  html::TransactionExpenseData d;
  bool found = false;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto t = loadTxn(q, id);
      if (!t) return;
      found = true;
      d.Transaction = std::move(*t);
      // One row past what a select offers: a longer list becomes a search.
      auto rows = q.Query(
          "SELECT id::text, address_line1 || ', ' || city FROM properties WHERE owner_id = $1::uuid "
          "ORDER BY address_line1, id LIMIT $2",
          {q.OwnerID(), static_cast<std::int64_t>(html::kPickerListMax + 1)});
      while (rows.Next()) {
        html::PropertyChoice p;
        rows.Scan(p.ID, p.Label);
        d.Properties.push_back(std::move(p));
      }
      if (static_cast<long>(d.Properties.size()) > html::kPickerListMax) {
        d.Properties.clear();
        d.PropertySearch = true;
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UITransactionExpensePage", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  d.Categories = model::ExpenseCategoriesForCountry(jurisdiction::IsAU(req.ctx) ? "AU" : "NZ");
  render(res, req, [&](html::Html& b) { html::TransactionExpensePage(b, req.ctx, d); });
}

void UITransactionCategoriseExpense(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  const std::string property = req.FormValue("property_id"), category = req.FormValue("expense_category");
  if (property.empty() || category.empty()) return res.Error("Property and category are required", 422);
  if (!knownCategory(category)) return res.Error("Invalid expense category", 422);
  if (!runtime::Valid(property)) return res.Error("Invalid property", 422);
  enum { Done, NoTxn, NoProperty, Unchanged } outcome = Done;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      if (!txnExists(q, id)) return void(outcome = NoTxn);
      long long n = 0;
      q.QueryRow("SELECT COUNT(*) FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {store::NormalizeID(property), q.OwnerID()})
          .Scan(n);
      if (n == 0) return void(outcome = NoProperty);
      if (!ledger::BookExpense(q, q.OwnerID(), id, store::NormalizeID(property), category)) outcome = Unchanged;
    });
  } catch (const std::exception& e) {
    logging::Error("UITransactionCategoriseExpense", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (outcome == NoTxn) return res.Error(kNotFound, 404);
  if (outcome == NoProperty) return res.Error("Invalid property", 422);
  if (outcome == Unchanged) return notChanged(req, res);
  if (req.IsHX()) {
    res.status = 200;
    res.headers.Set("HX-Trigger", R"({"showToast":"Expense categorised"})");
    res.headers.Set("HX-Redirect", std::string(kList));
    return;
  }
  uiRedirect(res, req, "/app/transactions?flash=flash.expense_categorised");
}

// ---- CSV ----

void UITransactionsCSV(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  const std::string from = req.Query("from"), to = req.Query("to");
  if ((!from.empty() && !rent::ParseDate(from)) || (!to.empty() && !rent::ParseDate(to)))
    return res.Error("Invalid date", 400);
  // Only the columns the file writes: each line is scanned into the same strings, no row model.
  std::string sql =
      "SELECT txn_date::text, description, amount_cents, txn_type, meta_particulars, meta_code, meta_reference, "
      "match_status FROM transactions t WHERE owner_id = $1::uuid";
  std::vector<store::Arg> args = {store::Arg(owner)};
  if (!from.empty()) {
    args.emplace_back(from);
    sql += " AND txn_date >= $" + std::to_string(args.size()) + "::date";
  }
  if (!to.empty()) {
    args.emplace_back(to);
    sql += " AND txn_date <= $" + std::to_string(args.size()) + "::date";
  }
  sql += " ORDER BY t.txn_date DESC, t.created_at DESC, t.id DESC";
  const jurisdiction::Config& rules = ownerJurisdiction(h, owner);
  // Written as it is read: a ledger of any length holds one batch of rows and a bounded buffer.
  CSVDownload out(res, "transactions-" + rules.Now(h.clock()).DateText() + ".csv");
  try {
    out += money::csvRecord({"Date", "Description", "Amount (" + rules.CurrencyCode + ")", "Type", "Particulars",
                             "Code", "Reference", "Status"});
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.QueryInBatches(sql, store::Args(args));
      std::string line, date, description, type, status;
      std::optional<std::string> particulars, code, reference;
      std::int32_t cents = 0;
      const auto outside = [](const std::optional<std::string>& v) {
        return money::csvField(v.value_or(""), money::CSVSource::Outside);
      };
      while (rows.Next()) {
        rows.Scan(date, description, cents, type, particulars, code, reference, status);
        line = money::csvField(date);
        line += ',';
        line += money::csvField(description, money::CSVSource::Outside);
        line += ',';
        line += money::csvAmount(cents);
        line += ',';
        line += money::csvField(type, money::CSVSource::Outside);
        line += ',';
        line += outside(particulars);
        line += ',';
        line += outside(code);
        line += ',';
        line += outside(reference);
        line += ',';
        line += money::csvField(status);
        line += '\n';
        out += line;
      }
    });
  } catch (const http::StreamClosed&) {
    throw;  // the client took no more: the server ends the answer
  } catch (const std::exception& e) {
    logging::Error("UITransactionsCSV", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  out.Send();
}

}  // namespace handler
