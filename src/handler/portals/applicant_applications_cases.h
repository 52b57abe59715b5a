// The applicant's applications, co-applicants, open homes and apply-to-listing links, told once and
// run on SQLite and on PostgreSQL. A test file defines its Env (db(), clock, ownerA, ownerB with the
// addresses a@example.com and b@example.com) before including this.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "auth/cookies.h"
#include "auth/token.h"
#include "handler/applicant_income/applicant_income.h"
#include "handler/portals/applicant_applications.h"
#include "handler/portals/applicant_home.h"
#include "handler/portals/applicant_viewings.h"
#include "handler/portals/apply_listing.h"
#include "http/url.h"
#include "runtime/config.h"
#include "runtime/go.h"
#include "runtime/ids.h"
#include "store/store.h"
#include "store/testing/write_scopes.h"

namespace handler {
namespace appcases {

using Fn = void (*)(Handler&, http::Request&, http::Response&);
using Fields = std::vector<std::pair<std::string, std::string>>;

// Drives the applicant handlers directly, without a router, against the database and clock of the
// Env it is built on. Each case function makes its own Portal, fills the tables through the
// fixture helpers, calls handlers through call, post or page, and then checks both the response
// and the stored rows. Since no routing runs, the path parameters and the signed-in profile are
// handed over by the test, and the target matters mainly for its query. Successful submissions
// start background work, so a case waits for it before reading notifications, and the Portal waits
// once more before its members go.
template <class Env>
struct Portal {
  Env env;
  runtime::Config cfg;
  Handler h;

  // The handler keeps pointers to cfg and to the Env's store and clock, so both members are
  // declared before h and outlive it.
  Portal() {
    cfg.AppEnv = "test";
    cfg.AppDomain = "tallowbrook.test";
    cfg.SecretKey = std::string(64, 's');
    h.Cfg = &cfg;
    h.DB = env.db();
    h.Clock = &env.clock;
  }
  // Background tasks hold the Handler by reference. The destructor's body runs before the members
  // are destroyed, so waiting here, for up to 20 seconds, keeps h and the database alive for them.
  ~Portal() { runtime::WaitForBackgroundTasks(std::chrono::seconds(20)); }
  store::Store& db() { return *env.db(); }
  std::chrono::system_clock::time_point now() { return env.clock.Now(); }

  // An empty name is stored as an empty string, not as null; the cases use that to reach the
  // wording for a nameless applicant.
  std::string profile(const std::string& name, const std::string& email) {
    const std::string id = runtime::New();
    db().ExecNoRLS("INSERT INTO tenant_profiles (id, email, full_name) VALUES ($1::uuid, $2, $3)", {id, email, name});
    return id;
  }
  // The city is fixed, so a street of 2 Beach Rd shows as "2 Beach Rd, Auckland" in the expected
  // texts. An empty slug is stored as null.
  std::string property(const std::string& owner, const std::string& street, const std::string& status,
                       const std::string& slug = "") {
    const std::string id = runtime::New();
    db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO properties (id, owner_id, address_line1, city, country, listing_status, listing_slug) VALUES "
          "($1::uuid, $2::uuid, $3, 'Auckland', 'NZ', $4, $5)",
          {id, owner, street, status, slug.empty() ? std::nullopt : std::optional(slug)});
    });
    return id;
  }
  // The statement must return a row with one number, as COUNT does. It goes through t.env's store
  // and not through h.DB, so swapping h.DB does not affect it.
  long long count(const std::string& sql, store::Args args = {}) {
    long long n = 0;
    db().WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(n); });
    return n;
  }
  // Reads the first column of the first row, so the statement should match one row for the result
  // to be definite.
  std::string text(const std::string& sql, store::Args args = {}) {
    std::string s;
    db().WithAdmin([&](store::Querier& q) { q.QueryRow(sql, args).Scan(s); });
    return s;
  }

  // Builds the request a handler would see after routing and sign-in. The profile goes straight
  // into the context, and an empty one means nobody is signed in there. The body and its content
  // type are set only when there are form fields.
  http::Response call(Fn f, const std::string& method, const std::string& target, const std::string& profile,
                      const Fields& form = {}, const Fields& params = {}, const std::string& cookie = "") {
    http::Request req;
    req.method = method;
    http::SetTarget(req, target);
    req.host = "apply.tallowbrook.test";
    req.tls = true;
    req.ctx.csrfToken = std::string(64, 'c');
    req.ctx.locale = "en";
    req.ctx.profileID = profile;
    req.params = params;
    if (!cookie.empty()) req.headers.Add("Cookie", cookie);
    if (!form.empty()) {
      // Add keeps repeated names, which the submission case needs: it posts property_id several
      // times.
      http::Values v;
      for (auto& [k, val] : form) v.Add(k, val);
      req.headers.Add("Content-Type", "application/x-www-form-urlencoded");
      req.body = v.Encode();
    }
    http::Response res;
    f(h, req, res);
    return res;
  }
  // Returns only the redirect's target. A 404 or a 422 carries no Location and gives an empty
  // string, so a comparison with an expected redirect fails for them too.
  std::string post(Fn f, const std::string& target, const std::string& profile, const Fields& form = {},
                   const Fields& params = {}) {
    return call(f, "POST", target, profile, form, params).headers.Get("Location");
  }
  // A wrong status is recorded but does not stop the case; the body is still returned for the
  // checks that follow.
  std::string page(Fn f, const std::string& target, const std::string& profile) {
    auto res = call(f, "GET", target, profile);
    EXPECT_EQ(res.status, 200) << target;
    return res.body;
  }
};

// Moves on by one character after each hit, so overlapping matches count: "aa" occurs twice in
// "aaa".
inline int occurrences(const std::string& body, std::string_view s) {
  int n = 0;
  for (size_t p = body.find(s); p != std::string::npos; p = body.find(s, p + 1)) ++n;
  return n;
}

// The start of every redirect that toApplications makes; the expected flash key, with its ERR: if
// it is an error, is appended.
inline const std::string kApps = "/apply/applications?flash=";

// Submission: the landlord found by a trimmed, case-folded address; listed properties of that
// landlord kept once each in a bundle, the rest dropped; duplicates, refusals, the notification,
// the lookup and the cards with their bundle chip and red error banner.
template <class Env>
void submitAndLookup() {
  Portal<Env> t;
  const std::string A = t.env.ownerA, B = t.env.ownerB;
  const std::string jo = t.profile("Jo", "jo@example.com"), nameless = t.profile("", "x@example.com");
  // The two listings are made in the reverse of their address order, so the look-up below shows
  // that it sorts by address and not by creation. The next two each miss one condition: the first
  // is not listed, the second belongs to the other landlord.
  const std::string L1 = t.property(A, "2 Beach Rd", "listed"), L2 = t.property(A, "1 Arch Hill", "listed");
  const std::string U = t.property(A, "3 Unlisted Way", "unlisted"), BX = t.property(B, "9 Other St", "listed");

  struct Refusal {
    const char* what;
    Fields form;
    std::string location;
  };
  const std::vector<Refusal> refusals = {
      {"unknown address", {{"landlord_email", "nobody@example.com"}}, kApps + "ERR:flash.no_landlord_found"},
  };
  for (const auto& r : refusals)
    EXPECT_EQ(t.post(UIApplicantApplicationCreate, "/apply/applications", jo, r.form), r.location) << r.what;
  // Refused by the field reader: the page again (422) with the form as typed.
  for (const auto& [form, message, typed] :
       {std::tuple<Fields, std::string, std::string>{{{"landlord_email", "a@example.com"},
                                                      {"notes", std::string(10001, 'n')}},
                                                     "Notes: at most 10000 characters, please.",
                                                     "value=\"a@example.com\""},
        {{{"landlord_email", "  "}, {"notes", "Keen"}}, "Landlord email is required", ">Keen</textarea>"},
        {{{"landlord_email", "a@@example"}, {"notes", "Keen"}},
         "Landlord&#39;s e-mail: enter an e-mail address such as name@example.com.",
         ">Keen</textarea>"}}) {
    // The notes of 10001 characters are one past kApplicationNotesChars. The blank address passes
    // the field reader and gets the handler's own message, while the malformed one is refused by
    // the reader, its apostrophe escaped in the page. What was typed in the other field must come
    // back each time.
    auto p = t.call(UIApplicantApplicationCreate, "POST", "/apply/applications", jo, form);
    EXPECT_EQ(p.status, 422) << message;
    EXPECT_NE(p.body.find(message), std::string::npos) << message;
    EXPECT_NE(p.body.find(typed), std::string::npos) << message;
  }
  // Neither the redirect nor the three refused forms may have left a row.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tenant_applications"), 0);

  // Of the six property values two survive: the second L1 is a duplicate, U is not listed, junk is
  // no id and BX belongs to the other landlord. Both rows then share one bundle. The spaces and
  // capitals in the address check that it is normalised before the search.
  EXPECT_EQ(t.post(UIApplicantApplicationCreate, "/apply/applications", jo,
                   {{"landlord_email", " A@Example.com "},
                    {"notes", "  Keen  "},
                    {"property_id", L1},
                    {"property_id", L2},
                    {"property_id", U},
                    {"property_id", L1},
                    {"property_id", "junk"},
                    {"property_id", BX}}),
            kApps + "flash.app_submitted");
  // The notification is written by a background task after the redirect, so reading it without
  // waiting could find no row.
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  EXPECT_EQ(
      t.count("SELECT COUNT(*) FROM tenant_applications WHERE tenant_profile_id = $1::uuid AND owner_id = $2::uuid "
              "AND status = 'pending' AND notes = 'Keen'",
              {jo, A}),
      2);
  // One distinct id over both rows shows that the bundle is made once per post, not once per
  // listing.
  EXPECT_EQ(t.count("SELECT COUNT(DISTINCT bundle_id) FROM tenant_applications WHERE bundle_id IS NOT NULL"), 1);
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tenant_applications WHERE CAST(property_id AS TEXT) IN ($1, $2)", {L1, L2}),
            2);
  // Two applications give one notification, whose body takes the plural wording with the number of
  // rows inserted.
  EXPECT_EQ(t.text("SELECT title FROM notifications WHERE owner_id = $1::uuid", {A}), "New application from Jo");
  EXPECT_NE(t.text("SELECT body FROM notifications WHERE owner_id = $1::uuid", {A}).find("applied to 2 of your listed"),
            std::string::npos);
  std::string cards = t.page(UIApplicantApplicationsPage, "/apply/applications", jo);
  // Both cards say 2 because the window count gives each row of a bundle the bundle's size.
  EXPECT_EQ(occurrences(cards, "1 of 2 listings"), 2);
  EXPECT_EQ(occurrences(cards, "data-application"), 2);
  EXPECT_NE(cards.find("1 Arch Hill, Auckland"), std::string::npos);

  // A listing already applied for: nothing new. A general application once, then a duplicate.
  const std::string dup = kApps + "ERR:flash.duplicate_application";
  // L1 still has a pending application, so its only target is skipped, nothing is inserted and the
  // post counts as a duplicate.
  EXPECT_EQ(t.post(UIApplicantApplicationCreate, "/apply/applications", jo,
                   {{"landlord_email", "a@example.com"}, {"property_id", L1}}),
            dup);
  EXPECT_EQ(t.post(UIApplicantApplicationCreate, "/apply/applications", jo,
                   {{"landlord_email", "a@example.com"}, {"property_id", U}}),
            kApps + "flash.app_submitted");  // an unlisted one is dropped: a general application
  EXPECT_EQ(t.post(UIApplicantApplicationCreate, "/apply/applications", jo, {{"landlord_email", "a@example.com"}}),
            dup);
  // Three posts without a usable new listing must have left a single general row. It has no
  // bundle, since a lone target gets none.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM tenant_applications WHERE property_id IS NULL AND bundle_id IS NULL"), 1);
  EXPECT_EQ(t.post(UIApplicantApplicationCreate, "/apply/applications", nameless,
                   {{"landlord_email", "b@example.com"}}),
            kApps + "flash.app_submitted");
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  EXPECT_EQ(t.text("SELECT title FROM notifications WHERE owner_id = $1::uuid", {B}),
            "New application from A prospective tenant");

  // Errors are shown red, notices green.
  const std::string red =
      t.page(UIApplicantApplicationsPage, "/apply/applications?flash=ERR:flash.duplicate_application", jo);
  // The banner is drawn from the query alone, so its colour and text can be checked without
  // causing the error first.
  EXPECT_NE(red.find("bg-red-50"), std::string::npos);
  EXPECT_NE(red.find("You already have an active application with this landlord"), std::string::npos);
  EXPECT_NE(
      t.page(UIApplicantApplicationsPage, "/apply/applications?flash=flash.app_submitted", jo).find("bg-green-50"),
      std::string::npos);
  EXPECT_NE(t.page(UIApplicantApplicationsPage, "/apply/applications", nameless).find("data-application"),
            std::string::npos);
  EXPECT_NE(t.page(UIApplicantApplicationsPage, "/apply/applications", t.profile("New", "new@example.com"))
                .find("No applications yet"),
            std::string::npos);

  struct Lookup {
    std::string email, body;
  };
  // The empty search answers without the trailing newline that the other two bodies have. The
  // expected array is in address order, has address before id in each object, and leaves out the
  // unlisted property.
  const std::vector<Lookup> lookups = {
      {"", "[]"},
      {"nobody@example.com", "null\n"},
      {" A@Example.com ", "[{\"address\":\"1 Arch Hill, Auckland\",\"id\":\"" + L2 +
                              "\"},{\"address\":\"2 Beach Rd, "
                              "Auckland\",\"id\":\"" +
                              L1 + "\"}]\n"},
  };
  for (const auto& l : lookups) {
    // The address is escaped for the query, so its spaces and capitals reach the handler and its
    // own trimming is what gets tested.
    auto res = t.call(UIApplicantListingsForEmail, "GET",
                      "/apply/applications/listings-for-email?email=" + http::QueryEscape(l.email), jo);
    EXPECT_EQ(res.status, 200);
    EXPECT_EQ(res.headers.Get("Content-Type"), "application/json");
    EXPECT_EQ(res.body, l.body) << l.email;
  }
}

// Withdrawal only of the profile's own pending or reviewing application; co-applicants added to an
// open application of the profile (at most 10, names capped) and removed only from its own.
template <class Env>
void withdrawAndCoApplicants() {
  Portal<Env> t;
  const std::string A = t.env.ownerA;
  const std::string jo = t.profile("Jo", "jo@example.com"), other = t.profile("Sam", "sam@example.com");
  // Writes the row directly, since the handlers shown here cannot create an approved or a rejected
  // application. It names no property, which leaves the applications general.
  auto app = [&](const std::string& prof, const char* status) {
    const std::string id = runtime::New();
    t.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, status) VALUES ($1::uuid, $2::uuid, "
          "$3::uuid, $4)",
          {id, prof, A, status});
    });
    return id;
  };
  const std::string pending = app(jo, "pending"), reviewing = app(jo, "reviewing"), approved = app(jo, "approved"),
                    rejected = app(jo, "rejected");
  auto status = [&](const std::string& id) {
    return t.text("SELECT status FROM tenant_applications WHERE id = $1::uuid", {id});
  };
  auto withdraw = [&](const std::string& id, const std::string& prof) {
    return t.post(UIApplicantApplicationWithdraw, "/apply/applications/" + id + "/withdraw", prof, {}, {{"id", id}});
  };
  // location is the expected redirect, and after is the status the row must have once the post is
  // answered, also when it was refused.
  struct W {
    const char* what;
    std::string id, profile, location, after;
  };
  const std::string refused = kApps + "ERR:flash.app_not_withdrawable";
  // The rows run in order and share state: the other profile tries while the application is still
  // pending, the owner then withdraws it, and the last row finds it withdrawn already.
  const std::vector<W> withdrawals = {
      {"another profile's", pending, other, refused, "pending"},
      {"approved", approved, jo, refused, "approved"},
      {"rejected", rejected, jo, refused, "rejected"},
      {"pending", pending, jo, kApps + "flash.app_withdrawn", "withdrawn"},
      {"reviewing, upper case", reviewing, jo, kApps + "flash.app_withdrawn", "withdrawn"},
      {"again", pending, jo, refused, "withdrawn"},
  };
  for (const auto& w : withdrawals) {
    std::string id = w.id;
    // The label itself switches this on: a row whose text contains "upper" posts its id in
    // capitals. The status is still read with the original spelling, so the update must have
    // matched the same row.
    if (std::string(w.what).find("upper") != std::string::npos)
      for (auto& c : id) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(withdraw(id, w.profile), w.location) << w.what;
    EXPECT_EQ(status(w.id), w.after) << w.what;
  }
  // A malformed id is a 404, unlike a well-formed id that matches nothing, which redirects with an
  // error.
  EXPECT_EQ(
      t.call(UIApplicantApplicationWithdraw, "POST", "/apply/applications/x/withdraw", jo, {}, {{"id", "x"}}).status,
      404);

  // A fresh application is needed because the loop above has withdrawn the earlier pending one.
  const std::string open = app(jo, "pending");
  auto add = [&](const std::string& id, const std::string& prof, Fields form) {
    return t.post(UIApplicantCoApplicantAdd, "/apply/applications/" + id + "/co-applicant", prof, form, {{"id", id}});
  };
  // location holds the expected redirect, or the text 422 as a marker for a form that is shown
  // again instead.
  struct Add {
    const char* what;
    std::string id, profile;
    Fields form;
    std::string location;
  };
  // The approved row succeeds although an approved application cannot be withdrawn: adding asks
  // only that it is neither withdrawn nor rejected. The last row puts the first co-applicant on
  // the open application, and the limit check below counts on it.
  const std::vector<Add> adds = {
      {"no name", open, jo, {{"full_name", "  "}}, "422"},
      {"name too long", open, jo, {{"full_name", std::string(201, 'x')}}, "422"},
      {"bad email", open, jo, {{"full_name", "Kim"}, {"email", "not-an-address"}}, "422"},
      {"rejected application", rejected, jo, {{"full_name", "Kim"}}, kApps + "ERR:flash.coapplicant_app_closed"},
      {"another profile's", open, other, {{"full_name", "Kim"}}, kApps + "ERR:flash.coapplicant_app_closed"},
      {"approved application", approved, jo, {{"full_name", "Ari"}}, kApps + "flash.coapplicant_added"},
      {"full entry",
       open,
       jo,
       {{"full_name", " Kim Lee "}, {"email", " Kim@Example.com "}, {"relationship", "partner"}},
       kApps + "flash.coapplicant_added"},
  };
  for (const auto& a : adds) {
    if (a.location == "422") {
      // Refused by the field reader: the page again with the application's form open as typed.
      auto p = t.call(UIApplicantCoApplicantAdd, "POST", "/apply/applications/" + a.id + "/co-applicant", a.profile,
                      a.form, {{"id", a.id}});
      EXPECT_EQ(p.status, 422) << a.what;
      EXPECT_NE(p.body.find("data-field-error"), std::string::npos) << a.what;
      continue;
    }
    EXPECT_EQ(add(a.id, a.profile, a.form), a.location) << a.what;
  }
  // The handler does not lower-case this address itself, so the check pins that the field reader
  // trims and folds it.
  EXPECT_EQ(t.text("SELECT email FROM application_co_applicants WHERE full_name = 'Kim Lee'"), "kim@example.com");
  // Starts at 1 because Kim Lee is already stored: nine flatmates make ten, and the next one must
  // be refused.
  for (int i = 1; i < kCoApplicantsPerApplication; ++i)
    EXPECT_EQ(add(open, jo, {{"full_name", "Flatmate " + std::to_string(i)}}), kApps + "flash.coapplicant_added");
  EXPECT_EQ(add(open, jo, {{"full_name", "One too many"}}), kApps + "ERR:flash.coapplicant_limit");
  // The refused eleventh must have left no row behind.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM application_co_applicants WHERE application_id = $1::uuid", {open}),
            kCoApplicantsPerApplication);
  const std::string cards = t.page(UIApplicantApplicationsPage, "/apply/applications", jo);
  // The card joins name, relationship and address in that order, with the name trimmed.
  EXPECT_NE(cards.find("Kim Lee · partner · kim@example.com"), std::string::npos);
  EXPECT_EQ(occurrences(cards, "/withdraw\""), 1);  // only the open pending one

  const std::string kim = t.text("SELECT CAST(id AS TEXT) FROM application_co_applicants WHERE full_name = 'Kim Lee'");
  auto remove = [&](const std::string& app, const std::string& ca, const std::string& prof) {
    return t.post(UIApplicantCoApplicantDelete, "/apply/applications/" + app + "/co-applicant/" + ca + "/delete", prof,
                  {}, {{"id", app}, {"caid", ca}});
  };
  // First the wrong profile, then the right profile with the wrong application: each breaks one
  // condition of the delete, and the row must survive both for the third call to succeed. The
  // fourth repeats it and finds nothing.
  EXPECT_EQ(remove(open, kim, other), kApps + "ERR:flash.coapplicant_not_found");
  EXPECT_EQ(remove(approved, kim, jo), kApps + "ERR:flash.coapplicant_not_found");
  EXPECT_EQ(remove(open, kim, jo), kApps + "flash.coapplicant_removed");
  EXPECT_EQ(remove(open, kim, jo), kApps + "ERR:flash.coapplicant_not_found");
  // The application's id is valid here, so the 404 comes from the co-applicant's id alone.
  EXPECT_EQ(t.call(UIApplicantCoApplicantDelete, "POST", "/x", jo, {}, {{"id", open}, {"caid", "zz"}}).status, 404);
}

// Open homes: only scheduled open homes still to come for a property with an open application;
// registering, cancelling and registering again (one row, counted again).
template <class Env>
void viewings() {
  Portal<Env> t;
  const std::string A = t.env.ownerA;
  // The first profile has no name, which the attendee check below relies on. The second has no
  // application, so no open home may be offered to it.
  const std::string jo = t.profile("", "jo@example.com"), other = t.profile("Sam", "");
  const std::string L1 = t.property(A, "2 Beach Rd", "listed"), L2 = t.property(A, "5 Side St", "listed");
  // The second property has only a withdrawn application, which must not open its viewings to the
  // applicant.
  t.db().WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO tenant_applications (id, tenant_profile_id, owner_id, property_id, status) VALUES ($1::uuid, "
        "$2::uuid, $3::uuid, $4::uuid, 'pending'), ($5::uuid, $2::uuid, $3::uuid, $6::uuid, 'withdrawn')",
        {runtime::New(), jo, A, L1, runtime::New(), L2});
  });
  // from is an offset from the test's clock, so a negative one makes a viewing that has already
  // started.
  auto viewing = [&](const std::string& prop, const char* type, const char* status, std::chrono::seconds from) {
    const std::string id = runtime::New();
    t.db().WithAdmin([&](store::Querier& q) {
      q.Exec(
          "INSERT INTO viewings (id, owner_id, property_id, viewing_type, status, scheduled_at, duration_minutes) VALUES "
          "($1::uuid, $2::uuid, $3::uuid, $4, $5, $6, 45)",
          {id, A, prop, type, status, t.now() + from});
    });
    return id;
  };
  using std::chrono::hours;
  using std::chrono::seconds;
  // This is the one that qualifies. Each of the four after it differs in a single respect: the
  // type, the start one second ago, the status, or the property whose application is withdrawn. A
  // missing filter would therefore show up as a second entry in the list.
  const std::string open = viewing(L1, "open_home", "scheduled", seconds(86400));
  const std::string priv = viewing(L1, "private", "scheduled", seconds(86400));
  const std::string past = viewing(L1, "open_home", "scheduled", seconds(-1));
  const std::string done = viewing(L1, "open_home", "completed", seconds(86400));
  const std::string withdrawn = viewing(L2, "open_home", "scheduled", seconds(86400));
  const std::string list = t.page(UIApplicantViewingsPage, "/apply/viewings", jo);
  EXPECT_EQ(occurrences(list, "data-viewing"), 1);
  EXPECT_NE(list.find("/apply/viewings/" + open + "/register"), std::string::npos);
  EXPECT_NE(list.find("45 min · "), std::string::npos);
  EXPECT_NE(t.page(UIApplicantViewingsPage, "/apply/viewings", other).find("No open homes scheduled yet."),
            std::string::npos);

  auto act = [&](Fn f, const std::string& id, const std::string& prof) {
    return t.post(f, "/apply/viewings/" + id, prof, {}, {{"id", id}});
  };
  const std::string ok = "/apply/viewings?flash=flash.viewing_registered",
                    failed = "/apply/viewings?flash=ERR:flash.viewing_register_failed";
  // Registration must apply the same conditions as the list, since an id can be posted without
  // having been offered. All refusals share one answer, so the label tells which row failed.
  for (const auto& [id, what] : std::vector<std::pair<std::string, const char*>>{{priv, "private"},
                                                                                 {past, "started"},
                                                                                 {done, "completed"},
                                                                                 {withdrawn, "application withdrawn"},
                                                                                 {runtime::New(), "unknown"}})
    EXPECT_EQ(act(UIApplicantViewingRegister, id, jo), failed) << what;
  // The viewing itself is open here; what is lacking is an application by this profile.
  EXPECT_EQ(act(UIApplicantViewingRegister, open, other), failed);
  EXPECT_EQ(act(UIApplicantViewingCancel, open, jo), "/apply/viewings?flash=ERR:flash.viewing_not_registered");
  EXPECT_EQ(act(UIApplicantViewingRegister, open, jo), ok);
  // The profile has an empty name, so the attendee is stored under the general word.
  EXPECT_EQ(t.text("SELECT name FROM viewing_attendees WHERE viewing_id = $1::uuid", {open}), "Applicant");
  EXPECT_NE(t.page(UIApplicantViewingsPage, "/apply/viewings", jo).find("/apply/viewings/" + open + "/cancel"),
            std::string::npos);
  EXPECT_EQ(act(UIApplicantViewingCancel, open, jo), "/apply/viewings?flash=flash.viewing_cancelled");
  EXPECT_NE(t.page(UIApplicantViewingsPage, "/apply/viewings", jo).find("/apply/viewings/" + open + "/register"),
            std::string::npos);
  EXPECT_EQ(act(UIApplicantViewingRegister, open, jo), ok);  // counted again after the cancellation
  // Registering after a cancellation must revive the existing row; a second insert would make this
  // 2.
  EXPECT_EQ(t.count("SELECT COUNT(*) FROM viewing_attendees WHERE viewing_id = $1::uuid", {open}), 1);
  EXPECT_EQ(t.text("SELECT status FROM viewing_attendees WHERE viewing_id = $1::uuid", {open}), "registered");
  EXPECT_NE(t.page(UIApplicantViewingsPage, "/apply/viewings", jo).find("You are registered"), std::string::npos);
  // Another profile's cancellation leaves this registration as it is.
  EXPECT_EQ(act(UIApplicantViewingCancel, open, other), "/apply/viewings?flash=ERR:flash.viewing_not_registered");
  EXPECT_EQ(t.text("SELECT status FROM viewing_attendees WHERE viewing_id = $1::uuid", {open}), "registered");
  // A UUID's text has 36 characters, so cutting it to 35 makes it malformed and both handlers must
  // answer 404.
  for (Fn f : {UIApplicantViewingRegister, UIApplicantViewingCancel})
    EXPECT_EQ(t.call(f, "POST", "/x", jo, {}, {{"id", open.substr(0, 35)}}).status, 404);
}

// Apply-to-listing links: the signed context, the landing page that only sets the cookie, the
// confirmation that writes one share and one pending application, and the dashboard's offer.
template <class Env>
void applyListing() {
  Portal<Env> t;
  const std::string A = t.env.ownerA;
  const std::string L = t.property(A, "12 Example St", "listed", "12-example-st");
  // Has a slug but is not listed, so its link tells apart a check of the slug alone from one that
  // also asks the status.
  t.property(A, "4 Hidden Rd", "unlisted", "4-hidden-rd");
  const std::string jo = t.profile("Jo", "jo@example.com");
  const std::string secret = t.cfg.SecretKey;
  // The clock is read once, so the tokens' issue time and the times they are decoded at share one
  // base and the limits below are exact.
  const auto now = t.now();
  const std::int64_t issued = std::chrono::duration_cast<std::chrono::seconds>(now.time_since_epoch()).count();

  // Tokens: a round trip; one changed payload character, a second point, an old or unset issue time.
  const std::string token = encodeApplyListing({L, A, "12-example-st", "", issued}, secret);
  EXPECT_EQ(decodeApplyListing(token, secret, now).PropertyID, L);
  std::string changed = token;
  // Picks a letter that surely differs from the one there, so the token is changed whatever it
  // held.
  changed[3] = changed[3] == 'A' ? 'B' : 'A';
  struct Bad {
    const char* what;
    std::string token;
    std::chrono::system_clock::time_point at;
    std::string err;
  };
  // Each token breaks one thing, and the exact message shows which check caught it: without a
  // point the format fails, and with a wrong signature the age is not what gets reported. The
  // fifth is one second past the limit. An issue time of 0 lies at the start of the epoch and so
  // counts as expired.
  const std::vector<Bad> bad = {
      {"changed payload", changed, now, "apply listing: bad signature"},
      {"second point", token + ".x", now, "apply listing: bad signature"},
      {"no point", "abc", now, "apply listing: bad format"},
      {"other secret", encodeApplyListing({L, A, "s", "", issued}, "other"), now, "apply listing: bad signature"},
      {"31 days on", token, now + std::chrono::seconds(kApplyListingSeconds + 1), "apply listing: expired"},
      {"no issue time", encodeApplyListing({L, A, "s", "", 0}, secret), now, "apply listing: expired"},
  };
  for (const auto& b : bad) {
    try {
      decodeApplyListing(b.token, secret, b.at);
      // Reached only when decoding did not throw, which is the failure here.
      ADD_FAILURE() << b.what << " accepted";
    } catch (const ApplyListingError& e) {
      EXPECT_EQ(std::string(e.what()), b.err) << b.what;
    }
  }
  // The limit itself is still accepted; together with the case one second later this fixes the
  // boundary.
  EXPECT_NO_THROW(decodeApplyListing(token, secret, now + std::chrono::seconds(kApplyListingSeconds)));

  // Packs both counts into one number, shares in the hundreds and applications in the units: 0
  // means nothing was written and 101 one of each.
  auto writes = [&] {
    return t.count("SELECT COUNT(*) FROM profile_shares") * 100 + t.count("SELECT COUNT(*) FROM tenant_applications");
  };
  // The context's profile stays empty, so the landing page can know the applicant only from the
  // session cookie passed in.
  auto landing = [&](const std::string& slug, const std::string& cookie) {
    return t.call(UIApplyListingLanding, "GET", "/apply/l/" + slug, "", {}, {{"slug", slug}}, cookie);
  };
  EXPECT_EQ(landing("4-hidden-rd", "").status, 404);
  EXPECT_EQ(landing("no-such", "").status, 404);
  auto anon = landing("12-example-st", "");
  EXPECT_EQ(anon.status, 303);
  EXPECT_EQ(anon.headers.Get("Location"), "/apply/register?listing=1");
  const std::string setCookie = anon.headers.Get("Set-Cookie");
  // Must hold before going on, as the value is cut out below by the length of this prefix.
  ASSERT_EQ(setCookie.rfind("tb_apply_listing=", 0), 0u) << setCookie;
  EXPECT_NE(setCookie.find("; Path=/; Max-Age=2592000; HttpOnly; Secure; SameSite=Lax"), std::string::npos)
      << setCookie;
  // The prefix with its equals sign is 17 characters long, and the value runs from there to the
  // first semicolon.
  const std::string remembered = setCookie.substr(17, setCookie.find(';') - 17);
  EXPECT_EQ(decodeApplyListing(remembered, secret, now).OwnerID, A);

  // Signed with the same secret and clock the handler uses, so the landing page accepts it as a
  // session.
  const std::string session =
      std::string(auth::kApplicantCookie) + "=" + auth::SignApplicantToken(jo, secret, t.env.clock);
  auto signedIn = landing("12-example-st", session);
  EXPECT_EQ(signedIn.status, 200);
  EXPECT_NE(signedIn.body.find("action=\"/apply/listing/apply\""), std::string::npos);
  EXPECT_NE(signedIn.body.find("12 Example St, Auckland"), std::string::npos);
  EXPECT_EQ(writes(), 0);  // following the link writes nothing

  // The dashboard offers the remembered listing; a changed cookie is ignored.
  const std::string cookie = std::string(kApplyListingCookie) + "=";
  EXPECT_NE(t.call(UIApplicantDashboard, "GET", "/apply/dashboard", jo, {}, {}, cookie + remembered)
                .body.find("data-listing-offer"),
            std::string::npos);
  // The same token with one character altered: the page must still load, just without the offer.
  EXPECT_EQ(t.call(UIApplicantDashboard, "GET", "/apply/dashboard", jo, {}, {}, cookie + changed)
                .body.find("data-listing-offer"),
            std::string::npos);
  // The confirmation takes the listing from the form, so the posted token has to be verified there
  // as well, before anything is written.
  EXPECT_EQ(t.post(UIApplyListingConfirm, "/apply/listing/apply", jo, {{"listing", changed}}),
            "/apply/dashboard?flash=ERR:flash.listing_link_invalid");
  EXPECT_EQ(writes(), 0);

  auto confirm = t.call(UIApplyListingConfirm, "POST", "/apply/listing/apply", jo, {{"listing", remembered}}, {},
                        cookie + remembered);
  EXPECT_EQ(confirm.headers.Get("Location"), "/apply/applications?flash=flash.listing_applied");
  // An empty value with Max-Age=0 makes the browser drop the cookie, so the dashboard stops
  // offering a listing already applied for.
  EXPECT_EQ(confirm.headers.Get("Set-Cookie"), "tb_apply_listing=; Path=/; Max-Age=0");
  EXPECT_EQ(writes(), 101);
  EXPECT_EQ(
      t.count("SELECT COUNT(*) FROM profile_shares WHERE tenant_profile_id = $1::uuid AND owner_id = $2::uuid AND "
              "initiated_by = 'tenant' AND share_type = 'internal' AND CAST(property_id AS TEXT) = $3",
              {jo, A, L}),
      1);
  // The listing is recorded twice on the row, as the property applied for and as the source of the
  // application.
  EXPECT_EQ(
      t.count(
          "SELECT COUNT(*) FROM tenant_applications WHERE status = 'pending' AND CAST(property_id AS TEXT) = $1 AND "
          "CAST(listing_source_property_id AS TEXT) = $1",
          {L}),
      1);
  // The token is still valid after use, so the second confirmation must be stopped by the stored
  // application; the count stays at 101.
  EXPECT_EQ(t.post(UIApplyListingConfirm, "/apply/listing/apply", jo, {{"listing", remembered}}),
            "/apply/applications?flash=flash.listing_already_applied");
  EXPECT_EQ(writes(), 101);

  // A listing taken down before the confirmation writes nothing.
  const std::string sam = t.profile("Sam", "sam@example.com");
  // A new profile is used so that an earlier application cannot be the reason for the refusal;
  // only the listing's status has changed.
  t.db().WithAdmin(
      [&](store::Querier& q) { q.Exec("UPDATE properties SET listing_status = 'leased' WHERE id = $1::uuid", {L}); });
  EXPECT_EQ(t.post(UIApplyListingConfirm, "/apply/listing/apply", sam, {{"listing", remembered}}),
            "/apply/dashboard?flash=ERR:flash.listing_not_available");
  // The cookie is valid here, so the offer must depend on the listing's current status and not on
  // the token alone.
  EXPECT_EQ(t.call(UIApplicantDashboard, "GET", "/apply/dashboard", sam, {}, {}, cookie + remembered)
                .body.find("data-listing-offer"),
            std::string::npos);
  EXPECT_EQ(writes(), 101);
  // Its apply link, shared or saved while it was listed, now says it has been let and offers the
  // listings, signed in or not, and remembers nothing.
  for (const std::string& who : {std::string(), session}) {
    // Runs once without a cookie and once with the session, and both must get the same page.
    auto let = landing("12-example-st", who);
    EXPECT_EQ(let.status, 200);
    EXPECT_NE(let.body.find("This property has been let"), std::string::npos);
    EXPECT_NE(let.body.find("12 Example St, Auckland has been let"), std::string::npos);
    EXPECT_NE(let.body.find("href=\"https://listings." + t.h.cfg().AppDomain + "/\""), std::string::npos);
    EXPECT_EQ(let.headers.Get("Set-Cookie"), "");
  }
  // A let property gets a page of its own, but one that is merely unlisted stays a 404.
  EXPECT_EQ(landing("4-hidden-rd", "").status, 404);
  EXPECT_EQ(writes(), 101);
}

// The applicant's pages that only read take no scope that may write (on SQLite the one writer,
// which applicants reading at once would wait for in turn), and still show the applicant's rows,
// the profile's own among them (read in the profile's scope).
template <class Env>
void readPagesTakeNoWriter() {
  Portal<Env> t;
  const std::string A = t.env.ownerA;
  const std::string jo = t.profile("Jo", "jo@example.com");
  const std::string L = t.property(A, "2 Beach Rd", "listed");
  EXPECT_EQ(t.post(UIApplicantApplicationCreate, "/apply/applications", jo,
                   {{"landlord_email", "a@example.com"}, {"property_id", L}}),
            kApps + "flash.app_submitted");
  // The notification task writes through the same Handler, so it must be done before h.DB is
  // replaced below, or its write could be counted against a page.
  runtime::WaitForBackgroundTasks(std::chrono::seconds(20));
  t.db().WithAdmin([&](store::Querier& q) {
    q.Exec(
        "INSERT INTO viewings (id, owner_id, property_id, viewing_type, status, scheduled_at, duration_minutes) VALUES "
        "($1::uuid, $2::uuid, $3::uuid, 'open_home', 'scheduled', $4, 45)",
        {runtime::New(), A, L, t.now() + std::chrono::hours(24)});
    // A verified address and a bank account put the dashboard and the income page in the state
    // whose text is expected below.
    q.Exec("UPDATE tenant_profiles SET email_verified_at = $2, bank_account_id = 'acc_1' WHERE id = $1::uuid",
           {jo, t.now()});
  });
  // The handlers now reach the database through the counter, while t.db() still returns the Env's
  // own store.
  storetest::WriteScopeCounter counted(t.db());
  t.h.DB = &counted;
  // shows is text that needs the applicant's rows, hides is text of the state without them. The
  // loaders can log a failed read and return an empty list with status 200, so a page that could
  // not read would pass on its status alone.
  struct Page {
    const char* path;
    Fn fn;
    const char* shows;
    const char* hides;
  };
  for (const Page& p :
       {Page{"/apply/applications", UIApplicantApplicationsPage, "2 Beach Rd, Auckland", "No applications yet"},
        Page{"/apply/viewings", UIApplicantViewingsPage, "data-viewing", "No open homes scheduled yet."},
        Page{"/apply/dashboard", UIApplicantDashboard, "/apply/applications", "Please verify your email address."},
        Page{"/apply/income", UIApplicantIncomePage, "Bank connected", "Connect your bank"}}) {
    // Taken anew for each page, so a failure names the page that took the scope.
    const int before = counted.writes;
    const std::string body = t.page(p.fn, p.path, jo);
    EXPECT_NE(body.find(p.shows), std::string::npos) << p.path;
    EXPECT_EQ(body.find(p.hides), std::string::npos) << p.path;
    EXPECT_EQ(counted.writes, before) << p.path << " took a scope that may write";
  }
  // The counter is a local declared after t and is destroyed first, so the Handler must be pointed
  // back at the real store before that.
  t.h.DB = &t.db();
}

}  // namespace appcases
}  // namespace handler
