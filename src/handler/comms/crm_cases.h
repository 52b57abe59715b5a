// For the communications-log tests on both databases: the JSON API with its refusals, time forms
// and owner isolation. Each scenario takes a Handler over a store holding owners a and b.
#pragma once
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "handler/comms/crm.h"
#include "handler/comms/ui_crm.h"
#include "handler/crm.h"
#include "handler/properties/properties.h"
#include "handler/reminders/reminders_cases.h"
#include "handler/tenants/tenants.h"
#include "http/url.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "templates/comms/crm.h"
#include "templates/html.h"
#include "templates/search_picker.h"

namespace crmtest {

using reminderstest::addTenancy;
using reminderstest::call;
using reminderstest::Linked;
using reminderstest::parse;
using reminderstest::request;

inline long long count(handler::Handler& h, const std::string& owner, const std::string& where = "true") {
  long long n = 0;
  h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM crm_log WHERE owner_id = $1::uuid AND " + where, {q.OwnerID()}).Scan(n);
  });
  return n;
}

inline void RunAPI(handler::Handler& h, const std::string& a, const std::string& b) {
  using handler::CreateCRMEntry, handler::ListCRMEntries, handler::DeleteCRMEntry;
  const Linked mine = addTenancy(h, a);
  const Linked theirs = addTenancy(h, b, "9 Kauri Road", "Ben Bell", "ben@example.com");
  auto post = [&](const std::string& owner, const std::string& body) {
    return call(h, CreateCRMEntry, request(owner, "POST", "/crm", body));
  };

  // Refusals: nothing is written by any of them.
  struct Case {
    std::string owner, body;
    int status;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {a, "{\"body\":\"\"}", 422, "body required"},
           {a, "{\"body\":\"\",\"tenancy_id\":\"" + mine.tenancy + "\"}", 422, "body required"},
           {a, "{\"body\":\"Called\"}", 422, "one of property_id, tenant_id, tenancy_id required"},
           {a, "", 400, "invalid JSON"},
           {a, "{\"body\":5,\"tenancy_id\":\"" + mine.tenancy + "\"}", 400, "invalid JSON"},
           {a, "{\"body\":\"x\",\"tenancy_id\":\"" + mine.tenancy + "\",\"logged_at\":\"yesterday\"}", 422,
            "invalid logged_at"},
           {b, "{\"body\":\"x\",\"property_id\":\"" + mine.property + "\"}", 422,
            "unknown property_id, tenant_id or tenancy_id"},
           {b, "{\"body\":\"x\",\"tenant_id\":\"" + mine.tenant + "\"}", 422,
            "unknown property_id, tenant_id or tenancy_id"},
           {a, "{\"body\":\"x\",\"tenancy_id\":\"\"}", 422, "unknown property_id, tenant_id or tenancy_id"},
       }) {
    auto res = post(c.owner, c.body);
    EXPECT_EQ(res.status, c.status) << c.body;
    EXPECT_EQ(parse(res).value("error", ""), c.error) << c.body;
  }
  EXPECT_EQ(count(h, a) + count(h, b), 0);

  // A tenancy's note: "note", private, no visibility or absent-link keys.
  auto created = post(a, "{\"tenancy_id\":\"" + mine.tenancy + "\",\"body\":\"Called\"}");
  ASSERT_EQ(created.status, 201) << created.body;
  auto j = parse(created);
  EXPECT_EQ(j["entry_type"], "note");
  EXPECT_EQ(j["tenancy_id"], mine.tenancy);
  EXPECT_FALSE(j.contains("visibility"));
  EXPECT_FALSE(j.contains("property_id"));
  EXPECT_FALSE(j.contains("tenant_id"));
  const std::string note = j["id"];
  EXPECT_EQ(count(h, a, "visibility = 'private'"), 1);

  // An offset time is stored as its instant; "ll_facing" only exactly; any entry type kept.
  auto timed =
      post(a, "{\"property_id\":\"" + mine.property +
                  "\",\"body\":\"<b>Visit</b>\",\"entry_type\":\"carrier pigeon\",\"visibility\":\"ll_facing\","
                  "\"logged_at\":\"2025-03-04T09:00:00+13:00\"}");
  ASSERT_EQ(timed.status, 201) << timed.body;
  EXPECT_EQ(parse(timed)["logged_at"], "2025-03-03T20:00:00Z");
  EXPECT_EQ(parse(timed)["entry_type"], "carrier pigeon");
  EXPECT_NE(timed.body.find("\\u003cb\\u003e"), std::string::npos);
  const std::string old = parse(timed)["id"];
  EXPECT_EQ(count(h, a, "visibility = 'll_facing'"), 1);
  ASSERT_EQ(post(a, "{\"tenant_id\":\"" + mine.tenant + "\",\"body\":\"x\",\"visibility\":\"LL_FACING\"}").status, 201);
  EXPECT_EQ(count(h, a, "visibility = 'private'"), 2);

  // List: newest first; filters combine; a malformed filter is refused; B sees none of A's.
  auto list = parse(call(h, ListCRMEntries, request(a, "GET", "/crm?tenancy_id=")));
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[2]["id"], old);
  std::string upper = mine.tenancy;
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto byTenancy = parse(call(h, ListCRMEntries, request(a, "GET", "/crm?tenancy_id=" + upper)));
  ASSERT_EQ(byTenancy.size(), 1u);
  EXPECT_EQ(byTenancy[0]["id"], note);
  EXPECT_EQ(parse(call(h, ListCRMEntries,
                       request(a, "GET", "/crm?property_id=" + mine.property + "&tenancy_id=" + mine.tenancy)))
                .size(),
            0u);
  for (std::string bad : {mine.tenancy.substr(1), mine.tenancy.substr(0, 35) + "g"}) {
    auto res = call(h, ListCRMEntries, request(a, "GET", "/crm?property_id=" + bad));
    EXPECT_EQ(res.status, 400);
    EXPECT_EQ(parse(res)["error"], "invalid filter id");
  }
  auto none = call(h, ListCRMEntries, request(b, "GET", "/crm"));
  EXPECT_EQ(none.status, 200);
  EXPECT_EQ(none.body, "[]\n");
  EXPECT_EQ(none.headers.Get("Content-Type"), "application/json");

  // Delete: B gets 404 for A's entry and changes nothing; A deletes once, then 404; the inbound
  // mail's pointer to the entry is cleared in the same transaction.
  h.DB->WithOwner(a, [&](store::Querier& q) {
    q.Exec(
        "INSERT INTO inbound_emails (id, owner_id, message_id, from_email, to_email, subject, crm_entry_id) VALUES "
        "($1::uuid, $2::uuid, 'm1', 'ana@example.com', 'll@tallowbrook.test', 'Hi', $3::uuid)",
        {runtime::New(), q.OwnerID(), note});
  });
  auto del = [&](const std::string& owner, const std::string& id) {
    return call(h, DeleteCRMEntry, request(owner, "DELETE", "/crm/" + id, "", {{"id", id}}));
  };
  EXPECT_EQ(del(b, note).status, 404);
  EXPECT_EQ(parse(del(a, "nope"))["error"], "invalid id");
  EXPECT_EQ(count(h, a), 3);
  EXPECT_EQ(del(a, note).status, 204);
  auto again = del(a, note);
  EXPECT_EQ(again.status, 404);
  EXPECT_EQ(parse(again)["error"], "crm entry not found");
  long long pointing = -1;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT COUNT(*) FROM inbound_emails WHERE owner_id = $1::uuid AND crm_entry_id IS NOT NULL",
               {q.OwnerID()})
        .Scan(pointing);
  });
  EXPECT_EQ(pointing, 0);
  (void)theirs;
}

inline bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

inline http::Response form(handler::Handler& h, reminderstest::Fn fn, const std::string& owner,
                           const std::string& method, const std::string& path, const std::string& body = "",
                           std::vector<std::pair<std::string, std::string>> params = {}) {
  auto r = request(owner, method, path, body, std::move(params));
  if (!body.empty()) r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
  return call(h, fn, std::move(r));
}

// The log's entries page by page from `path`, following each page's link to the older one: the
// entry ids in the order shown, and how many each page showed.
struct Walk {
  std::vector<std::string> ids;
  std::vector<size_t> pages;
};
inline Walk walkLog(handler::Handler& h, const std::string& owner, std::string path) {
  Walk w;
  for (int guard = 0; !path.empty() && guard < 100; ++guard) {
    const std::string body = form(h, handler::UICRMList, owner, "GET", path).body;
    size_t n = 0;
    for (size_t at = 0; (at = body.find("<li id=\"crm-", at)) != std::string::npos; ++n) {
      at += 12;
      w.ids.push_back(body.substr(at, body.find('"', at) - at));
    }
    w.pages.push_back(n);
    path.clear();
    if (size_t rel = body.find("rel=\"next\""); rel != std::string::npos) {
      const size_t href = body.rfind("href=\"", rel) + 6;
      path = body.substr(href, body.find('"', href) - href);
      for (size_t amp; (amp = path.find("&amp;")) != std::string::npos;) path.replace(amp, 5, "&");
    }
  }
  return w;
}

// The log page and the entry form. The owners are in New Zealand.
inline void RunPages(handler::Handler& h, const std::string& a, const std::string& b) {
  using handler::UICRMList, handler::UICRMNew, handler::UICRMCreate, handler::UICRMDelete;
  const Linked mine = addTenancy(h, a);
  const Linked theirs = addTenancy(h, b, "9 Kauri Road", "Ben Bell", "ben@example.com");

  // The form: opened from a tenancy it chooses the tenancy's property and tenant and posts the tenancy.
  auto page = form(h, UICRMNew, a, "GET", "/app/crm/new?tenancy_id=" + mine.tenancy);
  ASSERT_EQ(page.status, 200);
  EXPECT_TRUE(has(page.body, "name=\"tenancy_id\" value=\"" + mine.tenancy + "\""));
  EXPECT_TRUE(has(page.body, "value=\"" + mine.property + "\" selected"));
  EXPECT_TRUE(has(page.body, "value=\"" + mine.tenant + "\" data-property=\"" + mine.property + "\" selected"));
  EXPECT_FALSE(has(page.body, "Ben Bell"));
  EXPECT_EQ(form(h, UICRMNew, a, "GET", "/app/crm/new?tenancy_id=" + theirs.tenancy).status, 404);

  // Posts: a local time of the owner's zone; refusals store nothing.
  auto created =
      form(h, UICRMCreate, a, "POST", "/app/crm",
           "entry_type=phone&body=Called+about+the+fence&logged_at=2025-03-04T09%3A00&tenancy_id=" + mine.tenancy +
               "&property_id=" + mine.property + "&tenant_id=" + mine.tenant);
  EXPECT_EQ(created.status, 303);
  EXPECT_EQ(created.headers.Get("Location"), "/app/crm?flash=flash.activity_logged");
  EXPECT_EQ(form(h, UICRMCreate, a, "POST", "/app/crm", "entry_type=note&body=x&tenant_id=" + theirs.tenant).status,
            404);
  EXPECT_EQ(form(h, UICRMCreate, a, "POST", "/app/crm", "entry_type=note&body=").status, 422);
  EXPECT_EQ(count(h, a), 1);
  auto list = form(h, UICRMList, a, "GET", "/app/crm");
  EXPECT_TRUE(has(list.body, "04/03/2025 09:00")) << "shown in the owner's zone";
  EXPECT_TRUE(has(list.body, "Phone call"));
  EXPECT_TRUE(has(list.body, "Ana Roa"));
  EXPECT_FALSE(has(form(h, UICRMList, b, "GET", "/app/crm").body, "fence"));

  // Days are the owner's: 23:59 on the "to" day is in, 00:00 the next day is out.
  for (auto [when, body] :
       {std::pair{"2025-03-05T23%3A59", "late+night"}, std::pair{"2025-03-06T00%3A00", "next+morning"}})
    ASSERT_EQ(form(h, UICRMCreate, a, "POST", "/app/crm",
                   std::string("entry_type=note&body=") + body + "&logged_at=" + when + "&tenant_id=" + mine.tenant)
                  .status,
              303);
  auto day = form(h, UICRMList, a, "GET", "/app/crm?from=2025-03-05&to=2025-03-05");
  EXPECT_TRUE(has(day.body, "late night"));
  EXPECT_FALSE(has(day.body, "next morning"));
  EXPECT_FALSE(has(day.body, "fence"));

  // property=general: only entries without a property; search in any case.
  auto general = form(h, UICRMList, a, "GET", "/app/crm?property=general");
  EXPECT_TRUE(has(general.body, "late night"));
  EXPECT_FALSE(has(general.body, "fence"));
  EXPECT_TRUE(has(form(h, UICRMList, a, "GET", "/app/crm?q=FENCE").body, "Called about the fence"));
  EXPECT_TRUE(has(form(h, UICRMList, a, "GET", "/app/crm?property=" + mine.property).body, "fence"));

  // Past a list's worth of properties the property is a type-ahead search of the filter form, the
  // chosen one its chip, no pill per property; the filter holds, and another owner's property is
  // no choice.
  for (long i = 0; i < html::kPickerListMax; ++i) {
    auto made = call(h, handler::CreateProperty,
                     request(a, "POST", "/properties",
                             R"({"address_line1":")" + std::to_string(100 + i) +
                                 R"( Bulk Rd","city":"Napier","postcode":"4110"})"));
    ASSERT_EQ(made.status, 201) << made.body;
  }
  auto many = form(h, UICRMList, a, "GET", "/app/crm");
  EXPECT_FALSE(has(many.body, "?property=" + mine.property));
  EXPECT_FALSE(has(many.body, "Bulk Rd"));
  EXPECT_TRUE(has(many.body, "data-search-url=\"/app/properties/search\""));
  EXPECT_TRUE(has(many.body, "/static/search-picker.js"));
  auto chosen = form(h, UICRMList, a, "GET", "/app/crm?property=" + mine.property + "&q=fence");
  EXPECT_TRUE(
      has(chosen.body, "name=\"property\" value=\"" + mine.property + "\"><span>12 Rata Street, Wellington</span>"));
  EXPECT_TRUE(has(chosen.body, "Called about the fence"));
  EXPECT_FALSE(has(form(h, UICRMList, a, "GET", "/app/crm?property=" + mine.property).body, "late night"));
  auto foreign = form(h, UICRMList, a, "GET", "/app/crm?property=" + theirs.property);
  EXPECT_FALSE(has(foreign.body, "Kauri"));
  EXPECT_FALSE(has(foreign.body, "value=\"" + theirs.property + "\""));

  // The entry form past a list's worth of properties and of tenants: both fields are searches, the
  // tenancy's property and tenant their chips, nothing else listed.
  for (long i = 0; i < html::kPickerListMax; ++i)
    ASSERT_EQ(call(h, handler::CreateTenant,
                   request(a, "POST", "/tenants", R"({"full_name":"Bulk Tenant )" + std::to_string(i) + R"("})"))
                  .status,
              201);
  auto entry = form(h, UICRMNew, a, "GET", "/app/crm/new?tenancy_id=" + mine.tenancy);
  EXPECT_FALSE(has(entry.body, "<select id=\"property_id\""));
  EXPECT_FALSE(has(entry.body, "<select id=\"tenant_id\""));
  EXPECT_FALSE(has(entry.body, "Bulk Tenant"));
  EXPECT_FALSE(has(entry.body, "Bulk Rd"));
  EXPECT_TRUE(
      has(entry.body, "name=\"property_id\" value=\"" + mine.property + "\"><span>12 Rata Street, Wellington</span>"));
  EXPECT_TRUE(has(entry.body, "name=\"tenant_id\" value=\"" + mine.tenant + "\"><span>Ana Roa</span>"));
  EXPECT_TRUE(has(entry.body, "data-search-url=\"/app/tenants/search\""));
  EXPECT_TRUE(has(entry.body, "/static/search-picker.js"));
  EXPECT_FALSE(has(form(h, UICRMNew, a, "GET", "/app/crm/new").body, "<span>Ana Roa</span>"));

  // 201 entries: the newest 200.
  h.DB->WithOwner(a, [&](store::Querier& q) {
    for (int i = 0; i < 198; ++i)
      q.Exec(
          "INSERT INTO crm_log (id, owner_id, entry_type, body, logged_at) VALUES ($1::uuid, $2::uuid, 'note', $3, $4)",
          {runtime::New(), q.OwnerID(), "bulk " + std::to_string(i) + ".",
           std::chrono::sys_days{std::chrono::year{2025} / 1 / 1} + std::chrono::hours{i}});
  });
  // A page of the newest 50, then older pages by their links: every entry once, newest first.
  auto full = form(h, UICRMList, a, "GET", "/app/crm");
  EXPECT_FALSE(has(full.body, "bulk 150."));
  EXPECT_TRUE(has(full.body, "bulk 197."));
  EXPECT_LT(full.body.find("next morning"), full.body.find("bulk 197."));
  const Walk all = walkLog(h, a, "/app/crm");
  EXPECT_EQ(all.pages, (std::vector<size_t>{50, 50, 50, 50, 1}));
  std::vector<std::string> expected;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    auto rows = q.Query("SELECT id::text FROM crm_log WHERE owner_id = $1::uuid ORDER BY logged_at DESC, id DESC",
                        {q.OwnerID()});
    while (rows.Next()) rows.Scan(expected.emplace_back());
  });
  for (auto& id : expected) id = store::NormalizeID(id);
  EXPECT_EQ(all.ids, expected);
  // A filter is kept from page to page; a cursor that is not one reads the newest page.
  EXPECT_EQ(walkLog(h, a, "/app/crm?q=bulk").ids.size(), 198u);
  EXPECT_TRUE(has(form(h, UICRMList, a, "GET", "/app/crm?before=yesterday").body, "bulk 197."));

  // Delete in place: B cannot, A once.
  std::string id;
  h.DB->WithOwnerRead(a, [&](store::Querier& q) {
    q.QueryRow("SELECT id::text FROM crm_log WHERE owner_id = $1::uuid AND body = 'late night'", {q.OwnerID()})
        .Scan(id);
  });
  auto del = [&](const std::string& owner) {
    return form(h, UICRMDelete, owner, "DELETE", "/app/crm/" + id, "", {{"id", id}});
  };
  EXPECT_EQ(del(b).status, 404);
  auto gone = del(a);
  EXPECT_EQ(gone.status, 200);
  EXPECT_EQ(gone.body, "");
  EXPECT_EQ(del(a).status, 404);
}

// The log's search on both of its roads: on SQLite texts of three characters or more are found by index (the bodies'
// trigram index, the tenants' names and the properties' addresses through the search index), others entry by entry, and
// so are texts with more matches than the index road takes; LIKE's wildcards are taken as typed.
inline void RunSearch(handler::Handler& h, const std::string& a, const std::string& b) {
  using handler::UICRMList;
  const Linked mine = addTenancy(h, a);
  const Linked theirs = addTenancy(h, b, "9 Kauri Road", "Ben Bell", "ben@example.com");
  auto add = [&](const std::string& owner, const std::string& body, const std::string& property = "",
                 const std::string& tenant = "") {
    std::string id = runtime::New();
    h.DB->WithOwner(owner, [&](store::Querier& q) {
      q.Exec(
          "INSERT INTO crm_log (id, owner_id, property_id, tenant_id, entry_type, body) VALUES ($1::uuid, $2::uuid, "
          "NULLIF($3, '')::uuid, NULLIF($4, '')::uuid, 'note', $5)",
          {id, owner, property, tenant, body});
    });
    return id;
  };
  const std::string fence = add(a, "Called about the Fence on the boundary");
  add(a, "Quiet week", mine.property);               // found by its property's address
  add(a, "Texted about the bins", "", mine.tenant);  // found by its tenant's name
  const std::string quoted = add(a, "She said \"come at 9\" on the phone");
  add(a, "Asked whether 100% of the bond returns");
  add(b, "Their fence, not ours", theirs.property, theirs.tenant);
  auto found = [&](const std::string& owner, const std::string& text) {
    auto page = form(h, UICRMList, owner, "GET", "/app/crm?q=" + http::QueryEscape(text));
    EXPECT_EQ(page.status, 200) << text;
    std::vector<std::string> bodies;
    for (const char* body : {"Called about the Fence", "Quiet week", "Texted about the bins", "come at 9",
                             "100% of the bond", "Their fence"})
      if (has(page.body, html::Escape(body))) bodies.push_back(body);
    return bodies;
  };
  using v = std::vector<std::string>;
  struct Case {
    const char* text;
    v want;
  };
  const Case cases[] = {
      {"fEnCe", {"Called about the Fence"}},                        // by index, any case, A's only
      {"rata street", {"Quiet week"}},                              // the property's first line
      {"ANA ROA", {"Texted about the bins"}},                       // the tenant's name
      {"\"come at 9\"", {"come at 9"}},                             // double quotes in the text
      {"ab", {"Called about the Fence", "Texted about the bins"}},  // short: entry by entry
      {"F_nce", {}},                                                // "_" as typed, as every search box takes it
      {"t_e", {}},
      {"100%", {"100% of the bond"}},
      {"nothing like it", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(found(a, c.text), c.want) << c.text;
  EXPECT_EQ(found(b, "fence"), v{"Their fence"});

  // The index follows changes of the text and deletions.
  h.DB->WithOwner(a, [&](store::Querier& q) {
    q.Exec("UPDATE crm_log SET body = 'Called about the gate' WHERE id = $1::uuid", {fence});
  });
  EXPECT_EQ(found(a, "fence"), v{});
  EXPECT_TRUE(has(form(h, UICRMList, a, "GET", "/app/crm?q=gate").body, "Called about the gate"));
  ASSERT_EQ(form(h, handler::UICRMDelete, a, "DELETE", "/app/crm/" + quoted, "", {{"id", quoted}}).status, 200);
  EXPECT_EQ(found(a, "come at"), v{});

  // More matches than the index road takes: the newest 200 all the same.
  h.DB->WithOwner(a, [&](store::Querier& q) {
    for (long i = 0; i < handler::kCRMIndexedSearchMax; ++i)
      q.Exec("INSERT INTO crm_log (id, owner_id, entry_type, body) VALUES ($1::uuid, $2::uuid, 'note', $3)",
             {runtime::New(), q.OwnerID(), "Rent reminder " + std::to_string(i)});
  });
  const Walk many = walkLog(h, a, "/app/crm?q=REMINDER");
  EXPECT_EQ(many.ids.size(), static_cast<size_t>(handler::kCRMIndexedSearchMax));
  EXPECT_EQ(many.pages.front(), static_cast<size_t>(handler::kCRMPageSize));
  EXPECT_FALSE(has(form(h, UICRMList, a, "GET", "/app/crm?q=REMINDER").body, "gate"));
}

// The log's search answers what one plain statement over every entry of the account answers, in the
// log's order, whatever the text (one letter, a name, a street, LIKE's wildcards taken as typed,
// letters beyond ASCII, double quotes): the tenant's name, the property's first line or the body
// holds it. Another account's entries never come back, and a renamed tenant or property is found by
// its new text and not its old. The tenants, properties and entries are made through the JSON API.
inline void RunSearchAsPlain(handler::Handler& h, const std::string& a, const std::string& b) {
  using nlohmann::json;
  const auto api = [&](reminderstest::Fn fn, const std::string& owner, const std::string& method,
                       const std::string& path, const json& body, const std::string& id = "") {
    auto r = request(owner, method, path, body.dump());
    r.headers.Set("Content-Type", "application/json");
    if (!id.empty()) r.params.emplace_back("id", id);
    auto res = call(h, fn, std::move(r));
    EXPECT_LT(res.status, 300) << path << " " << res.body;
    return parse(res).value("id", "");
  };
  const auto tenant = [&](const std::string& owner, const std::string& name) {
    return api(handler::CreateTenant, owner, "POST", "/tenants", {{"full_name", name}, {"email", "t@example.com"}});
  };
  const auto property = [&](const std::string& owner, const std::string& address) {
    return api(handler::CreateProperty, owner, "POST", "/properties",
               {{"address_line1", address}, {"city", "Napier"}, {"postcode", "4110"}});
  };
  const auto entry = [&](const std::string& owner, const std::string& body, const std::string& propertyID,
                         const std::string& tenantID) {
    json j{{"body", body}};
    if (!propertyID.empty()) j["property_id"] = propertyID;
    if (!tenantID.empty()) j["tenant_id"] = tenantID;
    api(handler::CreateCRMEntry, owner, "POST", "/crm", j);
  };
  const std::string ann = tenant(a, "Ann Ngata"), zoe = tenant(a, "Zoë Ünal"), off = tenant(a, "50% Off_Rate!"),
                    hemi = tenant(a, "Hemi \"Q\" Lee");
  const std::string rimu = property(a, "3 Rimu Cres"), kauri = property(a, "12 Kauri Ave"),
                    under = property(a, "7 Under_Score St");
  entry(a, "Called about the fence", rimu, ann);
  entry(a, "Gutters cleared", rimu, "");
  entry(a, "Asked for a new key", "", ann);
  entry(a, "ZOË rang twice", kauri, zoe);
  entry(a, "Paid 100% of the bond", under, off);
  entry(a, "Rimu Cres letterbox fixed", kauri, hemi);
  entry(a, "General note", "", hemi);
  entry(a, "Inspection booked", under, "");
  // The other account holds the same names, streets and words.
  const std::string theirAnn = tenant(b, "Ann Ngata"), theirRimu = property(b, "3 Rimu Cres");
  entry(b, "Called about the fence", theirRimu, theirAnn);
  entry(b, "Paid 100% of the bond", "", theirAnn);

  const auto plain = [&](const std::string& owner, const std::string& text) {
    std::vector<std::string> out;
    h.DB->WithOwnerRead(owner, [&](store::Querier& q) {
      auto rows = q.Query(
          "SELECT c.id::text FROM crm_log c LEFT JOIN tenants tn ON tn.id = c.tenant_id AND tn.owner_id = c.owner_id "
          "LEFT JOIN properties p ON p.id = c.property_id AND p.owner_id = c.owner_id WHERE c.owner_id = $1::uuid AND "
          "(COALESCE(tn.full_name, '') ILIKE $2 ESCAPE '!' OR COALESCE(p.address_line1, '') ILIKE $2 ESCAPE '!' OR "
          "c.body ILIKE $2 ESCAPE '!') ORDER BY c.logged_at DESC, c.id DESC",
          {q.OwnerID(), handler::likeContains(text)});
      while (rows.Next()) rows.Scan(out.emplace_back());
    });
    for (auto& id : out) id = store::NormalizeID(id);
    return out;
  };
  const auto shown = [&](const std::string& owner, const std::string& text) {
    return walkLog(h, owner, "/app/crm?q=" + http::QueryEscape(text)).ids;
  };
  const std::vector<std::string> texts{"a",         "AN",      "ee",   "ngata",       "Ann Ngata", "ANN NGATA",
                                       "rimu cres", "3 rimu",  "Rimu", "fence",       "FENCE",     "cres letter",
                                       "zoë",       "ZOË",     "ünal", "Ü",           "50%",       "% o",
                                       "f_r",       "_",       "%",    "r_t",         "100%",      "e!",
                                       "\"Q\"",     "\"q\" l", "xyz",  "under_score", "unders",    "ngata rimu"};
  const auto check = [&](const char* when) {
    for (const auto& text : texts) {
      SCOPED_TRACE(std::string(when) + ": " + text);
      EXPECT_EQ(shown(a, text), plain(a, text));
      EXPECT_EQ(shown(b, text), plain(b, text));
    }
  };
  check("as made");
  // The table holds matches of each kind to find, some by name or address alone.
  EXPECT_EQ(plain(a, "ngata").size(), 2u);
  EXPECT_EQ(plain(a, "rimu cres").size(), 3u);
  EXPECT_EQ(plain(a, "f_r").size(), 1u);
  EXPECT_EQ(plain(a, "_").size(), 2u);

  // Renamed through the API: found by the new name and address, not the old.
  api(handler::UpdateTenant, a, "PUT", "/tenants", {{"full_name", "Ann Tipene"}, {"email", "t@example.com"}}, ann);
  api(handler::UpdateProperty, a, "PUT", "/properties",
      {{"address_line1", "3 Totara Lane"}, {"city", "Napier"}, {"postcode", "4110"}}, rimu);
  check("after renames");
  for (const char* text : {"ngata", "Ann Ngata", "3 rimu"}) EXPECT_TRUE(shown(a, text).empty()) << text;
  EXPECT_EQ(shown(a, "tipene").size(), 2u);
  EXPECT_EQ(shown(a, "totara lane").size(), 2u);
  EXPECT_EQ(shown(a, "rimu cres").size(), 1u);  // the body that names it still does
  EXPECT_EQ(shown(b, "ngata").size(), 2u);
}

// The log a month at a time: entries posted through the form at local times either side of the
// months' edges; the bar counts the shown month's entries in SQL under the property filter and
// steps to the months either side. Today (the handler's clock) is in March 2026 in New Zealand.
inline void RunMonths(handler::Handler& h, const std::string& a, const std::string& b) {
  using handler::UICRMList, handler::UICRMCreate;
  const Linked mine = addTenancy(h, a);
  const Linked other = addTenancy(h, a, "5 Totara Lane", "Cam Cole", "cam@example.com");
  const Linked theirs = addTenancy(h, b, "9 Kauri Road", "Ben Bell", "ben@example.com");
  const auto post = [&](const std::string& owner, const Linked& l, const std::string& body, const std::string& at) {
    ASSERT_EQ(form(h, UICRMCreate, owner, "POST", "/app/crm",
                   "entry_type=note&body=" + body + "&tenancy_id=" + l.tenancy + "&property_id=" + l.property +
                       "&logged_at=" + http::QueryEscape(at))
                  .status,
              303)
        << body;
  };
  post(a, mine, "jan", "2026-01-31T23:59");
  post(a, mine, "feb-first", "2026-02-01T00:01");
  post(a, other, "feb-last", "2026-02-28T23:30");
  post(a, mine, "mar", "2026-03-01T00:10");
  post(b, theirs, "theirs", "2026-02-15T12:00");

  const auto get = [&](const std::string& target) {
    auto res = form(h, UICRMList, a, "GET", target);
    EXPECT_EQ(res.status, 200) << target;
    return res.body;
  };
  const auto text = [](const std::string& s, const std::string& id) {
    const size_t at = s.find("id=\"" + id + "\"");
    if (at == std::string::npos) return std::string();
    const size_t t = s.find('>', at) + 1;
    return s.substr(t, s.find('<', t) - t);
  };
  const auto href = [](const std::string& s, const std::string& id) {
    const size_t at = s.find("id=\"" + id + "\"");
    if (at == std::string::npos) return std::string();
    const size_t h = s.rfind("href=\"", at) + 6;
    std::string out = s.substr(h, s.find('"', h) - h);
    for (size_t p; (p = out.find("&amp;")) != std::string::npos;) out.replace(p, 5, "&");
    return out;
  };
  struct Case {
    std::string target, count;
    std::vector<std::string> shown;
    std::string previous, next;
  };
  const std::string febOther = "property=" + other.property + "&";
  for (const Case& c : std::vector<Case>{
           {"/app/crm",
            "1 entry",
            {"mar", "feb-last", "feb-first", "jan"},
            "from=2026-02-01&to=2026-02-28",
            "from=2026-04-01&to=2026-04-30"},
           {"/app/crm?from=2026-02-01&to=2026-02-28",
            "2 entries",
            {"feb-last", "feb-first"},
            "from=2026-01-01&to=2026-01-31",
            "from=2026-03-01&to=2026-03-31"},
           {"/app/crm?from=2026-01-01&to=2026-01-31",
            "1 entry",
            {"jan"},
            "from=2025-12-01&to=2025-12-31",
            "from=2026-02-01&to=2026-02-28"},
           {"/app/crm?from=2025-12-01&to=2025-12-31",
            "0 entries",
            {},
            "from=2025-11-01&to=2025-11-30",
            "from=2026-01-01&to=2026-01-31"},
           {"/app/crm?" + febOther + "from=2026-02-01&to=2026-02-28",
            "1 entry",
            {"feb-last"},
            febOther + "from=2026-01-01&to=2026-01-31",
            febOther + "from=2026-03-01&to=2026-03-31"},
       }) {
    const std::string s = get(c.target);
    EXPECT_EQ(text(s, "crm-month-count"), c.count) << c.target;
    std::vector<std::string> shown;
    for (const char* body : {"mar", "feb-last", "feb-first", "jan", "theirs"})
      if (s.find("text-gray-600\">" + std::string(body) + "<") != std::string::npos) shown.push_back(body);
    EXPECT_EQ(shown, c.shown) << c.target;
    EXPECT_EQ(href(s, "crm-month-previous"), "/app/crm?" + c.previous) << c.target;
    EXPECT_EQ(href(s, "crm-month-next"), "/app/crm?" + c.next) << c.target;
  }
  EXPECT_NE(get("/app/crm?from=2025-12-01&to=2025-12-31").find("No communications match these filters."),
            std::string::npos);
  // The usual log offers its month; a month's own page does not.
  EXPECT_NE(get("/app/crm").find("href=\"/app/crm?from=2026-03-01&amp;to=2026-03-31\""), std::string::npos);
  EXPECT_EQ(get("/app/crm?from=2026-03-01&to=2026-03-31").find(">Show this month<"), std::string::npos);
}

}  // namespace crmtest
