// The calendar: GET /app/calendar.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/dashboard/calendar.h"

namespace handler {

// GET /app/calendar?after=: the owner's scheduled inspections, tenancy ends and open reminders from
// today to 60 days on, on New Zealand dates, a page at a time (later pages from the `after`
// cursor; a malformed one reads the first); 500 "database error" when a read fails.
void UICalendarPage(Handler& h, http::Request& req, http::Response& res);

// Where a later page of the calendar starts: the last event shown, as its day, its source's place
// in a day (0 inspection, 1 tenancy end, 2 reminder), its own time and its id ("d|r|t|id"); empty
// (false) for a text that is not one.
struct CalendarCursor {
  std::string day, at, id;
  int rank = 0;
  explicit operator bool() const { return !id.empty(); }
};
CalendarCursor calendarCursor(std::string_view text);

// Up to `limit` events of the window starting at today ("YYYY-MM-DD") after the cursor (all when
// limit is below 0), in the owner's read scope: sorted by date (inspections, then tenancy ends,
// then reminders on one date, each by its own time), with DaysUntil and DisplayDate filled, and
// the cursor of the next page when more follow. One statement, reading the page's rows. Throws the
// store's errors.
struct CalendarPageRead {
  std::vector<html::CalendarEvent> Events;
  std::string LaterCursor;
};
CalendarPageRead loadCalendarPage(Handler& h, const std::string& ownerID, const std::string& today,
                                  const CalendarCursor& after, int limit);
// Every event of the window, as loadCalendarPage with no limit.
std::vector<html::CalendarEvent> loadCalendarEvents(Handler& h, const std::string& ownerID, const std::string& today);

}  // namespace handler
