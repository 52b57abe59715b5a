// The resolver: the account's record for the account the request is for (an acting-as switch
// included), the site's for a signed-out visitor, and a property's or tenancy's own in a scope.
#include "jurisdiction/resolve.h"

#include <gtest/gtest.h>

#include "http/request.h"
#include "http/response.h"
#include "jurisdiction/context.h"
#include "jurisdiction/detect.h"
#include "runtime/ids.h"
#include "store/testing/testdb.h"

namespace jurisdiction {
namespace {

TEST(Resolver, AccountSiteAndProperty) {
  storetest::TestDB t;
  const std::string nz = t.AddOwner("nz@example.com"), vic = t.AddOwner("vic@example.com", "VIC");
  // A request to the Australian site, tagged by the server's own detection as it arrives.
  http::Request site;
  ASSERT_TRUE(http::SetTarget(site, "/app/"));
  site.host = "au.tallowbrook.test";
  http::Response detected;
  DetectMiddleware()(site, detected, [](http::Request&, http::Response&) {});
  http::RequestContext ctx = site.ctx;
  EXPECT_EQ(ForAccount(ctx).Code, "QLD");  // signed out: the site's
  ctx.ownerID = nz;
  EXPECT_EQ(ForAccount(ctx).Code, "QLD");  // not read yet: still the site's
  EXPECT_EQ(ResolveAccount(t.db(), ctx).Code, "NZ");
  EXPECT_EQ(ForAccount(ctx).Code, "NZ");
  EXPECT_EQ(ForSite(ctx).Code, "QLD");
  // Acting for another account: the law follows the account now in the context.
  ctx.ownerID = vic;
  EXPECT_EQ(ForAccount(ctx).Code, "QLD");
  EXPECT_EQ(ResolveAccount(t.db(), ctx).Code, "VIC");
  EXPECT_EQ(ForAccountID(t.db(), runtime::New()).Code, "NZ");  // no such account
  EXPECT_EQ(ForAccountID(t.db(), "not-an-id").Code, "NZ");

  // The middleware puts the account's record on the context for the handler.
  auto mw = AccountMiddleware(&t.db());
  http::Request req;
  req.ctx.ownerID = vic;
  http::Response res;
  std::string seen;
  mw(req, res, [&](http::Request& r, http::Response&) { seen = ForAccount(r.ctx).Code; });
  EXPECT_EQ(seen, "VIC");

  const std::string prop = runtime::New(), tenant = runtime::New(), tenancy = runtime::New();
  t->WithOwner(nz, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
        "'1 A St', 'Perth', 'AU', 'wa')",
        {prop, nz});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'T')", {tenant, nz});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, '2025-01-01')",
        {tenancy, nz, prop, tenant});
    EXPECT_EQ(ForPropertyID(q, prop).Code, "WA");
    EXPECT_EQ(ForTenancyID(q, tenancy).Code, "WA");
  });
  // Another owner's property is not found in its scope.
  t->WithOwnerRead(vic, [&](store::Querier& q) { EXPECT_THROW(ForPropertyID(q, prop), store::NotFound); });
}

// The jurisdictions a property manager holds: its own properties' and those under an open
// assignment to it, never its account's own code (set to Queensland at sign-up on the manager's
// site) unless it holds a property there; the chooser picks only among them.
TEST(Resolver, JurisdictionsHeldAndChosen) {
  storetest::TestDB t;
  const std::string pm = t.AddOwner("pm@example.com", "QLD"), landlord = t.AddOwner("ll@example.com");
  const std::string own = runtime::New(), managed = runtime::New(), former = runtime::New();
  t->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city, country) VALUES ($1, $2, '1 A St', 'Nelson', 'NZ')",
      {own, pm});
  t->ExecNoRLS(
      "INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1, $3, '2 B St', 'Perth', "
      "'AU', 'WA'), ($2, $3, '3 C St', 'Geelong', 'AU', 'VIC')",
      {managed, former, landlord});
  t->ExecNoRLS(
      "INSERT INTO pm_property_assignments (id, property_id, pm_owner_id, granted_by, owner_id, assigned_at, ended_at) "
      "VALUES ($1, $2, $4, $4, $4, '2026-01-01', NULL), ($3, $5, $4, $4, $4, '2026-01-01', '2026-02-01')",
      {runtime::New(), managed, runtime::New(), pm, former});
  const auto held = HeldByAccount(t.db(), pm);
  ASSERT_EQ(held.size(), 2u);
  EXPECT_EQ(held[0]->Code, "NZ");
  EXPECT_EQ(held[1]->Code, "WA");
  const Config& account = ForAccountID(t.db(), pm);
  EXPECT_EQ(account.Code, "QLD");
  EXPECT_EQ(ChooseHeld(held, "", account).Code, "NZ");  // the account's state is not one it holds
  EXPECT_EQ(ChooseHeld(held, "wa", account).Code, "WA");
  EXPECT_EQ(ChooseHeld(held, "QLD", account).Code, "NZ");  // a code not held never chooses the law
  EXPECT_EQ(ChooseHeld(held, "VIC", account).Code, "NZ");  // nor one whose assignment has ended
  // The landlord holds both its properties; an account without any holds its own record.
  EXPECT_EQ(HeldByAccount(t.db(), landlord).size(), 2u);
  const std::string bare = t.AddOwner("bare@example.com", "SA");
  ASSERT_EQ(HeldByAccount(t.db(), bare).size(), 1u);
  EXPECT_EQ(HeldByAccount(t.db(), bare)[0]->Code, "SA");
}

}  // namespace
}  // namespace jurisdiction
