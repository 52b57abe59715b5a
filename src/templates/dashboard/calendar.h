// The calendar page (GET /app/calendar): inspections, tenancy ends and reminders of the next 60 days.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "http/context.h"
#include "templates/html.h"

namespace html {

struct CalendarEvent {
  std::string ID;
  std::string Kind;         // "inspection", "tenancy_end" or "reminder"
  std::string Label;
  std::string DateStr;      // "YYYY-MM-DD"
  std::string DisplayDate;  // "Wed 5 Mar 2025"
  int DaysUntil = 0;        // calendar days from today in New Zealand, 0 to 60
  std::string LinkURL;
};

// A page of the calendar: its events, the address of the next page (empty on the last) and
// whether this page follows an earlier one.
struct CalendarPageData {
  std::vector<CalendarEvent> Events;
  std::string LaterURL;
  bool Continued = false;
};
void CalendarPage(Html& h, const http::RequestContext& ctx, const CalendarPageData& d);

std::string calendarEventDot(std::string_view kind);
std::string calendarKindLabel(const http::RequestContext& ctx, std::string_view kind);
// "text-red-600" up to 3 days, "text-amber-700" for 4 to 7, "text-gray-500" beyond.
std::string calendarUrgencyClass(int days);
std::string calendarDaysLabel(const http::RequestContext& ctx, int days);

}  // namespace html
