// Whether a tenancy is current: the one test every list, page and API uses, in C++ and as SQL.
// "Today" is a local date of the caller's jurisdiction, computed in C++ and bound into SQL.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace jurisdiction {
struct Todays;
}

namespace tenancy {

// Current: no end date, or an end date on or after today. An end date that is not "YYYY-MM-DD" is
// not current; a today that is not a date makes every dated tenancy not current.
bool TenancyIsActive(const std::optional<std::string>& endDate, std::string_view today);

// The same test in SQL for the tenancy under `alias`, today bound as parameter $param:
// "(t.end_date IS NULL OR t.end_date >= $2::date)". Drafts count.
std::string CurrentTenancySQL(std::string_view alias, int param);
// The same test with each tenancy read against its own property's today: `property` the alias of its
// properties row, the todays bound from $first (jurisdiction::TodaySQL and TodayArgs).
std::string CurrentOnPropertyTodaySQL(std::string_view alias, std::string_view property, int first);
// Open past today: not ended by its property's today (no end date, or one after it), that is current
// on the day after, read by CurrentOnPropertyTodaySQL bound with these days. The pickers that lead to
// ending a tenancy or lodging its bond offer these: a tenancy ending today is past both.
jurisdiction::Todays OpenPastTodays(const jurisdiction::Todays& todays);

// The owner's current tenancies, written so that an index on (owner_id, end_date) reads only them:
// "((t.owner_id = $1::uuid AND t.end_date IS NULL) OR (t.owner_id = $1::uuid AND t.end_date >= $2::date))".
// An owner with thousands of ended tenancies otherwise has every one of them read and tested.
std::string CurrentOwnedTenancySQL(std::string_view alias, int ownerParam, int dateParam);
// Its two halves, which no tenancy meets both of: "t.owner_id = $1::uuid AND t.end_date IS NULL"
// and "t.owner_id = $1::uuid AND t.end_date >= $2::date", for a statement that reads each half by
// its own index search and puts them together with UNION ALL (PostgreSQL plans the OR above as a
// read of every one of the owner's tenancies).
struct CurrentOwnedTenancyHalves {
  std::string open;    // no end date
  std::string ending;  // an end date on or after today
};
CurrentOwnedTenancyHalves CurrentOwnedTenancySQLHalves(std::string_view alias, int ownerParam, int dateParam);
// A date after any end date, bound as the ending half's upper limit ("AND t.end_date <= $3::date"):
// with both limits parameters, PostgreSQL's plan for any values expects few rows of that half and
// is kept, instead of a plan made afresh for each request's date.
inline constexpr std::string_view kAfterAnyEndDate = "9999-12-31";

// Live: the tenancy has gone live (created live, or its agreement signed). A draft owes no rent: it
// has no arrears, is never overdue and gets no arrears notices or reminders until it is live; once
// live, its rent periods count from its start date. activatedAt is the activated_at column.
bool TenancyIsLive(const std::optional<std::string>& activatedAt);

// The same test in SQL for the tenancy under `alias`: "t.activated_at IS NOT NULL".
std::string LiveTenancySQL(std::string_view alias);

// Current and live (not a draft): CurrentTenancySQL and LiveTenancySQL.
std::string ActiveTenancyFilterSQL(std::string_view alias, int param);

}  // namespace tenancy
