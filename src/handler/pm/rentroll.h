// The rent roll page and its CSV download.
#pragma once
#include <string>
#include <string_view>

#include "handler/csv_download.h"
#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/pm/rentroll.h"

namespace handler {

void UIPMRentRoll(Handler& h, http::Request& req, http::Response& res);     // GET /app/pm/rentroll?page=N
void UIPMRentRollCSV(Handler& h, http::Request& req, http::Response& res);  // GET /app/pm/rentroll.csv

// Page `page` (from 1, cut to the last) of the manager's roll in pages of html::kListPageSize
// rows: the whole roll's figures, and each landlord contact on the page with its figures over the
// whole roll and its rows on the page. Throws the store's errors.
html::PMRentRollData loadPMRentRollPage(Handler& h, std::string_view managerID, int page);

// The CSV records of the manager's roll (header first), each through money::csvRecord, written to
// out as they are made; names and addresses are outside text. currencyCode heads the rent column.
// Throws the store's errors.
void pmRentRollCSV(Handler& h, std::string_view managerID, std::string_view currencyCode, CSVDownload& out);

}  // namespace handler
