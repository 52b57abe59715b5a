// For the rent service's tests on both databases: every write of the rent schedule checks that the
// property or tenancy is the account's and writes nothing otherwise; a row at a date already held
// is corrected or refused as asked; a step without a frequency keeps the one in force; a change
// dated in the past that re-prices periods already due of a live tenancy is written only once
// confirmed; a transferred property's rows follow it and a deleted property's go. After each
// write every kept figure fed by the schedule equals its definition, for both accounts, and the kept
// rows a change gives back the same are left as they were. A year of the rent in force, as both
// kept figures that hold it give it, is the rent module's figure.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "kept/kept.h"
#include "rent/changes.h"
#include "rent/schedule.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace rentchangestest {

inline rent::Date day(const char* text) { return *rent::ParseDate(text); }

struct Env {
  store::Store& db;
  std::string a, b;

  std::string property(const std::string& owner, const std::string& line1) {
    const std::string id = runtime::New();
    db.WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, $3, 'Napier')",
             {id, owner, line1});
    });
    return id;
  }
  // A tenancy of the property from `start` with its opening rent (weekly; none when 0), live or a draft.
  std::string tenancy(const std::string& owner, const std::string& prop, const std::string& start, std::int64_t weekly,
                      bool live, rent::SameDate same = rent::SameDate::Correct) {
    const std::string id = runtime::New(), tenant = runtime::New();
    db.WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {tenant, owner});
      q.Exec(
          "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at) VALUES ($1::uuid, "
          "$2::uuid, $3::uuid, $4::uuid, $5::date, CASE WHEN $6 THEN NOW() END)",
          {id, owner, prop, tenant, start, live});
      if (weekly > 0) rent::SetOpeningRent(q, owner, id, weekly, "weekly", same);
    });
    return id;
  }
  // The property's rows as "date weekly per-period frequency", oldest first.
  std::vector<std::string> rows(const std::string& owner, const std::string& prop) {
    std::vector<std::string> out;
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      auto r = q.Query(
          "SELECT effective_date::text, weekly_rent_cents::bigint, COALESCE(rent_cents_per_period, 0)::bigint, "
          "payment_frequency FROM rent_schedule WHERE property_id = $1::uuid AND owner_id = $2::uuid "
          "ORDER BY effective_date",
          {prop, owner});
      while (r.Next()) {
        std::string date, frequency;
        std::int64_t weekly = 0, period = 0;
        r.Scan(date, weekly, period, frequency);
        out.push_back(date.substr(0, 10) + " " + std::to_string(weekly) + " " + std::to_string(period) + " " +
                      frequency);
      }
    });
    return out;
  }
  // Every kept figure fed by the schedule equals its definition for both accounts.
  void kept(const std::string& step) {
    for (const auto& f : kept::Registry()) {
      if (f.definition.empty()) continue;
      bool fed = false;
      for (const auto& feed : f.feeds) fed = fed || feed.starts_with("rent_schedule");
      if (!fed) continue;
      for (const auto& owner : {a, b})
        for (const auto& d : kept::Check(db, f, owner))
          ADD_FAILURE() << step << ": " << d.table << " " << d.key << " kept " << d.kept << ", worked " << d.worked;
    }
  }
  rent::Step step(const char* date, std::int64_t weekly, std::optional<std::string> frequency = std::nullopt) {
    rent::Step s;
    s.effectiveDate = date;
    s.weeklyCents = weekly;
    s.frequency = std::move(frequency);
    return s;
  }
};

inline void ChecksTheAccountAndCorrectsOrRefusesASameDate(store::Store& db, const std::string& a,
                                                          const std::string& b) {
  Env e{db, a, b};
  const rent::Date today = day("2026-03-02");
  const std::string mine = e.property(a, "1 Main St"), theirs = e.property(b, "2 Other St");
  e.tenancy(a, mine, "2026-04-06", 50000, true);
  const std::string theirTenancy = e.tenancy(b, theirs, "2026-04-06", 40000, true);
  e.kept("the opening rents");

  // Another account's property or tenancy, or no such tenancy: refused, nothing written.
  struct Foreign {
    const char* what;
    std::function<void(store::Querier&)> write;
  } foreign[] = {
      {"a change",
       [&](store::Querier& q) {
         rent::RecordChange(q, a, theirs, e.step("2026-05-04", 1), rent::SameDate::Correct, today, {});
       }},
      {"an opening rent",
       [&](store::Querier& q) { rent::SetOpeningRent(q, a, theirTenancy, 1, "weekly", rent::SameDate::Correct); }},
      {"an opening rent of no tenancy",
       [&](store::Querier& q) { rent::SetOpeningRent(q, a, runtime::New(), 1, "weekly", rent::SameDate::Correct); }},
      {"a deletion", [&](store::Querier& q) { rent::DeletePropertySchedule(q, a, theirs); }},
  };
  for (const auto& f : foreign) {
    EXPECT_THROW(db.WithOwner(a, [&](store::Querier& q) { f.write(q); }), rent::NotTheAccounts) << f.what;
    EXPECT_EQ(e.rows(b, theirs), std::vector<std::string>{"2026-04-06 40000 40000 weekly"}) << f.what;
  }

  // A new row refused at a date the property already has; no rent at all refused.
  EXPECT_THROW(rent::Own(db, a, rent::RecordChange, mine, e.step("2026-04-06", 1), rent::SameDate::Refuse, today,
                         rent::Confirmation{}),
               store::UniqueViolation);
  EXPECT_THROW(rent::Own(db, a, rent::RecordChange, mine, e.step("2026-05-04", 0), rent::SameDate::Refuse, today,
                         rent::Confirmation{}),
               std::invalid_argument);

  // An amount per period is kept as set and a weekly figure converted; a step without a frequency
  // keeps the one in force on its date (before the first row, the first row's); a correction
  // overwrites the rent and frequency of the row at its date and keeps its id and notes.
  rent::Step monthly = e.step("2026-06-01", 0, "monthly");
  monthly.centsPerPeriod = 260000;
  monthly.notes = "kept";
  const std::string id =
      rent::Own(db, a, rent::RecordChange, mine, monthly, rent::SameDate::Refuse, today, rent::Confirmation{});
  e.kept("a monthly row");
  rent::Own(db, a, rent::RecordChange, mine, e.step("2026-07-06", 65000), rent::SameDate::Refuse, today,
            rent::Confirmation{});
  rent::Own(db, a, rent::RecordChange, mine, e.step("2026-03-30", 45000), rent::SameDate::Refuse, today,
            rent::Confirmation{});
  e.kept("rows after and before");
  monthly.centsPerPeriod = 270000;
  EXPECT_EQ(rent::Own(db, a, rent::RecordChange, mine, monthly, rent::SameDate::Correct, today, rent::Confirmation{}),
            id);
  e.kept("a correction");
  EXPECT_EQ(e.rows(a, mine),
            (std::vector<std::string>{"2026-03-30 45000 45000 weekly", "2026-04-06 50000 50000 weekly",
                                      "2026-06-01 62308 270000 monthly", "2026-07-06 65000 281667 monthly"}));
  std::optional<std::string> notes;
  db.WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT notes FROM rent_schedule WHERE id = $1::uuid AND owner_id = $2::uuid", {id, a}).Scan(notes);
  });
  EXPECT_EQ(notes, "kept");
  // The opening rent of a tenancy whose start already has a row corrects that row, or is refused
  // with the tenancy written in the same transaction.
  const std::string later = e.property(a, "3 Later St");
  e.tenancy(a, later, "2026-04-06", 30000, false);
  e.tenancy(a, later, "2026-04-06", 31000, false);
  EXPECT_THROW(e.tenancy(a, later, "2026-04-06", 32000, false, rent::SameDate::Refuse), store::UniqueViolation);
  EXPECT_EQ(e.rows(a, later), std::vector<std::string>{"2026-04-06 31000 31000 weekly"});
  e.kept("opening rents at one date");
}

// A live weekly tenancy from Monday 5 January 2026 at $500, today Monday 2 March: eight periods are
// due. A rise to $550 from 2 February re-prices four of them by $50 each.
inline void AChangeDatedInThePastIsWrittenOnlyOnceConfirmed(store::Store& db, const std::string& a,
                                                            const std::string& b) {
  Env e{db, a, b};
  const rent::Date today = day("2026-03-02");
  const std::string prop = e.property(a, "1 Main St");
  e.tenancy(a, prop, "2026-01-05", 50000, true);
  const std::vector<std::string> opening{"2026-01-05 50000 50000 weekly"};
  auto record = [&](const char* date, std::int64_t weekly, const rent::Confirmation& c) {
    return rent::Own(db, a, rent::RecordChange, prop, e.step(date, weekly), rent::SameDate::Correct, today, c);
  };
  auto asked = [&](const char* date, std::int64_t weekly,
                   const rent::Confirmation& c) -> std::optional<rent::ChangeToConfirm> {
    try {
      record(date, weekly, c);
    } catch (const rent::ChangeToConfirm& ask) {
      return ask;
    }
    return std::nullopt;
  };

  auto ask = asked("2026-02-02", 55000, {});
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->repricing.Periods, 4);
  EXPECT_EQ(ask->repricing.DeltaCents, 20000);
  EXPECT_EQ(rent::FormatDate(ask->repricing.First), "2026-02-02");
  EXPECT_EQ(rent::FormatDate(ask->repricing.Last), "2026-02-23");
  EXPECT_EQ(e.rows(a, prop), opening);
  db.WithOwnerRead(a, [&](store::Querier& q) {
    auto same = rent::WhatChangeReprices(q, a, prop, e.step("2026-02-02", 55000), today);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->token, ask->token);
  });
  // The token of another change confirms nothing.
  EXPECT_TRUE(asked("2026-02-02", 56000, {ask->token}));
  EXPECT_EQ(e.rows(a, prop), opening);
  EXPECT_FALSE(asked("2026-02-02", 55000, {ask->token}));
  e.kept("a rise from a past date, confirmed");

  // No confirmation is asked where nothing already due changes: the rent in force again, today, a
  // later date. A correction of the opening rent asks again; a request may confirm whatever it re-prices.
  EXPECT_FALSE(asked("2026-02-16", 55000, {}));
  EXPECT_FALSE(asked("2026-03-02", 60000, {}));
  EXPECT_FALSE(asked("2026-04-06", 61000, {}));
  ask = asked("2026-01-05", 48000, {});
  ASSERT_TRUE(ask);
  EXPECT_EQ(ask->repricing.Periods, 4);
  EXPECT_EQ(ask->repricing.DeltaCents, -8000);
  EXPECT_FALSE(asked("2026-01-05", 48000, {"", true}));
  EXPECT_EQ(e.rows(a, prop), (std::vector<std::string>{"2026-01-05 48000 48000 weekly", "2026-02-02 55000 55000 weekly",
                                                       "2026-02-16 55000 55000 weekly", "2026-03-02 60000 60000 weekly",
                                                       "2026-04-06 61000 61000 weekly"}));
  e.kept("changes from past, present and later dates");

  // A step before every row of the property sets the first rent of periods that had none: no
  // confirmation; correcting that rent then asks.
  const std::string unrented = e.property(a, "4 Unrented St");
  e.tenancy(a, unrented, "2026-01-05", 0, true);
  for (const auto& [date, weekly] : {std::pair{"2026-02-02", 40000}, std::pair{"2026-01-05", 39000}})
    EXPECT_NO_THROW(rent::Own(db, a, rent::RecordChange, unrented, e.step(date, weekly), rent::SameDate::Correct, today,
                              rent::Confirmation{}))
        << date;
  EXPECT_THROW(rent::Own(db, a, rent::RecordChange, unrented, e.step("2026-01-05", 41000), rent::SameDate::Correct,
                         today, rent::Confirmation{}),
               rent::ChangeToConfirm);
  // A new row refused at a date held is refused as such, before any confirmation is asked.
  EXPECT_THROW(rent::Own(db, a, rent::RecordChange, unrented, e.step("2026-01-05", 41000), rent::SameDate::Refuse,
                         today, rent::Confirmation{}),
               store::UniqueViolation);
  EXPECT_EQ(e.rows(a, unrented),
            (std::vector<std::string>{"2026-01-05 39000 39000 weekly", "2026-02-02 40000 40000 weekly"}));

  // A draft owes nothing yet, nor does a tenancy that starts today: no confirmation.
  const std::string draft = e.property(a, "2 Draft St"), starting = e.property(a, "3 New St");
  e.tenancy(a, draft, "2026-01-05", 50000, false);
  e.tenancy(a, starting, "2026-03-02", 50000, true);
  for (const auto& p : {draft, starting})
    EXPECT_NO_THROW(rent::Own(db, a, rent::RecordChange, p, e.step("2026-01-05", 70000), rent::SameDate::Correct, today,
                              rent::Confirmation{}));
  e.kept("past changes that re-price nothing");
}

// The rows of a transferred property follow it to the receiving account; a deleted property's go.
inline void HandsOverAndDeletesAPropertysRows(store::Store& db, const std::string& a, const std::string& b) {
  Env e{db, a, b};
  const std::string prop = e.property(a, "1 Main St"), kept = e.property(a, "2 Kept St");
  e.tenancy(a, prop, "2026-01-05", 50000, true);
  e.tenancy(a, kept, "2026-01-05", 45000, true);
  rent::Own(db, a, rent::RecordChange, prop, e.step("2026-06-01", 52000), rent::SameDate::Correct, day("2026-03-02"),
            rent::Confirmation{});
  // Not before the property itself is the receiver's.
  EXPECT_THROW(db.WithAdmin([&](store::Querier& q) { rent::MoveScheduleToOwner(q, a, prop, b); }),
               rent::NotTheAccounts);
  std::int64_t moved = 0;
  db.WithAdmin([&](store::Querier& q) {
    q.Exec("UPDATE properties SET owner_id = $2::uuid WHERE id = $1::uuid AND owner_id = $3::uuid", {prop, b, a});
    q.Exec("UPDATE tenancies SET owner_id = $2::uuid WHERE property_id = $1::uuid AND owner_id = $3::uuid",
           {prop, b, a});
    moved = rent::MoveScheduleToOwner(q, a, prop, b);
  });
  EXPECT_EQ(moved, 2);
  EXPECT_TRUE(e.rows(a, prop).empty());
  EXPECT_EQ(e.rows(b, prop),
            (std::vector<std::string>{"2026-01-05 50000 50000 weekly", "2026-06-01 52000 52000 weekly"}));
  e.kept("a property handed over");
  EXPECT_THROW(rent::Own(db, a, rent::DeletePropertySchedule, prop), rent::NotTheAccounts);
  rent::Own(db, b, rent::DeletePropertySchedule, prop);
  EXPECT_TRUE(e.rows(b, prop).empty());
  EXPECT_EQ(e.rows(a, kept), std::vector<std::string>{"2026-01-05 45000 45000 weekly"});
  e.kept("a property's rows deleted");
}

// A year of the rent in force, as the accounting page (rent::AnnualRentInForceCents) and the home
// page's steps (owner_current_tenancy_steps) keep it, is rent::AnnualRentOf of each property's row
// in force, summed: tenancies paying weekly, fortnightly and monthly, then a rise and a change of
// frequency, on dates before, between and after the changes.
inline void AYearOfRentInForceIsTheRentFunctions(store::Store& db, const std::string& a, const std::string& b) {
  Env e{db, a, b};
  const std::string weekly = e.property(a, "1 Week St"), fortnightly = e.property(a, "2 Fortnight St"),
                    monthly = e.property(a, "3 Month St");
  struct Let {
    std::string property;
    std::int64_t cents;
    const char* frequency;
  };
  for (const auto& l :
       {Let{weekly, 50000, "weekly"}, Let{fortnightly, 123457, "fortnightly"}, Let{monthly, 250000, "monthly"}}) {
    const std::string t = e.tenancy(a, l.property, "2026-01-05", 0, true);
    rent::Own(db, a, rent::SetOpeningRent, t, l.cents, l.frequency, rent::SameDate::Refuse);
  }
  // The same schedule as the rent module keeps it, per property.
  std::map<std::string, std::vector<rent::RentChange>> schedule = {
      {weekly, {{day("2026-01-05"), 50000, 50000, "weekly"}}},
      {fortnightly, {{day("2026-01-05"), 61729, 123457, "fortnightly"}}},
      {monthly, {{day("2026-01-05"), 57692, 250000, "monthly"}}}};
  const std::vector<std::string> dates = {"2026-01-05", "2026-05-31", "2026-06-01",
                                          "2026-08-31", "2026-09-01", "2030-01-01"};
  auto agree = [&](const std::string& step) {
    for (const auto& on : dates) {
      std::int64_t want = 0;
      for (const auto& [_, rows] : schedule)
        if (const rent::RentChange* in = rent::changeOnDate(day(on.c_str()), rows)) want += rent::AnnualRentOf(*in);
      std::int64_t accounting = -1, home = -1;
      db.WithOwnerRead(a, [&](store::Querier& q) {
        accounting = rent::AnnualRentInForceCents(q, on, {});
        q.QueryRow(
             "SELECT COALESCE(SUM(annual_cents), 0)::bigint FROM owner_current_tenancy_steps WHERE owner_id = "
             "$1::uuid AND step_date > $2::date",
             {a, on})
            .Scan(home);
      });
      EXPECT_EQ(accounting, want) << step << ": the accounting page's on " << on;
      EXPECT_EQ(home, want) << step << ": the home page's on " << on;
    }
    e.kept(step);
  };
  agree("three lets");
  // $500 a week x 52, $1,234.57 a fortnight x 26 and $2,500 a month x 12.
  db.WithOwnerRead(a, [&](store::Querier& q) {
    EXPECT_EQ(rent::AnnualRentInForceCents(q, "2026-03-01", {}), 2600000 + 3209882 + 3000000);
  });

  rent::Own(db, a, rent::RecordChange, weekly, e.step("2026-06-01", 52000), rent::SameDate::Refuse, day("2026-05-01"),
            rent::Confirmation{});
  schedule[weekly].push_back({day("2026-06-01"), 52000, 52000, "weekly"});
  agree("a rise");
  rent::Step toMonthly;
  toMonthly.effectiveDate = "2026-09-01";
  toMonthly.centsPerPeriod = 270000;
  toMonthly.frequency = "monthly";
  rent::Own(db, a, rent::RecordChange, fortnightly, toMonthly, rent::SameDate::Refuse, day("2026-05-01"),
            rent::Confirmation{});
  schedule[fortnightly].push_back(
      {day("2026-09-01"), rent::ConvertRentCents(270000, "monthly", "weekly"), 270000, "monthly"});
  agree("a fortnightly rent made monthly");
  db.WithOwnerRead(a, [&](store::Querier& q) {
    EXPECT_EQ(rent::AnnualRentInForceCents(q, "2026-09-01", {}), 2704000 + 3240000 + 3000000);
  });
}

// A rent row works its property's kept lets and rent in force changes again, and the rows it gives
// back the same stay as they were (written by no later transaction), so the owner's sums fed by them
// are not moved down and up again: a rise leaves the let and the earlier change rows, a first rent
// moved earlier rewrites the let and the row after the new one. `stamps` gives, per kept table,
// what changes whenever a row of it is written (PostgreSQL: xmin; SQLite: the rowid, another
// property's rows put in after it, of a table that has one). Each step leaves every kept figure fed
// by the schedule equal to its definition.
inline void RowsThatComeBackTheSameStay(store::Store& db, const std::string& a, const std::string& b,
                                        const std::map<std::string, std::string>& stamps) {
  Env e{db, a, b};
  const rent::Date today = day("2025-11-03");
  const std::string prop = e.property(a, "1 Main St");
  e.tenancy(a, prop, "2026-01-05", 50000, true);
  rent::Own(db, a, rent::RecordChange, prop, e.step("2026-03-02", 51000), rent::SameDate::Refuse, today,
            rent::Confirmation{});
  e.tenancy(a, e.property(a, "2 Kent St"), "2026-01-05", 40000, true);
  e.kept("two lets");
  // "table key" -> the row's stamp, of the property's kept rows.
  auto stamped = [&] {
    std::map<std::string, std::string> out;
    db.WithOwnerRead(a, [&](store::Querier& q) {
      for (const auto& [table, key] : {std::pair<std::string, std::string>{"rent_cohort_lets", "ends_on"},
                                       {"property_rent_in_force_changes", "change_date"}}) {
        if (!stamps.contains(table)) continue;
        auto rows = q.Query("SELECT " + key + "::text, " + stamps.at(table) + " FROM " + table +
                                " WHERE owner_id = $1::uuid AND property_id = $2::uuid",
                            {a, prop});
        while (rows.Next()) {
          std::string k, v;
          rows.Scan(k, v);
          out[table + " " + k.substr(0, 10)] = v;
        }
      }
    });
    return out;
  };
  struct Step {
    const char* what;
    const char* date;
    std::int64_t weekly;
    std::vector<std::string> kept, written;  // rows left as they were, rows written (new or rewritten)
  } steps[] = {
      {"a rise",
       "2026-06-01",
       53000,
       {"rent_cohort_lets 9999-12-31", "property_rent_in_force_changes 2026-01-05",
        "property_rent_in_force_changes 2026-03-02"},
       {"property_rent_in_force_changes 2026-06-01"}},
      {"a first rent moved earlier",
       "2025-12-01",
       49000,
       {"property_rent_in_force_changes 2026-03-02", "property_rent_in_force_changes 2026-06-01"},
       {"rent_cohort_lets 9999-12-31", "property_rent_in_force_changes 2025-12-01",
        "property_rent_in_force_changes 2026-01-05"}},
  };
  for (const auto& s : steps) {
    const auto before = stamped();
    rent::Own(db, a, rent::RecordChange, prop, e.step(s.date, s.weekly), rent::SameDate::Refuse, today,
              rent::Confirmation{});
    const auto after = stamped();
    auto table = [](const std::string& k) { return k.substr(0, k.find(' ')); };
    for (const auto& k : s.kept) {
      if (!stamps.contains(table(k))) continue;
      ASSERT_TRUE(before.contains(k) && after.contains(k)) << s.what << ": " << k;
      EXPECT_EQ(after.at(k), before.at(k)) << s.what << ": " << k << " was written again";
    }
    for (const auto& k : s.written) {
      if (!stamps.contains(table(k))) continue;
      ASSERT_TRUE(after.contains(k)) << s.what << ": " << k;
      EXPECT_TRUE(!before.contains(k) || before.at(k) != after.at(k)) << s.what << ": " << k << " was left";
    }
    EXPECT_EQ(after.size(), before.size() + 1) << s.what;
    e.kept(s.what);
  }
}

}  // namespace rentchangestest
