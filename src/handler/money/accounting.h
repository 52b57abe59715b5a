// Shared by the accounting pages and downloads: the tax year a request asks for, in the owner's
// jurisdiction.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/request.h"
#include "jurisdiction/config.h"
#include "money/expenses.h"
#include "runtime/clock.h"
#include "store/store.h"

namespace handler {

struct TaxYearSelection {
  int Year = 0;                      // named by the calendar year in which it ends
  std::string First;                 // "YYYY-MM-DD", the first day
  std::string Last;                  // "YYYY-MM-DD", the last day
  std::string Next;                  // "YYYY-MM-DD", the day after the last: the exclusive upper bound of dates
  jurisdiction::TaxYearRange Range;  // the same year as instants in the jurisdiction's zone
  jurisdiction::Zone Zone;           // the jurisdiction's zone
};

// The year's days as the period of the owner's expenses (money::forEachExpense).
money::ExpensePeriod expensePeriod(const TaxYearSelection& year);

// An expression (a bigint) of the number of the owner's ($1) own properties, those it does not
// manage for a landlord: the owner's kept count of its properties when it manages none (one row
// whatever the portfolio's size), else those of its own counted from the owner's index by landlord
// contact (the managed ones not read).
const std::string& ownPropertyCountSQL();
// The statement of a page of the owner's ($1) own properties by address ($2 rows from $3): each
// one's id, street with its unit (model::StreetLabelSQL) and city, and with rates its yearly rates
// estimate; read from the owner's index by landlord contact and address, which holds them, in its
// order.
const std::string& ownPropertiesPageSQL(bool withRates);
// The statement of the tenancies of an owner ($1) that manages no property for a landlord which
// had not ended before a tax year's first day ($2), each with its property's address line and city
// and its own tenant's name: what a credit of the year is labelled by, read from the owner's
// tenancies by end date and each one's property and tenant by key. The tenancies that ended before
// the year are not read (18,000 of the 20,000 tenancies of the 2,000-property bench portfolio,
// which every year's file read with the tenants of each), and the look-ups by key are as many as
// the year's tenancies.
const std::string& yearTenancyLabelsSQL();
// The statement of the same row of one tenancy ($2) of the owner ($1): of a tenancy that ended
// before the year a credit was paid in; no row when its property is not the owner's.
const std::string& tenancyLabelSQL();
// The statement of each tenancy of the own properties of an owner ($1) that manages properties for
// landlords, with its property's address line and city and its tenant's name: read from its own
// properties, the tenancies of those managed for landlords not read.
const std::string& ownTenancyLabelsSQL();
// The statement of the owner's ($1) rent credits matched to a tenancy on the days [$2, $3), by date
// and transaction: each one's date, amount, description, transaction id and tenancy id, read from
// the owner's payments (money::paymentsInPeriodSQL). Of an owner that manages properties for landlords, only
// those of the tenancies of its own properties.
const std::string& accountingCreditsSQL(bool managesForLandlords);

// A base-10 integer with an optional sign and at most nine digits, nothing else ("+2024" -> 2024).
std::optional<int> parseYearParam(std::string_view s);

// The first `year` query value when it is a decimal integer from 2020 to 2035, else the tax year
// holding today (the clock read in the jurisdiction's zone); with its bounds by the jurisdiction's rules.
TaxYearSelection taxYearFromRequest(const http::Request& req, const jurisdiction::Config& rules,
                                    const runtime::Clock& clock);

// One signed income or expense line of a tax year: the common input of the Xero CSV, the OFX
// statement and the accountant CSV. The expenses are the owner's expenses of the year
// (money::forEachExpense): entered by hand, bank lines categorised as expenses, completed jobs.
struct accountingRow {
  std::string Date;         // "YYYY-MM-DD"
  std::int64_t Amount = 0;  // cents: a credit above 0, an expense negated
  std::string Description;  // the bank text ("Rent payment" when empty), the expense's description or the job's title
  std::string Category;     // "rental_income", "management_fee_income" (a manager's statement fee), else the
                            // expense's key as stored ("maintenance" for a completed job)
  std::string Property;     // "<address_line1>, <city>"
  std::string Reference;    // the tenancy's tenant for rent, the landlord for a fee; empty for expenses
  std::string
      Source;  // "txn:<id>", "exp:<id>", "mnt:<id>" (money::sourceKey) or "fee:<id>": the line's lasting identity
};

// A property's let months in a tax year.
struct propertyVacancy {
  std::string Address;
  int OccupiedMonths = 0;  // 0-12: whole months of each overlapping tenancy plus one, summed, capped
  int VacantMonths = 0;    // 12 - OccupiedMonths
};

// The year's matched rent credits (by date), then its expenses (money::forEachExpense), then, for an
// account that manages properties for landlords, its statements' fees (statements::forEachFeeLine),
// inside the owner's read scope; every statement names the scope's owner. The rent and costs of the
// properties managed for landlords are left out: they are the landlords' money.
std::vector<accountingRow> queryAccountingRows(store::Querier& q, const TaxYearSelection& year);
// The same lines in the same order, each handed to fn as it is read (one row object, reused), so a
// download of a large year is written in one pass without holding the lines. fn runs while the
// statement is open: it must not use q.
void forEachAccountingRow(store::Querier& q, const TaxYearSelection& year,
                          const std::function<void(const accountingRow&)>& fn);
// Every property of the owner by address (those managed for landlords left out) with its occupied and
// vacant months of the year.
std::vector<propertyVacancy> queryPropertyVacancy(store::Querier& q, const TaxYearSelection& year);
// Whole months of a tenancy clipped to [first, last] (dates "YYYY-MM-DD"), plus one, never below 0.
int occupiedMonths(const std::string& first, const std::string& last, const std::string& start, const std::string& end);

}  // namespace handler
