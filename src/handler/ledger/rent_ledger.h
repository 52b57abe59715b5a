// A tenancy's rent ledger: the loader every page, download and notice of the tenancy uses, the
// twelve-month chart, the rent summary page and its CSV; and the rent schedule JSON API.
#pragma once
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "rent/periods.h"
#include "templates/ledger/rent_summary.h"

namespace store {
class Querier;
struct Statement;
}  // namespace store

namespace handler {

// The owner's tenancy with its rent periods against its matched credits, in the property's
// jurisdiction (its zone's today, its currency). The current rent and frequency are those of the
// schedule row in force on the later of today and the start; that frequency steps every period.
// An unreadable start gives no periods. Throws store::NotFound for a tenancy that is not the
// owner's, the store's errors otherwise.
html::RentSummaryData loadRentSummaryData(Handler& h, std::string_view ownerID, std::string_view tenancyID);

// The same, read in the caller's owner scope: `alongside` are statements the caller reads next in
// that scope, sent to the database with the ledger's own in one round trip (Querier::Prefetch).
html::RentSummaryData readRentSummaryData(Handler& h, store::Querier& q, std::string_view tenancyID,
                                          const std::vector<store::Statement>& alongside);

// Twelve bars for the twelve calendar months ending with the month of `today` (a New Zealand
// date), oldest first: each period due in a month adds its amount to the month's expected sum and,
// when paid, to its received sum. No bars when there are no periods.
std::vector<html::MonthlyRentBar> buildMonthlyRentChart(const std::vector<rent::RentPeriodRow>& periods,
                                                        rent::Date today);

// GET /app/tenancies/{id}/rent-summary and /app/tenancies/{id}/rent-summary.csv.
void UITenancyRentSummary(Handler& h, http::Request& req, http::Response& res);
void UITenancyRentSummaryCSV(Handler& h, http::Request& req, http::Response& res);

// JSON API: GET, POST /rent-schedule/{propertyID}; GET /rent-schedule/{propertyID}/effective.
void GetRentSchedule(Handler& h, http::Request& req, http::Response& res);
void GetEffectiveRent(Handler& h, http::Request& req, http::Response& res);
void CreateRentScheduleEntry(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
