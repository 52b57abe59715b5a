// For the money tests on both databases: the owner's kept counts of properties, tenancies and
// tenants (what the property and tenancy reports and the tenant list page through) against the rows
// counted afresh, for both owners, after each kind of write: properties added one and two at a time,
// tenancies added one and several in a statement, a tenancy, a property and tenants moved to the
// other owner, a tenancy and a tenant removed, a property removed by the app, and every row of each
// removed in one statement each. Each step changes a count, so that a stale kept row would show.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include <fmt/format.h>

#include "handler/handler.h"
#include "handler/properties/properties.h"
#include "money/record_counts.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace recordcounttest {

// Builds rows for two owners, then runs a table of writes in order, and after each one compares
// the kept counts with freshly counted rows for both. The small helpers insert a row under the
// given owner and hand back its id, which later steps use to move or delete it. The steps depend
// on one another through these shared ids, so they can't be reordered or dropped singly. The two
// owners must differ, and the last steps delete every tenancy, property and tenant they hold,
// including rows made before the call.
inline void CheckKeptRecordCounts(handler::Handler& h, const std::string& owner, const std::string& other) {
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
    exec(who, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Jo Bloggs')", {id, who});
    return id;
  };
  // Makes its own tenant as well: tenant(who) is evaluated while the arguments are built, so that
  // row exists before the tenancy naming it is inserted. One call therefore raises two counts.
  auto tenancy = [&](const std::string& who, const std::string& prop, const std::string& start) {
    const std::string id = runtime::New();
    exec(who,
         "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) "
         "VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, '2025-12-31')",
         {id, who, prop, tenant(who), start});
    return id;
  };
  // The fresh counts as of the last check. It starts empty, so the first check always finds a
  // difference.
  std::string before;
  auto agree = [&](const std::string& step) {
    std::string now;
    for (const auto& who : {owner, other}) {
      // No count can be -1, so a figure that was never read can't pass for a true zero.
      std::int64_t keptProperties = -1, keptTenancies = -1, keptTenants = -1, properties = -1, tenancies = -1,
                   tenants = -1;
      h.DB->WithOwnerRead(who, [&](store::Querier& q) {
        keptProperties = money::propertyCount(q);
        keptTenancies = money::tenancyCount(q);
        keptTenants = money::tenantCount(q);
        q.QueryRow(
             "SELECT (SELECT COUNT(*) FROM properties WHERE owner_id = $1::uuid)::bigint, "
             "(SELECT COUNT(*) FROM tenancies WHERE owner_id = $1::uuid)::bigint, "
             "(SELECT COUNT(*) FROM tenants WHERE owner_id = $1::uuid)::bigint",
             {q.OwnerID()})
            .Scan(properties, tenancies, tenants);
      });
      const char* whose = who == owner ? "owner" : "other";
      EXPECT_EQ(keptProperties, properties) << step << ": " << whose << "'s properties";
      EXPECT_EQ(keptTenancies, tenancies) << step << ": " << whose << "'s tenancies";
      EXPECT_EQ(keptTenants, tenants) << step << ": " << whose << "'s tenants";
      // Built from the fresh counts, not the kept ones, so whether a step changed anything is
      // judged apart from the figures under test. Both owners go into one string: after the first
      // tenancy it reads "1/1/1 1/0/0 ".
      now += fmt::format("{}/{}/{} ", properties, tenancies, tenants);
    }
    // A new step must alter at least one count of either owner. One that adds a row and removes
    // another of the same kind for the same owner would fail here.
    EXPECT_NE(now, before) << step << ": the step changes a count";
    before = now;
  };
  const std::string a = property(owner, "1 First St"), theirs = property(other, "9 Their St");
  agree("at first");

  // Declared ahead of the table because its lambdas capture them by reference: a step fills an id
  // when it runs, and later steps read it then.
  std::string b, c, moved, gone;
  const struct {
    std::string step;
    std::function<void()> write;
  } steps[] = {
      {"a tenancy added", [&] { moved = tenancy(owner, a, "2024-01-01"); }},
      {"two properties in one statement",
       [&] {
         b = runtime::New();
         c = runtime::New();
         exec(owner,
              "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $3::uuid, '2 Second St', "
              "'Napier'), ($2::uuid, $3::uuid, '3 Third St', 'Napier')",
              {b, c, owner});
       }},
      {"three tenancies in one statement",
       [&] {
         // One tenant serves all three tenancies, so the owner goes from 3/1/1 to 3/4/2. Two of
         // them are on one property, in different years, and the third is on the other new
         // property.
         const std::string who = tenant(owner);
         gone = runtime::New();
         exec(owner,
              "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date) VALUES "
              "($1::uuid, $2::uuid, $3::uuid, $5::uuid, '2023-01-01', '2023-12-31'), "
              "($4::uuid, $2::uuid, $3::uuid, $5::uuid, '2024-01-01', '2024-12-31'), "
              "($6::uuid, $2::uuid, $7::uuid, $5::uuid, '2024-01-01', '2024-12-31')",
              {runtime::New(), owner, b, gone, who, runtime::New(), c});
       }},
      {"the other owner's tenancy", [&] { tenancy(other, theirs, "2024-02-01"); }},
      {"a tenancy moved to the other owner",
       [&] {
         // The property changes along with the owner, so the tenancy doesn't stay on a property of
         // its former owner. Its tenant stays behind: tenancies go from 4 to 3 and from 1 to 2,
         // while the tenant counts hold.
         h.DB->WithAdmin([&](store::Querier& q) {
           q.Exec("UPDATE tenancies SET owner_id = $1::uuid, property_id = $2::uuid WHERE id = $3::uuid",
                  {other, theirs, moved});
         });
       }},
      {"a tenancy removed", [&] { exec(owner, "DELETE FROM tenancies WHERE id = $1::uuid", {gone}); }},
      {"two tenants in one statement and one moved to the other owner",
       [&] {
         h.DB->WithAdmin([&](store::Querier& q) {
           q.Exec(
               "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $3::uuid, 'Al One'), "
               "($2::uuid, $3::uuid, 'Bo Two')",
               {runtime::New(), runtime::New(), owner});
           // The check comes only after both statements, so each owner shows one more tenant: 2 to
           // 3 for the first, 1 to 2 for the other.
           q.Exec("UPDATE tenants SET owner_id = $1::uuid WHERE owner_id = $2::uuid AND full_name = 'Bo Two'",
                  {other, owner});
         });
       }},
      {"a tenant removed",
       [&] { exec(owner, "DELETE FROM tenants WHERE full_name = 'Al One' AND owner_id = $1::uuid", {owner}); }},
      {"a name changed, no owner",
       [&] {
         // The rename reaches every tenant of the owner but changes no count, so the insert after
         // it gives the check something to see. A rename wrongly counted as an added or removed
         // row would show as a difference.
         exec(owner, "UPDATE tenants SET full_name = 'Jo Renamed' WHERE owner_id = $1::uuid", {owner});
         exec(owner, "INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Cy Three')",
              {runtime::New(), owner});
       }},
      {"a property and its tenancy moved to the other owner",
       [&] {
         h.DB->WithAdmin([&](store::Querier& q) {
           // This property holds one tenancy, so the owner goes from 3/2/3 to 2/1/3 and the other
           // from 1/2/2 to 2/3/2.
           q.Exec("UPDATE properties SET owner_id = $1::uuid WHERE id = $2::uuid", {other, c});
           q.Exec("UPDATE tenancies SET owner_id = $1::uuid WHERE property_id = $2::uuid", {other, c});
         });
       }},
      {"a property removed by the app",
       [&] {
         // No tenancy is left on this property by now, as its only one was moved to the other
         // owner's property earlier.
         h.DB->WithOwner(owner, [&](store::Querier& q) { handler::deletePropertyTx(q, owner, a, "2026-03-10"); });
       }},
      {"every tenancy removed",
       [&] {
         // Tenancies go before properties and tenants, since their rows name both by id.
         h.DB->WithAdmin([&](store::Querier& q) {
           q.Exec("DELETE FROM tenancies WHERE owner_id IN ($1::uuid, $2::uuid)", {owner, other});
         });
       }},
      {"every property removed",
       [&] {
         h.DB->WithAdmin([&](store::Querier& q) {
           q.Exec("DELETE FROM properties WHERE owner_id IN ($1::uuid, $2::uuid)", {owner, other});
         });
       }},
      {"every tenant removed",
       [&] {
         h.DB->WithAdmin([&](store::Querier& q) {
           q.Exec("DELETE FROM tenants WHERE owner_id IN ($1::uuid, $2::uuid)", {owner, other});
         });
       }},
  };
  for (const auto& s : steps) {
    s.write();
    agree(s.step);
  }
  // Each owner's group ends in a space, hence the trailing one. These are the fresh counts; the
  // kept ones were compared with them in the last check.
  EXPECT_EQ(before, "0/0/0 0/0/0 ");
}

}  // namespace recordcounttest
