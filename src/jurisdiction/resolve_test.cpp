// The resolver: the account's record for the account the request is for (an acting-as switch
// included), the site's for a signed-out visitor, and a property's or tenancy's own in a scope.
#include "jurisdiction/resolve.h"

#include <gtest/gtest.h>

#include "http/request.h"
#include "jurisdiction/context.h"
#include "jurisdiction/detect.h"
#include "http/response.h"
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
  EXPECT_EQ(ForAccount(ctx).Code, "QLD");   // signed out: the site's
  ctx.ownerID = nz;
  EXPECT_EQ(ForAccount(ctx).Code, "QLD");   // not read yet: still the site's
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
    q.Exec("INSERT INTO properties (id, owner_id, address_line1, city, country, state) VALUES ($1::uuid, $2::uuid, "
           "'1 A St', 'Perth', 'AU', 'wa')",
           {prop, nz});
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'T')", {tenant, nz});
    q.Exec("INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
           "$3::uuid, $4::uuid, '2025-01-01')",
           {tenancy, nz, prop, tenant});
    EXPECT_EQ(ForPropertyID(q, prop).Code, "WA");
    EXPECT_EQ(ForTenancyID(q, tenancy).Code, "WA");
  });
  // Another owner's property is not found in its scope.
  t->WithOwnerRead(vic, [&](store::Querier& q) { EXPECT_THROW(ForPropertyID(q, prop), store::NotFound); });
}

}  // namespace
}  // namespace jurisdiction
