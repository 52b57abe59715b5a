// Tenants on PostgreSQL with row-level security, as the application role: the JSON API and the
// pages of one owner, and nothing of them for another.
#include <gtest/gtest.h>

#include <chrono>

#include "handler/tenants/recharges.h"
#include "handler/tenants/tenant_count_cases.h"
#include "handler/tenants/tenant_search_cases.h"
#include "handler/tenants/tenants.h"
#include "http/url.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/ids.h"
#include "store/postgres/pg_store.h"
#include "store/postgres/testing.h"

namespace handler {
namespace {

// 21:00 UTC on 28 February 2026, which is already 10:00 on 1 March in New Zealand, so the two
// calendars disagree about today.
const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2026} / 2 / 28} + std::chrono::hours{21};
const std::string kA = "aaaaaaaa-0000-4000-8000-000000000001";
const std::string kB = "bbbbbbbb-0000-4000-8000-000000000002";

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Fields = std::vector<std::pair<std::string, std::string>>;

// Each test builds its own, so counts start from an empty set of tenants. The handler and the
// store hold pointers to members here: clock is declared before db so that it is destroyed after
// it.
struct PG {
  runtime::FakeClock clock{kNow};
  std::unique_ptr<store::PostgresStore> db;
  runtime::Config cfg;
  Handler h;

  PG() {
    db = pgtest::OpenWithTwoOwners("tenants", kA, kB, &clock);
    h.DB = db.get();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Calls the handler function directly, with no routing or sign-in: the owner is whatever the
  // test says, and the path ids are put in by hand. That is why a test may send POST to a handler
  // that is routed as DELETE.
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const Fields& fields = {},
                      const std::string& id = "", const std::string& json = "", const std::string& rid = "") {
    http::Request r;
    http::Values v;
    // Add keeps repeated names in the order given, which the recharge form needs for its several
    // lines.
    for (const auto& [k, val] : fields) v.Add(k, val);
    // A GET carries its fields in the query.
    http::SetTarget(r, method == "GET" && !fields.empty() ? "/x?" + v.Encode() : "/x");
    r.method = method;
    r.ctx.ownerID = owner;
    r.ctx.locale = "en";
    // A non-empty json argument takes the place of the form fields as the body, and the content
    // type follows the same choice.
    r.body = json.empty() ? v.Encode() : json;
    r.headers.Set("Content-Type", json.empty() ? "application/x-www-form-urlencoded" : "application/json");
    if (!id.empty()) r.params.emplace_back("id", id);
    if (!rid.empty()) r.params.emplace_back("rid", rid);
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // Runs as admin rather than in an owner's scope, so it sees the rows of both owners. It starts
  // at -1 so that a count that was never read cannot pass for zero.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = -1;
    db->WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
};

}  // namespace

TEST(TenantsOnPostgres, APIAndPagesKeepToTheOwner) {
  PG f;
  // This tenant is carried through the whole test: renamed, tried by the other owner, then tied to
  // a tenancy.
  auto made =
      f.call(CreateTenant, kA, "POST", {}, "", R"({"full_name":"Ann","email":"","date_of_birth":"1990-03-05"})");
  ASSERT_EQ(made.status, 201) << made.body;
  std::string id;
  // Needs no condition because there is exactly one tenant at this point; it must stay ahead of
  // any further successful create.
  f.db->WithAdmin([&](store::Querier& q) { q.QueryRow("SELECT id::text FROM tenants").Scan(id); });
  EXPECT_NE(made.body.find("\"date_of_birth\":\"1990-03-05\""), std::string::npos);
  // Well formed but not a real day, so it is the date check that refuses it, before the database
  // sees it.
  EXPECT_EQ(f.call(CreateTenant, kA, "POST", {}, "", R"({"full_name":"X","date_of_birth":"1990-02-30"})").status, 422);
  // Both are real dates and pass the date check; they fall to the birth-date rule. The first lies
  // ahead of the fixed clock, the second about 135 years behind it.
  for (const char* dob : {"2099-01-01", "1890-06-30"}) {
    auto unlikely =
        f.call(CreateTenant, kA, "POST", {}, "", std::string(R"({"full_name":"X","date_of_birth":")") + dob + "\"}");
    EXPECT_EQ(unlikely.status, 422) << dob;
    EXPECT_NE(unlikely.body.find("Date of birth: enter a date of birth in the past, within 130 years."),
              std::string::npos)
        << dob;
  }
  EXPECT_EQ(f.call(GetTenant, kA, "GET", {}, id).status, 200);
  EXPECT_EQ(f.call(UpdateTenant, kA, "PUT", {}, id, R"({"full_name":"Ann B"})").status, 200);

  // An empty list is still an array, and the body ends with a newline, so the comparison is exact.
  EXPECT_EQ(f.call(ListTenants, kB, "GET").body, "[]\n");
  // From here the other owner tries the same id. The answer must be 404 as for an unknown id, so
  // that it does not reveal that the tenant exists.
  EXPECT_EQ(f.call(GetTenant, kB, "GET", {}, id).status, 404);
  EXPECT_EQ(f.call(UpdateTenant, kB, "PUT", {}, id, R"({"full_name":"B"})").status, 404);
  EXPECT_EQ(f.call(DeleteTenant, kB, "DELETE", {}, id).status, 404);
  for (Fn fn : {UITenantEdit, UITenantDeactivate, UITenantReactivate, UITenantDeletePost, UITenantDelete})
    EXPECT_EQ(f.call(fn, kB, "POST", {}, id).status, 404);
  // Kept out of the loop because it needs a filled form: the fields are valid, so a 404 can only
  // come from the ownership rule.
  EXPECT_EQ(f.call(UITenantUpdate, kB, "POST", {{"full_name", "B"}, {"phone", "1"}}, id).status, 404);
  // The statuses alone would not show a stray write. The name is still the one its owner gave and
  // the tenant is still active, so none of the other owner's calls changed the row.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE full_name = 'Ann B' AND deactivated_at IS NULL"), 1);

  // The form also takes day-first dates, so 5/3/1990 is 5 March. The JSON API is given YYYY-MM-DD
  // above.
  ASSERT_EQ(f.call(UITenantCreate, kA, "POST", {{"full_name", "Bea"}, {"phone", "021"}, {"date_of_birth", "5/3/1990"}})
                .status,
            303);
  EXPECT_NE(f.call(UITenantsList, kA, "GET").body.find("Bea"), std::string::npos);
  EXPECT_EQ(f.call(UITenantsList, kB, "GET").body.find("Bea"), std::string::npos);

  // A co-tenant of a running tenancy stays active; a tenant named by a tenancy is not deleted.
  std::string prop = runtime::New(), tenancy = runtime::New();
  // Written in the owner's scope, so the rows pass the same row-level security as the
  // application's own.
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
        {prop, kA});
    // No end date is given and the start lies before the clock's today, so the tenancy is current.
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, '2025-01-01')",
        {tenancy, kA, prop, id});
  });
  // The page refuses by redirecting with a flash message, so the test reads the Location header
  // rather than an error status.
  EXPECT_EQ(f.call(UITenantDeactivate, kA, "POST", {}, id).headers.Get("Location"),
            "/app/tenants?flash=flash.cannot_deactivate_active_tenant");
  // The API and the page must both refuse; each has its own handler.
  EXPECT_EQ(f.call(DeleteTenant, kA, "DELETE", {}, id).status, 409);
  EXPECT_EQ(f.call(UITenantDelete, kA, "DELETE", {}, id).status, 409);
  // Ann B and Bea are both still there: the refused creates added nothing and the refused deletes
  // removed nothing.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants"), 2);
}

// The current-tenancy flag and the delete blockers read the tenant's own rows in the owner's scope:
// a co-tenant of a running tenancy stays active, and each kind of row naming a tenant blocks its
// delete until that row is gone.
TEST(TenantsOnPostgres, CoTenantsAndRowsNamingATenantBlockDeactivateAndDelete) {
  PG f;
  std::string prop = runtime::New(), tenancy = runtime::New(), primary = runtime::New(), co = runtime::New();
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
        {prop, kA});
    for (const auto& t : {primary, co})
      q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'T')", {t, kA});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, '2025-01-01')",
        {tenancy, kA, prop, primary});
    // The co-tenant is named only by this link; tenancies.tenant_id holds the primary. Whatever
    // blocks the co-tenant below therefore comes from the link.
    q.Exec("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid)",
           {tenancy, co, kA});
  });
  EXPECT_EQ(f.call(UITenantDeactivate, kA, "POST", {}, co).headers.Get("Location"),
            "/app/tenants?flash=flash.cannot_deactivate_active_tenant");
  EXPECT_EQ(f.call(DeleteTenant, kA, "DELETE", {}, co).status, 409);
  // With the link gone nothing names the co-tenant any more, so each row added in the loop is the
  // only possible reason for a 409.
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec("DELETE FROM tenancy_tenants WHERE tenant_id = $1::uuid AND owner_id = $2::uuid", {co, kA});
  });
  // Every insert takes the new id, the owner and the tenant as $1 to $3, so the loop can run them
  // all alike. A further table whose rows should block a delete belongs in this list.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"documents",
       "INSERT INTO documents (id, owner_id, tenant_id, s3_key, filename) "
       "VALUES ($1::uuid, $2::uuid, $3::uuid, 'k', 'lease.pdf')"},
      {"crm_log",
       "INSERT INTO crm_log (id, owner_id, tenant_id, body) VALUES ($1::uuid, $2::uuid, $3::uuid, 'Called')"},
      {"reminders",
       "INSERT INTO reminders (id, owner_id, tenant_id, title, due_date) "
       "VALUES ($1::uuid, $2::uuid, $3::uuid, 'Call', '2026-04-01')"},
      {"inbound_emails",
       "INSERT INTO inbound_emails (id, owner_id, tenant_id, message_id, from_email, to_email) "
       "VALUES ($1::uuid, $2::uuid, $3::uuid, 'msg-1', 'a@x.nz', 'in@x.nz')"},
  };
  for (const auto& [table, insert] : rows) {
    SCOPED_TRACE(table);
    f.db->WithOwner(kA, [&](store::Querier& q) { q.Exec(insert, {runtime::New(), kA, co}); });
    EXPECT_EQ(f.call(DeleteTenant, kA, "DELETE", {}, co).status, 409);
    f.db->WithOwner(kA, [&](store::Querier& q) {
      // A table name cannot be a bound parameter, so it is joined in from the fixed list above.
      // The row must go before the next pass, or it would block the delete there and hide a table
      // that does not.
      q.Exec("DELETE FROM " + table + " WHERE tenant_id = $1::uuid AND owner_id = $2::uuid", {co, kA});
    });
  }
  // The same call that was refused on each pass now succeeds, so the earlier answers came from the
  // rows and not from the tenant itself.
  EXPECT_EQ(f.call(DeleteTenant, kA, "DELETE", {}, co).status, 204);
  // Only the primary tenant is left; deleting the co-tenant did not touch it.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants"), 1);
}

}  // namespace handler

namespace handler {

// The co-tenant search under row-level security: the owner's own current tenants, any case.
TEST(TenantsOnPostgres, SearchKeepsToTheOwner) {
  // Both owners get a tenant called Zoe, so a search that crossed accounts would show the second
  // one.
  PG f;
  ASSERT_EQ(f.call(CreateTenant, kA, "POST", {}, "", R"({"full_name":"Zoe Quinn","email":"zq@example.com"})").status,
            201);
  ASSERT_EQ(f.call(CreateTenant, kA, "POST", {}, "", R"({"full_name":"50% Off"})").status, 201);
  ASSERT_EQ(f.call(CreateTenant, kB, "POST", {}, "", R"({"full_name":"Zoe Other"})").status, 201);
  // Upper case in the query against "Zoe" in the name: the match ignores case.
  auto found = f.call(UITenantSearch, kA, "GET", {{"q", "ZOE"}});
  ASSERT_EQ(found.status, 200) << found.body;
  EXPECT_NE(found.body.find("Zoe Quinn"), std::string::npos);
  EXPECT_EQ(found.body.find("Zoe Other"), std::string::npos);
  // The text "0%" stands in "50% Off" and in neither the name nor the email of Zoe Quinn, so just
  // the one tenant may come back.
  EXPECT_EQ(f.call(UITenantSearch, kA, "GET", {{"q", "0%"}}).body.find("Zoe"), std::string::npos);
  EXPECT_NE(f.call(UITenantSearch, kA, "GET", {{"q", "0%"}}).body.find("50% Off"), std::string::npos);
  // Only the first owner has a Quinn, so the second gets an empty array with status 200, not an
  // error.
  EXPECT_EQ(f.call(UITenantSearch, kB, "GET", {{"q", "quinn"}}).body, "[]\n");
}

// The list's search through the trigram indexes, under row-level security.
TEST(TenantsOnPostgres, ListSearchFindsWhatAScanOfTheAccountFinds) {
  PG f;
  tenantsearchcases::findsWhatAScanFinds(f.h, kA, kB);
}

// The shared cases take a handler and two owner ids, so this run puts them on PostgreSQL under
// row-level security, on a store of its own.
TEST(TenantsOnPostgres, ListSearchCountsManyMatchesUpToTheBound) {
  PG f;
  tenantsearchcases::manyMatchesAreCountedUpToTheBound(f.h, kA, kB);
}

// The kept count under row-level security, after each kind of write, for the owner and another.
TEST(TenantsOnPostgres, KeptCountFollowsEveryWrite) {
  PG f;
  tenantcountcases::keptCountFollowsEveryWrite(f.h, kA, kB);
}

TEST(TenantsOnPostgres, PagesFromEitherEndShowTheListInOrder) {
  PG f;
  tenantcountcases::pagesFromEitherEndShowTheListInOrder(f.h, kA, kB);
}

TEST(TenantsOnPostgres, RechargesKeepToTheOwner) {
  PG f;
  std::string prop = runtime::New(), ann = runtime::New(), tenancy = runtime::New();
  f.db->WithOwner(kA, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO properties (id, owner_id, address_line1, city) VALUES ($1::uuid, $2::uuid, '1 Main St', 'Napier')",
        {prop, kA});
    // No email is given on purpose: the send step further down depends on it.
    q.Exec("INSERT INTO tenants (id, owner_id, full_name) VALUES ($1::uuid, $2::uuid, 'Ann')", {ann, kA});
    q.Exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date) VALUES ($1::uuid, $2::uuid, "
        "$3::uuid, $4::uuid, '2025-01-01')",
        {tenancy, kA, prop, ann});
  });
  // One character over the limit of 200, with the other fields filled in properly, so the vendor
  // is what gets refused. Here the path id is the tenancy's, not a tenant's.
  auto refused = f.call(UITenancyRechargeCreate, kA, "POST",
                        {{"period_start", "2025-01-01"},
                         {"period_end", "2025-03-31"},
                         {"vendor", std::string(201, 'v')},
                         {"amount", "10.00"}},
                        tenancy);
  EXPECT_EQ(refused.status, 422);
  EXPECT_NE(refused.body.find("Vendor: at most 200 characters, please."), std::string::npos);
  // A refused form must leave nothing behind, which also lets the later query read the single
  // recharge without a condition.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharges"), 0);
  // Two bill lines sent as repeated field names. The blank description and bill kind are sent as
  // well, so every name occurs twice and the lines stay aligned.
  auto made = f.call(UITenancyRechargeCreate, kA, "POST",
                     {{"period_start", "2025-01-01"},
                      {"period_end", "2025-03-31"},
                      {"vendor", "Watercare"},
                      {"bill_kind", "cold_water"},
                      {"description", ""},
                      {"amount", "10.00"},
                      {"vendor", "Gas"},
                      {"bill_kind", ""},
                      {"description", "Q1"},
                      {"amount", "20.50"}},
                     tenancy);
  ASSERT_EQ(made.status, 303) << made.body;
  std::string rid;
  f.db->WithAdmin([&](store::Querier& q) { q.QueryRow("SELECT id::text FROM tenant_recharges").Scan(rid); });
  auto view = f.call(UITenancyRechargeView, kA, "GET", {}, tenancy, "", rid);
  // The total of both lines: 10.00 + 20.50 = 30.50.
  EXPECT_NE(view.body.find("$30.50"), std::string::npos) << view.body;
  // The tenant has no email, so nothing can be sent and the page returns to the recharge with an
  // error flash.
  EXPECT_EQ(f.call(UITenancyRechargeSend, kA, "POST", {}, tenancy, "", rid).headers.Get("Location"),
            "/app/tenancies/" + tenancy + "/recharges/" + rid + "?flashErr=flash.recharge_no_email");
  // The ids are real and belong together; only the owner is wrong, and each handler must answer
  // 404.
  for (Fn fn : {UITenancyRechargeView, UITenancyRechargeSend, UITenancyRechargeMarkPaid})
    EXPECT_EQ(f.call(fn, kB, "POST", {}, tenancy, "", rid).status, 404);
  EXPECT_EQ(f.call(UITenancyRechargesList, kB, "GET", {}, tenancy).status, 404);
  // Marking as paid works although the send was refused, so a recharge need not be sent first.
  EXPECT_EQ(f.call(UITenancyRechargeMarkPaid, kA, "POST", {}, tenancy, "", rid).status, 303);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharges WHERE status = 'paid'"), 1);
  // One recharge with two items: each line of the form became its own row.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenant_recharge_items"), 2);
}

}  // namespace handler
