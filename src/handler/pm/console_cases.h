// The property manager's console, told once and run on SQLite and on PostgreSQL: a test file
// defines Env (db(), clock, manager "Acme PM", a landlord and a second manager) before including
// this. The clock stands at 2025-03-03 10:00 in New Zealand.
#pragma once
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>

#include "arrears/keep_figures.h"
#include "auth/input_rules.h"
#include "handler/pm/compliance.h"
#include "handler/pm/contacts.h"
#include "handler/pm/dashboard.h"
#include "handler/pm/invites.h"
#include "handler/pm/maintenance.h"
#include "handler/pm/managed_tenancies.h"
#include "handler/pm/overview.h"
#include "handler/pm/properties.h"
#include "handler/pm/reach.h"
#include "handler/pm/rentroll.h"
#include "handler/properties/summary_seed_testing.h"
#include "handler/search.h"
#include "handler/tenancies/tenancies.h"
#include "http/url.h"
#include "kept/kept.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/session_auth.h"
#include "money/csv.h"
#include "rent/periods.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "runtime/encoding.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "store/testing/write_scopes.h"
#include "templates/html.h"
#include "templates/list_pages.h"
#include "templates/search_picker.h"

namespace handler {
namespace pmcases {

using ::testing::HasSubstr;
using ::testing::Not;

// 2025-03-03 10:00 NZDT.
inline const runtime::TimePoint kNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 2} + std::chrono::hours{21};

using Fn = void (*)(Handler&, http::Request&, http::Response&);

template <class Env>
struct Console {
  Env env;
  runtime::Config cfg;
  Handler h;
  store::Store& db;

  Console() : db(*env.db()) {
    h.DB = &db;
    h.Cfg = &cfg;
    h.Clock = &env.clock;
  }
  void exec(const std::string& sql, store::Args args) {
    db.WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  }
  std::string text(const std::string& sql, store::Args args) {
    std::optional<std::string> v;
    db.WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(v); });
    return v.value_or("<null>");
  }
  http::Response call(Fn fn, const std::string& owner, const std::string& method, const std::string& target,
                      std::vector<std::pair<std::string, std::string>> params = {},
                      std::vector<std::pair<std::string, std::string>> form = {}) {
    http::Request r;
    http::SetTarget(r, target);
    r.method = method;
    if (!owner.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    r.ctx.locale = "en";
    r.ctx.csrfToken = "tok";
    for (auto& [k, v] : params) r.params.emplace_back(k, v);
    if (!form.empty()) {
      http::Values v;
      for (const auto& [k, val] : form) v.Add(k, val);
      r.body = v.Encode();
      r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    }
    http::Response res;
    fn(h, r, res);
    return res;
  }
  std::string contact(const std::string& owner, const std::string& name) {
    std::string id = runtime::New();
    exec("INSERT INTO landlord_contacts (id, owner_id, name) VALUES ($1::uuid, $2::uuid, $3)", {id, owner, name});
    return id;
  }
  std::string property(const std::string& owner, const std::string& address, const std::string& city = "Auckland") {
    return summaryseed::property(db, owner, {.address = address, .city = city});
  }
  void set(const std::string& property, const std::string& assignments) {
    exec("UPDATE properties SET " + assignments + " WHERE id = $1::uuid", {property});
  }
  void assign(const std::string& property, const std::string& pm, const std::string& landlord, bool open) {
    exec(
        "INSERT INTO pm_property_assignments (id, property_id, pm_owner_id, granted_by, owner_id, ended_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $3::uuid, $5)",
        {runtime::New(), property, pm, landlord,
         open ? store::Arg(nullptr) : store::Arg(kNow - std::chrono::hours{48})});
  }
  std::string tenancy(const std::string& owner, const std::string& property, const std::string& tenant,
                      const std::string& start, const std::string& end = "") {
    return summaryseed::tenancy(db, owner, property, summaryseed::tenant(db, owner, tenant), start, end);
  }
};

// Which properties, tenancies and viewings the home counts, and what a landlord's property does.
template <class Env>
void homeFigures() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord;
  auto empty = loadPMDashData(c.h, acme);
  EXPECT_EQ(empty.ContactsCount + empty.PropertiesCount + empty.TenanciesCount + empty.VacanciesCount, 0);
  EXPECT_TRUE(empty.NotListedInDirectory);

  std::string a = c.contact(acme, "A");
  std::string p1 = c.property(acme, "1 One St"), p2 = c.property(acme, "2 Two St"), p3 = c.property(acme, "3 Three St");
  std::string p4 = c.property(ll, "4 Four St"), p5 = c.property(ll, "5 Five St"), p6 = c.property(ll, "6 Six St");
  c.set(p1, "landlord_contact_id = '" + a + "', archived_at = '2025-01-01 00:00:00'");
  c.set(p2, "is_pm_managed = true");
  c.set(p3, "listing_status = 'listed'");
  c.assign(p4, acme, ll, true);
  c.assign(p5, acme, ll, false);
  c.assign(p6, c.env.otherManager, ll, true);
  c.tenancy(acme, p2, "Ends Today", "2024-03-04", "2025-03-03");
  c.tenancy(ll, p4, "Ends Tomorrow", "2024-03-05", "2025-03-04");
  c.tenancy(ll, p5, "Not Managed", "2024-03-05");
  c.tenancy(ll, p6, "Someone Else's", "2024-03-05");
  for (auto at : {kNow + std::chrono::days{7}, kNow + std::chrono::days{7} + std::chrono::minutes{1},
                  kNow - std::chrono::minutes{1}})
    c.exec("INSERT INTO viewings (id, owner_id, property_id, scheduled_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4)",
           {runtime::New(), acme, p3, at});
  c.exec(
      "INSERT INTO pm_compliance_items (id, owner_id, title, category, expiry_date, checked) VALUES "
      "($1::uuid, $2::uuid, 'Due', 'other', '2025-04-02', false), ($3::uuid, $2::uuid, 'Later', 'other', '2025-04-03', false), "
      "($4::uuid, $2::uuid, 'Done', 'other', '2025-03-10', true)",
      {runtime::New(), acme, runtime::New(), runtime::New()});

  auto d = loadPMDashData(c.h, acme);
  EXPECT_EQ(d.ContactsCount, 1);
  EXPECT_EQ(d.PropertiesCount, 3) << "P1 (contact, archived), P2 (flag), P4 (open assignment)";
  EXPECT_EQ(d.VacanciesCount, 1);
  EXPECT_EQ(d.TenanciesCount, 1) << "ending tomorrow counts, ending today does not";
  EXPECT_EQ(d.UpcomingViewings, 1);
  EXPECT_EQ(d.ExpiringCompliance, 1);
  // The other manager sees none of it.
  auto other = loadPMDashData(c.h, c.env.otherManager);
  EXPECT_EQ(other.PropertiesCount, 1);
  EXPECT_EQ(other.ContactsCount + other.VacanciesCount + other.UpcomingViewings, 0);

  auto page = c.call(UIPMDashboard, acme, "GET", "/app/pm/");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Property Manager Dashboard"));
  EXPECT_THAT(page.body, Not(HasSubstr("Getting started")));
}

// Trust balances, draft payouts and leads, and the arrears of managed tenancies on the home.
template <class Env>
void homeMoney() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  std::string a = c.contact(acme, "A"), b = c.contact(acme, "B");
  c.exec(
      "INSERT INTO trust_ledger_entries (id, owner_id, entry_type, amount_cents, entry_date, landlord_contact_id) VALUES "
      "($1::uuid, $2::uuid, 'receipt', 60000, '2025-03-01', $3::uuid), ($4::uuid, $2::uuid, 'fee', 10000, '2025-03-01', $3::uuid), "
      "($5::uuid, $2::uuid, 'receipt', 10000, '2025-03-01', $6::uuid), ($7::uuid, $2::uuid, 'refund', 30000, '2025-03-01', $6::uuid)",
      {runtime::New(), acme, a, runtime::New(), runtime::New(), b, runtime::New()});
  c.exec(
      "INSERT INTO owner_statements (id, owner_id, landlord_contact_id, period_start, period_end, status, net_payout_cents) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, '2025-02-01', '2025-02-28', 'draft', 123456), ($4::uuid, $2::uuid, $3::uuid, "
      "'2025-01-01', '2025-01-31', 'draft', 0), ($5::uuid, $2::uuid, $3::uuid, '2024-12-01', '2024-12-31', 'sent', 99900)",
      {runtime::New(), acme, a, runtime::New(), runtime::New()});
  c.exec(
      "INSERT INTO pm_directory_leads (id, owner_id, pm_owner_id, name, email, created_at, contacted_at) VALUES "
      "($1::uuid, $2::uuid, $2::uuid, 'New', 'n@example.com', $3, NULL), ($4::uuid, $2::uuid, $2::uuid, 'Old', "
      "'o@example.com', $5, NULL), ($6::uuid, $2::uuid, $2::uuid, 'Called', 'c@example.com', $3, $3)",
      {runtime::New(), acme, kNow - std::chrono::hours{24}, runtime::New(), kNow - std::chrono::days{31},
       runtime::New()});
  std::string p = c.property(acme, "12 Queen St");
  c.set(p, "landlord_contact_id = '" + a + "'");
  std::string t = c.tenancy(acme, p, "Jo Smith", "2025-01-06");
  summaryseed::rent(c.db, acme, p, "2025-01-06", 45000);
  summaryseed::matchedCredit(c.db, acme, t, 300000, "2025-02-20");

  auto d = loadPMDashData(c.h, acme);
  EXPECT_EQ(d.TotalTrustCents, 50000) << "the negative balance does not reduce it";
  EXPECT_EQ(d.DraftStatements, 2);
  EXPECT_EQ(d.DraftPayoutCents, 123456);
  EXPECT_EQ(d.NewLeads, 1);
  EXPECT_EQ(d.ArrearsCount, 1);
  EXPECT_EQ(d.ArrearsCents, 60000);
  auto page = c.call(UIPMDashboard, acme, "GET", "/app/pm/");
  EXPECT_THAT(page.body, HasSubstr("$500.00 held in trust"));
  EXPECT_THAT(page.body, HasSubstr("$1,234.56 total to disburse"));
  EXPECT_THAT(page.body, HasSubstr("$600.00 overdue"));
  EXPECT_THAT(page.body, HasSubstr("1 uncontacted enquiry in the last 30 days"));
}

// Client landlords: the form's checks, the figures, and the delete's refusals.
template <class Env>
void contacts() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  auto created = c.call(UIPMContactCreate, acme, "POST", "/app/pm/contacts/new", {},
                        {{"name", "  Smith, J "},
                         {"email", " j@example.com"},
                         {"company_name", " Smith Ltd "},
                         {"phone", "   "},
                         {"gst_registered", "on"},
                         {"bank_account", "12-3456-7890123-00"}});
  ASSERT_EQ(created.status, 303);
  std::string loc = created.headers.Get("Location");
  ASSERT_THAT(loc, HasSubstr("?flash=flash.contact_added"));
  std::string id = loc.substr(std::string("/app/pm/contacts/").size(), 36);
  EXPECT_EQ(c.text("SELECT name || '|' || company_name || '|' || COALESCE(phone, '-') || '|' || "
                   "CASE WHEN gst_registered THEN 'gst' ELSE 'no' END FROM landlord_contacts WHERE id = $1::uuid",
                   {id}),
            "Smith, J|Smith Ltd|-|gst");
  for (auto [name, email, message] :
       {std::tuple{"   ", "", "Name is required."}, std::tuple{"Jo", " ", "Email address is required."}}) {
    auto r = c.call(UIPMContactCreate, acme, "POST", "/app/pm/contacts/new", {}, {{"name", name}, {"email", email}});
    EXPECT_EQ(r.status, 422);
    EXPECT_THAT(r.body, HasSubstr(message));
  }
  // The reader's refusals: the form again with the field's message and what was typed; nothing stored.
  const std::string longText(100'000, 'x');
  for (auto [field, value, message] :
       {std::tuple{"name", longText, "Name: at most 200 characters, please."},
        std::tuple{"email", std::string("not-an-email"), "E-mail: enter an e-mail address such as name@example.com."},
        std::tuple{"notes", longText, "Notes: at most 5000 characters, please."},
        std::tuple{"bank_account", std::string("12\xFF"),
                   "Bank account: holds characters that could not be read. Please type it again."},
        std::tuple{"bank_account", std::string("<b>12</b>"),
                   "Bank account: enter the account number in digits, such as 12-1234-1234567-00."},
        std::tuple{"bank_account", std::string("twelve-3456"),
                   "Bank account: enter the account number in digits, such as 12-1234-1234567-00."},
        std::tuple{"notes", std::string("Pays\0late", 9),
                   "Notes: holds a control character that cannot be stored. Please type it again without it."},
        std::tuple{
            "company_name", std::string("Smith\x1b[31m Ltd"),
            "Company name: holds a control character that cannot be stored. Please type it again without it."}}) {
    std::vector<std::pair<std::string, std::string>> fields = {{"name", "Jo"},
                                                               {"email", "jo@example.com"},
                                                               {"phone", "021 5"}};
    bool set = false;
    for (auto& [k, v] : fields)
      if (k == field) v = value, set = true;
    if (!set) fields.emplace_back(field, value);
    auto r = c.call(UIPMContactCreate, acme, "POST", "/app/pm/contacts/new", {}, fields);
    EXPECT_EQ(r.status, 422) << field;
    EXPECT_THAT(r.body, HasSubstr(html::Escape(message))) << field;
    EXPECT_THAT(r.body, HasSubstr("value=\"021 5\"")) << field;
    EXPECT_EQ(r.body.find('\xFF'), std::string::npos) << field << ": bytes that are not UTF-8 are not sent back";
    if (value.find('\xFF') == std::string::npos && std::string(field) != "notes") {
      EXPECT_THAT(r.body, HasSubstr("value=\"" + html::Escape(value) + "\"")) << field;
    }
    auto u = c.call(UIPMContactUpdate, acme, "POST", "/x", {{"id", id}}, fields);
    EXPECT_THAT(u.body, HasSubstr(html::Escape(message))) << field;
  }
  EXPECT_EQ(c.text("SELECT COUNT(*) || '|' || MIN(name) FROM landlord_contacts WHERE owner_id = $1::uuid", {acme}),
            "1|Smith, J");

  // One property with an open-ended tenancy and one that ended last month; another property with
  // a tenancy starting next month; an archived third property.
  std::string p1 = c.property(acme, "1 Rimu Rd"), p2 = c.property(acme, "2 Rimu Rd"),
              p3 = c.property(acme, "3 Rimu Rd");
  c.set(p1, "landlord_contact_id = '" + id + "'");
  c.tenancy(acme, p1, "Open Ended", "2024-01-01");
  c.tenancy(acme, p1, "Ended", "2023-01-01", "2025-02-03");
  auto one = loadLandlordContactByID(c.h, acme, id);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->PropertyCount, 1);
  EXPECT_EQ(one->ActiveTenancies, 1);
  c.set(p2, "landlord_contact_id = '" + id + "'");
  c.tenancy(acme, p2, "Next Month", "2025-04-01");
  c.tenancy(acme, p2, "Ends Today", "2024-03-03", "2025-03-03");
  auto list = loadLandlordContacts(c.h, acme);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].PropertyCount, 2);
  EXPECT_EQ(list[0].ActiveTenancies, 2) << "starting next month counts; ending today does not";
  c.tenancy(acme, p2, "Ends Tomorrow", "2024-03-04", "2025-03-04");
  EXPECT_EQ(loadLandlordContacts(c.h, acme)[0].ActiveTenancies, 3) << "ending after today counts";
  auto page = c.call(UIPMContactDetail, acme, "GET", "/app/pm/contacts/" + id, {{"id", id}});
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Open Ended"));

  // The list: a page of contacts by name, then the next, and a search by name, company or e-mail
  // once there are more than a page; another manager's contacts are never among them.
  for (int i = 0; i < html::kListPageSize; ++i) {
    const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
    ASSERT_EQ(c.call(UIPMContactCreate, acme, "POST", "/app/pm/contacts/new", {},
                     {{"name", "Bulk " + n}, {"email", "bulk" + std::to_string(i) + "@example.com"}})
                  .status,
              303);
  }
  const std::string theirs =
      c.call(UIPMContactCreate, c.env.otherManager, "POST", "/app/pm/contacts/new", {},
             {{"name", "Bulk Other"}, {"email", "other@example.com"}, {"company_name", "Smith Ltd"}})
          .headers.Get("Location")
          .substr(std::string("/app/pm/contacts/").size(), 36);
  const std::string smith = "href=\"/app/pm/contacts/" + id + "\"";
  auto first = c.call(UIPMContactsList, acme, "GET", "/app/pm/contacts").body;
  EXPECT_THAT(first, HasSubstr(">Bulk 00</a>"));
  EXPECT_THAT(first, HasSubstr(">Bulk 49</a>"));
  EXPECT_THAT(first, Not(HasSubstr(smith)));
  EXPECT_THAT(first, HasSubstr("id=\"contacts-count\""));
  EXPECT_THAT(first, HasSubstr("id=\"contact-q\""));
  auto second = c.call(UIPMContactsList, acme, "GET", "/app/pm/contacts?page=2").body;
  EXPECT_THAT(second, HasSubstr(smith));
  EXPECT_THAT(second, Not(HasSubstr("Bulk 00")));
  // The page's rows carry their own figures: Smith's two properties and three current tenancies,
  // none for the contacts without a property.
  const auto rowOf = [](const std::string& body, const std::string& at) {
    const size_t i = body.find(at);
    return i == std::string::npos ? std::string() : body.substr(i, body.find("</tr>", i) - i);
  };
  EXPECT_THAT(rowOf(second, smith),
              HasSubstr("<td class=\"px-4 py-3\">2</td><td class=\"hidden px-4 py-3 md:table-cell\">3</td>"));
  EXPECT_THAT(rowOf(first, ">Bulk 49</a>"),
              HasSubstr("<td class=\"px-4 py-3\">0</td><td class=\"hidden px-4 py-3 md:table-cell\">0</td>"));
  for (auto [q, found, notFound] : {std::tuple{"smith+ltd", smith, std::string(">Bulk 07</a>")},
                                    std::tuple{"BULK7%40", std::string(">Bulk 07</a>"), smith},
                                    std::tuple{"bulk+0", std::string(">Bulk 09</a>"), std::string(">Bulk 10</a>")}}) {
    auto found_ = c.call(UIPMContactsList, acme, "GET", std::string("/app/pm/contacts?q=") + q).body;
    EXPECT_THAT(found_, HasSubstr(found)) << q;
    EXPECT_THAT(found_, Not(HasSubstr(notFound))) << q;
    EXPECT_THAT(found_, Not(HasSubstr("Bulk Other"))) << q;
  }
  EXPECT_THAT(c.call(UIPMContactsList, acme, "GET", "/app/pm/contacts?q=bulk+other").body,
              HasSubstr("No contacts match &#34;bulk other&#34;."));
  EXPECT_EQ(c.call(UIPMContactDelete, c.env.otherManager, "POST", "/x", {{"id", theirs}}).headers.Get("Location"),
            "/app/pm/contacts?flash=flash.contact_deleted");

  // Deleting: refused while an (archived) property names it, then while a trust entry does.
  c.set(p2, "landlord_contact_id = NULL");
  c.set(p1, "archived_at = '2025-01-01 00:00:00'");
  auto del = [&](const std::string& who, const std::string& cid) {
    return c.call(UIPMContactDelete, who, "POST", "/x", {{"id", cid}});
  };
  EXPECT_EQ(del(acme, id).headers.Get("Location"),
            "/app/pm/contacts/" + id + "?flash=ERR:flash.contact_delete_has_properties");
  c.set(p1, "landlord_contact_id = NULL");
  c.set(p3, "is_pm_managed = true");
  c.exec(
      "INSERT INTO trust_ledger_entries (id, owner_id, entry_type, amount_cents, entry_date, landlord_contact_id) VALUES "
      "($1::uuid, $2::uuid, 'receipt', 100, '2025-03-01', $3::uuid)",
      {runtime::New(), acme, id});
  EXPECT_EQ(del(acme, id).headers.Get("Location"),
            "/app/pm/contacts/" + id + "?flash=ERR:flash.contact_delete_has_money");
  c.exec("DELETE FROM trust_ledger_entries WHERE landlord_contact_id = $1::uuid", {id});
  // Another manager's request names an id it does not own: 404 on every route, nothing changes.
  const std::string b = c.env.otherManager;
  EXPECT_EQ(del(b, id).status, 404);
  EXPECT_EQ(c.call(UIPMContactDetail, b, "GET", "/x", {{"id", id}}).status, 404);
  EXPECT_EQ(c.call(UIPMContactEdit, b, "GET", "/x", {{"id", id}}).status, 404);
  EXPECT_EQ(
      c.call(UIPMContactUpdate, b, "POST", "/x", {{"id", id}}, {{"name", "Taken"}, {"email", "t@example.com"}}).status,
      404);
  EXPECT_TRUE(loadLandlordContacts(c.h, b).empty());
  EXPECT_EQ(c.text("SELECT name FROM landlord_contacts WHERE id = $1::uuid", {id}), "Smith, J");
  EXPECT_EQ(c.call(UIPMContactDetail, acme, "GET", "/x", {{"id", "zzz"}}).status, 404);
  EXPECT_EQ(del(acme, id).headers.Get("Location"), "/app/pm/contacts?flash=flash.contact_deleted");
  EXPECT_EQ(c.text("SELECT COUNT(*)::text FROM landlord_contacts WHERE id = $1::uuid", {id}), "0");
}

// The contacts list's search: whatever the text (one letter, a name in any case, a company, an
// e-mail address or phone, wildcards, quotes, letters outside ASCII), its pages show, in the list's
// order, the contacts a plain match of every contact of the manager finds, before and after an
// edit of the phone, and never another manager's.
template <class Env>
void contactsSearchFindsWhatAScanFinds() {
  Console<Env> c;
  const std::string acme = c.env.manager, other = c.env.otherManager;
  using Form = std::vector<std::pair<std::string, std::string>>;
  const auto create = [&](const std::string& who, const Form& form) {
    const auto res = c.call(UIPMContactCreate, who, "POST", "/app/pm/contacts/new", {}, form);
    EXPECT_EQ(res.status, 303) << res.body;
    return res.headers.Get("Location").substr(std::string("/app/pm/contacts/").size(), 36);
  };
  for (int i = 0; i < html::kListPageSize + 5; ++i)
    create(acme, {{"name", "Holder " + std::to_string(100 + i)}, {"email", "h" + std::to_string(i) + "@example.com"}});
  const std::string ann = create(acme, {{"name", "Ann Lee"},
                                        {"email", "ann@example.org"},
                                        {"phone", "021 555 0101"},
                                        {"company_name", "Lee & Co"}});
  create(acme, {{"name", "ZOË Ünal"}, {"email", "zu@example.com"}});
  create(acme, {{"name", "50% Off_Rate"}, {"email", "pct@example.net"}, {"company_name", "O'Brien's"}});
  create(other, {{"name", "Ann Lee"}, {"email", "ann@example.org"}, {"phone", "021 555 0101"}});
  create(other, {{"name", "Holder 100"}, {"email", "h@example.com"}});
  const auto scanned = [&](const std::string& who, const std::string& q) {
    std::vector<std::string> out;
    c.db.WithOwnerRead(who, [&](store::Querier& qr) {
      auto rows = qr.Query(
          "SELECT id::text FROM landlord_contacts WHERE owner_id = $1::uuid AND (name ILIKE $2 ESCAPE '!' OR "
          "company_name ILIKE $2 ESCAPE '!' OR email ILIKE $2 ESCAPE '!' OR phone ILIKE $2 ESCAPE '!') ORDER BY "
          "name, id",
          {qr.OwnerID(), likeContains(q)});
      while (rows.Next()) rows.Scan(out.emplace_back());
    });
    for (auto& id : out) id = store::NormalizeID(id);
    return out;
  };
  const auto shown = [&](const std::string& who, const std::string& q) {
    std::vector<std::string> out;
    std::string lastFirst;  // a page past the last shows the last again
    for (int page = 1; page <= 3; ++page) {
      const std::string body = c.call(UIPMContactsList, who, "GET",
                                      "/app/pm/contacts?q=" + http::QueryEscape(q) + "&page=" + std::to_string(page))
                                   .body;
      std::vector<std::string> ids;
      const std::string mark = "href=\"/app/pm/contacts/";
      for (size_t at = 0; (at = body.find(mark, at)) != std::string::npos;) {
        at += mark.size();
        const std::string id = body.substr(at, body.find_first_of("/\"?", at) - at);
        if (id.size() == 36 && (ids.empty() || ids.back() != id)) ids.push_back(id);
      }
      if (ids.empty() || ids.front() == lastFirst) break;
      lastFirst = ids.front();
      out.insert(out.end(), ids.begin(), ids.end());
    }
    return out;
  };
  const auto check = [&](const char* when) {
    for (const std::string q : {"holder", "HOLDER 1", "h", "ann lee", "ANN", "lee & co", "555 01", "021", "zoë", "ZOË",
                                "Ü", "%", "50%", "_", "f_r", "'", "o'brien", "example.com", "xyz"}) {
      SCOPED_TRACE(std::string(when) + ": " + q);
      EXPECT_EQ(shown(acme, q), scanned(acme, q));
      EXPECT_EQ(shown(other, q), scanned(other, q));
    }
  };
  check("as made");
  EXPECT_EQ(scanned(acme, "holder").size(), static_cast<size_t>(html::kListPageSize + 5));
  EXPECT_EQ(scanned(acme, "555 01").size(), 1u);
  ASSERT_EQ(c.call(UIPMContactUpdate, acme, "POST", "/app/pm/contacts/" + ann, {{"id", ann}},
                   {{"name", "Ann Lee"},
                    {"email", "ann@example.org"},
                    {"phone", "09 777 2222"},
                    {"company_name", "Lee & Co"}})
                .status,
            303);
  check("after an edit");
  EXPECT_EQ(shown(acme, "777 2"), std::vector<std::string>{ann});
  EXPECT_TRUE(shown(acme, "555 01").empty());
}

// The rent roll page and CSV: arrears, totals, grouping, the formula guard and the currency.
// A contact's current tenancies on each property's own today: at 02:00 on 4 March in New Zealand it
// is 21:00 on the 3rd in Perth, so a tenancy ending on the 4th still runs in Perth and has ended
// after today nowhere in New Zealand: the Perth one counts, the Napier one does not.
template <class Env>
void contactsOnEachPropertysToday() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  c.env.clock.Set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 3} + std::chrono::hours{13});
  const std::string id = c.contact(acme, "Smith, J");
  const std::string perth = c.property(acme, "1 Hay St", "Perth"), napier = c.property(acme, "2 Rata St", "Napier");
  c.set(perth, "landlord_contact_id = '" + id + "', country = 'AU', state = 'WA'");
  c.set(napier, "landlord_contact_id = '" + id + "'");
  c.tenancy(acme, perth, "Perth Tenant", "2024-03-05", "2025-03-04");
  c.tenancy(acme, napier, "Napier Tenant", "2024-03-05", "2025-03-04");
  auto one = loadLandlordContactByID(c.h, acme, id);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->ActiveTenancies, 1);
  auto list = loadLandlordContacts(c.h, acme);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].ActiveTenancies, 1);
  auto page = c.call(UIPMContactsList, acme, "GET", "/app/pm/contacts");
  EXPECT_EQ(page.status, 200);
  auto detail = c.call(UIPMContactDetail, acme, "GET", "/app/pm/contacts/" + id, {{"id", id}});
  EXPECT_EQ(detail.status, 200);
  EXPECT_THAT(detail.body, HasSubstr("Perth Tenant"));
  EXPECT_THAT(detail.body, Not(HasSubstr("Napier Tenant")));
}

// The overview's, the home's and the rent roll's rows that owe by kept figures at an hour when the
// places are on two dates: at 02:00 on 4 March in New Zealand it is 21:00 on the 3rd in Perth. The
// manager's properties are all in New Zealand, so the figures are kept from the 4th; each holds on
// its own property's today and gives the row, with what it owes and its days, as the tenancy worked
// out in full. More rows than a page of the overview and the roll, under two landlords.
template <class Env>
void figuresOnEachPropertysToday() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  c.env.clock.Set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 3} + std::chrono::hours{13});
  const std::string smith = c.contact(acme, "Smith, J"), jones = c.contact(acme, "Jones, K");
  const int lets = html::kListPageSize + 12;
  for (int i = 0; i < lets; ++i) {
    const std::string p = c.property(acme, std::to_string(i + 1) + " Rata St", "Napier");
    c.set(p, "landlord_contact_id = '" + (i % 3 ? smith : jones) + "'");
    summaryseed::rent(c.db, acme, p, "2025-01-06", 40000 + 500 * i);
    summaryseed::matchedCredit(c.db, acme, c.tenancy(acme, p, "Rata Tenant " + std::to_string(i), "2025-01-06"),
                               10000 * i, "2025-01-20");
  }
  ASSERT_GT(arrears::KeepFigures(*c.h.DB, c.h.clock().Now()), 0);
  ManagedReachCounts counts;
  std::vector<ManagedTenancy> rows;
  c.h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
    ManagedArrearsOptions options;
    options.endingWithinDays = 90;
    options.roll = true;
    options.properties = false;
    options.figuredRows = true;
    rows = readManagedArrears(q, c.env.clock, acme, counts, options);
  });
  // Each tenancy that owes, in roll order: its id, what it owes and its days.
  std::vector<std::string> want, got;
  std::int64_t owed = 0;
  for (const auto& t : loadManagedTenancies(c.h, acme, ManagedDetail::Names))
    if (t.ArrearsCents > 0) {
      want.push_back(t.ID + " " + std::to_string(t.ArrearsCents) + " " + std::to_string(t.DaysInArrears));
      owed += t.ArrearsCents;
    }
  ASSERT_EQ(want.size(), static_cast<size_t>(lets));
  for (const auto& t : rows) {
    if (t.ArrearsCents <= 0) continue;
    EXPECT_TRUE(t.FromKeptFigure && t.KeptDaysInArrears) << t.ID;
    got.push_back(t.ID + " " + std::to_string(t.ArrearsCents) + " " + std::to_string(t.DaysInArrears));
  }
  EXPECT_EQ(got, want);
  std::vector<std::string> shown, rolled, rollWant;
  for (int page = 1; page <= 2; ++page) {
    const auto view = loadPMOverview(c.h, acme, page);
    EXPECT_EQ(view.TotalArrearsCents, owed);
    for (const auto& r : view.Arrears)
      shown.push_back(r.TenancyID + " " + std::to_string(r.ArrearsCents) + " " + std::to_string(r.DaysInArrears));
    const auto roll = loadPMRentRollPage(c.h, acme, page);
    EXPECT_EQ(roll.Tenancies, lets);
    EXPECT_EQ(roll.InArrears, lets);
    EXPECT_EQ(roll.ArrearsCents, owed);
    for (const auto& g : roll.Groups)
      for (const auto& r : g.Rows) rolled.push_back(r.TenancyID + " " + std::to_string(r.ArrearsCents));
  }
  EXPECT_EQ(shown, want);
  for (const auto& w : want) rollWant.push_back(w.substr(0, w.rfind(' ')));
  EXPECT_EQ(rolled, rollWant);
  const auto home = loadPMDashData(c.h, acme);
  EXPECT_EQ(home.ArrearsCount, lets);
  EXPECT_EQ(home.ArrearsCents, owed);
}

// The arrears figures job takes its rows in steps (a read, then writes of a bounded number of rows,
// each step but the first asking whether to go on): a run stopped before its second write keeps the
// first write's rows only, and the next run keeps the rest, with the figures of a run in one go: the
// overview's arrears are then those of every tenancy worked out in full, from the kept figures.
template <class Env>
void figuresKeptInSteps() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  c.env.clock.Set(std::chrono::sys_days{std::chrono::year{2025} / 3 / 3} + std::chrono::hours{13});
  const std::string smith = c.contact(acme, "Smith, J");
  const int lets = static_cast<int>(arrears::kFiguresPerScope) + 12;
  for (int i = 0; i < lets; ++i) {
    const std::string p = c.property(acme, std::to_string(i + 1) + " Kowhai St", "Napier");
    c.set(p, "landlord_contact_id = '" + smith + "'");
    summaryseed::rent(c.db, acme, p, "2025-01-06", 40000 + 500 * i);
    summaryseed::matchedCredit(c.db, acme, c.tenancy(acme, p, "Kowhai Tenant " + std::to_string(i), "2025-01-06"),
                               10000 * i, "2025-01-20");
  }
  int asked = 0;
  EXPECT_EQ(arrears::KeepFigures(*c.h.DB, c.h.clock().Now(), {}, [&] { return ++asked >= 2; }),
            static_cast<int>(arrears::kFiguresPerScope));
  EXPECT_EQ(asked, 2);
  EXPECT_EQ(arrears::KeepFigures(*c.h.DB, c.h.clock().Now()), 12) << "the rows the first run did not reach";
  EXPECT_EQ(arrears::KeepFigures(*c.h.DB, c.h.clock().Now()), 0) << "every figure stands";
  std::int64_t owed = 0;
  int owing = 0;
  for (const auto& t : loadManagedTenancies(c.h, acme, ManagedDetail::Names))
    if (t.ArrearsCents > 0) owed += t.ArrearsCents, ++owing;
  ASSERT_GT(owing, 0);
  const auto view = loadPMOverview(c.h, acme, 1);
  EXPECT_EQ(view.TotalArrearsCents, owed);
  EXPECT_EQ(loadPMDashData(c.h, acme).ArrearsCount, owing);
}

// The home's and the roll's figures counted from the kept figures, on a portfolio of tenancies paid
// up, late by a week to two months, never paid, ended, ending soon and next year, and one on a
// property out of the manager's reach: before the arrears job runs, after it, after a payment works
// a row again, a week on with every run ended before the job reaches it, and after the job again,
// each equal to the whole read of the reach, with the kept sums equal to their definition.
template <class Env>
void figuresFromKeptSums() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  const std::string smith = c.contact(acme, "Smith, J");
  struct Let {
    std::string tenant, end;
    long long paid;  // matched on 2025-02-20, at $400 a week due from 2025-01-06
  };
  const std::vector<Let> lets{{"Paid Up", "", 360000},
                              {"A Week Late", "", 320000},
                              {"Three Weeks Late", "", 240000},
                              {"Two Months Late", "", 40000},
                              {"Never Paid", "", 0},
                              {"Ended Owing", "2025-02-14", 0},
                              {"Ends Soon", "2025-03-17", 80000},
                              {"Ends Next Year", "2026-01-31", 360000}};
  std::vector<std::string> tenancies;
  for (size_t i = 0; i < lets.size(); ++i) {
    const std::string p = c.property(acme, std::to_string(i + 1) + " Totara St", "Napier");
    c.set(p, "landlord_contact_id = '" + smith + "'");
    summaryseed::rent(c.db, acme, p, "2025-01-06", 40000);
    tenancies.push_back(c.tenancy(acme, p, lets[i].tenant, "2025-01-06", lets[i].end));
    if (lets[i].paid > 0) summaryseed::matchedCredit(c.db, acme, tenancies.back(), lets[i].paid, "2025-02-20");
  }
  // Out of reach: neither linked to a contact nor flagged.
  const std::string away = c.property(acme, "9 Away St", "Napier");
  summaryseed::rent(c.db, acme, away, "2025-01-06", 40000);
  c.tenancy(acme, away, "Out Of Reach", "2025-01-06");

  const auto holds = [&](const std::string& when) {
    SCOPED_TRACE(when);
    ManagedReachCounts reach;
    std::vector<ManagedTenancy> whole;
    c.h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
      whole = readManagedTenancies(q, c.env.clock, acme, ManagedDetail::Figures, &reach);
    });
    std::int64_t owed = 0, owing = 0;
    for (const auto& t : whole)
      if (t.ArrearsCents > 0) owed += t.ArrearsCents, ++owing;
    EXPECT_GE(owing, 4) << "the portfolio owes";
    const auto home = loadPMDashData(c.h, acme);
    EXPECT_EQ(home.PropertiesCount, reach.Properties);
    EXPECT_EQ(home.TenanciesCount, reach.RunningTenancies);
    EXPECT_EQ(home.ArrearsCount, owing);
    EXPECT_EQ(home.ArrearsCents, owed);
    const auto roll = loadPMRentRollPage(c.h, acme, 1);
    EXPECT_EQ(roll.Tenancies, static_cast<std::int64_t>(whole.size()));
    EXPECT_EQ(roll.InArrears, owing);
    EXPECT_EQ(roll.ArrearsCents, owed);
    EXPECT_TRUE(kept::Check(c.db, *kept::Find("owner_kept_arrears"), acme).empty());
  };
  holds("before the arrears job");
  ASSERT_GT(arrears::KeepFigures(*c.h.DB, c.h.clock().Now()), 0);
  holds("after the arrears job");
  summaryseed::matchedCredit(c.db, acme, tenancies[2], 40000, "2025-03-01");
  holds("after a payment");
  c.env.clock.Set(c.env.clock.Now() + std::chrono::days{8});
  holds("a week on, before the job");
  ASSERT_GT(arrears::KeepFigures(*c.h.DB, c.h.clock().Now()), 0);
  holds("a week on, after the job");
  EXPECT_EQ(c.call(UIPMDashboard, acme, "GET", "/app/pm/").status, 200);
}

template <class Env>
void rentRoll() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  auto empty = c.call(UIPMRentRoll, acme, "GET", "/app/pm/rentroll");
  EXPECT_THAT(empty.body, HasSubstr("No active tenancies under PM management yet."));
  EXPECT_THAT(empty.body, Not(HasSubstr("/app/pm/rentroll.csv")));

  std::string smith = c.contact(acme, "Smith, J");
  std::string p = c.property(acme, "12 Queen St");
  c.set(p, "landlord_contact_id = '" + smith + "'");
  std::string t = c.tenancy(acme, p, "Jo Bloggs", "2025-01-06");
  summaryseed::rent(c.db, acme, p, "2025-01-06", 45000);
  summaryseed::matchedCredit(c.db, acme, t, 300000, "2025-02-20");
  // Off the roll: a tenancy ending today, and one on the manager's own unmanaged property.
  std::string own = c.property(acme, "9 Own St");
  summaryseed::rent(c.db, acme, own, "2024-01-01", 50000);
  c.tenancy(acme, own, "Not Managed", "2024-01-01");
  std::string q = c.property(acme, "14 Queen St");
  c.set(q, "landlord_contact_id = '" + smith + "'");
  summaryseed::rent(c.db, acme, q, "2024-01-01", 50000);
  c.tenancy(acme, q, "Ends Today", "2024-01-01", "2025-03-03");
  // $2,500 a month from today, the first month paid: shown as set, and a week of it in the sum.
  std::string m = c.property(acme, "16 Queen St");
  c.set(m, "landlord_contact_id = '" + smith + "'");
  c.db.WithOwner(acme, [&](store::Querier& q) { moneyseed::rent(q, acme, m, "2025-03-03", 57692, "monthly", 250000); });
  summaryseed::matchedCredit(c.db, acme, c.tenancy(acme, m, "Mo Payer", "2025-03-03"), 250000, "2025-03-03");

  auto page = c.call(UIPMRentRoll, acme, "GET", "/app/pm/rentroll");
  EXPECT_EQ(page.status, 200);
  for (const char* want : {"1 in arrears \u00b7 $600.00 owed", "$600.00 owed</span>", "2</b> active tenancies",
                           "$1,026.92</b> a week, all tenancies", "$1,026.92 a week</span>", "$450/wk", "$2,500/mo",
                           "12 Queen St, Auckland", "Jo Bloggs", "(2 tenancies)", "/app/pm/rentroll.csv"})
    EXPECT_THAT(page.body, HasSubstr(want)) << want;
  EXPECT_THAT(page.body, Not(HasSubstr("$576.92")));
  // The landlord's page and the portfolio show each rent as set too.
  for (const auto& other : {c.call(UIPMContactDetail, acme, "GET", "/app/pm/contacts/" + smith, {{"id", smith}}),
                            c.call(UIPMPropertiesList, acme, "GET", "/app/pm/properties")}) {
    EXPECT_THAT(other.body, HasSubstr("$450/wk"));
    EXPECT_THAT(other.body, HasSubstr("$2,500/mo"));
    EXPECT_THAT(other.body, Not(HasSubstr("$576.92")));
  }
  EXPECT_THAT(page.body, Not(HasSubstr("Ends Today")));
  EXPECT_THAT(page.body, Not(HasSubstr("Not Managed")));

  auto csv = c.call(UIPMRentRollCSV, acme, "GET", "/app/pm/rentroll.csv");
  EXPECT_EQ(csv.headers.Get("Content-Disposition"), "attachment; filename=\"rent-roll-2025-03-03.csv\"");
  // UTF-8 with LF line ends after the byte-order mark, as every CSV download.
  EXPECT_EQ(csv.headers.Get("Content-Type"), "text/csv; charset=utf-8");
  EXPECT_EQ(csv.body,
            "\xEF\xBB\xBF"
            "Landlord,Property,Tenants,Rent (NZD),Payment Frequency,Tenancy Start,Tenancy End\n"
            "\"Smith, J\",\"12 Queen St, Auckland\",Jo Bloggs,450.00,weekly,2025-01-06,\n"
            "\"Smith, J\",\"16 Queen St, Auckland\",Mo Payer,2500.00,monthly,2025-03-03,\n");
  // A name that a spreadsheet would run as a formula is written as text.
  c.exec("UPDATE tenants SET full_name = '=SUM(A1)' WHERE full_name = 'Jo Bloggs'", {});
  c.exec("UPDATE owners SET jurisdiction = 'QLD' WHERE id = $1::uuid", {acme});
  csv = c.call(UIPMRentRollCSV, acme, "GET", "/app/pm/rentroll.csv");
  EXPECT_THAT(csv.body, HasSubstr("Rent (AUD)"));
  EXPECT_THAT(csv.body, HasSubstr(",'=SUM(A1),450.00,"));
  // Another manager's roll is empty.
  EXPECT_EQ(c.call(UIPMRentRollCSV, c.env.otherManager, "GET", "/x").body,
            "\xEF\xBB\xBF"
            "Landlord,Property,Tenants,Rent (NZD),Payment Frequency,Tenancy Start,Tenancy End\n");
}

// The managed tenancies' rent and arrears are the tenancy module's own figures for each tenancy
// (a rent change, two tenancies sharing a property's schedule, monthly rent tracked from a later
// date, a draft), and the home counts the properties and tenancies the same read finds.
template <class Env>
void managedArrears() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord;
  const std::string smith = c.contact(acme, "Smith, J");
  // Rent raised on 2025-02-03; the later row is written first.
  const std::string a = c.property(acme, "1 Change St");
  c.set(a, "landlord_contact_id = '" + smith + "'");
  summaryseed::rent(c.db, acme, a, "2025-02-03", 50000);
  summaryseed::rent(c.db, acme, a, "2025-01-06", 40000);
  const std::string changed = c.tenancy(acme, a, "Rent Changed", "2025-01-06");
  summaryseed::matchedCredit(c.db, acme, changed, 200000, "2025-02-20");
  const std::string second = summaryseed::tenancy(c.db, acme, a, summaryseed::tenant(c.db, acme, "Second Tenancy"),
                                                  "2025-01-13", "2025-06-30", "fixed");
  // The landlord's property in the manager's care: $2000 a month, tracked from 2025-01-15.
  const std::string b = c.property(ll, "2 Monthly St");
  c.assign(b, acme, ll, true);
  c.db.WithOwner(ll, [&](store::Querier& q) { moneyseed::rent(q, ll, b, "2024-12-01", 46154, "monthly", 200000); });
  const std::string monthly = c.tenancy(ll, b, "Monthly Payer", "2024-12-15");
  c.exec("UPDATE tenancies SET arrears_from = '2025-01-15' WHERE id = $1::uuid", {monthly});
  summaryseed::matchedCredit(c.db, ll, monthly, 100000, "2025-02-01");
  // A draft owes nothing; a tenancy without rent is off the roll but counted; a property without a
  // tenancy is counted.
  const std::string d = c.property(acme, "3 Draft St");
  c.set(d, "is_pm_managed = true");
  summaryseed::rent(c.db, acme, d, "2024-06-01", 30000);
  const std::string draft = c.tenancy(acme, d, "Draft Tenant", "2025-02-03");
  c.exec("UPDATE tenancies SET activated_at = NULL WHERE id = $1::uuid", {draft});
  const std::string e = c.property(acme, "4 No Rent St");
  c.set(e, "is_pm_managed = true");
  c.tenancy(acme, e, "No Rent", "2025-01-01");
  c.set(c.property(acme, "5 Empty St"), "is_pm_managed = true");
  // A property the reach gives twice (the manager's own, also assigned to the manager) is one row.
  c.assign(d, acme, acme, true);

  struct Want {
    std::string id, owner;
    std::int64_t weekly;
  };
  const std::vector<Want> wants{{changed, acme, 50000},
                                {second, acme, 50000},
                                {monthly, ll, 46154},
                                {draft, acme, 30000}};
  const auto roll = loadManagedTenancies(c.h, acme, ManagedDetail::Roll);
  ASSERT_EQ(roll.size(), wants.size());
  for (const auto& want : wants) {
    auto row = std::find_if(roll.begin(), roll.end(), [&](const ManagedTenancy& t) { return t.ID == want.id; });
    ASSERT_NE(row, roll.end()) << want.id;
    EXPECT_EQ(row->WeeklyRentCents, want.weekly) << want.id;
    const auto own = loadTenancyArrears(c.h, want.owner, want.id);
    EXPECT_EQ(row->ArrearsCents, own ? own->ArrearsCents : 0) << want.id;
    EXPECT_EQ(row->DaysInArrears, own ? own->DaysInArrears : 0) << want.id;
  }
  auto of = [&](const std::string& id) {
    return *std::find_if(roll.begin(), roll.end(), [&](const ManagedTenancy& t) { return t.ID == id; });
  };
  // Four weeks at $400 and four at $500 due, $2000 paid: the first $500 week is unpaid since 3 February.
  EXPECT_EQ(of(changed).ArrearsCents, 160000);
  EXPECT_EQ(of(changed).DaysInArrears, 28);
  // 15 January and 15 February counted, $1000 paid: owed since 15 January.
  EXPECT_EQ(of(monthly).ArrearsCents, 300000);
  EXPECT_EQ(of(monthly).DaysInArrears, 47);
  EXPECT_EQ(of(monthly).PaymentFrequency, "monthly");
  EXPECT_EQ(of(draft).ArrearsCents, 0);

  const auto home = loadPMDashData(c.h, acme);
  EXPECT_EQ(home.PropertiesCount, 5);
  EXPECT_EQ(home.TenanciesCount, 5) << "the draft and the tenancy without rent count";
  const ManagedTotals totals = managedTotals(roll);
  EXPECT_EQ(home.ArrearsCount, totals.InArrears);
  EXPECT_EQ(home.ArrearsCents, totals.ArrearsCents);
  EXPECT_EQ(home.ArrearsCents, 160000 + 300000 + of(second).ArrearsCents);

  // The home and the overview read in full only the tenancies that may owe (and, for the overview,
  // those ending within 90 days): with one paid far ahead and the monthly one paid up to March, on
  // each day of the weeks that follow their figures and lists are those of every tenancy worked out.
  summaryseed::matchedCredit(c.db, acme, second, 5000000, "2025-02-21");
  summaryseed::matchedCredit(c.db, ll, monthly, 300000, "2025-02-22");
  const runtime::TimePoint start = c.env.clock.Now();
  for (int day = 0; day < 40 && !::testing::Test::HasFailure(); ++day) {
    c.env.clock.Set(start + std::chrono::days{day});
    const auto rows = loadManagedTenancies(c.h, acme, ManagedDetail::Names);
    const ManagedTotals all = managedTotals(rows);
    const auto figures = loadPMDashData(c.h, acme);
    EXPECT_EQ(figures.ArrearsCount, all.InArrears) << "day " << day;
    EXPECT_EQ(figures.ArrearsCents, all.ArrearsCents) << "day " << day;
    EXPECT_EQ(figures.TenanciesCount, 5) << "day " << day;
    // The home again once the day's arrears figures are kept (the next day reads them before the
    // job keeps its own).
    arrears::KeepFigures(*c.h.DB, c.h.clock().Now());
    const auto kept = loadPMDashData(c.h, acme);
    EXPECT_EQ(kept.ArrearsCount, all.InArrears) << "day " << day << ", figures kept";
    EXPECT_EQ(kept.ArrearsCents, all.ArrearsCents) << "day " << day << ", figures kept";
    EXPECT_EQ(kept.TenanciesCount, 5) << "day " << day << ", figures kept";
    // The overview's figures and lists, in roll order with every tenant's name.
    std::vector<std::string> owing, renewing;
    for (const auto& t : rows) {
      if (t.ArrearsCents > 0)
        owing.push_back(t.ID + " " + t.AllTenantNames + " " + std::to_string(t.ArrearsCents) + " " +
                        std::to_string(t.DaysInArrears));
      const long days = t.EndDate ? rent::WholeDays(*rent::ParseDate(t.Today), *rent::ParseDate(*t.EndDate)) : -1;
      if (t.TenancyType == "fixed" && days >= 0 && days <= 90)
        renewing.push_back(t.ID + " " + t.AllTenantNames + " " + std::to_string(days));
    }
    const auto view = loadPMOverview(c.h, acme);
    EXPECT_EQ(view.ActiveTenancies, all.Tenancies) << "day " << day;
    EXPECT_EQ(view.TotalWeeklyRentCents, all.WeeklyRentCents) << "day " << day;
    EXPECT_EQ(view.TotalArrearsCents, all.ArrearsCents) << "day " << day;
    std::vector<std::string> shownOwing, shownRenewing;
    for (const auto& r : view.Arrears)
      shownOwing.push_back(r.TenancyID + " " + r.AllTenantNames + " " + std::to_string(r.ArrearsCents) + " " +
                           std::to_string(r.DaysInArrears));
    for (const auto& r : view.Renewals)
      shownRenewing.push_back(r.TenancyID + " " + r.AllTenantNames + " " + std::to_string(r.DaysToRenewal));
    EXPECT_EQ(shownOwing, owing) << "day " << day;
    EXPECT_EQ(shownRenewing, renewing) << "day " << day;
    // The rent roll's figures and rows, those made from kept rows with their rent as set.
    const auto rollPage = loadPMRentRollPage(c.h, acme, 1);
    EXPECT_EQ(rollPage.Tenancies, all.Tenancies) << "day " << day;
    EXPECT_EQ(rollPage.WeeklyRentCents, all.WeeklyRentCents) << "day " << day;
    EXPECT_EQ(rollPage.InArrears, all.InArrears) << "day " << day;
    EXPECT_EQ(rollPage.ArrearsCents, all.ArrearsCents) << "day " << day;
    std::vector<std::string> wantRoll, gotRoll;
    for (const auto& t : rows)
      wantRoll.push_back(t.ID + " " + t.AllTenantNames + " " + std::to_string(t.WeeklyRentCents) + "/" +
                         std::to_string(t.RentCentsPerPeriod) + "/" + t.PaymentFrequency + " " +
                         std::to_string(t.ArrearsCents));
    for (const auto& g : rollPage.Groups)
      for (const auto& r : g.Rows)
        gotRoll.push_back(r.TenancyID + " " + r.AllTenantNames + " " + std::to_string(r.WeeklyRentCents) + "/" +
                          std::to_string(r.RentCentsPerPeriod) + "/" + r.PaymentFrequency + " " +
                          std::to_string(r.ArrearsCents));
    EXPECT_EQ(gotRoll, wantRoll) << "day " << day;
  }
  c.env.clock.Set(start);
}

// The home's, the overview's and the roll's figures over each edge of the reach, some counted by the
// database from the kept rows and some read in full, against the figures of every managed tenancy
// worked out: the manager's own property out of reach, one brought in by the manager's own
// assignment, one whose assignment ended, another landlord's, tenancies that owe nothing, owe,
// end within the overview's 90 days, ended yesterday or have no rent.
template <class Env>
void figuresOverReach() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord;
  const std::string smith = c.contact(acme, "Smith, J");
  struct Case {
    std::string owner, address,
        how;                 // "contact", "flag", "own assignment", "ended assignment", "landlord", "archived", "none"
    std::string start, end;  // the tenancy's; start empty: no tenancy
    std::int64_t weekly;     // 0: no rent
    std::int64_t paid;       // matched on the start date
    bool inReach, running;
    bool rises = false;  // the rent rises after today
  };
  const std::vector<Case> cases{
      {acme, "1 Linked St", "contact", "2024-06-03", "", 50000, 5000000, true, true},  // owes nothing
      {acme, "2 Owing St", "contact", "2025-01-06", "", 40000, 100000, true, true},    // owes
      {acme, "3 Own St", "none", "2024-06-03", "", 50000, 5000000, false, true},       // out of reach
      {acme, "4 Own Owing St", "none", "2025-01-06", "", 40000, 0, false, true},       // out of reach, would owe
      {acme, "5 Self Assigned St", "own assignment", "2024-06-03", "", 45000, 5000000, true, true},
      {acme, "6 Ended St", "ended assignment", "2024-06-03", "", 45000, 5000000, false, true},
      {acme, "7 Renewing St", "flag", "2024-06-03", "2025-04-15", 30000, 5000000, true, true},  // ends within 90 days
      {acme, "8 Ended Yesterday St", "flag", "2024-03-04", "2025-03-02", 30000, 5000000, true, false},
      {acme, "9 No Rent St", "flag", "2024-06-03", "", 0, 0, true, true},
      {acme, "10 Vacant St", "flag", "", "", 0, 0, true, false},
      {ll, "11 Landlord St", "landlord", "2024-06-03", "", 60000, 5000000, true, true},
      {ll, "12 Landlord Owing St", "landlord", "2025-01-06", "", 60000, 0, true, true},
      {acme, "13 Archived St", "archived", "2024-06-03", "", 50000, 5000000, true, true},     // the home counts it
      {acme, "14 Rising St", "contact", "2024-06-03", "", 50000, 5000000, true, true, true},  // paid up, a rise to come
      {acme, "15 Unpaid St", "flag", "2025-02-03", "", 40000, 0, true, true},                 // nothing paid yet
  };
  std::int64_t properties = 0, running = 0;
  for (const auto& k : cases) {
    const std::string p = c.property(k.owner, k.address);
    if (k.how == "contact") c.set(p, "landlord_contact_id = '" + smith + "'");
    if (k.how == "flag") c.set(p, "is_pm_managed = true");
    if (k.how == "archived") c.set(p, "is_pm_managed = true, archived_at = '2025-01-01 00:00:00'");
    if (k.how == "own assignment" || k.how == "ended assignment") c.assign(p, acme, acme, k.how == "own assignment");
    if (k.how == "landlord") c.assign(p, acme, ll, true);
    if (k.weekly > 0) summaryseed::rent(c.db, k.owner, p, "2024-01-01", k.weekly);
    if (k.rises) summaryseed::rent(c.db, k.owner, p, "2025-04-07", k.weekly + 5000);
    if (!k.start.empty()) {
      const std::string t =
          summaryseed::tenancy(c.db, k.owner, p, summaryseed::tenant(c.db, k.owner, k.address + " Tenant"), k.start,
                               k.end, k.end.empty() ? "periodic" : "fixed");
      if (k.paid > 0) summaryseed::matchedCredit(c.db, k.owner, t, k.paid, k.start);
    }
    properties += k.inReach ? 1 : 0;
    running += k.inReach && k.running && !k.start.empty() ? 1 : 0;
  }
  const auto rows = loadManagedTenancies(c.h, acme, ManagedDetail::Names);
  const ManagedTotals all = managedTotals(rows);
  ASSERT_GT(all.InArrears, 0);
  const auto home = loadPMDashData(c.h, acme);
  EXPECT_EQ(home.PropertiesCount, properties);
  EXPECT_EQ(home.TenanciesCount, running);
  EXPECT_EQ(home.ArrearsCount, all.InArrears);
  EXPECT_EQ(home.ArrearsCents, all.ArrearsCents);
  const auto view = loadPMOverview(c.h, acme);
  EXPECT_EQ(view.ActiveTenancies, all.Tenancies);
  EXPECT_EQ(view.TotalWeeklyRentCents, all.WeeklyRentCents);
  EXPECT_EQ(view.TotalArrearsCents, all.ArrearsCents);
  // The overview's properties leave the archived one out; of them 8 (ended yesterday) and 10 are vacant.
  EXPECT_EQ(view.ManagedProperties, properties - 1);
  EXPECT_EQ(view.VacantProperties, 2);
  ASSERT_EQ(view.Renewals.size(), 1u);
  EXPECT_EQ(view.Renewals[0].PropertyAddress, "7 Renewing St, Auckland");
  const auto roll = loadPMRentRollPage(c.h, acme, 1);
  EXPECT_EQ(roll.Tenancies, all.Tenancies);
  EXPECT_EQ(roll.WeeklyRentCents, all.WeeklyRentCents);
  EXPECT_EQ(roll.InArrears, all.InArrears);
  EXPECT_EQ(roll.ArrearsCents, all.ArrearsCents);
  for (const auto& t : rows) EXPECT_EQ(t.PropertyAddress.find("Own"), std::string::npos) << t.PropertyAddress;
  // Once the day's arrears figures are kept, the home counts those that owe from the kept rows of the
  // properties in reach: the same figures (the own property out of reach that would owe, the ended
  // assignment's and the archived one's are kept rows too).
  arrears::KeepFigures(*c.h.DB, c.h.clock().Now());
  const auto kept = loadPMDashData(c.h, acme);
  EXPECT_EQ(kept.PropertiesCount, properties);
  EXPECT_EQ(kept.TenanciesCount, running);
  EXPECT_EQ(kept.ArrearsCount, all.InArrears);
  EXPECT_EQ(kept.ArrearsCents, all.ArrearsCents);
}

// The maintenance console: its order and reach, and costs read by the money reader.
template <class Env>
void maintenance() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord;
  std::string a = c.contact(acme, "A");
  std::string p = c.property(acme, "1 Job St"), assigned = c.property(ll, "2 Job St"),
              own = c.property(acme, "3 Own St");
  c.set(p, "landlord_contact_id = '" + a + "'");
  c.assign(assigned, acme, ll, true);
  auto job = [&](const std::string& owner, const std::string& property, const std::string& title,
                 const std::string& priority, const std::string& status, int minutesAgo) {
    std::string id = runtime::New();
    c.exec(
        "INSERT INTO maintenance_requests (id, owner_id, property_id, title, priority, status, created_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, $7)",
        {id, owner, property, title, priority, status, kNow - std::chrono::minutes{minutesAgo}});
    return id;
  };
  std::string assignedJob = job(acme, p, "Urgent assigned", "urgent", "assigned", 1);
  std::string olderReported = job(acme, p, "Urgent reported old", "urgent", "reported", 60);
  job(acme, p, "Urgent reported new", "urgent", "reported", 5);
  job(ll, assigned, "Landlord's leak", "low", "reported", 5);
  job(acme, own, "Own unmanaged", "urgent", "reported", 5);
  std::string cancelled = job(acme, p, "Cancelled one", "normal", "cancelled", 5);

  // The list only reads: it opens no writing scope (on SQLite it reads beside the writer).
  storetest::WriteScopeCounter counted(*c.h.DB);
  store::Store* const real = c.h.DB;
  c.h.DB = &counted;
  auto page = c.call(UIPMMaintenanceList, acme, "GET", "/app/pm/maintenance");
  c.h.DB = real;
  ASSERT_EQ(page.status, 200);
  EXPECT_EQ(counted.writes, 0);
  const auto& body = page.body;
  auto at = [&](const char* s) { return body.find(s); };
  EXPECT_LT(at("Urgent reported new"), at("Urgent reported old"));
  EXPECT_LT(at("Urgent reported old"), at("Urgent assigned"));
  EXPECT_LT(at("Urgent assigned"), at("Landlord&#39;s leak"));
  EXPECT_EQ(at("Own unmanaged"), std::string::npos);
  EXPECT_EQ(at("Cancelled one"), std::string::npos);
  EXPECT_NE(c.call(UIPMMaintenanceList, acme, "GET", "/app/pm/maintenance?all=1").body.find("Cancelled one"),
            std::string::npos);
  // A job of the manager's own property in reach that is also assigned to the manager is listed once.
  auto times = [](const std::string& text, const std::string& what) {
    size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
  };
  c.assign(p, acme, acme, true);
  const std::string twiceInReach = c.call(UIPMMaintenanceList, acme, "GET", "/app/pm/maintenance").body;
  EXPECT_EQ(times(twiceInReach, "Urgent assigned"), times(body, "Urgent assigned"));
  EXPECT_EQ(times(twiceInReach, "Landlord&#39;s leak"), times(body, "Landlord&#39;s leak"));

  auto cost = [&](const std::string& who, const std::string& id,
                  std::vector<std::pair<std::string, std::string>> form) {
    return c.call(UIPMMaintenanceCost, who, "POST", "/x", {{"id", id}}, form);
  };
  auto stored = [&](const std::string& id) {
    return c.text(
        "SELECT COALESCE(actual_cost_cents, -1)::text || ':' || status FROM maintenance_requests WHERE id = $1::uuid",
        {id});
  };
  EXPECT_EQ(cost(acme, assignedJob, {{"actual_cost", "19.99"}}).headers.Get("Location"),
            "/app/pm/maintenance?flash=flash.saved");
  EXPECT_EQ(stored(assignedJob), "1999:assigned");
  for (const char* bad : {"$20 each", "-5", "", "1e3", "1000000", "5\xFF"}) {
    auto refused = cost(acme, assignedJob, {{"actual_cost", bad}});
    EXPECT_EQ(refused.status, 422) << bad;
    EXPECT_THAT(refused.body, HasSubstr("Enter the cost in dollars and cents, from 0 to 999,999.99.")) << bad;
  }
  EXPECT_EQ(stored(assignedJob), "1999:assigned");
  EXPECT_EQ(cost(acme, olderReported, {{"actual_cost", "$1,250.50"}, {"mark_done", "1"}}).status, 303);
  EXPECT_EQ(stored(olderReported), "125050:completed");
  EXPECT_EQ(cost(acme, cancelled, {{"actual_cost", "5"}, {"mark_done", "1"}}).headers.Get("Location"),
            "/app/pm/maintenance?flash=ERR:pm.maintenance.err_cancelled");
  EXPECT_EQ(stored(cancelled), "-1:cancelled");
  // Another manager, an unmanaged property and an unknown id: 404, nothing written.
  EXPECT_EQ(cost(c.env.otherManager, assignedJob, {{"actual_cost", "1"}}).status, 404);
  EXPECT_EQ(cost(acme, runtime::New(), {{"actual_cost", "1"}}).status, 404);
  EXPECT_EQ(cost(acme, "nope", {{"actual_cost", "1"}}).status, 404);
  EXPECT_EQ(stored(assignedJob), "1999:assigned");
  EXPECT_EQ(c.call(UIPMMaintenanceList, c.env.otherManager, "GET", "/app/pm/maintenance").body.find("Urgent"),
            std::string::npos);
  // Costs are written with their cents, whole dollars too.
  EXPECT_EQ(cost(acme, assignedJob, {{"actual_cost", "20"}}).status, 303);
  const std::string costs = c.call(UIPMMaintenanceList, acme, "GET", "/app/pm/maintenance?all=1").body;
  for (const char* want : {"$20.00 <span", "$1,250.50 <span", "<b>$1,270.50</b>"})
    EXPECT_THAT(costs, HasSubstr(want)) << want;
}

// The compliance checklist: the defaults once, expiry states by calendar days, and the checks.
template <class Env>
void compliance() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  auto page = c.call(UIPMComplianceList, acme, "GET", "/app/pm/compliance");
  ASSERT_EQ(page.status, 200);
  auto items = loadComplianceItems(c.h, acme);
  ASSERT_EQ(items.size(), 7u);
  EXPECT_EQ(items[0].Title, "NZQA Level 4 Certificate in Residential Property Management");
  EXPECT_EQ(items[6].Title, "Fit and proper person declaration");
  seedComplianceDefaults(c.h, acme);
  EXPECT_EQ(loadComplianceItems(c.h, acme).size(), 7u) << "seeding twice adds nothing";

  const std::string first = items[0].ID, second = items[1].ID;
  auto post = [&](Fn fn, const std::string& who, const std::string& id,
                  std::vector<std::pair<std::string, std::string>> form) {
    return c.call(fn, who, "POST", "/x", {{"id", id}}, form);
  };
  EXPECT_EQ(post(UIPMComplianceUpdateExpiry, acme, first, {{"expiry_date", "2025-03-20"}, {"reminder_days", "30"}})
                .headers.Get("Location"),
            "/app/pm/compliance?flash=pm.compliance.flash_saved");
  post(UIPMComplianceUpdateExpiry, acme, second, {{"expiry_date", "2025-03-02"}, {"reminder_days", ""}});
  items = loadComplianceItems(c.h, acme);
  EXPECT_EQ(items[0].ExpiryState, "warning");
  EXPECT_EQ(items[1].ExpiryState, "expired");
  EXPECT_EQ(items[1].ReminderDays, 30);
  page = c.call(UIPMComplianceList, acme, "GET", "/app/pm/compliance");
  EXPECT_THAT(page.body, HasSubstr("Expires soon 20 Mar 2025"));
  EXPECT_THAT(page.body, HasSubstr("Expired 2 Mar 2025"));
  const std::string badDate = "Enter the date as YYYY-MM-DD.",
                    badDays = "Enter the days of notice as a whole number from 1 to 365.";
  for (auto [date, days, message] : {std::tuple{"31/03/2025", "30", badDate}, std::tuple{"2025-02-30", "30", badDate},
                                     std::tuple{"2025-04-01", "0", badDays}, std::tuple{"2025-04-01", "366", badDays},
                                     std::tuple{"2025-04-01", "abc", badDays}}) {
    auto refused = post(UIPMComplianceUpdateExpiry, acme, first, {{"expiry_date", date}, {"reminder_days", days}});
    EXPECT_EQ(refused.status, 422) << date << " " << days;
    EXPECT_THAT(refused.body, HasSubstr(message)) << date << " " << days;
  }
  EXPECT_EQ(c.text("SELECT expiry_date::text FROM pm_compliance_items WHERE id = $1::uuid", {first}).substr(0, 10),
            "2025-03-20");

  EXPECT_EQ(post(UIPMComplianceToggle, acme, first, {}).status, 303);
  EXPECT_TRUE(loadComplianceItems(c.h, acme)[0].Checked);
  // Another manager, or an unknown id: 404 and nothing changes.
  const std::string b = c.env.otherManager;
  EXPECT_EQ(post(UIPMComplianceToggle, b, first, {}).status, 404);
  EXPECT_EQ(post(UIPMComplianceUpdateExpiry, b, first, {{"expiry_date", ""}}).status, 404);
  EXPECT_EQ(post(UIPMComplianceDelete, b, first, {}).status, 404);
  EXPECT_EQ(post(UIPMComplianceToggle, acme, runtime::New(), {}).status, 404);
  EXPECT_TRUE(loadComplianceItems(c.h, acme)[0].Checked);
  EXPECT_EQ(loadComplianceItems(c.h, acme).size(), 7u);

  for (auto [fields, message] : std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>>{
           {{{"title", "  "}}, "Title is required."},
           {{{"title", std::string(201, 't')}}, "Title: at most 200 characters, please."},
           {{{"title", "Audit"}, {"category", "licence"}},
            "Category: choose one of qualification, insurance, membership"},
           {{{"title", "Audit"}, {"expiry_date", "soon"}}, "Expiry date: enter a date as YYYY-MM-DD."},
           {{{"title", "Audit"}, {"notes", "Bad\xFF\xFE"}},
            "Notes: holds characters that could not be read. Please type it again."}}) {
    auto refused = c.call(UIPMComplianceAdd, acme, "POST", "/x", {}, fields);
    EXPECT_EQ(refused.status, 422) << message;
    EXPECT_THAT(refused.body, HasSubstr(message));
  }
  EXPECT_EQ(loadComplianceItems(c.h, acme).size(), 7u);
  c.call(UIPMComplianceAdd, acme, "POST", "/x", {}, {{"title", " Trust audit "}, {"notes", "  "}});
  items = loadComplianceItems(c.h, acme);
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items.back().Title, "Trust audit");
  EXPECT_EQ(items.back().Category, "other");
  EXPECT_FALSE(items.back().Notes);
  EXPECT_EQ(post(UIPMComplianceDelete, acme, items.back().ID, {}).headers.Get("Location"),
            "/app/pm/compliance?flash=pm.compliance.flash_deleted");
  EXPECT_EQ(loadComplianceItems(c.h, acme).size(), 7u);
}

// The portfolio: the properties within reach, grouped by contact, and pins from stored coordinates.
template <class Env>
void portfolio() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord;
  std::string zed = c.contact(acme, "Zed"), amy = c.contact(acme, "Amy");
  std::string p1 = c.property(acme, "1 One St"), p2 = c.property(acme, "2 Two St"), p3 = c.property(acme, "3 Three St");
  std::string p4 = c.property(ll, "4 Four St"), p5 = c.property(ll, "5 Five St");
  c.set(p1, "landlord_contact_id = '" + zed + "', linz_address_id = 77");
  c.set(p2, "landlord_contact_id = '" + amy + "'");
  c.assign(p4, acme, ll, true);
  c.assign(p5, acme, ll, false);
  summaryseed::address(c.db, 77, -36.85, 174.76);
  c.tenancy(acme, p1, "Tina Tenant", "2024-01-01", "2025-03-20");
  // A property the reach gives twice (the manager's own, also assigned to the manager) is one row.
  c.assign(p1, acme, acme, true);
  // The manager's own property naming a contact that is not the manager's is in reach, unassigned.
  std::string p6 = c.property(acme, "6 Six St");
  c.set(p6, "landlord_contact_id = '" + c.contact(c.env.otherManager, "Theirs") + "'");
  html::ListPageView view;
  auto rows = loadPMProperties(c.h, acme, 1, &view);
  EXPECT_EQ(view.Matched, 4);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].Address, "2 Two St, Auckland");
  EXPECT_EQ(rows[1].Address, "1 One St, Auckland");
  EXPECT_EQ(rows[1].TenantNames, "Tina Tenant");
  EXPECT_EQ(rows[1].LeaseDaysLeft, 17);
  EXPECT_EQ(rows[2].Address, "4 Four St, Auckland");
  EXPECT_EQ(rows[2].LandlordContactName, "Unassigned");
  EXPECT_EQ(rows[3].Address, "6 Six St, Auckland");
  EXPECT_EQ(rows[3].LandlordContactName, "Unassigned");
  for (const auto& r : rows)
    EXPECT_EQ(r.LandlordProperties, r.LandlordContactName == "Unassigned" ? 2 : 1) << r.Address;
  EXPECT_TRUE(loadPMProperties(c.h, c.env.otherManager).empty());

  auto page = c.call(UIPMPropertiesList, acme, "GET", "/app/pm/properties");
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, Not(HasSubstr("3 Three St")));
  EXPECT_THAT(page.body, Not(HasSubstr("pm-view-map"))) << "no map without the tile key";
  c.cfg.LinzBasemapsAPIKey = "k";
  page = c.call(UIPMPropertiesList, acme, "GET", "/app/pm/properties");
  EXPECT_THAT(page.body, HasSubstr("pm-view-map"));
  EXPECT_THAT(page.body, HasSubstr("-36.85"));
}

// The roll's tenant names are read only for tenancies still in the manager's reach, whichever rows
// the caller hands over: each property's own test (contact or flag, or an open assignment to this
// manager) decides. A tenancy's own tenant comes first, then its co-tenants by name, on the page's
// rows and in the download alike.
template <class Env>
void tenantNamesInReach() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord, b = c.env.otherManager;
  const std::string alpha = c.contact(acme, "Alpha"), theirs = c.contact(b, "Aardvark");
  struct Case {
    const char* name;
    std::string owner;
    std::function<void(const std::string& property)> setUp;
    bool named;
  };
  const std::vector<Case> cases{
      {"own, linked to a contact", acme,
       [&](const std::string& p) { c.set(p, "landlord_contact_id = '" + alpha + "'"); }, true},
      {"own, flagged managed", acme, [&](const std::string& p) { c.set(p, "is_pm_managed = true"); }, true},
      {"landlord's, assignment open", ll, [&](const std::string& p) { c.assign(p, acme, ll, true); }, true},
      {"own, neither linked nor managed", acme, [](const std::string&) {}, false},
      {"landlord's, assignment ended", ll, [&](const std::string& p) { c.assign(p, acme, ll, false); }, false},
      {"landlord's, assigned to another manager", ll, [&](const std::string& p) { c.assign(p, b, ll, true); }, false},
      {"another manager's client's", b,
       [&](const std::string& p) { c.set(p, "landlord_contact_id = '" + theirs + "'"); }, false},
  };
  std::vector<ManagedTenancy> rows;
  for (size_t i = 0; i < cases.size(); ++i) {
    const std::string p = c.property(cases[i].owner, std::to_string(i + 1) + " Reach St");
    cases[i].setUp(p);
    summaryseed::rent(c.db, cases[i].owner, p, "2025-01-06", 40000 + 1000 * static_cast<long long>(i));
    auto& row = rows.emplace_back();
    row.ID = c.tenancy(cases[i].owner, p, std::string("Tenant ") + cases[i].name, "2025-01-06");
    row.PropertyID = p;
  }
  // Co-tenants beside the tenant on the contact's property and on the landlord's assigned one.
  for (const auto& [i, others] :
       std::vector<std::pair<size_t, std::vector<std::string>>>{{0, {"Zed Co", "Ann Co"}}, {2, {"Bo Co"}}})
    for (const auto& name : others)
      summaryseed::coTenant(c.db, cases[i].owner, rows[i].ID, summaryseed::tenant(c.db, cases[i].owner, name));
  // A tenancy with no tenant listed beside it is named by its own tenant.
  c.exec("DELETE FROM tenancy_tenants WHERE tenancy_id = $1::uuid", {rows[1].ID});
  // A tenancy out of reach handed over with a property in reach: still not named.
  ManagedTenancy stray = rows.back();
  stray.PropertyID = rows.front().PropertyID;
  rows.push_back(stray);
  c.h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) { fillManagedTenantNames(q, acme, rows); });
  const std::vector<std::string> named{"Tenant own, linked to a contact, Ann Co, Zed Co", "Tenant own, flagged managed",
                                       "Tenant landlord's, assignment open, Bo Co"};
  for (size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(rows[i].AllTenantNames, cases[i].named ? named.at(i) : "") << cases[i].name;
  EXPECT_EQ(rows.back().AllTenantNames, "");
  // The download names the same tenancies the same way, and only those: the contact's first, then
  // those without one of the manager's contacts by address.
  EXPECT_EQ(
      c.call(UIPMRentRollCSV, acme, "GET", "/app/pm/rentroll.csv").body,
      "\xEF\xBB\xBF"
      "Landlord,Property,Tenants,Rent (NZD),Payment Frequency,Tenancy Start,Tenancy End\n"
      "Alpha,\"1 Reach St, Auckland\",\"Tenant own, linked to a contact, Ann Co, Zed Co\",400.00,weekly,2025-01-06,\n"
      ",\"2 Reach St, Auckland\",\"Tenant own, flagged managed\",410.00,weekly,2025-01-06,\n"
      ",\"3 Reach St, Auckland\",\"Tenant landlord's, assignment open, Bo Co\",420.00,weekly,2025-01-06,\n");
}

// Each contact's run on a page of the roll against that contact's whole run in `all`: tenancies,
// arrears and (when `weekly`) the weekly rent.
inline void expectContactRuns(const ManagedRollPage& roll, const std::vector<ManagedTenancy>& all, size_t page,
                              bool weekly) {
  std::vector<std::string> contacts;
  for (const auto& t : roll.Rows)
    if (contacts.empty() || contacts.back() != t.ContactID) contacts.push_back(t.ContactID);
  ASSERT_EQ(roll.ContactRuns.size(), contacts.size()) << page;
  for (size_t i = 0; i < contacts.size(); ++i) {
    std::vector<ManagedTenancy> run;
    for (const auto& t : all)
      if (t.ContactID == contacts[i]) run.push_back(t);
    const ManagedTotals of = managedTotals(run);
    EXPECT_EQ(roll.ContactRuns[i].Tenancies, of.Tenancies) << page << " " << i;
    if (weekly) {
      EXPECT_EQ(roll.ContactRuns[i].WeeklyRentCents, of.WeeklyRentCents) << page << " " << i;
    }
    EXPECT_EQ(roll.ContactRuns[i].ArrearsCents, of.ArrearsCents) << page << " " << i;
  }
}

// The rent roll's pages when the manager's contacts fill them (read contact by contact) against
// the whole roll worked out, on days on which tenancies owe, end, come to a rent change or pay off:
// its rows in roll order with their rent and arrears, the roll's figures, each contact's figures over
// its whole run (the last one going on to the next page), and the next page going on from it.
template <class Env>
void rollPages() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord;
  // Two contacts of the same name are two runs, in id order; a contact without properties has none.
  const std::string alpha = c.contact(acme, "Alpha"), same1 = c.contact(acme, "Same"), same2 = c.contact(acme, "Same");
  c.contact(acme, "Beta");
  const std::string zed = c.contact(acme, "Zed");
  struct Let {
    std::string
        contact;  // empty: flagged managed, no contact; "assigned": a landlord's property assigned to the manager
    std::string address, start, end;
    std::int64_t weekly, paid;      // weekly 0: no rent; paid on the start date
    std::string draft, rentChange;  // "draft": never activated; rentChange: a date the rent goes to $120 a week
    std::int64_t monthly = 0;       // above 0: the rent is set at this much a month
  };
  std::vector<Let> lets;
  const auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  for (int i = 1; i <= 20; ++i) lets.push_back({alpha, two(i) + " Alpha St", "2025-01-06", "", 10000, 1000000, "", ""});
  lets[2].paid = 40000, lets[2].monthly = 43333;             // owes from the second month
  lets[4].start = "2024-06-03", lets[4].end = "2025-03-02";  // ended the day before
  lets[6].weekly = 0, lets[6].paid = 0;                      // no rent
  lets[8].draft = "draft", lets[8].paid = 0;                 // owes nothing
  lets[10].rentChange = "2025-03-20";                        // rent goes up after today
  lets[13].address = lets[12].address;                       // two properties at one address: by tenancy id
  lets[15].end = "2025-03-10";                               // ends within the days below
  lets[17].paid = 90000;                                     // pays off in ten weeks, then owes
  for (int i = 1; i <= 15; ++i) lets.push_back({same1, two(i) + " Same St", "2025-01-06", "", 11000, 1000000, "", ""});
  for (int i = 1; i <= 15; ++i)
    lets.push_back({same2, two(i) + " Other Same St", "2025-01-06", "", 12000, i == 4 ? 0 : 1000000, "", ""});
  for (int i = 1; i <= 8; ++i) lets.push_back({zed, two(i) + " Zed St", "2025-01-06", "", 13000, 1000000, "", ""});
  lets.push_back({"", "1 Flagged St", "2025-01-06", "", 14000, 0, "", ""});
  lets.push_back({"assigned", "1 Assigned St", "2025-01-06", "", 15000, 1000000, "", ""});
  for (const auto& l : lets) {
    const std::string owner = l.contact == "assigned" ? ll : acme;
    const std::string p = c.property(owner, l.address);
    if (l.contact == "assigned") c.assign(p, acme, ll, true);
    else
      c.set(p, l.contact.empty() ? std::string("is_pm_managed = true") : "landlord_contact_id = '" + l.contact + "'");
    if (l.monthly > 0)
      c.db.WithOwner(owner, [&](store::Querier& q) {
        moneyseed::rent(q, owner, p, "2024-06-03", l.weekly, "monthly", l.monthly);
      });
    else if (l.weekly > 0) summaryseed::rent(c.db, owner, p, "2024-06-03", l.weekly);
    if (!l.rentChange.empty()) summaryseed::rent(c.db, owner, p, l.rentChange, 12000);
    const std::string t = summaryseed::tenancy(c.db, owner, p, summaryseed::tenant(c.db, owner, "Tenant " + l.address),
                                               l.start, l.end, l.end.empty() ? "periodic" : "fixed");
    if (!l.draft.empty()) c.exec("UPDATE tenancies SET activated_at = NULL WHERE id = $1::uuid", {t});
    if (l.paid > 0) summaryseed::matchedCredit(c.db, owner, t, l.paid, l.start);
  }
  const auto shown = [](const std::string& id, const std::string& names, const std::string& address,
                        const std::string& contact, std::int64_t weekly, std::int64_t perPeriod,
                        const std::string& frequency, std::int64_t arrears) {
    return id + " " + names + " " + address + " " + contact + " " + std::to_string(weekly) + "/" +
           std::to_string(perPeriod) + "/" + frequency + " " + std::to_string(arrears);
  };
  const runtime::TimePoint start = c.env.clock.Now();
  // Each day before the day's arrears figures are kept (those of the day before, or none) and after.
  for (int day : {0, 8, 18, 40, 75})
    for (bool kept : {false, true}) {
      SCOPED_TRACE("day " + std::to_string(day) + (kept ? ", figures kept" : ""));
      c.env.clock.Set(start + std::chrono::days{day});
      if (kept) arrears::KeepFigures(*c.h.DB, c.h.clock().Now());
      const auto all = loadManagedTenancies(c.h, acme, ManagedDetail::Names);
      ASSERT_GT(all.size(), static_cast<size_t>(html::kListPageSize) + 2);
      const ManagedTotals totals = managedTotals(all);
      EXPECT_GT(totals.InArrears, 0);
      std::vector<std::string> want;
      for (const auto& t : all)
        want.push_back(shown(t.ID, t.AllTenantNames, t.PropertyAddress, t.ContactName, t.WeeklyRentCents,
                             t.RentCentsPerPeriod, t.PaymentFrequency, t.ArrearsCents));
      std::vector<std::string> got;
      for (int page : {1, 2}) {
        const auto d = loadPMRentRollPage(c.h, acme, page);
        EXPECT_EQ(d.Tenancies, totals.Tenancies);
        EXPECT_EQ(d.WeeklyRentCents, totals.WeeklyRentCents);
        EXPECT_EQ(d.InArrears, totals.InArrears);
        EXPECT_EQ(d.ArrearsCents, totals.ArrearsCents);
        for (const auto& g : d.Groups) {
          std::vector<ManagedTenancy> run;
          for (const auto& t : all)
            if (t.ContactID == g.LandlordContactID) run.push_back(t);
          const ManagedTotals of = managedTotals(run);
          EXPECT_EQ(g.Tenancies, of.Tenancies) << g.LandlordContactName;
          EXPECT_EQ(g.WeeklyRentCents, of.WeeklyRentCents) << g.LandlordContactName;
          EXPECT_EQ(g.ArrearsCents, of.ArrearsCents) << g.LandlordContactName;
          for (const auto& r : g.Rows)
            got.push_back(shown(r.TenancyID, r.AllTenantNames, r.PropertyAddress, r.LandlordContactName,
                                r.WeeklyRentCents, r.RentCentsPerPeriod, r.PaymentFrequency, r.ArrearsCents));
        }
        if (page == 1) {
          EXPECT_EQ(got.size(), static_cast<size_t>(html::kListPageSize));
        }
      }
      EXPECT_EQ(got, want);
      // The download, written as its rows are read, is the same roll record for record.
      std::string records =
          "\xEF\xBB\xBF"
          "Landlord,Property,Tenants,Rent (NZD),Payment Frequency,Tenancy Start,Tenancy End\n";
      for (const auto& t : all)
        records += money::csvRecord(
            {money::csvField(t.ContactName, money::CSVSource::Outside),
             money::csvField(t.PropertyAddress, money::CSVSource::Outside),
             money::csvField(t.AllTenantNames, money::CSVSource::Outside),
             money::csvAmount(rent::rentPerPeriod({{}, t.WeeklyRentCents, t.RentCentsPerPeriod, t.PaymentFrequency},
                                                  t.PaymentFrequency)),
             money::csvField(t.PaymentFrequency), money::csvField(t.StartDate),
             money::csvField(t.EndDate.value_or(""))});
      EXPECT_EQ(c.call(UIPMRentRollCSV, acme, "GET", "/app/pm/rentroll.csv").body, records);
      // In smaller pages, every page and one past the last (cut to the last): those inside the
      // contacts' rows counted contact by contact, those reaching the rows without a contact read with
      // the whole roll; together the whole roll, each contact with its whole run's figures.
      for (size_t size : {7u, 16u, 25u}) {
        SCOPED_TRACE("pages of " + std::to_string(size));
        const size_t pages = (all.size() + size - 1) / size;
        std::vector<std::string> paged;
        for (size_t page = 1; page <= pages + 1; ++page) {
          ManagedRollPage roll;
          c.h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
            roll = readManagedRollPage(q, c.env.clock, acme, static_cast<int>(page), size);
            completeManagedRent(q, acme, roll.Rows);
            fillManagedTenantNames(q, acme, roll.Rows);
          });
          EXPECT_EQ(roll.Page, static_cast<int>(std::min(page, pages))) << page;
          EXPECT_EQ(roll.Totals.Tenancies, totals.Tenancies) << page;
          EXPECT_EQ(roll.Totals.WeeklyRentCents, totals.WeeklyRentCents) << page;
          EXPECT_EQ(roll.Totals.InArrears, totals.InArrears) << page;
          EXPECT_EQ(roll.Totals.ArrearsCents, totals.ArrearsCents) << page;
          expectContactRuns(roll, all, page, true);
          if (::testing::Test::HasFatalFailure()) return;
          if (page > pages) continue;
          for (const auto& t : roll.Rows)
            paged.push_back(shown(t.ID, t.AllTenantNames, t.PropertyAddress, t.ContactName, t.WeeklyRentCents,
                                  t.RentCentsPerPeriod, t.PaymentFrequency, t.ArrearsCents));
        }
        EXPECT_EQ(paged, want);
      }
    }
  c.env.clock.Set(start);
}

// The roll in pages over many landlord contacts, whose names sort differently by bytes than by
// letters regardless of case (capitals before small letters, a letter with an accent after "z",
// two contacts of one name): every page, at sizes that take the first page's contacts in one read
// or in two, together is the whole roll in its order, each contact with its whole run's figures.
template <class Env>
void rollPagesOverManyContacts() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  const std::vector<std::string> names{"zed",  "Zed",  "adams", "Adams", "\xC3\x89mile", "Baker", "baker", "Baker",
                                       "carr", "Carr", "Dunn",  "dunn",  "Ellis",        "ellis", "Fox",   "fox",
                                       "Grey", "grey", "Hall",  "hall",  "Ives",         "ives"};
  int n = 0;
  for (const auto& name : names) {
    const std::string contact = c.contact(acme, name);
    for (int i = 1; i <= 3; ++i, ++n) {
      const std::string p = c.property(acme, std::to_string(i) + " " + name + " St");
      c.set(p, "landlord_contact_id = '" + contact + "'");
      summaryseed::rent(c.db, acme, p, "2024-06-03", 10000 + 100 * n);
      const std::string t =
          summaryseed::tenancy(c.db, acme, p, summaryseed::tenant(c.db, acme, "Tenant " + std::to_string(n)),
                               "2025-01-06", "", "periodic");
      // One in three owes from its first week; the others have paid far ahead.
      if (n % 3 != 0) summaryseed::matchedCredit(c.db, acme, t, 1000000, "2025-01-06");
    }
  }
  const auto all = loadManagedTenancies(c.h, acme, ManagedDetail::Names);
  ASSERT_EQ(all.size(), names.size() * 3);
  const ManagedTotals totals = managedTotals(all);
  ASSERT_GT(totals.InArrears, 0);
  const auto shown = [](const ManagedTenancy& t) {
    return t.ID + " " + t.AllTenantNames + " " + t.PropertyAddress + " " + t.ContactName + " " +
           std::to_string(t.WeeklyRentCents) + "/" + std::to_string(t.RentCentsPerPeriod) + "/" + t.PaymentFrequency +
           " " + std::to_string(t.ArrearsCents);
  };
  std::vector<std::string> want;
  for (const auto& t : all) want.push_back(shown(t));
  // Before the arrears figures are kept, and after.
  for (bool kept : {false, true})
    for (size_t size : {7u, 25u, 50u}) {
      SCOPED_TRACE("pages of " + std::to_string(size) + (kept ? ", figures kept" : ""));
      if (kept && size == 7u) arrears::KeepFigures(*c.h.DB, c.h.clock().Now());
      const size_t pages = (all.size() + size - 1) / size;
      std::vector<std::string> paged;
      for (size_t page = 1; page <= pages; ++page) {
        ManagedRollPage roll;
        c.h.DB->WithAdminTx(kPMRead, [&](store::Querier& q) {
          roll = readManagedRollPage(q, c.env.clock, acme, static_cast<int>(page), size);
          completeManagedRent(q, acme, roll.Rows);
          fillManagedTenantNames(q, acme, roll.Rows);
        });
        EXPECT_EQ(roll.Totals.Tenancies, totals.Tenancies) << page;
        EXPECT_EQ(roll.Totals.InArrears, totals.InArrears) << page;
        EXPECT_EQ(roll.Totals.ArrearsCents, totals.ArrearsCents) << page;
        expectContactRuns(roll, all, page, false);
        if (::testing::Test::HasFatalFailure()) return;
        for (const auto& t : roll.Rows) paged.push_back(shown(t));
      }
      EXPECT_EQ(paged, want);
    }
  // The page itself: the first contacts in byte order, capitals first.
  const auto first = loadPMRentRollPage(c.h, acme, 1);
  ASSERT_FALSE(first.Groups.empty());
  EXPECT_EQ(first.Groups.front().LandlordContactName, "Adams");
  EXPECT_EQ(first.Tenancies, totals.Tenancies);
  EXPECT_EQ(first.ArrearsCents, totals.ArrearsCents);
}

// The rent roll and the portfolio in pages of 50: 56 tenancies in reach (Alpha's 30, Beta's 25,
// one on a landlord's property assigned to the manager), and others that are not in reach.
template <class Env>
void paging() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord, b = c.env.otherManager;
  std::string alpha = c.contact(acme, "Alpha"), beta = c.contact(acme, "Beta"), theirs = c.contact(b, "Aardvark");
  auto let = [&](const std::string& owner, const std::string& address, const std::string& contact,
                 long long arrearsWeeks) {
    std::string p = c.property(owner, address);
    if (!contact.empty()) c.set(p, "landlord_contact_id = '" + contact + "'");
    summaryseed::rent(c.db, owner, p, "2025-01-06", 10000);
    std::string t = c.tenancy(owner, p, "Tenant of " + address, "2025-01-06");
    // Eight weeks are due by 2025-03-03; pay all but arrearsWeeks of them.
    summaryseed::matchedCredit(c.db, owner, t, (8 - arrearsWeeks) * 10000, "2025-02-20");
    return p;
  };
  auto two = [](int n) { return (n < 10 ? "0" : "") + std::to_string(n); };
  for (int i = 1; i <= 30; ++i) let(acme, two(i) + " Alpha St", alpha, 0);
  for (int i = 1; i <= 25; ++i) let(acme, two(i) + " Beta St", beta, i == 25 ? 2 : 0);
  std::string assigned = let(ll, "1 Assigned St", "", 1), ended = let(ll, "2 Ended St", "", 0);
  c.assign(assigned, acme, ll, true);
  c.assign(ended, acme, ll, false);
  let(acme, "3 Own St", "", 0);             // the manager's own, neither linked nor managed
  let(b, "4 Other Manager St", theirs, 0);  // another manager's client's
  const std::vector<std::string> outOfReach{"2 Ended St", "3 Own St", "4 Other Manager St"};

  // The rent roll: the whole roll's figures on every page; each contact's figures over its whole run.
  struct RollPage {
    std::string asked;
    int page;
    std::vector<std::string> first, last;                      // the page's first and last addresses
    std::vector<std::pair<std::string, std::int64_t>> groups;  // contact and its tenancies
    size_t rows;
    const char* showing;
  };
  for (const auto& want : std::vector<RollPage>{
           {"",
            1,
            {"01 Alpha St, Auckland"},
            {"20 Beta St, Auckland"},
            {{"Alpha", 30}, {"Beta", 25}},
            50,
            "Showing 1-50 of 56"},
           {"2",
            2,
            {"21 Beta St, Auckland"},
            {"1 Assigned St, Auckland"},
            {{"Beta", 25}, {"", 1}},
            6,
            "Showing 51-56 of 56"},
           {"99",
            2,
            {"21 Beta St, Auckland"},
            {"1 Assigned St, Auckland"},
            {{"Beta", 25}, {"", 1}},
            6,
            "Showing 51-56 of 56"},
           {"zz",
            1,
            {"01 Alpha St, Auckland"},
            {"20 Beta St, Auckland"},
            {{"Alpha", 30}, {"Beta", 25}},
            50,
            "Showing 1-50 of 56"},
       }) {
    SCOPED_TRACE("rent roll page " + want.asked);
    auto d = loadPMRentRollPage(c.h, acme, html::listPageNumber(want.asked));
    EXPECT_EQ(d.View.Page, want.page);
    EXPECT_EQ(d.View.Pages, 2);
    EXPECT_EQ(d.Tenancies, 56);
    EXPECT_EQ(d.WeeklyRentCents, 560000);
    EXPECT_EQ(d.InArrears, 2);
    EXPECT_EQ(d.ArrearsCents, 30000);
    ASSERT_EQ(d.Groups.size(), want.groups.size());
    size_t rows = 0;
    for (size_t i = 0; i < d.Groups.size(); ++i) {
      EXPECT_EQ(d.Groups[i].LandlordContactName, want.groups[i].first);
      EXPECT_EQ(d.Groups[i].Tenancies, want.groups[i].second);
      rows += d.Groups[i].Rows.size();
      for (const auto& r : d.Groups[i].Rows)
        EXPECT_EQ(r.AllTenantNames, "Tenant of " + r.PropertyAddress.substr(0, r.PropertyAddress.find(',')));
    }
    EXPECT_EQ(rows, want.rows);
    EXPECT_EQ(d.Groups.front().Rows.front().PropertyAddress, want.first[0]);
    EXPECT_EQ(d.Groups.back().Rows.back().PropertyAddress, want.last[0]);
    auto page =
        c.call(UIPMRentRoll, acme, "GET", "/app/pm/rentroll" + (want.asked.empty() ? "" : "?page=" + want.asked));
    ASSERT_EQ(page.status, 200);
    for (const std::string& s :
         {std::string(want.showing), std::string("56</b> active tenancies"),
          std::string("$5,600.00</b> a week, all tenancies"), std::string("2 in arrears \u00b7 $300.00 owed"),
          std::string("(25 tenancies)"), std::string("Page ") + std::to_string(want.page) + " of 2"})
      EXPECT_THAT(page.body, HasSubstr(s)) << s;
    // The rows at the page edge are each on one page only.
    EXPECT_EQ(page.body.find("20 Beta St") != std::string::npos, want.page == 1);
    EXPECT_EQ(page.body.find("21 Beta St") != std::string::npos, want.page == 2);
    EXPECT_THAT(page.body, HasSubstr(want.page == 1 ? "/app/pm/rentroll?page=2" : "/app/pm/rentroll?page=1"));
    for (const auto& away : outOfReach) EXPECT_THAT(page.body, Not(HasSubstr(away))) << away;
  }
  // The download is the whole roll, in roll order.
  auto csv = c.call(UIPMRentRollCSV, acme, "GET", "/app/pm/rentroll.csv").body;
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 57);
  EXPECT_LT(csv.find("20 Beta St"), csv.find("21 Beta St"));
  EXPECT_LT(csv.find("25 Beta St"), csv.find("1 Assigned St"));
  for (const auto& away : outOfReach) EXPECT_THAT(csv, Not(HasSubstr(away))) << away;
  // The other manager's roll is its one client's tenancy, on one page without page links.
  auto theirRoll = loadPMRentRollPage(c.h, b, 1);
  EXPECT_EQ(theirRoll.Tenancies, 1);
  EXPECT_EQ(theirRoll.View.Pages, 1);
  auto theirPage = c.call(UIPMRentRoll, b, "GET", "/app/pm/rentroll?page=2");
  EXPECT_THAT(theirPage.body, HasSubstr("4 Other Manager St"));
  EXPECT_THAT(theirPage.body, Not(HasSubstr("Alpha St")));
  EXPECT_THAT(theirPage.body, Not(HasSubstr("rentroll-count")));

  // The portfolio: the same 56 properties in the same order, each contact's count on every page.
  struct PortfolioPage {
    int asked, page;
    std::string first, last;
    size_t rows;
  };
  for (const auto& want : std::vector<PortfolioPage>{{1, 1, "01 Alpha St, Auckland", "20 Beta St, Auckland", 50},
                                                     {2, 2, "21 Beta St, Auckland", "1 Assigned St, Auckland", 6},
                                                     {7, 2, "21 Beta St, Auckland", "1 Assigned St, Auckland", 6}}) {
    SCOPED_TRACE("portfolio page " + std::to_string(want.asked));
    html::ListPageView view;
    auto rows = loadPMProperties(c.h, acme, want.asked, &view);
    EXPECT_EQ(view.Matched, 56);
    EXPECT_EQ(view.Page, want.page);
    EXPECT_EQ(view.Pages, 2);
    ASSERT_EQ(rows.size(), want.rows);
    EXPECT_EQ(rows.front().Address, want.first);
    EXPECT_EQ(rows.back().Address, want.last);
    for (const auto& r : rows) {
      const std::int64_t of = r.LandlordContactName == "Alpha" ? 30 : r.LandlordContactName == "Beta" ? 25 : 1;
      EXPECT_EQ(r.LandlordProperties, of) << r.Address;
      EXPECT_EQ(r.TenantNames, "Tenant of " + r.Address.substr(0, r.Address.find(','))) << r.Address;
    }
    auto page = c.call(UIPMPropertiesList, acme, "GET", "/app/pm/properties?page=" + std::to_string(want.asked));
    ASSERT_EQ(page.status, 200);
    for (const std::string& s :
         {std::string(want.page == 1 ? "Showing 1-50 of 56" : "Showing 51-56 of 56"), std::string("25 properties")})
      EXPECT_THAT(page.body, HasSubstr(s)) << s;
    EXPECT_EQ(page.body.find("20 Beta St") != std::string::npos, want.page == 1);
    EXPECT_EQ(page.body.find("21 Beta St") != std::string::npos, want.page == 2);
    for (const auto& away : outOfReach) EXPECT_THAT(page.body, Not(HasSubstr(away))) << away;
  }
  html::ListPageView theirs2;
  auto theirProperties = loadPMProperties(c.h, b, 2, &theirs2);
  EXPECT_EQ(theirs2.Matched, 1);
  ASSERT_EQ(theirProperties.size(), 1u);
  EXPECT_EQ(theirProperties[0].Address, "4 Other Manager St, Auckland");
}

// The overview: arrears as the rent ledger counts them, and renewals by calendar days.
template <class Env>
void overview() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  std::string smith = c.contact(acme, "Smith, J");
  std::string p = c.property(acme, "12 Queen St");
  c.set(p, "landlord_contact_id = '" + smith + "'");
  std::string t = c.tenancy(acme, p, "Jo Bloggs", "2025-01-06");
  summaryseed::rent(c.db, acme, p, "2025-01-06", 45000);
  summaryseed::matchedCredit(c.db, acme, t, 300000, "2025-02-20");
  auto page = c.call(UIPMOverview, acme, "GET", "/app/pm/overview");
  ASSERT_EQ(page.status, 200);
  for (const char* want : {"14 days behind", "$450.00</div><div class=\"text-xs\">Rent a week, all tenancies",
                           "100%</div><div class=\"text-xs\">Arrears rate"})
    EXPECT_THAT(page.body, HasSubstr(want)) << want;

  // Fixed terms starting today (nothing owed yet), ending tomorrow, in 90 days and in 91 days.
  for (auto [address, end] :
       {std::pair{"1 Soon St", "2025-03-04"}, {"2 Later St", "2025-06-01"}, {"3 Beyond St", "2025-06-02"}}) {
    std::string q = c.property(acme, address);
    c.set(q, "is_pm_managed = true");
    summaryseed::rent(c.db, acme, q, "2025-03-03", 50000);
    summaryseed::tenancy(c.db, acme, q, summaryseed::tenant(c.db, acme, address), "2025-03-03", end, "fixed");
  }
  auto d = loadPMOverview(c.h, acme);
  ASSERT_EQ(d.Renewals.size(), 2u);
  EXPECT_EQ(d.Renewals[0].DaysToRenewal, 1);
  EXPECT_EQ(d.Renewals[1].DaysToRenewal, 90);
  // The rows listed carry their tenants' names.
  ASSERT_EQ(d.Arrears.size(), 1u);
  EXPECT_EQ(d.Arrears[0].AllTenantNames, "Jo Bloggs");
  EXPECT_EQ(d.Renewals[0].AllTenantNames, "1 Soon St");
  EXPECT_EQ(d.Renewals[1].AllTenantNames, "2 Later St");
  EXPECT_EQ(d.ActiveTenancies, 4);
  EXPECT_EQ(d.ManagedProperties, 4);
  EXPECT_EQ(d.VacantProperties, 0);
  EXPECT_DOUBLE_EQ(d.ArrearsRatePct, 25.0);
  page = c.call(UIPMOverview, acme, "GET", "/app/pm/overview");
  EXPECT_THAT(page.body, HasSubstr("text-red-700 font-bold\">1 day to end"));
  EXPECT_THAT(page.body, HasSubstr("text-gray-600\">90 days to end"));
  EXPECT_THAT(page.body, HasSubstr(">04/03/2025</div>"));
  EXPECT_THAT(page.body, Not(HasSubstr("2025-03-04")));
  auto other = loadPMOverview(c.h, c.env.otherManager);
  EXPECT_EQ(other.ActiveTenancies + other.ManagedProperties, 0);
}

// The overview's two lists a page at a time: 53 tenancies in arrears (two of them also up for
// renewal) and 52 up for renewal; the figures count every row, each page holds its rows with their
// names, a page past the last gives the last, and each list's links keep the other's page.
template <class Env>
void overviewPaged() {
  Console<Env> c;
  const std::string acme = c.env.manager;
  std::vector<std::string> owingIDs, renewingIDs, owingRenewingIDs;
  char address[32];
  for (int i = 0; i < 53; ++i) {
    std::snprintf(address, sizeof address, "%02d Owing Rd", i);
    std::string p = c.property(acme, address);
    c.set(p, "is_pm_managed = true");
    summaryseed::rent(c.db, acme, p, "2025-01-06", 40000);
    const bool renews = i >= 51;  // ending within 90 days of today (2025-03-03)
    owingIDs.push_back(summaryseed::tenancy(c.db, acme, p,
                                            summaryseed::tenant(c.db, acme, std::string("Owing ") + address),
                                            "2025-01-06", renews ? "2025-04-30" : "", renews ? "fixed" : "periodic"));
    if (renews) owingRenewingIDs.push_back(owingIDs.back());
  }
  for (int i = 0; i < 50; ++i) {
    std::snprintf(address, sizeof address, "%02d Renewing Rd", i);
    std::string p = c.property(acme, address);
    c.set(p, "is_pm_managed = true");
    summaryseed::rent(c.db, acme, p, "2025-03-03", 40000);
    renewingIDs.push_back(summaryseed::tenancy(c.db, acme, p,
                                               summaryseed::tenant(c.db, acme, std::string("Renewing ") + address),
                                               "2025-03-03", "2025-05-01", "fixed"));
  }
  // Renewals in address order: "00 Renewing Rd" to "49 Renewing Rd", then "51 Owing Rd" and "52 Owing Rd".
  renewingIDs.insert(renewingIDs.end(), owingRenewingIDs.begin(), owingRenewingIDs.end());
  // Each row's names, its tenant's: "Owing " or "Renewing " and the property's first line.
  const auto namesOf = [](const html::PMOverviewRow& r) {
    const std::string line1 = r.PropertyAddress.substr(0, r.PropertyAddress.find(','));
    return std::string(line1.find("Owing") != std::string::npos ? "Owing " : "Renewing ") + line1;
  };
  const auto every = loadManagedTenancies(c.h, acme, ManagedDetail::Names);
  const auto all = managedTotals(every);
  ASSERT_EQ(all.InArrears, 53);
  std::map<std::string, std::pair<std::int64_t, long>> owed;  // each tenancy's arrears and days in arrears
  for (const auto& t : every) owed[t.ID] = {t.ArrearsCents, t.DaysInArrears};

  struct Case {
    int arrearsPage, renewalsPage;
    size_t owingFrom, owingTo, renewingFrom, renewingTo;  // the rows of each page, by index in address order
  };
  // Each page with every tenancy read in full, then with the day's arrears figures kept (those that
  // may owe and do not end within 90 days then listed by their figures, and read in full on the page).
  for (const bool kept : {false, true})
    for (const Case& k : {Case{1, 1, 0, 50, 0, 50}, Case{2, 1, 50, 53, 0, 50}, Case{9, 2, 50, 53, 50, 52}}) {
      if (kept && k.arrearsPage == 1) arrears::KeepFigures(*c.h.DB, c.h.clock().Now());
      const auto d = loadPMOverview(c.h, acme, k.arrearsPage, k.renewalsPage);
      SCOPED_TRACE(testing::Message() << "pages " << k.arrearsPage << "/" << k.renewalsPage
                                      << (kept ? ", figures kept" : ""));
      EXPECT_EQ(d.ArrearsList.Matched, 53);
      EXPECT_EQ(d.RenewalsList.Matched, 52);
      EXPECT_EQ(d.TotalArrearsCents, all.ArrearsCents);
      EXPECT_EQ(d.ActiveTenancies, 103);
      EXPECT_DOUBLE_EQ(d.ArrearsRatePct, 53 * 100.0 / 103);
      std::vector<std::string> owing, renewing,
          wantOwing(owingIDs.begin() + long(k.owingFrom), owingIDs.begin() + long(k.owingTo)), wantRenewing;
      for (const auto& r : d.Arrears) {
        owing.push_back(r.TenancyID);
        EXPECT_EQ(r.AllTenantNames, "Owing " + r.PropertyAddress.substr(0, r.PropertyAddress.find(',')));
        EXPECT_GT(r.ArrearsCents, 0);
        EXPECT_EQ(std::make_pair(r.ArrearsCents, r.DaysInArrears), owed[r.TenancyID]) << r.PropertyAddress;
        EXPECT_GT(r.DaysInArrears, 0) << r.PropertyAddress;
      }
      for (const auto& r : d.Renewals) {
        renewing.push_back(r.TenancyID);
        EXPECT_EQ(r.AllTenantNames, namesOf(r));
        EXPECT_GT(r.DaysToRenewal, 0);
      }
      for (size_t i = k.renewingFrom; i < k.renewingTo; ++i) wantRenewing.push_back(renewingIDs[i]);
      EXPECT_EQ(owing, wantOwing);
      EXPECT_EQ(renewing, wantRenewing);
    }

  // Through the page: the count and links of each list, each keeping the other's page.
  auto page = c.call(UIPMOverview, acme, "GET", "/app/pm/overview?arrears_page=2&renewals_page=2");
  ASSERT_EQ(page.status, 200);
  for (const char* want :
       {"id=\"in-arrears\"", "id=\"in-arrears-count\">Showing 51-53 of 53", "id=\"renewals-count\">Showing 51-52 of 52",
        "href=\"/app/pm/overview?renewals_page=2&amp;arrears_page=1#in-arrears\"",
        "href=\"/app/pm/overview?arrears_page=2&amp;renewals_page=1#renewals\"", "50 Owing Rd", "52 Owing Rd"})
    EXPECT_THAT(page.body, HasSubstr(want)) << want;
  for (const char* gone : {"49 Owing Rd", "49 Renewing Rd"}) EXPECT_THAT(page.body, Not(HasSubstr(gone))) << gone;
  page = c.call(UIPMOverview, acme, "GET", "/app/pm/overview");
  EXPECT_THAT(page.body, HasSubstr("href=\"/app/pm/overview?arrears_page=2#in-arrears\""));
  EXPECT_THAT(page.body, Not(HasSubstr("52 Owing Rd")));
}

// The overview's property counts over a portfolio of properties with different tenancies: each
// property in reach counted once however many tenancies it has, and vacant when none runs after
// today (2025-03-03).
template <class Env>
void overviewCounts() {
  Console<Env> c;
  const std::string acme = c.env.manager, ll = c.env.landlord;
  const std::string smith = c.contact(acme, "Smith, J");
  struct Case {
    const char* address;
    // "contact", "managed", "assigned", "ended" (a closed assignment), "archived", "none", "both" (the
    // manager's own with a contact, and assigned to the manager too)
    const char* reach;
    std::vector<std::pair<const char*, const char*>> tenancies;  // start, end ("" when open)
  };
  const std::vector<Case> cases = {
      {"1 Let St", "contact", {{"2024-06-01", ""}}},
      {"2 Shared St", "managed", {{"2024-06-01", ""}, {"2024-09-01", "2025-08-31"}}},
      {"3 Ended St", "contact", {{"2023-01-01", "2024-12-31"}}},
      {"4 Today St", "managed", {{"2024-03-04", "2025-03-03"}}},
      {"5 Empty St", "contact", {}},
      {"6 Tomorrow St", "contact", {{"2023-01-01", "2024-12-31"}, {"2024-03-05", "2025-03-04"}}},
      {"7 Archived St", "archived", {}},
      {"8 Outside St", "none", {}},
      {"9 Landlord Let St", "assigned", {{"2024-06-01", ""}}},
      {"10 Landlord Empty St", "assigned", {{"2022-01-01", "2023-01-01"}}},
      {"11 Handed Back St", "ended", {{"2024-06-01", ""}}},
      {"12 Twice St", "both", {{"2024-06-01", ""}}},
      {"13 Twice Empty St", "both", {}},
      {"14 Two Terms St", "managed", {{"2024-09-01", "2025-08-31"}, {"2025-09-01", "2026-08-31"}}},
  };
  for (const auto& k : cases) {
    const std::string reach = k.reach;
    const bool landlords = reach == "assigned" || reach == "ended";
    const std::string owner = landlords ? ll : acme;
    const std::string p = c.property(owner, k.address);
    if (reach == "contact" || reach == "both") c.set(p, "landlord_contact_id = '" + smith + "'");
    if (reach == "both") c.assign(p, acme, acme, true);
    if (reach == "managed") c.set(p, "is_pm_managed = true");
    if (reach == "archived") c.set(p, "is_pm_managed = true, archived_at = '2025-01-01 00:00:00'");
    if (landlords) c.assign(p, acme, ll, reach == "assigned");
    for (const auto& [start, end] : k.tenancies) c.tenancy(owner, p, std::string(k.address) + " tenant", start, end);
  }
  // In reach: 1-6, 9, 10, 12, 13 and 14; vacant: 3 (ended), 4 (ends today), 5 (none), 10 (ended long
  // ago) and 13.
  auto d = loadPMOverview(c.h, acme);
  EXPECT_EQ(d.ManagedProperties, 11);
  EXPECT_EQ(d.VacantProperties, 5);
  auto other = loadPMOverview(c.h, c.env.otherManager);
  EXPECT_EQ(other.ManagedProperties, 0);
  EXPECT_EQ(other.VacantProperties, 0);
  // The other manager takes over the landlord's let property: counted there too, and still let.
  c.assign(c.text("SELECT id::text FROM properties WHERE address_line1 = '9 Landlord Let St'", {}), c.env.otherManager,
           ll, true);
  other = loadPMOverview(c.h, c.env.otherManager);
  EXPECT_EQ(other.ManagedProperties, 1);
  EXPECT_EQ(other.VacantProperties, 0);
  d = loadPMOverview(c.h, acme);
  EXPECT_EQ(d.ManagedProperties, 11);
  EXPECT_EQ(d.VacantProperties, 5);
}

// The token of the last invitation mailed: the 64 characters after "/accept-management/" in the
// message's base64 parts as decoded.
inline std::string mailedToken(const mailtest::SMTPServer& smtp) {
  const std::string raw = smtp.deliveries(1).back().Data;
  std::string text;
  const std::string marker = "Content-Transfer-Encoding: base64\r\n";
  for (size_t at = raw.find(marker); at != std::string::npos; at = raw.find(marker, at + 1)) {
    size_t body = raw.find("\r\n\r\n", at) + 4, end = raw.find("\r\n--", body);
    if (auto part = runtime::base64Decode(raw.substr(body, end - body))) text += *part;
  }
  size_t at = text.find("/accept-management/");
  return at == std::string::npos ? std::string() : text.substr(at + 19, 64);
}

// Management invitations: sent only when the mail went out, answered by POST only, once.
template <class Env>
void invitations() {
  Console<Env> c;
  mailtest::SMTPServer smtp({.RefuseRcpts = {"refuse@example.com"}});
  c.cfg.AppEnv = "prod";
  c.cfg.AppDomain = "tallowbrook.test";
  c.cfg.SMTPHost = "127.0.0.1";
  c.cfg.SMTPPort = smtp.port();
  c.cfg.SMTPFrom = "noreply@tallowbrook.test";
  const std::string acme = c.env.manager;
  std::string p = c.property(acme, "12 Queen St");
  auto send = [&](const std::string& who, std::vector<std::pair<std::string, std::string>> form) {
    return c.call(UIPMSendManagementInvite, who, "POST", "/app/pm/invite", {}, form);
  };
  auto rows = [&] { return c.text("SELECT COUNT(*)::text FROM pm_management_invites", {}); };
  for (auto [form, flash] : std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>>{
           {{{"ll_email", " "}, {"consent_confirmed", "on"}, {"property_id", p}}, "ERR:flash.ll_email_required"},
           {{{"ll_email", "jo@x.com"}, {"consent_confirmed", "on"}, {"property_id", p}},
            "ERR:flash.pm_consent_required"},
           {{{"ll_email", "jo@x.com"}, {"consent_confirmed", " 1"}, {"property_id", "nope"}},
            "ERR:flash.pm_consent_required"},
           {{{"ll_email", "jo@x.com"}, {"consent_confirmed", "1"}, {"property_id", "{" + p + "}"}},
            "ERR:flash.invalid_id"},
           {{{"ll_email", "jo@x.com"}, {"consent_confirmed", "1"}, {"property_id", runtime::New()}},
            "ERR:flash.not_found"}})
    EXPECT_EQ(send(acme, form).headers.Get("Location"), "/app/pm/?flash=" + flash) << flash;
  // An address that is none, or a name over its length: refused with the field's message.
  for (auto [form, message] : std::vector<std::pair<std::vector<std::pair<std::string, std::string>>, std::string>>{
           {{{"ll_email", "jo@"}, {"consent_confirmed", "1"}, {"property_id", p}},
            "ERR:Landlord's e-mail: enter an e-mail address such as name@example.com."},
           {{{"ll_email", "jo@x.com"},
             {"ll_name", std::string(201, 'j')},
             {"consent_confirmed", "1"},
             {"property_id", p}},
            "ERR:Landlord's name: at most 200 characters, please."}})
    EXPECT_EQ(*http::Unescape(send(acme, form).headers.Get("Location"), true), "/app/pm/?flash=" + message);
  // Another manager cannot invite for this property.
  EXPECT_EQ(send(c.env.otherManager, {{"ll_email", "jo@x.com"}, {"consent_confirmed", "1"}, {"property_id", p}})
                .headers.Get("Location"),
            "/app/pm/?flash=ERR:flash.not_found");
  // A refused mail keeps nothing.
  auto refused = send(acme, {{"ll_email", "refuse@example.com"}, {"consent_confirmed", "1"}, {"property_id", p}});
  EXPECT_THAT(refused.headers.Get("Location"), HasSubstr("flash=ERR"));
  EXPECT_EQ(rows(), "0");

  auto sent =
      send(acme, {{"ll_email", " Jo@X.com "}, {"ll_name", " Jo "}, {"consent_confirmed", "1"}, {"property_id", p}});
  EXPECT_EQ(sent.status, 303);
  EXPECT_EQ(sent.headers.Get("Location"), "/app/pm/?flash=Management+invitation+sent.");
  const std::string token = mailedToken(smtp);
  ASSERT_EQ(token.size(), 64u);
  EXPECT_EQ(c.text("SELECT ll_email || '|' || ll_name || '|' || invite_token FROM pm_management_invites", {}),
            "jo@x.com|Jo|" + auth::sha256Hex(token));

  auto link = [&](Fn fn, const std::string& t) {
    return c.call(fn, "", fn == UIPMAcceptManagementInvite ? "GET" : "POST", "/x", {{"token", t}});
  };
  auto page = link(UIPMAcceptManagementInvite, token);
  EXPECT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("Jo (jo@x.com)"));
  EXPECT_THAT(page.body, HasSubstr("12 Queen St, Auckland"));
  EXPECT_EQ(c.text("SELECT COALESCE(accepted_at::text, 'open') FROM pm_management_invites", {}), "open");
  std::string upper = token;
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_EQ(link(UIPMAcceptManagementInviteAccept, upper).status, 404);
  auto accepted = link(UIPMAcceptManagementInviteAccept, token);
  EXPECT_EQ(accepted.status, 200);
  EXPECT_THAT(accepted.body, HasSubstr("Invitation accepted"));
  auto again = link(UIPMAcceptManagementInviteAccept, token);
  EXPECT_EQ(again.status, 404);
  EXPECT_THAT(again.body, HasSubstr("Invitation expired or invalid."));
  EXPECT_EQ(link(UIPMAcceptManagementInvite, token).status, 404);
  EXPECT_EQ(
      c.text(
          "SELECT COUNT(*)::text FROM pm_property_assignments WHERE property_id = $1::uuid AND pm_owner_id = $2::uuid "
          "AND ended_at IS NULL",
          {p, acme}),
      "1");
  EXPECT_EQ(c.text("SELECT CASE WHEN assignment_id IS NULL THEN 'none' ELSE 'set' END FROM pm_management_invites", {}),
            "set");
  // A decline after the acceptance changes nothing; the manager was told of the acceptance.
  EXPECT_EQ(link(UIPMAcceptManagementInviteDecline, token).status, 200);
  EXPECT_EQ(c.text("SELECT COALESCE(declined_at::text, 'none') FROM pm_management_invites", {}), "none");
  EXPECT_EQ(c.text("SELECT title FROM notifications WHERE owner_id = $1::uuid", {acme}),
            "Management invitation accepted");

  // A second invitation declined: no assignment, the manager told.
  send(acme, {{"ll_email", "kim@example.com"}, {"consent_confirmed", "1"}, {"property_id", p}});
  const std::string second = mailedToken(smtp);
  ASSERT_NE(second, token);
  EXPECT_EQ(link(UIPMAcceptManagementInviteDecline, second).status, 200);
  EXPECT_EQ(link(UIPMAcceptManagementInviteAccept, second).status, 404);
  EXPECT_EQ(
      c.text(
          "SELECT COUNT(*)::text FROM notifications WHERE owner_id = $1::uuid AND title = 'Management invitation declined'",
          {acme}),
      "1");

  // The form on the home offers the manager's properties as a choice; past a list's worth of them,
  // as a type-ahead search posting the same field, no property listed.
  auto home = c.call(UIPMDashboard, acme, "GET", "/app/pm/");
  EXPECT_THAT(home.body, HasSubstr("<select id=\"invite_property_id\" name=\"property_id\""));
  EXPECT_THAT(home.body, HasSubstr(">12 Queen St, Auckland</option>"));
  for (long i = 0; i < html::kPickerListMax; ++i) c.property(acme, std::to_string(100 + i) + " Bulk Rd");
  home = c.call(UIPMDashboard, acme, "GET", "/app/pm/");
  EXPECT_THAT(home.body, Not(HasSubstr("invite_property_id")));
  EXPECT_THAT(home.body, Not(HasSubstr("Bulk Rd")));
  EXPECT_THAT(home.body, HasSubstr("data-search-url=\"/app/properties/search\""));
  EXPECT_THAT(home.body, HasSubstr("/static/search-picker.js"));

  // Without a public address the form is refused and nothing is stored.
  c.cfg.AppEnv = "self-hosted";
  c.cfg.PublicBaseURL.clear();
  auto local = send(acme, {{"ll_email", "lee@example.com"}, {"consent_confirmed", "1"}, {"property_id", p}});
  EXPECT_EQ(local.headers.Get("Location"),
            "/app/pm/?flash=" + http::QueryEscape("ERR:Invitations need a public web address for this server."));
  EXPECT_EQ(rows(), "2");
}

}  // namespace pmcases
}  // namespace handler
