// For the home page tests on both databases: the figures over the properties and current
// tenancies read from the owner's kept steps (readPortfolioFigures) against the same figures worked
// afresh from every property, tenancy and rent row, on dates before, on and between the rows'
// dates, after each kind of write: a property added, its capital value and healthy-homes standards
// set; tenancies added (open-ended, ended, starting later), an end date set, moved and cleared, a
// bond recorded and lodged, automatic reminders turned on, a tenancy moved to another property
// and removed; rent rows added (later, backdated, by the period), changed, re-dated and removed; a
// property moved to the other owner with its rows; a property removed. At each step some figure
// must change (so that a stale kept total shows), and the other owner's figures must agree too.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "handler/dashboard/dashboard.h"
#include "handler/handler.h"
#include "handler/tenancies/tenancies.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "rent/changes.h"
#include "rent/periods.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "tenancy/current.h"

namespace portfoliofigurestest {

// The figures worked afresh from every row of the scope's owner, each property's on the day
// dayOf gives it (by its id).
inline handler::PortfolioFigures workedFigures(store::Querier& q,
                                               const std::function<std::string(const std::string&)>& dayOf) {
  handler::PortfolioFigures f;
  // Keyed by the normalised id, as is the occupied map below, so that ids from three separate
  // queries match whatever form the database prints them in.
  std::map<std::string, std::vector<rent::RentChange>> schedules;
  {
    // The date order carries over into each property's list, since rows are appended as they are
    // read. A NULL amount reads as 0 and a NULL frequency as weekly.
    auto rows = q.Query(
        "SELECT property_id::text, effective_date::text, COALESCE(weekly_rent_cents, 0), COALESCE(rent_cents_per_period, 0), "
        "COALESCE(payment_frequency, 'weekly') FROM rent_schedule WHERE owner_id = $1::uuid ORDER BY effective_date",
        {q.OwnerID()});
    while (rows.Next()) {
      std::string property, date, frequency;
      long long weekly = 0, period = 0;
      rows.Scan(property, date, weekly, period, frequency);
      // A row whose date doesn't parse is left out of its property's schedule.
      if (auto d = rent::ParseDate(date.substr(0, 10)))
        schedules[store::NormalizeID(property)].push_back({*d, weekly, period, frequency});
    }
  }
  // One entry for each property of the owner, false until a current tenancy is found there. It
  // doubles as the list that a tenancy's property must be on to count at all.
  std::map<std::string, bool> occupied;
  {
    // A standard left NULL makes the AND either NULL or FALSE, and COALESCE turns both into FALSE,
    // so only a property with all five standards TRUE counts as healthy.
    auto rows = q.Query(
        "SELECT id::text, COALESCE(capital_value_cents, 0), COALESCE(hh_insulation_compliant AND hh_heating_compliant AND "
        "hh_ventilation_compliant AND hh_moisture_compliant AND hh_draught_compliant, FALSE) FROM properties "
        "WHERE owner_id = $1::uuid",
        {q.OwnerID()});
    while (rows.Next()) {
      std::string id;
      long long cv = 0;
      bool healthy = false;
      rows.Scan(id, cv, healthy);
      ++f.properties;
      f.capitalValueCents += cv;
      f.healthyHomes += healthy ? 1 : 0;
      occupied[store::NormalizeID(id)] = false;
    }
  }
  auto rows = q.Query(
      "SELECT property_id::text, start_date::text, end_date::text, COALESCE(bond_amount_cents, 0), COALESCE(bond_lodged, FALSE), "
      "COALESCE(auto_reminders_enabled, FALSE) FROM tenancies WHERE owner_id = $1::uuid",
      {q.OwnerID()});
  while (rows.Next()) {
    std::string property;
    // No value stands for SQL NULL: an end left unset is an open-ended tenancy.
    std::optional<std::string> start, end;
    long long bond = 0;
    bool lodged = false, autoReminders = false;
    rows.Scan(property, start, end, bond, lodged, autoReminders);
    property = store::NormalizeID(property);
    const std::string on = dayOf(property);
    const auto day = rent::ParseDate(on);
    auto place = occupied.find(property);
    // Only the end date is tested against the day, so a tenancy that starts later already counts
    // as current. The check on day also guards the dereferences of it below.
    if (place == occupied.end() || !tenancy::TenancyIsActive(end, on) || !day) continue;
    // Set, not counted: two current tenancies at one property add 2 to tenancies but 1 to
    // occupied.
    place->second = true;
    ++f.tenancies;
    f.bonds += bond > 0 ? 1 : 0;
    f.bondsUnlodged += bond > 0 && !lodged ? 1 : 0;
    f.autoReminders += autoReminders ? 1 : 0;
    // A property with no rent rows gets an empty schedule from the map here, so its tenancy still
    // counts among the tenancies.
    const handler::RentInForce rent = handler::currentTenancyRent(schedules[property], start.value_or(""), *day);
    f.weeklyCents += rent.weeklyCents;
    // The yearly figure is built from the period amount and its frequency as well as the weekly
    // amount, so it is summed tenancy by tenancy and not derived from the weekly total.
    if (rent.weeklyCents > 0 || rent.periodCents > 0)
      f.annualCents += rent::AnnualRentOf({*day, rent.weeklyCents, rent.periodCents, rent.frequency});
  }
  for (const auto& [_, yes] : occupied) f.occupied += yes ? 1 : 0;
  return f;
}

// The same with every property on `on`.
inline handler::PortfolioFigures workedFigures(store::Querier& q, const std::string& on) {
  return workedFigures(q, [&](const std::string&) { return on; });
}

// Puts all ten figures in one text, so that a single comparison covers them and a failure names
// each. A figure missing from this text would go unchecked.
inline std::string describe(const handler::PortfolioFigures& f) {
  return fmt::format(
      "properties {} cv {} healthy {} occupied {} tenancies {} bonds {} unlodged {} auto {} weekly {} annual {}",
      f.properties, f.capitalValueCents, f.healthyHomes, f.occupied, f.tenancies, f.bonds, f.bondsUnlodged,
      f.autoReminders, f.weeklyCents, f.annualCents);
}

// The steps build on each other: each write acts on the rows left by those before it, so moving or
// dropping one can leave a later step with nothing to change.
inline void CheckKeptPortfolioFigures(handler::Handler& h, const std::string& owner, const std::string& other) {
  auto exec = [&](const std::string& who, const std::string& sql, store::Args args) {
    h.DB->WithOwner(who, [&](store::Querier& q) { q.Exec(sql, args); });
  };
  auto property = [&](const std::string& who, const std::string& line1) {
    const std::string id = runtime::New();
    exec(who, "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
         {id, who, line1});
    return id;
  };
  auto tenant = [&](const std::string& who) {
    const std::string id = runtime::New();
    exec(who, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann Lee')", {id, who});
    return id;
  };
  // The end is a store::Arg so that nullptr can be passed as NULL for an open-ended tenancy. Each
  // tenancy gets a tenant of its own.
  auto tenancy = [&](const std::string& who, const std::string& prop, const std::string& start, store::Arg end) {
    const std::string id = runtime::New();
    exec(who,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
         "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date, NOW())",
         {id, who, prop, tenant(who), start, end});
    return id;
  };
  auto rentRow = [&](const std::string& who, const std::string& prop, const std::string& date, int weekly) {
    std::string id;
    h.DB->WithOwner(who, [&](store::Querier& q) { id = moneyseed::rent(q, who, prop, date, weekly); });
    return id;
  };

  // Chosen around the dates written below: 2025-02-28, 2025-03-01 and 2025-03-02, for example,
  // show an end date moved by a single day, and 2025-06-30 and 2025-07-01 the eve and the day of a
  // new rent.
  const std::vector<std::string> dates = {"2024-12-31", "2025-01-01", "2025-02-28", "2025-03-01", "2025-03-02",
                                          "2025-06-30", "2025-07-01", "2025-12-31", "2026-03-01", "2027-12-31"};
  std::string before;
  // Compares kept with worked for both owners on every date, then requires the worked text to
  // differ from the last step's. That text comes from the rows alone, so a stale kept total can't
  // pass for "no change". A change for one owner on one date is enough.
  auto agree = [&](const std::string& step) {
    std::string now;
    for (const std::string& who : {owner, other})
      h.DB->WithOwnerRead(who, [&](store::Querier& q) {
        for (const auto& on : dates) {
          const auto kept = handler::readPortfolioFigures(q, on), worked = workedFigures(q, on);
          EXPECT_EQ(describe(kept), describe(worked)) << step << ", on " << on;
          now += describe(worked) + "\n";
        }
      });
    EXPECT_NE(now, before) << step << ": no figure changed, so the step shows nothing";
    // Updated even after a failed expectation, so each step is measured against the one just
    // before it.
    before = now;
  };

  const std::string a = property(owner, "1 First St"), b = property(owner, "2 Second St"),
                    theirs = property(other, "9 Their St");
  agree("properties added");
  exec(owner, "UPDATE properties SET capital_value_cents = 90000000 WHERE id = $1::uuid", {a});
  agree("a capital value set");
  exec(
      owner,
      "UPDATE properties SET hh_insulation_compliant = TRUE, hh_heating_compliant = TRUE, hh_ventilation_compliant = TRUE, "
      "hh_moisture_compliant = TRUE, hh_draught_compliant = TRUE WHERE id = $1::uuid",
      {b});
  agree("every healthy-homes standard met");
  const std::string first = rentRow(owner, a, "2025-01-01", 50000);
  const std::string open = tenancy(owner, a, "2025-01-01", nullptr);
  agree("a rent row and an open-ended tenancy");
  // Current on the first three dates only, up to and including its last day, 2025-02-28.
  const std::string ended = tenancy(owner, b, "2024-06-01", "2025-02-28");
  rentRow(owner, b, "2024-06-01", 40000);
  agree("an ended tenancy and its property's rent");
  // Since the start date isn't tested, this tenancy adds to the counts on dates before 2025-07-01
  // too; b then has two current tenancies until the first one ends.
  const std::string later = tenancy(owner, b, "2025-07-01", nullptr);
  agree("a tenancy starting later");
  rentRow(owner, a, "2025-07-01", 55000);
  agree("a later rent row");
  const std::string backdated = rentRow(owner, a, "2025-02-01", 45000);
  agree("a backdated rent row");
  // The weekly amount matches the monthly one: 200000 * 12 / 52 = 46153.8, rounded to 46154.
  h.DB->WithOwner(owner,
                  [&](store::Querier& q) { moneyseed::rent(q, owner, b, "2025-03-01", 46154, "monthly", 200000); });
  agree("a rent by the month");
  h.DB->WithOwner(owner, [&](store::Querier& q) {
    // The correction must keep the row's id, which is used again below to remove that row.
    EXPECT_EQ(moneyseed::rentCorrected(q, owner, a, "2025-01-01", 52000), first);
  });
  agree("a rent changed");
  // The row goes from 2025-02-01 to 2025-08-01, jumping the one at 2025-07-01, so the order of the
  // rows changes and not just a date.
  h.DB->WithOwner(owner, [&](store::Querier& q) { moneyfixture::rentRowMoved(q, owner, backdated, "2025-08-01"); });
  agree("a rent row re-dated past another");
  exec(owner, "UPDATE tenancies SET end_date = '2025-12-31' WHERE id = $1::uuid", {open});
  agree("an end date set");
  // Of the dates checked, only 2025-03-01 changes: the tenancy was already current on 2025-02-28
  // and has still ended by 2025-03-02.
  exec(owner, "UPDATE tenancies SET end_date = '2025-03-01' WHERE id = $1::uuid", {ended});
  agree("an end date moved");
  exec(owner, "UPDATE tenancies SET end_date = NULL WHERE id = $1::uuid", {open});
  agree("an end date cleared");
  // Two bonds, so that lodging one in the next step leaves 2 recorded and 1 unlodged.
  exec(owner, "UPDATE tenancies SET bond_amount_cents = 200000 WHERE id IN ($1::uuid, $2::uuid)", {open, later});
  agree("bonds recorded");
  exec(owner, "UPDATE tenancies SET bond_lodged = TRUE WHERE id = $1::uuid", {later});
  agree("a bond lodged");
  exec(owner, "UPDATE tenancies SET auto_reminders_enabled = TRUE WHERE id = $1::uuid", {later});
  agree("automatic reminders on");
  // The number of tenancies stays the same, but from 2025-03-02 b has none current, so occupied
  // falls from 2 to 1 while a holds two.
  exec(owner, "UPDATE tenancies SET property_id = $2::uuid WHERE id = $1::uuid", {later, a});
  agree("a tenancy moved to another property");
  h.DB->WithOwner(owner, [&](store::Querier& q) { moneyfixture::rentRowRemoved(q, owner, first); });
  agree("a rent row removed");
  exec(owner, "DELETE FROM tenancies WHERE id = $1::uuid", {ended});
  agree("a tenancy removed");
  tenancy(other, theirs, "2025-01-01", nullptr);
  rentRow(other, theirs, "2025-01-01", 30000);
  agree("the other owner's tenancy");
  // Run in the admin scope because the rows pass from one owner to the other. The figures are
  // compared only once all the writes are done, as the halfway states aren't meant to agree.
  h.DB->WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE properties SET owner_id = $2::uuid WHERE id = $1::uuid", {b, other});
    q.Exec("UPDATE tenancies SET owner_id = $2::uuid WHERE property_id = $1::uuid", {b, other});
    rent::MoveScheduleToOwner(q, owner, b, other);
  });
  agree("a property moved to the other owner with its rows");
  // The tenancies and rent rows at a go before the property itself. With b already handed over,
  // this takes away the last property made here for the owner, so the kept totals must come all
  // the way back down.
  exec(owner, "DELETE FROM tenancies WHERE property_id = $1::uuid", {a});
  h.DB->WithOwner(owner, [&](store::Querier& q) { rent::DeletePropertySchedule(q, owner, a); });
  exec(owner, "DELETE FROM properties WHERE id = $1::uuid", {a});
  agree("a property removed");
}

}  // namespace portfoliofigurestest
