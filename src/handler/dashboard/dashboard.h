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
#include "store/store.h"
#include "templates/dashboard/dashboard.h"

namespace jurisdiction {
struct Todays;
}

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

// The home page's figures over the owner's properties and the tenancies current on `today`
// (YYYY-MM-DD), from the owner's kept steps (owner_current_tenancy_steps): the properties, their
// capital value, those meeting every healthy-homes standard, those with a current tenancy; the
// current tenancies of the owner's properties, those with a bond, with a bond not lodged, with
// automatic reminders, and their rent in force on the later of today and their start (weekly, and
// a year of it by rent::AnnualRentOf). Inside the caller's owner read; throws the store's errors.
struct PortfolioFigures {
  std::int64_t properties = 0, capitalValueCents = 0, healthyHomes = 0, occupied = 0;
  std::int64_t tenancies = 0, bonds = 0, bondsUnlodged = 0, autoReminders = 0, weeklyCents = 0, annualCents = 0;
  bool operator==(const PortfolioFigures&) const = default;
};
PortfolioFigures readPortfolioFigures(store::Querier& q, const std::string& today);
// The same with each property's figures on its own property's today (its jurisdiction's date at
// the instant of `todays`).
PortfolioFigures readPortfolioFigures(store::Querier& q, const jurisdiction::Todays& todays);

// The figures above and the arrears of the current tenancies, each tenancy on its property's today:
// their sum and how many owe (the home page's arrears card and the tasks hub's count). Inside the
// caller's owner read; throws the store's errors.
struct CurrentFigures {
  PortfolioFigures figures;
  std::int64_t arrearsCents = 0;
  int inArrears = 0;
};
CurrentFigures readCurrentFigures(store::Querier& q, const jurisdiction::Todays& todays);

// "%.1f%%" of a year's rent (rent::AnnualRentOf of each tenancy's rent) over the capital value; "-"
// when either is 0 or less.
std::string grossYield(std::int64_t annualRentCents, std::int64_t capitalValueCents);

// The statement of the onboarding checks (four 1-or-0 columns) and the suggestion checks (eleven
// booleans) over the owner $1, as the dashboard reads them when a pass reads each on its own.
std::string dashboardChecksSQL();

}  // namespace handler
