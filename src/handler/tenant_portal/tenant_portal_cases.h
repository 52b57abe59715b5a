// The tenant portal, told once and run on SQLite and on PostgreSQL: the tenant link and the
// active tenancies, the rent status against the landlord's own arrears, the card's lists and
// messages (mail through a real SMTP server on loopback), receipts and their preference, shared
// documents, and another profile kept out of every route. A test file defines its Env (db(),
// clock, ownerA, ownerB) before including this.
#pragma once
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "documents/images.h"
#include "documents/testimages.h"
#include "handler/inspections/link.h"
#include "handler/maintenance/maintenance.h"
#include "handler/portals/applicant_home.h"
#include "handler/tenant_portal/inspection.h"
#include "handler/tenant_portal/link.h"
#include "handler/tenant_portal/maintenance.h"
#include "handler/tenant_portal/neighbourhood.h"
#include "handler/tenant_portal/tenancy.h"
#include "http/url.h"
#include "jurisdiction/detect_testing.h"
#include "ledger/ledger.h"
#include "ledger/money_fixture_testing.h"
#include "ledger/money_seed_testing.h"
#include "mailer/smtp_server_testing.h"
#include "runtime/encoding.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/documents.h"
#include "store/store.h"

namespace handler {
namespace tenantcases {

using ::testing::HasSubstr;
using ::testing::Not;
using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Fields = std::vector<std::pair<std::string, std::string>>;

// request() builds the host as "apply." plus this name and the constructor puts it in AppDomain,
// so request and configuration agree. Several expected links and the sender address spell the
// domain out as literals, so a change here has to be made in them too.
inline const std::string kDomain = "tallowbrook.test";

// 2025-03-23 10:00 New Zealand daylight time.
inline store::TimePoint nzdt(int day, int hour, int minute = 0) {
  using namespace std::chrono;
  // The offset is a fixed 13 hours, which holds for every day of March 2025 because New Zealand's
  // daylight time runs into April. For example nzdt(23, 10) is 23 March 00:00 minus 3 hours, that
  // is 22 March 21:00 UTC. An hour below 13 therefore falls on the previous UTC day, which is what
  // the tests on a property's local date rely on.
  return sys_days{year{2025} / March / day} + hours(hour - 13) + minutes(minute);
}

// An in-memory object store keyed by the full object key. The three methods that touch the map
// take the mutex, because handlers also hand work to background tasks that can overlap with the
// test's own calls. The presign methods only build strings and need no lock.
struct Docs : store::DocumentStore {
  std::map<std::string, std::string> objects;
  std::mutex mu;
  void Delete(std::string_view k) override {
    std::lock_guard l(mu);
    objects.erase(std::string(k));
  }
  // Returns a copy, so the bytes stay valid after the lock is released. A key that was not stored
  // makes at() throw std::out_of_range, so a test must put the object before a handler reads it.
  std::string GetObject(std::string_view k) override {
    std::lock_guard l(mu);
    return objects.at(std::string(k));
  }
  std::string PresignGet(std::string_view k, std::string_view name) override {
    // The key goes in unchanged and the name is query-escaped, so a test can look for the key
    // inside a redirect's address. The map is not consulted: documents() gets its redirects from
    // rows whose objects were not stored.
    return "https://docs.test/" + std::string(k) + "?dl=" + http::QueryEscape(name);
  }
  std::string PresignGetInline(std::string_view, std::string_view) override { return {}; }
  std::string PresignPut(std::string_view, std::string_view) override { return {}; }
  void PutObject(std::string_view k, std::string_view, std::string_view data) override {
    std::lock_guard l(mu);
    // A second put under the same key replaces the first object.
    objects[std::string(k)] = std::string(data);
  }
  void SetRetention(std::string_view, std::chrono::system_clock::time_point) override {}
};

struct Page {
  http::Response res;
  // Searches the raw body, so the text looked for must be written as the page has it, with HTML
  // escapes such as &amp; included.
  bool has(std::string_view s) const { return res.body.find(s) != std::string::npos; }
  std::string location() const { return res.headers.Get("Location"); }
  size_t count(std::string_view s) const {
    size_t n = 0;
    // Each search resumes one character after the last hit, so overlapping matches count
    // separately: "aa" is found twice in "aaa".
    for (size_t p = res.body.find(s); p != std::string::npos; p = res.body.find(s, p + 1)) ++n;
    return n;
  }
};

// One test's world: the database and clock from Env, a live SMTP server, a configuration, a
// document store, and the handler wired to them. The handler holds pointers to cfg, env.clock and
// docs, which are members of this same object, so a copied Portal would still point into the first
// one. The seed helpers write rows and return their ids; call() and its wrappers then run a
// handler against those rows.
template <class Env>
struct Portal {
  Env env;
  mailtest::SMTPServer smtp;
  runtime::Config cfg;
  Docs docs;
  Handler h;
  // How many of the server's messages newMails() has already handed out. The server keeps the
  // whole list, so this count is what separates new mail from old.
  size_t mailsSeen = 0;

  // The handler's DB pointer has to be set before the first exec(), which goes through it. Both
  // owners are already in the database that Env supplies, so they are updated rather than
  // inserted, and later checks look for these names and addresses on pages and in mail.
  Portal() {
    env.clock.Set(nzdt(23, 10));
    cfg.AppEnv = "test";
    cfg.AppDomain = kDomain;
    // inspections() signs a link with this same configured value, and the handler that opens the
    // link holds this cfg, so the two sides agree.
    cfg.SecretKey = std::string(64, 's');
    cfg.SMTPHost = "127.0.0.1";
    // The smtp member is declared before cfg and is constructed by now, so its port can be read
    // here.
    cfg.SMTPPort = smtp.port();
    cfg.SMTPFrom = "noreply@tallowbrook.test";
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
    h.DocumentStore = &docs;
    exec("UPDATE owners SET email = $2, full_name = $3 WHERE id = $1::uuid",
         {env.ownerA, "lana@example.com", "Lana Lord"});
    exec("UPDATE owners SET email = $2, full_name = $3 WHERE id = $1::uuid",
         {env.ownerB, "bob@example.com", "Bob Other"});
  }
  // Background tasks may still be using the handler, the database or the SMTP server when a test
  // body ends. Waiting in the destructor's body, which runs before any member is destroyed, lets
  // them finish while those objects exist. The wait is bounded at 20 seconds.
  ~Portal() { runtime::WaitForBackgroundTasks(std::chrono::seconds(20)); }

  // Runs as admin, outside any one owner's scope, so a single test can seed rows for both owners.
  void exec(const std::string& sql, store::Args args) {
    h.DB->WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  }
  std::string one(const std::string& sql, store::Args args = {}) {
    std::optional<std::string> v;
    bool found = false;
    h.DB->WithAdmin([&](store::Querier& q) { found = q.QueryRow(sql, args).TryScan(v); });
    if (!found) return "<none>";
    return v ? *v : "NULL";
  }

  // A verified profile gets a verification time 30 days before the test clock, an unverified one
  // gets NULL. The difference decides whether tenant records may be linked by e-mail address
  // alone, as rentStatusAndLink() checks.
  std::string profile(const std::string& email, bool verified, const std::string& name = "Tia Tenant") {
    std::string id = runtime::New();
    exec("INSERT INTO tenant_profiles (id, email, full_name, email_verified_at) VALUES ($1::uuid, $2, $3, $4)",
         {id, email, name, verified ? store::Arg(h.clock().Now() - std::chrono::hours(24 * 30)) : store::Arg(nullptr)});
    return id;
  }
  // An empty state is stored as NULL. The postcode is 1010 for every property, which is where the
  // "Auckland 1010" in the expected receipt names comes from.
  std::string property(const std::string& owner, const std::string& line1, const std::string& city = "Auckland",
                       const std::string& country = "NZ", const std::string& state = "") {
    std::string id = runtime::New();
    exec(
        "INSERT INTO properties (id, owner_id, address_line1, city, postcode, country, state) VALUES ($1::uuid, "
        "$2::uuid, $3, $4, '1010', $5, NULLIF($6, ''))",
        {id, owner, line1, city, country, state});
    return id;
  }
  // Without a profile id the column is NULL and the record can reach a profile only through its
  // e-mail address. With one, the record belongs to that profile whatever address it carries.
  std::string tenant(const std::string& owner, const std::string& email, const std::string& profileID = "") {
    std::string id = runtime::New();
    exec(
        "INSERT INTO tenants (id, owner_id, full_name, email, tenant_profile_id) VALUES ($1::uuid, $2::uuid, 'Tia', "
        "$3, NULLIF($4, '')::uuid)",
        {id, owner, email, profileID});
    return id;
  }
  // The defaults describe a running tenancy: started 1 March 2025, no end date, activated. Setting
  // activated to false leaves activated_at NULL, which makes a draft that the tenant does not see.
  struct TenancyOpts {
    std::string start = "2025-03-01";
    std::optional<std::string> end;
    bool activated = true;
  };
  // The first tenant goes on the tenancy row itself, so the list must not be empty: front() on an
  // empty vector is undefined. An activated tenancy is dated 40 days before the test clock.
  std::string tenancy(const std::string& owner, const std::string& prop, const std::vector<std::string>& tenants,
                      TenancyOpts o) {
    std::string id = runtime::New();
    exec(
        "INSERT INTO tenancies (id, owner_id, property_id, tenant_id, start_date, end_date, activated_at) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, $4::uuid, $5::date, $6::date, $7)",
        {id, owner, prop, tenants.front(), o.start, o.end,
         o.activated ? store::Arg(h.clock().Now() - std::chrono::hours(24 * 40)) : store::Arg(nullptr)});
    // Every tenant, the first included, also gets a link row. The conflict clause lets the insert
    // pass when such a row is already there, for instance when the same id is listed twice.
    for (const auto& t : tenants)
      exec(
          "INSERT INTO tenancy_tenants (tenancy_id, tenant_id, owner_id) VALUES ($1::uuid, $2::uuid, $3::uuid) "
          "ON CONFLICT DO NOTHING",
          {id, t, owner});
    return id;
  }
  std::string tenancy(const std::string& owner, const std::string& prop, const std::vector<std::string>& tenants) {
    return tenancy(owner, prop, tenants, TenancyOpts{});
  }
  // The amount is cents per week whatever the frequency, and the period's amount is derived from
  // it: 45000 at "monthly" is 45000 x 52 / 12 = 195000, and 50000 at "fortnightly" is 100000. A
  // second call with a later date records a rent change from that date.
  void rent(const std::string& owner, const std::string& prop, const std::string& from, int weekly,
            const std::string& frequency = "weekly") {
    h.DB->WithAdmin([&](store::Querier& q) { moneyseed::rent(q, owner, prop, from, weekly, frequency); });
  }
  // Seeds a transaction together with its match to the tenancy and returns the transaction's id.
  // Negative cents make a debit. Note that the seeding function takes the date before the cents,
  // the reverse of this helper.
  std::string payment(const std::string& owner, const std::string& tenancyID, int cents, const std::string& date) {
    std::string txn;
    h.DB->WithAdmin([&](store::Querier& q) { txn = moneyseed::payment(q, owner, tenancyID, date, cents, "Rent"); });
    return txn;
  }

  // Fills in by hand the context a handler would otherwise find set for it: client address, CSRF
  // token, locale and the signed-in profile. An empty profileID stands for a visitor without a
  // session. Route parameters are not parsed from the target, so the caller passes them in params
  // and must keep the two in step.
  http::Request request(const std::string& profileID, const std::string& method, const std::string& target,
                        const Fields& form, const Fields& params) {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = "apply." + kDomain;
    req.tls = true;
    req.remoteAddr = "127.0.0.9:5555";
    req.ctx.clientIP = "127.0.0.9";
    req.ctx.csrfToken = std::string(64, 'c');
    req.ctx.locale = "en";
    req.ctx.profileID = profileID;
    jurisdiction::DetectAsTheChainDoes(req);
    req.params = params;
    // An empty form leaves both the body and the Content-Type unset, which GET requests want and
    // which multipart() relies on when it supplies its own. Encoding the values keeps line breaks
    // and non-ASCII text intact, as the message and comment tests need.
    if (!form.empty()) {
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    return req;
  }
  // The handler is called directly, with no router in front of it. A 404 or a redirect seen by a
  // test is therefore the handler's own decision, not that of something before it.
  Page call(Fn f, const std::string& profileID, const std::string& method, const std::string& target,
            const Fields& form = {}, const Fields& params = {}) {
    http::Request req = request(profileID, method, target, form, params);
    Page p;
    f(h, req, p.res);
    return p;
  }
  Page myTenancy(const std::string& profileID) {
    return call(UITenantPortalTenancyPage, profileID, "GET", "/apply/my-tenancy");
  }
  // Waits first because mail goes out from background tasks; reading the list straight away could
  // miss a message. Returns just the messages that arrived since the previous call: if one was
  // returned before and the server now holds two, the result is the second. Calling it and
  // dropping the result clears the slate for the next count.
  std::vector<std::string> newMails() {
    runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
    auto all = smtp.messages();
    // The min keeps the start within the list, so a remembered count above the current size gives
    // an empty result instead of an iterator past the end.
    std::vector<std::string> out(all.begin() + static_cast<long>(std::min(mailsSeen, all.size())), all.end());
    mailsSeen = all.size();
    return out;
  }
};

// The text of a mail's parts (base64 decoded).
inline std::string mailText(const std::string& msg) {
  std::string out;
  // Walks the message from one base64 header to the next and decodes each part in turn. Parts in
  // another transfer encoding are skipped.
  for (size_t p = msg.find("Content-Transfer-Encoding: base64"); p != std::string::npos;
       p = msg.find("Content-Transfer-Encoding: base64", p + 1)) {
    // The first blank line after the encoding header ends that part's headers, so other headers
    // may stand between the two. Without a blank line there is no content to read and the loop
    // stops.
    size_t start = msg.find("\r\n\r\n", p);
    if (start == std::string::npos) break;
    start += 4;
    // The next boundary line ends the content. Base64 has no dash in its alphabet, so "\r\n--"
    // cannot occur inside the data. When no boundary follows, the rest of the message is taken.
    size_t end = msg.find("\r\n--", start);
    std::string b64;
    // Base64 in mail is wrapped into lines, so the line breaks are dropped before decoding. Text
    // that cannot be decoded adds only an empty line to the result.
    for (char c : msg.substr(start, end == std::string::npos ? std::string::npos : end - start))
      if (c != '\r' && c != '\n') b64 += c;
    out += runtime::base64Decode(b64).value_or("") + "\n";
  }
  return out;
}

// The link and the active tenancy, the rent status against the landlord's figures, one card per
// tenancy.
template <class Env>
void rentStatusAndLink() {
  Portal<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  // The profile's address and those of the tenant records below differ in upper and lower case, so
  // finding the tenancies shows that the address match ignores case.
  const std::string tia = s.profile("Tenant@Example.com", true);
  // Weekly 400.00 from 1 March, two matched credits of 400.00: 4 periods due by 23 March.
  const std::string p1 = s.property(a, "1 Arrears Road");
  s.rent(a, p1, "2025-03-01", 40000);
  const std::string t1 = s.tenancy(a, p1, {s.tenant(a, "tenant@example.com")});
  s.payment(a, t1, 40000, "2025-03-01");
  s.payment(a, t1, 40000, "2025-03-08");
  auto p = s.myTenancy(tia);
  EXPECT_EQ(p.res.status, 200);
  EXPECT_TRUE(p.has(">Arrears</span>"));
  EXPECT_TRUE(p.has("$400.00"));
  EXPECT_TRUE(p.has("$800.00"));
  // Paid and owed are both 800.00 in this set-up, so the plain search for the amount cannot tell
  // them apart. This one ties the figure to the arrears element.
  EXPECT_TRUE(p.has("<span class=\"text-red-700\" data-arrears>$800.00</span>"));
  EXPECT_TRUE(p.has("Rent in arrears: <strong>$800.00</strong> at 1 Arrears Road, Auckland"));
  auto statuses = loadTenantRentStatus(s.h, tia);
  ASSERT_EQ(statuses.size(), 1u);
  // Rent fell due on 1, 8, 15 and 22 March: 4 x 40000 = 160000.
  EXPECT_EQ(statuses[0].ExpectedCents, 160000);
  // The two payments cover the periods of 1 and 8 March, so the oldest unpaid one fell due on 15
  // March, and 23 - 15 = 8 days.
  EXPECT_EQ(statuses[0].DaysInArrears, 8);
  EXPECT_EQ(statuses[0].OwnerName, "Lana Lord");

  // Monthly at a weekly 450.00, nothing paid: one month of 1,950.00 due.
  const std::string p2 = s.property(a, "2 Monthly Street");
  s.rent(a, p2, "2025-03-01", 45000, "monthly");
  const std::string t2 = s.tenancy(a, p2, {s.tenant(a, "TENANT@example.com")});
  // A rent rise on 15 March: 2 x 400.00 + 2 x 450.00 paid settles every period.
  const std::string p3 = s.property(a, "3 Rise Avenue");
  s.rent(a, p3, "2025-03-01", 40000);
  s.rent(a, p3, "2025-03-15", 45000);
  const std::string t3 = s.tenancy(a, p3, {s.tenant(a, "tenant@example.com")});
  s.payment(a, t3, 40000, "2025-03-01");
  s.payment(a, t3, 40000, "2025-03-08");
  s.payment(a, t3, 45000, "2025-03-15");
  s.payment(a, t3, 45000, "2025-03-22");
  statuses = loadTenantRentStatus(s.h, tia);
  ASSERT_EQ(statuses.size(), 3u);
  // Records come ordered by address, so the leading house numbers fix the indexes: 1 Arrears Road
  // is 0, 2 Monthly Street is 1 and 3 Rise Avenue is 2.
  EXPECT_EQ(statuses[1].TenancyID, t2);
  EXPECT_EQ(statuses[1].ArrearsCents, 195000);
  EXPECT_EQ(statuses[1].Frequency, "monthly");
  EXPECT_EQ(statuses[2].TenancyID, t3);
  EXPECT_EQ(statuses[2].ArrearsCents, 0);
  // The weekly figure is the rent in force today, the 450.00 that began on 15 March, although the
  // first two periods were charged at 400.00.
  EXPECT_EQ(statuses[2].WeeklyRentCents, 45000);
  p = s.myTenancy(tia);
  EXPECT_TRUE(p.has("$1,950.00"));
  // Each card lists its own payments, not one list on every card.
  EXPECT_EQ(statuses[0].RecentPayments.size(), 2u);
  EXPECT_EQ(statuses[1].RecentPayments.size(), 0u);
  EXPECT_EQ(statuses[2].RecentPayments.size(), 4u);
  EXPECT_EQ(statuses[2].RecentPayments.front().Date, "2025-03-22");

  // Hidden: unverified profile's address match, a record of another profile, a draft, ended yesterday.
  const std::string ned = s.profile("ned@example.com", false);
  const std::string other = s.profile("other@example.com", true);
  const std::string p4 = s.property(a, "4 Hidden Lane");
  s.rent(a, p4, "2025-03-01", 40000);
  // Ned's address is the same as the record's, but his profile is unverified, so the match must
  // not count. If it did, anyone could claim a tenancy by typing its tenant's address.
  s.tenancy(a, p4, {s.tenant(a, "ned@example.com")});
  // This record carries Tia's address but is tied to another profile by id. The tie wins: Tia does
  // not see the tenancy, and the other profile sees this one alone.
  s.tenancy(a, p4, {s.tenant(a, "tenant@example.com", other)});
  s.tenancy(a, p4, {s.tenant(a, "tenant@example.com")}, {.activated = false});
  s.tenancy(a, p4, {s.tenant(a, "tenant@example.com")}, {.end = "2025-03-22"});
  // Shown: ending today on the property's date; two linked records of one tenancy give one card.
  const std::string p5 = s.property(b, "5 Today Close");
  // One record is linked through the address and the other through the profile id with a foreign
  // address. Both lead to the same tenancy, so a join that did not remove duplicates would give
  // two cards and a count of five.
  const std::string t5 =
      s.tenancy(b, p5, {s.tenant(b, "tenant@example.com"), s.tenant(b, "x@example.com", tia)}, {.end = "2025-03-23"});
  statuses = loadTenantRentStatus(s.h, tia);
  ASSERT_EQ(statuses.size(), 4u);
  EXPECT_EQ(statuses[3].TenancyID, t5);
  // No rent was seeded for this property. The tenancy is still listed, with a rent of zero, and
  // its card says that the details are not available.
  EXPECT_EQ(statuses[3].WeeklyRentCents, 0);
  EXPECT_TRUE(loadTenantRentStatus(s.h, ned).empty());
  EXPECT_TRUE(loadTenantRentStatus(s.h, other).size() == 1u);
  // The maintenance form's tenancies: the same link and dates, by address.
  auto options = loadTenantActiveTenancies(s.h, tia);
  ASSERT_EQ(options.size(), 4u);
  EXPECT_EQ(options[3].OwnerEmail, "bob@example.com");
  EXPECT_EQ(options[0].Address, "1 Arrears Road, Auckland");
  p = s.myTenancy(tia);
  // The marker appears once on each card, so the count equals the number of tenancies shown.
  EXPECT_EQ(p.count("data-receipts"), 4u);
  EXPECT_TRUE(p.has("Rent details not available."));
  // The neighbourhood link carries the address.
  EXPECT_TRUE(p.has("/apply/neighbourhood?address=1+Arrears+Road%2C+Auckland"));
  // A redirect's flash key shows in the shell's banner; words of a link's own do not.
  EXPECT_TRUE(
      s.call(UITenantPortalTenancyPage, tia, "GET", "/apply/my-tenancy?flash=flash.message_sent").has("Message sent"));
  EXPECT_TRUE(s.call(UITenantPortalTenancyPage, tia, "GET", "/apply/my-tenancy?flash=ERR:flash.message_send_failed")
                  .has("Could not send the message"));
  EXPECT_FALSE(s.call(UITenantPortalTenancyPage, tia, "GET", "/apply/my-tenancy?flash=Call+0800+SCAM").has("SCAM"));
  // Without a profile the page sends to the sign-in.
  EXPECT_EQ(s.myTenancy("").location(), "/apply/login?next=/apply/my-tenancy");
  // A profile without a tenancy sees the notice.
  EXPECT_TRUE(s.myTenancy(ned).has("No active tenancy found"));
}

// An Australian tenancy: its own bond authority and its own date.
// A card's recent payments: the newest of the tenancy's matched credits, newest first, as the
// transactions stand after each kind of change (a date moved, a match moved to another tenancy, a
// match suggested rather than made, a debit, a transaction removed); the owner's other tenancies
// and another owner's keep theirs.
// A tenancy that has not started says when it starts and what is due first, on its card and not
// as "Up to date"; once it has started, neither.
template <class Env>
void futureTenancy() {
  Portal<Env> s;
  const std::string a = s.env.ownerA;
  const std::string tia = s.profile("tia@example.com", true);
  const std::string p = s.property(a, "9 Future Road");
  // The rent starts on the same day as the tenancy, so both the start date and the first due date
  // are 1 April, still nine days ahead on the test clock.
  s.rent(a, p, "2025-04-01", 50000, "fortnightly");
  s.tenancy(a, p, {s.tenant(a, "tia@example.com")}, {.start = "2025-04-01"});
  auto statuses = loadTenantRentStatus(s.h, tia);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].StartsOn, "2025-04-01");
  EXPECT_EQ(statuses[0].FirstDueDate, "2025-04-01");
  EXPECT_EQ(statuses[0].FirstDueCents, 100000);  // a fortnight at 500.00 a week
  auto page = s.myTenancy(tia);
  EXPECT_TRUE(page.has(">Starts 1 Apr 2025</span>"));
  EXPECT_TRUE(page.has("Your tenancy starts on 1 Apr 2025. Your first rent, $1,000.00, is due on 1 Apr 2025."));
  // Nothing is owed before the start, so a balance of zero alone would read as "Up to date". The
  // future start has to take precedence.
  EXPECT_FALSE(page.has("Up to date"));
  // The dashboard's tile says it too.
  EXPECT_TRUE(s.call(UIApplicantDashboard, tia, "GET", "/apply/dashboard")
                  .has("Your tenancy at 9 Future Road, Auckland starts on 1 Apr 2025."));
  // Started (the property's today is its first day): the balance as before.
  s.env.clock.Set(nzdt(31, 23) + std::chrono::hours(2));
  statuses = loadTenantRentStatus(s.h, tia);
  ASSERT_EQ(statuses.size(), 1u);
  EXPECT_EQ(statuses[0].StartsOn, "");
  page = s.myTenancy(tia);
  EXPECT_FALSE(page.has("data-tenancy-starts"));
  EXPECT_TRUE(s.call(UIApplicantDashboard, tia, "GET", "/apply/dashboard").has("View your rent balance"));
}

template <class Env>
void recentPayments() {
  Portal<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  const std::string tia = s.profile("tenant@example.com", true);
  const std::string p1 = s.property(a, "1 Recent Road"), p2 = s.property(a, "2 Recent Road");
  s.rent(a, p1, "2025-01-01", 40000);
  s.rent(a, p2, "2025-01-01", 40000);
  const std::string t1 = s.tenancy(a, p1, {s.tenant(a, "tenant@example.com")});
  const std::string t2 = s.tenancy(a, p2, {s.tenant(a, "tenant@example.com")});
  std::vector<std::string> txns;
  // Twelve credits on the odd days from 1 to 23 January, each a cent more than the last: 40000 on
  // the 1st up to 40011 on the 23rd. The amount identifies the payment even after its date is
  // changed. All are dated before the tenancy's start on 1 March and still belong on its card.
  for (int week = 0; week < 12; ++week)
    txns.push_back(s.payment(a, t1, 40000 + week, fmt::format("2025-01-{:02d}", 1 + 2 * week)));
  s.payment(b, s.tenancy(b, s.property(b, "9 Other Road"), {s.tenant(b, "tenant@example.com")}), 50000, "2025-02-01");
  // The debit is newer than every credit, so it would head the list if debits were not left out.
  s.payment(a, t1, -40000, "2025-01-30");
  // Reloads the status on each call, so it shows the rows as they stand at that moment. Each
  // payment becomes "date cents". An empty result can mean a tenancy without payments or one that
  // was not found.
  const auto dates = [&](const std::string& tenancyID) {
    std::vector<std::string> out;
    for (const auto& st : loadTenantRentStatus(s.h, tia))
      if (st.TenancyID == tenancyID)
        for (const auto& r : st.RecentPayments) out.push_back(r.Date + " " + std::to_string(r.AmountCents));
    return out;
  };
  // Rebuilds the seeded amount from the day: the 23rd gives 40000 + 22 / 2 = 40011. It holds for
  // odd days only, so a payment whose date was moved has to be written out by hand.
  const auto days = [](std::initializer_list<int> ds) {
    std::vector<std::string> out;
    for (int d : ds) out.push_back(fmt::format("2025-01-{:02d} {}", d, 40000 + (d - 1) / 2));
    return out;
  };
  // Of the twelve credits the ones on the 3rd and the 1st fall outside the cap of kTenantPayments,
  // which is 10.
  EXPECT_EQ(dates(t1), days({23, 21, 19, 17, 15, 13, 11, 9, 7, 5})) << "the ten newest credits, newest first";
  EXPECT_TRUE(dates(t2).empty());

  // The newest moved back to the oldest's day, a match moved to the other tenancy, one only
  // suggested, one removed: each card as its matched credits now stand.
  s.h.DB->WithAdmin([&](store::Querier& q) {
    // Indexes follow the seeding order: 11 is the 23rd, 10 the 21st, 9 the 19th and 8 the 17th.
    // Each gets a different kind of change.
    EXPECT_TRUE(ledger::EditLine(q, a, txns[11], {.TxnDate = "2025-01-02"}));
    EXPECT_TRUE(ledger::Match(q, a, txns[10], ledger::MatchTo{t2}, ledger::Rematch::Replace));
    moneyfixture::lineStatusAlone(q, a, txns[9], "suggested");
    EXPECT_EQ(ledger::DeleteLine(q, a, txns[8]), ledger::Deleted::Done);
  });
  // With one match moved away, one merely suggested and one line deleted, nine credits remain.
  // That is below the cap, so the 3rd and the 1st come back into view.
  std::vector<std::string> want = days({15, 13, 11, 9, 7, 5, 3});
  // The moved payment keeps its 40011 but now sorts by its new date, between the 3rd and the 1st.
  want.push_back("2025-01-02 40011");
  want.push_back("2025-01-01 40000");
  EXPECT_EQ(dates(t1), want);
  // The re-matched payment leaves the first tenancy's card and appears on the second's, so it is
  // counted once.
  EXPECT_EQ(dates(t2), days({21}));
}

template <class Env>
void australianTenancy() {
  Portal<Env> s;
  const std::string a = s.env.ownerA;
  const std::string tia = s.profile("tia@example.com", true);
  const std::string p = s.property(a, "9 Harbour St", "Sydney", "AU", "NSW");
  s.rent(a, p, "2025-03-01", 50000);
  const std::string t = s.tenancy(a, p, {s.tenant(a, "tia@example.com")});
  // A bond that is recorded but not lodged brings up the notice, and the state NSW decides which
  // authority the notice names.
  s.exec("UPDATE tenancies SET bond_amount_cents = 200000, bond_lodged = false WHERE id = $1::uuid", {t});
  auto page = s.myTenancy(tia);
  EXPECT_TRUE(
      page.has("Bond has not been lodged with NSW Fair Trading - Rental Bonds Online for 9 Harbour St, Sydney"));
  EXPECT_FALSE(page.has("Tenancy Services"));
  EXPECT_TRUE(page.has("$2,000.00"));
  // 23 March 10:00 in Auckland is 23 March 08:00 in Sydney: an end date of 23 March is today there.
  s.exec("UPDATE tenancies SET end_date = '2025-03-23' WHERE id = $1::uuid", {t});
  EXPECT_EQ(loadTenantRentStatus(s.h, tia).size(), 1u);
  // At 23 March 01:00 in Auckland it is still 22 March in Sydney: an end date of the 22nd is today
  // there, though yesterday in New Zealand.
  s.env.clock.Set(nzdt(23, 1));
  s.exec("UPDATE tenancies SET end_date = '2025-03-22' WHERE id = $1::uuid", {t});
  EXPECT_EQ(loadTenantRentStatus(s.h, tia).size(), 1u);
}

// The message post, the newest 50 shown, only shown landlord messages read, one mail per ten minutes.
template <class Env>
void messages() {
  Portal<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  const std::string tia = s.profile("tia@example.com", true);
  const std::string p = s.property(a, "12 Example Street");
  const std::string t = s.tenancy(a, p, {s.tenant(a, "tia@example.com")});
  const std::string theirs = s.tenancy(b, s.property(b, "8 Other Road"), {s.tenant(b, "someone@example.com")});
  // Every post is made as Tia, so a tenancy of someone else is refused because of who she is.
  auto post = [&](const std::string& tenancy, const std::string& body) {
    return s.call(UITenantPortalTenancyMessagePost, tia, "POST", "/apply/my-tenancy/message",
                  {{"tenancy_id", tenancy}, {"body", body}});
  };
  struct Case {
    std::string tenancy, body, flash;
  };
  // The first three ids are malformed: 35 characters, 37 characters, and a "g" that is no hex
  // digit. They are turned away before any lookup could match them. The fourth is well formed but
  // belongs to another landlord's tenancy, and gets a different message. All four answer with a
  // redirect and not with a 422 page.
  const Case refused[] = {
      {t.substr(0, 35), "Hello", "ERR:flash.message_empty"},
      {t + "0", "Hello", "ERR:flash.message_empty"},
      {"g" + t.substr(1), "Hello", "ERR:flash.message_empty"},
      {theirs, "Hello", "ERR:flash.message_send_failed"},
  };
  for (const auto& c : refused) {
    auto r = post(c.tenancy, c.body);
    EXPECT_EQ(r.res.status, 303) << c.flash;
    EXPECT_EQ(r.location(), "/apply/my-tenancy?flash=" + c.flash) << c.tenancy;
  }
  // A message of nothing but whitespace counts as empty after trimming. Because the tenancy is
  // valid, the page is shown again with the error in place.
  auto blank = post(t, " \n\t ");
  EXPECT_EQ(blank.res.status, 422);
  EXPECT_TRUE(blank.has("Message cannot be empty"));
  // Too long: the page again with the message by the tenancy's box and the text as typed.
  auto tooLong = post(t, std::string(5001, 'x'));
  EXPECT_EQ(tooLong.res.status, 422);
  EXPECT_TRUE(tooLong.has("Message: at most 5000 characters, please."));
  EXPECT_TRUE(tooLong.has(">" + std::string(5001, 'x') + "</textarea>"));
  // Checked after all the refusals together: none of them may have left a row or sent a mail.
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenancy_messages"), "0");
  EXPECT_TRUE(s.newMails().empty());

  // Upper-case id: the same tenancy, stored lower case; five posts in a minute give one mail.
  std::string upper = t;
  // toupper is undefined for negative values, hence the cast to unsigned char first.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(post(upper, "  Tap is\nleaking  ").location(), "/apply/my-tenancy?flash=flash.message_sent");
  // Spaces around the text are trimmed and the line break inside it is kept. The tenant's own
  // message is stored as already read by the tenant, so it does not count as unread on their side.
  EXPECT_EQ(s.one("SELECT tenancy_id::text || '|' || sender_role || '|' || body || '|' || "
                  "CASE WHEN read_by_tenant_at IS NULL THEN 'unread' ELSE 'read' END FROM tenancy_messages"),
            t + "|tenant|Tap is\nleaking|read");
  // The four further posts fall within 40 seconds of the first, well inside the ten minutes in
  // which the landlord is not mailed again.
  for (int i = 0; i < 4; ++i) {
    s.env.clock.Advance(std::chrono::seconds(10));
    post(t, "More " + std::to_string(i));
  }
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("Subject: New message about your tenancy"));
  EXPECT_THAT(mails[0], HasSubstr("lana@example.com"));
  EXPECT_THAT(mailText(mails[0]), HasSubstr("https://tallowbrook.test/app/tenancies/" + t + "/inbox"));
  // Ten minutes on, the next message tells the landlord again.
  s.env.clock.Advance(std::chrono::minutes(11));
  post(t, "Later");
  EXPECT_EQ(s.newMails().size(), 1u);

  // 60 messages: the newest 50 shown, the last posted at the bottom.
  s.exec("DELETE FROM tenancy_messages", {});
  // The clock goes back to 23 March 10:00. The messages below are dated 22 March from 10:01 to
  // 11:00, so all of them lie in the past when the page is opened.
  s.env.clock.Set(nzdt(23, 10));
  // Odd numbers come from the landlord and even ones from the tenant. Adding 1000 gives every
  // label the same width, so no label is the beginning of another.
  for (int i = 1; i <= 60; ++i) {
    s.exec(
        "INSERT INTO tenancy_messages (owner_id, tenancy_id, sender_role, body, created_at) VALUES ($1::uuid, "
        "$2::uuid, $3, $4, $5)",
        {a, t, i % 2 ? "owner" : "tenant", "msg-" + std::to_string(1000 + i), nzdt(22, 10) + std::chrono::minutes(i)});
  }
  // Opening the page is also what marks the landlord's messages as read, so it must come before
  // the count of unread ones.
  auto page = s.myTenancy(tia);
  EXPECT_FALSE(page.has("msg-1010<"));
  EXPECT_TRUE(page.has("msg-1011<"));
  EXPECT_TRUE(page.has("msg-1060<"));
  EXPECT_LT(page.res.body.find("msg-1059<"), page.res.body.find("msg-1060<"));
  // The landlord's shown messages are read; the ten older ones stay unread.
  EXPECT_EQ(
      s.one("SELECT COUNT(*)::text FROM tenancy_messages WHERE sender_role = 'owner' AND read_by_tenant_at IS NULL"),
      "5");

  // The time of a landlord message: day and time within six days, else the date.
  s.exec("DELETE FROM tenancy_messages", {});
  using namespace std::chrono;
  // 1 March 23:30 UTC is 2 March 12:30 in Auckland, so the label also shows that the property's
  // zone is used for the day.
  s.exec(
      "INSERT INTO tenancy_messages (owner_id, tenancy_id, sender_role, body, created_at) VALUES ($1::uuid, "
      "$2::uuid, 'owner', 'Hi', $3)",
      {a, t, sys_days{year{2025} / March / 1} + hours(23) + minutes(30)});
  // 4 March 14:00 in Auckland, two days after the message, so the time of day is still shown.
  s.env.clock.Set(sys_days{year{2025} / March / 4} + hours(1));
  EXPECT_TRUE(s.myTenancy(tia).has("Landlord \u00b7 2 Mar 12:30pm"));
  // 10 March 14:00 in Auckland, eight days after the message, so the label changes to the date
  // with its year.
  s.env.clock.Set(sys_days{year{2025} / March / 10} + hours(1));
  EXPECT_TRUE(s.myTenancy(tia).has("Landlord \u00b7 2 Mar 2025"));
}

// The receipt of a payment, its name and headers, refusals, and the receipt preference.
template <class Env>
void receipts() {
  Portal<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  const std::string tia = s.profile("tia@example.com", true);
  const std::string p = s.property(a, "12 Example Street");
  s.rent(a, p, "2025-03-01", 45000);
  const std::string t = s.tenancy(a, p, {s.tenant(a, "tia@example.com")});
  const std::string txn = s.payment(a, t, 45000, "2025-03-05");
  // The route parameter holds the id together with its ".pdf" ending, which the handler has to
  // take off before it looks the payment up.
  auto get = [&](const std::string& id) {
    return s.call(UITenantPortalReceiptPDF, tia, "GET", "/apply/receipt/" + id + ".pdf", {},
                  {{"txnFile", id + ".pdf"}});
  };
  auto r = get(txn);
  ASSERT_EQ(r.res.status, 200) << r.res.body;
  EXPECT_EQ(r.res.headers.Get("Content-Type"), "application/pdf");
  EXPECT_THAT(r.res.headers.Get("Content-Disposition"),
              ::testing::StartsWith(
                  "inline; filename=\"Rent Receipt - 12 Example Street, Auckland 1010 - 2025-03-05.pdf\"; filename*="));
  EXPECT_EQ(r.res.headers.Get("Cache-Control"), "private, no-store");
  {
    // The process id in the name keeps test processes that run at the same time from writing to
    // the same file.
    auto path = std::filesystem::temp_directory_path() / ("tb-tenant-rr-" + std::to_string(::getpid()) + ".pdf");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before pdftotext opens it.
    std::ofstream(path, std::ios::binary) << r.res.body;
    std::string text;
    // The text checks need the pdftotext program. If it is not installed the shell's error is
    // discarded, the text stays empty and the checks below fail.
    if (FILE* f = ::popen(("pdftotext " + path.string() + " - 2>/dev/null").c_str(), "r")) {
      char buf[4096];
      for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
      ::pclose(f);
    }
    std::filesystem::remove(path);
    EXPECT_THAT(text, HasSubstr("RENT RECEIPT"));
    // The receipt number is the first eight characters of the transaction's id.
    EXPECT_THAT(text, HasSubstr("Receipt #: RR-" + txn.substr(0, 8)));
    EXPECT_THAT(text, HasSubstr("Date: 5 March 2025"));
    // The amount to the cent, as on the landlord's receipts.
    EXPECT_THAT(text, HasSubstr("Amount:\n\n$450.00\n"));
  }
  // Upper case finds it; quotes and line breaks of the address never reach the header.
  std::string upper = txn;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(get(upper).res.status, 200);
  s.exec("UPDATE properties SET address_line1 = $2 WHERE id = $1::uuid", {p, "12 \"A\"\r\nX"});
  const std::string disposition = get(txn).res.headers.Get("Content-Disposition");
  EXPECT_EQ(disposition.find('\r'), std::string::npos);
  EXPECT_EQ(disposition.find('\n'), std::string::npos);
  // Each quote becomes an underscore, and the carriage return and the line feed each become a
  // dash: 12 "A", CR, LF, X turns into 12 _A_--X. A raw line break here would end the header, and
  // a raw quote would end the file name.
  EXPECT_THAT(disposition, HasSubstr("filename=\"Rent Receipt - 12 _A_--X, Auckland 1010 - 2025-03-05.pdf\""));
  // A debit, another's payment, a malformed id: 404.
  const std::string debit = s.payment(a, t, -45000, "2025-03-06");
  EXPECT_EQ(get(debit).res.status, 404);
  const std::string theirs =
      s.payment(b, s.tenancy(b, s.property(b, "8 Other Road"), {s.tenant(b, "x@example.com")}), 45000, "2025-03-05");
  EXPECT_EQ(get(theirs).res.status, 404);
  EXPECT_EQ(get("1234").res.body, "404 page not found\n");
  // An ended tenancy's receipt still works.
  s.exec("UPDATE tenancies SET end_date = '2025-03-10' WHERE id = $1::uuid", {t});
  EXPECT_EQ(get(txn).res.status, 200);
  // Makes the tenancy active again for the preference checks that follow, which post to it and
  // read the page.
  s.exec("UPDATE tenancies SET end_date = NULL WHERE id = $1::uuid", {t});

  auto pref = [&](const std::string& tenancy, const std::string& value) {
    return s.call(UITenantPortalReceiptPrefPost, tia, "POST", "/apply/my-tenancy/receipt-pref",
                  {{"tenancy_id", tenancy}, {"pref", value}});
  };
  // Values are compared exactly, so the capital R makes this an unknown one.
  auto unknown = pref(t, "Receive");
  EXPECT_EQ(unknown.res.status, 422);
  EXPECT_TRUE(unknown.has("Receipts: choose one of unset, receive, do_not_receive."));
  auto ok = pref(t, "do_not_receive");
  EXPECT_EQ(ok.res.status, 303);
  EXPECT_EQ(ok.location(), "/apply/my-tenancy");
  // The row also records that the choice was made through the tenant portal.
  EXPECT_EQ(s.one("SELECT tenant_receipt_pref || '|' || tenant_receipt_pref_set_by FROM tenancies WHERE id = $1::uuid",
                  {t}),
            "do_not_receive|tenant_portal");
  EXPECT_TRUE(s.myTenancy(tia).has("Receipts are off.</span> You have opted out."));
  // Another's tenancy and a malformed id change nothing.
  const std::string theirTenancy =
      s.one("SELECT tenancy_id::text FROM transaction_matches WHERE transaction_id = $1::uuid", {theirs});
  // A refused id gets the same redirect as a success, so the status says nothing here. The count
  // over all tenancies shows that no row was changed.
  EXPECT_EQ(pref(theirTenancy, "receive").res.status, 303);
  EXPECT_EQ(pref("nope", "receive").res.status, 303);
  EXPECT_EQ(s.one("SELECT COUNT(*)::text FROM tenancies WHERE tenant_receipt_pref = 'receive'"), "0");
}

// Shared documents and the tenancy agreement; the rest is not the tenant's.
template <class Env>
void documents() {
  Portal<Env> s;
  const std::string a = s.env.ownerA;
  const std::string tia = s.profile("tia@example.com", true);
  const std::string p = s.property(a, "12 Example Street");
  const std::string t = s.tenancy(a, p, {s.tenant(a, "tia@example.com")});
  // Every document belongs to owner A, and an empty tenancy is stored as NULL. Only the row is
  // written, with no object in the store, because a download merely redirects to a presigned
  // address.
  auto doc = [&](const std::string& tenancy, const std::string& type, int shared, const std::string& name) {
    std::string id = runtime::New();
    s.exec(
        "INSERT INTO documents (id, owner_id, tenancy_id, s3_key, filename, content_type, size_bytes, doc_type, "
        "shared_with_tenant) VALUES ($1::uuid, $2::uuid, NULLIF($3, '')::uuid, $4, $5, 'application/pdf', 10, $6, $7)",
        {id, a, tenancy, a + "/docs/" + id + "/f.pdf", name, type, shared});
    return id;
  };
  // The agreement is not marked as shared. Its type alone makes it visible to the tenant, and the
  // page shows it under a fixed label and not under its file name.
  const std::string agreement = doc(t, "tenancy_agreement", 0, "lease.pdf");
  const std::string shared = doc(t, "other", 1, "Smoke alarm check.pdf");
  const std::string privateDoc = doc(t, "other", 0, "Landlord notes.pdf");
  // Marked as shared but tied to no tenancy, so there is no tenant it could belong to.
  const std::string loose = doc("", "other", 1, "Loose.pdf");
  auto get = [&](const std::string& id) {
    return s.call(UITenantPortalTenancyDocDownload, tia, "GET", "/apply/documents/tenancy/" + id, {}, {{"docID", id}});
  };
  auto page = s.myTenancy(tia);
  EXPECT_TRUE(page.has("Signed tenancy agreement"));
  EXPECT_TRUE(page.has("Smoke alarm check.pdf"));
  EXPECT_FALSE(page.has("Landlord notes.pdf"));
  EXPECT_FALSE(page.has("Loose.pdf"));
  EXPECT_EQ(get(agreement).res.status, 302);
  EXPECT_THAT(get(shared).location(), HasSubstr("https://docs.test/" + a + "/docs/" + shared));
  EXPECT_EQ(get(privateDoc).res.status, 404);
  EXPECT_EQ(get(loose).res.status, 404);
  EXPECT_EQ(get(shared.substr(1)).res.status, 404);
  // Another profile reaches none of them.
  const std::string ned = s.profile("ned@example.com", true, "Ned");
  // Ned gets a real tenancy with the other owner, so the 404s below come from the documents not
  // being his and not from his having no tenancy at all.
  s.tenancy(s.env.ownerB, s.property(s.env.ownerB, "8 Other Road"), {s.tenant(s.env.ownerB, "ned@example.com")});
  for (const auto& id : {agreement, shared})
    EXPECT_EQ(s.call(UITenantPortalTenancyDocDownload, ned, "GET", "/apply/documents/tenancy/" + id, {},
                     {{"docID", id}})
                  .res.status,
              404);
  // Left to the end, since every later download would fail as well. Without a store the answer is
  // 503, even for a document the tenant may see.
  s.h.DocumentStore = nullptr;
  EXPECT_EQ(get(agreement).res.status, 503);
}

// The inspection page, the acknowledgement inside the seven days (once), the closed window, the
// photos, and another profile kept out.
template <class Env>
void inspections() {
  Portal<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  const std::string tia = s.profile("tia@example.com", true, "Tia Tenant");
  const std::string ned = s.profile("ned@example.com", true, "Ned");
  const std::string p = s.property(a, "12 Example Street");
  const std::string t = s.tenancy(a, p, {s.tenant(a, "tia@example.com")});
  s.tenancy(b, s.property(b, "8 Other Road"), {s.tenant(b, "ned@example.com")});
  // Completed 26 February 15:07 New Zealand time, sign-off asked for.
  const store::TimePoint done = nzdt(26, 15, 7) - std::chrono::hours(24 * 28);  // 26 Feb (March 26 less 28 days)
  // Each call adds another inspection with the same completion time. That lets the closed window
  // be tested on one that was not acknowledged.
  auto inspection = [&] {
    std::string id = runtime::New();
    s.exec(
        "INSERT INTO inspections (id, owner_id, property_id, tenancy_id, inspection_date, inspection_type, status, "
        "completed_at, signoff_requested_at) VALUES ($1::uuid, $2::uuid, $3::uuid, $4::uuid, '2025-02-26', 'routine', "
        "'completed', $5, $5)",
        {id, a, p, t, done});
    return id;
  };
  const std::string insp = inspection();
  const std::string item = runtime::New(), other = runtime::New(), page = runtime::New();
  // The text contains zero bytes, so its length is given: 8 bytes of PNG signature, 4 of chunk
  // length and 4 of chunk name make 16. Without the length the string would end at the first zero.
  const std::string png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
  s.docs.PutObject(a + "/insp/photo.png", "image/png", png);
  // An HTML page kept under a .png key and an image content type. It shows that the photo route
  // decides by the bytes and not by the name or the declared type.
  s.docs.PutObject(a + "/insp/page.png", "image/png", "<html><script>alert(1)</script></html>");
  s.exec(
      "INSERT INTO inspection_items (id, owner_id, inspection_id, room, condition, notes, photo_key, photo_size, "
      "created_at) VALUES ($1::uuid, $2::uuid, $3::uuid, 'lounge', 'good', 'Clean', $4, 16, $5)",
      {item, a, insp, a + "/insp/photo.png", done - std::chrono::hours(2)});
  s.exec(
      "INSERT INTO inspection_items (id, owner_id, inspection_id, room, condition, photo_key, photo_size, created_at) "
      "VALUES ($1::uuid, $2::uuid, $3::uuid, 'bathroom', 'fair', $4, 30, $5)",
      {other, a, insp, a + "/insp/page.png", done - std::chrono::hours(1)});
  auto view = [&](const std::string& who, const std::string& id) {
    return s.call(UITenantPortalInspectionView, who, "GET", "/apply/inspections/" + id, {}, {{"id", id}});
  };
  auto ack = [&](const std::string& who, const std::string& id, const std::string& comment) {
    return s.call(UITenantPortalInspectionAcknowledge, who, "POST", "/apply/inspections/" + id + "/acknowledge",
                  {{"tenant_comment", comment}}, {{"id", id}});
  };
  auto photo = [&](const std::string& who, const std::string& id, const std::string& itemID) {
    return s.call(UITenantPortalInspectionItemPhoto, who, "GET",
                  "/apply/inspections/" + id + "/items/" + itemID + "/photo", {}, {{"id", id}, {"itemID", itemID}});
  };
  // 6 days and 23 hours after completion, one hour before the window closes. In Auckland this is 5
  // March 14:07, the time that the acknowledgement shows further down.
  s.env.clock.Set(done + std::chrono::hours(6 * 24 + 23));
  auto v = view(tia, insp);
  ASSERT_EQ(v.res.status, 200) << v.res.body;
  EXPECT_TRUE(v.has("Confirm you have reviewed this inspection"));
  EXPECT_TRUE(v.has("action=\"/apply/inspections/" + insp + "/acknowledge\""));
  // The lounge item was created first, yet the bathroom stands first on the page, so the order is
  // not that of creation.
  EXPECT_LT(v.res.body.find(">Bathroom<"), v.res.body.find(">Lounge / Living<"));
  // The card lists it as waiting, and the attention box links it.
  EXPECT_TRUE(s.myTenancy(tia).has("Signoff needed"));

  // 1,001 characters are refused with the page as typed and nothing recorded; 1,000 are kept
  // whole; the second post changes nothing.
  std::string comment;
  // Each character takes two bytes, so 1001 of them are 2002 bytes. A limit counted in bytes would
  // refuse comments of half the permitted length.
  for (int i = 0; i < 1001; ++i) comment += "\xc4\x81";  // U+0101
  auto refused = ack(tia, insp, comment);
  EXPECT_EQ(refused.res.status, 422);
  EXPECT_TRUE(refused.has("Comment: at most 1000 characters, please."));
  EXPECT_TRUE(refused.has(">" + comment + "</textarea>"));
  EXPECT_EQ(s.one("SELECT COALESCE(tenant_acknowledged_at::text, 'none') FROM inspections WHERE id = $1::uuid", {insp}),
            "none");
  // 2000 bytes are exactly 1000 characters, the longest comment accepted, and the cut does not
  // split a character.
  comment.resize(2000);
  auto r = ack(tia, insp, comment);
  EXPECT_EQ(r.location(), "/apply/inspections/" + insp + "?flash=flash.inspection_acknowledged");
  EXPECT_EQ(s.one("SELECT length(tenant_comment)::text FROM inspections WHERE id = $1::uuid", {insp}), "1000");
  EXPECT_EQ(
      s.one("SELECT tenant_ack_name || '|' || tenant_acknowledged_by::text || '|' || tenant_ack_ip FROM inspections "
            "WHERE id = $1::uuid",
            {insp}),
      "Tia Tenant|" + tia + "|127.0.0.9");
  const std::string first = s.one("SELECT tenant_acknowledged_at::text FROM inspections WHERE id = $1::uuid", {insp});
  // The minute makes an overwrite visible: if the second post were stored, the recorded time would
  // differ from the first.
  s.env.clock.Advance(std::chrono::minutes(1));
  EXPECT_EQ(ack(tia, insp, "again").location(),
            "/apply/inspections/" + insp + "?flash=ERR:flash.inspection_ack_unchanged");
  EXPECT_EQ(s.one("SELECT tenant_acknowledged_at::text FROM inspections WHERE id = $1::uuid", {insp}), first);
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  v = view(tia, insp);
  EXPECT_TRUE(v.has("You acknowledged this inspection at 05 Mar 2025 02:07pm"));
  // The signed link of the same inspection shows the one acknowledgement.
  const std::string tok = inspectionViewToken(s.cfg.SecretKey, insp, "tia@example.com", s.h.clock());
  // The request has no profile. The signed token alone opens the inspection, and it has to show
  // the same acknowledgement that the portal recorded.
  http::Request lreq = s.request("", "GET", "/i/" + tok, {}, {{"token", tok}});
  Page link;
  UIInspectionByToken(s.h, lreq, link.res);
  EXPECT_TRUE(link.has("You acknowledged this inspection at")) << link.res.body.substr(0, 400);

  // At seven days the window has closed: nothing stored, the closed message.
  const std::string late = inspection();
  // Exactly seven days after completion already counts as closed, so the last moment that is
  // accepted lies just before it.
  s.env.clock.Set(done + std::chrono::hours(7 * 24));
  EXPECT_EQ(ack(tia, late, "late").location(), "/apply/inspections/" + late + "?flash=ERR:flash.inspection_ack_closed");
  EXPECT_EQ(s.one("SELECT COALESCE(tenant_acknowledged_at::text, 'none') FROM inspections WHERE id = $1::uuid", {late}),
            "none");
  EXPECT_TRUE(view(tia, late).has("The 7-day window to acknowledge this inspection has closed."));

  // Photos: a picture inline, a page as a download of unknown type; no session, another profile: 404.
  auto ph = photo(tia, insp, item);
  EXPECT_EQ(ph.res.status, 200);
  EXPECT_EQ(ph.res.headers.Get("Content-Type"), "image/png");
  EXPECT_EQ(ph.res.headers.Get("Cache-Control"), "private, max-age=3600");
  EXPECT_THAT(ph.res.headers.Get("Content-Disposition"), ::testing::StartsWith("inline"));
  // The HTML goes out as a download of unknown type with sniffing turned off, so a browser will
  // not run its script in the site's context.
  auto html = photo(tia, insp, other);
  EXPECT_EQ(html.res.headers.Get("Content-Type"), "application/octet-stream");
  EXPECT_THAT(html.res.headers.Get("Content-Disposition"), ::testing::StartsWith("attachment"));
  EXPECT_EQ(html.res.headers.Get("X-Content-Type-Options"), "nosniff");
  EXPECT_EQ(photo("", insp, item).res.status, 404);
  EXPECT_EQ(photo(ned, insp, item).res.status, 404);
  EXPECT_EQ(view(ned, insp).res.status, 404);
  // Ned gets a 404 and not the redirect for a closed window, so whose inspection it is gets
  // decided before the dates are looked at.
  EXPECT_EQ(ack(ned, late, "x").res.status, 404);
  EXPECT_EQ(view(tia, "1234").res.body, "404 page not found\n");
}

// A multipart post of text fields and one file.
struct Upload {
  std::string field, filename, contentType, data;
};
// Takes the request by value and returns it with a new body and Content-Type, keeping the context
// that request() set. Names and the file name are put between quotes as they are, so they must not
// contain quotes or line breaks.
inline http::Request multipart(http::Request req, const Fields& fields, const std::optional<Upload>& file) {
  // Delimiter lines put two more dashes in front of this text, and the last one ends with two as
  // well. The text must not occur in any value, or the parser would split the part there.
  const std::string b = "----tbboundary7MA4YWxk";
  std::string body;
  for (const auto& [k, v] : fields)
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
  if (file)
    body += "--" + b + "\r\nContent-Disposition: form-data; name=\"" + file->field + "\"; filename=\"" +
            file->filename + "\"\r\nContent-Type: " + file->contentType + "\r\n\r\n" + file->data + "\r\n";
  body += "--" + b + "--\r\n";
  req.headers.Set("Content-Type", "multipart/form-data; boundary=" + b);
  req.body = std::move(body);
  return req;
}

// The maintenance form: refusals, one request per post with its log line, photo and mail, the 303
// back (a reload sends nothing), photos kept or refused, the photo routes, the landlord's
// thumbnails and the tenant's notice of a changed status.
template <class Env>
void maintenance() {
  Portal<Env> s;
  const std::string a = s.env.ownerA, b = s.env.ownerB;
  const std::string tia = s.profile("tia@example.com", true, "Tia Tenant");
  const std::string ned = s.profile("ned@example.com", true, "Ned");
  const std::string p = s.property(a, "12 Example Street");
  const std::string t = s.tenancy(a, p, {s.tenant(a, "tia@example.com")});
  const std::string theirs = s.tenancy(b, s.property(b, "8 Other Road"), {s.tenant(b, "ned@example.com")});
  // Builds its own request because call() can only post URL-encoded forms, while a photo needs a
  // multipart body.
  auto submit = [&](const std::string& who, const Fields& fields, const std::optional<Upload>& file = std::nullopt) {
    http::Request req = multipart(s.request(who, "POST", "/apply/maintenance", {}, {}), fields, file);
    Page pg;
    UITenantPortalMaintenanceSubmit(s.h, req, pg.res);
    return pg;
  };
  auto count = [&](const std::string& table) { return s.one("SELECT COUNT(*)::text FROM " + table); };
  // Refusals re-render the form; nothing is stored.
  struct Refusal {
    std::string tenancy, title, description, message;
  };
  // The title and the description are each one character over their limit. The last two cases
  // differ in kind: a well-formed id of someone else's tenancy, and text that is no id at all,
  // each with its own message.
  const Refusal refusals[] = {
      {t, "   ", "Water everywhere", "Please provide a title and description."},
      {t, std::string(201, 't'), "Water everywhere", "Title: at most 200 characters, please."},
      {t, "Leak", std::string(10001, 'd'), "Description: at most 10000 characters, please."},
      {theirs, "Leak", "Water", "Invalid property selection."},
      {"nope", "Leak", "Water", "Property: choose one from the list."},
  };
  for (const auto& r : refusals) {
    auto pg = submit(tia, {{"tenancy_id", r.tenancy}, {"title", r.title}, {"description", r.description}});
    EXPECT_EQ(pg.res.status, 422) << r.message;
    // The page holds the message in escaped form, so the expected text is escaped in the same way
    // before the search.
    EXPECT_TRUE(pg.has(html::Escape(r.message))) << r.message;
  }
  EXPECT_EQ(count("maintenance_requests"), "0");

  // URGENT in capitals is normal; a 4000 x 3000 JPEG is kept at 1280 x 960.
  auto pg =
      submit(tia,
             {{"tenancy_id", t}, {"priority", "URGENT"}, {"title", "Leaking\ntap"}, {"description", "Under the sink"}},
             Upload{"photo", "camera/2025/IMG 1.jpg", "image/jpeg", documents::testimages::Jpeg(4000, 3000)});
  EXPECT_EQ(pg.res.status, 303);
  EXPECT_EQ(pg.location(), "/apply/maintenance?flash=flash.maint_submitted");
  const std::string req = s.one("SELECT id::text FROM maintenance_requests");
  // The form sends only the tenancy. The owner on the row is derived from it, so a tenant cannot
  // choose whose list the request lands in.
  EXPECT_EQ(s.one("SELECT status || '|' || priority || '|' || owner_id::text || '|' || tenancy_id::text FROM "
                  "maintenance_requests"),
            "reported|normal|" + a + "|" + t);
  // The log keeps the line break typed in the title. In the mail's subject, checked further down,
  // it becomes a space, because a line break would end the header.
  EXPECT_EQ(s.one("SELECT body FROM crm_log WHERE entry_type = 'maintenance'"),
            "[Tenant portal] Leaking\ntap\n\nUnder the sink");
  const std::string key = s.one("SELECT s3_key FROM maintenance_request_photos");
  EXPECT_EQ(s.one("SELECT content_type || '|' || uploader_role || '|' || uploaded_by_profile_id::text FROM "
                  "maintenance_request_photos"),
            "image/jpeg|tenant|" + tia);
  EXPECT_THAT(key, ::testing::StartsWith(a + "/docs/"));
  // Only the last segment of the uploaded name is kept, so "camera/2025/IMG 1.jpg" adds no folders
  // to the key.
  EXPECT_THAT(key, ::testing::EndsWith("/IMG 1.jpg"));
  // Reads the stored object and not the upload. The longer side is brought down to 1280 and the
  // other follows: 3000 x 1280 / 4000 = 960.
  auto size = documents::readImageSize(s.docs.GetObject(key), "image/jpeg");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 1280);
  EXPECT_EQ(size->height, 960);
  auto mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("[TallowBrook] Maintenance request from tenant: Leaking tap"));
  EXPECT_THAT(mails[0], HasSubstr("lana@example.com"));
  // The page after the redirect says it was sent; nothing more is stored by viewing it.
  auto done = s.call(UITenantPortalMaintenancePage, tia, "GET", "/apply/maintenance?flash=flash.maint_submitted");
  EXPECT_TRUE(done.has("Your maintenance request has been submitted."));
  EXPECT_EQ(count("maintenance_requests"), "1");

  // A flat PNG under 300 kB stays a PNG; a noisy one is re-encoded as JPEG at its size.
  submit(tia, {{"tenancy_id", t}, {"title", "Flat"}, {"description", "d"}},
         Upload{"photo", "flat.png", "image/png", documents::testimages::Png(800, 600, false)});
  EXPECT_EQ(s.one("SELECT content_type FROM maintenance_request_photos ph JOIN maintenance_requests m ON m.id = "
                  "ph.request_id WHERE m.title = 'Flat'"),
            "image/png");
  const std::string noisy = documents::testimages::Png(800, 600, true);
  // Makes sure that the picture really exceeds 300 x 1024 = 307200 bytes. If the generator
  // produced a smaller one, the re-encoding check below would prove nothing.
  ASSERT_GT(noisy.size(), 307200u);
  submit(tia, {{"tenancy_id", t}, {"title", "Noisy"}, {"description", "d"}},
         Upload{"photo", "../..", "image/png", noisy});
  const std::string noisyKey = s.one(
      "SELECT s3_key FROM maintenance_request_photos ph JOIN maintenance_requests m ON "
      "m.id = ph.request_id WHERE m.title = 'Noisy'");
  // "../.." leaves no usable file name, so the default "photo" is taken, and the ending follows
  // the new JPEG format and not the PNG that was sent.
  EXPECT_THAT(noisyKey, ::testing::EndsWith("/photo.jpg"));
  auto noisySize = documents::readImageSize(s.docs.GetObject(noisyKey), "image/jpeg");
  ASSERT_TRUE(noisySize);
  EXPECT_EQ(noisySize->width, 800);
  // One byte over 8 MiB, or a HEIC picture: the request is stored without a photo, and the page says so.
  for (const Upload& bad : {Upload{"photo", "big.jpg", "image/jpeg", std::string(kMaintPhotoBytes + 1, 'x')},
                            Upload{"photo", "IMG.HEIC", "image/heic",
                                   std::string("\0\0\0\x18"
                                               "ftypheic",
                                               12) +
                                       std::string(64, 'x')}}) {
    // The HEIC sample's first literal is split after \x18 because the "f" of "ftyp" is a hex digit
    // and would be read as part of the escape. Its length of 12 is given because the text starts
    // with zero bytes.
    auto r = submit(tia, {{"tenancy_id", t}, {"title", "No photo " + bad.filename}, {"description", "d"}}, bad);
    EXPECT_EQ(r.location(), "/apply/maintenance?flash=flash.maint_submitted_no_photo") << bad.filename;
  }
  // The tap, the flat picture, the noisy one and the two without a photo make five requests, but
  // only the first three have a photo row.
  EXPECT_EQ(count("maintenance_requests"), "5");
  EXPECT_EQ(count("maintenance_request_photos"), "3");
  EXPECT_TRUE(
      s.call(UITenantPortalMaintenancePage, tia, "GET", "/apply/maintenance?flash=flash.maint_submitted_no_photo")
          .has("The photo could not be added"));
  // Drops the mails of the last four requests, so that the next count covers the status change
  // alone.
  s.newMails();

  // The photo routes: the tenant's own request, another profile's 404.
  const std::string photoID = s.one("SELECT id::text FROM maintenance_request_photos WHERE s3_key = $1", {key});
  auto view = [&](const std::string& who, const std::string& r, const std::string& ph) {
    return s.call(UITenantPortalMaintenancePhoto, who, "GET", "/apply/maintenance/" + r + "/photo/" + ph, {},
                  {{"id", r}, {"photoID", ph}});
  };
  EXPECT_EQ(view(tia, req, photoID).res.headers.Get("Content-Type"), "image/jpeg");
  EXPECT_EQ(view(ned, req, photoID).res.status, 404);
  EXPECT_EQ(view("", req, photoID).res.status, 404);
  auto upload = [&](const std::string& who, const std::string& r, const Upload& u) {
    http::Request rq = multipart(s.request(who, "POST", "/apply/maintenance/" + r + "/photo", {}, {{"id", r}}), {}, u);
    Page out;
    UITenantPortalMaintenancePhotoUpload(s.h, rq, out.res);
    return out;
  };
  // This second photo is accepted and the HTML file below is refused, which is why the landlord's
  // page then shows two photos and not three.
  EXPECT_EQ(
      upload(tia, req, {"photo", "second.png", "image/png", documents::testimages::Png(40, 30, false)}).location(),
      "/apply/maintenance?flash=flash.photo_uploaded");
  EXPECT_EQ(upload(ned, req, {"photo", "x.png", "image/png", documents::testimages::Png(40, 30, false)}).res.status,
            404);
  EXPECT_EQ(upload(tia, req, {"photo", "page.html", "text/html", "<html><script>1</script></html>"}).location(),
            "/apply/maintenance?flash=ERR:flash.images_only");
  EXPECT_TRUE(s.call(UITenantPortalMaintenancePage, tia, "GET", "/apply/maintenance?flash=ERR:flash.images_only")
                  .has("Only image files allowed"));

  // The landlord's request page shows the photos, each served to the owner only.
  http::Request edit = s.request("", "GET", "/app/maintenance/" + req + "/edit", {}, {{"id", req}});
  // The landlord's pages look at the owner id in the context, so the tenant's profile is left
  // empty and the owner is set here.
  edit.ctx.ownerID = a;
  Page editPage;
  UIMaintenanceEdit(s.h, edit, editPage.res);
  EXPECT_EQ(editPage.count("data-maint-photo"), 2u);
  EXPECT_TRUE(editPage.has("/app/maintenance/" + req + "/photo/" + photoID));
  auto ownerView = [&](const std::string& owner) {
    http::Request r =
        s.request("", "GET", "/app/maintenance/" + req + "/photo/" + photoID, {}, {{"id", req}, {"photoID", photoID}});
    r.ctx.ownerID = owner;
    Page out;
    UIMaintenancePhoto(s.h, r, out.res);
    return out;
  };
  EXPECT_EQ(ownerView(a).res.status, 200);
  EXPECT_EQ(ownerView(b).res.status, 404);

  // The landlord moves it to in_progress: one mail to the tenant naming "In progress"; the same
  // status again sends none.
  auto status = [&](const std::string& value) {
    http::Request r = s.request("", "POST", "/app/maintenance/" + req + "/status", {{"status", value}}, {{"id", req}});
    r.ctx.ownerID = a;
    Page out;
    UIMaintenanceUpdateStatus(s.h, r, out.res);
    return out;
  };
  EXPECT_EQ(status("in_progress").res.status, 303);
  mails = s.newMails();
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_THAT(mails[0], HasSubstr("tia@example.com"));
  EXPECT_THAT(mails[0], HasSubstr("Maintenance request update: Leaking tap"));
  EXPECT_THAT(mailText(mails[0]), HasSubstr("In progress"));
  EXPECT_THAT(mailText(mails[0]), HasSubstr("https://apply.tallowbrook.test/apply/my-tenancy"));
  // Posting the status it already has is no change, so the tenant is not told twice.
  status("in_progress");
  EXPECT_TRUE(s.newMails().empty());
  // The card lists the request with its status.
  EXPECT_TRUE(s.myTenancy(tia).has("In progress"));
}

// The amenities within 5 km, ranked and capped; geocoding by trigram distance below 0.75 on both
// databases; the explorer page's states.
template <class Env>
void neighbourhood() {
  Portal<Env> s;
  const double lat = -36.8485, lng = 174.7633;
  // Places an amenity at an offset in degrees from the centre; one degree of latitude is about
  // 111.19 km. An empty sub-type or brand is stored as NULL. The brand goes into the JSON text as
  // it is, so it must not contain quotes.
  auto place = [&](const std::string& category, const std::string& name, double dLat, double dLng,
                   const std::string& sub = "", const std::string& brand = "") {
    s.exec(
        "INSERT INTO amenities (category, name, sub_type, extra, lat, lng) VALUES ($1, $2, NULLIF($3, ''), "
        "NULLIF($4, ''), $5, $6)",
        {category, name, sub, brand.empty() ? std::string() : "{\"brand\":\"" + brand + "\"}", lat + dLat, lng + dLng});
  };
  place("school", "Edge School", 0.0449, 0);        // 4.9927 km
  place("school", "Beyond School", 0.04504504, 0);  // 5.0088 km
  // Eleven schools between about 0.11 and 1.22 km, with the edge one making twelve in range, so
  // the cap of ten leaves two out.
  for (int i = 1; i <= 11; ++i) place("school", "School " + std::to_string(i), 0.001 * i, 0);
  // Nine branded stores for a cap of eight. The two small shops below are much nearer, yet must
  // not take a place from them.
  for (int i = 1; i <= 9; ++i) place("supermarket", "Store " + std::to_string(i), 0.002 * i, 0, "", "Countdown");
  place("supermarket", "Corner Dairy", 0.0001, 0);
  place("supermarket", "IGA Express", 0.0002, 0);
  place("supermarket", "IGA", 0.03, 0);
  place("hospital", "Sunset Lodge", 0.001, 0, "Private Rest Home");
  place("library", "Central Library", 0.001, 0);
  auto sections = loadNeighbourhood(s.h, lat, lng);
  // The rest home filed under hospitals and the library produce no section, so two remain.
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].Category, "school");
  ASSERT_EQ(sections[0].Items.size(), 10u);
  EXPECT_EQ(sections[0].Items[0].Name, "School 1");
  EXPECT_EQ(sections[1].Category, "supermarket");
  ASSERT_EQ(sections[1].Items.size(), 8u);
  for (const auto& it : sections[1].Items) EXPECT_THAT(it.Name, ::testing::StartsWith("Store ")) << it.Name;
  // With fewer schools the one at the edge is listed, the one beyond is not.
  s.exec("DELETE FROM amenities WHERE name LIKE 'School %'", {});
  sections = loadNeighbourhood(s.h, lat, lng);
  ASSERT_FALSE(sections.empty());
  ASSERT_EQ(sections[0].Items.size(), 1u);
  EXPECT_EQ(sections[0].Items[0].Name, "Edge School");
  EXPECT_NEAR(sections[0].Items[0].Distance, 4.9927, 0.0005);
  // Without the brand stores, "IGA" by name is major and comes first; "IGA Express" is not.
  s.exec("DELETE FROM amenities WHERE name LIKE 'Store %'", {});
  sections = loadNeighbourhood(s.h, lat, lng);
  ASSERT_EQ(sections[1].Items.size(), 3u);
  // IGA lies about 3.3 km away and still comes before shops within 25 metres, because major stores
  // rank ahead of distance. The others then follow by distance.
  EXPECT_EQ(sections[1].Items[0].Name, "IGA");
  EXPECT_EQ(sections[1].Items[1].Name, "Corner Dairy");

  // Geocoding by trigram distance, strictly below 0.75.
  s.exec(
      "INSERT INTO linz_addresses (address_id, full_address, gd2000_xcoord, gd2000_ycoord) VALUES (2001, "
      "'12 Kauri Road, Mount Eden, Auckland 1024', 174.7633, -36.8485)",
      {});
  // The shorter text has 23 distinct trigrams, all of them among the 38 of the full address, so
  // the distance is 1 - 23 / 38 = 0.3947.
  EXPECT_NEAR(1 - trigramSimilarity("12 Kauri Road Auckland", "12 Kauri Road, Mount Eden, Auckland 1024"), 0.3947,
              0.0001);
  // "Rd" shares only its padded first letter with "Road". That leaves 10 common trigrams out of 40
  // in the union, a similarity of 0.25 and a distance of exactly 0.75, which is just not close
  // enough.
  EXPECT_DOUBLE_EQ(1 - trigramSimilarity("12 Kauri Rd", "12 Kauri Road, Mount Eden, Auckland 1024"), 0.75);
  auto found = geocodeAddressString(s.h, "12 Kauri Road Auckland");
  EXPECT_DOUBLE_EQ(found.Lat, lat);
  EXPECT_DOUBLE_EQ(found.Lng, lng);
  auto none = geocodeAddressString(s.h, "12 Kauri Rd");
  // A latitude of zero is how the geocoder reports that nothing was found.
  EXPECT_EQ(none.Lat, 0);

  // The page: results for the typed address, the not-found state with suggestions, the prompt.
  const std::string tia = s.profile("tia@example.com", true);
  auto page = [&](const std::string& query) {
    return s.call(UITenantPortalNeighbourhood, tia, "GET", "/apply/neighbourhood" + query);
  };
  auto results = page("?address=12+Kauri+Road+Auckland");
  EXPECT_TRUE(results.has("Nearby amenities for <span class=\"text-teal-700\">12 Kauri Road Auckland</span>"));
  EXPECT_TRUE(results.has("Edge School"));
  // The distance of 4.9927 km is shown rounded to one decimal, so a place inside the radius can
  // read as 5.0km.
  EXPECT_TRUE(results.has("5.0km"));
  EXPECT_TRUE(page("?address=12+Kauri+Rd").has("We could not find that address."));
  // Suggestions come from the part before the comma.
  auto missing = page("?address=Kauri+Road%2C+Xyzzyq+Qqq+Www");
  EXPECT_TRUE(missing.has("We could not find that address."));
  EXPECT_TRUE(
      missing.has("/apply/neighbourhood?address=12+Kauri+Road%2C+Mount+Eden%2C+Auckland+1024&amp;lat=-36.848500"
                  "&amp;lng=174.763300"));
  // Common number parsers accept "nan", "inf" and "0x10", so these have to be refused on purpose.
  // A missing longitude and a latitude beyond -90 are treated alike: the page shows its prompt and
  // no error.
  for (const std::string q : {"", "?lat=nan&lng=174.7633", "?lat=-36.8485", "?lat=0x10&lng=174.7633",
                              "?lat=inf&lng=174.7633", "?lat=-91&lng=174.7633"})
    EXPECT_TRUE(page(q).has("Enter a property address above")) << q;
  EXPECT_TRUE(page("?lat=-36.848500&lng=174.763300").has("Edge School"));
}

}  // namespace tenantcases
}  // namespace handler
