// The console's guard as a bank's back office, through the whole cloud router on either database:
// sign-out ends the session and every copy of its cookie and the customer views opened from it;
// wrong passwords lock the address, then the operator; and every console route that changes
// something, taken from the route table, leaves exactly one audit entry.
#pragma once
#include <functional>
#include <map>
#include <set>

#include "handler/overlord/console.h"
#include "http/route_list.h"
#include "server/overlord_cases.h"
#include "trademe/testing/fake_trademe.h"

namespace overlordtest {

// ---- sign-out ----

inline void RunSignOutEndsCopies(store::Store& db) {
  Console c(db);
  const std::string op = c.addOperator("out@example.test", "Out-password-1", true);
  const std::string session = c.session(op);
  const std::string copy = session;  // what someone who took the cookie holds

  // A customer account and an applicant opened from the session.
  const std::string owner = runtime::New();
  // The row goes straight into the table under an id chosen here, so the impersonate address can
  // be built without reading a response.
  db.ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'cust@example.com', 'Cust')", {owner});
  auto imp = c.call("POST", "/overlord/owners/" + owner + "/impersonate", session);
  ASSERT_EQ(imp.headers.Get("Location"), "/app/");
  // Only the name and value of the set cookie are sent back, as a browser would send them. The
  // operator's own cookie is left out, so the requests made with impCookie show what the customer
  // view can do by itself.
  const std::string impCookie = "tb_impersonate=" + cookieValue(setCookie(imp, "tb_impersonate"));
  // Checked while the session is alive. Without this, the redirect expected after sign-out could
  // just as well come from a cookie that had never worked.
  EXPECT_EQ(c.call("GET", "/app/", impCookie).status, 200);
  auto made = c.call("POST", "/overlord/applicants/create", session,
                     form({{"email", "ana@example.com"}, {"full_name", "Ana"}, {"password", "Ana-password-1"}}));
  ASSERT_EQ(made.status, 303);
  std::string profile;
  // The id is looked up by email because the create call is only checked for its 303. The
  // impersonate address below needs it.
  db.QueryRowNoRLS("SELECT id::text FROM tenant_profiles WHERE email = 'ana@example.com'").Scan(profile);
  auto view = c.call("POST", "/overlord/applicants/" + profile + "/impersonate", session);
  ASSERT_EQ(view.status, 303);
  const std::string applicantCookie = "tb_applicant=" + cookieValue(setCookie(view, "tb_applicant"));
  // The applicant pages live on the apply. host, so the console's host is swapped for this one
  // request. It has to be put back before returning, or the /overlord calls that follow would go
  // to the applicant site.
  auto onApply = [&](const std::string& cookie) {
    const std::string keep = c.host;
    c.host = "apply." + c.cfg.AppDomain;
    auto r = c.call("GET", "/apply/dashboard", cookie);
    c.host = keep;
    return r;
  };
  EXPECT_EQ(onApply(applicantCookie).status, 200);

  auto out = c.call("POST", "/overlord/logout", session);
  EXPECT_EQ(out.headers.Get("Location"), "/overlord/login");
  // Max-Age=0 only makes the browser that signed out drop its cookies. It does nothing to a copied
  // value, which is why the stored sessions and the copy are checked separately below.
  EXPECT_NE(setCookie(out, "tb_admin").find("Max-Age=0"), std::string::npos);
  EXPECT_NE(setCookie(out, "tb_impersonate").find("Max-Age=0"), std::string::npos);
  // The helper has to drop its session too: c.session(op) is called again further down and must
  // sign in afresh instead of handing back the ended one.
  c.forget(op);
  // Zero rows means the sessions are deleted, not marked as ended, so a copied cookie has nothing
  // left to match.
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM admin_sessions WHERE admin_id = $1::uuid", {op}), 0);

  // Every copy taken before sign-out now leads to the sign-in page, on every console page.
  for (auto [method, path] : std::vector<std::pair<std::string, std::string>>{{"GET", "/overlord/"},
                                                                              {"GET", "/overlord/owners"},
                                                                              {"GET", "/overlord/audit"},
                                                                              {"POST", "/overlord/seed-demo"}}) {
    // A changing route is tried as well as pages. Both must answer with the redirect and not with
    // an error status, so a stale cookie leads back to sign-in whatever the method.
    auto r = c.call(method, path, copy);
    EXPECT_EQ(r.status, 303) << path;
    EXPECT_EQ(r.headers.Get("Location"), "/overlord/login") << path;
  }
  // The customer views end with the session.
  auto app = c.call("GET", "/app/", impCookie);
  // The customer view was opened from the console, so it falls back to the operator's sign-in
  // page. The applicant view below falls back to the applicants' own.
  EXPECT_EQ(app.status, 303);
  EXPECT_EQ(app.headers.Get("Location"), "/overlord/login");
  auto apply = onApply(applicantCookie);
  EXPECT_EQ(apply.status, 303);
  EXPECT_EQ(apply.headers.Get("Location"), "/apply/login");
  // A second sign-out with the copy records nothing more.
  c.call("POST", "/overlord/logout", copy);
  // Audit entries may still be on their way in a background task when a response returns. Counting
  // before the wait could miss the second sign-out's entry and pass for the wrong reason.
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log WHERE action = 'sign_out' AND admin_id = $1::uuid", {op}), 1);

  // Twelve hours after sign-in the session ends however busy it was.
  const std::string again = c.session(op);
  // Twelve steps of 59 minutes make 708 minutes, or 11 h 48 min, so even the last of these
  // requests falls inside the twelve hours. The steps also show that a pause of 59 minutes does
  // not end the session.
  for (int i = 0; i < 12; ++i) {
    c.clock.Advance(std::chrono::minutes(59));
    EXPECT_EQ(c.call("GET", "/overlord/", again).status, 200) << i;
  }
  // 708 + 13 = 721 minutes, one past the limit of 720. The session was last used only 13 minutes
  // ago, far less than the pauses accepted above, so the redirect can only come from its total
  // age.
  c.clock.Advance(std::chrono::minutes(13));
  EXPECT_EQ(c.call("GET", "/overlord/", again).headers.Get("Location"), "/overlord/login");
}

// ---- wrong passwords ----

inline void RunLockout(store::Store& db) {
  // The loopback range is passed so that the X-Forwarded-For value of each attempt is taken as the
  // client address. If it were ignored, the attempts would share one address and the two kinds of
  // lock could not be told apart.
  Console c(db, false, "127.0.0.0/8");
  c.addOperator("lock@example.test", "Lock-password-1", true, kTOTP);
  c.addOperator("team@example.test", "Team-password-1", true, kTOTP);
  // Performs the password step only, with no cookie. A right password shows as the redirect to the
  // code step, so no code has to be computed here.
  auto attempt = [&](const std::string& email, const std::string& pw, const std::string& from) {
    return c.call("POST", "/overlord/login", "", form({{"email", email}, {"password", pw}}),
                  {{"X-Forwarded-For", from}});
  };
  // Taken from an address that no later attempt uses, so it adds nothing to the per-address
  // counts. It is still a wrong try against this operator.
  const std::string wrongBody = attempt("lock@example.test", "nope", "198.51.100.200").body;
  ASSERT_NE(wrongBody.find("Invalid email or password"), std::string::npos);
  // The whole page is compared, so a lock notice or a count of remaining tries would fail the
  // test: a locked sign-in must not be distinguishable from a wrong password. The sample was taken
  // with lock@ but is also compared for team@, so the page must not repeat the email or carry
  // anything that changes per request.
  auto lookedLikeWrong = [&](const http::Response& r) { return r.status == 200 && r.body == wrongBody; };

  // Five wrong from one address lock that pair: the right password from it looks like a wrong one;
  // from another address it passes. (The first wrong try above came from another address.)
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(lookedLikeWrong(attempt("team@example.test", "nope", "203.0.113.9")));
  // The password is right, so the refusal can only come from the five failures of this address.
  EXPECT_TRUE(lookedLikeWrong(attempt("team@example.test", "Team-password-1", "203.0.113.9")));
  // Five failures are not enough to lock the operator, so the same password from the neighbouring
  // address still reaches the code step.
  EXPECT_EQ(attempt("team@example.test", "Team-password-1", "203.0.113.10").headers.Get("Location"),
            "/overlord/login/2fa");
  // Sixteen minutes are enough for the lock on the address to run out by itself, with no
  // successful sign-in from it.
  c.clock.Advance(std::chrono::minutes(16));
  EXPECT_EQ(attempt("team@example.test", "Team-password-1", "203.0.113.9").headers.Get("Location"),
            "/overlord/login/2fa");

  // Forty wrong from forty addresses, then the right one from a forty-first: refused, as a wrong
  // password; after ten the operator is locked whoever asks, for 15 minutes.
  for (int i = 1; i <= 40; ++i)
    EXPECT_TRUE(lookedLikeWrong(attempt("lock@example.test", "nope", "192.0.2." + std::to_string(i)))) << i;
  EXPECT_TRUE(lookedLikeWrong(attempt("lock@example.test", "Lock-password-1", "192.0.2.41")));
  EXPECT_TRUE(lookedLikeWrong(attempt("lock@example.test", "Lock-password-1", "198.51.100.7")));
  // Another operator is not touched.
  EXPECT_EQ(attempt("team@example.test", "Team-password-1", "192.0.2.41").headers.Get("Location"),
            "/overlord/login/2fa");
  // Fourteen minutes in, the operator is still locked. The next step makes it 16, so the two
  // checks bracket the 15-minute end from both sides.
  c.clock.Advance(std::chrono::minutes(14));
  EXPECT_TRUE(lookedLikeWrong(attempt("lock@example.test", "Lock-password-1", "198.51.100.7")));
  // Passing now also shows that tries made during the lock do not prolong it: the refused one just
  // before was only two minutes ago.
  c.clock.Advance(std::chrono::minutes(2));
  EXPECT_EQ(attempt("lock@example.test", "Lock-password-1", "198.51.100.7").headers.Get("Location"),
            "/overlord/login/2fa");
  // The failures are rows in the database, and some remain even after the successful sign-in
  // above.
  EXPECT_GT(c.count("SELECT COUNT(*) FROM admin_login_failures"), 0);
}

// ---- every change recorded ----

// One console route that changes something: how to perform it once against rows made for it, and
// the audit action it records.
struct AuditCase {
  // Compared with audit_log.action. The run counts entries of this action before and after the
  // change, so a misspelt name fails even when an entry was written.
  std::string action;
  // Makes what the change needs and performs it with the session; answers the response.
  std::function<http::Response(Console&, const std::string& session)> perform;
};

// Runs the check in both directions. It takes the changing routes from the live route table,
// performs the case of each and compares audit counts around it, so a new route without a case
// fails. It then looks up each case in the route table, so a case left behind by a removed route
// fails too. Sign-in is checked separately at the end.
inline void RunEveryChangeIsAudited(store::Store& db) {
  Console c(db);
  // Stands in for the Trade Me service. The three addresses set below point at it, so seeding
  // locations makes no request to the real one.
  trademefake::FakeTradeMe places("ck", "cs", "https://" + c.cfg.AppDomain + "/callback/trademe");
  c.cfg.TradeConsumerKey = "ck";
  c.cfg.TradeConsumerSecret = "cs";
  c.cfg.TradeOAuthURL = places.origin();
  c.cfg.TradeAPIURL = places.origin() + "/v1";
  c.cfg.TradeWebURL = places.origin() + "/web";
  // Receives the mail that the console sends, such as the reply to a public message. It is a local
  // of this function, so it stays up until the last case has run.
  mailtest::SMTPServer smtp;
  c.cfg.SMTPHost = "127.0.0.1";
  c.cfg.SMTPPort = smtp.port();
  c.cfg.SMTPFrom = "noreply@tallowbrook.test";
  ::setenv("DEMO_EMAIL", "demo@example.nz", 1);
  const std::string boss = c.addOperator("boss@example.test", "Boss-password-1", true);
  const std::string owner = runtime::New();
  // The second factor is switched on from the start so that the disable-totp case has something to
  // switch off. Several other cases act on this same owner.
  db.ExecNoRLS(
      "INSERT INTO owners (id, email, full_name, totp_enabled, totp_secret) VALUES ($1::uuid, 'land@example.com', "
      "'Land', true, 'x')",
      {owner});
  // Runs in the store's admin scope, unlike the direct ExecNoRLS statements used for owners and
  // tenant_profiles.
  auto insert = [&](const std::string& sql, store::Args args) {
    db.WithAdmin([&](store::Querier& q) { q.Exec(sql, args); });
  };
  // The statement must take exactly two parameters in this order: $1 the new row's id, $2 the
  // owner. The id is returned for use in the route's address.
  auto newRow = [&](const std::string& sql) {
    const std::string id = runtime::New();
    insert(sql, {id, owner});
    return id;
  };
  // Makes an applicant through the console's own route and returns its profile id. That route is
  // itself audited, so the entry is deleted again; otherwise the calling case would add two
  // entries and fail the count.
  auto applicant = [&](Console& c, const std::string& s) {
    // More than one case calls this on the same database, so each needs its own address: the
    // lookup by email below must find just the row made here.
    const std::string email = "app-" + runtime::New().substr(0, 8) + "@example.com";
    c.call("POST", "/overlord/applicants/create", s,
           form({{"email", email}, {"full_name", "Ana"}, {"password", "Ana-password-1"}}));
    std::string id;
    db.QueryRowNoRLS("SELECT id::text FROM tenant_profiles WHERE email = $1", {email}).Scan(id);
    // Its creation is the create case's entry, not the one under test.
    db.ExecNoRLS("DELETE FROM audit_log WHERE action = 'create_applicant' AND target_id = $1::uuid", {id});
    return id;
  };
  const char* kSupport =
      "INSERT INTO support_messages (id, owner_id, subject, message) VALUES ($1::uuid, $2::uuid, 'S', 'M')";
  const char* kBug = "INSERT INTO bug_reports (id, owner_id, description) VALUES ($1::uuid, $2::uuid, 'broken')";
  // These messages belong to no owner, so newRow with its two parameters does not fit them.
  auto publicRow = [&] {
    const std::string id = runtime::New();
    insert(
        "INSERT INTO public_contact_messages (id, name, email, subject, message) VALUES ($1::uuid, 'P', 'p@example.com', "
        "'S', 'M')",
        {id});
    return id;
  };

  // A key must equal the method, a space and the registered pattern, parameter names included:
  // /overlord/help-videos/{key} would not be found under {id}. A repeated key would be dropped
  // silently, since std::map keeps the first. The lambdas capture locals by reference, so the map
  // must not outlive this function.
  const std::map<std::string, AuditCase> cases = {
      {"POST /overlord/logout",
       {"sign_out", [](Console& c, const std::string& s) { return c.call("POST", "/overlord/logout", s); }}},
      {"POST /overlord/admins",
       {"create_admin",
        [](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/admins", s,
                        form({{"email", "n" + runtime::New().substr(0, 6) + "@example.test"},
                              {"full_name", "N"},
                              {"password", "New-password-1"}}));
        }}},
      {"DELETE /overlord/admins/{id}",
       {"delete_admin",
        [](Console& c, const std::string& s) {
          // The operator to delete is made by the helper and not through the console's route, so
          // the deletion is the only change that should be recorded.
          return c.call("DELETE", "/overlord/admins/" + c.addOperator("gone@example.test", "Gone-password-1", false),
                        s);
        }}},
      {"POST /overlord/totp/confirm",
       {"enable_admin_totp",
        [&](Console& c, const std::string& s) {
          // The key is generated by the setup page, so it has to be read from there. The response
          // stays in a named variable because the match holds iterators into its body.
          auto setup = c.call("GET", "/overlord/totp/setup", s);
          std::smatch m;
          // 32 base32 characters of 5 bits each are 160 bits, a 20-byte key. If nothing matched,
          // m[1] would give an empty string.
          std::regex_search(setup.body, m, std::regex("secret=([A-Z2-7]{32})"));
          const std::string fresh = m[1];
          // The code is computed from the console's clock, not the real time, because the test
          // moves that clock forward as it goes.
          auto r = c.call("POST", "/overlord/totp/confirm", s,
                          form({{"totp_code", auth::TOTPCode(fresh, auth::TOTPStep(c.clock.Now()))}}));
          // The operator's old key no longer works. The helper must learn the new one, or a later
          // sign-in of this operator would compute wrong codes.
          c.logins[boss].totpSecret = fresh;
          return r;
        }}},
      {"POST /overlord/totp/disable",
       {"disable_admin_totp",
        [](Console& c, const std::string& s) {
          // On a second operator, whose key the test holds.
          const std::string other = c.addOperator("off@example.test", "Off-password-1", false, kTOTP);
          const std::string os = c.session(other);
          // The sign-in just used the code of the current step. Thirty seconds move the clock one
          // TOTP step on, so the form below carries a different code.
          c.clock.Advance(std::chrono::seconds(30));
          // This case acts with the second operator's session, not the one it is given. The main
          // operator keeps the second factor that later sign-ins need.
          EXPECT_NE(s, os);
          return c.call("POST", "/overlord/totp/disable", os,
                        form({{"totp_code", auth::TOTPCode(kTOTP, auth::TOTPStep(c.clock.Now()))}}));
        }}},
      {"POST /overlord/support/{id}/read",
       {"read_support_message",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/support/" + newRow(kSupport) + "/read", s);
        }}},
      {"POST /overlord/support/{id}/delete",
       {"delete_support_message",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/support/" + newRow(kSupport) + "/delete", s);
        }}},
      {"POST /overlord/support/pub/{id}/read",
       {"read_public_message",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/support/pub/" + publicRow() + "/read", s);
        }}},
      {"POST /overlord/support/pub/{id}/delete",
       {"delete_public_message",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/support/pub/" + publicRow() + "/delete", s);
        }}},
      {"POST /overlord/support/pub/{id}/reply",
       {"reply_public_message",
        [&](Console& c, const std::string& s) {
          // The reply leaves by mail, which the SMTP server started above accepts.
          return c.call("POST", "/overlord/support/pub/" + publicRow() + "/reply", s, form({{"reply", "Thanks"}}));
        }}},
      {"POST /overlord/bug-reports/{id}/read",
       {"read_bug_report",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/bug-reports/" + newRow(kBug) + "/read", s);
        }}},
      {"POST /overlord/bug-reports/{id}/archive",
       {"archive_bug_report",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/bug-reports/" + newRow(kBug) + "/archive", s);
        }}},
      {"POST /overlord/bug-reports/{id}/delete",
       {"delete_bug_report",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/bug-reports/" + newRow(kBug) + "/delete", s);
        }}},
      {"POST /overlord/help-videos/{key}",
       {"update_help_video",
        [](Console& c, const std::string& s) {
          // The change outlasts the database row: help videos are also held in the process, which
          // is why the end of this function resets them.
          return c.call("POST", "/overlord/help-videos/properties", s,
                        form({{"youtube_id", "dQw4w9WgXcQ"}, {"label", "Tour"}}));
        }}},
      {"POST /overlord/feedback/{id}",
       {"update_feature_request",
        [&](Console& c, const std::string& s) {
          // The route changes the status of an existing request, so one is made first.
          const std::string id = newRow(
              "INSERT INTO feature_requests (id, owner_id, title, description) VALUES ($1::uuid, "
              "$2::uuid, 'Dark mode', 'Please')");
          return c.call("POST", "/overlord/feedback/" + id, s, form({{"status", "planned"}}));
        }}},
      {"POST /overlord/owners",
       {"create_owner",
        [](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/owners", s,
                        form({{"email", "o" + runtime::New().substr(0, 6) + "@example.com"},
                              {"full_name", "O"},
                              {"password", "Owner-password-1"}}));
        }}},
      {"POST /overlord/owners/{id}/disable-totp",
       {"disable_totp",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/owners/" + owner + "/disable-totp", s);
        }}},
      {"POST /overlord/owners/{id}/impersonate",
       {"impersonate",
        [&](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/owners/" + owner + "/impersonate", s);
        }}},
      {"POST /overlord/owners/{id}/reactivate",
       {"reactivate",
        [&](Console& c, const std::string& s) {
          // Marks the account as waiting for deletion, so that there is something to withdraw.
          db.ExecNoRLS("UPDATE owners SET deletion_requested_at = $2 WHERE id = $1::uuid", {owner, c.clock.Now()});
          return c.call("POST", "/overlord/owners/" + owner + "/reactivate", s);
        }}},
      {"POST /overlord/owners/{id}/unlock",
       {"unlock",
        [&](Console& c, const std::string& s) {
          // Locks the account first. The unlock is then a real change and not a call on an open
          // account.
          db.ExecNoRLS("UPDATE owners SET locked_at = $2, locked_reason = 'x' WHERE id = $1::uuid",
                       {owner, c.clock.Now()});
          return c.call("POST", "/overlord/owners/" + owner + "/unlock", s);
        }}},
      {"POST /overlord/applicants/create",
       {"create_applicant",
        [](Console& c, const std::string& s) {
          return c.call("POST", "/overlord/applicants/create", s,
                        form({{"email", "a" + runtime::New().substr(0, 6) + "@example.com"},
                              {"full_name", "A"},
                              {"password", "Appl-password-1"}}));
        }}},
      {"POST /overlord/applicants/{id}/password",
       {"set_applicant_password",
        [&](Console& c, const std::string& s) {
          const std::string id = applicant(c, s);
          return c.call("POST", "/overlord/applicants/" + id + "/password", s, form({{"password", "Next-password-1"}}));
        }}},
      {"POST /overlord/applicants/{id}/verify-email",
       {"verify_applicant_email",
        [&](Console& c, const std::string& s) {
          const std::string id = applicant(c, s);
          // Clears the verification time so that the route has an unverified address to act on.
          db.ExecNoRLS("UPDATE tenant_profiles SET email_verified_at = NULL WHERE id = $1::uuid", {id});
          return c.call("POST", "/overlord/applicants/" + id + "/verify-email", s);
        }}},
      {"POST /overlord/applicants/{id}/impersonate",
       {"impersonate_applicant",
        [&](Console& c, const std::string& s) {
          const std::string id = applicant(c, s);
          return c.call("POST", "/overlord/applicants/" + id + "/impersonate", s);
        }}},
      {"POST /overlord/clean-test-users",
       {"clean_test_users",
        [&](Console& c, const std::string& s) {
          db.ExecNoRLS("INSERT INTO owners (id, email, full_name) VALUES ($1::uuid, 'test-9@example.com', 'T')",
                       {runtime::New()});
          return c.call("POST", "/overlord/clean-test-users", s);
        }}},
      {"POST /overlord/run-reminders",
       {"run_reminders",
        [](Console& c, const std::string& s) { return c.call("POST", "/overlord/run-reminders", s); }}},
      {"POST /overlord/refresh-test-db",
       {"refresh_test_db",
        [](Console& c, const std::string& s) {
          // In the test environment with no dump folder set: refused, and the attempt recorded.
          c.cfg.AppEnv = "test";
          // The answer is kept so that the environment can be set back before returning; otherwise
          // the cases after this one would run as a test environment. Though refused, the request
          // must still answer below 400, as the loop requires of every case.
          auto r = c.call("POST", "/overlord/refresh-test-db", s);
          c.cfg.AppEnv = "prod";
          return r;
        }}},
      {"POST /overlord/seed-demo",
       {"seed_demo", [](Console& c, const std::string& s) { return c.call("POST", "/overlord/seed-demo", s); }}},
      {"POST /overlord/trademe/seed-locations",
       {"seed_trademe_locations",
        [](Console& c, const std::string& s) { return c.call("POST", "/overlord/trademe/seed-locations", s); }}},
  };
  // The sign-in steps change the pending sign-in, not the console: a complete sign-in is checked
  // on its own below, and wrong tries are counted, not recorded.
  const std::set<std::string> signInSteps = {"POST /overlord/login", "POST /overlord/login/2fa",
                                             "POST /overlord/login/enrol"};

  // Every changing route of the console, from the route table.
  http::Request probe;
  // A plain request to the health address goes through the whole site only to make the router
  // attach its route table to the request context. The response itself is not used.
  probe.method = "GET";
  http::SetTarget(probe, "/healthz");
  probe.host = c.cfg.AppDomain;
  probe.remoteAddr = "127.0.0.1:50000";
  probe.tls = true;
  http::Response ignored;
  c.site(probe, ignored);
  // The table is dereferenced on the next use, so the test stops here if the router did not supply
  // one.
  ASSERT_NE(probe.ctx.routes, nullptr);
  std::vector<std::string> changing;
  http::ForEachRoute(*probe.ctx.routes, [&](std::string_view method, const std::string& pattern) {
    if ((method == "POST" || method == "PUT" || method == "DELETE" || method == "PATCH") &&
        pattern.starts_with("/overlord"))
      changing.push_back(std::string(method) + " " + pattern);
  });
  // With an empty or badly shortened table the loop below would have little to check and would
  // pass, so a plausible size is required first.
  ASSERT_GT(changing.size(), 20u);

  for (const std::string& route : changing) {
    if (signInSteps.contains(route)) continue;
    auto it = cases.find(route);
    if (it == cases.end()) {
      // Goes on after the failure, so one run names every route that lacks a case.
      ADD_FAILURE() << "no audit case for the console route " << route;
      continue;
    }
    // Signing in writes an audit entry of its own. The session is therefore obtained, and its
    // entry waited for, before the starting counts are taken.
    const std::string s = c.session(boss);
    ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
    const std::int64_t before = c.count("SELECT COUNT(*) FROM audit_log");
    const std::int64_t beforeAction = c.count("SELECT COUNT(*) FROM audit_log WHERE action = $1", {it->second.action});
    http::Response r = it->second.perform(c, s);
    // A refused request could still leave an entry, so the counts alone would not show that the
    // change went through.
    EXPECT_LT(r.status, 400) << route << ": " << r.status << " " << r.body;
    ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
    // The cases that sign a second operator in add that sign-in's own entry.
    const std::int64_t signIns =
        c.count("SELECT COUNT(*) FROM audit_log WHERE action = 'sign_in' AND admin_id <> $1::uuid", {boss});
    // Deleted instead of subtracted, so that the totals stay comparable. If the count was 10 and
    // the case signed in a second operator, there are now 12 entries; removing that sign-in leaves
    // 11, which is before + 1. An unexpected sign-in by the main operator is not removed and would
    // show.
    db.ExecNoRLS("DELETE FROM audit_log WHERE action = 'sign_in' AND admin_id <> $1::uuid", {boss});
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log"), before + 1) << route << " (" << signIns << " other sign-ins)";
    // Taken with the total above, this proves that the one new entry is the expected action and
    // that nothing else was recorded beside it.
    EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log WHERE action = $1", {it->second.action}), beforeAction + 1)
        << route;
    // This case ended the operator's session, so the next turn of the loop must sign in again.
    if (route == "POST /overlord/logout") c.forget(boss);
  }
  for (const auto& [route, _] : cases)
    EXPECT_NE(std::find(changing.begin(), changing.end(), route), changing.end()) << "a case for no route: " << route;

  // A complete sign-in leaves one sign_in entry; the password step alone, and wrong tries, none.
  c.forget(boss);
  // Moves past the TOTP step of the last sign-in, so that the next one does not present a code
  // already used.
  c.clock.Advance(std::chrono::minutes(1));
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  const std::int64_t before = c.count("SELECT COUNT(*) FROM audit_log");
  c.call("POST", "/overlord/login", "", form({{"email", "boss@example.test"}, {"password", "wrong"}}));
  // Right password but no code: the sign-in stays pending and must not be recorded yet.
  c.call("POST", "/overlord/login", "", form({{"email", "boss@example.test"}, {"password", "Boss-password-1"}}));
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log"), before);
  EXPECT_NE(c.session(boss), "");
  ASSERT_TRUE(runtime::WaitForBackgroundTasks(std::chrono::seconds(10)));
  EXPECT_EQ(c.count("SELECT COUNT(*) FROM audit_log"), before + 1);
  // Both counts are equal only if each sign-in entry of this operator also names the operator as
  // its target.
  EXPECT_EQ(
      c.count(
          "SELECT COUNT(*) FROM audit_log WHERE action = 'sign_in' AND admin_id = $1::uuid AND target_id = $1::uuid",
          {boss}),
      c.count("SELECT COUNT(*) FROM audit_log WHERE action = 'sign_in' AND admin_id = $1::uuid", {boss}));
  ::unsetenv("DEMO_EMAIL");
  // Removes the video set by the help-videos case from the process, where later tests in the same
  // program would still see it.
  html::ResetHelpVideos();
}

}  // namespace overlordtest
