// Property-manager assignment on a migrated SQLite database with a real SMTP server on loopback:
// the landlord's checks, one active row per manager and property with one notice, the property
// read-only for the landlord while managed, removal, and other accounts' posts.
#include "handler/properties/pm_assign.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "handler/properties/properties.h"
#include "handler/properties/property_summary.h"
#include "handler/properties/summary_seed_testing.h"
#include "http/url.h"
#include "mailer/smtp_server_testing.h"
#include "middleware/session_auth.h"
#include "runtime/clock.h"
#include "runtime/config.h"
#include "store/testing/testdb.h"

namespace handler {
namespace {

using ::testing::HasSubstr;

// Calls the assign, revoke, edit and summary handlers directly with hand-built requests, then
// compares their answers with the rows and mails they leave behind. Fixture wires the handler to a
// database, a clock and a mail server of its own, so the tests share nothing. Within a test the
// order of calls matters, because each step starts from the rows the one before it left. The fixed
// time, 01:00 UTC on 5 March 2025, is 14:00 the same day in New Zealand, so the date is the same
// either way.
const runtime::TimePoint kPmAssignNow = std::chrono::sys_days{std::chrono::year{2025} / 3 / 5} + std::chrono::hours{1};

// The order of members matters: the database is given the clock's address, and the constructor
// needs the mail server's port. The handler holds plain pointers to cfg, clock and the database,
// so it is declared after them and goes first.
struct Fixture {
  runtime::FakeClock clock{kPmAssignNow};
  storetest::TestDB t{store::SQLiteOptions{&clock}};
  runtime::Config cfg;
  mailtest::SMTPServer smtp;
  Handler h;
  std::string a, b, pm, pm2;

  Fixture() {
    a = t.AddOwner("a@example.com");
    b = t.AddOwner("b@example.com");
    pm = t.AddOwner("pm@example.com");
    // The account type is what makes this owner a manager to the handlers; the full name is what
    // the landlord's summary is later searched for.
    t->ExecNoRLS("UPDATE owners SET account_type = 'pm', full_name = 'Pat Manager' WHERE id = $1", {pm});
    pm2 = t.AddOwner("pm2@example.com");
    t->ExecNoRLS("UPDATE owners SET account_type = 'pm' WHERE id = $1", {pm2});
    cfg.AppEnv = "prod";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SMTPHost = "127.0.0.1";
    cfg.SMTPPort = smtp.port();
    cfg.SMTPFrom = "noreply@tallowbrook.test";
    h.DB = &t.db();
    h.Cfg = &cfg;
    h.Clock = &clock;
  }
  // Builds one request and runs one handler on it, with no router or middleware in between. An
  // empty field list makes it a GET and any field makes it a POST, which is why the removals send
  // a dummy field. An empty owner leaves the request signed out.
  http::Response call(void (*fn)(Handler&, http::Request&, http::Response&), const std::string& owner,
                      const std::string& id, const std::vector<std::pair<std::string, std::string>>& fields = {}) {
    http::Request r;
    http::SetTarget(r, "/x");
    r.method = fields.empty() ? "GET" : "POST";
    if (!owner.empty()) {
      EXPECT_TRUE(middleware::LoadSignedInAccount(*h.DB, r.ctx, owner)) << owner;
    }
    r.ctx.locale = "en";
    http::Values v;
    for (const auto& [k, val] : fields) v.Add(k, val);
    r.body = v.Encode();
    r.headers.Set("Content-Type", "application/x-www-form-urlencoded");
    // The handlers read the id from here and not from the target, so malformed ids can be passed
    // as they are.
    r.params.push_back({"id", id});
    http::Response res;
    fn(h, r, res);
    return res;
  }
  // Counts open rows in the whole database, which is enough because each test works with a single
  // property.
  long long active() {
    long long n = 0;
    t->QueryRowNoRLS("SELECT COUNT(*) FROM pm_property_assignments WHERE ended_at IS NULL", {}).Scan(n);
    return n;
  }
};

// Goes through the refusals first and checks that they left no row, then assigns, repeats the same
// post and removes.
TEST(PMAssign, AssignOnceAndRemove) {
  Fixture f;
  std::string p = summaryseed::property(f.t.db(), f.a, {.address = "4 Rata St"});
  std::string summary = "/app/properties/" + p + "/summary";
  // The spaces around the address are deliberate: the handler trims them, and the recipient
  // checked below has none.
  const std::vector<std::pair<std::string, std::string>> ok = {{"pm_email", " pm@example.com "},
                                                               {"consent_confirmed", "1"}};
  // The address is a valid manager's here, so the refusal can come only from the consent value,
  // "on" instead of "1".
  EXPECT_EQ(f.call(UIPropertyAssignPM, f.a, p, {{"pm_email", "pm@example.com"}, {"consent_confirmed", "on"}})
                .headers.Get("Location"),
            summary + "?flash=flash.pm_consent_required");
  EXPECT_EQ(f.call(UIPropertyAssignPM, f.a, p, {{"pm_email", ""}, {"consent_confirmed", "1"}}).headers.Get("Location"),
            summary + "?flash=flash.pm_email_required");
  EXPECT_EQ(f.call(UIPropertyAssignPM, f.a, p, {{"pm_email", "b@example.com"}, {"consent_confirmed", "1"}})
                .headers.Get("Location"),
            summary + "?flash=flash.pm_not_found");               // not a manager's account
  EXPECT_EQ(f.call(UIPropertyAssignPM, f.b, p, ok).status, 404);  // another landlord's property
  // Another landlord's property is not found before the form is read: nothing posted is named.
  EXPECT_EQ(f.call(UIPropertyAssignPM, f.b, p, {}).status, 404);
  // For the owner this post would be refused for its missing consent; the 404 shows that ownership
  // is decided first.
  EXPECT_EQ(f.call(UIPropertyAssignPM, f.b, p, {{"pm_email", "<b>x</b>"}}).status, 404);
  // Swapping characters 8 and 9 moves the first hyphen one place to the right, so the length and
  // the characters are right and only the shape is wrong. The other ids are one character short,
  // one too long, and one with a letter that is not hexadecimal.
  std::string misplaced = p;
  std::swap(misplaced[8], misplaced[9]);
  for (const std::string& bad : {p.substr(1), p + "a", "g" + p.substr(1), misplaced})
    for (auto fn : {UIPropertyAssignPM, UIPropertyRevokePM}) EXPECT_EQ(f.call(fn, f.a, bad, ok).status, 404) << bad;
  EXPECT_EQ(f.active(), 0);

  EXPECT_EQ(f.call(UIPropertyAssignPM, f.a, p, ok).headers.Get("Location"), summary + "?flash=flash.pm_assigned");
  EXPECT_EQ(f.active(), 1);
  auto mails = f.smtp.deliveries(1);
  // Asserted, not just expected, because the next lines index into the list.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails[0].Rcpts, std::vector<std::string>{"pm@example.com"});
  EXPECT_THAT(mails[0].Data, HasSubstr("Subject: A landlord has assigned their property to you on TallowBrook"));
  // The same manager again: still one row, no second mail.
  EXPECT_EQ(f.call(UIPropertyAssignPM, f.a, p, ok).headers.Get("Location"), summary + "?flash=flash.pm_assigned");
  EXPECT_EQ(f.active(), 1);
  EXPECT_EQ(f.smtp.deliveries().size(), 1u);

  // Read-only for the landlord while managed; the summary names the manager.
  EXPECT_EQ(f.call(UIPropertyEdit, f.a, p).headers.Get("Location"),
            summary + "?flash=ERR:flash.property_readonly_pm_managed");
  auto page = f.call(UIPropertySummary, f.a, p);
  EXPECT_THAT(page.body, HasSubstr("Pat Manager"));
  // The assignment date comes from the fixture's clock.
  EXPECT_THAT(page.body, HasSubstr("5 Mar 2025"));

  f.call(UIPropertyRevokePM, f.b, p, {{"x", "1"}});  // another landlord's removal changes nothing
  EXPECT_EQ(f.active(), 1);
  EXPECT_EQ(f.call(UIPropertyRevokePM, f.a, p, {{"x", "1"}}).headers.Get("Location"),
            summary + "?flash=flash.pm_revoked");
  EXPECT_EQ(f.active(), 0);
  // With the assignment ended, the summary offers the landlord the form for naming a manager
  // again.
  EXPECT_THAT(f.call(UIPropertySummary, f.a, p).body, HasSubstr("name=\"pm_email\""));
}

// The manager reads the landlord's summary while the assignment lasts: the landlord's tenancy and
// rent, only the back link and Inspection Template among the actions, no management cards.
TEST(PMAssign, ManagerReadsTheAssignedSummary) {
  Fixture f;
  std::string p = summaryseed::property(f.t.db(), f.a, {.address = "4 Rata St", .capitalValue = 66000000});
  summaryseed::tenancy(f.t.db(), f.a, p, summaryseed::tenant(f.t.db(), f.a, "Jo Current"), "2024-08-01");
  summaryseed::rent(f.t.db(), f.a, p, "2024-08-01", 60000);
  const std::vector<std::pair<std::string, std::string>> ok = {{"pm_email", "pm@example.com"},
                                                               {"consent_confirmed", "1"}};
  // The same manager and property give 200 after the assignment below, so the open row is what
  // makes the difference.
  EXPECT_EQ(f.call(UIPropertySummary, f.pm, p).status, 404);  // not yet assigned
  ASSERT_EQ(f.call(UIPropertyAssignPM, f.a, p, ok).headers.Get("Location"),
            "/app/properties/" + p + "/summary?flash=flash.pm_assigned");

  auto page = f.call(UIPropertySummary, f.pm, p);
  ASSERT_EQ(page.status, 200);
  EXPECT_THAT(page.body, HasSubstr("4 Rata St"));
  EXPECT_THAT(page.body, HasSubstr("Jo Current"));
  EXPECT_THAT(page.body, HasSubstr("$600/wk"));
  // $600 a week for 52 weeks is $31,200, and over the capital value of $660,000 that is 4.727%,
  // shown as 4.7%.
  EXPECT_THAT(page.body, HasSubstr("4.7%"));
  EXPECT_THAT(page.body, ::testing::Not(HasSubstr(p + "/edit")));
  EXPECT_THAT(page.body, ::testing::Not(HasSubstr(p + "/transfer")));
  EXPECT_THAT(page.body, ::testing::Not(HasSubstr("name=\"pm_email\"")));
  EXPECT_THAT(page.body, ::testing::Not(HasSubstr("assign-contact")));
  // Being a manager is not enough; the open row has to name this one.
  EXPECT_EQ(f.call(UIPropertySummary, f.pm2, p).status, 404);  // another manager
  EXPECT_EQ(f.call(UIPropertySummary, f.b, p).status, 404);

  // An archived property stays with its landlord; so does one no longer managed.
  f.t->ExecNoRLS("UPDATE properties SET archived_at = '2025-03-01' WHERE id = $1", {p});
  // The assignment is still open at this point, so archiving alone closes the page to the manager.
  EXPECT_EQ(f.call(UIPropertySummary, f.pm, p).status, 404);
  EXPECT_EQ(f.call(UIPropertySummary, f.a, p).status, 200);
  // Undone so that the last 404 comes from the removal and not from archiving.
  f.t->ExecNoRLS("UPDATE properties SET archived_at = NULL WHERE id = $1", {p});
  f.call(UIPropertyRevokePM, f.a, p, {{"x", "1"}});
  EXPECT_EQ(f.call(UIPropertySummary, f.pm, p).status, 404);
}

}  // namespace
}  // namespace handler
