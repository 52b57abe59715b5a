/*
 * Calls the tenancy form handlers and the tab bar template directly and checks the HTML they give
 * by searching it for exact fragments. The form tests each start from a fresh Form, fill the
 * database through the fixture, createTenancyTx or plain SQL, then fetch a page with get() or hand
 * a built POST to a handler. Steps inside a test build on each other: rows added for an earlier
 * check still count later, above all where the number of tenants decides how the form is drawn.
 * The tab bar test needs only a request context.
 */
#include <gtest/gtest.h>

#include "handler/tenancies/tenancies.h"
#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenancies/tenancy_tx.h"
#include "templates/tenancies/tenancies.h"

using namespace handler;

namespace {
// Counts overlapping hits too, as the search resumes one character past each match: "aa" is found
// twice in "aaa". A test can so demand an exact number of fields, where a plain find() only shows
// that there is at least one.
size_t countOf(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}
struct Form : tenancytest::Fixture {
  // The path is the same for the new and the edit page: the handler is called as a function, so no
  // routing takes place, and the edit page gets its tenancy through the id parameter alone. With
  // who left out, the request is made as the fixture's owner.
  http::Response get(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& id = "",
                     const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, "GET", "/app/tenancies/new", {}, {{"id", id}});
    http::Response res;
    fn(h, req, res);
    return res;
  }
};
}  // namespace

TEST(TenancyForm, NewPage) {
  Form f;
  auto b = f.get(UITenancyNew).body;
  EXPECT_NE(b.find("No properties yet."), std::string::npos);
  EXPECT_NE(b.find("No tenants yet."), std::string::npos);
  EXPECT_EQ(b.find("Additional tenants"), std::string::npos);
  EXPECT_NE(b.find("name=\"arrears_from\""), std::string::npos);
  EXPECT_NE(b.find("data-form-guard"), std::string::npos);
  // The trailing hidden is part of the match: the insurance fields start out of sight. EditPage
  // expects the quote straight after gap-4, for a tenancy that requires insurance.
  EXPECT_NE(b.find("id=\"insurance-fields\" class=\"grid grid-cols-1 sm:grid-cols-3 gap-4 hidden\""),
            std::string::npos);

  // B is added before A, so the order checked below must come from sorting by address and not from
  // the order of insertion.
  f.property(f.owner, "B Street");
  f.property(f.owner, "A Street");
  f.tenant("Zoe");
  std::string gone = f.tenant("Gone");
  f.t->ExecNoRLS("UPDATE tenants SET deactivated_at = '2026-01-01' WHERE id = $1", {gone});
  b = f.get(UITenancyNew).body;
  EXPECT_LT(b.find("A Street, Napier"), b.find("B Street, Napier"));
  EXPECT_EQ(b.find("Gone"), std::string::npos);
  EXPECT_NE(b.find("Additional tenants"), std::string::npos);
  EXPECT_NE(b.find("<option value=\"periodic\" selected>"), std::string::npos);
  EXPECT_NE(b.find("<option value=\"weekly\" selected>"), std::string::npos);

  // A property that cannot be read is an error, never a shorter list.
  f.t->ExecNoRLS("UPDATE properties SET bedrooms = 'many' WHERE address_line1 = 'B Street'");
  // A Street can still be read and sorts ahead of B Street, so its absence shows that nothing
  // gathered before the bad row reaches the error page.
  auto broken = f.get(UITenancyNew);
  EXPECT_EQ(broken.status, 500);
  EXPECT_EQ(broken.body.find("A Street"), std::string::npos);
}

TEST(TenancyForm, EditPage) {
  Form f;
  std::string ann = f.tenant("Ann"), bob = f.tenant("Bob");
  f.tenant("Cat");
  TenancyParams p;
  p.PropertyID = f.property();
  p.TenantID = ann;
  p.CoTenantIDs = {bob};
  p.StartDate = "2026-04-01";  // starts next month
  p.TenancyType = "fixed";
  p.EndDate = "2027-04-01";
  p.PaymentFrequency = "fortnightly";
  p.WeeklyRentCents = 61050;
  p.BondCents = 240000;
  p.InsuranceRequired = true;
  std::string id;
  f.t->WithOwner(f.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, f.clock); });
  // The page is asked for by the id in capitals, yet the form action checked below must carry the
  // id as createTenancyTx returned it. This holds the handler to normalising the id before using
  // it in a link.
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  auto res = f.get(UITenancyEdit, upper);
  ASSERT_EQ(res.status, 200);
  const auto& b = res.body;
  EXPECT_NE(b.find("Primary tenant: Ann"), std::string::npos);
  EXPECT_EQ(b.find("value=\"" + ann + "\""), std::string::npos);  // no box for the primary tenant
  // The match runs from Bob's id through to checked, so it proves that his own box is ticked and
  // not just some box. It is bound to the checkbox's class list.
  EXPECT_NE(b.find("value=\"" + bob +
                   "\" class=\"h-4 w-4 rounded border-gray-300 text-indigo-600 focus:ring-indigo-500\" checked"),
            std::string::npos);
  EXPECT_NE(b.find("value=\"1221.00\""), std::string::npos);  // the rent at the start, per fortnight (2 x $610.50)
  EXPECT_NE(b.find("<option value=\"fortnightly\" selected>"), std::string::npos);
  EXPECT_NE(b.find("<option value=\"fixed\" selected>"), std::string::npos);
  EXPECT_NE(b.find("value=\"2400.00\""), std::string::npos);
  EXPECT_NE(b.find("id=\"insurance-fields\" class=\"grid grid-cols-1 sm:grid-cols-3 gap-4\""), std::string::npos);
  EXPECT_NE(b.find("Ann, Bob"), std::string::npos);
  EXPECT_NE(b.find("aria-current=\"page\""), std::string::npos);
  EXPECT_NE(b.find("/fixed-term-notice"), std::string::npos);
  EXPECT_NE(b.find("action=\"/app/tenancies/" + id + "\""), std::string::npos);

  // An id that is no UUID, a UUID with no tenancy and a tenancy of another account get the same
  // status, so the answer does not tell a stranger whether the tenancy exists.
  EXPECT_EQ(f.get(UITenancyEdit, "abc").status, 404);
  EXPECT_EQ(f.get(UITenancyEdit, runtime::New()).status, 404);
  EXPECT_EQ(f.get(UITenancyEdit, id, f.t.AddOwner("b@example.com")).status, 404);
}

// Past kCoTenantChecklistMax current tenants the co-tenants are picked by search: the page carries
// the chosen ones (a deactivated one too) as hidden fields, no checkbox per tenant, and a save
// that posts them back keeps them.
TEST(TenancyForm, ManyTenantsPickCoTenantsBySearch) {
  Form f;
  std::string ann = f.tenant("Ann"), bob = f.tenant("Bob"), cat = f.tenant("Cat");
  // Ann, Bob and Cat plus these make exactly the limit. The names count up from Bulk 0, so the
  // check further down that Bulk 7 is absent says something only while the limit is at least 11.
  for (int i = 0; i < html::kCoTenantChecklistMax - 3; ++i) f.tenant("Bulk " + std::to_string(i));
  TenancyParams p;
  p.PropertyID = f.property();
  p.TenantID = ann;
  p.CoTenantIDs = {bob, cat};
  p.StartDate = "2026-02-01";
  p.TenancyType = "periodic";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 50000;
  std::string id;
  f.t->WithOwner(f.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, f.clock); });

  // At the limit: a checkbox each.
  auto b = f.get(UITenancyEdit, id).body;
  // One box fewer than there are tenants, because Ann is the primary tenant and gets none.
  EXPECT_EQ(countOf(b, "type=\"checkbox\" name=\"co_tenant_ids\""), size_t(html::kCoTenantChecklistMax - 1));
  EXPECT_EQ(b.find("role=\"combobox\""), std::string::npos);

  // One more: the search, with the chosen ones only.
  f.tenant("Bulk last");
  // Bulk last took the count one over the limit; deactivating Cat brings it back to the limit, and
  // Dee lifts it over again. The search must then be drawn while one of the chosen co-tenants is
  // inactive.
  f.t->ExecNoRLS("UPDATE tenants SET deactivated_at = '2026-01-01' WHERE id = $1", {cat});
  f.tenant("Dee");  // the count is of current tenants
  b = f.get(UITenancyEdit, id).body;
  EXPECT_EQ(countOf(b, "type=\"checkbox\" name=\"co_tenant_ids\""), 0u);
  EXPECT_NE(b.find("role=\"combobox\""), std::string::npos);
  EXPECT_NE(b.find("data-search-url=\"/app/tenants/search\" data-field=\"co_tenant_ids\""), std::string::npos);
  EXPECT_NE(b.find("data-exclude=\"" + ann + "\""), std::string::npos);
  EXPECT_EQ(countOf(b, "type=\"hidden\" name=\"co_tenant_ids\""), 2u);
  EXPECT_NE(b.find("name=\"co_tenant_ids\" value=\"" + bob + "\"><span>Bob</span>"), std::string::npos);
  EXPECT_NE(b.find("name=\"co_tenant_ids\" value=\"" + cat + "\"><span>Cat</span>"), std::string::npos);
  EXPECT_NE(b.find("aria-label=\"Remove Bob\""), std::string::npos);
  EXPECT_EQ(b.find("Bulk 7"), std::string::npos);
  EXPECT_NE(b.find("/static/search-picker.js"), std::string::npos);
  EXPECT_NE(f.get(UITenancyNew).body.find("role=\"combobox\""), std::string::npos);

  // Posts co_tenant_ids once per tenant, the way a browser sends the two hidden fields. Cat is
  // deactivated by now and must be kept all the same.
  auto req = tenancytest::request(f.owner, "POST", "/app/tenancies/" + id,
                                  {{"start_date", "2026-02-01"},
                                   {"tenancy_type", "periodic"},
                                   {"weekly_rent", "500"},
                                   {"payment_frequency", "weekly"},
                                   {"co_tenant_ids", bob},
                                   {"co_tenant_ids", cat}},
                                  {{"id", id}});
  http::Response res;
  UITenancyUpdate(f.h, req, res);
  EXPECT_EQ(res.status, 303) << res.body;
  // Ann's id is left out of the count, so the 2 can only be the co-tenants.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenancy_tenants WHERE tenancy_id = $1 AND tenant_id <> $2", {id, ann}), 2);
}

// With many tenants the new form offers no list of every tenant: the primary tenant is picked by
// the same search (one hidden tenant_id). A refused post is drawn again with the tenants it chose,
// read by id for this owner only; below the limit the ticked co-tenants stay ticked.
TEST(TenancyForm, NewFormPicksTenantsBySearchAndKeepsARefusedChoice) {
  Form f;
  std::string prop = f.property();
  std::string ann = f.tenant("Ann"), bob = f.tenant("Bob");
  std::string other = f.t.AddOwner("b@example.com");
  std::string foreign = f.tenant(other, "Foreign Tenant");
  // A refused post (the start date does not read) choosing ann and the given co-tenants.
  auto post = [&](std::string co1, std::string co2 = "", std::string co3 = "") {
    // The three co_tenant_ids fields are sent on every call, so post(bob) also carries two blank
    // ones that the redrawn form has to pass over.
    auto req = tenancytest::request(f.owner, "POST", "/app/tenancies",
                                    {{"property_id", prop},
                                     {"start_date", "not a date"},
                                     {"tenancy_type", "periodic"},
                                     {"weekly_rent", "500"},
                                     {"payment_frequency", "weekly"},
                                     {"tenant_id", ann},
                                     {"co_tenant_ids", co1},
                                     {"co_tenant_ids", co2},
                                     {"co_tenant_ids", co3}});
    http::Response res;
    UITenancyCreate(f.h, req, res);
    return res;
  };

  // Below the limit: a select and a checkbox each; a refused post keeps the tick.
  auto res = post(bob);
  ASSERT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("<select id=\"tenant_id\""), std::string::npos);
  EXPECT_NE(res.body.find("name=\"co_tenant_ids\" value=\"" + bob + "\""), std::string::npos);
  EXPECT_NE(res.body.find("value=\"" + bob +
                          "\" class=\"h-4 w-4 rounded border-gray-300 text-indigo-600 focus:ring-indigo-500\" checked"),
            std::string::npos);

  for (int i = 0; i < html::kCoTenantChecklistMax; ++i) f.tenant("Bulk " + std::to_string(i));
  auto b = f.get(UITenancyNew).body;
  EXPECT_EQ(b.find("<select id=\"tenant_id\""), std::string::npos);
  EXPECT_EQ(b.find("Bulk 7"), std::string::npos);
  // An account with too many tenants to list must not be taken for one that has none.
  EXPECT_EQ(b.find("No tenants yet."), std::string::npos);
  EXPECT_NE(b.find("data-field=\"tenant_id\" data-remove-label"), std::string::npos);
  EXPECT_NE(b.find("data-single"), std::string::npos);
  EXPECT_NE(b.find("<label for=\"tenant_id\""), std::string::npos);
  EXPECT_EQ(countOf(b, "type=\"hidden\" name=\"tenant_id\""), 0u);
  EXPECT_EQ(countOf(b, "/static/search-picker.js"), 1u);

  // One co-tenant of this owner, one of another account and one value that is no id: only Bob may
  // come back.
  res = post(bob, foreign, "junk");
  ASSERT_EQ(res.status, 200);
  EXPECT_NE(res.body.find("name=\"tenant_id\" value=\"" + ann + "\"><span>Ann</span>"), std::string::npos);
  EXPECT_NE(res.body.find("name=\"co_tenant_ids\" value=\"" + bob + "\"><span>Bob</span>"), std::string::npos);
  EXPECT_EQ(res.body.find("Foreign Tenant"), std::string::npos);
  // The id is searched for as well as the name: a leftover hidden field would show no name but
  // would be posted again with the next save.
  EXPECT_EQ(res.body.find(foreign), std::string::npos);

  // Nothing chosen: the message stands by the search.
  auto req = tenancytest::request(f.owner, "POST", "/app/tenancies",
                                  {{"property_id", prop},
                                   {"start_date", "2026-02-01"},
                                   {"tenancy_type", "periodic"},
                                   {"weekly_rent", "500"},
                                   {"payment_frequency", "weekly"}});
  http::Response none;
  UITenancyCreate(f.h, req, none);
  // Property and start date are readable this time, so the missing tenant is what the form
  // refuses.
  EXPECT_NE(none.body.find("id=\"tenant_id-error\""), std::string::npos) << none.body;
  EXPECT_NE(none.body.find("aria-describedby=\"tenant_id-hint tenant_id-error\""), std::string::npos);
}

TEST(TenancyTabBar, TabsAndManagedAccounts) {
  http::RequestContext ctx;
  ctx.locale = "en";
  // ctx is captured by reference, so setting managedNotOwned further down changes what later calls
  // draw.
  auto draw = [&](std::string_view active, bool fixed) {
    html::Html h;
    html::TenancyTabBar(h, ctx, "t1", active, fixed);
    return h.take();
  };
  // The active tab is named by a key of its own, not by its link: summary marks the rent-summary
  // link and moveout the end-of-tenancy one, while the path rent-summary and the capitalised
  // Overview match no key and mark nothing.
  std::string b = draw("summary", false);
  EXPECT_NE(b.find("href=\"/app/tenancies/t1/rent-summary\" aria-current=\"page\""), std::string::npos);
  EXPECT_EQ(countOf(draw("rent-summary", false), "aria-current"), 0u);
  EXPECT_EQ(countOf(draw("Overview", false), "aria-current"), 0u);
  EXPECT_NE(draw("moveout", false).find("t1/end-of-tenancy\" aria-current"), std::string::npos);
  EXPECT_NE(draw("overview", false).find("href=\"/app/tenancies/t1\" aria-current"), std::string::npos);
  EXPECT_EQ(b.find("Fixed-term notice"), std::string::npos);
  EXPECT_NE(b.find("Bond refund (negotiate)"), std::string::npos);
  EXPECT_NE(draw("", true).find("Fixed-term notice"), std::string::npos);

  ctx.managedNotOwned = true;
  // Edit is named as the active tab, but an account that manages without owning is not shown that
  // tab, so nothing on the bar is marked.
  b = draw("edit", true);
  EXPECT_EQ(b.find("more-btn\""), std::string::npos);
  EXPECT_EQ(b.find("id=\"more-menu\""), std::string::npos);
  EXPECT_EQ(b.find("Move-out"), std::string::npos);
  EXPECT_EQ(b.find(">Edit<"), std::string::npos);
  EXPECT_EQ(countOf(b, "aria-current"), 0u);
  EXPECT_EQ(b.find("<script"), std::string::npos) << "no inline script: the policy refuses it";

  html::Html hd;
  html::TenancyPageHeader(hd, ctx, "t1", "1 <Main> St", "");
  EXPECT_NE(hd.str().find("1 &lt;Main&gt; St"), std::string::npos);
}

// A tenancy of a Queensland property: its form states the state authority's bond and names QLD.
TEST(TenancyForm, AustralianBondLabels) {
  Form f;
  TenancyParams p;
  // Country and state are set on the property alone; nothing in the tenancy's parameters asks for
  // Australian wording.
  p.PropertyID = f.property(f.owner, "1 Queen St", "AU", "QLD");
  p.TenantID = f.tenant("Ann");
  p.StartDate = "2026-03-02";
  p.TenancyType = "periodic";
  p.PaymentFrequency = "weekly";
  p.WeeklyRentCents = 50000;
  p.BondCents = 200000;
  std::string id;
  f.t->WithOwner(f.owner, [&](store::Querier& q) { id = createTenancyTx(q, p, Activation::Live, f.clock); });
  auto res = f.get(UITenancyEdit, id);
  ASSERT_EQ(res.status, 200);
  const std::string& b = res.body;
  EXPECT_NE(b.find("Bond lodged with state authority"), std::string::npos);
  EXPECT_NE(b.find("<strong>QLD</strong> RTA"), std::string::npos);
  EXPECT_NE(b.find("Pet bond lodged with Tenancy Services"), std::string::npos);
}
