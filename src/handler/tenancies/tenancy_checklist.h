// The move-in checklist of a tenancy: the page and its whole-form save (also the page's
// background save, answered 200 with no body).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "handler/input.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// GET /app/tenancies/{id}/checklist
void UITenancyChecklistGet(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies/{id}/checklist
void UITenancyChecklistPost(Handler& h, http::Request& req, http::Response& res);

// What the checklists answer to a date or amount they cannot store; nothing is written.
inline constexpr std::string_view kChecklistBadInput = "Dates must be YYYY-MM-DD and amounts in dollars, e.g. 1200.50.";

// A checklist form's date field: nothing when empty; false in ok when it is not a real YYYY-MM-DD.
std::optional<std::string> checklistFormDate(const http::Request& req, std::string_view field, bool& ok);
// A stored checklist date as "YYYY-MM-DD": the cloud database keeps these columns as timestamps
// (midnight in the session's zone), whose text carries the time as well.
void checklistDateOnly(std::optional<std::string>& v);
// A checklist form's dollar amount as cents: nothing when empty; false in ok for text the money
// reader refuses, a negative amount or one beyond the 32-bit cent columns.
std::optional<std::int32_t> checklistFormCents(const http::Request& req, std::string_view field, bool& ok);

// A checklist form's text field: nothing when empty; checked in c as readable text of at most 5,000
// characters ("meter_notes" is named "Meter notes").
std::optional<std::string> checklistFormText(const http::Request& req, std::string_view field, input::Check& c);

}  // namespace handler
