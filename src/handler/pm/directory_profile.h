// The property manager's public directory listing, as the settings page's directory tab posts it.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

// POST /app/settings/pm-directory: stores the listing on the owner's row (a region is required).
void UISettingsPMDirectoryProfile(Handler& h, http::Request& req, http::Response& res);

// The service areas of the form: split at newlines and commas, trimmed, empty pieces dropped,
// at most the first five.
std::vector<std::string> directoryServiceAreas(std::string_view field);
// A management fee in percent: empty, not a number, or outside 0-100 gives nothing.
std::optional<double> directoryFee(std::string_view field);

}  // namespace handler
