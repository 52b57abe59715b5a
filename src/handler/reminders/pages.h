// The reminders pages under /app/reminders: the list (open ones a page at a time, earliest due
// first, behind "Later"; completed ones behind "Older"; ?month=YYYY-MM both of that month's alone,
// with a bar of the month's counts and links to the months either side), the add and edit form and
// its posts, delete and the tick box.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// Open and completed reminders a page of the list shows (a row with its buttons is some 1.4 kB: a
// page stays under 100 kB). The first page holds the first of each; "Later" pages continue the
// open ones alone, "Older" pages the completed ones alone.
inline constexpr int kOpenRemindersPage = 20;
inline constexpr int kCompletedRemindersPage = 10;

// A month of due dates: "YYYY-MM", its first day, the first day after it, and the months either
// side ("YYYY-MM"). Nothing for a text that is not a month.
struct ReminderMonth {
  std::string Month, First, After, Previous, Next;
};
std::optional<ReminderMonth> reminderMonth(std::string_view text);

void UIRemindersList(Handler& h, http::Request& req, http::Response& res);
void UIReminderNew(Handler& h, http::Request& req, http::Response& res);
// POST /app/reminders: a refused post shows the form again as typed; success goes to the form's
// `redirect` when it is an application path ("/app/..."), else to the list.
void UIReminderCreate(Handler& h, http::Request& req, http::Response& res);
void UIReminderEdit(Handler& h, http::Request& req, http::Response& res);
// POST /app/reminders/{id}: title, notes and due date; completion and links stay.
void UIReminderUpdate(Handler& h, http::Request& req, http::Response& res);
void UIReminderDelete(Handler& h, http::Request& req, http::Response& res);
// POST /app/reminders/{id}/toggle: flips completion and answers the row; ticking a tenancy's
// "Routine inspection due" files the next one three calendar months after today.
void UIReminderToggle(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
