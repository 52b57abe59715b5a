// The arrears read side of the kept arrears rows (tenancy_arrears_watch): which of an owner's
// tenancies may owe, which owe nothing, and what the kept figures say they owe, as SQL over alias w
// in the PostgreSQL dialect and as the same tests in C++ on a row already read, side by side, each
// read by the pages and the job that keeps the figures (arrears::keptArrearsFigure works them out;
// keep_figures.h keeps them). A parameter is named by its number: $N. Nothing outside this module
// names the table: a statement over the rows is built here, or from keptRowsSQL.
#pragma once
#include <string>
#include <string_view>

namespace arrears {

// "$n::date".
std::string dateParam(int n);

// The kept arrears rows as a row source under `alias` ("tenancy_arrears_watch w"), for a statement
// that joins them to rows of its own (the reach of a manager, for one) and tests them with the
// predicates below.
std::string keptRowsSQL(std::string_view alias = "w");

// What the predicates read of a kept row, as its columns read as text (an empty text for NULL;
// only the date part of each is compared).
struct KeptRowDates {
  std::string_view settledUntil, latestRentDate;
  bool rentPositive = false;
};

// A kept arrears row (alias w) without a figure for every day from $earliest to $latest.
std::string lacksKeptFigureSQL(int latest, int earliest);
// A kept arrears row (alias w) with a figure for every day from $earliest to $latest (the negation
// of lacksKeptFigureSQL), its dates compared as text (ISO dates), so that neither database reads the
// rows by the (owner_id, kept_...) indexes for it: for a statement that reads other ranges first.
std::string keptFigureHoldsOffIndexSQL(int latest, int earliest);
// The C++ side: whether a kept figure, kept for the run of days keptOn to keptUntil (empty: none),
// holds on today ("YYYY-MM-DD"); lacksKeptFigureSQL is its negation on every day from $earliest to
// $latest.
bool KeptFigureHolds(std::string_view keptOn, std::string_view keptUntil, std::string_view today);

// A tenancy that may owe on its today, over alias w: no bound kept, a bound before today, or a rent
// change after today (the bound holds for the latest schedule row only). Today is read as $settled
// for the bound and as $rent for the rent change: the same today, the rows that may owe on it; the
// latest and the earliest of several todays, every row that may owe on its own (with a few that
// do not, which are then worked out in full).
std::string mayOweSQL(int settled, int rent);
// The others, which owe nothing on today whatever their rent: settled up to today and no rent change
// after it (the negation of mayOweSQL on one today).
std::string owesNothingSQL(int settled, int rent);
// The others, known to owe nothing with rent above 0 in force: the latest schedule row in force and
// its rent above 0, and settled up to today.
std::string settledWithRentSQL(int settled, int rent);
// The same three tests in C++ on a row read, on its property's today ("YYYY-MM-DD"): MayOwe is
// mayOweSQL, and !MayOwe owesNothingSQL, with both dates today; OwesNothingWithRent is
// settledWithRentSQL.
bool MayOwe(const KeptRowDates& w, std::string_view today);
bool OwesNothingWithRent(const KeptRowDates& w, std::string_view today);

// The open-ended kept rows that may owe as three disjoint selects: `head` (a select over alias w,
// ending in its WHERE's conditions and " AND ") followed by no bound, a bound before today, and a
// bound from today on with a rent change after today, each with w.end_date IS NULL.
std::string openMayOweRanges(std::string_view head, int settled, int rent);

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

// The five sums over kept arrears rows (alias w) that their figures give, as the select list of a
// statement (named n, with_rent, weekly, owing, cents): how many rows, how many count (current with rent above 0 in
// force on every day of the figure's run), their weekly rent, how many owe and what they owe.
std::string keptFigureSumsSQL();

// keptFigureSumsSQL over the owner's ($1) open-ended kept rows with a property whose figure holds
// for every day from the earliest today ($earliest) to the latest ($latest), in one row: the
// owner's kept sums by the day each figure's run starts (owner_kept_arrears, one row a day of the
// job's runs) up to the earliest today, less the rows among them whose run ends before the latest
// (those the job has not worked again yet, read from the (owner_id, kept_until) index: as many as
// are late). The others (openLackingKeptFigure) are read row by row.
std::string keptOpenFiguresSQL(int latest, int earliest);

// The owner's ($1) open-ended kept rows with a property without a figure for every day from the
// earliest today ($earliest) to the latest ($latest): `select` (columns over alias w, from "SELECT"
// to before "FROM") as three disjoint selects, each a range of an (owner_id, kept_...) index (none
// kept, a run ending before the latest, a run starting after the earliest).
std::string openLackingKeptFigure(std::string_view select, int latest, int earliest);

// The owners with a kept arrears row lacking a figure for the days from $2 (the earliest today) to
// $1 (the latest), for the job that keeps the figures.
const std::string& ownersLackingKeptFiguresSQL();

// The statements of the tenancy lists, the arrears page and the home page over the kept rows, over
// the owner ($1), the latest today ($2), the earliest ($3) and tenancy::kAfterAnyEndDate ($4)
// unless said otherwise.

// The owner's tenancies that may owe without a kept figure for every today, by id. A kept row
// ending from the earliest today to the day before the latest (none while every place is on one
// date) is read in full, so that the rows counted and chosen for a page by their kept figures alone
// are current on any today.
const std::string& mayOweLackingFigureIDsSQL();
// How many of the owner's current tenancies count as rows by their kept figures: those with a
// figure for every day from the earliest today to the latest that counts them (current, with rent
// above 0 in force), whether they owe nothing up to today (a bound kept) or may owe. One bigint.
// Every tenancy settled up to today has such a figure (the job keeps the bound with the figure, and
// any change of what they are worked from clears both), so the rows that may owe are not walked
// apart from those that do not: the open-ended ones with a property are the owner's kept sums
// (keptOpenFiguresSQL), those ending from the earliest today ($3) to $4 are counted row by row, and
// a row without a property has no rent, so never counts. The others that may owe are worked out in
// full (mayOweLackingFigureIDsSQL).
const std::string& countedByFigureSQL();

// The owner's ($1) tenancies picked ($2) read in full from their kept rows (id, property, start,
// end, arrears-from, activation, payment total, and the place of the property's today), each
// current on its property's today ($3 on, jurisdiction::TodayArgs).
const std::string& pickedCurrentKeptRowsSQL();

// The tenancies picked ($2) of the owner's ($1) properties from their kept rows: id, property,
// start, end, the place of the property's today, arrears-from, activation and payment total.
const std::string& pickedKeptRowsOnPropertySQL();

// The owner's properties by address after ($6 address, $7 id) the one before, at most $8 of them,
// each with the ids (joined by ",") of its rows of the tenancy list: known to owe nothing with rent
// above 0, counted by a kept figure, or among $5 (those worked out in full that count). The rows'
// ids are a correlated subquery, so that each database looks each property's rows up by its key
// (idx_tenancy_arrears_watch_property), whatever its statistics say.
const std::string& listedTenanciesByAddressSQL();

// The owner's tenancies in arrears in the loader's order (address, then tenancy), each with its
// property's address and the place of its today, and $5: those that may owe and owe by their kept
// figures (current, with rent above 0 in force and arrears above 0, on every today), with the
// figure's weekly rent and arrears and the day its days in arrears count from; and the tenancies of
// $5 (those worked out in full that owe), without a figure. The kept rows are read once from the
// owner's index of those that owe by their figures, each tested against the rows that may owe
// (mayOweFrom's ranges as one condition) and its property looked up by its id.
const std::string& owingByAddressSQL();

}  // namespace arrears
