// The reminder record's shared reads and the reminders JSON API.
#include "handler/reminders/reminders.h"

#include <nlohmann/json.hpp>

#include "handler/json.h"
#include "model/tenancy.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "runtime/log.h"
#include "store/store.h"

namespace handler {

// Serves an owner's reminders as JSON and holds the row reading and insert behind them. The
// handlers check the path id, query or body before touching the database, then run their SQL
// inside an owner scope and write the answer after the scope has closed. A result that is not an
// error, such as a link that is not the owner's, leaves the scope in a local variable and becomes
// a 404 afterwards; an exception is logged and becomes a 500. Rows returned by a select, insert or
// update go through scanReminder, then reminderJSON. The SQL names the owner as well as the id, so
// another owner's reminder gets the same 404 as one that does not exist.
const std::string_view kReminderColumns =
    "r.id::text, r.owner_id::text, r.property_id::text, r.tenant_id::text, r.tenancy_id::text, r.title, r.body, "
    "r.due_date::text, r.completed, r.completed_at, r.created_at, r.updated_at";
// Columns are read by position, so a new column goes into both lists and into the Scan call of
// scanReminder at the same place.
const std::string_view kReminderReturning =
    "id::text, owner_id::text, property_id::text, tenant_id::text, tenancy_id::text, title, body, due_date::text, "
    "completed, completed_at, created_at, updated_at";

// Throws store::NotFound when a single-row statement returned nothing; UpdateReminder relies on
// this.
model::Reminder scanReminder(store::Row& row) {
  model::Reminder r;
  // These four columns can be null, so they are read as optionals first. A null link becomes an
  // empty string in the record.
  std::optional<std::string> property, tenant, tenancy, body;
  row.Scan(r.ID, r.OwnerID, property, tenant, tenancy, r.Title, body, r.DueDate, r.Completed, r.CompletedAt,
           r.CreatedAt, r.UpdatedAt);
  r.ID = store::NormalizeID(r.ID);
  r.OwnerID = store::NormalizeID(r.OwnerID);
  r.PropertyID = property ? store::NormalizeID(*property) : "";
  r.TenantID = tenant ? store::NormalizeID(*tenant) : "";
  r.TenancyID = tenancy ? store::NormalizeID(*tenancy) : "";
  // Keeps null notes apart from empty ones, since Body is "" for both.
  r.HasBody = body.has_value();
  r.Body = body.value_or("");
  // Keeps only the day when the text carries more, so "2026-03-04 00:00:00" becomes "2026-03-04".
  if (r.DueDate.size() > 10) r.DueDate.resize(10);
  return r;
}

// Looks up the present links one after another and stops at the first that fails. No links at all
// counts as owned.
bool reminderLinksOwned(store::Querier& q, const ReminderLinks& links) {
  auto owned = [&](const char* table, const std::optional<std::string>& id) {
    if (!id) return true;
    // Tested before the query, because text that is not a UUID would make the ::uuid cast raise a
    // database error instead of a plain false.
    if (!runtime::Valid(*id)) return false;
    bool found = false;
    // The table name is joined into the SQL because a name cannot be a bound parameter; it comes
    // only from the three literals below, while the id and owner are bound.
    q.QueryRow(std::string("SELECT true FROM ") + table + " WHERE id = $1::uuid AND owner_id = $2::uuid",
               {store::NormalizeID(*id), q.OwnerID()})
        .TryScan(found);
    return found;
  };
  return owned("properties", links.PropertyID) && owned("tenants", links.TenantID) &&
         owned("tenancies", links.TenancyID);
}

namespace {

using nlohmann::json;

// Null links, null notes and an unset completion time leave their key out instead of writing null.
// Empty notes still appear, as "body": "".
json reminderJSON(const model::Reminder& r) {
  json j = {{"id", r.ID}, {"owner_id", r.OwnerID}};
  if (!r.PropertyID.empty()) j["property_id"] = r.PropertyID;
  if (!r.TenantID.empty()) j["tenant_id"] = r.TenantID;
  if (!r.TenancyID.empty()) j["tenancy_id"] = r.TenancyID;
  j["title"] = r.Title;
  if (r.HasBody) j["body"] = r.Body;
  j["due_date"] = r.DueDate;
  j["completed"] = r.Completed;
  if (r.CompletedAt) j["completed_at"] = model::rfc3339(*r.CompletedAt);
  j["created_at"] = model::rfc3339(r.CreatedAt);
  j["updated_at"] = model::rfc3339(r.UpdatedAt);
  return j;
}

// An optional text of the body: absent or null gives nothing; a value that is not text fails.
bool optionalText(const json& j, const char* key, std::optional<std::string>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A missing or null key also returns true and leaves out empty. The caller's empty check then
// answers 422, while a value of the wrong type, such as "title": 5, gives false and a 400.
bool requiredText(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// The path's reminder id in lower case; empty after answering 400 "invalid id".
std::string reminderID(http::Request& req, http::Response& res) {
  std::string raw = req.Param("id");
  if (!runtime::Valid(raw)) {
    writeJSONError(res, 400, "invalid id");
    return {};
  }
  return store::NormalizeID(raw);
}

constexpr std::string_view kDateError = "due_date must be a date (YYYY-MM-DD)";
constexpr std::string_view kRequired = "title and due_date required";

}  // namespace

model::Reminder createReminderTx(store::Querier& q, const ReminderLinks& links, const std::string& title,
                                 const std::optional<std::string>& body, const std::string& dueDate,
                                 runtime::TimePoint now) {
  auto norm = [](const std::optional<std::string>& id) {
    return id ? std::optional<std::string>(store::NormalizeID(*id)) : std::nullopt;
  };
  // Neither id nor completed is listed, so the database fills them in, and RETURNING brings them
  // back. $8 is used twice, which makes created_at and updated_at equal on a new row.
  auto row = q.QueryRow(
      "INSERT INTO reminders (owner_id, property_id, tenant_id, tenancy_id, title, body, due_date, "
      "created_at, updated_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5, $6, $7::date, $8, $8) RETURNING " +
          std::string(kReminderReturning),
      {q.OwnerID(), norm(links.PropertyID), norm(links.TenantID), norm(links.TenancyID), title, body, dueDate, now});
  return scanReminder(row);
}

void ListReminders(Handler& h, http::Request& req, http::Response& res) {
  const std::string dueBefore = req.Query("due_before");
  // Only the exact text "true" includes completed reminders; any other value lists the open ones.
  const bool all = req.Query("completed") == "true";
  if (!dueBefore.empty() && !rent::ParseDate(dueBefore))
    return writeJSONError(res, 422, "due_before must be a date (YYYY-MM-DD)");
  // Starts as an array so that an owner without matches gets [] and not null.
  json out = json::array();
  try {
    h.DB->WithOwnerRead(req.ctx.ownerID, [&](store::Querier& q) {
      std::string sql = "SELECT " + std::string(kReminderColumns) + " FROM reminders r WHERE r.owner_id = $1::uuid";
      std::vector<store::Arg> args{store::Arg(q.OwnerID())};
      if (!all) sql += " AND NOT r.completed";
      if (!dueBefore.empty()) {
        // The day itself is included: due_before=2026-03-04 still lists a reminder due on 4 March.
        // $2 exists only in this branch, so its argument is added here too.
        sql += " AND r.due_date <= $2::date";
        args.emplace_back(dueBefore);
      }
      sql += " ORDER BY r.due_date, r.created_at";
      auto rows = q.Query(sql, args);
      while (rows.Next()) out.push_back(reminderJSON(scanReminder(rows)));
    });
  } catch (const std::exception& e) {
    logging::Error("ListReminders", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  writeJSON(res, 200, out);
}

void CreateReminder(Handler& h, http::Request& req, http::Response& res) {
  // With exceptions turned off, unparsable text gives a discarded value, which fails the is_object
  // test below and is answered with 400.
  json j = json::parse(req.body, nullptr, false);
  ReminderLinks links;
  std::string title, due;
  std::optional<std::string> body;
  if (!j.is_object() || !optionalText(j, "property_id", links.PropertyID) ||
      !optionalText(j, "tenant_id", links.TenantID) || !optionalText(j, "tenancy_id", links.TenancyID) ||
      !requiredText(j, "title", title) || !optionalText(j, "body", body) || !requiredText(j, "due_date", due))
    return writeJSONError(res, 400, "invalid JSON");
  // Length and encoding come before the required check, so an overlong title without a due date is
  // refused for its length.
  if (auto r = input::Check{}.Text(kReminderTitle, title).Text(kReminderBody, body).refusal())
    return input::writeRefusal(res, *r);
  if (title.empty() || due.empty()) return writeJSONError(res, 422, kRequired);
  if (!rent::ParseDate(due)) return writeJSONError(res, 422, kDateError);
  bool missing = false;
  model::Reminder r;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The ownership check shares the insert's transaction. Returning early writes nothing, and
      // the flag turns into the 404 below.
      if (!reminderLinksOwned(q, links)) {
        missing = true;
        return;
      }
      r = createReminderTx(q, links, title, body, due, h.clock().Now());
    });
  } catch (const std::exception& e) {
    logging::Error("CreateReminder", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  if (missing) return writeJSONError(res, 404, "property, tenant or tenancy not found");
  writeJSON(res, 201, reminderJSON(r));
}

// Replaces the whole editable record: leaving out body clears the notes, and leaving out completed
// stores false. Links are not read from the body and stay as they are.
void UpdateReminder(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = reminderID(req, res);
  if (id.empty()) return;
  json j = json::parse(req.body, nullptr, false);
  std::string title, due;
  std::optional<std::string> body;
  bool completed = false;
  if (!j.is_object() || !requiredText(j, "title", title) || !optionalText(j, "body", body) ||
      !requiredText(j, "due_date", due))
    return writeJSONError(res, 400, "invalid JSON");
  if (auto it = j.find("completed"); it != j.end() && !it->is_null()) {
    if (!it->is_boolean()) return writeJSONError(res, 400, "invalid JSON");
    completed = it->get<bool>();
  }
  if (auto r = input::Check{}.Text(kReminderTitle, title).Text(kReminderBody, body).refusal())
    return input::writeRefusal(res, *r);
  if (title.empty() || due.empty()) return writeJSONError(res, 422, kRequired);
  if (!rent::ParseDate(due)) return writeJSONError(res, 422, kDateError);
  std::optional<model::Reminder> r;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // In the CASE, completed is the value before the update. Sending true for a reminder already
      // completed on 1 March therefore keeps that time, and only the step from open to completed
      // records now.
      auto row = q.QueryRow(
          "UPDATE reminders SET title = $3, body = $4, due_date = $5::date, completed = $6, "
          "completed_at = CASE WHEN $6 AND NOT completed THEN $7 ELSE completed_at END, updated_at = $7 "
          "WHERE id = $1::uuid AND owner_id = $2::uuid RETURNING " +
              std::string(kReminderReturning),
          {id, q.OwnerID(), title, body, due, completed, h.clock().Now()});
      model::Reminder got;
      try {
        got = scanReminder(row);
      } catch (const store::NotFound&) {
        return;
      }
      r = std::move(got);
    });
  } catch (const std::exception& e) {
    logging::Error("UpdateReminder", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  if (!r) return writeJSONError(res, 404, "reminder not found");
  writeJSON(res, 200, reminderJSON(*r));
}

void DeleteReminder(Handler& h, http::Request& req, http::Response& res) {
  const std::string id = reminderID(req, res);
  if (id.empty()) return;
  std::int64_t n = 0;
  try {
    h.DB->WithOwner(req.ctx.ownerID, [&](store::Querier& q) {
      // The count of deleted rows is the only sign of a missing reminder, so a second delete of
      // the same id gets 404.
      n = q.Exec("DELETE FROM reminders WHERE id = $1::uuid AND owner_id = $2::uuid", {id, q.OwnerID()});
    });
  } catch (const std::exception& e) {
    logging::Error("DeleteReminder", {{"err", e.what()}});
    return writeJSONError(res, 500, "database error");
  }
  if (n == 0) return writeJSONError(res, 404, "reminder not found");
  res.status = 204;
}

}  // namespace handler
