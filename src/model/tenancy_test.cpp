/*
 * Checks the tenancy record from column list to JSON, along with the tenant scanner and the
 * receipt rule. The database test inserts an owner, a property and a tenant, then a tenancy that
 * refers to them, and reads it back through the shared column list and scanner. The scanned record
 * then goes to the JSON form, so a column out of step with its field can surface in either half.
 * The other tests need no database.
 */
#include "model/tenancy.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "model/tenant.h"
#include "store/testing/testdb.h"

using namespace model;

TEST(TenancyRecord, ColumnListQualifiesEveryColumn) {
  std::string cols = tenancyColumns("t");
  // rfind from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(cols.rfind("t.id::text, t.owner_id::text", 0), 0u);
  EXPECT_NE(cols.find("COALESCE(t.tenant_insurance_required, false)"), std::string::npos);
  EXPECT_EQ(tenancyColumns().find("t."), std::string::npos);
}

TEST(TenancyRecord, ScanAndJSON) {
  storetest::TestDB db;
  std::string owner = db.AddOwner("a@example.com");
  db->ExecNoRLS("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('p1', $1, 'x', 'y')", {owner});
  db->ExecNoRLS("INSERT INTO tenants (id, owner_id, full_name, email) VALUES ('n1', $1, 'Ann', NULL)", {owner});
  db->ExecNoRLS(
      "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, pet_bond_cents, notes, created_at, "
      "updated_at) VALUES ('t1', $1, 'p1', 'n1', '2026-03-01', 12345, 'hi', '2026-03-01 10:00:00', "
      "'2026-03-01 10:00:00.250000')",
      {owner});
  Tenancy t;
  std::string extra;
  // The literal after the shared columns lands in extra, which shows that further columns follow
  // the record's own.
  auto row = db->QueryRowNoRLS("SELECT " + tenancyColumns("t") + ", 'x' FROM tenancies t WHERE t.id = 't1'");
  scanTenancy(t, row, extra);
  EXPECT_EQ(t.StartDate, "2026-03-01");
  EXPECT_FALSE(t.EndDate);
  EXPECT_EQ(t.PetBondCents, 12345);
  EXPECT_EQ(t.TenancyType, "fixed");
  EXPECT_EQ(t.TenantReceiptPref, "unset");
  EXPECT_EQ(extra, "x");

  nlohmann::json j = tenancyJSON(t);
  EXPECT_FALSE(j.contains("end_date"));
  EXPECT_FALSE(j.contains("bond_reference"));
  EXPECT_EQ(j["pet_bond_cents"], 12345);
  EXPECT_EQ(j["notes"], "hi");
  EXPECT_EQ(j["created_at"], "2026-03-01T10:00:00Z");
  EXPECT_EQ(j["updated_at"], "2026-03-01T10:00:00.25Z");

  Tenant n;
  // The table keeps its own name here because tenantColumns qualifies each column with it.
  auto trow = db->QueryRowNoRLS(std::string("SELECT ") + std::string(tenantColumns) + " FROM tenants WHERE id = 'n1'");
  scanTenant(n, trow);
  EXPECT_EQ(n.FullName, "Ann");
  EXPECT_FALSE(n.Email);
  EXPECT_FALSE(n.DeactivatedAt);
}

TEST(Tenancy, ShouldSendReceiptTenantChoiceWins) {
  struct Case {
    const char* pref;
    bool landlordOn;
    bool want;
  };
  // "x" and "RECEIVE" show that the match is exact: both are left to the landlord's setting.
  for (const Case& c : {Case{"receive", false, true}, Case{"do_not_receive", true, false}, Case{"unset", true, true},
                        Case{"unset", false, false}, Case{"x", true, true}, Case{"RECEIVE", false, false}}) {
    Tenancy t;
    t.TenantReceiptPref = c.pref;
    t.LLAutoReceipt = c.landlordOn;
    EXPECT_EQ(t.ShouldSendReceipt(), c.want) << c.pref << " " << c.landlordOn;
  }
}
