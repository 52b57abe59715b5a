// The rent increase wizard: GET and POST /app/tenancies/{id}/rent-increase.
#pragma once
#include <string_view>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/tenancies/rent_increase.h"

namespace handler {

// The tenancy's rent in force on the jurisdiction's today, its last rent change and the earliest
// dates the property's jurisdiction allows; for a post with a readable new rent and date, the
// letter (an increase dated before the earliest effective date gets none). Throws store::NotFound
// for a tenancy that is not the owner's.
html::RentIncreaseData loadRentIncreaseData(Handler& h, const http::Request& req, std::string_view ownerID,
                                            std::string_view tenancyID);

void UIRentIncreaseWizard(Handler& h, http::Request& req, http::Response& res);
// POST /app/tenancies/{id}/rent-increase/record: the new rent kept from its effective date (today
// or later) as a row of the property's rent schedule.
void UIRentIncreaseRecord(Handler& h, http::Request& req, http::Response& res);

}  // namespace handler
