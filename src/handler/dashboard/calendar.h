// The calendar: GET /app/calendar.
#pragma once
#include <string>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/dashboard/calendar.h"

namespace handler {

// GET /app/calendar: the owner's scheduled inspections, tenancy ends and open reminders from today
// to 60 days on, on New Zealand dates; 500 "database error" when a read fails.
void UICalendarPage(Handler& h, http::Request& req, http::Response& res);

// The events of the window starting at today ("YYYY-MM-DD") in the owner's read scope: sorted by
// date (inspections, then tenancy ends, then reminders on one date), with DaysUntil and
// DisplayDate filled. Throws the store's errors.
std::vector<html::CalendarEvent> loadCalendarEvents(Handler& h, const std::string& ownerID, const std::string& today);

}  // namespace handler
