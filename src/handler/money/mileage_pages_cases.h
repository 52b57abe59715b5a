// The mileage page of one owner with 55 properties, run on either database: the first page lists
// fifty properties' distances and links to the second, which lists the rest; the tax year's claim
// and trips are the same on both pages and count every trip; a distance saved from the second page
// comes back to it. The other owner's property and trip show nowhere.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "handler/money/owner_pages_testing.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace moneytest {

// exec runs a statement in the owner's scope, scope a service's step there, number reads one; page answers a GET with
// its body; post answers a POST of a form body to a property's distance form with its Location (today in New Zealand is
// 2026-03-01: the tax year began on 1 April 2025).
inline void MileagePagesCoverEveryTrip(const std::string& owner, const std::string& other, const ExecAs& exec,
                                       const ScopeAs& scope, const NumberAs& number, const PageAs& page,
                                       const PostAs& post) {
  using ::testing::HasSubstr;
  using ::testing::Not;
  const long long before = number(owner, "SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid", {owner});
  const auto line = [](long long i) { return fmt::format("Z{:02d} Mile Rd, Taupo", i); };
  const auto trip = [&](const std::string& who, const std::string& prop, const char* date, long long cents) {
    scope(who, [&](store::Querier& q) {
      moneyseed::expense(q, who, prop, date, cents, "vehicle_mileage", "Inspection visit",
                         "mileage:insp:" + runtime::New());
    });
  };
  std::vector<std::string> props;
  for (int i = 1; i <= 55; ++i) {
    props.push_back(runtime::New());
    exec(owner,
         "INSERT INTO properties (id, owner_id, address_line1, city, km_from_base) VALUES ($1::uuid, $2::uuid, $3, "
         "'Taupo', $4)",
         {props.back(), owner, fmt::format("Z{:02d} Mile Rd", i), 100 + i});
    trip(owner, props.back(), "2025-05-01", 1000);  // one visit each: 55 trips, $550
  }
  trip(owner, props[0], "2025-03-31", 99999);  // the tax year before
  const std::string theirs = runtime::New();
  exec(other,
       "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '9 Their St', 'Taupo')",
       {theirs, other});
  trip(other, theirs, "2025-05-01", 77700);

  const std::string first = page(owner, "/app/mileage"), second = page(owner, "/app/mileage?page=2");
  const long long all = before + 55, lastOnFirst = 50 - before;
  for (const std::string* body : {&first, &second}) {
    EXPECT_THAT(*body, HasSubstr("data-testid=\"mileage-claim\">$550<"));
    EXPECT_THAT(*body, HasSubstr("data-testid=\"mileage-trips\">55<"));
    EXPECT_THAT(*body, Not(HasSubstr("Their St")));
  }
  EXPECT_THAT(first, HasSubstr(">" + line(1) + "<"));
  EXPECT_THAT(first, HasSubstr(">" + line(lastOnFirst) + "<"));
  EXPECT_THAT(first, Not(HasSubstr(line(lastOnFirst + 1))));
  EXPECT_THAT(first, HasSubstr(fmt::format("Showing 1-50 of {}", all)));
  EXPECT_THAT(first, HasSubstr("href=\"/app/mileage?page=2\""));
  EXPECT_THAT(second, HasSubstr(">" + line(55) + "<"));
  EXPECT_THAT(second, HasSubstr("value=\"155\""));
  EXPECT_THAT(second, Not(HasSubstr(line(lastOnFirst))));
  EXPECT_THAT(second, HasSubstr(fmt::format("Showing 51-{0} of {0}", all)));
  EXPECT_THAT(second, HasSubstr("name=\"page\" value=\"2\""));
  EXPECT_EQ(post(owner, props[54], "km=42&page=2"), "/app/mileage?page=2&flash=flash.mileage_km_saved");
  EXPECT_EQ(number(owner, "SELECT km_from_base FROM properties WHERE id = $1::uuid", {props[54]}), 42);
  EXPECT_THAT(page(other, "/app/mileage"), Not(HasSubstr("Mile Rd")));
  // An archived property leaves the count (and its page links) as well as the rows.
  exec(owner, "UPDATE properties SET archived_at = '2026-01-01 00:00:00' WHERE id = $1::uuid", {props[0]});
  const std::string after = page(owner, "/app/mileage");
  EXPECT_THAT(after, HasSubstr(fmt::format("Showing 1-50 of {}", all - 1)));
  EXPECT_THAT(after, Not(HasSubstr(">" + line(1) + "<")));
}

}  // namespace moneytest
