// The calendar: GET /app/calendar.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/dashboard/calendar.h"

namespace handler {

// GET /app/calendar?from=&after=: the owner's scheduled inspections, tenancy ends and open reminders
// from today to 60 days on, on the dates of the account's zone, a fortnight at a time from `from` (today when it
// is missing, malformed or outside the window) with the period's count and links to the earlier
// and later periods; a period of more events than a page continues from the `after` cursor (a
// malformed one reads the period's first page); 500 "database error" when a read fails.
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
// The calendar's days: today and the kCalendarWindowDays after it, shown kCalendarPeriodDays at a time.
inline constexpr int kCalendarWindowDays = 60;
inline constexpr int kCalendarPeriodDays = 14;

// A period of the calendar's window, "YYYY-MM-DD" days both included, with the first days of the
// periods before and after it (empty at the window's ends).
struct CalendarPeriod {
  std::string From, To;
  std::string Earlier, Later;
};
// The period that starts at `from` when it is a day of the window after today, else at today; it
// ends kCalendarPeriodDays on or at the window's end. The earlier period ends the day before it
// (starting no earlier than today). Throws std::invalid_argument for a malformed today.
CalendarPeriod calendarPeriod(const std::string& today, std::string_view from);

// As loadCalendarPage over the period's days alone (a cursor before the period reads its start):
// the rows read are the period's, whatever the rest of the portfolio holds. With `count`, the
// period's events counted in SQL in the same transaction.
CalendarPageRead loadCalendarPeriod(Handler& h, const std::string& ownerID, const std::string& today,
                                    const CalendarPeriod& period, const CalendarCursor& after, int limit,
                                    std::int64_t* count = nullptr);

// Every event of the window, as loadCalendarPage with no limit.
std::vector<html::CalendarEvent> loadCalendarEvents(Handler& h, const std::string& ownerID, const std::string& today);

}  // namespace handler
