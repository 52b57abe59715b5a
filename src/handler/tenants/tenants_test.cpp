// Tenants: the JSON API and the pages, on SQLite with a fixed clock.
#include "handler/tenants/tenants.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "handler/tenancies/tenancy_fixture_testing.h"
#include "handler/tenants/tenant_count_cases.h"
#include "handler/tenants/tenant_search_cases.h"
#include "http/url.h"
#include "templates/html.h"

using namespace handler;
using nlohmann::json;

namespace {

using Fn = void (*)(Handler&, http::Request&, http::Response&);

// Handlers are called directly, with no router in between, so whatever a route would supply has to
// be put into the request by hand. An empty `who` stands for the fixture's own owner; passing
// another owner's id is how the tests check that accounts are kept apart.
struct T : tenancytest::Fixture {
  http::Response api(Fn fn, const std::string& method, const std::string& body = "", const std::string& id = "",
                     const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, method, "/tenants");
    req.headers.Set("Content-Type", "application/json");
    req.body = body;
    // The id reaches the handler only through `params`. It is never taken from the path, so an
    // empty `id` means the handler sees no id parameter at all.
    if (!id.empty()) req.params.emplace_back("id", id);
    http::Response res;
    fn(h, req, res);
    return res;
  }
  // The form counterpart of `api`: the fields go into the request through the fixture. `path`
  // matters where a handler reads its query string, as the list does with `page` and `q`; the
  // tests pass plain "/" where only `id` counts.
  http::Response page(Fn fn, const std::string& method, const std::string& path, tenancytest::Fields fields = {},
                      const std::string& id = "", const std::string& who = "") {
    auto req = tenancytest::request(who.empty() ? owner : who, method, path, fields);
    if (!id.empty()) req.params.emplace_back("id", id);
    http::Response res;
    fn(h, req, res);
    return res;
  }
  // A running tenancy of a property with `primary` and, when given, one co-tenant.
  std::string tenancy(const std::string& primary, const std::string& co = "", const char* end = nullptr) {
    std::string id = runtime::New();
    // The rows are written straight to the tables, past the handlers' own rules, so a test can set
    // up a tenancy in any state. A null `end` stores NULL, an open-ended tenancy; a date stores an
    // end that may already lie in the past.
    t->ExecNoRLS(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) "
        "VALUES ($1,$2,$3,$4,'2025-01-01',$5,'2025-01-01')",
        {id, owner, property(), primary, end ? store::Arg(std::string(end)) : store::Arg(nullptr)});
    // The primary tenant is named twice, in `tenancies.tenant_id` and in `tenancy_tenants`. A
    // co-tenant is named only in the second table, which is why tests that free a tenant must
    // clear the right rows.
    t->ExecNoRLS(
        "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1,$2,$3) ON CONFLICT DO NOTHING",
        {id, primary, owner});
    if (!co.empty())
      t->ExecNoRLS("INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1,$2,$3)", {id, co, owner});
    return id;
  }
};

}  // namespace

// One tenant is followed through its whole life, and the steps depend on each other: `id` comes
// from the create, and the delete succeeds only after the linking tenancy is removed.
TEST(TenantAPI, CreateReadReplaceDelete) {
  T f;
  auto made = f.api(CreateTenant, "POST", R"({"full_name":"<b>","email":""})");
  ASSERT_EQ(made.status, 201) << made.body;
  // The raw text is searched because parsing would turn the escapes back into angle brackets and
  // hide whether they were escaped.
  EXPECT_NE(made.body.find("\\u003cb\\u003e"), std::string::npos) << made.body;
  json t = json::parse(made.body);
  // An e-mail sent as an empty string comes back as an empty string, while a phone that was not
  // sent is left out of the answer. Clients can tell the two apart.
  EXPECT_EQ(t["email"], "");
  EXPECT_FALSE(t.contains("phone"));
  EXPECT_FALSE(t.contains("has_active_tenancy"));
  EXPECT_FALSE(t.contains("email_bounced"));
  const std::string id = t["id"];

  // PUT replaces the whole tenant: the e-mail set at creation is not in this body, so it is gone
  // from the answer instead of being kept.
  auto put = f.api(UpdateTenant, "PUT", R"({"full_name":"Bea","phone":"021","date_of_birth":"1990-03-05"})", id);
  ASSERT_EQ(put.status, 200) << put.body;
  t = json::parse(put.body);
  EXPECT_FALSE(t.contains("email"));
  EXPECT_EQ(t["date_of_birth"], "1990-03-05");
  // The bounce marks are set by SQL, as no request body here carries them. The PUT that follows
  // changes the e-mail and must still return both marks, so replacing a tenant does not reset
  // them.
  f.t->ExecNoRLS("UPDATE tenants SET email_bounced = 1, email_bounce_reason = '550' WHERE id = $1", {id});
  t = json::parse(f.api(UpdateTenant, "PUT", R"({"full_name":"Bea","email":"b@x.nz"})", id).body);
  EXPECT_EQ(t["email_bounced"], true);
  EXPECT_EQ(t["email_bounce_reason"], "550");

  // An id in capitals must find the same row, though it was stored as `CreateTenant` returned it.
  std::string upper = id;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(f.api(GetTenant, "GET", "", upper).status, 200);
  // For another owner the tenant does not exist: read, replace and delete all answer 404, the same
  // as for an unknown id, and the list is an empty array rather than null.
  std::string other = f.t.AddOwner("b@example.com");
  EXPECT_EQ(f.api(GetTenant, "GET", "", id, other).status, 404);
  EXPECT_EQ(f.api(UpdateTenant, "PUT", R"({"full_name":"X"})", id, other).status, 404);
  EXPECT_EQ(f.api(DeleteTenant, "DELETE", "", id, other).status, 404);
  EXPECT_EQ(f.api(ListTenants, "GET", "", "", other).body, "[]\n");

  // Named by a tenancy: refused, the tenant stays.
  std::string tenancy = f.tenancy(id, "", "2025-06-01");
  // The tenancy ended on 2025-06-01, well before the fixture's today, and it still blocks the
  // delete. Being linked is what counts, not being current.
  auto linked = f.api(DeleteTenant, "DELETE", "", id);
  EXPECT_EQ(linked.status, 409);
  EXPECT_EQ(json::parse(linked.body)["error"], "tenant is linked to tenancies or records");
  // Both references have to go before the delete can pass: the link row first, then the tenancy
  // whose `tenant_id` names this tenant.
  f.t->ExecNoRLS("DELETE FROM tenancy_tenants WHERE tenancy_id = $1", {tenancy});
  f.t->ExecNoRLS("DELETE FROM tenancies WHERE id = $1", {tenancy});
  EXPECT_EQ(f.api(DeleteTenant, "DELETE", "", id).status, 204);
  // Deleting twice is not treated as a success: the second call finds no row and answers 404.
  EXPECT_EQ(f.api(DeleteTenant, "DELETE", "", id).status, 404);
}

// Shared by the API and the page tests, so both are held to exactly the same wording.
const std::string kBirthRefused = "Date of birth: enter a date of birth in the past, within 130 years.";

TEST(TenantAPI, Refusals) {
  T f;
  const std::string id = json::parse(f.api(CreateTenant, "POST", R"({"full_name":"Ann"})").body)["id"];
  // Dates are picked at the edges. With today at 2026-03-01, that very day is refused because it
  // is not in the past, and 1896-02-29 is refused because it falls one day before the 130-year
  // limit of 1896-03-01. For ids, one character too few or too many gives 400, while a well-formed
  // id that matches nothing gives 404.
  struct Case {
    Fn fn;
    std::string body, id;
    int status;
    std::string error;
  } cases[] = {
      {CreateTenant, "", "", 400, "invalid JSON"},
      {CreateTenant, R"({"full_name":5})", "", 400, "invalid JSON"},
      {CreateTenant, R"({"email":"a@b"})", "", 422, "full_name required"},
      {CreateTenant, R"({"full_name":"A","date_of_birth":"1990-02-30"})", "", 422,
       "date_of_birth must be a date (YYYY-MM-DD)"},
      {UpdateTenant, R"({"full_name":"A","date_of_birth":"05/03/1990"})", id, 422,
       "date_of_birth must be a date (YYYY-MM-DD)"},
      // A date of birth before today (New Zealand's: 1 March 2026) and within 130 years of it.
      {CreateTenant, R"({"full_name":"A","date_of_birth":"2099-01-01"})", "", 422, kBirthRefused},
      {UpdateTenant, R"({"full_name":"A","date_of_birth":"2026-03-02"})", id, 422, kBirthRefused},
      {UpdateTenant, R"({"full_name":"A","date_of_birth":"2026-03-01"})", id, 422, kBirthRefused},
      {CreateTenant, R"({"full_name":"A","date_of_birth":"1890-06-30"})", "", 422, kBirthRefused},
      {CreateTenant, R"({"full_name":"A","date_of_birth":"1896-02-29"})", "", 422, kBirthRefused},
      {CreateTenant, R"({"full_name":"A","date_of_birth":"0001-01-01"})", "", 422,
       "Date of birth: enter a date from the year 1678 to 2261."},
      {GetTenant, "", id.substr(1), 400, "invalid id"},
      {GetTenant, "", id + "0", 400, "invalid id"},
      {GetTenant, "", runtime::New(), 404, "tenant not found"},
  };
  // "POST" is sent even to `GetTenant` and `UpdateTenant`; the function pointer decides what runs,
  // not the method.
  for (const auto& c : cases) {
    auto res = f.api(c.fn, "POST", c.body, c.id);
    EXPECT_EQ(res.status, c.status) << c.body;
    EXPECT_EQ(json::parse(res.body)["error"], c.error) << c.body;
  }
  // The one row is Ann, created at the top, so none of the refused creates left anything behind.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants"), 1);
}

// The form and the JSON API read every field by the same rules: a text over its length, bytes that
// are not UTF-8 and an e-mail address that is none are refused with the field's message (the form
// again with what was typed; JSON 422 naming the field), and nothing is stored.
TEST(TenantFields, FormAndAPIRefuseByTheSameRules) {
  T f;
  const std::string id = json::parse(f.api(CreateTenant, "POST", R"({"full_name":"Ann","phone":"1"})").body)["id"];
  // Long enough to exceed every limit in the table, the largest being 5000 characters for notes.
  const std::string longText(100'000, 'x');
  struct Case {
    std::string field, value, message;
  } cases[] = {
      {"full_name", longText, "Full name: at most 200 characters, please."},
      {"full_name", "Bad\xFF\xFE", "Full name: holds characters that could not be read. Please type it again."},
      {"email", "not-an-email", "E-mail: enter an e-mail address such as name@example.com."},
      {"email", longText + "@x.nz", "E-mail: at most 254 characters, please."},
      {"phone", longText, "Phone: at most 50 characters, please."},
      {"emergency_contact_name", longText, "Emergency contact name: at most 200 characters, please."},
      {"emergency_contact_phone", "Bad\xFF\xFE",
       "Emergency contact phone: holds characters that could not be read. Please type it again."},
      {"notes", longText, "Notes: at most 5000 characters, please."},
  };
  for (const auto& c : cases) {
    // The form starts out valid, with a name and a contact method, and `Set` then replaces or adds
    // just the field under test. Any refusal must therefore come from that field and not from a
    // missing name or contact.
    http::Values form;
    form.Add("full_name", "Bea");
    form.Add("phone", "021");
    form.Set(c.field, c.value);
    for (bool create : {true, false}) {
      auto req = tenancytest::request(f.owner, "POST", create ? "/app/tenants" : "/app/tenants/" + id);
      req.headers.Set("Content-Type", "application/x-www-form-urlencoded");
      // Encoding the form turns the bad bytes into percent escapes, so they do reach the handler
      // as a field value and get the field's own message.
      req.body = form.Encode();
      if (!create) req.params.emplace_back("id", id);
      http::Response res;
      (create ? UITenantCreate : UITenantUpdate)(f.h, req, res);
      // The two forms differ in status: a refused create shows the form again with 200, a refused
      // update with 422.
      EXPECT_EQ(res.status, create ? 200 : 422) << c.field;
      EXPECT_NE(res.body.find(html::Escape(c.message)), std::string::npos) << c.field;
      // The size check picks the short "not-an-email" case and leaves out the 100,005-character
      // address, so only the former is looked for in the redrawn input.
      if (c.field == "email" && c.value.size() < 100) {
        EXPECT_NE(res.body.find("value=\"" + html::Escape(c.value) + "\""), std::string::npos);
      }
    }
    // `dump()` throws on text that is not UTF-8, so these cases cannot go through the loop below.
    if (c.value.find('\xFF') != std::string::npos) continue;  // not JSON text; the parser refuses it (400)
    json body = {{"full_name", "Bea"}, {"phone", "021"}};
    body[c.field] = c.value;
    // Create gets an empty target and update the existing id; both must name the same field and
    // give the same message as the form did.
    for (auto [fn, target] :
         {std::pair<Fn, std::string>{CreateTenant, ""}, std::pair<Fn, std::string>{UpdateTenant, id}}) {
      auto res = f.api(fn, "POST", body.dump(), target);
      EXPECT_EQ(res.status, 422) << c.field;
      EXPECT_EQ(json::parse(res.body)["field"], c.field);
      EXPECT_EQ(json::parse(res.body)["error"], c.message);
    }
  }
  // The bad bytes are written into the JSON by hand. The body fails as a whole, so the answer is
  // 400 rather than a 422 naming the field.
  EXPECT_EQ(f.api(CreateTenant, "POST", "{\"full_name\":\"Bad\xFF\xFE\"}").status, 400);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants"), 1);
  // Counting rows would not notice a refused update that had still changed Ann, so her original
  // values are checked as well.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE full_name = 'Ann' AND phone = '1' AND email IS NULL"), 1);
}

// An empty result has two meanings, and the flag separates them: blank input gives no date and no
// error, while "31/02/1990" gives no date and sets the flag. Day-first input may use single
// digits, so "5/3/1990" is 5 March, but the year-first form needs two-digit months and days.
// Two-digit years and trailing characters are refused.
TEST(ParseDOB, FormsDayFirst) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
    bool invalid;
  } cases[] = {
      {"", std::nullopt, false},         {"  ", std::nullopt, false},         {" 1990-03-05 ", "1990-03-05", false},
      {"5/3/1990", "1990-03-05", false}, {"05-03-1990", "1990-03-05", false}, {"31/02/1990", std::nullopt, true},
      {"1990-3-5", std::nullopt, true},  {"05/03/90", std::nullopt, true},    {"5/3/1990x", std::nullopt, true},
  };
  for (const auto& c : cases) {
    // Reset for each case, so a flag raised by one input cannot carry over to the next.
    bool bad = false;
    EXPECT_EQ(parseDOB(c.in, bad), c.out) << c.in;
    EXPECT_EQ(bad, c.invalid) << c.in;
  }
}

TEST(TenantPages, ListOrderAndStatus) {
  T f;
  f.tenant("Zoe");
  std::string bea = f.tenant("Bea"), adam = f.tenant("Adam");
  // Zoe stays active while Bea is deactivated in January and Adam in February. The expected order
  // is Zoe, Bea, Adam, the reverse of the alphabet, so sorting by name alone would fail here.
  f.t->ExecNoRLS("UPDATE tenants SET deactivated_at = '2026-01-28 10:00:00' WHERE id = $1", {bea});
  f.t->ExecNoRLS(
      "UPDATE tenants SET deactivated_at = '2026-02-27 10:00:00', email_bounced = 1, "
      "email_bounce_reason = 'mailbox <full>' WHERE id = $1",
      {adam});
  std::string body = f.page(UITenantsList, "GET", "/app/tenants?flash=flash.tenant_deleted").body;
  auto zoe = body.find(">Zoe<"), b = body.find(">Bea<"), a = body.find(">Adam<");
  // A missing Adam must stop the test here: `npos` is the largest `size_t`, so "Bea before Adam"
  // would pass without him. A missing Zoe or Bea needs no such check, as `npos` makes their own
  // comparison fail.
  ASSERT_NE(a, std::string::npos) << body;
  EXPECT_LT(zoe, b);
  EXPECT_LT(b, a);
  EXPECT_NE(body.find("Tenant deleted"), std::string::npos);
  EXPECT_NE(body.find("title=\"mailbox &lt;full&gt;\""), std::string::npos);
  EXPECT_NE(body.find("opacity-60"), std::string::npos);

  T empty;
  EXPECT_NE(empty.page(UITenantsList, "GET", "/app/tenants").body.find("No tenants yet."), std::string::npos);
}

TEST(TenantPages, ListIsPagedAndSearchedInSQL) {
  T f;
  // The numbers are padded to three digits so that order by name equals order by number, which
  // lets the test predict who stands on which page.
  for (int i = 0; i < 120; ++i) f.tenant(fmt::format("Tenant {:03d}", i));
  auto list = [&](const std::string& path) { return f.page(UITenantsList, "GET", path).body; };
  auto rows = [](const std::string& body) {
    int n = 0;
    // Rows are counted by their link attribute. Stepping `at` one past each hit keeps the search
    // from finding the same row again.
    for (size_t at = 0; (at = body.find("data-href=\"/app/tenants/", at)) != std::string::npos; ++at) ++n;
    return n;
  };
  const std::string first = list("/app/tenants");
  // Fifty to a page: the first holds 000 to 049, and 120 tenants make three pages, the last with
  // 20 rows.
  EXPECT_EQ(rows(first), 50);
  EXPECT_NE(first.find("Showing 1-50 of 120"), std::string::npos);
  EXPECT_NE(first.find(">Tenant 049<"), std::string::npos);
  EXPECT_EQ(first.find(">Tenant 050<"), std::string::npos);
  EXPECT_NE(first.find("href=\"/app/tenants?page=3\""), std::string::npos);  // the last page
  // Past the last page: the last page.
  const std::string last = list("/app/tenants?page=99");
  EXPECT_EQ(rows(last), 20);
  EXPECT_NE(last.find("Showing 101-120 of 120"), std::string::npos);
  EXPECT_NE(last.find(">Tenant 119<"), std::string::npos);
  // The search finds a tenant on any page; LIKE's wildcards are taken as typed.
  const struct {
    std::string q;
    int found;
  } searches[] = {{"tenant 119", 1}, {"ENANT 11", 10}, {"%", 0}, {"Tenant_0", 0}};
  // "ENANT 11" matches 110 to 119, hence 10. As a wildcard "%" would match all 120, and "Tenant_0"
  // would match the hundred from 000 to 099; both must find nothing.
  for (const auto& c : searches) {
    const std::string body = list("/app/tenants?q=" + http::QueryEscape(c.q));
    EXPECT_EQ(rows(body), c.found) << c.q;
    if (c.found == 0) {
      EXPECT_NE(body.find("No tenants match"), std::string::npos) << c.q;
    }
  }
  // "ENANT 0" matches 000 to 099, exactly two full pages. The pager's total is that of the search,
  // not of the account, and its links carry the search text along; without it, changing page would
  // drop the search.
  const std::string searched = list("/app/tenants?q=ENANT+0&page=2");
  EXPECT_NE(searched.find("Showing 51-100 of 100"), std::string::npos);
  EXPECT_NE(searched.find("href=\"/app/tenants?q=ENANT+0&amp;page=1\""), std::string::npos);
}

TEST(TenantPages, SearchFindsWhatAScanOfTheAccountFinds) {
  T f;
  // The checks themselves are in `tenantsearchcases`. They get the handler and two owners, the
  // second added here, as do the three tests that follow.
  tenantsearchcases::findsWhatAScanFinds(f.h, f.owner, f.t.AddOwner("other@example.com"));
}

TEST(TenantPages, SearchCountsManyMatchesUpToTheBound) {
  T f;
  tenantsearchcases::manyMatchesAreCountedUpToTheBound(f.h, f.owner, f.t.AddOwner("other@example.com"));
}

TEST(TenantPages, KeptCountFollowsEveryWrite) {
  T f;
  tenantcountcases::keptCountFollowsEveryWrite(f.h, f.owner, f.t.AddOwner("other@example.com"));
}

TEST(TenantPages, PagesFromEitherEndShowTheListInOrder) {
  T f;
  tenantcountcases::pagesFromEitherEndShowTheListInOrder(f.h, f.owner, f.t.AddOwner("other@example.com"));
}

TEST(TenantPages, CreateAndUpdate) {
  T f;
  // The form demands an e-mail or a phone, a rule the JSON API does not share: `Refusals` creates
  // Ann there with a name alone.
  auto refused = f.page(UITenantCreate, "POST", "/app/tenants", {{"full_name", "Ann <A>"}});
  EXPECT_EQ(refused.status, 200);
  EXPECT_NE(refused.body.find("At least one contact method (email or phone) is required"), std::string::npos);
  EXPECT_NE(refused.body.find("value=\"Ann &lt;A&gt;\""), std::string::npos) << "typed values are kept";
  auto badDOB = f.page(UITenantCreate, "POST", "/app/tenants",
                       {{"full_name", "Ann"}, {"phone", "021"}, {"date_of_birth", "1990-02-30"}});
  EXPECT_NE(badDOB.body.find("Date of birth must be a date (YYYY-MM-DD)"), std::string::npos);
  // "2/3/2026" is read day first as 2 March 2026, one day after the fixture's today, so it is
  // refused as not past. The input must come back in the form it was typed, not rewritten year
  // first.
  for (const char* dob : {"2099-01-01", "2/3/2026", "1890-06-30"}) {
    auto unlikely = f.page(UITenantCreate, "POST", "/app/tenants",
                           {{"full_name", "Ann"}, {"phone", "021"}, {"date_of_birth", dob}});
    EXPECT_NE(unlikely.body.find(kBirthRefused), std::string::npos) << dob;
    EXPECT_NE(unlikely.body.find(std::string("value=\"") + dob + "\""), std::string::npos) << dob << ": shown as typed";
  }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants"), 0);

  // Stored values are normalised: the address is trimmed and lowercased, and the day-first date is
  // saved as 1990-03-05.
  auto made = f.page(UITenantCreate, "POST", "/app/tenants",
                     {{"full_name", "Ann"}, {"email", " Ann@X.NZ "}, {"date_of_birth", "5/3/1990"}});
  EXPECT_EQ(made.headers.Get("Location"), "/app/tenants?flash=flash.tenant_created");
  std::string id;
  // No WHERE is needed, as the count above has just shown the table empty before this create.
  f.t->QueryRowNoRLS("SELECT id FROM tenants").Scan(id);
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE email = 'ann@x.nz' AND date_of_birth = '1990-03-05'"), 1);

  // The flash key is joined with "?" or, when the return path already has a query, with "&". A
  // full URL to another site, or a path holding a line break, is ignored and the list page is used
  // instead.
  struct Case {
    std::string ret, location;
  } returns[] = {
      {"", "/app/tenants?flash=flash.tenant_updated"},
      {"/app/tenancies/x/bond-lodge", "/app/tenancies/x/bond-lodge?flash=flash.tenant_updated"},
      {"/app/tenancies/x?tab=1", "/app/tenancies/x?tab=1&flash=flash.tenant_updated"},
      {"https://evil.example/app/", "/app/tenants?flash=flash.tenant_updated"},
      {"/app/x\r\nSet-Cookie: a=b", "/app/tenants?flash=flash.tenant_updated"},
  };
  for (const auto& c : returns) {
    auto res = f.page(UITenantUpdate, "POST", "/app/tenants/" + id,
                      {{"full_name", "Ann"}, {"email", " Ann@X.NZ "}, {"return", c.ret}}, id);
    EXPECT_EQ(res.headers.Get("Location"), c.location) << c.ret;
  }
  // The updates sent no date of birth, and the form replaces like PUT does, so the one saved at
  // creation is now NULL.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE email = 'ann@x.nz' AND date_of_birth IS NULL"), 1);
  // An e-mail of only spaces counts as none. Unlike create, which redraws the form, update
  // redirects to the edit page with the message in the query.
  auto noContact = f.page(UITenantUpdate, "POST", "/", {{"full_name", "Ann"}, {"email", "  "}}, id);
  EXPECT_EQ(noContact.headers.Get("Location"),
            "/app/tenants/" + id + "/edit?flashErr=At+least+one+contact+method+(email+or+phone)+is+required");
  EXPECT_EQ(f.page(UITenantUpdate, "POST", "/", {{"full_name", ""}}, id).status, 422);
  EXPECT_EQ(f.page(UITenantUpdate, "POST", "/", {{"full_name", "A"}, {"phone", "1"}}, runtime::New()).status, 404);
  EXPECT_EQ(
      f.page(UITenantUpdate, "POST", "/", {{"full_name", "A"}, {"phone", "1"}, {"date_of_birth", "x"}}, id).status,
      422);
  // Six entries are the one create and the five updates of the loop. The refused requests write
  // nothing to the log.
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM activity_log WHERE action IN ('tenant.create', 'tenant.update')"), 6);
}

TEST(TenantPages, StatusActionsFollowTheCurrentTenancyRule) {
  T f;
  std::string primary = f.tenant("Pat"), co = f.tenant("Cody"), free = f.tenant("Fay");
  f.tenancy(primary, co);
  // Ended yesterday in New Zealand (the fixture's today is 2026-03-01): no longer current.
  f.tenancy(free, "", "2026-02-28");

  // Cody is only a co-tenant, named in `tenancy_tenants` alone, so this fails if the
  // current-tenancy rule looks just at the tenancy's primary tenant.
  auto edit = f.page(UITenantEdit, "GET", "/app/tenants/" + co + "/edit", {}, co);
  ASSERT_EQ(edit.status, 200);
  EXPECT_EQ(edit.body.find("/deactivate\""), std::string::npos) << "a running co-tenant is offered no Deactivate";
  EXPECT_NE(edit.body.find("End the active tenancy before deactivating"), std::string::npos);
  // The handler must refuse by itself, since a request can arrive without the button having been
  // shown.
  for (const auto& id : {primary, co}) {
    auto res = f.page(UITenantDeactivate, "POST", "/", {}, id);
    EXPECT_EQ(res.headers.Get("Location"), "/app/tenants?flash=flash.cannot_deactivate_active_tenant");
  }
  EXPECT_EQ(f.count("SELECT COUNT(*) FROM tenants WHERE deactivated_at IS NOT NULL"), 0);

  // Fay's tenancy ended the day before, so she may be deactivated. It still links her, which is
  // why the delete further down is refused: the two actions follow different rules.
  EXPECT_NE(f.page(UITenantEdit, "GET", "/", {}, free).body.find("/deactivate\""), std::string::npos);
  EXPECT_EQ(f.page(UITenantDeactivate, "POST", "/", {}, free).headers.Get("Location"),
            "/app/tenants?flash=flash.tenant_deactivated");
  EXPECT_EQ(f.page(UITenantReactivate, "POST", "/", {}, free).headers.Get("Location"),
            "/app/tenants?flash=flash.tenant_reactivated");

  // Delete: linked tenants are refused with a message on the edit page; unknown ids are 404.
  auto refused = f.page(UITenantDeletePost, "POST", "/", {}, free);
  EXPECT_EQ(refused.headers.Get("Location"), "/app/tenants/" + free + "/edit?flashErr=flash.tenant_delete_linked");
  auto shown =
      f.page(UITenantEdit, "GET", "/app/tenants/" + free + "/edit?flashErr=flash.tenant_delete_linked", {}, free);
  EXPECT_NE(shown.body.find("This tenant is linked to tenancies or records; deactivate them instead."),
            std::string::npos);
  // The same refusal takes two forms: `UITenantDeletePost` redirects with a message,
  // `UITenantDelete` answers 409.
  EXPECT_EQ(f.page(UITenantDelete, "DELETE", "/", {}, free).status, 409);
  std::string lone = f.tenant("Lone");
  EXPECT_EQ(f.page(UITenantDeletePost, "POST", "/", {}, lone).headers.Get("Location"),
            "/app/tenants?flash=flash.tenant_deleted");
  // Lone has just been deleted, so the id is well formed but unknown. The pages also answer 404 to
  // a malformed id, where the JSON API answers 400.
  for (Fn fn : {UITenantEdit, UITenantDelete, UITenantDeletePost, UITenantDeactivate, UITenantReactivate}) {
    EXPECT_EQ(f.page(fn, "POST", "/", {}, lone).status, 404);
    EXPECT_EQ(f.page(fn, "POST", "/", {}, "not-a-uuid").status, 404);
  }
  std::string other = f.t.AddOwner("b@example.com");
  EXPECT_EQ(f.page(UITenantDeactivate, "POST", "/", {}, free, other).status, 404);
  EXPECT_EQ(f.page(UITenantEdit, "GET", "/", {}, free, other).status, 404);
}

// Every kind of row that names a tenant keeps it from being deleted, on the page and through the
// API; once that row is gone the tenant may go.
TEST(TenantPages, AnyRowNamingTheTenantBlocksItsDelete) {
  T f;
  // An empty `insert` marks the one case whose row is made by the `tenancy` helper instead of by
  // its own SQL.
  struct Case {
    const char* what;
    const char* table;
    std::string insert;  // $1 the row's id, $2 the owner, $3 the tenant
  };
  const std::vector<Case> cases = {
      {"co-tenancy link", "tenancy_tenants", ""},
      {"document", "documents",
       "INSERT INTO documents (id, owner_id, tenant_id, s3_key, filename) VALUES ($1, $2, $3, 'k', 'lease.pdf')"},
      {"communications log", "crm_log",
       "INSERT INTO crm_log (id, owner_id, tenant_id, body) VALUES ($1, $2, $3, 'Called')"},
      {"reminder", "reminders",
       "INSERT INTO reminders (id, owner_id, tenant_id, title, due_date) VALUES ($1, $2, $3, 'Call', '2026-04-01')"},
      {"inbound mail", "inbound_emails",
       "INSERT INTO inbound_emails (id, owner_id, tenant_id, message_id, from_email, to_email) "
       "VALUES ($1, $2, $3, 'msg-1', 'a@x.nz', 'in@x.nz')"},
  };
  const std::string primary = f.tenant("Pat");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh tenant, so nothing but the row under test can be what blocks the
    // delete.
    const std::string tenant = f.tenant(std::string("Named by ") + c.what), row = runtime::New();
    // Pat takes the primary place, leaving the tested tenant named only by the link row. Removing
    // that row is then enough to free the tenant, though the tenancy itself stays.
    if (c.insert.empty()) f.tenancy(primary, tenant, "2026-02-28");
    else f.t->ExecNoRLS(c.insert, {row, f.owner, tenant});
    EXPECT_EQ(f.page(UITenantDeletePost, "POST", "/", {}, tenant).headers.Get("Location"),
              "/app/tenants/" + tenant + "/edit?flashErr=flash.tenant_delete_linked");
    EXPECT_EQ(f.api(DeleteTenant, "DELETE", "", tenant).status, 409);
    // The table name is joined into the text because SQL parameters can stand only for values, not
    // for names.
    f.t->ExecNoRLS(std::string("DELETE FROM ") + c.table + " WHERE tenant_id = $1", {tenant});
    EXPECT_EQ(f.api(DeleteTenant, "DELETE", "", tenant).status, 204);
  }
}

// The co-tenant search: the owner's current tenants whose name or e-mail holds the text, in any
// case, by name, ten at most; the text's own % and _ are plain characters.
TEST(UITenantSearch, OwnersCurrentTenantsByNameOrEmail) {
  T f;
  f.tenant(f.owner, "Zoe Quinn", "zq@example.com");
  f.tenant(f.owner, "Ann Lee", "ZOE.lee@example.com");
  std::string gone = f.tenant("Zoe Gone");
  f.t->ExecNoRLS("UPDATE tenants SET deactivated_at = '2026-01-01' WHERE id = $1", {gone});
  f.tenant(f.t.AddOwner("b@example.com"), "Zoe Other");
  f.tenant("100% Zed");
  // Twelve matches for "bulk", more than the search returns, so the cap really is exercised.
  for (int i = 10; i < 22; ++i) f.tenant("Bulk " + std::to_string(i));
  auto names = [&](const std::string& text) {
    http::Values v;
    v.Add("q", text);
    auto res = f.page(UITenantSearch, "GET", "/app/tenants/search?" + v.Encode());
    EXPECT_EQ(res.status, 200);
    std::vector<std::string> out;
    for (const auto& t : json::parse(res.body)) out.push_back(t["name"].get<std::string>());
    return out;
  };
  using V = std::vector<std::string>;
  // Ann is found through her e-mail, Zoe Quinn through her name. Zoe Gone is deactivated and Zoe
  // Other belongs to another owner, so neither may appear.
  EXPECT_EQ(names("zOE"), (V{"Ann Lee", "Zoe Quinn"}));
  EXPECT_EQ(names(" quinn "), (V{"Zoe Quinn"}));
  // As a wildcard the text would also match "Bulk 10" and "Bulk 20", which contain a 0.
  EXPECT_EQ(names("0%"), (V{"100% Zed"}));
  EXPECT_EQ(names("_"), V{});
  EXPECT_EQ(names("bulk").size(), size_t(kTenantSearchResults));
  EXPECT_EQ(names("bulk").front(), "Bulk 10");
  // Blank text, like text one character over the limit, gives an empty list with status 200,
  // neither an error nor everyone.
  EXPECT_EQ(names("   "), V{});
  EXPECT_EQ(names(std::string(kTenantSearchMaxText + 1, 'z')), V{});
}
