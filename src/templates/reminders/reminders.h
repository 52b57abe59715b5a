// The reminders pages: the list with tick-off, edit and delete in place, the row a tick answers
// with, and the add/edit form.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/context.h"
#include "model/reminder.h"
#include "templates/html.h"

namespace html {

struct RemindersData {
  std::vector<model::Reminder> Open;       // one page of open ones, earliest due first
  std::vector<model::Reminder> Completed;  // one page of completed ones, most recently due first
  std::string LaterCursor;                 // non-empty: a link to the next page of open ones
  std::string OlderCursor;                 // non-empty: a link to the next page of completed ones
  bool Continued = false;                  // a later or older page (never the empty state)
  std::string Today;                       // "YYYY-MM-DD" in the owner's jurisdiction
  // Each listed row's today (its property's, else the account's), in the order of Open and Completed.
  std::vector<std::string> OpenToday, CompletedToday;
  std::string Flash;
  std::string Month;  // "YYYY-MM": the lists hold this month's alone; empty: all
  // The month bar: the month shown ("YYYY-MM", today's without Month), its reminders counted in
  // SQL, and the months either side.
  std::string MonthShown, PreviousMonth, NextMonth;
  std::int64_t MonthOpen = 0, MonthCompleted = 0;
};

// GET /app/reminders.
void RemindersPage(Html& h, const http::RequestContext& ctx, const RemindersData& d);
// The fragment a tick answers with, in place of the row.
void ReminderRow(Html& h, const http::RequestContext& ctx, const model::Reminder& r, std::string_view today);

// The values the form shows: a reminder being edited, or what the user typed in a refused post.
struct ReminderForm {
  std::string ID;  // empty: adding
  std::string Title, Body, DueDate;
  std::string Redirect;  // create: where to go afterwards (kept through a refused post)
  std::string Message;   // a refusal shown above the form
};
void ReminderFormPage(Html& h, const http::RequestContext& ctx, const ReminderForm& f);

}  // namespace html
