// For the plan tests of an owner's tenancy reads on PostgreSQL: a busy owner of 2,000 properties in
// New Zealand, 2,000 current tenants and a tenancy of each property, every other one ended, beside
// a new owner with no rows.
#pragma once
#include <string>

#include "handler/portals/plan_reads_testing.h"
#include "store/postgres/testing.h"

namespace arrearsplan {

inline const std::string kBusy = "d2000000-0000-4000-8000-000000000001";
inline const std::string kNew = "d2000000-0000-4000-8000-000000000002";

// The two owners and the busy one's properties (e1...), tenants (e2...) and tenancies (e3...).
inline void writeBusyOwner(const std::string& url) {
  const std::string busy = "'" + kBusy + "'::uuid";
  const auto id = handler::plantest::seriesID;
  const std::string rows = " FROM generate_series(0, 1999) i";
  pgtest::AdminExec(url, "INSERT INTO owners (id, email, full_name) VALUES (" + busy +
                             ", 'busy@example.com', 'Busy'), ('" + kNew + "', 'new@example.com', 'New')");
  // Every property in New Zealand, every tenant current, every tenancy live and every other one
  // ended (an order that reached the ended ones before the open ones would read them all).
  pgtest::AdminExec(url, "INSERT INTO properties (id, owner_id, address_line1, city) SELECT " + id("e1000000") + ", " +
                             busy + ", i || ' Main St', 'Napier'" + rows);
  pgtest::AdminExec(url, "INSERT INTO tenants (id, owner_id, full_name) SELECT " + id("e2000000") + ", " + busy +
                             ", 'Tenant ' || i" + rows);
  pgtest::AdminExec(url,
                    "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, activated_at, end_date) "
                    "SELECT " +
                        id("e3000000") + ", " + busy + ", " + id("e1000000") + ", " + id("e2000000") +
                        ", date '2025-01-01' + i, now(), CASE WHEN i % 2 = 0 THEN date '2026-01-01' END" + rows);
}

}  // namespace arrearsplan
