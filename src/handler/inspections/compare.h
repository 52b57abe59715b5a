// A tenancy's move-in inspection beside its move-out inspection, room by room, and the blank form
// for inspecting a property without a connection.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// The date's digits and hyphens; today when none are left.
std::string safeFilenameDate(std::string_view date, std::string_view today);

// GET /app/tenancies/{id}/inspection-comparison
void UIInspectionComparison(Handler& h, http::Request& req, http::Response& res);
// GET /app/inspections/{id}/blank.pdf
void UIInspectionBlankPDF(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
