// "Today" in each jurisdiction at one instant, and the SQL that reads a property row's dates against
// its own: a date about a property is stated in its jurisdiction's zone, so a list of several
// properties' dates reads each row against its own today (one zone lookup per jurisdiction, however
// many rows), and a row tied to no property against the account's.
#pragma once
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "jurisdiction/config.h"
#include "store/store.h"

namespace jurisdiction {

inline constexpr std::size_t kRecordCount = 9;
// The place of the account's today, after the nine records'.
inline constexpr std::size_t kAccountPlace = kRecordCount;

// The local date ("YYYY-MM-DD") of one instant in each record's zone, in the order of All(), then
// in the account's.
struct Todays {
  std::array<std::string, kRecordCount + 1> ByPlace;

  // One zone lookup per record.
  static Todays At(TimePoint now, const Config& account);
  // Every place on the same date.
  static Todays On(const std::string& date);
  const std::string& Of(const Config& rules) const;
  // A place as PropertyPlaceSQL gives it (a value outside the places is the account's).
  const std::string& Of(std::int64_t place) const;
  const std::string& Account() const { return ByPlace[kAccountPlace]; }
  // The earliest of the dates: a range that reads every row current on its own today starts here.
  const std::string& Earliest() const;
  // Every place on the same date: a row's own today is then the account's, and a statement needs
  // no WithinDaysSQL beyond its bounds.
  bool Uniform() const;
  // The latest of the dates.
  const std::string& Latest() const;
  // The places' todays, each once, earliest first.
  std::vector<std::string> Distinct() const;
  // Each place's date `days` days on from its today.
  Todays DaysOn(int days) const;
  // These todays with each place that none of the scope's owner's properties is in given the
  // account's date: the dates the owner's own properties and tenancies are read against, so that
  // Earliest, Latest, Uniform and Distinct are theirs alone (an owner whose properties are all in
  // New Zealand reads one date while Western Australia is a day behind). For statements over the
  // owner's own rows only, in the transaction of `q`.
  Todays OwnPlaces(store::Querier& q) const;
  // The same from whether the owner has a property in each place, as OwnPlacesSQL reads it (for a
  // statement that reads it with other figures).
  Todays OwnPlaces(const std::array<bool, kRecordCount>& used) const;
};

// The place in All() of a record (0 for New Zealand's).
std::size_t PlaceOf(const Config& rules);

// An SQL expression over a property row `alias` giving, as an integer, the place in All() of the
// record ForProperty gives that row (kept on the row as its country and state are written): the
// same rule, for a statement that reads many properties' dates at once. NULL where `alias` is the
// missing side of an outer join.
std::string PropertyRecordSQL(std::string_view alias);

// An SQL condition: the owner $1 has a property whose record (PropertyRecordSQL) is the place-th of
// All(). One probe of the (owner_id, place) index, the first entry of the owner at the place or
// after it, whatever the number of properties and whichever plan reads it.
std::string OwnerHasPlaceSQL(std::size_t place);
// The kRecordCount columns, one a place in order, each true when the owner $1 has a property there
// (OwnerHasPlaceSQL): what Todays::OwnPlaces reads, for a statement's select list.
std::string OwnPlacesSQL();
// The place of the today a row is read against: its property's record, the account's where `alias`
// is the missing side of an outer join.
std::string PropertyPlaceSQL(std::string_view alias);

// The SQL date of a row's today (its property's, PropertyPlaceSQL of `alias`) over the parameters
// from $first (TodayArgs, in order).
std::string TodaySQL(std::string_view alias, int first);
// The parameters TodaySQL reads: each place's today, the account's last.
std::vector<store::Arg> TodayArgs(const Todays& todays);
// TodayArgs added at the end of a statement's arguments.
void AppendTodayArgs(std::vector<store::Arg>& args, const Todays& todays);

// The condition that the SQL date `day` of a row lies from its today (PropertyPlaceSQL of `alias`)
// to `days` days on, both included, over the parameters from $first (WithinDaysArgs, in order).
std::string WithinDaysSQL(std::string_view day, std::string_view alias, int first);
// The parameters WithinDaysSQL reads: each place's today, then each place's day `days` on.
std::vector<store::Arg> WithinDaysArgs(const Todays& todays, int days);

// The SQL date, among the kAccountPlace + 1 parameters from $first (one a place, in order), of the
// place `place` (an SQL integer, as PropertyPlaceSQL gives it): with TodayArgs, a row's today.
std::string PlaceDaySQL(std::string_view place, int first);

}  // namespace jurisdiction
