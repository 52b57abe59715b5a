// Each jurisdiction's today, and a property row's jurisdiction and today in SQL.
#include "jurisdiction/todays.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "jurisdiction/service.h"

namespace jurisdiction {

Todays Todays::At(TimePoint now, const Config& account) {
  Todays t;
  const auto all = All();
  for (std::size_t i = 0; i < kRecordCount; ++i) t.ByPlace[i] = all[i]->Location().DateText(now);
  t.ByPlace[kAccountPlace] = t.ByPlace[PlaceOf(account)];
  return t;
}

Todays Todays::On(const std::string& date) {
  Todays t;
  t.ByPlace.fill(date);
  return t;
}

std::size_t PlaceOf(const Config& rules) {
  const auto all = All();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == &rules) return i;
  throw std::logic_error("jurisdiction: a record outside the registry: " + rules.Code);
}

bool Todays::Uniform() const {
  for (const auto& d : ByPlace)
    if (d != ByPlace[0]) return false;
  return true;
}

const std::string& Todays::Earliest() const { return *std::min_element(ByPlace.begin(), ByPlace.end()); }
const std::string& Todays::Latest() const { return *std::max_element(ByPlace.begin(), ByPlace.end()); }

Todays Todays::OwnPlaces(store::Querier& q) const {
  // Whether the owner has a property in each place: one probe of the (owner_id, place) index a
  // place, whatever the number of properties.
  static const std::string sql = "SELECT " + OwnPlacesSQL();
  static_assert(kRecordCount == 9, "one destination a place");
  std::array<bool, kRecordCount> used{};
  q.QueryRow(sql, {q.OwnerID()}).Scan(used[0], used[1], used[2], used[3], used[4], used[5], used[6], used[7], used[8]);
  return OwnPlaces(used);
}

Todays Todays::OwnPlaces(const std::array<bool, kRecordCount>& used) const {
  Todays out = *this;
  for (std::size_t i = 0; i < kRecordCount; ++i)
    if (!used[i]) out.ByPlace[i] = ByPlace[kAccountPlace];
  return out;
}

std::vector<std::string> Todays::Distinct() const {
  std::vector<std::string> out(ByPlace.begin(), ByPlace.end());
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

Todays Todays::DaysOn(int days) const {
  Todays t;
  for (std::size_t i = 0; i < ByPlace.size(); ++i) {
    const auto day = parseDate(ByPlace[i]);
    if (!day) throw std::invalid_argument("jurisdiction: bad today " + ByPlace[i]);
    t.ByPlace[i] = dateText(Date(std::chrono::sys_days(*day) + std::chrono::days{days}));
  }
  return t;
}

const std::string& Todays::Of(const Config& rules) const { return ByPlace[PlaceOf(rules)]; }

const std::string& Todays::Of(std::int64_t place) const {
  return place >= 0 && place < static_cast<std::int64_t>(kRecordCount) ? ByPlace[static_cast<std::size_t>(place)]
                                                                       : Account();
}

std::string PropertyRecordSQL(std::string_view alias) {
  // The place is kept on the row as its country and state are written (jurisdiction_place, by the
  // rule of ForProperty); the missing side of an outer join reads NULL.
  return std::string(alias) + ".jurisdiction_place";
}

std::string OwnerHasPlaceSQL(std::size_t place) {
  // The least place from this one on: as EXISTS (... = place), PostgreSQL's plan for any owner read
  // the whole table where most properties are at the place (New Zealand's), every row of it for an
  // owner with none.
  const std::string n = std::to_string(place), col = PropertyRecordSQL("p");
  return "COALESCE((SELECT MIN(" + col + ") FROM properties p WHERE p.owner_id = $1::uuid AND " + col + " >= " + n +
         "), -1) = " + n;
}

std::string OwnPlacesSQL() {
  std::string s;
  for (std::size_t i = 0; i < kRecordCount; ++i) s += std::string(i ? ", " : "") + OwnerHasPlaceSQL(i);
  return s;
}

std::string PropertyPlaceSQL(std::string_view alias) {
  return "COALESCE(" + PropertyRecordSQL(alias) + ", " + std::to_string(kAccountPlace) + ")";
}

std::string PlaceDaySQL(std::string_view place, int first) {
  std::string s = "CASE " + std::string(place);
  for (std::size_t i = 0; i <= kAccountPlace; ++i)
    s += " WHEN " + std::to_string(i) + " THEN $" + std::to_string(first + static_cast<int>(i)) + "::date";
  return s + " END";
}

std::string TodaySQL(std::string_view alias, int first) { return PlaceDaySQL(PropertyPlaceSQL(alias), first); }

std::vector<store::Arg> TodayArgs(const Todays& todays) {
  std::vector<store::Arg> out;
  AppendTodayArgs(out, todays);
  return out;
}

void AppendTodayArgs(std::vector<store::Arg>& args, const Todays& todays) {
  for (const auto& d : todays.ByPlace) args.emplace_back(d);
}

std::string WithinDaysSQL(std::string_view day, std::string_view alias, int first) {
  const std::string place = PropertyPlaceSQL(alias);
  const std::string d(day);
  return d + " >= " + PlaceDaySQL(place, first) + " AND " + d +
         " <= " + PlaceDaySQL(place, first + static_cast<int>(kAccountPlace) + 1);
}

std::vector<store::Arg> WithinDaysArgs(const Todays& todays, int days) {
  std::vector<store::Arg> out = TodayArgs(todays);
  for (auto& a : TodayArgs(todays.DaysOn(days))) out.push_back(std::move(a));
  return out;
}

}  // namespace jurisdiction
