// The rent comparison told once for SQLite and PostgreSQL: on a small portfolio of two accounts
// (properties let twice, vacant, without rent, with a future rent, ended, and without a bedroom
// count), the cohort figures are those of the whole cohort read by a plain join of every
// property and tenancy; a cohort larger than the sample shows the figures of its first properties
// in id order and the count of the whole cohort's current tenancies, which the kept rent_cohort_days
// (summed from the kept rent_cohort_lets) gives after every kind of write that moves it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>

#include "handler/properties/property_summary.h"
#include "handler/properties/summary_seed_testing.h"
#include "rent/changes.h"

namespace handler::rentcohortcases {

// The cohort's rents as the comparison first read them: every current tenancy of every matching
// property (of its first `firstProperties` in id order, when given), at its property's rent in force.
inline std::vector<std::int64_t> wholeCohort(store::Store& db, const std::string& city, const std::string& type,
                                             std::optional<int> bedrooms, const std::string& today,
                                             long long firstProperties = 1000000) {
  std::vector<std::int64_t> rents;
  db.WithAdminRead([&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT (SELECT rs.weekly_rent_cents FROM rent_schedule rs WHERE rs.property_id = p.id AND "
        "rs.owner_id = p.owner_id AND rs.effective_date <= $3::date ORDER BY rs.effective_date DESC LIMIT 1)::bigint "
        "FROM properties p JOIN tenancies ten ON ten.property_id = p.id AND ten.owner_id = p.owner_id "
        "WHERE p.id IN (SELECT c.id FROM properties c WHERE c.city = $1 AND c.property_type = $2 AND "
        "COALESCE(c.bedrooms, -1) = $4 ORDER BY c.id LIMIT $5) AND (ten.end_date IS NULL OR ten.end_date >= $3::date)",
        {city, type, today, static_cast<long long>(bedrooms.value_or(-1)), firstProperties});
    while (rows.Next()) {
      std::optional<std::int64_t> wr;
      rows.Scan(wr);
      if (wr) rents.push_back(*wr);
    }
  });
  std::sort(rents.begin(), rents.end());
  return rents;
}

struct Subject {
  std::string owner, id, city, type;
  std::optional<int> bedrooms;
};

// Nine 3-bed houses and five apartments without a bedroom count in Hamilton, over two accounts.
inline std::vector<Subject> seedCohorts(store::Store& db, const std::string& a, const std::string& b) {
  namespace seed = summaryseed;
  std::vector<Subject> subjects;
  for (int i = 0; i < 14; ++i) {
    const std::string& owner = i % 3 ? a : b;
    const bool flat = i >= 9;
    const std::optional<int> beds = flat ? std::nullopt : std::optional<int>(3);
    const std::string type = flat ? "apartment" : "house";
    std::string p =
        seed::property(db, owner,
                       {.address = std::to_string(i) + " Grey St", .city = "Hamilton", .type = type, .bedrooms = beds});
    if (i != 4) seed::rent(db, owner, p, "2024-01-01", 40000 + (i * 3700) % 21000);           // 4 has no rent
    if (i == 2) seed::rent(db, owner, p, "2025-06-01", 99000);                                // not yet in force
    if (i != 5) seed::tenancy(db, owner, p, seed::tenant(db, owner, "T"), "2024-02-01");      // 5 is vacant
    if (i % 4 == 1) seed::tenancy(db, owner, p, seed::tenant(db, owner, "U"), "2024-03-01");  // let twice
    if (i == 7) seed::tenancy(db, owner, p, seed::tenant(db, owner, "V"), "2023-01-01", "2024-06-30");  // ended
    subjects.push_back({owner, p, "Hamilton", type, beds});
  }
  return subjects;
}

inline void sameFiguresAsTheWholeCohort(Handler& h, const std::string& a, const std::string& b) {
  store::Store& db = *h.DB;
  const std::string today = "2025-01-01";
  const auto subjects = seedCohorts(db, a, b);
  for (const std::size_t i : {0u, 2u, 9u, 12u}) {
    const Subject& s = subjects[i];
    SCOPED_TRACE(i);
    const auto want = wholeCohort(db, s.city, s.type, s.bedrooms, today);
    const auto got = rentPositionForProperty(h, s.owner, s.id, today);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->CohortSample, static_cast<long>(want.size()));
    EXPECT_EQ(got->CohortTenancies, static_cast<long>(want.size()));
    EXPECT_EQ(got->CohortMedianCents, percentileCont(want, 0.5));
    EXPECT_EQ(got->CohortP25Cents, percentileCont(want, 0.25));
    EXPECT_EQ(got->CohortP75Cents, percentileCont(want, 0.75));
    EXPECT_TRUE(got->HasCohort);
  }
}

// A sample smaller than the cohort (the houses: nine properties, apartments: five) or just its
// size: the figures are those of the first properties in id order, the count the whole cohort's.
inline void countIsTheWholeCohortsBeyondTheSample(Handler& h, const std::string& a, const std::string& b) {
  store::Store& db = *h.DB;
  const std::string today = "2025-01-01";
  const auto subjects = seedCohorts(db, a, b);
  struct Case {
    std::size_t subject;
    long maxProperties;
  };
  for (const Case c : {Case{0, 6}, Case{3, 8}, Case{0, 9}, Case{9, 5}, Case{12, 4}}) {
    const Subject& s = subjects[c.subject];
    SCOPED_TRACE(std::to_string(c.subject) + " / " + std::to_string(c.maxProperties));
    const auto all = wholeCohort(db, s.city, s.type, s.bedrooms, today);
    const auto sample = wholeCohort(db, s.city, s.type, s.bedrooms, today, c.maxProperties);
    const auto got = rentPositionForProperty(h, s.owner, s.id, today, c.maxProperties);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(got->CohortTenancies, static_cast<long>(all.size()));
    EXPECT_EQ(got->CohortSample, static_cast<long>(sample.size()));
    EXPECT_EQ(got->CohortMedianCents, percentileCont(sample, 0.5));
    EXPECT_EQ(got->CohortP25Cents, percentileCont(sample, 0.25));
    EXPECT_EQ(got->CohortP75Cents, percentileCont(sample, 0.75));
    EXPECT_EQ(got->HasCohort, static_cast<long>(sample.size()) >= kRentCohortMin);
  }
}

// The whole cohort's count from the kept rent_cohort_days (a sample of one property, so the count is
// always read from it) equals the count of a plain join on each of several days, after each kind of
// write that moves it: tenancies that come, end, move, go; a first, later, earlier, moved and
// removed rent; a property that changes cohort, moves between accounts (its rows one at a time, as
// a transfer writes them) or goes before or after its tenancies.
inline void keptCountFollowsEveryWrite(Handler& h, const std::string& a, const std::string& b) {
  namespace seed = summaryseed;
  store::Store& db = *h.DB;
  const auto subjects = seedCohorts(db, a, b);
  const Subject& house = subjects[0];  // let since 2024-02-01 at a rent from 2024-01-01
  const Subject& flat = subjects[9];
  const auto as = [&](const std::string& owner, const std::string& sql, store::Args args) {
    db.WithOwner(owner, [&](store::Querier& q) { q.Exec(sql, std::move(args)); });
  };
  const auto admin = [&](const std::string& sql, store::Args args) {
    db.WithAdmin([&](store::Querier& q) { q.Exec(sql, std::move(args)); });
  };
  const auto check = [&](const std::string& step) {
    for (const Subject* s : {&house, &flat})
      for (const char* today : {"2024-06-30", "2025-01-01", "2025-06-01", "2026-03-01"}) {
        SCOPED_TRACE(step + " / " + s->type + " / " + today);
        const auto got = rentPositionForProperty(h, s->owner, s->id, today, 1);
        ASSERT_TRUE(got.has_value());
        EXPECT_EQ(got->CohortTenancies,
                  static_cast<long>(wholeCohort(db, s->city, s->type, s->bedrooms, today).size()));
      }
  };
  check("seeded");
  // A property of the houses' cohort with no rent yet: its tenancies count once a rent is in force.
  const std::string p =
      seed::property(db, a, {.address = "40 Grey St", .city = "Hamilton", .type = "house", .bedrooms = 3});
  const std::string t1 = seed::tenancy(db, a, p, seed::tenant(db, a, "W"), "2024-01-01");
  const std::string t2 = seed::tenancy(db, a, p, seed::tenant(db, a, "X"), "2024-01-01", "2025-03-31");  // a fixed term
  check("let without rent");
  const auto inScope = [&](const std::function<void(store::Querier&)>& step) { db.WithOwner(a, step); };
  std::string june, backdated;
  inScope([&](store::Querier& q) { june = moneyseed::rent(q, a, p, "2025-06-01", 50000); });  // in force from June 2025
  check("future first rent");
  inScope([&](store::Querier& q) { backdated = moneyseed::rent(q, a, p, "2024-03-01", 45000); });  // an earlier rent
  check("backdated rent");
  inScope([&](store::Querier& q) { moneyfixture::rentRowMoved(q, a, backdated, "2025-12-01"); });
  check("rent moved later");
  as(a, "UPDATE tenancies SET end_date = '2025-05-31' WHERE id = $1::uuid AND owner_id = $2::uuid", {t1, a});
  check("tenancy ended");
  as(a, "UPDATE tenancies SET end_date = NULL WHERE id = $1::uuid AND owner_id = $2::uuid", {t2, a});
  check("fixed term made periodic");
  as(a, "UPDATE tenancies SET property_id = $3::uuid WHERE id = $1::uuid AND owner_id = $2::uuid",
     {t2, a, subjects[2].id});
  check("tenancy moved to another property");
  as(a, "DELETE FROM tenancies WHERE id = $1::uuid AND owner_id = $2::uuid", {t1, a});
  check("tenancy removed");
  seed::tenancy(db, a, p, seed::tenant(db, a, "Y"), "2025-01-01");
  as(a,
     "UPDATE properties SET property_type = 'apartment', bedrooms = NULL WHERE id = $1::uuid AND owner_id = $2::uuid",
     {p, a});
  check("property moved to the flats' cohort");
  inScope([&](store::Querier& q) { moneyfixture::rentRowMovedToProperty(q, a, june, subjects[4].id); });
  check("rent row moved to a property without rent");
  inScope([&](store::Querier& q) { rent::DeletePropertySchedule(q, a, p); });
  check("last rent removed");
  seed::rent(db, a, p, "2024-01-01", 47000);
  // A move to the other account, row by row: between the writes the rows name different accounts.
  for (const char* table : {"properties", "tenancies"}) {
    const std::string key = std::string(table) == "properties" ? "id" : "property_id";
    admin(std::string("UPDATE ") + table + " SET owner_id = $2::uuid WHERE " + key + " = $1::uuid", {p, b});
    check(std::string("moved to the other account: ") + table);
  }
  db.WithAdmin([&](store::Querier& q) { rent::MoveScheduleToOwner(q, a, p, b); });
  check("moved to the other account: rent_schedule");
  // Gone: one property before its tenancies, one after.
  admin("DELETE FROM properties WHERE id = $1::uuid", {p});
  check("property removed before its tenancies");
  admin("DELETE FROM tenancies WHERE property_id = $1::uuid", {p});
  admin("DELETE FROM tenancies WHERE property_id = $1::uuid", {subjects[1].id});
  check("tenancies removed before their property");
  admin("DELETE FROM properties WHERE id = $1::uuid", {subjects[1].id});
  check("property removed after its tenancies");
}

}  // namespace handler::rentcohortcases
