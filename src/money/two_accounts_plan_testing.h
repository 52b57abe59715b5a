// For the plan tests of the money reads on PostgreSQL: two accounts written as a busy platform
// holds them, an owner of 2,000 properties and a manager of 2,000 (a few its own, the others
// managed for a landlord), and their tenants and tenancies interleaved in the tables' pages.
#pragma once
#include <string>

#include "handler/portals/plan_reads_testing.h"
#include "store/postgres/testing.h"

namespace moneyplan {

inline const std::string kOwn = "d3000000-0000-4000-8000-000000000001";
inline const std::string kManager = "d3000000-0000-4000-8000-000000000002";

// The uuid of the row numbered n (an SQL expression) of a kind given by its prefix.
inline std::string uuidOf(const std::string& prefix, const std::string& n) {
  return "('" + prefix + "-0000-4000-8000-' || lpad((" + n + ")::text, 12, '0'))::uuid";
}

// The two accounts and their properties (e4... the owner's, e5... the manager's), analysed.
inline void writeAccountsAndProperties(const std::string& url) {
  const auto id = handler::plantest::seriesID;
  pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES ('" + kOwn +
                             "', 'own@example.com', 'Own'), ('" + kManager + "', 'pm@example.com', 'Manager')");
  pgtest::AdminExec(url,
                    "INSERT INTO landlord_contacts (id, owner_id, name) VALUES "
                    "('d3100000-0000-4000-8000-000000000001', '" +
                        kManager + "', 'Landlord')");
  // The addresses in the reverse of the ids' order, so that a page read in id order is not the
  // page by address.
  const std::string rows = " FROM generate_series(0, 1999) i";
  pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city, annual_rates_cents) SELECT " +
                             id("e4000000") + ", '" + kOwn +
                             "', lpad((2000 - i)::text, 4, '0') || ' Main St', "
                             "'Napier', 250000" +
                             rows);
  // The manager's: one in ten its own, the others managed for the landlord.
  pgtest::AdminExec(
      url,
      "INSERT INTO properties (id, owner_id, address_line1, city, annual_rates_cents, landlord_contact_id) "
      "SELECT " +
          id("e5000000") + ", '" + kManager +
          "', lpad((2000 - i)::text, 4, '0') || ' High St', "
          "'Napier', 250000, CASE WHEN i % 10 = 0 THEN NULL ELSE 'd3100000-0000-4000-8000-000000000001'::uuid END" +
          rows);
  pgtest::AdminExec(url, "VACUUM ANALYZE");
}

// The owner's 4,000 tenants and tenancies and the manager's 2,000 (i % 3 = 2), interleaved in the
// tables' pages as two accounts' rows are written day by day, so that reading one account's rows by
// its index visits most pages. The owner has two tenancies of each of its properties (e4...), the
// manager one of each of its own (e5...). startDate: each tenancy's start, an expression of i.
inline void writeInterleavedTenancies(const std::string& url, const std::string& startDate) {
  const std::string manager = "i % 3 = 2";
  pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name) SELECT " + uuidOf("e6000000", "i") +
                             ", CASE WHEN " + manager + " THEN '" + kManager + "' ELSE '" + kOwn +
                             "' END::uuid, 'Tenant ' || i FROM generate_series(0, 5999) i");
  pgtest::AdminExec(url, "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) SELECT " +
                             uuidOf("e7000000", "i") + ", CASE WHEN " + manager + " THEN '" + kManager + "' ELSE '" +
                             kOwn + "' END::uuid, CASE WHEN " + manager + " THEN " + uuidOf("e5000000", "i / 3") +
                             " ELSE " + uuidOf("e4000000", "((i / 3) * 2 + i % 3) % 2000") + " END, " +
                             uuidOf("e6000000", "i") + ", " + startDate + " FROM generate_series(0, 5999) i");
}

}  // namespace moneyplan
