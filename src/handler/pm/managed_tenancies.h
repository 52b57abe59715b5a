// The current tenancies within a property manager's reach, with their rent in force and arrears:
// what the console home, the portfolio overview and the rent roll read, and the roll's totals.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "handler/handler.h"

namespace store {
class Querier;
}

namespace handler {

struct ManagedTenancy {
  std::string ID, PropertyID, StartDate;
  std::string TenancyType;  // "fixed", "periodic", ...; not with ManagedDetail::Figures
  std::optional<std::string> EndDate, ArrearsFrom;
  std::string PropertyAddress;         // address line 1, ", ", city
  std::string AllTenantNames;          // primary tenant first, then the others by name
  std::string ContactID, ContactName;  // the property's landlord contact of this manager; empty when none
  // The rent in force on the later of today and the start (currentTenancyRent): its weekly figure,
  // the amount per period as set (0 when the row has none) and its payment frequency.
  std::int64_t WeeklyRentCents = 0, RentCentsPerPeriod = 0;
  std::string PaymentFrequency = "weekly";
  std::int64_t ArrearsCents = 0;
  long DaysInArrears = 0;
  std::string Today;  // the property's local date the row was judged on
  // Made from its kept row alone (readManagedArrears with every row): owes nothing, its rent is its
  // property's latest schedule row's; StartDate, ArrearsFrom, TenancyType, RentCentsPerPeriod and
  // PaymentFrequency are not filled (completeManagedRent fills the last two).
  bool FromKeptRow = false;
  // Made from its kept arrears figure (readManagedArrears with figuredRows): ArrearsCents and
  // WeeklyRentCents are the figure's; StartDate, ArrearsFrom, TenancyType, RentCentsPerPeriod and
  // PaymentFrequency are not filled (completeManagedFigures reads the row in full), nor is
  // DaysInArrears unless KeptDaysInArrears.
  bool FromKeptFigure = false;
  bool KeptDaysInArrears = false;  // with FromKeptFigure: DaysInArrears is the figure's, on Today
  bool OnOwnProperty = true;       // with FromKeptFigure: its property is the manager's own, not assigned
};

// What a caller reads of each tenancy besides its dates, rent and arrears.
enum class ManagedDetail {
  Figures,  // nothing more: no address, contact, type or names, rows in no particular order
  Roll,     // the address, landlord contact and tenancy type, in roll order; AllTenantNames empty
            // (fillManagedTenantNames)
  Names,    // as Roll, with every tenant's name
};

// Every tenancy of a property in the manager's reach (pmReachSQL) that is still running after
// today (an end date later than today in the property's jurisdiction; no end date) and has rent in
// force above 0, with its arrears (tenancy::currentTenancyArrears, drafts owe nothing). Roll order:
// landlord contact name, properties without a contact last, then address. The same few statements
// whatever the number of tenancies, in the operator scope with the manager bound: the properties in
// reach; the manager's own running tenancies and rent schedule, read as the manager's rows; those
// of the other accounts' properties in reach, picked by id (when there are any); and, with the
// contacts, the manager's landlord contacts. Throws the store's errors.
std::vector<ManagedTenancy> loadManagedTenancies(Handler& h, std::string_view managerID,
                                                 ManagedDetail detail = ManagedDetail::Names);

// What the same read counts besides: the properties in the manager's reach, and their tenancies
// still running after their property's today, with or without rent and drafts included.
struct ManagedReachCounts {
  std::int64_t Properties = 0, RunningTenancies = 0;
  // Of those running, the ones with rent in force above 0 (the rows) and their weekly rent.
  std::int64_t WithRent = 0, WeeklyRentCents = 0;
  // With ManagedArrearsOptions::keptFigures, those that owe by their kept figures (counted in the
  // figures above, and not given as rows): how many, and what they owe.
  std::int64_t KeptInArrears = 0, KeptArrearsCents = 0;
};

// loadManagedTenancies inside the caller's operator-scope transaction, "today" from the clock; fills
// *counts when given.
std::vector<ManagedTenancy> readManagedTenancies(store::Querier& q, const runtime::Clock& clock,
                                                 std::string_view managerID, ManagedDetail detail,
                                                 ManagedReachCounts* counts = nullptr);

// The figures over a run of managed tenancies that the home, the overview and the rent roll show:
// how many, their weekly rent, how many owe and what they owe.
struct ManagedTotals {
  std::int64_t Tenancies = 0, WeeklyRentCents = 0, InArrears = 0, ArrearsCents = 0;
};

// What readManagedArrears reads in full besides the tenancies that may owe.
struct ManagedArrearsOptions {
  int endingWithinDays = -1;  // also those ending within this many days of their property's today
  bool roll = false;          // with address, landlord contact and tenancy type, rows in roll order
  bool everyRow = false;      // the others too, made from their kept rows (FromKeptRow)
  bool properties = true;     // count the properties in reach (counts.Properties; else 0), with the figures alone
  // For totals alone, with the figures alone: a tenancy that may owe with a kept figure that holds
  // on its property's today is counted from it (counts, with what those that owe owe in
  // KeptInArrears and KeptArrearsCents), neither read in full nor given as a row.
  bool keptFigures = false;
  // For rows in roll order: a tenancy that may owe with a kept figure that holds on its property's
  // today and not ending within endingWithinDays is counted from its figure, not read in full; when it
  // owes by it, it is given as a row made from it (FromKeptFigure), to be read in full by
  // completeManagedFigures if it is shown.
  bool figuredRows = false;
};

// For figures over the reach that only the tenancies in arrears add to: counts as
// readManagedTenancies fills them, and of its rows those that may owe on their property's today
// (arrears::MayOwe on the kept rows: no settled-until bound, one before today, or a rent change after today)
// and those the options ask for, read in full and worked out; the others owe nothing, are counted
// with their kept rent (WithRent, WeeklyRentCents) and not read. managedTotals of the result gives
// the same InArrears and ArrearsCents as of readManagedTenancies' rows. Inside the caller's
// operator-scope transaction. Throws the store's errors.
std::vector<ManagedTenancy> readManagedArrears(store::Querier& q, const runtime::Clock& clock,
                                               std::string_view managerID, ManagedReachCounts& counts,
                                               const ManagedArrearsOptions& options = {});

// One page of the roll that readManagedArrears gives with {-1, true, true}: the figures of the
// whole roll, page `page` (from 1, cut to the last) of pageSize rows in roll order (the same rows,
// made the same way: those made from kept rows are to be completed with completeManagedRent), and
// for each landlord contact of the page in turn, its figures over its whole run of the roll. Every
// row is still counted, but only the page's rows are made whole. A page that the manager's landlord
// contacts fill reads only its own contacts' rows besides the figures (counted from the kept rows
// and their arrears figures, those without a figure that may owe read in full; of the rows counted
// by their figures only those on the page are read in full) and, after the first, each contact's
// count of rows from its kept count and the few kept rows whose count depends on the day. Inside the caller's
// operator-scope transaction. Throws the store's errors.
struct ManagedRollPage {
  ManagedTotals Totals;
  int Page = 1;
  std::vector<ManagedTenancy> Rows;
  std::vector<ManagedTotals> ContactRuns;  // in the order the contacts come on the page
};
ManagedRollPage readManagedRollPage(store::Querier& q, const runtime::Clock& clock, std::string_view managerID,
                                    int page, size_t pageSize);

// Sets RentCentsPerPeriod and PaymentFrequency of the given rows made from kept rows, from their
// properties' schedules, in one statement of the caller's operator-scope transaction that checks
// each property against the manager's reach. Throws the store's errors.
void completeManagedRent(store::Querier& q, std::string_view managerID, std::span<ManagedTenancy> rows);

// Reads in full and works out the given rows made from their kept figures (FromKeptFigure), as
// readManagedArrears reads those without one, keeping their address and landlord contact; the other
// rows are left as they are, and with daysAlone those whose figure gives their days in arrears
// (KeptDaysInArrears: for a caller that shows no more of them than their address, end date, arrears
// and days). Each is picked among the manager's own tenancies or, on another account's property,
// checked against the manager's reach. Inside the caller's operator-scope transaction. Throws the
// store's errors.
void completeManagedFigures(store::Querier& q, std::string_view managerID, std::span<ManagedTenancy> rows,
                            bool daysAlone = false);

// Sets AllTenantNames of the given rows (from readManagedTenancies for the same manager) in one
// statement of the caller's operator-scope transaction that checks each tenancy against the
// manager's reach; none for no rows. Throws the store's errors.
void fillManagedTenantNames(store::Querier& q, std::string_view managerID, std::span<ManagedTenancy> rows);

ManagedTotals managedTotals(std::span<const ManagedTenancy> rows);

}  // namespace handler
