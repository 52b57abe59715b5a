// The calendar: GET /app/calendar.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/todays.h"
#include "templates/dashboard/calendar.h"

namespace handler {

// GET /app/calendar?from=&after=: the owner's scheduled inspections, tenancy ends and open reminders
// from today to 60 days on, each on the days of its property's zone (a reminder tied to no property,
// directly or through its tenancy, on the account's), a fortnight at a time from `from` (the
// window's first day when it is missing, malformed or outside the window) with the period's count
// and links to the earlier and later periods; a period of more events than a page continues from
// the `after` cursor (a malformed one reads the period's first page); 500 "database error" when a
// read fails.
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

// The calendar's days: each event's today and the kCalendarWindowDays after it, shown
// kCalendarPeriodDays at a time.
inline constexpr int kCalendarWindowDays = 60;
inline constexpr int kCalendarPeriodDays = 14;

// The todays the calendar reads its events against: each jurisdiction's, for the events of a
// property in that jurisdiction, and the account's, for the events tied to no property.
using CalendarDays = jurisdiction::Todays;

// The days the page covers, "YYYY-MM-DD" both included: from the earliest today of the account
// and of its properties' zones to kCalendarWindowDays after the latest.
struct CalendarWindow {
  std::string First, Last;
};
// The window of one today.
CalendarWindow calendarWindow(const std::string& today);
// The owner's window: the account's today's alone while every zone is on that day (nothing read),
// else with the todays of the zones of the owner's properties (one statement, in the owner's read
// scope), the days of the zones of none of them set to the account's (so that days in use on one
// date are Uniform). Throws the store's errors.
CalendarWindow calendarWindow(Handler& h, const std::string& ownerID, CalendarDays& days);

// Up to `limit` events of the window of one today ("YYYY-MM-DD", every zone's) after the cursor
// (all when limit is below 0), in the owner's read scope: sorted by date (inspections, then tenancy
// ends, then reminders on one date, each by its own time), with DaysUntil and DisplayDate filled,
// and the cursor of the next page when more follow. One statement, reading the page's rows. Throws
// the store's errors.
struct CalendarPageRead {
  std::vector<html::CalendarEvent> Events;
  std::string LaterCursor;
};
CalendarPageRead loadCalendarPage(Handler& h, const std::string& ownerID, const std::string& today,
                                  const CalendarCursor& after, int limit);

// A period of the calendar's window, "YYYY-MM-DD" days both included, with the first days of the
// periods before and after it (empty at the window's ends).
struct CalendarPeriod {
  std::string From, To;
  std::string Earlier, Later;
};
// The period that starts at `from` when it is a day of the window after its first, else at its
// first; it ends kCalendarPeriodDays on or at the window's end. The earlier period ends the day
// before it (starting no earlier than the window). Throws std::invalid_argument for a malformed
// window.
CalendarPeriod calendarPeriod(const CalendarWindow& window, std::string_view from);

// The events of the period's days alone (a cursor before the period reads its start), each within
// kCalendarWindowDays of its own today, as loadCalendarPage reads them: the rows read are the
// period's, whatever the rest of the portfolio holds. With `count`, the period's events counted in
// SQL in the same transaction.
CalendarPageRead loadCalendarPeriod(Handler& h, const std::string& ownerID, const CalendarDays& days,
                                    const CalendarPeriod& period, const CalendarCursor& after, int limit,
                                    std::int64_t* count = nullptr);

// Every event of the window of one today, as loadCalendarPage with no limit.
std::vector<html::CalendarEvent> loadCalendarEvents(Handler& h, const std::string& ownerID, const std::string& today);

}  // namespace handler
