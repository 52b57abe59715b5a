// The calendar page (GET /app/calendar): inspections, tenancy ends and reminders of the next 60 days.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct CalendarEvent {
  std::string ID;
  std::string Kind;  // "inspection", "tenancy_end" or "reminder"
  std::string Label;
  std::string DateStr;      // "YYYY-MM-DD"
  std::string DisplayDate;  // "Wed 5 Mar 2025"
  int DaysUntil = 0;        // calendar days from the today of its zone, 0 to 60
  std::string LinkURL;
};

// A page of the calendar: a period of its days (From to To, "YYYY-MM-DD", and as shown), the
// period's events counted in SQL, one page of them, the address of the period's next page (empty
// on its last), whether this page follows an earlier one of the period, and the addresses of the
// period's first page and of the earlier and later periods (empty where there is none).
struct CalendarPageData {
  std::vector<CalendarEvent> Events;
  std::string LaterURL;
  bool Continued = false;
  std::string From, To, FromDisplay, ToDisplay;
  std::int64_t Count = 0;
  bool FirstPeriod = true;    // the period starts today
  bool NothingLater = false;  // nothing at all from the period's start to the window's end
  std::string PeriodURL, EarlierPeriodURL, LaterPeriodURL;
};
void CalendarPage(Html& h, const http::RequestContext& ctx, const CalendarPageData& d);

std::string calendarEventDot(std::string_view kind);
std::string calendarKindLabel(const http::RequestContext& ctx, std::string_view kind);
// "text-red-600" up to 3 days, "text-amber-700" for 4 to 7, "text-gray-500" beyond.
std::string calendarUrgencyClass(int days);
std::string calendarDaysLabel(const http::RequestContext& ctx, int days);

}  // namespace html
