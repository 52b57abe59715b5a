// For the accounting downloads' tests on both databases: a rent credit's payee and reference in the
// Xero file are its tenancy's tenant and property as they are when the file is made, whatever was
// edited since the credit was matched, also when the tenancy had ended before the year; a tenancy
// that points at another account's tenant or property is not labelled by that row.
#pragma once
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cctype>
#include <string>

#include "handler/handler.h"
#include "handler/money/tax_summary.h"
#include "http/request.h"
#include "http/response.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "runtime/ids.h"
#include "store/store.h"

namespace creditlabelstest {

// owner and other: two accounts with no ledger line, no tenant and no tenancy of the 2025 tax year.
inline void RunCreditLabels(handler::Handler& h, const std::string& owner, const std::string& other) {
  const auto exec = [&](const std::string& who, const std::string& sql) {
    h.DB->WithOwner(who, [&](store::Querier& q) { q.Exec(sql); });
  };
  const std::string theirTenant = runtime::New(), theirProperty = runtime::New();
  exec(other, fmt::format("INSERT INTO tenants (id, owner_id, full_name) VALUES ('{}', '{}', 'Their Tenant')",
                          theirTenant, other));
  exec(other, fmt::format("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('{}', '{}', "
                          "'8 Their St', 'Nelson')",
                          theirProperty, other));
  struct Case {
    const char* what;
    // Run before the download; {tenancy} is the credit's tenancy, {property} and {ana} its property
    // and tenant, {bo} another tenant of the account, {their_tenant} and {their_property} the other
    // account's.
    const char* edit;
    std::string line;           // the credit's line in the file, empty when it has none
    bool upperCaseIds = false;  // the case's rows written with their ids in upper case
  };
  const Case cases[] = {
      {"as matched", "", "05/04/2024,450.50,Ana,RENT,\"1 Main St, Auckland\"\n"},
      {"tenant renamed", "UPDATE tenants SET full_name = 'Ana Ruru' WHERE id = '{ana}'",
       "05/04/2024,450.50,Ana Ruru,RENT,\"1 Main St, Auckland\"\n"},
      {"another tenant of the account", "UPDATE tenancies SET tenant_id = '{bo}' WHERE id = '{tenancy}'",
       "05/04/2024,450.50,Bo,RENT,\"1 Main St, Auckland\"\n"},
      {"property's address changed",
       "UPDATE properties SET address_line1 = '3 Kauri Rd', city = 'Hamilton' WHERE id = '{property}'",
       "05/04/2024,450.50,Ana,RENT,\"3 Kauri Rd, Hamilton\"\n"},
      // No name: the payee is the property, as for a line with no tenant.
      {"another account's tenant", "UPDATE tenancies SET tenant_id = '{their_tenant}' WHERE id = '{tenancy}'",
       "05/04/2024,450.50,\"1 Main St, Auckland\",RENT,\"1 Main St, Auckland\"\n"},
      {"another account's property", "UPDATE tenancies SET property_id = '{their_property}' WHERE id = '{tenancy}'",
       ""},
      // A tenancy that had ended before the year, paid late, is still named; one that ended on the
      // year's first day is among the year's.
      {"ended before the year", "UPDATE tenancies SET end_date = '2024-03-31' WHERE id = '{tenancy}'",
       "05/04/2024,450.50,Ana,RENT,\"1 Main St, Auckland\"\n"},
      {"ended on the year's first day", "UPDATE tenancies SET end_date = '2024-04-01' WHERE id = '{tenancy}'",
       "05/04/2024,450.50,Ana,RENT,\"1 Main St, Auckland\"\n"},
      {"ended before the year, another account's property",
       "UPDATE tenancies SET end_date = '2024-03-31', property_id = '{their_property}' WHERE id = '{tenancy}'", ""},
      // Kept so by SQLite, written in lower case by PostgreSQL.
      {"ids in upper case", "", "05/04/2024,450.50,Ana,RENT,\"1 Main St, Auckland\"\n", true},
      {"ids in upper case, another tenant", "UPDATE tenancies SET tenant_id = '{bo}' WHERE id = '{tenancy}'",
       "05/04/2024,450.50,Bo,RENT,\"1 Main St, Auckland\"\n", true},
  };
  const std::string header =
      "\xEF\xBB\xBF"
      "Date,Amount,Payee,Description,Reference\n";
  std::string last;  // the last case's credit, deleted before the next
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!last.empty())
      h.DB->WithOwner(owner,
                      [&](store::Querier& q) { ASSERT_EQ(ledger::DeleteLine(q, owner, last), ledger::Deleted::Done); });
    const auto newID = [&] {
      std::string id = runtime::New();
      if (c.upperCaseIds)
        for (char& ch : id) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      return id;
    };
    const std::string property = newID(), ana = newID(), bo = newID(), tenancy = newID();
    exec(owner, fmt::format("INSERT INTO properties (id, owner_id, address_line1, city) VALUES ('{}', '{}', "
                            "'1 Main St', 'Auckland')",
                            property, owner));
    exec(owner,
         fmt::format("INSERT INTO tenants (id, owner_id, full_name) VALUES ('{}', '{}', 'Ana'), ('{}', '{}', 'Bo')",
                     ana, owner, bo, owner));
    exec(owner, fmt::format("INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ('{}', "
                            "'{}', '{}', '{}', '2024-01-01')",
                            tenancy, owner, property, ana));
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      // The ledger writes ids as it is given them, in lower case: a tenancy kept in upper case is
      // matched as older rows hold it.
      if (c.upperCaseIds) {
        last = moneyseed::line(q, owner, "2024-04-05", 45050, "RENT");
        moneyfixture::matchedToTenancyAsKept(q, owner, last, tenancy);
      } else {
        last = moneyseed::payment(q, owner, tenancy, "2024-04-05", 45050, "RENT");
      }
    });
    if (*c.edit)
      exec(owner, fmt::format(fmt::runtime(c.edit), fmt::arg("tenancy", tenancy), fmt::arg("property", property),
                              fmt::arg("ana", ana), fmt::arg("bo", bo), fmt::arg("their_tenant", theirTenant),
                              fmt::arg("their_property", theirProperty)));
    http::Request r;
    http::SetTarget(r, "/app/accounting/export-xero.csv?year=2025");
    r.method = "GET";
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    http::Response res;
    handler::UIExportXeroCSV(h, r, res);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.body, header + c.line);
  }
}

}  // namespace creditlabelstest
