// The rent roll page and its CSV download.
#pragma once
#include <string>
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIPMRentRoll(Handler& h, http::Request& req, http::Response& res);     // GET /app/pm/rentroll
void UIPMRentRollCSV(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/rentroll.csv

// The CSV records of the manager's roll (header first), each through money::csvRecord; names and
// addresses are outside text. currencyCode heads the rent column. Throws the store's errors.
std::string pmRentRollCSV(Handler& h, std::string_view managerID, std::string_view currencyCode);

}  // namespace handler
