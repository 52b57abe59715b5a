// The expense pages and posts.
#include "handler/money/expenses.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <vector>

#include "handler/accounting_sync.h"
#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/input.h"
#include "handler/properties/property_history.h"
#include "handler/search.h"
#include "http/url.h"
#include "jurisdiction/context.h"
#include "ledger/ledger.h"
#include "model/expense_categories.h"
#include "model/money.h"
#include "model/money_format.h"
#include "model/text.h"
#include "rent/periods.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {
namespace {

// Deletes and refused changes to a held expense redirect here, and the link to older rows is built
// on it.
constexpr std::string_view kList = "/app/expenses";
// The list reads one row more than this, so that it can tell whether an older page exists without
// a second count.
constexpr int kPageSize = 100;

// Both parts are wrapped because joining NULL to text gives NULL, which would lose the whole
// label. A query using it must name the properties table p.
constexpr std::string_view kPropertyLabel = "COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, '')";
// The list's columns, in the order of model::Expense, then created_at as text for the cursor.
constexpr std::string_view kListColumns =
    "e.id::text, e.property_id::text, COALESCE(p.address_line1, '') || ', ' || COALESCE(p.city, ''), e.category, "
    "e.description, e.amount_cents, e.expense_date::text, e.gst_inclusive, e.receipt_doc_id::text, e.notes, "
    "e.created_at::text";

// The path's expense id, lower-cased; empty after answering 404 when it is not a UUID.
std::string expensesPathID(http::Request& req, http::Response& res) {
  // Callers must return at once on an empty result, since the 404 has already been written to the
  // response.
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    res.Error(kNotFound, 404);
    return {};
  }
  return store::NormalizeID(raw);
}

// The owner is taken from the querier and not from the form, so a posted id of someone else's
// property counts zero. The id must already be a valid UUID, which expenseFromForm checks, because
// the query casts it.
bool propertyIsOwners(store::Querier& q, const std::string& propertyID) {
  long long n = 0;
  q.QueryRow("SELECT COUNT(*) FROM properties WHERE id = $1::uuid AND owner_id = $2::uuid",
             {store::NormalizeID(propertyID), q.OwnerID()})
      .Scan(n);
  return n > 0;
}

// The owner's properties by address, at most limit of them.
std::vector<html::IDName> loadPropertyNames(store::Querier& q, std::int64_t limit) {
  std::vector<html::IDName> out;
  // The id breaks ties between equal addresses, so the order stays the same from one load to the
  // next.
  auto rows = q.Query("SELECT p.id::text, " + std::string(kPropertyLabel) +
                          " FROM properties p WHERE p.owner_id = $1::uuid ORDER BY p.address_line1, p.id LIMIT $2",
                      {q.OwnerID(), limit});
  while (rows.Next()) {
    html::IDName n;
    rows.Scan(n.ID, n.Name);
    out.push_back(std::move(n));
  }
  return out;
}

// Redraws the form after a refused post with what the user entered, so nothing has to be typed
// again.
void showForm(Handler& h, http::Request& req, http::Response& res, model::Expense e, std::string msg) {
  // The form data is loaded before the expense is moved on the next line, because the lookup still
  // reads its property id.
  html::ExpenseFormData fd = expenseFormData(h, req, req.ctx.ownerID, e.PropertyID);
  fd.Expense = std::move(e);
  fd.ErrMsg = std::move(msg);
  fd.AmountText = req.FormValue("amount");  // as typed, so a refused amount can be corrected
  render(res, req, [&](html::Html& b) { html::ExpenseFormPage(b, req.ctx, fd); });
}

}  // namespace

// Returns the expense along with the first problem found; an empty message means it may be saved.
// The expense is filled in even when refused, because showForm draws the form again from it.
std::pair<model::Expense, std::string> expenseFromForm(const http::Request& req) {
  model::Expense e;
  e.PropertyID = req.FormValue("property_id");
  e.Category = req.FormValue("category");
  e.Description = model::TrimSpace(req.FormValue("description"));
  e.ExpenseDate = model::TrimSpace(req.FormValue("expense_date"));
  e.GSTInclusive = req.FormValue("gst_inclusive") == "on";
  if (std::string notes = model::TrimSpace(req.FormValue("notes")); !notes.empty()) e.Notes = std::move(notes);
  const std::string amount = model::TrimSpace(req.FormValue("amount"));
  // An amount that does not read becomes 0 and is caught below as "Invalid amount", while an empty
  // field gets "Amount is required". Typing "abc" therefore gives the first message and typing
  // nothing gives the second.
  if (!amount.empty()) e.AmountCents = model::parseDollarsToCents(amount).value_or(0);

  // The checks run in a fixed order and only the first failure is reported. Passing them
  // guarantees a well-formed property id, a positive amount and a readable date, which the casts
  // in the SQL depend on.
  std::string msg;
  if (e.Description.empty()) msg = "Description is required";
  else if (!runtime::Valid(e.PropertyID)) msg = "Property is required";
  else if (!model::IsExpenseCategory(e.Category)) msg = "Category is required";
  else if (amount.empty()) msg = "Amount is required";
  else if (e.AmountCents <= 0) msg = "Invalid amount";
  else if (e.ExpenseDate.empty()) msg = "Date is required";
  else if (!rent::ParseDate(e.ExpenseDate)) msg = "Enter dates as YYYY-MM-DD.";
  // The length and date limits are looked at only once the basic checks pass, so a missing field
  // is reported before one that is too long.
  if (msg.empty()) {
    input::Check c;
    c.Text({"description", "Description", 200}, e.Description)
        .Text({"notes", "Notes", input::kNotesChars}, e.Notes)
        .Date({"expense_date", "Date", 10}, e.ExpenseDate);
    if (c.refusal()) msg = c.refusal()->message;
  }
  return {std::move(e), std::move(msg)};
}

// Loads what the form needs besides the expense itself. A database failure is only logged, so the
// form still opens, though possibly without its properties.
html::ExpenseFormData expenseFormData(Handler& h, const http::Request& req, std::string_view ownerID,
                                      std::string_view chosen) {
  html::ExpenseFormData fd;
  fd.Country = std::string(jurisdiction::CountryFromContext(req.ctx));
  try {
    // One row past what a select offers is read: a longer list becomes a search, which shows the
    // form's property alone.
    h.DB->WithOwnerRead(ownerID, [&](store::Querier& q) {
      fd.Properties = loadPropertyNames(q, html::kPickerListMax + 1);
      // With exactly kPickerListMax properties the select is kept; the one extra row is what shows
      // that the owner has more.
      if (static_cast<long>(fd.Properties.size()) <= html::kPickerListMax) return;
      fd.Properties.clear();
      fd.PropertySearch = true;
      // If no name is found for the chosen id, no choice is set and the search starts empty.
      if (auto name = ownedPropertyPickerName(q, chosen))
        fd.ChosenProperty = html::PickerChoice{store::NormalizeID(chosen), std::move(*name)};
    });
  } catch (const std::exception& e) {
    logging::Warn("expenseFormData", {{"err", e.what()}});
  }
  return fd;
}

// Create and update send their posted return field through here, while delete goes straight back
// to the list.
std::string expenseReturnTarget(std::string_view ret, std::string_view flashKey) {
  return appReturnTarget(ret, kList, flashKey);
}

// ---- list ----

void UIExpensesList(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  html::ExpensesListData d;
  // The filter values are kept as received so the page can show them, and are checked again
  // wherever they are used.
  d.Flash = req.Query("flash");
  d.PropertyID = req.Query("property_id");
  d.DateFrom = req.Query("from");
  d.DateTo = req.Query("to");

  // The filter, shared by the page's rows and the summary over every matching row.
  std::string where = " WHERE e.owner_id = $1::uuid";
  std::vector<store::Arg> args = {store::Arg(owner)};
  // The value is added first, so the size of args is its own placeholder number: the owner is $1
  // and the first filter used becomes $2, whichever it is. Values are bound, and only the fixed
  // condition and cast go into the SQL text.
  auto add = [&](std::string_view condition, std::string_view cast, std::string value) {
    args.emplace_back(std::move(value));
    where += fmt::format(" AND {} ${}::{}", condition, args.size(), cast);
  };
  // A filter that does not read is left out instead of causing an error, so a bad date simply
  // shows the unfiltered range.
  if (runtime::Valid(d.PropertyID)) add("e.property_id =", "uuid", store::NormalizeID(d.PropertyID));
  if (rent::ParseDate(d.DateFrom)) add("e.expense_date >=", "date", d.DateFrom);
  if (rent::ParseDate(d.DateTo)) add("e.expense_date <=", "date", d.DateTo);
  const std::string from = " FROM expenses e JOIN properties p ON p.id = e.property_id AND p.owner_id = e.owner_id";
  // Removing a property removes its expenses, so the summary reads the expenses alone.
  const std::string summarySQL =
      "SELECT e.category, SUM(e.amount_cents)::bigint, COUNT(*) FROM expenses e" + where + " GROUP BY e.category";

  // The cursor of an older page: the last row shown, as date|created_at|id; a malformed one is ignored.
  std::string pageWhere = where;
  // The cursor is added to copies, so it narrows the rows of this page while the summary keeps
  // counting every matching expense.
  std::vector<store::Arg> pageArgs = args;
  if (std::string b = req.Query("before"); !b.empty()) {
    // When the first separator is missing, the second is treated as missing too, and the cursor is
    // skipped.
    size_t p1 = b.find('|'), p2 = p1 == std::string::npos ? p1 : b.find('|', p1 + 1);
    if (p2 != std::string::npos) {
      std::string date = b.substr(0, p1), created = b.substr(p1 + 1, p2 - p1 - 1), id = b.substr(p2 + 1);
      // All three parts are checked before use because the SQL casts them, and a malformed one
      // would fail the whole page with a database error.
      if (rent::ParseDate(date) && store::ParseTime(created) && runtime::Valid(id)) {
        // The three new placeholders follow those already in use. With only the owner bound, n is
        // 1 and the cursor takes $2, $3 and $4.
        const size_t n = pageArgs.size();
        // Takes the rows strictly after the last one shown, comparing in the same order as the
        // sort below. After a row dated 2026-02-10, that means rows of the same day created
        // earlier, or at the same moment with a smaller id, and then all earlier days. Rows
        // sharing a date are neither repeated nor skipped.
        pageWhere += fmt::format(
            " AND (e.expense_date < ${0}::date OR (e.expense_date = ${0}::date AND (e.created_at < ${1}::timestamptz OR "
            "(e.created_at = ${1}::timestamptz AND e.id < ${2}::uuid))))",
            n + 1, n + 2, n + 3);
        pageArgs.insert(pageArgs.end(), {date, created, store::NormalizeID(id)});
        d.Paged = true;
      }
    }
  }
  // This order must stay in step with the cursor condition above; changing one without the other
  // would lose or repeat rows between pages.
  const std::string pageSQL = "SELECT " + std::string(kListColumns) + from + pageWhere +
                              " ORDER BY e.expense_date DESC, e.created_at DESC, e.id DESC LIMIT " +
                              std::to_string(kPageSize + 1);
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // The filter lists the properties up to a select's worth; past it, a search of them.
      d.Properties = loadPropertyNames(q, html::kPickerListMax + 1);
      if (static_cast<long>(d.Properties.size()) > html::kPickerListMax) {
        d.Properties.clear();
        d.PropertySearch = true;
        if (auto name = ownedPropertyPickerName(q, d.PropertyID))
          d.ChosenProperty = html::PickerChoice{store::NormalizeID(d.PropertyID), std::move(*name)};
      }
      // The database returns one line per category, and the overall total and count are added up
      // from those lines, so they cover all pages and not just this one.
      auto sums = q.Query(summarySQL, store::Args(args));
      while (sums.Next()) {
        std::string cat;
        std::int64_t total = 0;
        long long n = 0;
        sums.Scan(cat, total, n);
        d.PerCategory[cat] += total;
        d.Total += total;
        d.Count += n;
      }
      auto rows = q.Query(pageSQL, store::Args(pageArgs));
      while (rows.Next()) {
        model::Expense e;
        // The fields are filled by position, so this list must match kListColumns in order and
        // number.
        rows.Scan(e.ID, e.PropertyID, e.PropertyAddr, e.Category, e.Description, e.AmountCents, e.ExpenseDate,
                  e.GSTInclusive, e.ReceiptDocID, e.Notes, e.CreatedAt);
        d.Items.push_back(std::move(e));
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIExpensesList", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // The 101st row only proves that older expenses exist. It is dropped, and the 100th becomes the
  // cursor; with exactly 100 rows there is no link.
  if (d.Items.size() > static_cast<size_t>(kPageSize)) {
    d.Items.pop_back();
    const auto& last = d.Items.back();
    http::Values v;
    // The filters go along in the link, since the cursor only has meaning within the same filtered
    // list. Those that were ignored above are left out here as well.
    if (runtime::Valid(d.PropertyID)) v.Add("property_id", d.PropertyID);
    if (rent::ParseDate(d.DateFrom)) v.Add("from", d.DateFrom);
    if (rent::ParseDate(d.DateTo)) v.Add("to", d.DateTo);
    // The creation time is passed on as the text the database gave, so the next page can compare
    // it for equality.
    v.Add("before", last.ExpenseDate + "|" + last.CreatedAt + "|" + last.ID);
    d.OlderURL = std::string(kList) + "?" + v.Encode();
  }
  render(res, req, [&](html::Html& b) { html::ExpensesListPage(b, req.ctx, d); });
}

// ---- forms ----

void UIExpenseNew(Handler& h, http::Request& req, http::Response& res) {
  html::ExpenseFormData fd = expenseFormData(h, req, req.ctx.ownerID, req.Query("property_id"));
  // The id is given to the form as the expense's property, which preselects it when the form shows
  // a select; the call above covers the search case.
  fd.PropertyID = req.Query("property_id");
  render(res, req, [&](html::Html& b) { html::ExpenseFormPage(b, req.ctx, fd); });
}

void UIWaterChargeNew(Handler& h, http::Request& req, http::Response& res) {
  html::ExpenseFormData fd = expenseFormData(h, req, req.ctx.ownerID, req.Query("property_id"));
  fd.PropertyID = req.Query("property_id");
  render(res, req, [&](html::Html& b) { html::WaterChargeFormPage(b, req.ctx, fd); });
}

// ---- create, edit, update, delete ----

namespace {

// A saved expense goes to the accounting service in the background, after the commit, once per
// expense id (a later save of a pushed expense sends nothing).
void pushExpense(Handler& h, const std::string& owner, const std::string& id, const std::string& property,
                 const model::Expense& e) {
  // Nothing is sent when no accounting service is set up or the amount is not positive.
  AccountingSync* sync = h.Accounting;
  if (!sync || e.AmountCents <= 0) return;
  // The fields are copied into the task because it may run after the request and its expense are
  // gone. The service is held as a plain pointer, so it must outlive the task.
  runtime::Go("handler/expenses: accounting push", [sync, owner, id, property, desc = e.Description, cat = e.Category,
                                                    cents = e.AmountCents, date = e.ExpenseDate, gst = e.GSTInclusive] {
    sync->PushExpense(owner, property, desc, cat, cents, date, gst, id);
  });
}

}  // namespace

// Works inside the caller's transaction and returns the new id, or nothing when the property is
// not the owner's, in which case no row is written. It does not validate the expense, so callers
// must have done that first.
std::optional<std::string> createExpenseTx(store::Querier& q, const model::Expense& e) {
  const std::string property = store::NormalizeID(e.PropertyID);
  if (!propertyIsOwners(q, property)) return std::nullopt;
  const std::string id = runtime::New();
  q.Exec(
      "INSERT INTO expenses (id, owner_id, property_id, category, description, amount_cents, expense_date, "
      "gst_inclusive, notes) VALUES ($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7::date, $8, $9)",
      {id, q.OwnerID(), property, e.Category, e.Description, e.AmountCents, e.ExpenseDate, e.GSTInclusive, e.Notes});
  return id;
}

void UIExpenseCreate(Handler& h, http::Request& req, http::Response& res) {
  const std::string& owner = req.ctx.ownerID;
  auto [e, msg] = expenseFromForm(req);
  if (!msg.empty()) return showForm(h, req, res, std::move(e), std::move(msg));
  // Taken before any later step can move the expense into the form.
  const std::string property = store::NormalizeID(e.PropertyID);
  std::string id;
  bool owned = false;
  try {
    // The expense and its activity entry share one transaction, so neither is kept without the
    // other.
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      auto created = createExpenseTx(q, e);
      if (!(owned = created.has_value())) return;
      id = *created;
      logActivityTx(q, &req.ctx, owner, "", property, "expense.create",
                    fmt::format("Recorded expense: {} ({})", e.Description, model::FormatMoneyCents(e.AmountCents)));
    });
  } catch (const std::exception& ex) {
    logging::Error("UIExpenseCreate", {{"err", ex.what()}});
    // A failed save returns to the form with the entered values, where update and delete answer
    // with a plain 500.
    return showForm(h, req, res, std::move(e), "Could not save the expense. Please try again.");
  }
  if (!owned) return showForm(h, req, res, std::move(e), "Property is required");
  // The history and the accounting push come after the commit, so an expense that was rolled back
  // never reaches either. The date already passed expenseFromForm, so it reads here too.
  if (auto day = rent::ParseDate(e.ExpenseDate))
    recordExpenseHistory(h, owner, property, e.Category, e.AmountCents, *day);
  pushExpense(h, owner, id, property, e);
  uiRedirect(res, req, expenseReturnTarget(req.FormValue("return"), "flash.expense_recorded"));
}

void UIExpenseEdit(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = expensesPathID(req, res);
  if (id.empty()) return;
  std::optional<model::Expense> found;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto row = q.QueryRow(
          "SELECT id::text, property_id::text, category, description, amount_cents, expense_date::text, "
          "gst_inclusive, receipt_doc_id::text, notes, created_at::text FROM expenses "
          "WHERE id = $1::uuid AND owner_id = $2::uuid",
          {id, q.OwnerID()});
      model::Expense e;
      // A missing row is caught here and leaves found empty, which becomes a 404 below; any other
      // failure goes on to the outer handler and becomes a 500.
      try {
        row.Scan(e.ID, e.PropertyID, e.Category, e.Description, e.AmountCents, e.ExpenseDate, e.GSTInclusive,
                 e.ReceiptDocID, e.Notes, e.CreatedAt);
      } catch (const store::NotFound&) {
        return;
      }
      found = std::move(e);
    });
  } catch (const std::exception& e) {
    logging::Error("UIExpenseEdit", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!found) return res.Error(kNotFound, 404);
  // The property id is read from the found expense before the next line moves it away.
  html::ExpenseFormData fd = expenseFormData(h, req, req.ctx.ownerID, found->PropertyID);
  fd.Expense = std::move(found);
  render(res, req, [&](html::Html& b) { html::ExpenseFormPage(b, req.ctx, fd); });
}

void UIExpenseUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = expensesPathID(req, res);
  if (id.empty()) return;
  const std::string& owner = req.ctx.ownerID;
  // The expense is the account's before anything posted is looked at.
  bool mine = false;
  // Without this check, a post with bad fields for another owner's expense would get the form back
  // instead of a 404.
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      int one = 0;
      mine = q.QueryRow("SELECT 1 FROM expenses WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()})
                 .TryScan(one);
    });
  } catch (const std::exception& ex) {
    logging::Error("UIExpenseUpdate: find", {{"err", ex.what()}});
    return res.Error("database error", 500);
  }
  if (!mine) return res.Error(kNotFound, 404);
  auto [e, msg] = expenseFromForm(req);
  // The id comes from the path and is set before the form can be drawn again, so a refused edit
  // stays an edit of this expense.
  e.ID = id;
  if (!msg.empty()) return showForm(h, req, res, std::move(e), std::move(msg));
  const std::string property = store::NormalizeID(e.PropertyID);
  // The transaction below reports through this value, because returning from inside it only ends
  // the lambda and not the request.
  enum { Done, NoProperty, NoExpense } outcome = Done;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      if (!propertyIsOwners(q, property)) return void(outcome = NoProperty);
      // Throws when a paid statement holds the expense. It comes before the UPDATE, so a held
      // expense is left as it was.
      ledger::RequireExpenseNotPaidOut(q, q.OwnerID(), id);
      // No row changed means the expense was deleted after the ownership check above, and the
      // answer is a 404 with no activity entry.
      if (q.Exec("UPDATE expenses SET property_id = $3::uuid, category = $4, description = $5, amount_cents = $6, "
                 "expense_date = $7::date, gst_inclusive = $8, notes = $9, updated_at = NOW() "
                 "WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {id, q.OwnerID(), property, e.Category, e.Description, e.AmountCents, e.ExpenseDate, e.GSTInclusive,
                  e.Notes}) == 0)
        return void(outcome = NoExpense);
      logActivityTx(q, &req.ctx, owner, "", property, "expense.update", "Updated expense: " + e.Description);
    });
  } catch (const ledger::HeldByPaidStatement& held) {
    // A held expense is an expected refusal, so the user returns to the list with a message about
    // the statement and not to an error page.
    return uiRedirect(res, req, std::string(kList) + "?flash=" + heldByPaidStatementFlash(held.statement));
  } catch (const std::exception& ex) {
    logging::Error("UIExpenseUpdate", {{"err", ex.what()}});
    return res.Error("database error", 500);
  }
  if (outcome == NoExpense) return res.Error(kNotFound, 404);
  if (outcome == NoProperty) return showForm(h, req, res, std::move(e), "Property is required");
  pushExpense(h, owner, id, property, e);
  uiRedirect(res, req, expenseReturnTarget(req.FormValue("return"), "flash.expense_updated"));
}

void UIExpenseDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = expensesPathID(req, res);
  if (id.empty()) return;
  const std::string& owner = req.ctx.ownerID;
  bool deleted = false;
  try {
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The hold is checked before the bill is unmatched, so a refused delete leaves the match in
      // place too.
      ledger::RequireExpenseNotPaidOut(q, q.OwnerID(), id);
      // A received bill matched to this expense keeps its record without the match.
      q.Exec(
          "UPDATE peppol_inbound_log SET matched_expense_id = NULL WHERE matched_expense_id = $1::uuid "
          "AND owner_id = $2::uuid",
          {id, q.OwnerID()});
      // The row count decides the answer: a second delete of the same expense removes nothing,
      // writes no activity entry and ends in a 404.
      deleted = q.Exec("DELETE FROM expenses WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()}) > 0;
      if (deleted) logActivityTx(q, &req.ctx, owner, "", "", "expense.delete", "Deleted expense");
    });
  } catch (const ledger::HeldByPaidStatement& held) {
    return uiRedirect(res, req, std::string(kList) + "?flash=" + heldByPaidStatementFlash(held.statement));
  } catch (const std::exception& e) {
    logging::Error("UIExpenseDelete", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!deleted) return res.Error(kNotFound, 404);
  uiRedirect(res, req, std::string(kList) + "?flash=flash.expense_deleted");
}

}  // namespace handler
