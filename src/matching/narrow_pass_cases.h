// The passes over what a write changed against the owner's whole pass, on either database: two
// owners hold the same ledger, settled by a whole pass; each then takes the same write, one
// followed by the narrow pass, the other by the whole pass, and their matches must be the same.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "jurisdiction/todays.h"
#include "ledger/money_seed_testing.h"
#include "matching/matching.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace matchingtest {

// One owner's copy of the ledger: properties by name, their tenancies current since 2026-01-01.
struct Book {
  store::Store& db;
  std::string owner;
  std::vector<std::pair<std::string, std::string>> properties;  // name, property id

  void exec(const std::string& sql, std::vector<store::Arg> args) {
    db.WithOwner(owner, [&](store::Querier& q) {
      args.insert(args.begin(), q.OwnerID());
      q.Exec(sql, args);
    });
  }
  std::string property(const std::string& name) const {
    for (const auto& [n, id] : properties)
      if (n == name) return id;
    return "";
  }
  // A property let to the named tenant at a weekly rent from start; an ended let when end is given.
  void let(const std::string& name, std::int64_t weekly, const char* start = "2026-01-01", const char* end = nullptr) {
    const std::string prop = runtime::New(), tenant = runtime::New();
    exec("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($2::uuid, $1::uuid, $3, 'Napier')",
         {prop, name + " St"});
    exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($2::uuid, $1::uuid, $3)", {tenant, name});
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) "
        "VALUES ($2::uuid, $1::uuid, $3::uuid, $4::uuid, $5::date, $6::date)",
        {runtime::New(), prop, tenant, start, end ? store::Arg(end) : store::Arg(nullptr)});
    rent(prop, start, weekly);
    properties.emplace_back(name, prop);
  }
  // Another tenancy of the named property, to a new tenant, with its rent from start.
  void letAgain(const std::string& name, const std::string& tenantName, std::int64_t weekly, const char* start) {
    const std::string tenant = runtime::New();
    exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($2::uuid, $1::uuid, $3)", {tenant, tenantName});
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) "
        "VALUES ($2::uuid, $1::uuid, $3::uuid, $4::uuid, $5::date)",
        {runtime::New(), property(name), tenant, start});
    rent(property(name), start, weekly);
  }
  void rent(const std::string& prop, const char* from, std::int64_t weekly) {
    db.WithOwner(owner, [&](store::Querier& q) { moneyseed::rent(q, owner, prop, from, weekly); });
  }
  std::string credit(std::int64_t cents, const std::string& text) {
    std::string id;
    db.WithOwner(owner, [&](store::Querier& q) { id = moneyseed::line(q, owner, "2026-02-20", cents, text); });
    return id;
  }
  // Each credit by its text: the tenant it is matched to and how, or "-".
  std::vector<std::string> matches() {
    std::vector<std::string> out;
    db.WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT t.description || ' ' || t.amount_cents::text, COALESCE(tn.full_name || ' ' || m.match_type, '-') "
          "FROM transactions t "
          "LEFT JOIN transaction_matches m ON m.transaction_id = t.id AND m.owner_id = t.owner_id "
          "LEFT JOIN tenancies y ON y.id = m.tenancy_id AND y.owner_id = t.owner_id "
          "LEFT JOIN tenants tn ON tn.id = y.tenant_id AND tn.owner_id = t.owner_id "
          "WHERE t.owner_id = $1::uuid ORDER BY 1, 2",
          {q.OwnerID()});
      while (rows.Next()) {
        std::string line, to;
        rows.Scan(line, to);
        out.push_back(line + ": " + to);
      }
    });
    return out;
  }
};

inline const jurisdiction::Todays& today() {
  static const jurisdiction::Todays t = jurisdiction::Todays::On("2026-03-01");
  return t;
}

// The ledger both owners start from, settled: Bob and Cat are paid the same rent, so a week of it
// unnamed matches neither; Ann's named rent and a stranger's payments sit beside them.
inline void seed(Book& b) {
  b.let("Ann Lee", 50000);
  b.let("Bob Ray", 45000);
  b.let("Cat Orr", 45000);
  b.let("Dan Fox", 61000, "2025-01-01", "2025-12-31");  // ended: never a candidate
  for (const auto& [cents, text] : std::vector<std::pair<std::int64_t, std::string>>{
           {45000, "rent"},          // Bob or Cat: no guess, until one of them pays another rent
           {45001, "rent wk 7"},     // the same, a cent over
           {90000, "two weeks"},     // two weeks of either
           {52000, "rent"},          // nobody's yet
           {104000, "cat orr"},      // two weeks of 520.00, named
           {52001, "rent"},          // a cent over 520.00
           {47500, "rent"},          // nobody's, before and after
           {50000, "ANN LEE RENT"},  // Ann's, matched by the settling pass
           {61000, "dan fox"},       // an ended tenancy's rent
           {12345, "groceries"},
       })
    b.credit(cents, text);
  b.db.WithOwner(b.owner, [&](store::Querier& q) { matching::runMatchingTx(q, today()); });
}

// Cat's rent rises to 520.00 from today (so Bob alone is paid 450.00), then a new let to Eve at
// 475.00: the narrow pass after each gives the whole pass's matches.
inline void RunRentChangesMatchAsTheWholePass(store::Store& db, const std::string& ownerA, const std::string& ownerB) {
  Book narrow{db, ownerA, {}}, whole{db, ownerB, {}};
  seed(narrow);
  seed(whole);
  ASSERT_EQ(narrow.matches(), whole.matches());

  std::vector<matching::Candidate> before;
  db.WithOwner(ownerA,
               [&](store::Querier& q) { before = matching::LoadCandidates(q, today(), narrow.property("Cat Orr")); });
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].weeklyRentCents, 45000);
  EXPECT_EQ(before[0].rentCentsPerPeriod, 45000);
  narrow.rent(narrow.property("Cat Orr"), "2026-03-01", 52000);
  whole.rent(whole.property("Cat Orr"), "2026-03-01", 52000);
  std::vector<matching::NewMatch> madeNarrow, madeWhole;
  db.WithOwner(ownerA, [&](store::Querier& q) {
    madeNarrow = matching::runMatchingForPropertyTx(q, today(), narrow.property("Cat Orr"), before);
  });
  db.WithOwner(ownerB, [&](store::Querier& q) { madeWhole = matching::runMatchingTx(q, today()); });
  EXPECT_EQ(madeNarrow.size(), madeWhole.size());
  EXPECT_EQ(madeNarrow.size(), 6u);  // Bob's 450.00, 450.01 and 900.00; Cat's 520.00, 520.01 and 1,040.00
  const std::vector<std::string> afterChange = whole.matches();
  EXPECT_EQ(narrow.matches(), afterChange);
  for (const char* want : {"rent 45000: Bob Ray amount_only", "cat orr 104000: Cat Orr exact",
                           "rent 52001: Cat Orr amount_only", "rent 47500: -", "dan fox 61000: -"})
    EXPECT_NE(std::find(afterChange.begin(), afterChange.end(), want), afterChange.end()) << want;

  // A let with rent: its property had no amounts before.
  for (Book* b : {&narrow, &whole}) b->let("Eve Ng", 47500);
  db.WithOwner(ownerA, [&](store::Querier& q) {
    madeNarrow = matching::runMatchingForPropertyTx(q, today(), narrow.property("Eve Ng"), {});
  });
  db.WithOwner(ownerB, [&](store::Querier& q) { madeWhole = matching::runMatchingTx(q, today()); });
  EXPECT_EQ(madeNarrow.size(), 1u);
  EXPECT_EQ(madeWhole.size(), 1u);
  EXPECT_EQ(narrow.matches(), whole.matches());

  // A change from a later date leaves today's amounts as they were: no decision changes, and the
  // narrow pass tries none.
  for (Book* b : {&narrow, &whole}) b->rent(b->property("Bob Ray"), "2026-06-01", 52000);
  db.WithOwner(ownerA,
               [&](store::Querier& q) { before = matching::LoadCandidates(q, today(), narrow.property("Bob Ray")); });
  ASSERT_EQ(before.size(), 1u);
  EXPECT_EQ(before[0].weeklyRentCents, 45000);
  db.WithOwner(ownerA, [&](store::Querier& q) {
    madeNarrow = matching::runMatchingForPropertyTx(q, today(), narrow.property("Bob Ray"), before);
  });
  db.WithOwner(ownerB, [&](store::Querier& q) { madeWhole = matching::runMatchingTx(q, today()); });
  EXPECT_TRUE(madeNarrow.empty());
  EXPECT_TRUE(madeWhole.empty());
  EXPECT_EQ(narrow.matches(), whole.matches());

  // A rent change no unmatched credit is near tries none.
  db.WithOwner(ownerA,
               [&](store::Querier& q) { before = matching::LoadCandidates(q, today(), narrow.property("Ann Lee")); });
  narrow.rent(narrow.property("Ann Lee"), "2026-03-01", 51000);
  db.WithOwner(ownerA, [&](store::Querier& q) {
    madeNarrow = matching::runMatchingForPropertyTx(q, today(), narrow.property("Ann Lee"), before);
  });
  EXPECT_TRUE(madeNarrow.empty());
}

// Rent changes of one property at a time on a settled ledger, each recorded as the rent page
// records it: the pass after each, given the property's candidates before it, makes the whole
// pass's matches. Ann, Bob and Cat share a rent; Ivy's property has two tenancies (Hal's own rent
// begins in May); Ula and Vic share another.
inline void RunRentChangeCasesMatchAsTheWholePass(store::Store& db, const std::string& ownerA,
                                                  const std::string& ownerB) {
  Book narrow{db, ownerA, {}}, whole{db, ownerB, {}};
  for (Book* b : {&narrow, &whole}) {
    b->let("Ann Lee", 40000);
    b->let("Bob Ray", 40000);
    b->let("Cat Orr", 40000);
    b->let("Eve Ng", 31000);
    b->let("Ivy Kim", 53000, "2026-01-01", "2026-04-30");
    b->letAgain("Ivy Kim", "Hal Poe", 56000, "2026-05-01");
    b->let("Ula Orr", 24000);
    b->let("Vic Orr", 24000);
    b->let("Zoë Ash", 21000);
    for (const auto& [cents, text] :
         std::vector<std::pair<std::int64_t, std::string>>{{40000, "rent"},             // three candidates
                                                           {40001, "rent wk"},          // the same, a cent over
                                                           {80000, "two weeks"},        // two weeks of any of them
                                                           {40000, "ann lee bob ray"},  // two exact candidates
                                                           {31000, "EVE NG RENT"},      // matched by the settling pass
                                                           {35000, "rent"},             // nobody's yet
                                                           {33000, "rent"},             // nobody's yet
                                                           {66000, "fortnight"},        // nobody's yet
                                                           {143000, "month"},           // nobody's yet
                                                           {53000, "rent"},             // Ivy's or Hal's
                                                           {53000,
                                                            "CAT ORR 2WKS"},    // Ivy's or Hal's: Cat is paid no 530.00
                                                           {53001, "cat orr"},  // a cent over
                                                           {60000, "rent"},     // nobody's yet
                                                           {60000, "hal poe"},  // nobody's yet
                                                           {71000, "rent"},     // nobody's, before and after
                                                           {24000, "rent"},     // Ula's or Vic's
                                                           {24000, "ZOË ASH"},  // Ula's or Vic's: Zoë is paid 210.00
                                                           {12345, "groceries"}})
      b->credit(cents, text);
    b->db.WithOwner(b->owner, [&](store::Querier& q) { matching::runMatchingTx(q, today()); });
  }
  ASSERT_EQ(narrow.matches(), whole.matches());

  struct Change {
    const char* what;
    const char* property;
    const char* from;
    std::int64_t weekly;
    const char* frequency;
    std::int64_t perPeriod;  // 0: the week's rent converted
    size_t matches;          // the matches the change brings
  };
  const Change changes[] = {
      {"a rise to a rent nobody is paid", "Eve Ng", "2026-03-01", 33000, "weekly", 0, 2},
      {"a fall: the credit naming Ann and Bob is Bob's alone", "Ann Lee", "2026-03-01", 35000, "weekly", 0, 2},
      {"a rise that leaves Cat alone at the rent", "Bob Ray", "2026-03-01", 45000, "weekly", 0, 3},
      {"a change of frequency, the week's rent kept", "Eve Ng", "2026-03-01", 33000, "monthly", 143000, 1},
      {"onto the rent Ivy and Hal are paid, two weeks of it named", "Cat Orr", "2026-03-01", 26500, "weekly", 0, 1},
      {"a property of two tenancies: ambiguous between them, unless named", "Ivy Kim", "2026-03-01", 60000, "weekly", 0,
       3},
      {"onto a rent two others are paid: only the named credit", "Zoë Ash", "2026-02-01", 24000, "weekly", 0, 1},
      {"a change dated ahead", "Bob Ray", "2026-06-01", 71000, "weekly", 0, 0},
  };
  for (const Change& c : changes) {
    std::vector<matching::Candidate> before;
    db.WithOwnerRead(ownerA, [&](store::Querier& q) {
      before = matching::LoadCandidates(q, today(), narrow.property(c.property));
    });
    for (Book* b : {&narrow, &whole})
      b->db.WithOwner(b->owner, [&](store::Querier& q) {
        moneyseed::rentCorrected(q, b->owner, b->property(c.property), c.from, c.weekly, c.frequency, c.perPeriod);
      });
    std::vector<matching::NewMatch> madeNarrow, madeWhole;
    db.WithOwner(ownerA, [&](store::Querier& q) {
      madeNarrow = matching::runMatchingForPropertyTx(q, today(), narrow.property(c.property), before);
    });
    db.WithOwner(ownerB, [&](store::Querier& q) { madeWhole = matching::runMatchingTx(q, today()); });
    EXPECT_EQ(madeNarrow.size(), c.matches) << c.what;
    EXPECT_EQ(madeWhole.size(), c.matches) << c.what;
    EXPECT_EQ(narrow.matches(), whole.matches()) << c.what;
  }
  const std::vector<std::string> after = whole.matches();
  for (const char* want :
       {"ann lee bob ray 40000: Bob Ray exact", "rent 40000: Cat Orr amount_only", "month 143000: Eve Ng amount_only",
        "CAT ORR 2WKS 53000: Cat Orr exact", "rent 53000: Cat Orr amount_only", "cat orr 53001: Cat Orr amount_only",
        "hal poe 60000: Hal Poe exact", "rent 60000: -", "ZOË ASH 24000: Zoë Ash exact", "rent 24000: -",
        "rent 71000: -"})
    EXPECT_NE(std::find(after.begin(), after.end(), want), after.end()) << want;
}

// New tenancies, each with its opening rent, on a settled ledger: the pass after each let, given the
// property's candidates before it, makes the whole pass's matches.
inline void RunLetsMatchAsTheWholePass(store::Store& db, const std::string& ownerA, const std::string& ownerB) {
  Book narrow{db, ownerA, {}}, whole{db, ownerB, {}};
  for (Book* b : {&narrow, &whole}) {
    b->let("Ivy Kim", 53000, "2026-01-01", "2026-04-30");  // ends after today: current, and so is a let after it
    b->let("Jo Bell", 53000);
    for (const auto& [cents, text] : std::vector<std::pair<std::int64_t, std::string>>{{45000, "GUS HAY RENT"},
                                                                                       {90000, "gus hay fortnight"},
                                                                                       {45000, "rent gus"},
                                                                                       {47501, "rent"},
                                                                                       {95000, "two weeks"},
                                                                                       {53000, "hal poe"},
                                                                                       {53000, "rent"}})
      b->credit(cents, text);
    seed(*b);
  }
  ASSERT_EQ(narrow.matches(), whole.matches());

  struct Let {
    const char* tenant;
    std::int64_t weekly;
    const char* property;  // an existing property's name; nullptr: a property of its own
    const char* start;
    size_t matches;  // the matches the let brings
  };
  const Let lets[] = {
      // Paid as Bob and Cat are: only the credits that name Gus, at a week or two weeks.
      {"Gus Hay", 45000, nullptr, "2026-03-01", 2},
      // Paid as nobody else is: every credit within a cent of a week or two weeks, unnamed.
      {"Eve Ng", 47500, nullptr, "2026-03-01", 3},
      // After Ivy, at the property's rent until his own begins: he is paid as Ivy and Jo are.
      {"Hal Poe", 56000, "Ivy Kim", "2026-05-01", 1},
      // From today on Cat's property: Cat is paid otherwise too, so every credit near her rents is
      // tried (Cat's two weeks of 520.00, named, is hers now).
      {"Kit Moa", 52000, "Cat Orr", "2026-03-01", 1},
  };
  for (const Let& l : lets) {
    std::vector<matching::Candidate> before;
    for (Book* b : {&narrow, &whole}) {
      if (!l.property) {
        b->let(l.tenant, l.weekly, l.start);
        continue;
      }
      if (b == &narrow)
        db.WithOwnerRead(ownerA, [&](store::Querier& q) {
          before = matching::LoadCandidates(q, today(), b->property(l.property));
        });
      b->letAgain(l.property, l.tenant, l.weekly, l.start);
    }
    const std::string prop = narrow.property(l.property ? l.property : l.tenant);
    std::vector<matching::NewMatch> madeNarrow, madeWhole;
    db.WithOwner(ownerA,
                 [&](store::Querier& q) { madeNarrow = matching::runMatchingForLetTx(q, today(), prop, before); });
    db.WithOwner(ownerB, [&](store::Querier& q) { madeWhole = matching::runMatchingTx(q, today()); });
    EXPECT_EQ(madeNarrow.size(), l.matches) << l.tenant;
    EXPECT_EQ(madeWhole.size(), l.matches) << l.tenant;
    EXPECT_EQ(narrow.matches(), whole.matches()) << l.tenant;
  }
  const std::vector<std::string> after = whole.matches();
  for (const char* want :
       {"GUS HAY RENT 45000: Gus Hay exact", "rent gus 45000: -", "two weeks 95000: Eve Ng amount_only",
        "hal poe 53000: Hal Poe exact", "rent 53000: -", "cat orr 104000: Cat Orr exact"})
    EXPECT_NE(std::find(after.begin(), after.end(), want), after.end()) << want;
}

// New lines (a statement's, a hand-entered credit) decided alone give the whole pass's matches,
// and leave the older unmatched lines as they were.
inline void RunNewLinesMatchAsTheWholePass(store::Store& db, const std::string& ownerA, const std::string& ownerB) {
  Book narrow{db, ownerA, {}}, whole{db, ownerB, {}};
  seed(narrow);
  seed(whole);
  std::vector<std::string> lines;
  for (Book* b : {&narrow, &whole}) {
    std::vector<std::string> ids;
    for (const auto& [cents, text] : std::vector<std::pair<std::int64_t, std::string>>{
             {50000, "ann lee"}, {45000, "BOB RAY"}, {45000, "rent"}, {12345, "groceries"}, {-45000, "refund"}})
      ids.push_back(b->credit(cents, text));
    if (b == &narrow) lines = ids;
  }
  lines.push_back(runtime::New());  // a line that is not the owner's is passed over
  std::vector<matching::NewMatch> madeNarrow, madeWhole;
  db.WithOwner(ownerA, [&](store::Querier& q) { madeNarrow = matching::runMatchingOnLinesTx(q, today(), lines); });
  db.WithOwner(ownerB, [&](store::Querier& q) { madeWhole = matching::runMatchingTx(q, today()); });
  EXPECT_EQ(madeNarrow.size(), 2u);  // Ann's and Bob's named rent
  EXPECT_EQ(madeWhole.size(), 2u);
  EXPECT_EQ(narrow.matches(), whole.matches());
  // Each as one decision over all the owner's candidates (the pass of a few amounts reads only
  // those near them).
  db.WithOwnerRead(ownerA, [&](store::Querier& q) {
    EXPECT_EQ(matching::LoadCandidates(q, today()).size(), 3u);
    for (const auto& m : madeNarrow) {
      std::string text;
      q.QueryRow("SELECT description FROM transactions WHERE id = $1::uuid AND owner_id = $2::uuid",
                 {m.txnID, q.OwnerID()})
          .Scan(text);
      EXPECT_EQ(matching::Match(q, static_cast<std::int32_t>(m.cents), text, today()).TenancyID, m.tenancyID) << text;
    }
  });
  db.WithOwner(ownerA, [&](store::Querier& q) { madeNarrow = matching::runMatchingOnLinesTx(q, today(), {}); });
  EXPECT_TRUE(madeNarrow.empty());
}

}  // namespace matchingtest
