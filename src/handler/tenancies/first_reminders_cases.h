// For the tests on both databases: a tenancy created live gets the very reminders a draft of the
// same tenancy gets when it is made live (where each reminder is looked for and kept in turn).
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "handler/tenancies/tenancy_tx.h"
#include "runtime/clock.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace firstreminderstest {

// The tenancy's reminders, one a line in title order: title, due date, whether done, and the body
// with the tenancy's id written as {id}, on one line.
inline std::string remindersOf(store::Store& db, const std::string& owner, const std::string& tenancy) {
  std::string out;
  db.WithOwnerRead(owner, [&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT title, due_date::text, completed, COALESCE(body, '') FROM reminders WHERE owner_id = $1::uuid AND "
        "tenancy_id = $2::uuid ORDER BY title",
        {q.OwnerID(), tenancy});
    while (rows.Next()) {
      std::string title, due, body;
      bool completed = false;
      rows.Scan(title, due, completed, body);
      for (size_t at = body.find(tenancy); at != std::string::npos; at = body.find(tenancy))
        body.replace(at, tenancy.size(), "{id}");
      std::replace(body.begin(), body.end(), '\n', ' ');
      out += title + " | " + due + (completed ? " | done | " : " | open | ") + body + "\n";
    }
  });
  return out;
}

// Each case on two new properties of its place: one tenancy created live, the same created as a
// draft and then made live; their reminders the same, and as many as the case names.
inline void RunLiveTenancyGetsTheRemindersOfAnActivatedDraft(store::Store& db, const std::string& owner,
                                                             const runtime::Clock& clock) {
  struct Case {
    const char* name;
    const char* country;
    const char* state;
    const char* type;
    const char* start;
    std::optional<std::string> end;
    std::int32_t bond;
    std::optional<std::string> bondReference;
    size_t reminders;
  };
  const std::vector<Case> cases = {
      {"periodic, no bond", "NZ", "", "periodic", "2026-03-01", std::nullopt, 0, std::nullopt, 3},
      {"a year's fixed term with a bond to lodge", "NZ", "", "fixed", "2026-03-01", "2027-03-01", 200000, std::nullopt,
       5},
      {"a fixed term under a year: no rent reminders", "NZ", "", "fixed", "2026-03-01", "2026-09-01", 200000,
       std::nullopt, 3},
      {"a bond already lodged", "AU", "NSW", "periodic", "2026-03-01", std::nullopt, 200000, "NSW-123", 3},
      {"a landlord-held bond (Northern Territory)", "AU", "NT", "periodic", "2026-03-01", std::nullopt, 200000,
       std::nullopt, 3},
      {"begun two years ago: the notice's deadline past", "AU", "VIC", "periodic", "2024-02-01", std::nullopt, 150000,
       std::nullopt, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string tenant = runtime::New(), live, draft;
    auto property = [&](store::Querier& q) {
      const std::string id = runtime::New();
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
          "'1 Main St', 'Napier', $3, NULLIF($4, ''))",
          {id, q.OwnerID(), std::string(c.country), std::string(c.state)});
      return id;
    };
    auto params = [&](const std::string& propertyID) {
      handler::TenancyParams p;
      p.PropertyID = propertyID;
      p.TenantID = tenant;
      p.StartDate = c.start;
      p.EndDate = c.end;
      p.TenancyType = c.type;
      p.PaymentFrequency = "weekly";
      p.WeeklyRentCents = 50000;
      p.BondCents = c.bond;
      p.BondReference = c.bondReference;
      return p;
    };
    db.WithOwner(owner, [&](store::Querier& q) {
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {tenant, q.OwnerID()});
      live = handler::createTenancyTx(q, params(property(q)), handler::Activation::Live, clock);
      draft = handler::createTenancyTx(q, params(property(q)), handler::Activation::Draft, clock);
    });
    EXPECT_EQ(remindersOf(db, owner, draft), "");
    db.WithOwner(owner, [&](store::Querier& q) { handler::activateTenancyTx(q, draft, clock); });
    const std::string made = remindersOf(db, owner, live);
    EXPECT_EQ(made, remindersOf(db, owner, draft));
    EXPECT_EQ(static_cast<size_t>(std::count(made.begin(), made.end(), '\n')), c.reminders) << made;
  }
}

}  // namespace firstreminderstest
