// The applicant's income page (cloud edition): the bank-derived income of the last 90 days, and
// hiding and restoring single transactions. The rows come from the bank feed's applicant sync.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"

namespace handler {

void UIApplicantIncomePage(Handler& h, http::Request& req, http::Response& res);        // GET /apply/income
void UIApplicantIncomeHide(Handler& h, http::Request& req, http::Response& res);        // POST .../hide/{id}
void UIApplicantIncomeRestore(Handler& h, http::Request& req, http::Response& res);     // POST .../restore/{id}
void UIApplicantIncomeRestoreAll(Handler& h, http::Request& req, http::Response& res);  // POST .../restore-all

// 303 to the unprefixed income page with the flash key (an "ERR:" key shows as an error).
void toIncome(http::Response& res, const http::Request& req, std::string_view flash);

}  // namespace handler
