// The anonymous money history by national address id, shared by every account: what other
// features append when rent arrives or an expense is recorded. The cloud edition keeps it; the
// self-hosted edition, whose accounts share no market, does not.
#pragma once
#include <chrono>
#include <cstdint>
#include <string_view>

#include "handler/handler.h"

namespace handler {

// Appends the payment to rent_history under the national address id of the tenancy's property.
// Nothing is written for a tenancy that is not the owner's, a property without an address id, or
// in the self-hosted edition; a failure is only logged (debug). The date is a calendar day.
void recordRentIncome(Handler& h, std::string_view ownerID, std::string_view tenancyID, std::int64_t amountCents,
                      std::chrono::sys_days date);

// The same for an expense of the owner's property, into expense_history with its category.
void recordExpenseHistory(Handler& h, std::string_view ownerID, std::string_view propertyID, std::string_view category,
                          std::int64_t amountCents, std::chrono::sys_days date);

}  // namespace handler
