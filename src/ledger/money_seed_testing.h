// Money for tests, made as a user's action makes it: a rent from a date through the rent service,
// a payment matched to a tenancy and a bank line through the ledger service, each in the caller's
// scope (an owner scope of the account, or the admin scope). Rows the services refuse to make are
// written by ledger/money_fixture_testing.h, and only there.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "ledger/ledger.h"
#include "rent/changes.h"
#include "rent/periods.h"
#include "store/store.h"

namespace moneyseed {

// The property's rent from `effective` (YYYY-MM-DD), `weeklyCents` a week paid by `frequency`
// (`centsPerPeriod` a period as set; 0: the weekly figure converted), recorded with the step's own
// date as today (a seeded step re-prices nothing that asks for a confirmation). Returns the row's
// id.
inline std::string rent(store::Querier& q, const std::string& owner, const std::string& property,
                        const std::string& effective, std::int64_t weeklyCents, const std::string& frequency = "weekly",
                        std::int64_t centsPerPeriod = 0) {
  return rent::RecordChange(q, owner, property, rent::Step{effective, centsPerPeriod, weeklyCents, frequency},
                            rent::SameDate::Refuse, *rent::ParseDate(effective), {});
}

// The property's rent row at `effective` corrected to `weeklyCents` a week paid by `frequency`, as
// a correction of a step records it (today being that date); with no frequency, the row keeps its
// own.
inline std::string rentCorrected(store::Querier& q, const std::string& owner, const std::string& property,
                                 const std::string& effective, std::int64_t weeklyCents,
                                 const std::optional<std::string>& frequency = "weekly",
                                 std::int64_t centsPerPeriod = 0) {
  return rent::RecordChange(q, owner, property, rent::Step{effective, centsPerPeriod, weeklyCents, frequency},
                            rent::SameDate::Correct, *rent::ParseDate(effective), {});
}

// A payment of `cents` on `date` matched to the tenancy by hand. Returns the line's id.
inline std::string payment(store::Querier& q, const std::string& owner, const std::string& tenancy,
                           const std::string& date, std::int64_t cents, const std::string& description = "Rent") {
  ledger::NewLine line;
  line.TxnDate = date;
  line.Description = description;
  line.AmountCents = cents;
  return ledger::RecordPayment(q, owner, line, ledger::MatchTo{tenancy}, ledger::Repeat::Store).value();
}

// An unmatched bank line of `cents` on `date`, as a manual entry or an import records it. Returns
// the line's id.
inline std::string line(store::Querier& q, const std::string& owner, const std::string& date, std::int64_t cents,
                        const std::string& description) {
  ledger::NewLine line;
  line.TxnDate = date;
  line.Description = description;
  line.AmountCents = cents;
  return ledger::RecordLine(q, owner, line, ledger::Repeat::Store).value();
}

// A line of `cents` on `date` booked as the property's expense of `category` (of no property with
// ""), as a completed inspection records its mileage claim (`source` names what made it). Returns
// the line's id.
inline std::string expense(store::Querier& q, const std::string& owner, const std::string& property,
                           const std::string& date, std::int64_t cents, const std::string& category,
                           const std::string& description, const std::string& source = "manual") {
  ledger::NewLine line;
  line.TxnDate = date;
  line.Description = description;
  line.AmountCents = cents;
  line.TxnType = "expense";
  line.MatchStatus = "expense";
  if (!property.empty()) line.ExpensePropertyID = property;
  line.ExpenseCategory = category;
  line.Source = source;
  return ledger::RecordLine(q, owner, line, ledger::Repeat::Store).value();
}

}  // namespace moneyseed
