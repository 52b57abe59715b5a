// The console's kept counts of an account (tenancy/console_counts.h, owner_console_counts), told once for SQLite and
// PostgreSQL: after each kind of write (a property added flagged, linked to a contact through the console's form,
// flagged, unlinked, unflagged, a landlord's property assigned to the manager and the assignment ended, tenancies
// added, ended, reopened, moved to another property and removed, a rent change, a payment, a property removed by the
// app) the counts of the manager and of the landlord (kept, and clean by the kept check) equal a count of their
// properties and open-ended tenancies worked out from the rows themselves (the latest schedule row's weekly rent), and
// the home's and the overview's figures equal those of the whole read of the reach. Each step but the payment changes
// what is counted, so that a write a trigger misses shows.
#pragma once
#include <fmt/format.h>

#include <map>
#include <ostream>
#include <set>

#include "handler/pm/console_cases.h"
#include "handler/pm/pm_properties.h"
#include "handler/properties/properties.h"
#include "kept/kept.h"
#include "tenancy/console_counts.h"

namespace handler {
namespace pmcases {

// The figures of an account: its managed properties; its open-ended tenancies with a property, of
// them those with rent above 0 and their weekly rent; the properties with one.
struct ConsoleCounts {
  std::int64_t managed = 0, open = 0, withRent = 0, weekly = 0, openProperties = 0;
  bool operator==(const ConsoleCounts&) const = default;
};
inline std::string text(const ConsoleCounts& c) {
  return fmt::format("managed {} open {} with rent {} weekly {} properties {}", c.managed, c.open, c.withRent, c.weekly,
                     c.openProperties);
}
inline std::ostream& operator<<(std::ostream& o, const ConsoleCounts& c) { return o << text(c); }

template <class Env>
ConsoleCounts keptConsoleCounts(Console<Env>& c, const std::string& owner) {
  ConsoleCounts k;
  c.db.WithAdmin([&](store::Querier& q) {
    std::int64_t alone = -1;
    q.QueryRow("SELECT " + tenancy::ownManagedPropertyCountSQL(1) + ", oc.n, oc.positive, oc.weekly, " +
                   tenancy::openTenancyPropertyCountSQL(1) + ", " + tenancy::openTenancyCountSQL(1) + " FROM (" +
                   tenancy::openTenancyCountsSQL(1) + ") oc",
               {owner})
        .Scan(k.managed, k.open, k.withRent, k.weekly, k.openProperties, alone);
    EXPECT_EQ(alone, k.open) << "the count alone";
  });
  return k;
}

template <class Env>
ConsoleCounts countedConsoleCounts(Console<Env>& c, const std::string& owner) {
  ConsoleCounts k;
  c.db.WithAdmin([&](store::Querier& q) {
    q.QueryRow(
         "SELECT COUNT(*)::bigint FROM properties WHERE owner_id = $1::uuid AND (landlord_contact_id IS NOT NULL OR "
         "is_pm_managed)",
         {owner})
        .Scan(k.managed);
    auto rows = q.Query(
        "SELECT t.property_id::text, COALESCE((SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.owner_id = "
        "t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint "
        "FROM tenancies t WHERE t.owner_id = $1::uuid AND t.end_date IS NULL AND t.property_id IS NOT NULL",
        {owner});
    std::set<std::string> properties;
    while (rows.Next()) {
      std::string property;
      std::int64_t weekly = 0;
      rows.Scan(property, weekly);
      properties.insert(property);
      ++k.open;
      if (weekly > 0) {
        ++k.withRent;
        k.weekly += weekly;
      }
    }
    k.openProperties = static_cast<std::int64_t>(properties.size());
  });
  return k;
}

template <class Env>
void consoleCountsFollowEveryWrite() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord;
  const std::string smith = c.contact(acme, "Smith, J");
  const auto link = [&](const std::string& property, const std::string& contact) {
    EXPECT_EQ(c.call(UIPMAssignContact, acme, "POST", "/x", {{"id", property}}, {{"contact_id", contact}}).status, 303);
  };
  const auto tenancy = [&](const std::string& owner, const std::string& property, const std::string& name) {
    return summaryseed::tenancy(c.db, owner, property, summaryseed::tenant(c.db, owner, name), "2024-06-03");
  };
  std::string flagged, linked, theirs, first, second, moved;
  const std::string other = c.property(acme, "9 Other St");
  std::string assignment;
  const struct {
    std::string step;
    std::function<void()> write;
    bool changes = true;  // what is counted changes
  } steps[] = {
      {"a property added flagged",
       [&] {
         flagged = runtime::New();
         c.db.WithOwner(acme, [&](store::Querier& q) {
           q.Exec(
               "INSERT INTO properties (id, owner_id, address_line1, city, is_pm_managed) VALUES ($1::uuid, $2::uuid, "
               "'1 Flagged St', 'Napier', true)",
               {flagged, acme});
         });
       }},
      {"a property linked to a contact",
       [&] {
         linked = c.property(acme, "2 Linked St");
         link(linked, smith);
       }},
      {"a property flagged", [&] { c.set(other, "is_pm_managed = true"); }},
      {"a property unlinked", [&] { link(linked, ""); }},
      {"a property unflagged", [&] { c.set(other, "is_pm_managed = false"); }},
      {"a landlord's property assigned to the manager",
       [&] {
         theirs = c.property(ll, "3 Landlord St");
         summaryseed::rent(c.db, ll, theirs, "2024-01-01", 60000);
         tenancy(ll, theirs, "Landlord Tenant");
         c.assign(theirs, acme, ll, true);
       }},
      {"the assignment ended",
       [&] {
         c.exec("UPDATE pm_property_assignments SET ended_at = '2025-03-01 00:00:00' WHERE property_id = $1::uuid",
                {theirs});
       }},
      {"a tenancy added",
       [&] {
         summaryseed::rent(c.db, acme, flagged, "2024-01-01", 50000);
         first = tenancy(acme, flagged, "First Tenant");
       }},
      {"a second tenancy of the property", [&] { second = tenancy(acme, flagged, "Second Tenant"); }},
      {"one of them ended",
       [&] { c.exec("UPDATE tenancies SET end_date = '2025-06-30' WHERE id = $1::uuid", {first}); }},
      {"the other ended",
       [&] { c.exec("UPDATE tenancies SET end_date = '2025-02-28' WHERE id = $1::uuid", {second}); }},
      {"one reopened", [&] { c.exec("UPDATE tenancies SET end_date = NULL WHERE id = $1::uuid", {first}); }},
      {"the rent changed", [&] { summaryseed::rent(c.db, acme, flagged, "2025-02-03", 55000); }},
      {"a payment", [&] { summaryseed::matchedCredit(c.db, acme, first, 110000, "2025-03-01"); }, false},
      {"a tenancy without rent",
       [&] {
         link(linked, smith);
         moved = tenancy(acme, linked, "No Rent Tenant");
       }},
      {"a tenancy moved to a property with rent",
       [&] {
         c.exec("UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {flagged, moved});
       }},
      {"a tenancy removed", [&] { c.exec("DELETE FROM tenancies WHERE id = $1::uuid", {moved}); }},
      {"a property removed by the app",
       [&] { c.db.WithOwner(acme, [&](store::Querier& q) { deletePropertyTx(q, acme, linked, "2025-03-03"); }); }},
  };
  std::string before;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.write();
    for (const auto& who : {acme, ll}) {
      EXPECT_EQ(keptConsoleCounts(c, who), countedConsoleCounts(c, who)) << who;
      EXPECT_TRUE(kept::Check(c.db, *kept::Find("owner_console_counts"), who).empty()) << who;
    }
    // The pages' figures against those of the whole read of the reach.
    const auto rows = loadManagedTenancies(c.h, acme, ManagedDetail::Figures);
    const ManagedTotals all = managedTotals(rows);
    const auto home = loadPMDashData(c.h, acme);
    const auto view = loadPMOverview(c.h, acme);
    EXPECT_EQ(view.ActiveTenancies, all.Tenancies);
    EXPECT_EQ(view.TotalWeeklyRentCents, all.WeeklyRentCents);
    EXPECT_EQ(home.ArrearsCount, all.InArrears);
    std::int64_t inReach = 0;
    c.db.WithAdmin([&](store::Querier& q) {
      q.QueryRow("SELECT COUNT(*)::bigint FROM properties p WHERE " + pmReachSQL("p", 1), {acme}).Scan(inReach);
    });
    EXPECT_EQ(home.PropertiesCount, inReach);
    const std::string now =
        fmt::format("{} | {} | {} {} {} {} {} {}", text(countedConsoleCounts(c, acme)),
                    text(countedConsoleCounts(c, ll)), home.PropertiesCount, home.TenanciesCount,
                    view.ManagedProperties, view.VacantProperties, view.ActiveTenancies, view.TotalWeeklyRentCents);
    if (s.changes) EXPECT_NE(now, before) << "the step changes what is counted";
    else EXPECT_EQ(now, before);
    before = now;
  }
}

// Each landlord contact's count of open-ended tenancies with rent above 0 (the rent roll's
// later pages size the contacts' runs from it) against a count of the tenancies themselves (the
// latest schedule row's weekly rent), after each kind of write that moves it: a tenancy added,
// ended, reopened, moved to another contact's property and removed, a property moved to another
// contact or unlinked, the rent going to 0 and back, a property's row removed with its tenancy and
// written again; a payment moves nothing.
inline std::map<std::string, std::int64_t> keptContactRentCounts(store::Store& db, const std::string& owner) {
  std::map<std::string, std::int64_t> out;
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query("SELECT k.landlord_contact_id::text, k.open_rent_tenancies FROM (" +
                            tenancy::contactOpenRentTenanciesSQL(1) + ") k",
                        {owner});
    while (rows.Next()) {
      std::string contact;
      std::int64_t n = 0;
      rows.Scan(contact, n);
      out[store::NormalizeID(contact)] = n;
    }
  });
  return out;
}

inline std::map<std::string, std::int64_t> countedContactRentCounts(store::Store& db, const std::string& owner) {
  std::map<std::string, std::int64_t> out;
  db.WithAdmin([&](store::Querier& q) {
    auto rows = q.Query(
        "SELECT p.landlord_contact_id::text, COALESCE((SELECT r.weekly_rent_cents FROM rent_schedule r WHERE r.owner_id = "
        "t.owner_id AND r.property_id = t.property_id ORDER BY r.effective_date DESC LIMIT 1), 0)::bigint FROM tenancies t "
        "JOIN properties p ON p.id = t.property_id AND p.owner_id = t.owner_id WHERE t.owner_id = $1::uuid AND "
        "t.end_date IS NULL AND p.landlord_contact_id IS NOT NULL",
        {owner});
    while (rows.Next()) {
      std::string contact;
      std::int64_t weekly = 0;
      rows.Scan(contact, weekly);
      if (weekly > 0) ++out[store::NormalizeID(contact)];
    }
  });
  return out;
}

template <class Env>
void contactRentCountsFollowEveryWrite() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  const std::string smith = c.contact(acme, "Smith, J"), jones = c.contact(acme, "Jones, K");
  const auto link = [&](const std::string& property, const std::string& contact) {
    EXPECT_EQ(c.call(UIPMAssignContact, acme, "POST", "/x", {{"id", property}}, {{"contact_id", contact}}).status, 303);
  };
  const std::string a = c.property(acme, "1 Kauri St"), b = c.property(acme, "2 Rimu St"),
                    d = c.property(acme, "3 Totara St");
  summaryseed::rent(c.db, acme, a, "2024-01-01", 50000);
  summaryseed::rent(c.db, acme, b, "2024-01-01", 40000);
  summaryseed::rent(c.db, acme, d, "2024-01-01", 30000);
  link(d, smith);
  std::string first, second, third;
  // Whether the removed property's tenancies are still there to count again (SQLite keeps them, as
  // its foreign keys are off; PostgreSQL removes them with the property).
  const auto leftBehind = [&] {
    return c.text("SELECT COUNT(*)::text FROM tenancies WHERE property_id = $1::uuid", {a}) != "0";
  };
  const struct {
    std::string step;
    std::function<void()> write;
    bool changes = true;
    bool ifLeftBehind = false;  // changes what is counted only when the tenancies were left behind
  } steps[] = {
      {"a tenancy added",
       [&] {
         link(a, smith);
         first = c.tenancy(acme, a, "First Tenant", "2024-06-03");
       }},
      {"a second tenancy of the property", [&] { second = c.tenancy(acme, a, "Second Tenant", "2024-06-03"); }},
      {"a tenancy of another contact",
       [&] {
         link(b, jones);
         third = c.tenancy(acme, b, "Third Tenant", "2024-06-03");
       }},
      {"a property moved to another contact", [&] { link(a, jones); }},
      {"a tenancy ended", [&] { c.exec("UPDATE tenancies SET end_date = '2025-06-30' WHERE id = $1::uuid", {first}); }},
      {"a tenancy reopened", [&] { c.exec("UPDATE tenancies SET end_date = NULL WHERE id = $1::uuid", {first}); }},
      {"the rent gone to 0", [&] { summaryseed::rent(c.db, acme, a, "2025-01-06", 0); }},
      {"the rent back", [&] { summaryseed::rent(c.db, acme, a, "2025-02-03", 52000); }},
      {"a payment", [&] { summaryseed::matchedCredit(c.db, acme, first, 100000, "2025-03-01"); }, false},
      {"a tenancy moved to another contact's property",
       [&] {
         c.exec("UPDATE tenancies SET property_id = $1::uuid WHERE id = $2::uuid", {d, third});
       }},
      {"a property unlinked", [&] { link(a, ""); }},
      {"a tenancy removed", [&] { c.exec("DELETE FROM tenancies WHERE id = $1::uuid", {third}); }},
      {"a property linked again", [&] { link(a, smith); }},
      {"a property's row removed with its tenancies left",
       [&] { c.exec("DELETE FROM properties WHERE id = $1::uuid", {a}); }},
      {"the property's row written again",
       [&] {
         c.exec(
             "INSERT INTO properties (id, owner_id, address_line1, city, landlord_contact_id) VALUES ($1::uuid, $2::uuid, "
             "'1 Kauri St', 'Auckland', $3::uuid)",
             {a, acme, smith});
       },
       true, true},
  };
  std::map<std::string, std::int64_t> before = countedContactRentCounts(c.db, acme);
  for (const auto& s : steps) {
    SCOPED_TRACE(s.step);
    s.write();
    const auto counted = countedContactRentCounts(c.db, acme);
    EXPECT_EQ(keptContactRentCounts(c.db, acme), counted);
    if (s.changes && (!s.ifLeftBehind || leftBehind()))
      EXPECT_NE(counted, before) << "the step changes what is counted";
    else EXPECT_EQ(counted, before);
    before = counted;
  }
}

}  // namespace pmcases
}  // namespace handler
