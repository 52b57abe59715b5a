// The arrears read side of the kept arrears rows (tenancy_arrears_watch): which of an owner's
// tenancies may owe, which owe nothing, and what the kept figures say they owe, as SQL over alias w
// in the PostgreSQL dialect, each read by the pages and the job that keeps the figures
// (arrears::keptArrearsFigure works them out). A parameter is named by its number: $N.
#pragma once
#include <string>
#include <string_view>

namespace arrears {

// "$n::date".
std::string dateParam(int n);

// A kept arrears row (alias w) without a figure for every day from $earliest to $latest.
std::string lacksKeptFigureSQL(int latest, int earliest);

// A tenancy that may owe on its today, over alias w: no bound kept, a bound before today, or a rent
// change after today (the bound holds for the latest schedule row only). Today is read as $settled
// for the bound and as $rent for the rent change: the same today, the rows that may owe on it; the
// latest and the earliest of several todays, every row that may owe on its own (with a few that
// do not, which are then worked out in full).
std::string mayOweSQL(int settled, int rent);
// The others, known to owe nothing with rent above 0 in force: the latest schedule row in force and
// its rent above 0, and settled up to today.
std::string settledWithRentSQL(int settled, int rent);

// The owner's ($1) open-ended kept rows that may owe (mayOweSQL, $settled and $rent), over alias w,
// as three disjoint selects of `columns`: no bound, a bound before today (ranges of the (owner_id,
// end_date, settled_until, ...) index), and a bound from today on with a rent change after today (a
// range of the (owner_id, end_date, latest_rent_date, ...) index). Together mayOweSQL on the
// open-ended rows, each row once, without walking those that owe nothing.
std::string openMayOwe(std::string_view columns, int settled, int rent);

// The owner's tenancies that may owe, as the row source w: the open-ended ones as openMayOwe reads
// them, those ending from $from to $upTo by their end date, with those ending before $before (a
// date after $from: the days on which some places' todays are past the end and others' not) read
// whatever their bound.
std::string mayOweFrom(std::string_view columns, int settled, int rent, int from, int upTo, int before = 0);

// The kept arrears rows of `where` without a figure for every day from the earliest today ($earliest)
// to the latest ($latest), over alias w: none kept, a run ending before the latest, or one starting
// after the earliest. As three disjoint selects of `columns`, each a range of an (owner_id, kept_...)
// index.
std::string keptFigureLacking(std::string_view columns, std::string_view where, int latest, int earliest);

// The owner's ($1) current tenancies on today ($2; $3 tenancy::kAfterAnyEndDate) that may owe, as
// the kept arrears rows tell them apart, and have no kept figure for every day from the earliest
// today ($5) to the latest ($4): one column, the tenancy id. Every other current tenancy owes
// nothing or what its kept figure says (keptOwingSQL), so its arrears need not be worked out.
const std::string& mayOweTenancyIDsSQL();

// The sum and the count (two bigints) of what the owner's ($1) tenancies owe by their kept figures
// that hold for every day from the earliest today ($3) to the latest ($2): those that owe, each
// current with rent above 0 in force. onProperty: only those with a property.
const std::string& keptOwingSQL(bool onProperty);

// The owners with a kept arrears row lacking a figure for the days from $2 (the earliest today) to
// $1 (the latest), for the job that keeps the figures.
const std::string& ownersLackingKeptFiguresSQL();

}  // namespace arrears
