// Reminders: an owner's dated to-dos, optionally about a property, tenant or tenancy. The record's
// reads and writes every reminder screen shares, and the JSON API under /reminders.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "handler/input.h"
#include "http/request.h"
#include "http/response.h"
#include "model/reminder.h"
#include "runtime/clock.h"

namespace store {
class Querier;
class Row;
}  // namespace store

namespace handler {

// The columns a Reminder is read from, in the order scanReminder expects (alias r).
extern const std::string_view kReminderColumns;
// The same columns unqualified, for RETURNING of a write.
extern const std::string_view kReminderReturning;
// Fills a Reminder from a row of kReminderColumns (ids in lower case).
model::Reminder scanReminder(store::Row& row);

// The links of a new reminder; each, when present, must name a row of the owner.
struct ReminderLinks {
  std::optional<std::string> PropertyID, TenantID, TenancyID;
};

// True when every present link names the owner's own property, tenant and tenancy (ids lower case).
bool reminderLinksOwned(store::Querier& q, const ReminderLinks& links);

// Adds a reminder in the caller's owner-scope transaction, created and updated at now, linked as
// given (the caller checks the links with reminderLinksOwned first); returns it as stored.
// Validates nothing else.
model::Reminder createReminderTx(store::Querier& q, const ReminderLinks& links, const std::string& title,
                                 const std::optional<std::string>& body, const std::string& dueDate,
                                 runtime::TimePoint now);

// A reminder's title and notes as every screen and the API read them.
inline constexpr input::Field kReminderTitle{"title", "Title", 200};
inline constexpr input::Field kReminderBody{"body", "Notes", input::kNotesChars};

// GET /reminders: open reminders (all with completed=true), due on or before due_before when given,
// earliest due first. POST /reminders, PUT /reminders/{id}, DELETE /reminders/{id}.
void ListReminders(Handler& h, http::Request& req, http::Response& res);
void CreateReminder(Handler& h, http::Request& req, http::Response& res);
void UpdateReminder(Handler& h, http::Request& req, http::Response& res);
void DeleteReminder(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
