// The one write path of the rent schedule (`rent_schedule`): a tenancy's opening rent, a change of
// a property's rent from a date (a rise, a fall, the correction of a step, one dated in the past),
// the schedule of a property that is deleted, and a property's schedule handed to another account.
//
// Every write takes the account (owner id) it is made for and runs in the caller's transaction
// (the Querier of an owner scope of that account, or of the admin scope); Own() runs one in a
// transaction of its own. Each property or tenancy id is checked to belong to the account before
// anything is written. The kept figures fed by rent_schedule are brought up to date by the
// database's triggers within the same transaction, on both databases.
#pragma once
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "rent/ledger.h"
#include "rent/periods.h"
#include "store/own.h"

namespace store {
class Querier;
}

namespace rent {

// A property or tenancy id that is not one of the account's. Nothing is written.
class NotTheAccounts : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A change dated before today that re-prices periods already due of a live tenancy, written without
// the caller's confirmation. Nothing is written. `repricing` says what it would re-price (of the
// first such tenancy); `token` is what Confirmation::token must hold to confirm this very change.
class ChangeToConfirm : public std::runtime_error {
 public:
  ChangeToConfirm(Repricing r, std::string t)
      : std::runtime_error("rent: a change dated in the past re-prices periods already due"),
        repricing(r),
        token(std::move(t)) {}
  Repricing repricing;
  std::string token;
};

// The caller's answer to what a change dated in the past asks: the token of the change a page
// showed (ChangeToConfirm::token), or a request that confirms whatever its own change re-prices.
struct Confirmation {
  std::string token;
  bool whatItReprices = false;
};

// A rent from a date. The rent is the amount per period of the frequency as set; when that is 0,
// the weekly figure converted stands in. Without a frequency the step keeps the one in force on its
// date (else the next row's, "weekly" when there is none), so a rise never turns a monthly ledger
// weekly.
struct Step {
  std::string effectiveDate;  // YYYY-MM-DD
  std::int64_t centsPerPeriod = 0;
  std::int64_t weeklyCents = 0;
  std::optional<std::string> frequency;
  bool gstInclusive = false;  // written only by a new row
  std::optional<std::string> notes;
};

// What becomes of a row the property already has at the step's date.
enum class SameDate : std::uint8_t {
  Correct,  // its rent and frequency are overwritten (gst and notes stay)
  Refuse,   // store::UniqueViolation, nothing written
};

// Records a change of the property's rent from the step's date and returns the row's id. A step
// dated before `today` (the property's local date) that re-prices periods already due of one of the
// property's live tenancies is refused (ChangeToConfirm) unless `confirmed` answers for it: the
// one rule every page and API that records a rent applies. A step dated before the property's
// first row re-prices nothing: the periods it reaches had no rent, and it sets their first rent. Throws NotTheAccounts
// for a property that is not the account's, std::invalid_argument for a date that cannot be read or no rent.
std::string RecordChange(store::Querier& q, std::string_view ownerID, std::string_view propertyID, const Step& step,
                         SameDate same, Date today, const Confirmation& confirmed);

// What a step would re-price of the periods due before `today` of the property's live tenancies
// (the first tenancy it re-prices any of; none when it is dated today or later), with the token
// that confirms it. Reads only.
struct ToConfirm {
  Repricing repricing;
  std::string token;
};
std::optional<ToConfirm> WhatChangeReprices(store::Querier& q, std::string_view ownerID, std::string_view propertyID,
                                            const Step& step, Date today);

// The opening rent of a tenancy of the account: the row of its property at its start date,
// `centsPerPeriod` per period of `frequency`; a row already at that date is corrected or refused as
// `same` says. A tenancy's first rent is set, not changed: it asks for no confirmation. Throws
// NotTheAccounts for a tenancy that is not the account's.
void SetOpeningRent(store::Querier& q, std::string_view ownerID, std::string_view tenancyID,
                    std::int64_t centsPerPeriod, std::string_view frequency, SameDate same);

// Deletes every row of a property of the account, as the property itself is deleted. Throws
// NotTheAccounts for a property that is not the account's.
void DeletePropertySchedule(store::Querier& q, std::string_view ownerID, std::string_view propertyID);

// Hands the property's rows of account `fromOwner` to account `toOwner`, as the property is
// transferred with its tenancies; the property must already be toOwner's (NotTheAccounts
// otherwise). Runs in a scope that sees both accounts (the admin scope). Returns the rows moved.
std::int64_t MoveScheduleToOwner(store::Querier& q, std::string_view fromOwner, std::string_view propertyID,
                                 std::string_view toOwner);

// Runs one write above in an owner-scope transaction of its own (store/own.h):
//   rent::Own(db, owner, ...)
using store::Own;

}  // namespace rent
