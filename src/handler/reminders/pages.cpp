// The reminders pages and their posts.
#include "handler/reminders/pages.h"

#include "handler/activity.h"
#include "handler/helpers.h"
#include "handler/reminders/reminders.h"
#include "jurisdiction/resolve.h"
#include "jurisdiction/todays.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"
#include "templates/reminders/reminders.h"
#include "tenancy/reminder_rules.h"

namespace handler {
namespace {

// The list's columns: the record's, then the display address and tenant name (the tenancy's
// property and tenant first, else the reminder's own), that property's country and state, and
// whether there is one.
const std::string kListSelect =
    "SELECT " + std::string(kReminderColumns) +
    ", COALESCE(pt.address_line1, pp.address_line1, ''), COALESCE(tt.full_name, tr.full_name, ''), "
    "COALESCE(pt.country, pp.country, 'NZ'), COALESCE(pt.state, pp.state, ''), "
    "(pt.id IS NOT NULL OR pp.id IS NOT NULL) FROM reminders r "
    "LEFT JOIN tenancies t ON t.id = r.tenancy_id AND t.owner_id = r.owner_id "
    "LEFT JOIN properties pt ON pt.id = t.property_id AND pt.owner_id = r.owner_id "
    "LEFT JOIN properties pp ON pp.id = r.property_id AND pp.owner_id = r.owner_id "
    "LEFT JOIN tenants tt ON tt.id = t.tenant_id AND tt.owner_id = r.owner_id "
    "LEFT JOIN tenants tr ON tr.id = r.tenant_id AND tr.owner_id = r.owner_id WHERE r.owner_id = $1::uuid ";

// A listed reminder and the today its due date is read against: its property's, else the account's.
struct Listed {
  model::Reminder r;
  std::string today;
};

// Reads the current row of a kListSelect query. Targets are matched to columns by position, so a
// column added, dropped or moved in that select must change here in the same place.
Listed scanListed(store::Rows& rows, const jurisdiction::Todays& todays) {
  // The record's twelve columns, then the two display texts, the property's country and state,
  // and whether it has one.
  model::Reminder r;
  // Held as optionals because these columns can be NULL: a reminder need not have a property,
  // tenant, tenancy or notes. The addresses, names, country and state are coalesced in the select
  // and need no such care.
  std::optional<std::string> property, tenant, tenancy, body;
  std::string country, state;
  // Country falls back to 'NZ' even when no property is joined, so it cannot tell a property in
  // New Zealand from none at all. This flag does, and it decides which today applies.
  bool hasProperty = false;
  rows.Scan(r.ID, r.OwnerID, property, tenant, tenancy, r.Title, body, r.DueDate, r.Completed, r.CompletedAt,
            r.CreatedAt, r.UpdatedAt, r.PropertyAddress, r.TenantName, country, state, hasProperty);
  // The law a reminder states is that of its property, as it is now.
  if (body)
    if (auto law = tenancy::LawBody(r.Title, *body, jurisdiction::ForProperty(country, state))) body = std::move(law);
  r.ID = store::NormalizeID(r.ID);
  r.OwnerID = store::NormalizeID(r.OwnerID);
  r.PropertyID = property ? store::NormalizeID(*property) : "";
  r.TenantID = tenant ? store::NormalizeID(*tenant) : "";
  r.TenancyID = tenancy ? store::NormalizeID(*tenancy) : "";
  // HasBody keeps NULL notes apart from empty ones, since Body is an empty string for both. It is
  // set after the law text may have replaced the stored notes.
  r.HasBody = body.has_value();
  r.Body = body.value_or("");
  // Keeps the date part alone, so "2026-03-01 00:00:00" becomes "2026-03-01". The page cursor is
  // built from this text and must pass ParseDate when it comes back.
  if (r.DueDate.size() > 10) r.DueDate.resize(10);
  const std::string& today = hasProperty ? todays.Of(jurisdiction::ForProperty(country, state)) : todays.Account();
  return {std::move(r), today};
}

// The path's reminder id in lower case; empty after answering 404.
std::string pathID(http::Request& req, http::Response& res) {
  // Callers must stop when the result is empty, as the response is already filled in. Checking the
  // id here also means the ::uuid casts in their queries get only ids that passed Valid.
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    res.Error("404 page not found", 404);
    return {};
  }
  return store::NormalizeID(raw);
}

// A refusal of the form's values, or nothing when they can be saved.
std::optional<std::string> refusal(const std::string& title, const std::string& body, const std::string& due) {
  // The first failing check gives the message: text limits, then missing values, then the date.
  // Title "Gutters" with due date "2026-02-30" passes the first two and is refused by ParseDate,
  // because that day does not exist.
  input::Check c;
  if (c.Text(kReminderTitle, title).Text(kReminderBody, body).refusal()) return c.refusal()->message;
  if (title.empty() || due.empty()) return "Title and due date are required";
  if (!rent::ParseDate(due)) return "Due date must be a date";
  return std::nullopt;
}

// Empty notes are stored as NULL, which scanListed reads back as a reminder without a body.
std::optional<std::string> bodyOrNull(const std::string& body) {
  return body.empty() ? std::nullopt : std::optional<std::string>(body);
}

}  // namespace

std::optional<ReminderMonth> reminderMonth(std::string_view text) {
  // Only the shape is checked here; adding "-01" lets ParseDate judge the digits and the month's
  // range, so "2026-13" gives nothing.
  if (text.size() != 7 || text[4] != '-') return std::nullopt;
  const auto first = rent::ParseDate(std::string(text) + "-01");
  if (!first) return std::nullopt;
  // Counting from the first of the month keeps month lengths out of it and carries over the year:
  // "2026-12" gives After "2027-01-01", Previous "2026-11" and Next "2027-01".
  const rent::Date next = rent::AddMonths(*first, 1), previous = rent::AddMonths(*first, -1);
  return ReminderMonth{std::string(text), std::string(text) + "-01", rent::FormatDate(next),
                       rent::FormatDate(previous).substr(0, 7), rent::FormatDate(next).substr(0, 7)};
}

void UIRemindersList(Handler& h, http::Request& req, http::Response& res) {
  html::RemindersData d;
  const std::string& owner = req.ctx.ownerID;
  d.Flash = req.Query("flash");
  // An error flash replaces an ordinary one when both are in the query; the "ERR:" prefix marks it
  // for the page.
  if (std::string err = req.Query("flashErr"); !err.empty()) d.Flash = "ERR:" + err;
  // Each reminder of a property is overdue by its property's today, the others by the account's.
  const jurisdiction::Todays todays = jurisdiction::Todays::At(h.clock().Now(), ownerJurisdiction(h, owner));
  d.Today = todays.Account();
  // A page continues one list from its cursor, "<due date>~<id>" of the last row shown before:
  // "later" the open ones, "older" the completed ones. Without either the page starts both.
  auto cursor = [&](const char* name) -> std::optional<std::pair<std::string, std::string>> {
    std::string v = req.Query(name);
    size_t tilde = v.find('~');
    // A malformed cursor counts as none, so the list starts from its beginning. Without these
    // checks the text would reach the ::date and ::uuid casts and end as a database error.
    if (tilde == std::string::npos || !rent::ParseDate(v.substr(0, tilde)) || !runtime::Valid(v.substr(tilde + 1)))
      return std::nullopt;
    return std::pair{v.substr(0, tilde), store::NormalizeID(v.substr(tilde + 1))};
  };
  const auto later = cursor("later");
  // "later" wins when both are given, so at most one cursor is set and a continued page queries
  // one list only.
  const auto older = later ? std::nullopt : cursor("older");
  d.Continued = later || older;
  // A month of due dates ("YYYY-MM"): both lists hold that month's reminders alone. The month bar
  // shows the asked month, else today's, with its counts.
  const std::optional<ReminderMonth> asked = reminderMonth(req.Query("month"));
  // A missing or malformed month falls back to the account's current one, "2026-03-01" giving
  // "2026-03". The dereference relies on Today being a "YYYY-MM-DD" date.
  const ReminderMonth shown = asked ? *asked : *reminderMonth(d.Today.substr(0, 7));
  if (asked) {
    d.Month = asked->Month;
    d.Continued = true;
  }
  d.MonthShown = shown.Month;
  d.PreviousMonth = shown.Previous;
  d.NextMonth = shown.Next;
  try {
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      // One page of one list (one more row than shown, to know whether another page follows).
      auto page = [&](bool completed, const std::optional<std::pair<std::string, std::string>>& from, int size,
                      std::vector<model::Reminder>& out, std::vector<std::string>& days) {
        // The comparison must follow the sort direction: open reminders run forward in date,
        // completed ones backward. Changing one without the other would repeat or skip rows
        // between pages.
        const char* cmp = completed ? "<" : ">";
        const char* dir = completed ? " DESC" : "";
        std::string sql = kListSelect + (completed ? "AND r.completed " : "AND NOT r.completed ");
        std::vector<store::Arg> args{store::Arg(q.OwnerID())};
        // Continues strictly past the cursor row: a further due date, or the same date with a
        // further id. Several reminders due on one day can thus be split across pages, and rows
        // added or removed earlier in the list do not shift the next page.
        if (from) {
          sql += std::string("AND (r.due_date ") + cmp + " $2::date OR (r.due_date = $2::date AND r.id " + cmp +
                 " $3::uuid)) ";
          args.emplace_back(from->first);
          args.emplace_back(from->second);
        }
        if (asked) {
          // Placeholder numbers depend on what is already bound: with the owner alone the month
          // takes $2 and $3, after a cursor it takes $4 and $5. They must be worked out before the
          // two values are added.
          const std::string n = std::to_string(args.size() + 1), m = std::to_string(args.size() + 2);
          sql += "AND r.due_date >= $" + n + "::date AND r.due_date < $" + m + "::date ";
          args.emplace_back(asked->First);
          args.emplace_back(asked->After);
        }
        // The id breaks ties between equal due dates, giving the fixed order the cursor depends
        // on. The limit is one above the page size, so 21 for open reminders and 11 for completed
        // ones.
        sql += std::string("ORDER BY r.due_date") + dir + ", r.id" + dir + " LIMIT " + std::to_string(size + 1);
        auto rows = q.Query(sql, args);
        while (rows.Next()) {
          Listed l = scanListed(rows, todays);
          // The two vectors grow in step: days[i] is the today for out[i].
          out.push_back(std::move(l.r));
          days.push_back(std::move(l.today));
        }
      };
      // With no cursor both lists are read; a "later" cursor skips the completed list and an
      // "older" cursor the open one.
      if (!older) page(false, later, kOpenRemindersPage, d.Open, d.OpenToday);
      if (!later) page(true, older, kCompletedRemindersPage, d.Completed, d.CompletedToday);
      // The shown month's counts, by the owner's date index over that month alone.
      static const std::string monthCount = periodCountSQL(
          "SELECT r.completed FROM reminders r WHERE r.owner_id = $1::uuid AND r.due_date >= $2::date AND "
          "r.due_date < $3::date",
          "COALESCE(SUM(CASE WHEN n.completed THEN 0 ELSE 1 END), 0), COALESCE(SUM(CASE WHEN n.completed THEN 1 "
          "ELSE 0 END), 0)");
      // Counts the whole shown month whatever the paging, even when the lists are not narrowed to
      // a month. COALESCE turns the NULL sum of an empty month into 0.
      q.QueryRow(monthCount, {q.OwnerID(), shown.First, shown.After}).Scan(d.MonthOpen, d.MonthCompleted);
    });
  } catch (const std::exception& e) {
    logging::Error("UIRemindersList", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  auto trim = [](std::vector<model::Reminder>& rows, std::vector<std::string>& days, size_t size, std::string& next) {
    // A list that fits, or was not queried, gets no cursor. Otherwise the extra row is cut first
    // and the cursor taken from the last row kept: of 21 open rows, the 20th makes the cursor and
    // the 21st opens the next page.
    if (rows.size() <= size) return;
    rows.resize(size);
    days.resize(size);
    next = rows.back().DueDate + "~" + rows.back().ID;
  };
  trim(d.Open, d.OpenToday, kOpenRemindersPage, d.LaterCursor);
  trim(d.Completed, d.CompletedToday, kCompletedRemindersPage, d.OlderCursor);
  render(res, req, [&](html::Html& out) { html::RemindersPage(out, req.ctx, d); });
}

void UIReminderNew(Handler&, http::Request& req, http::Response& res) {
  html::ReminderForm f;
  if (std::string r = req.Query("redirect"); r.starts_with("/app/")) f.Redirect = r;
  render(res, req, [&](html::Html& out) { html::ReminderFormPage(out, req.ctx, f); });
}

void UIReminderCreate(Handler& h, http::Request& req, http::Response& res) {
  html::ReminderForm f;
  // The form is filled before anything is checked, so a refusal can show the values as typed.
  f.Title = req.FormValue("title");
  f.Body = req.FormValue("body");
  f.DueDate = req.FormValue("due_date");
  if (std::string r = req.FormValue("redirect"); r.starts_with("/app/")) f.Redirect = r;
  auto refuse = [&](std::string message, int status) {
    f.Message = std::move(message);
    res.status = status;
    render(res, req, [&](html::Html& out) { html::ReminderFormPage(out, req.ctx, f); });
    // Set again after rendering, so the answer carries the refusal's status whatever render leaves
    // there.
    res.status = status;
  };
  if (auto why = refusal(f.Title, f.Body, f.DueDate)) return refuse(*why, 422);
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      createReminderTx(q, {}, f.Title, bodyOrNull(f.Body), f.DueDate, h.clock().Now());
    });
  } catch (const std::exception& e) {
    logging::Error("UIReminderCreate", {{"err", e.what()}});
    return refuse("Database error", 500);
  }
  // The hook is optional, and is reached only once the reminder has been saved.
  if (h.TrackUsage) h.TrackUsage("reminders_sent");
  uiRedirect(res, req, f.Redirect.empty() ? "/app/reminders?flash=flash.reminder_created" : f.Redirect);
}

void UIReminderEdit(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  std::optional<model::Reminder> r;
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      auto row = q.QueryRow("SELECT " + std::string(kReminderColumns) +
                                " FROM reminders r WHERE r.id = $1::uuid AND r.owner_id = $2::uuid",
                            {id, q.OwnerID()});
      // A missing row is caught here, inside the outer try, so that it ends as a 404 and not as a
      // database error. A reminder of another owner matches no row either and gets the same
      // answer.
      try {
        r = scanReminder(row);
      } catch (const store::NotFound&) {
      }
    });
  } catch (const std::exception& e) {
    logging::Error("UIReminderEdit", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!r) return res.Error("404 page not found", 404);
  html::ReminderForm f{r->ID, r->Title, r->Body, r->DueDate, "", ""};
  render(res, req, [&](html::Html& out) { html::ReminderFormPage(out, req.ctx, f); });
}

void UIReminderUpdate(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  html::ReminderForm f{id, req.FormValue("title"), req.FormValue("body"), req.FormValue("due_date"), "", ""};
  if (auto why = refusal(f.Title, f.Body, f.DueDate)) {
    f.Message = *why;
    render(res, req, [&](html::Html& out) { html::ReminderFormPage(out, req.ctx, f); });
    res.status = 422;
    return;
  }
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The owner is part of the condition, so the row count tells whether this owner has such a
      // reminder; 0 becomes a 404 below.
      n = q.Exec(
          "UPDATE reminders SET title = $3, body = $4, due_date = $5::date, updated_at = $6 "
          "WHERE id = $1::uuid AND owner_id = $2::uuid",
          {id, q.OwnerID(), f.Title, bodyOrNull(f.Body), f.DueDate, h.clock().Now()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIReminderUpdate", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (n == 0) return res.Error("404 page not found", 404);
  const std::string ret = req.FormValue("return");
  uiRedirect(res, req,
             (ret.size() >= 5 && ret.starts_with("/app/") ? ret : std::string("/app/reminders")) +
                 "?flash=flash.reminder_updated");
}

void UIReminderDelete(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      n = q.Exec("DELETE FROM reminders WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("UIReminderDelete", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  // Deleting the same reminder a second time matches no row and answers 404.
  if (n == 0) return res.Error("404 page not found", 404);
  res.status = 200;
}

void UIReminderToggle(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = pathID(req, res);
  if (id.empty()) return;
  // The account's rules are the fallback for today when the reminder has no tenancy or property,
  // or when looking up its rules finds nothing.
  const jurisdiction::Config& account = ownerJurisdiction(h, req.ctx.ownerID);
  std::string today;
  std::optional<model::Reminder> r;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The right-hand sides see the row as it was: an open reminder gets the current time as
      // completed_at, a completed one gets NULL. RETURNING gives the row after the flip, so
      // r->Completed below is the new state.
      auto row = q.QueryRow(
          "UPDATE reminders SET completed = NOT completed, completed_at = CASE WHEN completed THEN NULL ELSE $3 END, "
          "updated_at = $3 WHERE id = $1::uuid AND owner_id = $2::uuid RETURNING " +
              std::string(kReminderReturning),
          {id, q.OwnerID(), h.clock().Now()});
      try {
        r = scanReminder(row);
      } catch (const store::NotFound&) {
        // Leaves r empty, which becomes the 404 after the block, and skips the follow-up.
        return;
      }
      // Its today, as the list reads it: its tenancy's property's, else its own property's, else
      // the account's.
      const jurisdiction::Config* rules = &account;
      // When a lookup throws NotFound the assignment never happens, so rules still points at the
      // account's.
      try {
        if (!r->TenancyID.empty()) rules = &jurisdiction::ForTenancyID(q, r->TenancyID);
        else if (!r->PropertyID.empty()) rules = &jurisdiction::ForPropertyID(q, r->PropertyID);
      } catch (const store::NotFound&) {
      }
      today = rules->Now(h.clock()).DateText();
      // Ticking off a tenancy's routine inspection starts the next one, the property's interval on.
      if (r->Completed && r->Title == tenancy::kInspectionTitle && !r->TenancyID.empty())
        if (const jurisdiction::Config& rules = jurisdiction::ForTenancyID(q, r->TenancyID);
            auto d = rent::ParseDate(rules.Now(h.clock()).DateText())) {
          // The next date counts from today in the property's jurisdiction, not from the old due
          // date, so a late tick moves the schedule. Days past a month's end run on into the next:
          // with a three month interval, 2024-11-30 gives 2025-03-02.
          q.Exec(
              "INSERT INTO reminders (owner_id, tenancy_id, title, body, due_date, created_at, updated_at) "
              "VALUES ($1::uuid, $2::uuid, $3, $4, $5::date, $6, $6)",
              {q.OwnerID(), r->TenancyID, std::string(tenancy::kInspectionTitle), tenancy::InspectionBody(rules),
               rent::FormatDate(rent::AddMonths(*d, tenancy::InspectionIntervalMonths(rules))), h.clock().Now()});
        }
    });
  } catch (const std::exception& e) {
    logging::Error("UIReminderToggle", {{"err", e.what()}});
    return res.Error("database error", 500);
  }
  if (!r) return res.Error("404 page not found", 404);
  render(res, req, [&](html::Html& out) { html::ReminderRow(out, req.ctx, *r, today); });
}

}  // namespace handler
