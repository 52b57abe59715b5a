// The landlord's home page: GET /app/ and POST /app/onboarding/skip, with the rules that turn its
// figures into rent statuses, suggestions and next tasks.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"
#include "http/context.h"
#include "http/request.h"
#include "http/response.h"
#include "templates/dashboard/dashboard.h"

namespace handler {

// GET /app/: 303 to /app/pm/ for a property manager (nothing read), 302 to /app/transactions for
// an accountant through a share; else the dashboard, or 500
// "database error" when the owner, counts, reminders or rent statuses cannot be read.
void UIDashboard(Handler& h, http::Request& req, http::Response& res);
// POST /app/onboarding/skip: the 30-day cookie that hides the checklist, then 303 to /app/.
void UIOnboardingSkip(Handler& h, http::Request& req, http::Response& res);

// "received" up to the period (30 days monthly, 14 fortnightly, else 7) after the last payment,
// "due_soon" up to a week later, then "overdue"; "overdue" without a payment. days: whole calendar
// days from the payment to today.
std::string rentStatus(std::string_view frequency, std::optional<long> daysSincePayment);

// The fourteen yes-or-no checks the suggestions read, in catalogue order.
struct SuggestionChecks {
  bool tradies = false, expenses = false, documents = false, tenancyDoc = false, inspections = false,
       autoReminders = false, healthyHomes = false, crm = false, maintenance = false, customTemplates = false,
       esigned = false, bankConn = false, notifPrefs = false, bondRecorded = false;
};
// At most three suggestions in catalogue order whose condition holds and whose page the site
// serves; none while the owner has no property or the checklist shows (no query runs then).
// known: the checks the page has already made from its read of the properties and current
// tenancies (autoReminders, healthyHomes, bondRecorded); the others are read here.
std::vector<html::Suggestion> computeSuggestions(Handler& h, const http::RequestContext& ctx, std::string_view ownerID,
                                                 const html::DashboardData& d, const SuggestionChecks& known);
// The catalogue walk alone, for checks already made.
std::vector<html::Suggestion> pickSuggestions(const http::RequestContext& ctx, const SuggestionChecks& c,
                                              const html::DashboardData& d);
// "arrears" (tenanciesInArrears > 0), "lodge-bond" (New Zealand, bondsToLodge > 0: current
// tenancies with a bond not lodged), "start-tenancy" (properties but no current tenancy), each only
// where its page is served; at most four.
std::vector<html::ActionableTask> computeActionableTasks(const http::RequestContext& ctx, const html::DashboardData& d,
                                                         int tenanciesInArrears, int bondsToLodge);

// "%.1f%%" of a year's rent (rent::AnnualRentOf of each tenancy's rent) over the capital value; "-"
// when either is 0 or less.
std::string grossYield(std::int64_t annualRentCents, std::int64_t capitalValueCents);

}  // namespace handler
