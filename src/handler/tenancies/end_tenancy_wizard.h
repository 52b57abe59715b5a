// The end-tenancy picker: choose one of the owner's current tenancies and go to its move-out
// checklist. Stores nothing.
#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/config.h"
#include "templates/tenancies/end_tenancy_wizard.h"

namespace handler {

// GET /end-tenancy: one candidate goes straight to its checklist; otherwise the picker.
void UIEndTenancyWizard(Handler& h, http::Request& req, http::Response& res);
// POST /end-tenancy/tenancy: the chosen tenancy's move-out checklist, or back with a message.
void UIEndTenancyWizardPick(Handler& h, http::Request& req, http::Response& res);

// The owner's open tenancies (without an end date or ending after its property's today; `account` the
// account's record, whose today a tenancy without its property is read on), newest start first; at
// most limit of them when limit is above 0. Throws the store's errors.
std::vector<html::EndTenancyCandidate> loadActiveTenanciesForEnd(Handler& h, const jurisdiction::Config& account,
                                                                 std::string_view ownerID, std::int64_t limit = 0);

}  // namespace handler
